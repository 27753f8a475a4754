/*
 * Plays the instrument's side of one client connection: received bytes pass through the current
 * framing, are cut into lines, and each line is parsed into settings, single queries and
 * continuous queries. Single queries are answered while their line is handled, whereas a timer
 * sends the records of running continuous queries as they fall due. Both ways meet in
 * emitRecord(), which shares the counters, the noise and the fault state, and records and replies
 * are framed in reply() by the mode in force at the moment of sending. Dropping the link sets
 * m_dead, which the input loops and timer callbacks check before going on.
 */
#include "tools/simulator/src/session.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tarvosim {

namespace {

constexpr qint64 kMaxBacklog = 1 << 20;
// Bounds the catching up of each continuous query in one tick, so that the event loop gets its
// turn. Records left over stay due and go out in later ticks.
constexpr int kMaxRecordsPerTick = 2000;
constexpr int kMaxLineLength = 1 << 20;

// Splits at ";" outside single and double quotes and lower-cases everything outside quotes.
QList<QByteArray> splitCommands(const QByteArray& line)
{
    QList<QByteArray> commands;
    QByteArray current;
    char quote = 0;
    for (char c : line) {
        // Inside quotes a semicolon or the other kind of quote is plain text: FRMT 1;ACTNAM "A;b"
        // becomes frmt 1 and actnam "A;b". A quote left open runs to the end of the line.
        if (quote) {
            current += c;
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            current += c;
        } else if (c == ';') {
            commands << current.trimmed();
            current.clear();
        } else {
            current += char(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    commands << current.trimmed();
    return commands;
}

// Only the first word decides, so a question mark in an argument, as in "actnam a?", does not make
// a query.
bool isQuery(const QByteArray& command)
{
    const int space = command.indexOf(' ');
    const QByteArray head = space < 0 ? command : command.left(space);
    return head.endsWith('?');
}

} // namespace

Session::Session(Instrument& instrument, const Clock& clock, const Options& options, QObject* parent)
    : QObject(parent)
    , m_instrument(instrument)
    , m_clock(clock)
    , m_options(options)
    , m_startUs(clock.nowUs())
    , m_noise(options.seed)
{
    // A single query asked before any row has been played is stamped with the time of the first
    // row. That row exists because parse() refuses a text without rows.
    if (options.profile)
        m_playedTimestampUs = options.profile->timestampMs(0) * 1000;
    // Twenty records per second at double speed give 1000 / (20 * 2) = 25 ms of wall-clock time.
    // The interval only sets how smoothly records are spread: tick() works out from the clock how
    // many are due, so the clamping loses none.
    const double intervalMs = 1000.0 / (options.conditions.rate * options.speed);
    m_timer.setTimerType(Qt::PreciseTimer);
    // Clamped as a double: a slow rate or clock makes an interval no int holds.
    m_timer.setInterval(int(std::clamp(intervalMs, 1.0, 50.0)));
    connect(&m_timer, &QTimer::timeout, this, &Session::tick);
    m_heldTimer.setSingleShot(true);
    m_heldTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_heldTimer, &QTimer::timeout, this, &Session::sendHeld);
    m_wall.start();
}

void Session::complain(const QString& text) const
{
    std::fprintf(stderr, "tarvosim: %s\n", qPrintable(text));
    std::fflush(stderr);
}

// m_dead is set before the signal, so a slot that calls back into the session finds it already
// closed. The timer of held records is left alone, as sendHeld() sends nothing once m_dead is set.
void Session::drop()
{
    m_dead = true;
    m_timer.stop();
    emit dropLink();
}

void Session::receive(const QByteArray& bytes)
{
    if (m_dead || m_options.fault == Fault::Silent)
        return;
    m_input += bytes;
    processInput();
}

// Takes one line or one packet per round and looks at m_framing afresh each time, because the line
// just handled may have changed it. Bytes that follow such a command in the same read are then
// taken in the new framing.
void Session::processInput()
{
    while (!m_dead && !m_input.isEmpty()) {
        if (m_framing == Framing::None) {
            LineInput input{std::move(m_input), m_droppingLine};
            QByteArray line;
            const bool taken = takeLine(input, line);
            // Moved back even when no line was complete, otherwise the beginning of an unfinished
            // line would be lost.
            m_input = std::move(input.bytes);
            m_droppingLine = input.dropping;
            if (!taken)
                return;
            handleLine(line, p9() ? 1 : 0);
            continue;
        }
        // A client sends "gtl" unframed when it closes, and a search probe "*idn?" unframed.
        if (m_input.startsWith("gtl\n")) {
            m_input.remove(0, 4);
            goLocal();
            continue;
        }
        if (m_input.startsWith("*idn?")) {
            // The probe stays in the buffer: with the framing ended, the next round reads it as an
            // ordinary line.
            goLocal();
            continue;
        }
        Packet packet;
        int used = 0;
        if (m_framing == Framing::Full) {
            const FullDeframer::Status status = m_deframer.take(m_input, packet, used);
            if (status == FullDeframer::NeedMore)
                return;
            // A bad packet ends the connection; no search is made for the start of the next one.
            if (status != FullDeframer::Ok) {
                complain(QStringLiteral("bad packet from the client: %1, closing the link").arg(QLatin1String(statusText(status))));
                drop();
                return;
            }
        } else if (!LightDeframer::take(m_input, packet, used)) {
            return;
        }
        m_input.remove(0, used);
        feedStream(packet.stream, packet.data);
    }
}

void Session::feedStream(uint16_t stream, const QByteArray& data)
{
    // Each stream has its own buffer, so a line may be spread over several packets with those of
    // other streams in between.
    m_streamInput[stream].bytes += data;
    // Looked up afresh for every line: a line may end the framing and drop the stream buffers.
    while (!m_dead) {
        const auto found = m_streamInput.find(stream);
        if (found == m_streamInput.end())
            return;
        QByteArray line;
        if (!takeLine(*found, line))
            return;
        handleLine(line, stream);
    }
}

// Yields the next line without its line feed, or false when more bytes are needed. The limit holds
// for finished and unfinished lines alike: 1048576 bytes without a line feed are still waited on,
// one more and they are dropped.
bool Session::takeLine(LineInput& input, QByteArray& line) const
{
    for (;;) {
        const qsizetype end = input.bytes.indexOf('\n');
        if (input.dropping) {
            // The tail of a line too long: none of it is a command.
            if (end < 0) {
                input.bytes.clear();
                return false;
            }
            input.bytes.remove(0, end + 1);
            input.dropping = false;
            continue;
        }
        if (end < 0 && input.bytes.size() <= kMaxLineLength)
            return false;
        if (end < 0 || end > kMaxLineLength) {
            complain(QStringLiteral("line too long, dropped: '%1'").arg(quotedText(input.bytes)));
            // Whatever of it is still to come goes too, up to its line feed.
            input.dropping = end < 0;
            input.bytes.remove(0, end < 0 ? input.bytes.size() : end + 1);
            continue;
        }
        line = input.bytes.left(end);
        input.bytes.remove(0, end + 1);
        return true;
    }
}

// Works in two stages: the whole line is parsed into items, then the items are carried out in
// order. A line that begins with "actn" ends in between, as it only stores its queries for a later
// "cont".
void Session::handleLine(QByteArray line, uint16_t inStream)
{
    line = line.trimmed();
    if (line.isEmpty())
        return;
    uint16_t replyStream = p9() ? inStream : 0;
    if (p9()) {
        // A suffix sends the replies elsewhere: "a? @>7" arriving on stream 3 is handled as "a?"
        // and answered on stream 7. Latin-1 keeps one character per byte, so capturedStart() is
        // also a position in the byte array.
        static const QRegularExpression target(QStringLiteral("\\s*@>\\s*(\\d+)$"));
        const auto match = target.match(QString::fromLatin1(line));
        if (match.hasMatch()) {
            const uint stream = match.captured(1).toUInt();
            if (stream > 65534) {
                complain(QStringLiteral("bad stream in '%1'").arg(quotedText(line)));
                return;
            }
            replyStream = uint16_t(stream);
            line = line.left(match.capturedStart()).trimmed();
        }
    }

    QList<QByteArray> commands = splitCommands(line);
    QByteArray prefix;
    // The word counts as a prefix only if something follows it. Of the three only "actn" changes
    // how the line is handled; the others are just taken off.
    if (commands.size() > 1 && (commands.first() == "inim" || commands.first() == "copy" || commands.first() == "actn"))
        prefix = commands.takeFirst();

    // Parse the whole line first: a line with a bad query is answered with nothing.
    QList<Item> items;
    for (const QByteArray& command : commands) {
        Item item;
        item.text = command;
        if (command.isEmpty())
            continue;
        if (command == "*idn?") {
            item.kind = Item::Idn;
        } else if (command == "*opc?") {
            item.kind = Item::Opc;
        } else if (isQuery(command)) {
            item.kind = Item::Request;
            QString error;
            // The language is checked while parsing, before any command of the line has run, so a
            // query is refused even if the same line selects qvn ahead of it.
            if (!m_qvn) {
                complain(QStringLiteral("'%1' ignored: command language is not qvn").arg(quotedText(line)));
                return;
            }
            if (!m_instrument.parseQuery(command, item.query, error)) {
                complain(QStringLiteral("'%1' ignored: %2").arg(quotedText(line), error));
                return;
            }
        }
        items << item;
    }

    if (prefix == "actn") {
        Action action;
        for (const Item& item : items) {
            if (item.kind != Item::Request) {
                complain(QStringLiteral("'%1' ignored: a continuous query holds queries only").arg(quotedText(line)));
                return;
            }
            action.queries << item.query;
        }
        action.stream = replyStream;
        // The new list replaces the old one and waits for the next "cont". A name given earlier by
        // "actnam" is kept, while a stream chosen by "actstr" goes back to the reply stream.
        Action& stored = m_actions[replyStream];
        stored.running = false;
        action.name = stored.name;
        stored = action;
        return;
    }

    QList<Query> pending;
    // Neighbouring queries share one record, and anything else between them first sends what has
    // been collected, which keeps the replies in the order of the line: "a?;b?;*opc?;c?" gives a
    // record of two values, the answer 1 and a record of one value.
    const auto flush = [&] {
        if (!pending.isEmpty())
            emitQueried(pending, replyStream);
        pending.clear();
    };
    for (const Item& item : items) {
        // A record sent for an earlier item may have set off the disconnect fault.
        if (m_dead)
            return;
        switch (item.kind) {
        case Item::Request:
            pending << item.query;
            break;
        case Item::Idn: {
            flush();
            QByteArray text = identification(m_options).toLatin1();
            if (m_options.fault != Fault::IdnNoNewline)
                text += '\n';
            if (m_options.fault == Fault::SlowIdn)
                // A coarse timer may fire 5 % early; the delay is what the client's time limit is tested with.
                QTimer::singleShot(kSlowIdnDelayMs, Qt::PreciseTimer, this, [this, replyStream, text] {
                    // Only this reply waits, the rest of the line is carried out at once; the link
                    // may therefore have been dropped by now.
                    if (!m_dead)
                        reply(replyStream, text);
                });
            else
                reply(replyStream, text);
            break;
        }
        case Item::Opc:
            flush();
            // In binary mode the answer is a block: "#", the number of length digits (1), the
            // length (1) and the character "1" itself.
            reply(replyStream, m_binary ? QByteArray("#111\n") : QByteArray("1\n"));
            break;
        case Item::Command:
            flush();
            if (!execute(item.text, replyStream))
                complain(QStringLiteral("'%1' ignored").arg(quotedText(item.text)));
            break;
        }
    }
    flush();
}

// Returns false for a command that was not carried out, which handleLine() reports. The order
// matters: the commands above the m_qvn check work in any language, and what no branch recognises
// goes to the instrument as a setting.
bool Session::execute(const QByteArray& command, uint16_t replyStream)
{
    static const QRegularExpression language(QStringLiteral("^:?syst(?:em)?:lang(?:uage)?\\s+(\\S+)$"));
    const auto languageMatch = language.match(QString::fromLatin1(command));
    if (languageMatch.hasMatch()) {
        // Any other language word is accepted too and switches qvn off.
        m_qvn = languageMatch.captured(1) == QLatin1String("qvn");
        return true;
    }
    if (command == "gtl") {
        goLocal();
        return true;
    }
    if (command == "*cls")
        return true;
    if (command == "*rst") {
        // Unlike goLocal(), this keeps the stored queries, the language and the framing, so "cont"
        // can start the same queries again.
        stopActions();
        m_instrument.resetSettings();
        return true;
    }
    if (command.startsWith("*qmsd ")) {
        if (!p9())
            return false;
        const QList<QByteArray> words = command.simplified().split(' ');
        if (words.size() == 3 && words.at(1) == "lineterm" && words.at(2) == "lf")
            return true;
        if (words.size() == 4 && words.at(1) == "multi" && words.at(2) == "le" && (words.at(3) == "0" || words.at(3) == "1")) {
            // Takes effect at once: replies to later commands of the same line are already framed.
            // Framer, deframer and stream buffers start empty, so nothing of an earlier framing
            // carries over.
            m_framing = words.at(3) == "1" ? Framing::Full : Framing::Light;
            m_framer = FullFramer();
            m_deframer = FullDeframer();
            m_streamInput.clear();
            return true;
        }
        return false;
    }
    if (!m_qvn) {
        complain(QStringLiteral("command language is not qvn"));
        return false;
    }
    if (command.startsWith("frmt ")) {
        const QByteArray value = command.mid(5).trimmed();
        if (value != "0" && value != "1")
            return false;
        m_binary = value == "1";
        return true;
    }
    if (command == "cont" || command.startsWith("cont "))
        return contCommand(command, replyStream);
    if (p9() && command.startsWith("actnam ")) {
        // The entry is created if need be, so the name may come before the "actn" line. It is
        // stored with its quotes, if any, and "cont" must give it the same way.
        m_actions[replyStream].name = command.mid(7).trimmed();
        if (m_actions[replyStream].queries.isEmpty())
            m_actions[replyStream].stream = replyStream;
        return true;
    }
    if (p9() && command.startsWith("actstr ")) {
        bool ok = false;
        const uint stream = command.mid(7).trimmed().toUInt(&ok);
        if (!ok || stream > 65534)
            return false;
        // Only the destination of the records changes; the entry is still found under the stream
        // that asked.
        m_actions[replyStream].stream = uint16_t(stream);
        return true;
    }
    QString error;
    const bool alter = m_options.fault == Fault::ReadbackMismatch && !m_settingAltered;
    if (!m_instrument.set(command, error, alter)) {
        complain(error);
        return false;
    }
    // Marked only after set() has succeeded, so a refused command does not use up the fault.
    if (alter)
        m_settingAltered = true;
    return true;
}

// Finds the stored query that the command means and starts or stops it. Starting fails when
// nothing is stored, while stopping something unknown under p9() counts as done. Words after the
// state are accepted there and ignored.
bool Session::contCommand(const QByteArray& command, uint16_t replyStream)
{
    const QList<QByteArray> words = command.simplified().split(' ');
    // P7 "cont on" / "cont off"; P9 "cont NAME on [text]" / "cont NAME off", or without a
    // name for the stream that asked.
    QByteArray name;
    QByteArray state;
    if (words.size() == 2) {
        state = words.at(1);
    } else if (p9() && words.size() >= 3) {
        name = words.at(1);
        state = words.at(2);
    } else {
        return false;
    }
    if (state != "on" && state != "off")
        return false;

    if (!p9()) {
        if (state == "off") {
            stopActions();
            return true;
        }
        auto found = m_actions.find(0);
        if (found == m_actions.end() || found->queries.isEmpty())
            return false;
        startAction(*found);
        return true;
    }

    Action* action = nullptr;
    if (name.isEmpty()) {
        auto found = m_actions.find(replyStream);
        if (found != m_actions.end())
            action = &*found;
    } else {
        for (auto it = m_actions.begin(); it != m_actions.end() && !action; ++it)
            if (it->name == name)
                action = &*it;
        // A name given by "actnam" comes first; failing that, "p12p" means the query stored for
        // stream 12.
        static const QRegularExpression streamName(QStringLiteral("p(\\d+)p$"));
        const auto match = streamName.match(QString::fromLatin1(name));
        if (!action && match.hasMatch()) {
            auto found = m_actions.find(uint16_t(match.captured(1).toUInt()));
            if (found != m_actions.end())
                action = &*found;
        }
    }
    if (!action)
        return state == "off"; // nothing to stop
    if (state == "off") {
        // The timer is left to tick(), since other queries may still be running.
        action->running = false;
        return true;
    }
    if (action->queries.isEmpty())
        return false;
    startAction(*action);
    return true;
}

// Starting a query that already runs begins it anew: its record count returns to 0 and, with a
// profile, so does its row.
void Session::startAction(Action& action)
{
    action.running = true;
    action.startUs = m_clock.nowUs();
    action.sent = 0;
    if (!m_timer.isActive())
        m_timer.start();
    // The first record is due immediately, but goes through the event loop, so replies to the rest
    // of the line are sent before it.
    QTimer::singleShot(0, this, &Session::tick);
}

// Keeps the stored queries. Records already waiting in m_held are not touched and still go out
// when due.
void Session::stopActions()
{
    for (Action& action : m_actions)
        action.running = false;
    m_timer.stop();
}

// Forgets the stored queries, the language, the number format and the framing. m_input must
// survive, because processInput() goes on reading from it; the instrument's settings, the record
// counters and the fault state stay as well.
void Session::goLocal()
{
    stopActions();
    m_actions.clear();
    m_qvn = false;
    m_binary = false;
    m_framing = Framing::None;
    m_framer = FullFramer();
    m_deframer = FullDeframer();
    m_streamInput.clear();
}

void Session::tick()
{
    if (m_dead)
        return;
    if (m_backlog && m_backlog() > kMaxBacklog)
        return; // the client does not keep up; records resume, late, when it reads
    const int64_t now = m_clock.nowUs();
    const double rate = m_options.conditions.rate;
    const Profile* profile = m_options.profile.get();
    bool running = false;
    for (auto it = m_actions.begin(); it != m_actions.end() && !m_dead; ++it) {
        Action& action = *it;
        if (!action.running)
            continue;
        running = true;
        // Counted from the start time, not from the number of ticks, so a late tick catches up.
        // The 1 stands for record 0, due at the start itself: at 20 records per second, 120 ms
        // give 2.4, cut to 2, plus 1, for the records at 0, 50 and 100 ms.
        const uint64_t due = uint64_t(double(now - action.startUs) * rate / 1e6) + 1;
        for (int burst = 0; action.sent < due && burst < kMaxRecordsPerTick && action.running && !m_dead; ++burst) {
            const uint64_t index = action.sent;
            // Computed from the index instead of adding up intervals, so rounding errors do not
            // build up: at 3 records per second, record 1 is at 333333 us and record 3 at exactly
            // 1000000 us.
            const int64_t clockUs = action.startUs + int64_t(std::llround(double(index) * 1e6 / rate));
            int64_t timestampUs = clockUs;
            int row = -1;
            if (profile) {
                const uint64_t last = uint64_t(profile->size() - 1);
                if (index > last && m_options.profileStops) {
                    action.running = false;
                    break;
                }
                // Past the end the last row repeats, with its time moving on: with three rows,
                // record 5 uses row 2 plus 3 intervals.
                row = int(std::min(index, last));
                if (!profileTimestamp(row, index - uint64_t(row), timestampUs)) {
                    complain(QStringLiteral("profile: record %1 would be stamped after the largest timestamp, %2 us; "
                                            "the continuous query ends")
                                 .arg(index + 1)
                                 .arg(std::numeric_limits<int64_t>::max()));
                    action.running = false;
                    break;
                }
                // Remembered for emitQueried(), which answers single queries from the row played
                // last.
                m_playedRow = row;
                m_playedTimestampUs = timestampUs;
            }
            ++action.sent;
            emitRecord(action.queries, action.stream, clockUs, timestampUs, row, true);
        }
    }
    // A query that ended during this pass still counted as running, so the timer stops one tick
    // later.
    if (!running)
        m_timer.stop();
}

// Adds record intervals to the time of a row: a row at 1000 ms plus 3 intervals at 20 records per
// second gives 1150000 us. Returns false, with timestampUs unchanged, if the sum would not fit.
// The check subtracts from the limit, so it cannot overflow itself.
bool Session::profileTimestamp(int row, uint64_t intervals, int64_t& timestampUs) const
{
    constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();
    const int64_t rowUs = m_options.profile->timestampMs(row) * 1000; // in range: the profile checks it
    const double laterUs = std::round(double(intervals) * 1e6 / m_options.conditions.rate);
    // Compared as doubles first: 2^63 is a double, but no int64_t.
    if (laterUs >= 9223372036854775808.0 || rowUs > kLargest - int64_t(laterUs))
        return false;
    timestampUs = rowUs + int64_t(laterUs);
    return true;
}

void Session::emitQueried(const QList<Query>& queries, uint16_t stream)
{
    const int64_t now = m_clock.nowUs();
    // With a profile a single query repeats the values and the time of the row played last and
    // does not advance the playback.
    if (m_options.profile)
        emitRecord(queries, stream, now, m_playedTimestampUs, m_playedRow, false);
    else
        emitRecord(queries, stream, now, now, -1, false);
}

void Session::emitRecord(const QList<Query>& queries, uint16_t stream, int64_t clockUs, int64_t timestampUs, int profileRow,
                         bool streamed)
{
    RecordContext context;
    context.timestampUs = timestampUs;
    context.sessionSeconds = double(clockUs - m_startUs) / 1e6;
    context.sessionStartUs = m_startUs;
    context.counter = ++m_counters[stream];
    // Maps the generator's range from 0 to 1 onto -1 to 1.
    context.noise = 2.0 * m_noise.generateDouble() - 1.0;
    context.profileRow = profileRow;
    const Conditions& conditions = m_instrument.conditions();
    // Happens once per session and before the record is built, so this record already shows the
    // new ranges.
    if (!m_rangeChanged && context.sessionSeconds >= conditions.rangeChangeSeconds) {
        m_rangeChanged = true;
        m_instrument.changeRanges(conditions.rangeChangeVoltage, conditions.rangeChangeCurrent);
    }
    ++m_records;
    // m_records counts single and continuous records of all streams together. With faultAfter at
    // 3, the third record is the one stamped backward, or the one after which the duplicate, the
    // garbage or the disconnect follows.
    const bool faultRecord = !m_faultDone && m_records == uint64_t(m_options.faultAfter);
    if (faultRecord && m_options.fault == Fault::BackwardTimestamp) {
        m_faultDone = true;
        context.timestampUs -= kBackwardTimestampUs;
    }
    const QByteArray line = m_instrument.record(queries, context, m_binary);

    const bool packetFault = m_options.fault == Fault::Crc || m_options.fault == Fault::Sequence || m_options.fault == Fault::Magic;
    // Packet faults strike one record later: with faultAfter at 3, three records go out intact and
    // the fourth is corrupted.
    const bool corrupt = packetFault && !m_faultDone && m_records == uint64_t(m_options.faultAfter) + 1;
    if (corrupt)
        m_faultDone = true;
    sendRecord(stream, line, corrupt, streamed);

    if (!faultRecord || m_faultDone)
        return;
    if (m_options.fault == Fault::DuplicateRecord) {
        m_faultDone = true;
        // The same bytes again, so the counter and the timestamp repeat as well.
        sendRecord(stream, line, false, streamed);
    } else if (m_options.fault == Fault::Garbage) {
        m_faultDone = true;
        QByteArray garbage(48, '\0');
        for (char& c : garbage)
            c = char(QRandomGenerator::global()->bounded(256));
        garbage[0] = '!'; // never the start of a block or of a packet
        emit send(garbage);
    } else if (m_options.fault == Fault::Disconnect) {
        m_faultDone = true;
        drop();
    }
}

void Session::sendRecord(uint16_t stream, const QByteArray& bytes, bool corrupt, bool streamed)
{
    if (!streamed || m_options.streamDelayMs <= 0) {
        reply(stream, bytes, corrupt);
        return;
    }
    // Held unframed: framing happens on release, so the packets are framed in the order in which
    // they are really sent. The delay is the same for each record, which keeps the list sorted by
    // due time and lets one timer serve it.
    m_held.append(Held{m_wall.elapsed() + m_options.streamDelayMs, stream, bytes, corrupt});
    if (!m_heldTimer.isActive())
        m_heldTimer.start(m_options.streamDelayMs);
}

void Session::sendHeld()
{
    while (!m_dead && !m_held.isEmpty() && m_held.first().dueMs <= m_wall.elapsed()) {
        const Held held = m_held.takeFirst();
        reply(held.stream, held.bytes, held.corrupt);
    }
    // The due time may pass between the loop's last check and this line; the lower bound of 0
    // keeps the interval from going negative.
    if (!m_dead && !m_held.isEmpty())
        m_heldTimer.start(int(std::max<qint64>(0, m_held.first().dueMs - m_wall.elapsed())));
}

// The corrupt flag matters only under full framing; the other two modes send the bytes intact.
void Session::reply(uint16_t stream, const QByteArray& bytes, bool corrupt)
{
    switch (m_framing) {
    case Framing::None:
        emit send(bytes);
        return;
    case Framing::Light:
        emit send(lightFrame(stream, bytes));
        return;
    case Framing::Full:
        break;
    }
    // Must come before frame(), which builds the packet, while the other two faults alter the
    // finished packet. An exclusive or with a non-zero value changes the byte whatever it holds.
    if (corrupt && m_options.fault == Fault::Sequence)
        m_framer.skipSequence();
    QByteArray packet = m_framer.frame(stream, bytes);
    if (corrupt && m_options.fault == Fault::Crc)
        packet[packet.size() - 1] = char(packet.at(packet.size() - 1) ^ 0x5A);
    if (corrupt && m_options.fault == Fault::Magic)
        packet[0] = char(packet.at(0) ^ 0xFF);
    emit send(packet);
}

} // namespace tarvosim
