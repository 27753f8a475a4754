/*
 * Reads the power of one record at a time and decides whether a test may use it. The constructor
 * registers the requests with the test; read() then takes power and timestamp, compares the
 * timestamp with the newest one so far and the power with a bound worked out from the record's
 * ranges. That bound is kept in the test's record facts, so tests that judge the same record on
 * the same channel share it. After read(), the accessors describe that record whether or not it
 * was usable.
 */
#include "didarad/standards/src/powerreadings.h"

#include "gui/common/src/logger.h"
#include "gui/common/src/tarvodatatypes.h"
#include "gui/measurand/src/channelmeasurandrequest.h"

#include <cmath>

namespace didarad::standards {

using gui::measurand::ChannelMeasurandRequest;
using gui::measurand::PMeasurandRequest;

namespace {

constexpr double boundWithoutRanges = 1e7;

bool holdsFloat(const gui::storage::IMeasuringValueSource& source, const PMeasurandRequest& request)
{
    // The presence check comes first, so the measurand is looked up only in a source that contains
    // it.
    return source.contains(request) && source.measurand(request).dataType() == Float32DataType;
}

bool isUsableRange(float range)
{
    // A NaN fails the first comparison and an infinite range the second, so the bound built from
    // two usable ranges is finite and above 0.
    return range > 0.0f && std::isfinite(range);
}

} // namespace

PowerReadings::PowerReadings(ICompositeMeasurementTest& test, int channel)
    : m_test(test)
    , m_channel(channel)
{
    const QString symbol = QStringLiteral("p");
    test.addMeasurandRequest(symbol, new ChannelMeasurandRequest(symbol, uint(channel)));
    // The request can be fetched back from the test only after it has been added under its symbol;
    // the same order holds for the two ranges below.
    m_request = SourceRequest(test.measurandRequest(symbol));
    // A source without them is bounded all the same.
    for (const char* range : {"urng", "irng"}) {
        const QString rangeSymbol = QLatin1String(range);
        test.addOptionalMeasurandRequest(rangeSymbol, new ChannelMeasurandRequest(rangeSymbol, uint(channel)));
    }
    m_voltageRange = SourceRequest(test.measurandRequest(QStringLiteral("urng")));
    m_currentRange = SourceRequest(test.measurandRequest(QStringLiteral("irng")));
}

bool PowerReadings::read(const gui::storage::IMeasuringValueSource& source, size_t index)
{
    // Read before any member changes, so a throw here leaves the newest timestamp and the flags as
    // they were.
    const float power = m_request.floatValue(source, index);
    const int64_t timestamp = source.timestamp(index);
    // Compared with the newest timestamp, not the previous record's: after 1000, 3000 and 2000 ms,
    // a record at 2500 ms still counts as backward.
    const bool backward = m_seenAny && timestamp < m_newest;
    if (!m_seenAny || timestamp > m_newest)
        m_newest = timestamp;
    m_seenAny = true;
    m_timestamp = timestamp;
    m_power = power;
    // The newest timestamp so far lies between the first and this one, so this one's elapsed
    // time bounds every span to it.
    m_timed = !backward && m_test.isElapsedTimeKnown();
    // The order matters: the bound is worked out only for a timed record with a finite power. The
    // absolute value holds negative powers to the same bound.
    const bool usable = m_timed && std::isfinite(power) && std::fabs(double(power)) <= powerBound(source, index);
    if (!usable)
        warnOnce(index);
    return usable;
}

double PowerReadings::powerBound(const gui::storage::IMeasuringValueSource& source, size_t index)
{
    // The power tests of a tree read one record in turn: the first works out its bound.
    RecordFacts& facts = m_test.recordFacts();
    // A judgement number of 0 cannot identify a record, so nothing is stored or reused under it.
    if (facts.judgement == 0)
        return recordBound(source, index);
    // The channel is part of the key because the ranges are read per channel: a bound stored for
    // another channel must not be reused.
    if (facts.powerBoundJudgement != facts.judgement || facts.powerBoundChannel != m_channel) {
        facts.powerBound = recordBound(source, index);
        facts.powerBoundJudgement = facts.judgement;
        facts.powerBoundChannel = m_channel;
    }
    return facts.powerBound;
}

double PowerReadings::recordBound(const gui::storage::IMeasuringValueSource& source, size_t index)
{
    // Whether the ranges exist is looked up again only when a different source object is passed;
    // their values are read for each bound.
    if (&source != m_rangesSource) {
        m_rangesSource = &source;
        m_hasRanges = holdsFloat(source, m_voltageRange.request()) && holdsFloat(source, m_currentRange.request());
    }
    if (!m_hasRanges)
        return boundWithoutRanges;
    const float voltage = m_voltageRange.floatValue(source, index);
    const float current = m_currentRange.floatValue(source, index);
    if (!isUsableRange(voltage) || !isUsableRange(current))
        return boundWithoutRanges;
    // Ranges of 300 V and 2 A give a bound of 6000 W. The factors are widened first, so even the
    // largest float ranges cannot overflow the product.
    return 10.0 * double(voltage) * double(current);
}

// Bypasses the checks of read() and leaves the timestamp, power and flags of the record read last
// alone.
float PowerReadings::powerAt(const gui::storage::IMeasuringValueSource& source, size_t index)
{
    return m_request.floatValue(source, index);
}

void PowerReadings::warnOnce(size_t index)
{
    if (m_warned)
        return;
    m_warned = true;
    gui::common::Logger::instance()->log(
        gui::common::Warning,
        QStringLiteral("%1 skips record %2 (timestamp %3 ms, power %4 W): a power that is not finite or more than "
                       "10 times the record's voltage range times its current range (1e7 W without them), a "
                       "timestamp before %5 ms or one more than 64 bits of milliseconds from the first record's "
                       "makes a record unusable; further ones are skipped without notice")
            .arg(QString::fromLatin1(m_test.metaObject()->className()))
            .arg(index)
            .arg(m_timestamp)
            .arg(double(m_power))
            .arg(m_newest));
}

} // namespace didarad::standards
