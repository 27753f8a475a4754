#pragma once

// A long recording of a standby test for tests and benchmarks that need many records: every
// quantity steady at a clean 230 V / 50 Hz supply, the active power "p" rising from 0.3 W by a
// set amount an hour, so that no test tree turns wholly Ok on it and a retest judges every
// record. Written in blocks of a megabyte, as a recording of a day or more needs.

#include "gui/file/src/recordfile.h"
#include "gui/file/tests/recordtestsupport.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QtEndian>
#include <cstdint>

namespace testsupport {

struct DriftingRecording
{
    // The columns, as the test tree asks for them.
    QList<gui::measurand::Measurand> measurands;
    uint records = 0;
    int64_t intervalMs = 1000;
    // What "p" rises by in an hour of records.
    float wattsPerHour = 0.1f;
    // A ripple on "p" that no straight line follows: up to this many watts, the same for the same
    // record. 0 for none.
    float rippleWatts = 0.0f;
    gui::file::EmbeddedObjects embedded;
};

// The first record's timestamp: 2023-11-14 22:13:20 UTC.
inline constexpr int64_t driftingRecordingStart = 1700000000000;

inline float driftingValue(const DriftingRecording& recording, const QString& symbol, uint element, uint record)
{
    static const QHash<QString, float> steady{{"utrms", 230.0f}, {"freq", 50.0f}, {"flcn", 1.40f}, {"flcx", 1.42f},
                                              {"ovru", 40.0f},   {"ovri", 40.0f}, {"urng", 300.0f}, {"irng", 0.05f}};
    if (symbol == QLatin1String("p")) {
        const float recordsPerHour = float(3600000 / recording.intervalMs);
        const float power = 0.3f + recording.wattsPerHour * float(record) / recordsPerHour;
        if (recording.rippleWatts == 0.0f)
            return power;
        return power + recording.rippleWatts * float((uint64_t(record) * 7919u) % 1000u) / 1000.0f;
    }
    if (symbol == QLatin1String("huam"))
        return element == 1 ? 229.9f : 0.3f;
    return steady.value(symbol, 0.5f);
}

inline void writeDriftingRecording(const QString& path, const DriftingRecording& recording)
{
    gui::file::IRecordHeader* header = recordHeader(recording.measurands, recording.embedded);
    header->addRows(int(recording.records));
    gui::file::RecordFile file(header, path);
    QByteArray block;
    for (uint record = 0; record < recording.records; ++record) {
        char stamp[8];
        qToLittleEndian<qint64>(driftingRecordingStart + qint64(record) * recording.intervalMs, stamp);
        block.append(stamp, 8);
        for (const gui::measurand::Measurand& measurand : recording.measurands) {
            for (uint element = 0; element < measurand.valueCount(nullptr); ++element) {
                char value[4];
                qToLittleEndian(driftingValue(recording, measurand.symbol(), element, record), value);
                block.append(value, 4);
            }
        }
        if (block.size() > (1 << 20)) {
            file.writeRawData(block);
            block.clear();
        }
    }
    file.writeRawData(block);
}

} // namespace testsupport
