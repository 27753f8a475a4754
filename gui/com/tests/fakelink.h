#pragma once

#include "gui/com/hal/src/icomhal.h"
#include "gui/common/src/errormessage.h"

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

// The instrument side of a scripted in-memory link. The link object belongs to the worker and
// goes with it; the wire stays with the test, so what was written can be read afterwards.
struct FakeWire
{
    QMutex mutex;
    QByteArray input;                 // what the instrument has sent and nobody read yet
    QByteArray written;               // everything the worker wrote
    QByteArray idnReply = "Maker,TarvoP7,123456,1.23\n";
    QByteArray afterOpen;             // sent once the open sequence is written completely
    QByteArray lastOpenCommand = "frmt 1\n";
    int readChunk = 1 << 30;          // at most this many bytes per read
    int writeBudget = -1;             // bytes accepted in total before writes take nothing
    bool openResult = true;
    bool loseAfterInput = false;      // the peer goes away once the input after opening is read
    bool opened = false;              // the open sequence has been written completely
    bool lost = false;
    bool closed = false;
    bool alive = false;
    int emptyReadsBeforeStop = -1;    // calls onIdle after this many reads that bring nothing
    int emptyReads = 0;
    std::function<void()> onIdle;

    void send(const QByteArray& bytes)
    {
        QMutexLocker lock(&mutex);
        input += bytes;
    }
    QByteArray output()
    {
        QMutexLocker lock(&mutex);
        return written;
    }
};

class FakeLink : public gui::com::IComHAL
{
public:
    explicit FakeLink(std::shared_ptr<FakeWire> wire) : m_wire(std::move(wire))
    {
        QMutexLocker lock(&m_wire->mutex);
        m_wire->alive = true;
    }
    ~FakeLink() override
    {
        disconnectQuietly();
        QMutexLocker lock(&m_wire->mutex);
        m_wire->alive = false;
    }

    using IComHAL::read;
    using IComHAL::write;

    bool clearDevice() override { return true; }
    bool open(const gui::com::IConnectionParameters&) override
    {
        QMutexLocker lock(&m_wire->mutex);
        m_wire->closed = false;
        return m_wire->openResult;
    }
    bool close() override
    {
        QMutexLocker lock(&m_wire->mutex);
        m_wire->closed = true;
        return true;
    }
    int read(char* data, int maxSize) override
    {
        std::function<void()> idle;
        {
            QMutexLocker lock(&m_wire->mutex);
            const int count = std::min<qsizetype>({qsizetype(maxSize), qsizetype(m_wire->readChunk), m_wire->input.size()});
            if (count > 0) {
                std::memcpy(data, m_wire->input.constData(), size_t(count));
                m_wire->input.remove(0, count);
                return count;
            }
            if (m_wire->loseAfterInput && m_wire->opened && !isDisconnecting()) {
                m_wire->lost = true;
                THROW_ERROR("connection lost: fake link");
            }
            if (m_wire->opened && m_wire->emptyReadsBeforeStop >= 0 && ++m_wire->emptyReads == m_wire->emptyReadsBeforeStop)
                idle = m_wire->onIdle;
        }
        if (idle)
            idle();
        return 0;
    }
    int write(const char* data, int size) override
    {
        QMutexLocker lock(&m_wire->mutex);
        int accepted = size;
        // The budget starves the open sequence and requests; the closing "gtl" still goes out.
        if (m_wire->writeBudget >= 0 && QByteArray(data, size) != "gtl\n") {
            accepted = std::min(size, m_wire->writeBudget);
            m_wire->writeBudget -= accepted;
        }
        const QByteArray chunk(data, accepted);
        m_wire->written += chunk;
        // The instrument answers the identification request, and starts talking once it
        // has been switched over.
        if (chunk == "*idn?\n")
            m_wire->input += m_wire->idnReply;
        if (accepted == size && chunk == m_wire->lastOpenCommand) {
            m_wire->opened = true;
            m_wire->input += m_wire->afterOpen;
            m_wire->afterOpen.clear();
        }
        return accepted;
    }

private:
    std::shared_ptr<FakeWire> m_wire;
};
