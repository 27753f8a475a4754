#pragma once

// The judge of a walk: what must hold after every step and at the end, whatever the road.
// - the controls match one of idle, configuring and testing;
// - every recording on disk (kept copies of test information among them) is read whole: its test
//   information, whole rows with rising timestamps, and none gains a row after its Stop;
// - no recording begins once the operator chose to close, was asked whether to stop the test, or
//   the session ended;
// - with save and restore on, an instrument the window let go of holds the settings the window
//   found in it, or the operator was told that they could not be restored; one whose link broke
//   gets them back when the window takes it again, and when another instrument is connected
//   instead the operator is told that they were not restored;
// - a certificate goes ahead only for the tree shown, built from the current parameters.
#include "tests/e2e/explorerlab.h"

#include <QAbstractItemModel>
#include <QMap>
#include <QPointer>
#include <QString>

#include <limits>

namespace explorer {

class Judge
{
public:
    explicit Judge(Lab& lab) : m_lab(lab) {}

    // A new window has no tree and no live recording yet.
    void programStarted();
    // The program has ended: what it still held it let go of without a restore.
    void programEnded();

    void afterStep();
    void checkRecordings();
    QMap<QString, qint64> recordingSizes() const;

    // The window has set up the instrument on its link (or rejected it).
    void instrumentTaken();
    // The window let go of the instrument as Disconnect does, its settings given back.
    void instrumentLetGo(int which);
    // The link broke; the instrument may have kept its settings, which the window now owes it.
    void linkLost();
    // One the window let go of is read back as soon as it answers.
    void observeInstruments();

    // The instruments a word about settings that may not come back is about: the one the window
    // holds or is taking, those it let go of and has not given their settings back.
    void markTold();
    // A box the operator read.
    void noteWhatTheOperatorIsTold(const QString& title, const QString& text);
    // The file dialog of a certificate is open: the window has found nothing to refuse.
    void checkCertificateGoesAhead();

    // The program's log line, while a window runs.
    void onLog(const QString& line, bool closingUnattended);

    // The recording of the test that began last.
    const QString& liveRecording() const { return m_liveRecording; }

private:
    // What a recording on disk held when last read.
    struct RecordingSeen
    {
        qint64 size = -1;
        uint rows = 0;
        qint64 lastTimestamp = std::numeric_limits<qint64>::min();
        // Stopped (or never live): no row may come any more.
        bool closed = false;
    };

    void checkControls();
    void adoptRetestedTree();
    void readRecording(const QString& path, bool stopping);
    QStringList savedByWindow() const;
    void readBack(Instrument& instrument);

    Lab& m_lab;
    QString m_liveRecording;
    QMap<QString, RecordingSeen> m_recordings;
    QString m_treeParameters;
    QPointer<QAbstractItemModel> m_treeModel;
    bool m_retestPending = false;
    bool m_retestDone = false;
    // A live test is stopping: its verdict comes next.
    bool m_stoppingLive = false;
};

} // namespace explorer
