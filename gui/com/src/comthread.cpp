/*
 * Runs one instrument connection from opening to shutdown in a single thread. openConnection()
 * prepares the link and the framing objects, then loop() repeats runPass(), which delivers queued
 * slot calls and makes one read. Received bytes collect in one buffer, are split by stream in the
 * demultiplexer, pass through that stream's filter and leave as signals. The phase only moves
 * forward from Idle through Opening and Running to Ended, or from Opening straight to Ended, which
 * makes a worker single-use. Errors in a pass, and those kept from a slot, reach run() as
 * exceptions, and it closes the link and reports them.
 */
#include "gui/com/src/comthread.h"

#include "gui/com/src/streamprotocolfactory.h"
#include "gui/common/src/configvariant.h"
#include "gui/common/src/errormessage.h"
#include "gui/common/src/logger.h"
#include "gui/common/src/tarvodatatypes.h"
#include "gui/common/src/tarvotypes.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>
#include <memory>

namespace gui::com {

using gui::common::Logger;

namespace {

// One pass reads at most this much, so with the 1 ms pause in loop() the intake is limited to
// about 2 MB per second.
constexpr int readBufferSize = 2048;
// Reserved once to avoid repeated growth; it is no limit, since append() still enlarges the buffer
// beyond it.
constexpr qsizetype receiveBufferCapacity = 16 * 1024 * 1024;
constexpr int writeTimeoutMs = 1000;
constexpr int idnTimeoutMs = 5000;
constexpr int idnBufferSize = 100;
// Of bytes nobody asked for, this many are quoted in the log.
constexpr int strayQuoteBytes = 80;

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what()).trimmed();
}

// A link is destroyed in its own thread. When that thread has finished, nothing would ever
// run a deleteLater(), so it goes at once.
void deleteLink(IComHAL* link)
{
    QThread* owner = link->thread();
    if (!owner || owner == QThread::currentThread() || owner->isFinished())
        delete link;
    else
        link->deleteLater();
}

} // namespace

ComObject::ComObject()
    : m_linkFactory([](const IConnectionParameters& parameters) { return createComHAL(parameters); })
{
    // Queued connections carry uint16_t stream ids.
    gui::common::registerCommonMetaTypes();
}

ComObject::~ComObject() = default;

// Keeps a clone of its own. The member has no lock and openConnection() reads it in the worker's
// thread, which is why the call must come before that thread starts.
void ComObject::setConnectionParameters(const IConnectionParameters& parameters)
{
    if (m_phase.load() != Idle)
        THROW_ERROR("connection attempt refused: this worker has already made one");
    m_parameters.reset(cloneConnectionParameters(parameters));
}

void ComObject::setLinkFactory(LinkFactory factory)
{
    if (m_phase.load() != Idle)
        THROW_ERROR("connection attempt refused: this worker has already made one");
    m_linkFactory = std::move(factory);
}

bool ComObject::isConnected() const
{
    return m_connected.load();
}

// Filled as soon as the instrument has been asked, so after a refused attempt it can still name
// the unsupported device.
gui::common::ScpiIdn ComObject::deviceIdn() const
{
    QMutexLocker lock(&m_resultMutex);
    return m_idn;
}

// Null until openDevice() has completed its last step; closing the link does not clear it.
QSharedPointer<IStreamIdManager> ComObject::streamIdManager() const
{
    QMutexLocker lock(&m_resultMutex);
    return m_streamIdManager;
}

// m_connected is set only after m_linkParameters has been filled, so a thread that sees true also
// sees the clone.
const IConnectionParameters& ComObject::connectionParameters() const
{
    // The copy outlives the link, so a reference handed out stays valid while the worker lives.
    if (!m_connected.load() || !m_linkParameters)
        THROW_ERROR("no device connected, cannot get parameters");
    return *m_linkParameters;
}

QString ComObject::errorString() const
{
    QMutexLocker lock(&m_resultMutex);
    return m_errorString;
}

// Only sets a flag, which loop() checks before each pass; runPass() itself does not look at it. A
// stop during the open attempt takes effect once loop() starts.
void ComObject::stop()
{
    m_stop.store(true);
}

void ComObject::setErrorString(const QString& text)
{
    QMutexLocker lock(&m_resultMutex);
    m_errorString = text;
}

void ComObject::run()
{
    // A failed attempt has already been reported and a refused one logged, so nothing is left to
    // do here.
    if (!openConnection())
        return;
    try {
        loop();
    } catch (const std::exception& error) {
        endWithError(errorText(error));
    } catch (...) {
        endWithError(QStringLiteral("unknown exception caught"));
    }
}

