#pragma once

#include "gui/com/src/comthread.h"

#include <QByteArray>
#include <QMetaObject>
#include <QtEndian>
#include <cstring>

// What the connection's adapter does for a model: ask for a stream filter, and send requests
// as requests of stream 1 that name the stream carrying the answer.
inline void setUpStream(gui::com::ComObject* worker, uint16_t streamId, bool blockMode)
{
    QMetaObject::invokeMethod(worker, "setupNewStream", Qt::QueuedConnection, Q_ARG(uint16_t, streamId),
                              Q_ARG(bool, blockMode));
}

inline void sendRequest(gui::com::ComObject* worker, uint16_t replyStream, const QByteArray& request)
{
    const QByteArray line = worker->streamIdManager()->decorateQuery(request, replyStream);
    QMetaObject::invokeMethod(worker, "queryLine", Qt::QueuedConnection, Q_ARG(uint16_t, 1), Q_ARG(QByteArray, line));
}

// A little-endian f32 value of a reply.
inline float floatAt(const QByteArray& bytes, int offset)
{
    const quint32 raw = qFromLittleEndian<quint32>(bytes.constData() + offset);
    float value;
    std::memcpy(&value, &raw, sizeof value);
    return value;
}
