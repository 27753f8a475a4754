/*
 * Gives out stream ids and writes the command texts that go with them. An id comes from
 * newStreamId, is passed to the command methods, and goes back through recycle; noStreamId tells
 * the caller that none is left. The P7 side has a single flag for stream 0, while the P9 side
 * counts up and then reuses returned ids. The lock covers this allocation state; the command
 * methods use just their arguments.
 */
#include "gui/com/multistream/src/streamidmanager.h"

#include "gui/common/src/logger.h"

#include <QWriteLocker>

namespace gui::com {

QByteArray IStreamIdManager::decorateQuery(QByteArray request, uint16_t /*streamId*/)
{
    return request;
}

// ---------------------------------------------------------------------------------------------
// StreamIdManagerP7

uint16_t StreamIdManagerP7::newStreamId()
{
    QWriteLocker locker(&m_lock);
    if (m_inUse)
        return noStreamId;
    m_inUse = true;
    return 0;
}

void StreamIdManagerP7::recycle(uint16_t /*streamId*/)
{
    // Locked like newStreamId: the flag must not change under a concurrent allocation.
    QWriteLocker locker(&m_lock);
    if (!m_inUse) {
        // Unlocked first, so the log call does not run while the lock is held.
        locker.unlock();
        gui::common::Logger::instance()->log(gui::common::Warning, QStringLiteral("recycling p7 stream but none exists"));
        return;
    }
    m_inUse = false;
}

QList<QByteArray> StreamIdManagerP7::startCommands(const QString& /*name*/, const QString& /*run*/, uint16_t /*streamId*/)
{
    return {QByteArrayLiteral("cont on")};
}

QList<QByteArray> StreamIdManagerP7::stopCommands(const QString& /*name*/, uint16_t /*streamId*/, bool opcQuery)
{
    QList<QByteArray> lines{QByteArrayLiteral("cont off")};
    if (opcQuery)
        lines.append(QByteArrayLiteral("*opc?"));
    return lines;
}

// ---------------------------------------------------------------------------------------------
// StreamIdManagerP9

uint16_t StreamIdManagerP9::newStreamId()
{
    QWriteLocker locker(&m_lock);
    // Fresh ids go first. After 65534 the counter stands at noStreamId and stays there, so it
    // cannot wrap round to ids in use; from then on returned ids are reused, the oldest first.
    if (m_nextFresh != noStreamId)
        return m_nextFresh++;
    if (m_free.isEmpty())
        return noStreamId;
    return m_free.takeFirst();
}

void StreamIdManagerP9::recycle(uint16_t streamId)
{
    // Locked like newStreamId: the free list must not change under a concurrent allocation.
    QWriteLocker locker(&m_lock);
    m_free.append(streamId);
}

QByteArray StreamIdManagerP9::streamName(const QString& name, uint16_t streamId)
{
    return name.toLatin1() + 'P' + QByteArray::number(streamId) + 'P';
}

QList<QByteArray> StreamIdManagerP9::startCommands(const QString& name, const QString& run, uint16_t streamId)
{
    // Start and stop build the name from the same two values, so both calls need the same name and
    // id: "abc" and 3 give "abcP3P".
    const QByteArray stream = streamName(name, streamId);
    return {QByteArrayLiteral("actnam ") + stream,
            QByteArrayLiteral("actstr ") + QByteArray::number(streamId),
            QByteArrayLiteral("cont ") + stream + QByteArrayLiteral(" on ") + run.toLatin1()};
}

QList<QByteArray> StreamIdManagerP9::stopCommands(const QString& name, uint16_t streamId, bool /*opcQuery*/)
{
    return {QByteArrayLiteral("cont ") + streamName(name, streamId) + QByteArrayLiteral(" off")};
}

QByteArray StreamIdManagerP9::decorateQuery(QByteArray request, uint16_t streamId)
{
    // The suffix must stand before the line end: "x?\n" for stream 3 becomes "x? @> 3\n". A
    // request without a line feed gets none.
    const bool lineFeed = request.endsWith('\n');
    if (lineFeed)
        request.chop(1);
    request += QByteArrayLiteral(" @> ") + QByteArray::number(streamId);
    if (lineFeed)
        request += '\n';
    return request;
}

} // namespace gui::com