bool ComObject::openConnection()
{
    int expected = Idle;
    // Checking and claiming the phase is one atomic step, so of two competing calls only one gets
    // from Idle to Opening.
    if (!m_phase.compare_exchange_strong(expected, Opening)) {
        Logger::instance()->log(gui::common::Warning,
                                QStringLiteral("comthread: connection attempt refused, this worker has already made one"));
        return false;
    }

    bool connected = false;
    // An exception can come after the link was opened, for instance from createMux();
    // failAttempt() then closes the link and supplies the false.
    try {
        if (!m_parameters)
            connected = failAttempt(QStringLiteral("no connection parameters"));
        else
            connected = openDevice(*m_parameters);
    } catch (const std::exception& error) {
        connected = failAttempt(errorText(error));
    } catch (...) {
        connected = failAttempt(QStringLiteral("unknown exception caught"));
    }

    if (!connected) {
        m_phase.store(Ended);
        emit finishedConnectionAttempt();
        endThread();
        return false;
    }
    // Both values are set before the signal, so a directly connected receiver already gets true
    // from isConnected() and can send queries.
    m_phase.store(Running);
    m_connected.store(true);
    emit finishedConnectionAttempt();
    return true;
}

// Each false return has gone through failAttempt(), directly or inside writeWhole(), so the caller
// must not report the failure again.
bool ComObject::openDevice(const IConnectionParameters& parameters)
{
    Logger::instance()->log(gui::common::Info, QStringLiteral("comthread opening: %1").arg(parameters.describe()));

    IComHAL* link = m_linkFactory(parameters);
    if (!link)
        return failAttempt(QStringLiteral("no link for %1").arg(parameters.describe()));
    m_link = QSharedPointer<IComHAL>(link, deleteLink);
    if (!m_link->connect(parameters))
        return failAttempt(QStringLiteral("cannot open %1").arg(parameters.describe()));

    QString failure;
    const gui::common::ScpiIdn idn = readIdn(&failure);
    {
        // Stored before the validity check so that the owner can read the result of a failed
        // attempt too.
        QMutexLocker lock(&m_resultMutex);
        m_idn = idn;
    }
    if (!idn.isValid())
        return failAttempt(failure);

    const auto type = static_cast<gui::common::TarvoType>(idn.tarvoType());
    // A type that passes here but has no protocol makes createMux() throw later, after the
    // language and format commands have gone out.
    if (type == gui::common::InvalidTarvoType)
        return failAttempt(QStringLiteral("unsupported device '%1' from '%2'").arg(idn.idn().trimmed(), idn.manufacturer()));

    // These commands go out as plain text, because no multiplexer exists yet.
    if (!writeWhole(QByteArrayLiteral(":syst:lang qvn\n"), QStringLiteral("language")))
        return false;
    if (!writeWhole(QStringLiteral("frmt %1\n").arg(int(gui::common::BinaryDataFormat)).toLatin1(),
                    QStringLiteral("data format")))
        return false;

    const IConnectionParameters& linkParameters = m_link->parameters();
    // Held locally at first: if a later factory throws or the setup write fails, the objects are
    // freed and the members stay empty.
    std::unique_ptr<IMux> mux(createMux(linkParameters, type));
    std::unique_ptr<IDemux> demux(createDemux(linkParameters, type));
    QSharedPointer<IStreamIdManager> streamIds(createStreamIdManager(type));
    // The instrument must switch its framing before the first framed request goes out.
    const QByteArray setup = mux->setupCommands();
    if (!setup.isEmpty() && !writeWhole(setup, QStringLiteral("stream setup")))
        return false;

    m_mux.reset(mux.release());
    m_demux.reset(demux.release());
    m_linkParameters.reset(cloneConnectionParameters(linkParameters));
    // The lock is needed only for the id manager. The mux and demux are used by the worker alone,
    // and the link parameters are published through m_connected.
    QMutexLocker lock(&m_resultMutex);
    m_streamIdManager = streamIds;
    return true;
}

