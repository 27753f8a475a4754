#pragma once

#include "tools/simulator/src/framing.h"
#include "tools/simulator/src/instrument.h"
#include "tools/simulator/src/options.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QRandomGenerator>
#include <QTimer>

#include <functional>

namespace tarvosim {

// The instrument's side of one connection: command language and data format, framing, streams,
// continuous queries and the faults of the options. Bytes come in through receive() and go out
// through send(); the link itself is the owner's.
class Session : public QObject {
    Q_OBJECT
public:
    Session(Instrument& instrument, const Clock& clock, const Options& options, QObject* parent = nullptr);

    void receive(const QByteArray& bytes);
    // Bytes the link has not delivered yet; streaming waits while too many are queued.
    void setBacklogProbe(std::function<qint64()> probe) { m_backlog = std::move(probe); }
    // Answers nothing more and asks for the link to be closed.
    void drop();

signals:
    void send(const QByteArray& bytes);
    // The session wants the link closed (a client framing error or the disconnect fault).
    void dropLink();

private:
    enum class Framing { None, Light, Full };
    struct Action {
        QList<Query> queries;
        QByteArray name;
        uint16_t stream = 0;
        bool running = false;
        int64_t startUs = 0;
        uint64_t sent = 0;
    };
    struct Item {
        enum Kind { Request, Idn, Opc, Command };
        Kind kind = Command;
        Query query;
        QByteArray text;
    };

    void processInput();
    void feedStream(uint16_t stream, const QByteArray& data);
    void handleLine(QByteArray line, uint16_t inStream);
    bool execute(const QByteArray& command, uint16_t replyStream);
    bool contCommand(const QByteArray& command, uint16_t replyStream);
    void startAction(Action& action);
    void stopActions();
    void goLocal();
    void tick();
    // The timestamp of a record `intervals` measuring intervals after the profile row; false when
    // it would pass the largest timestamp.
    bool profileTimestamp(int row, uint64_t intervals, int64_t& timestampUs) const;
    // A record of the queries at the instrument time clockUs, stamped timestampUs; one of a
    // continuous query is `streamed`.
    void emitRecord(const QList<Query>& queries, uint16_t stream, int64_t clockUs, int64_t timestampUs, int profileRow,
                    bool streamed);
    void emitQueried(const QList<Query>& queries, uint16_t stream);
    // A streamed record leaves after the stream delay; anything else at once.
    void sendRecord(uint16_t stream, const QByteArray& bytes, bool corrupt, bool streamed);
    void sendHeld();
    void reply(uint16_t stream, const QByteArray& bytes, bool corrupt = false);
    void complain(const QString& text) const;
    bool p9() const { return m_instrument.generation() == Generation::P9; }

    Instrument& m_instrument;
    const Clock& m_clock;
    const Options& m_options;
    std::function<qint64()> m_backlog;
    int64_t m_startUs;

    // What has arrived of a line; one over the length limit is dropped up to its line feed.
    struct LineInput
    {
        QByteArray bytes;
        bool dropping = false;
    };
    bool takeLine(LineInput& input, QByteArray& line) const;

    QByteArray m_input;
    bool m_droppingLine = false;
    QHash<uint16_t, LineInput> m_streamInput;
    bool m_qvn = false;
    bool m_binary = false;
    Framing m_framing = Framing::None;
    FullFramer m_framer;
    FullDeframer m_deframer;

    QMap<uint16_t, Action> m_actions; // by the stream that defined them (0 on the P7)
    QTimer m_timer;
    QHash<uint16_t, uint64_t> m_counters;
    uint64_t m_records = 0;
    QRandomGenerator m_noise;
    bool m_rangeChanged = false;
    // The profile row played last, which requests outside a continuous query answer.
    int m_playedRow = 0;
    int64_t m_playedTimestampUs = 0;
    bool m_faultDone = false;
    bool m_settingAltered = false;
    bool m_dead = false;

    // Streamed records on their way out, oldest first, each with the wall-clock time it leaves.
    struct Held
    {
        qint64 dueMs = 0;
        uint16_t stream = 0;
        QByteArray bytes;
        bool corrupt = false;
    };
    QList<Held> m_held;
    QTimer m_heldTimer;
    QElapsedTimer m_wall;
};

} // namespace tarvosim
