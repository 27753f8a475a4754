#pragma once

#include "gui/com/multistream/src/demux.h"
#include "gui/com/multistream/src/streamfilter.h"
#include "gui/common/src/errormessage.h"
#include "gui/common/src/logger.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QTemporaryDir>

namespace testhelpers {

inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int v : values)
        result.append(char(v));
    return result;
}

// Keeps log lines of the tests out of the working directory.
inline void useTemporaryLogDirectory()
{
    static QTemporaryDir directory;
    gui::common::Logger::setLogDirectory(directory.path());
}

// The worker's cycle after each read: feed the demultiplexer until it needs more bytes, and
// after each packet hand every stream's data to that stream's filter (or, without filters,
// take it raw). Lines, or in block mode blocks and "<end>" markers, are collected per stream.
class WorkerLoop
{
public:
    enum Mode { Raw, Lines, Blocks };

    WorkerLoop(gui::com::IDemux& demux, Mode mode) : m_demux(demux), m_mode(mode) {}

    void read(const QByteArray& piece)
    {
        received.append(piece);
        for (;;) {
            const int taken = m_demux.feed(received);
            if (taken <= 0)
                return;
            if (taken > received.size())
                THROW_ERROR("demultiplexer error: parsed too many chars");
            received.remove(0, taken);
            for (uint16_t id : m_demux.streamsWithData())
                dispatch(id);
        }
    }

    QByteArray received;
    QHash<uint16_t, QByteArray> raw;
    QHash<uint16_t, QList<QByteArray>> output;

private:
    void dispatch(uint16_t id)
    {
        const QByteArray data = m_demux.streamData(id);
        if (m_mode == Raw) {
            raw[id].append(data);
            m_demux.consume(id, uint32_t(data.size()));
            return;
        }
        auto& filter = m_filters[id];
        if (!filter) {
            filter.reset(new gui::com::BinaryFilter());
            filter->setBlockMode(m_mode == Blocks);
        }
        m_demux.consume(id, uint32_t(filter->parse(data)));
        QList<QByteArray>& out = output[id];
        if (m_mode == Lines) {
            while (filter->hasLines())
                out.append(filter->takeLine());
            return;
        }
        for (;;) {
            const bool lineComplete = filter->isBlockLineComplete();
            if (!lineComplete && !filter->hasBlocks())
                break;
            if (lineComplete) {
                out.append(QByteArrayLiteral("<end>"));
                filter->popLine();
            }
            if (filter->hasBlocks()) {
                out.append(filter->firstBlock());
                filter->popBlock();
            }
        }
    }

    gui::com::IDemux& m_demux;
    Mode m_mode;
    QHash<uint16_t, QSharedPointer<gui::com::IFilter>> m_filters;
};

} // namespace testhelpers
