#pragma once

#include "gui/storage/src/imeasuringvaluesource.h"

#include <cstddef>
#include <cstdint>

namespace didarad::standards {

// A stretch of the value stream, timed by the records' timestamps. Shared by the tests of one
// measurement, which each update it with the same record; a repeated update changes nothing.
// The base class is an open-ended phase. A failing call leaves the phase as it was.
class IMeasurementPhase
{
public:
    virtual ~IMeasurementPhase();

    // Starts (or, while running, moves the start) at the record; `elapsed` stays until the
    // next update. Throws "phase already completed".
    virtual void start(const gui::storage::IMeasuringValueSource& source, size_t index);
    // Starts at the record when not started, then sets the current record and the elapsed time.
    // Throws "phase already completed", and when the elapsed time does not fit 64 bits.
    virtual void update(const gui::storage::IMeasuringValueSource& source, size_t index);
    // Updates to the record and completes. Throws "phase not started", "phase already completed",
    // and as update() does.
    virtual void stop(const gui::storage::IMeasuringValueSource& source, size_t index);

    bool isCompleted() const { return m_completed; }
    bool isStarted() const { return m_started; }
    // Timestamp of the current record minus that of the start record, in ms; negative when the
    // current record's timestamp lies before the start's.
    int64_t elapsed() const { return m_elapsed; }
    size_t startIndex() const { return m_startIndex; }
    size_t currentIndex() const { return m_currentIndex; }

protected:
    void advance(const gui::storage::IMeasuringValueSource& source, size_t index, int64_t timestamp);
    void complete() { m_completed = true; }

private:
    size_t m_startIndex = 0;
    size_t m_currentIndex = 0;
    int64_t m_elapsed = 0;
    int64_t m_startTimestamp = 0; // read at the first update after a start
    bool m_startTimestampKnown = false;
    bool m_started = false;
    bool m_completed = false;
};

} // namespace didarad::standards

#include "gui/common/src/errormessage.h"

#include <QSharedPointer>

namespace didarad::standards {

// The shared phase as the kind a test needs; throws "%1 required" with `kind` when it is not.
template <typename Phase>
QSharedPointer<Phase> phaseOfKind(const QSharedPointer<IMeasurementPhase>& phase, const char* kind)
{
    QSharedPointer<Phase> typed = phase.template dynamicCast<Phase>();
    if (!typed)
        THROW_ERROR(QStringLiteral("%1 required").arg(QLatin1String(kind)));
    return typed;
}

} // namespace didarad::standards