gui::common::ScpiIdn ComObject::readIdn(QString* failure)
{
    // Leftovers of an earlier connection must not be taken for the reply. A reply that arrives
    // later still is handled by dropLateIdentification().
    m_link->clearDevice();
    m_link->flushInput();

    const QByteArray request = QByteArrayLiteral("*idn?\n");
    const int written = m_link->write(request, writeTimeoutMs);
    Logger::instance()->logComData(QStringLiteral("out"), QStringLiteral("identification request"), request);
    // The request has 6 bytes, so a result of 3 fails just as a negative one does.
    if (written != request.size()) {
        *failure = QStringLiteral("error writing '%1' to the device: written %2 of %3 bytes")
                       .arg(QString::fromLatin1(gui::common::escapeBytes(request)))
                       .arg(written)
                       .arg(request.size());
        return gui::common::ScpiIdn();
    }

    QByteArray buffer(idnBufferSize, '\0');
    const int count = m_link->readUntil(buffer, idnTimeoutMs, '\n');
    if (count <= 0) {
        *failure = QStringLiteral("no identification line received within %1 ms and %2 bytes")
                       .arg(idnTimeoutMs)
                       .arg(idnBufferSize);
        return gui::common::ScpiIdn();
    }
    // The buffer starts as 100 zero bytes; after a 26-byte reply the other 74 must go, or they
    // would become part of the line.
    buffer.truncate(count);
    Logger::instance()->logComData(QStringLiteral("in"), QStringLiteral("read idn"), buffer);
    // Kept byte for byte, untrimmed, because dropLateIdentification() compares it with the raw
    // stream data.
    m_idnLine = buffer;
    return gui::common::ScpiIdn(buffer);
}

// A command cut short would leave the instrument in a state nobody can tell, so anything
// but the whole text fails the attempt.
bool ComObject::writeWhole(const QByteArray& bytes, const QString& description)
{
    const int written = m_link->write(bytes, writeTimeoutMs);
    // Logged before the check, so a command that was cut short appears in the log as well.
    Logger::instance()->logComData(QStringLiteral("out"), description, bytes);
    if (written == bytes.size())
        return true;
    // m_link is null once this returns, so callers have to leave without using it.
    return failAttempt(QStringLiteral("error writing '%1' to the device: written %2 of %3 bytes")
                           .arg(QString::fromLatin1(gui::common::escapeBytes(bytes)))
                           .arg(written)
                           .arg(bytes.size()));
}

// Returns false so that callers can return its result directly. The text is stored and the link
// closed before the signal, so a receiver finds both done. The phase is left to openConnection().
bool ComObject::failAttempt(const QString& reason)
{
    Logger::instance()->log(gui::common::Error, QStringLiteral("comthread: connection attempt failed: %1").arg(reason));
    setErrorString(reason);
    dropLink();
    emit errorOccurred(reason);
    return false;
}

// Called on error paths, so a failure to close is logged and never thrown. A second call finds no
// link and does nothing.
void ComObject::dropLink() noexcept
{
    // Cleared first because disconnect() can take a while, and the owner should not see a
    // connected worker meanwhile.
    m_connected.store(false);
    if (!m_link)
        return;
    try {
        m_link->disconnect();
    } catch (const std::exception& error) {
        Logger::instance()->log(gui::common::Warning, QStringLiteral("comthread: error closing link: %1").arg(errorText(error)));
    } catch (...) {
        Logger::instance()->log(gui::common::Warning, QStringLiteral("comthread: unknown error closing link"));
    }
    m_link.reset();
}

void ComObject::endThread()
{
    // The worker's thread has nothing left to do; a worker run in the application's own
    // thread (directly, without a thread of its own) leaves that thread alone.
    QThread* own = thread();
    const QCoreApplication* application = QCoreApplication::instance();
    if (own && own == QThread::currentThread() && (!application || own != application->thread()))
        own->quit();
}

// The error text, the closed link and the phase are final before the first signal. The reason goes
// out ahead of stopped(), on which an owner may delete the worker.
void ComObject::endWithError(const QString& reason)
{
    Logger::instance()->log(gui::common::Error, QStringLiteral("comthread error: %1").arg(reason));
    setErrorString(reason);
    dropLink();
    m_phase.store(Ended);
    emit errorOccurred(reason);
    emit fatalError();
    emit stopped();
    endThread();
}

void ComObject::loop()
{
    m_receiveBuffer.reserve(receiveBufferCapacity);
    m_readBuffer = QByteArray(readBufferSize, '\0');
    for (;;) {
        // The phase is still Running during this last delivery, so sendQuery() accepts the
        // requests. Nothing is dispatched afterwards, so their answers are not emitted.
        if (m_stop.load()) {
            // Requests queued before the stop still go out, then the link closes.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            // If one of those last requests failed, the exception leads to endWithError(), and the
            // owner gets errorOccurred() and fatalError() besides stopped().
            throwSlotError();
            dropLink();
            m_readBuffer = QByteArray();
            m_phase.store(Ended);
            emit stopped();
            endThread();
            return;
        }
        // The read in runPass() does not wait, so without this pause an idle connection would keep
        // a processor core busy.
        QThread::msleep(1);
        runPass();
    }
}

