#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstddef>
#include <exception>

namespace gui::common {

// Work over many records that runs a slice at a time from the event loop, so that the window
// repaints, takes input and takes the end of the session between slices; never inside a nested
// event loop, where the end of the program can arrive and be lost. A slice ends once it has
// spent its time budget or done as many records as a slice may do, whichever comes first.
//
// It ends once: finished (every record done, or the work needed no more, and what they made is
// complete), failed (an error, whose text comes with the signal), or given up through giveUp(),
// the one way to end it unfinished, which the log names with how far it came. Whatever it made
// that must not stay is undone when it fails or is given up.
class LongWork : public QObject
{
    Q_OBJECT

public:
    // How much one slice does before the thread returns to its event loop: at most `budgetMs`
    // milliseconds (no time bound when negative) and `records` records (no bound when 0). The
    // program bounds the time; tests bound the records to put the slices' ends where they want.
    struct SliceBounds
    {
        qint64 budgetMs = 25;
        size_t records = 0;
    };
    static SliceBounds sliceBounds();
    // For every work that starts a slice from now on.
    static void setSliceBounds(SliceBounds bounds);

    // `what` names the work in the log ("the retest of 'day.tvr'").
    LongWork(const QString& what, size_t records, QObject* parent = nullptr);
    ~LongWork() override;

    // Prepares the work and does its first slice now, the others from the event loop. Once only.
    void start();
    // Ends the work unfinished and logs why; nothing once it has ended.
    void giveUp(const QString& why);

    const QString& what() const { return m_what; }
    // Started and not ended.
    bool running() const { return m_state == State::Running; }
    size_t records() const { return m_records; }
    size_t done() const { return m_done; }
    // The share of the records done, in whole percent, rounded down; 100 without records.
    int percent() const;

signals:
    // Prepared: the first slice follows at once.
    void started();
    // After a slice that leaves records to do, when the share done has grown.
    void progressed(int percent);
    void finished();
    // The error's whole text.
    void failed(const QString& error);
    void givenUp(const QString& why);
    // After each of the three.
    void ended();

protected:
    // Before the first record: what the records need; throws what refuses the work.
    virtual void prepare() {}
    // Does the records from `first` on, at most `count` of them, and returns how many it did:
    // fewer only when the work needs no more. Throws what fails.
    virtual size_t advance(size_t first, size_t count) = 0;
    // After the last record: completes what the records made. Throws what fails.
    virtual void complete() {}
    // Failed or given up: undoes what must not stay. Throws nothing.
    virtual void abandon() noexcept {}

private:
    enum class State { Ready, Running, Finished, Failed, GivenUp };

    void slice();
    void fail(const std::exception& error);

    QString m_what;
    size_t m_records;
    size_t m_done = 0;
    int m_shown = -1;
    State m_state = State::Ready;
    QTimer m_nextSlice;
};

} // namespace gui::common
