#pragma once

#include "didarad/standards/src/icompositemeasurementtest.h"
#include "didarad/standards/src/sourcerequest.h"

namespace didarad::standards {

// The active power "p" that a power test reads, and the rule by which it judges a record unusable:
// a power that is not finite (the instrument's not-a-number code included) or beyond what the
// record's ranges can measure, a timestamp before the newest one of the records seen before
// (unusable ones included; an equal one is fine), or one without an elapsed time from the first
// record. The first unusable record of a run is logged as a warning, later ones are not.
//
// The ranges are the voltage range "urng" and current range "irng" of the power's channel, asked
// for beside the power but not required of a source: with crest factors of 3 on both a power
// reaches at most 9 times their product, so more than 10 times is no reading. Where the record
// holds no usable ranges (none, not finite or not above 0), the bound is 1e7 W. The tests of one
// record work the bound out once (see RecordFacts).
//
// A record that is neither back in time nor without an elapsed time is timed: every time span
// from an earlier timed record to it fits 64 bits, so phases can take it.
class PowerReadings
{
public:
    // Registers "p" on the channel with the test, and the channel's ranges as optional.
    PowerReadings(ICompositeMeasurementTest& test, int channel);

    // Reads the record; false when it is unusable. Throws when the source lacks "p" or does not
    // hold it as f32.
    bool read(const gui::storage::IMeasuringValueSource& source, size_t index);
    // Of the record read last.
    bool isTimed() const { return m_timed; }
    int64_t timestamp() const { return m_timestamp; }
    float power() const { return m_power; }

    float powerAt(const gui::storage::IMeasuringValueSource& source, size_t index);

private:
    // In W, of the record.
    double powerBound(const gui::storage::IMeasuringValueSource& source, size_t index);
    double recordBound(const gui::storage::IMeasuringValueSource& source, size_t index);
    void warnOnce(size_t index);

    ICompositeMeasurementTest& m_test;
    int m_channel;
    SourceRequest m_request;
    SourceRequest m_voltageRange;
    SourceRequest m_currentRange;
    // The source whose ranges were looked for, and whether it holds both as f32.
    const gui::storage::IMeasuringValueSource* m_rangesSource = nullptr;
    bool m_hasRanges = false;
    int64_t m_timestamp = 0;
    int64_t m_newest = 0;
    float m_power = 0.0f;
    bool m_seenAny = false;
    bool m_timed = false;
    bool m_warned = false;
};

} // namespace didarad::standards