void ComObject::runPass()
{
    // loop() does not return to the thread's event loop while it runs, so queued requests are
    // delivered only through calls like this one.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    throwSlotError();
    if (m_phase.load() != Running || !m_link || !m_demux)
        THROW_ERROR("comthread: no device connected");

    // loop() allocates this buffer, but runPass() can also be called without it.
    if (m_readBuffer.size() != readBufferSize)
        m_readBuffer = QByteArray(readBufferSize, '\0');
    const int count = m_link->read(m_readBuffer, 0);
    if (count <= 0)
        return;
    m_receiveBuffer.append(m_readBuffer.constData(), count);
    demultiplex();
}

// Repeats until feed() takes nothing. If 10 bytes are buffered and 6 are taken, the other 4 move
// to the front and wait, if incomplete, for the next read.
void ComObject::demultiplex()
{
    for (;;) {
        const int taken = m_demux->feed(m_receiveBuffer);
        if (taken <= 0)
            return;
        // remove() would silently clip a count that is too large and hide that the two sides
        // disagree.
        if (taken > m_receiveBuffer.size())
            THROW_ERROR("demultiplexer error: parsed too many chars");
        m_receiveBuffer.remove(0, taken);
        // A list of its own, because dispatch() consumes stream data while the loop runs over it.
        const QList<uint16_t> streams = m_demux->streamsWithData();
        for (uint16_t streamId : streams)
            dispatch(streamId);
    }
}

void ComObject::dispatch(uint16_t streamId)
{
    // A copy: a receiver called directly may set the stream up anew while we drain it.
    const QSharedPointer<IFilter> filter = m_filters.value(streamId);
    if (!filter && m_filters.isEmpty()) {
        // Nothing has been asked on this connection yet: this answers a request of one given up
        // before (an identification the instrument answers late), and belongs to nobody here.
        const QByteArray stray = m_demux->streamData(streamId);
        m_demux->consume(streamId, static_cast<uint32_t>(stray.size()));
        logStray(streamId, stray);
        return;
    }
    if (!filter) {
        QString known;
        for (auto it = m_filters.cbegin(); it != m_filters.cend(); ++it)
            known += QString::number(it.key()) + QStringLiteral(", ");
        // Cuts the last separator: ids 1 and 3 give "1, 3", in whatever order the hash holds them.
        // The hash is not empty here, so there is always one to cut.
        known.chop(2);
        THROW_ERROR(QStringLiteral("stream filter error: unknown stream id %1 in (%2)").arg(streamId).arg(known));
    }

    // On false the bytes stay in the demultiplexer and are examined again together with what
    // arrives next.
    if (!m_answered && !dropLateIdentification(streamId))
        return;
    // Holds for the whole connection, not per stream: from now on, data that looks like the
    // identification is passed on as an answer.
    m_answered = true;

    const QByteArray data = m_demux->streamData(streamId);
    int used = 0;
    try {
        used = filter->parse(data);
    } catch (...) {
        // What was complete before the bad byte is still the instrument's answer.
        drainFilter(streamId, *filter);
        throw;
    }
    // parse() may use less than it was given; the rest stays with the demultiplexer and is offered
    // again at the next dispatch.
    m_demux->consume(streamId, static_cast<uint32_t>(used));
    drainFilter(streamId, *filter);
}

// The instrument answers in order, so the identification that a given-up attempt asked for
// comes before anything this connection asked, even once its streams are set up (late, on a
// busy machine). Returns false while what came so far may still be such a copy.
bool ComObject::dropLateIdentification(uint16_t streamId)
{
    // Each text starts with an empty line, so without this check the loop below would consume 0
    // bytes forever.
    if (m_idnLine.isEmpty())
        return true;
    for (;;) {
        const QByteArray data = m_demux->streamData(streamId);
        // Suppose the line is "Maker,TarvoP7,123456,1.23\n". Data "Maker,Tar" may still become a
        // copy, so the result is false; "1.5\n" cannot, so it is true. A full copy followed by
        // "1.5\n" loses its 26 bytes and gives true on the next round, while a copy alone leaves
        // empty data and gives false.
        if (!data.startsWith(m_idnLine))
            return !m_idnLine.startsWith(data);
        m_demux->consume(streamId, static_cast<uint32_t>(m_idnLine.size()));
        logStray(streamId, m_idnLine);
    }
}

