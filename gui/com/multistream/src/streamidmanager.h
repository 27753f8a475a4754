#pragma once

#include <QByteArray>
#include <QList>
#include <QReadWriteLock>
#include <QString>
#include <cstdint>

namespace gui::com {

// Hands out the stream ids of one connection and writes the commands that start and stop a
// stream's continuous output and that address a query to a stream.
class IStreamIdManager
{
public:
    // Returned by newStreamId when every id is in use; never a stream.
    static constexpr uint16_t noStreamId = 65535;

    virtual ~IStreamIdManager() = default;
    virtual uint16_t newStreamId() = 0;
    virtual void recycle(uint16_t streamId) = 0;
    virtual QList<QByteArray> startCommands(const QString& name, const QString& run, uint16_t streamId) = 0;
    virtual QList<QByteArray> stopCommands(const QString& name, uint16_t streamId, bool opcQuery) = 0;
    virtual QByteArray decorateQuery(QByteArray request, uint16_t streamId);
};

// P7 generation: the one stream 0.
class StreamIdManagerP7 : public IStreamIdManager
{
public:
    uint16_t newStreamId() override;
    void recycle(uint16_t streamId) override;
    QList<QByteArray> startCommands(const QString& name, const QString& run, uint16_t streamId) override;
    QList<QByteArray> stopCommands(const QString& name, uint16_t streamId, bool opcQuery) override;

private:
    QReadWriteLock m_lock;
    bool m_inUse = false;
};

// P9: named streams 3 to 65534 over one link.
class StreamIdManagerP9 : public IStreamIdManager
{
public:
    uint16_t newStreamId() override;
    void recycle(uint16_t streamId) override;
    QList<QByteArray> startCommands(const QString& name, const QString& run, uint16_t streamId) override;
    QList<QByteArray> stopCommands(const QString& name, uint16_t streamId, bool opcQuery) override;
    QByteArray decorateQuery(QByteArray request, uint16_t streamId) override;

    // The instrument's name of a stream: name, "P", id, "P".
    static QByteArray streamName(const QString& name, uint16_t streamId);

private:
    uint16_t m_nextFresh = 3;
    QReadWriteLock m_lock;
    QList<uint16_t> m_free;
};

} // namespace gui::com