// The count covers all dropped bytes while the quote is cut: 200 bytes are reported as 200 with
// the first 80 shown.
void ComObject::logStray(uint16_t streamId, const QByteArray& stray)
{
    Logger::instance()->log(gui::common::Warning,
                            QStringLiteral("comthread: dropped %1 bytes on stream %2 that no request of this connection "
                                           "asked for: '%3'")
                                .arg(stray.size())
                                .arg(streamId)
                                .arg(QString::fromLatin1(gui::common::escapeBytes(stray.left(strayQuoteBytes)))));
}

void ComObject::drainFilter(uint16_t streamId, IFilter& filter)
{
    if (!filter.blockMode()) {
        while (filter.hasLines())
            emit lineComplete(streamId, filter.takeLine());
        return;
    }
    // Each round handles at most one line end and one block, the line end first, then asks again.
    // The pops make the progress; without them the same signal would repeat endlessly.
    for (;;) {
        if (!filter.isBlockLineComplete() && !filter.hasBlocks())
            return;
        if (filter.isBlockLineComplete()) {
            emit blockLineComplete(streamId);
            filter.popLine();
        }
        if (filter.hasBlocks()) {
            emit blockComplete(streamId, filter.firstBlock());
            filter.popBlock();
        }
    }
}

// Slots are delivered by the loop's own event processing. An error there belongs to this
// connection, not to the program: it is kept and ends the loop right after the delivery.
void ComObject::rememberSlotError(std::exception_ptr error)
{
    QString text = QStringLiteral("unknown exception caught");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text = errorText(e);
    } catch (...) {
    }
    // Outside the Running phase there is no connection for the error to end, so it is only logged.
    if (m_phase.load() != Running) {
        Logger::instance()->log(gui::common::Error, QStringLiteral("comthread: request while not connected: %1").arg(text));
        return;
    }
    // The first error is kept as the reason; later ones from the same delivery are dropped.
    if (!m_slotError)
        m_slotError = error;
}

void ComObject::throwSlotError()
{
    if (!m_slotError)
        return;
    std::exception_ptr error = m_slotError;
    // Cleared before the throw, so that one error is raised only once.
    m_slotError = nullptr;
    std::rethrow_exception(error);
}

// Setting up an id again replaces its filter, along with anything incomplete the old one held. As
// in the other slots, no exception may escape into Qt's event delivery.
void ComObject::setupNewStream(uint16_t streamId, bool blockMode)
{
    try {
        Logger::instance()->logComMessage(QStringLiteral("comthread setup new stream id %1").arg(streamId));
        QSharedPointer<IFilter> filter(FilterFactory::create(gui::common::BinaryDataFormat));
        filter->setBlockMode(blockMode);
        m_filters.insert(streamId, filter);
    } catch (...) {
        rememberSlotError(std::current_exception());
    }
}

// The filter stays in place, so output already on its way is still parsed and emitted.
void ComObject::resetStream(uint16_t streamId)
{
    try {
        if (!m_filters.contains(streamId))
            THROW_ERROR(QStringLiteral("stream filter error: unknown stream id %1").arg(streamId));
        sendQuery(streamId, QByteArrayLiteral("cont off\n"));
    } catch (...) {
        rememberSlotError(std::current_exception());
    }
}

// The stream id is not checked here. An answer on a stream without a filter is dropped by
// dispatch() while no stream is set up, and is an error otherwise.
void ComObject::queryLine(uint16_t streamId, QByteArray request)
{
    try {
        sendQuery(streamId, request);
    } catch (...) {
        rememberSlotError(std::current_exception());
    }
}

void ComObject::sendQuery(uint16_t streamId, const QByteArray& request)
{
    if (m_phase.load() != Running || !m_link || !m_mux)
        THROW_ERROR("comthread: no device connected, cannot send a query");
    Logger::instance()->logComData(QStringLiteral("out"), QStringLiteral("comthread dispatch query stream %1").arg(streamId),
                                   request);
    const QByteArray packet = m_mux->mux(streamId, request.constData(), request.size());
    const int written = m_link->write(packet, writeTimeoutMs);
    Logger::instance()->logComData(QStringLiteral("out"), QStringLiteral("written packet"), packet);
    // Compared with the framed packet, not the request, since framing can change the length. A
    // partial packet would break the framing for whatever follows, so the error ends the
    // connection.
    if (written != packet.size())
        THROW_ERROR(
            QStringLiteral("error querying line in thread: written %1 instead of %2").arg(written).arg(packet.size()));
}

} // namespace gui::com
