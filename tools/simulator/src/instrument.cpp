/*
 * Simulates the measuring side of an instrument: it parses query and set commands, computes a
 * coherent set of readings for one moment and encodes the answers as binary blocks or text.
 * parseQuery() turns text into a Query; record() then calls readings() once and passes the result
 * through values() for each query, which draws on scalar() or listValues(). set() and
 * changeRanges() write the settings map, and stored() reads it with defaults behind it. The
 * settings feed back into the measurement through the ranges, against which the overload
 * percentages are computed. A profile, if present, can replace computed readings before they are
 * encoded.
 */
#include "tools/simulator/src/instrument.h"

#include "tools/simulator/src/framing.h"
#include "tools/simulator/src/profile.h"

#include <QRegularExpression>
#include <QtEndian>

#include <cctype>
#include <chrono>
#include <cmath>
#include <limits>

namespace tarvosim {

namespace {

// Stands for a missing value, both as the frequency of a scenario and for list indexes past the
// end of a list.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kSqrt2 = std::sqrt(2.0);
// With 0.6 the other ratios come out round: sin phi is 0.8, so 6 W gives 10 VA and 8 var.
constexpr double kPowerFactor = 0.6;
constexpr double kCurrentCrestFactor = 2.5;

struct ScenarioName {
    Scenario scenario;
    const char* name;
};
// Serves both the lookup by name and the list of names, so a new scenario needs its entry here and
// its case in scenarioConditions().
const ScenarioName kScenarios[] = {
    {Scenario::Stable, "stable"},
    {Scenario::Drift, "drift"},
    {Scenario::Cyclic, "cyclic"},
    {Scenario::OverLimit, "over-limit"},
    {Scenario::VoltageHigh, "voltage-high"},
    {Scenario::FrequencyNan, "frequency-nan"},
    {Scenario::CrestFactor, "crest-factor"},
    {Scenario::Thd, "thd"},
};

// Splits at top-level commas (outside double quotes).
QList<QByteArray> splitArguments(const QByteArray& text)
{
    QList<QByteArray> parts;
    QByteArray current;
    // A doubled quote inside a quoted text flips this twice and leaves it as it was. The quotes
    // stay in the parts for unquote() to remove.
    bool quoted = false;
    for (char c : text) {
        if (c == '"')
            quoted = !quoted;
        if (c == ',' && !quoted) {
            parts << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    // The last part is added even when empty, so the result has at least one entry and set() can
    // call first() on it.
    parts << current.trimmed();
    return parts;
}

// "sym12" -> ("sym", 12); the symbols of both tables end in letters.
bool splitChannel(const QByteArray& token, QString& symbol, int& channel)
{
    // Walks back over the trailing digits; without any, the channel is 0. A token of digits alone
    // leaves an empty symbol and fails, as does a channel above 255.
    int end = token.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(token.at(end - 1))))
        --end;
    symbol = QString::fromLatin1(token.left(end));
    channel = 0;
    if (end < token.size()) {
        bool ok = false;
        channel = token.mid(end).toInt(&ok);
        if (!ok || channel > 255)
            return false;
    }
    return !symbol.isEmpty();
}

QByteArray unquote(const QByteArray& text)
{
    // Strips the outer quotes and halves doubled ones inside; text without a quote at both ends
    // comes back unchanged.
    if (text.size() >= 2 && text.startsWith('"') && text.endsWith('"'))
        return text.mid(1, text.size() - 2).replace("\"\"", "\"");
    return text;
}

// Tells which half of a stored setting counts: integer for these types, number for the others.
bool isInteger(ValueType type)
{
    return type == ValueType::I32 || type == ValueType::I64 || type == ValueType::Bool;
}

// Writes little-endian bytes without any type mark, so the client must know the type: four bytes
// for F32 and I32, eight for I64 and also for Bool, one for Char.
void appendValue(QByteArray& out, ValueType type, const Number& value)
{
    char buffer[8] = {};
    switch (type) {
    case ValueType::F32:
        qToLittleEndian<float>(float(value.toDouble()), buffer);
        out.append(buffer, 4);
        break;
    case ValueType::I32:
        qToLittleEndian<int32_t>(int32_t(value.toInt64()), buffer);
        out.append(buffer, 4);
        break;
    case ValueType::I64:
        qToLittleEndian<int64_t>(value.toInt64(), buffer);
        out.append(buffer, 8);
        break;
    case ValueType::Bool:
        qToLittleEndian<int64_t>(value.toDouble() != 0 ? 1 : 0, buffer);
        out.append(buffer, 8);
        break;
    case ValueType::Char:
        out.append(char(value.toInt64()));
        break;
    }
}

// The voltage harmonic pattern: amplitudes in V of the orders 2 to 50 at scale 1.
double harmonicAmplitude(int order)
{
    switch (order) {
    case 3: return 1.0;
    case 5: return 0.8;
    case 7: return 0.5;
    case 9: return 0.3;
    case 11: return 0.2;
    case 13: return 0.15;
    default: return order % 2 == 0 ? 0.05 : 0.02;
    }
}

// The scale of the pattern at which the orders 2 to 13 make the given total distortion of the
// fundamental, the fundamental being what the voltage leaves beside all harmonics.
double scaleForDistortion(double distortion, double voltage)
{
    // Solves k² * low = d² * (V² - k² * all) for the scale k, with d as a fraction, not in
    // percent. For d = 0.01 and 230 V, low is 2.0575 and k comes to about 1.6.
    double low = 0;
    double all = 0;
    for (int order = 2; order < kHarmonicOrders; ++order) {
        const double square = harmonicAmplitude(order) * harmonicAmplitude(order);
        all += square;
        low += order <= 13 ? square : 0.0;
    }
    return distortion * voltage / std::sqrt(low + distortion * distortion * all);
}

QByteArray valueText(ValueType type, const Number& value)
{
    // Seven significant digits suit single precision; the other types are printed as whole
    // numbers, a Bool as 0 or 1.
    if (type == ValueType::F32)
        return QByteArray::number(float(value.toDouble()), 'g', 7);
    return QByteArray::number(qlonglong(value.toInt64()));
}

// Digits with an optional sign: an integer, however large.
bool isIntegerText(const QByteArray& text)
{
    // set() asks this after a failed conversion, to tell a number too large for 64 bits from text
    // that is no number. A sign alone is no integer.
    const int start = text.startsWith('+') || text.startsWith('-') ? 1 : 0;
    if (start >= text.size())
        return false;
    for (int index = start; index < text.size(); ++index)
        if (!std::isdigit(static_cast<unsigned char>(text.at(index))))
            return false;
    return true;
}

} // namespace

QString quotedText(const QString& text)
{
    // A text of 81 characters is cut to 77 plus three dots, so the result stays within 80.
    constexpr qsizetype kShown = 80;
    return text.size() > kShown ? text.left(kShown - 3) + QStringLiteral("...") : text;
}

QString quotedText(const QByteArray& text)
{
    // Only what is shown is converted: the text may be a megabyte long.
    constexpr qsizetype kShown = 80;
    // One character more than the limit is kept, so that the other overload still sees that the
    // text is too long and adds the dots.
    return quotedText(QString::fromLatin1(text.left(kShown + 1)));
}

// The match is exact and case-sensitive; without one, scenario keeps its former value.
bool scenarioFromName(const QString& name, Scenario& scenario)
{
    for (const ScenarioName& entry : kScenarios) {
        if (name == QLatin1String(entry.name)) {
            scenario = entry.scenario;
            return true;
        }
    }
    return false;
}

QStringList scenarioNames()
{
    QStringList names;
    for (const ScenarioName& entry : kScenarios)
        names << QString::fromLatin1(entry.name);
    return names;
}

// Starts from the default conditions and changes just what the scenario is about, so a field not
// named in its case keeps its default.
Conditions scenarioConditions(Scenario scenario, double basePower)
{
    Conditions conditions;
    conditions.power = basePower;
    switch (scenario) {
    case Scenario::Stable:
        break;
    // A base of 10 W drifts by 0.6 W per hour, which is 6 %. The fixed 0.1 W makes a base power of
    // 0 drift as well.
    case Scenario::Drift:
        // Far steeper than the stability limit of 1 % per hour (at least 10 mW/h).
        conditions.driftWattsPerHour = 0.1 + 0.05 * basePower;
        break;
    case Scenario::Cyclic:
        // The mean of a whole period is the base power.
        conditions.cyclic = true;
        // power() holds the high level for a quarter of the period and the low one for the rest.
        // For 6 W that is 9 W and 5 W, with the mean 9 / 4 + 5 * 3 / 4 = 6 W. Changing one level
        // or the quarter alone would shift the mean.
        conditions.cycleHigh = 1.5 * basePower;
        conditions.cycleLow = (1.0 - 1.0 / 6.0) * basePower;
        break;
    case Scenario::OverLimit:
        conditions.power = basePower + 2.0; // above every regulation limit
        break;
    case Scenario::VoltageHigh:
        conditions.voltage = 235.0;
        break;
    case Scenario::FrequencyNan:
        conditions.frequency = kNaN;
        break;
    case Scenario::CrestFactor:
        conditions.crestFactorMin = 1.30;
        conditions.crestFactorMax = 1.55;
        break;
    case Scenario::Thd:
        // Puts 6 V on order 3 and scales the other orders alike. The instrument uses this scale
        // only while thdPercent is NaN.
        conditions.harmonicScale = 6.0;
        break;
    }
    return conditions;
}

Clock::Clock(double speed)
    : m_speed(speed)
{
    m_timer.start();
}

// Sets the simulated time that nowUs() counts on from; the elapsed time starts again at zero.
void Clock::start(int64_t startUs)
{
    m_startUs = startUs;
    m_timer.restart();
}

// Nanoseconds times speed, divided by 1000, give simulated microseconds: 2 s at speed 60 advance
// the clock by 120,000,000 us, or two minutes.
int64_t Clock::nowUs() const
{
    return m_startUs + int64_t(double(m_timer.nsecsElapsed()) * m_speed / 1000.0);
}

int64_t Clock::wallClockUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// Keeps the exact integer beside its double. A double holds whole numbers exactly only up to 2^53,
// so 9007199254740993 would otherwise come out as 9007199254740992.
Number Number::whole(int64_t value)
{
    Number number{double(value)};
    number.integer = value;
    number.isWhole = true;
    return number;
}

int64_t Number::toInt64() const
{
    if (isWhole)
        return integer;
    // 2^63 itself is a double, but no int64_t.
    constexpr double kLimit = 9223372036854775808.0;
    // Casting a double outside the range of int64_t is undefined, so such values give 0. NaN fails
    // both comparisons and gives 0 too. Fractions are cut toward zero.
    return real >= -kLimit && real < kLimit ? int64_t(real) : 0;
}

// A given thdPercent takes precedence over harmonicScale, and NaN means none is given. The profile
// may be null; readings() then leaves the computed values as they are.
Instrument::Instrument(const ModelInfo& model, const Conditions& conditions, const Profile* profile)
    : m_model(model)
    , m_conditions(conditions)
    , m_profile(profile)
    , m_harmonicScale(std::isnan(conditions.thdPercent) ? conditions.harmonicScale
                                                         : scaleForDistortion(conditions.thdPercent / 100.0, conditions.voltage))
{
    // The configured ranges are raised to ranges that exist, since defaultValue() reports them as
    // the settings in force until a client sets others.
    m_conditions.voltageRange = selectRange(conditions.voltageRange, voltageRanges());
    m_conditions.currentRange = selectRange(conditions.currentRange, currentRanges());
}

// Must stay in ascending order, because selectRange() takes the first entry that is large enough.
// The index of an entry is also its index in a uils list query.
const QVector<double>& Instrument::voltageRanges()
{
    static const QVector<double> ranges{15, 30, 60, 150, 300, 600};
    return ranges;
}

const QVector<double>& Instrument::currentRanges()
{
    static const QVector<double> ranges{0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20};
    return ranges;
}

// Picks the smallest range that holds the value: 230 V selects 300. In double precision a received
// 0.1 would be 0.100000001 and miss the 0.1 range, ending up in 0.2.
double Instrument::selectRange(double value, const QVector<double>& ranges)
{
    // In single precision: a value set arrives as a float, and the list goes out as floats.
    for (double range : ranges)
        if (float(range) >= float(value))
            return range;
    // Reached by values above the largest range, so 700 V selects 600, and by NaN, for which no
    // comparison holds.
    return ranges.last();
}

// Reads a symbol with an optional channel, a question mark and an optional argument, such as
// utrms2? or huam?(1:40). On failure error is set and query may be partly filled, so it must not
// be used.
bool Instrument::parseQuery(const QByteArray& text, Query& query, QString& error) const
{
    query = Query();
    const int mark = text.indexOf('?');
    if (mark < 0) {
        error = QStringLiteral("not a query");
        return false;
    }
    const QByteArray head = text.left(mark).trimmed();
    const QByteArray argument = text.mid(mark + 1).trimmed();

    // Handled before the symbol lookup because this head is a command with its own argument: 21
    // asks for the lower half of the timestamp, 20 for the upper. The Symbol is built here by
    // hand, as I32, so each half is sent in four bytes.
    if (head == "*tst") {
        if (generation() != Generation::P7 || (argument != "21" && argument != "20")) {
            error = QStringLiteral("unknown timestamp query");
            return false;
        }
        query.kind = argument == "21" ? Query::TimeLow : Query::TimeHigh;
        query.symbol = Symbol{QString::fromLatin1(argument == "21" ? "time_ms" : "date_ms"), ValueType::I32, false, SymbolKind::Scalar};
        return true;
    }

    QString name;
    if (!splitChannel(head, name, query.channel)) {
        error = QStringLiteral("bad symbol");
        return false;
    }
    const auto found = symbols().constFind(name);
    if (found == symbols().constEnd()) {
        error = QStringLiteral("unknown symbol '%1'").arg(quotedText(name));
        return false;
    }
    query.symbol = *found;

    // The quoted name is not looked up here: an unknown one is still a valid query, and values()
    // answers it with 0.
    if (name == QLatin1String("vdim")) {
        static const QRegularExpression quoted(QStringLiteral("^'([^']*)'$"));
        const auto match = quoted.match(QString::fromLatin1(argument));
        if (!match.hasMatch()) {
            error = QStringLiteral("vdim needs a quoted symbol");
            return false;
        }
        query.kind = Query::Dimension;
        query.parameter = match.captured(1).toLower();
        return true;
    }
    // Without an argument a list is sent whole and a scalar is read without a group.
    if (argument.isEmpty())
        return true;

    static const QRegularExpression range(QStringLiteral("^(?:(-?\\d+)\\s*,\\s*)?\\(\\s*(\\d+)\\s*:\\s*(\\d+)\\s*\\)$"));
    const auto match = range.match(QString::fromLatin1(argument));
    if (match.hasMatch()) {
        if (query.symbol.kind == SymbolKind::Scalar) {
            error = QStringLiteral("'%1' is no list").arg(name);
            return false;
        }
        query.ranged = true;
        query.listMin = match.captured(2).toInt();
        query.listMax = match.captured(3).toInt();
        // Both ends belong to the range. The upper bound limits the size of the reply, since
        // values() fills indexes past the end of the list instead of stopping there.
        if (query.listMin > query.listMax || query.listMax > 10000) {
            error = QStringLiteral("bad list range");
            return false;
        }
        return true;
    }
    bool ok = false;
    // An argument that is no range is a group number. Negative ones are refused, as -1 marks "no
    // group" in the settings keys.
    query.group = argument.toInt(&ok);
    if (!ok || query.group < 0) {
        error = QStringLiteral("bad query argument '%1'").arg(quotedText(argument));
        return false;
    }
    return true;
}

// Takes a symbol with an optional channel, a blank, the value and an optional group after a comma.
// Settings change only at the very end, so a refused command leaves them untouched. With alter a
// value other than the one sent is stored, so that a readback can differ from what was set.
bool Instrument::set(const QByteArray& command, QString& error, bool alter)
{
    const int space = command.indexOf(' ');
    if (space < 0) {
        error = QStringLiteral("set command without value");
        return false;
    }
    QString name;
    int channel = 0;
    if (!splitChannel(command.left(space), name, channel)) {
        error = QStringLiteral("bad symbol");
        return false;
    }
    const auto found = symbols().constFind(name);
    if (found == symbols().constEnd()) {
        error = QStringLiteral("unknown symbol '%1'").arg(quotedText(name));
        return false;
    }
    if (!found->writable) {
        error = QStringLiteral("'%1' is read-only").arg(name);
        return false;
    }
    const QList<QByteArray> parts = splitArguments(command.mid(space + 1).trimmed());
    if (parts.size() > 2 || parts.first().isEmpty()) {
        error = QStringLiteral("bad value");
        return false;
    }
    // Stays -1 when no group is given, which makes a key of its own, apart from group 0.
    int group = -1;
    if (parts.size() == 2) {
        bool ok = false;
        group = parts.at(1).toInt(&ok);
        if (!ok || group < 0) {
            error = QStringLiteral("bad group");
            return false;
        }
    }
    const QByteArray& text = parts.first();
    Stored value;
    bool ok = true;
    switch (found->type) {
    case ValueType::F32:
        // Parsed in single precision, the precision in which the value is read back, and widened
        // only for storage.
        value.number = double(text.toFloat(&ok));
        if (name == QLatin1String("urng"))
            value.number = selectRange(value.number, voltageRanges());
        else if (name == QLatin1String("irng"))
            value.number = selectRange(value.number, currentRanges());
        // Comes after the range selection, so a range of 300 is stored as 301, which is no range
        // of the list.
        if (alter)
            value.number = double(float(value.number + 1.0));
        break;
    case ValueType::I32:
    case ValueType::I64: {
        const bool narrow = found->type == ValueType::I32;
        const int64_t low = narrow ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int64_t>::min();
        const int64_t high = narrow ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int64_t>::max();
        // Two cases are out of range: a number that parses but is too wide for the type, such as
        // 3000000000 for I32, and one too long even for 64 bits, which fails to parse though it is
        // all digits. Other text leaves ok false and is reported as a bad value below.
        const qlonglong number = text.toLongLong(&ok);
        if ((ok && (number < low || number > high)) || (!ok && isIntegerText(text))) {
            error = QStringLiteral("value '%1' for '%2' out of range (%3 to %4)").arg(quotedText(text), name).arg(low).arg(high);
            return false;
        }
        value.integer = number;
        // Steps down at the upper limit, where adding 1 would overflow.
        if (alter)
            value.integer = number < high ? number + 1 : number - 1;
        break;
    }
    case ValueType::Bool:
        // The words must be lower case; other spellings and numbers other than 0 and 1 are bad
        // values.
        if (text == "1" || text == "on" || text == "true")
            value.integer = 1;
        else if (text == "0" || text == "off" || text == "false")
            value.integer = 0;
        else
            ok = false;
        if (alter)
            value.integer = 1 - value.integer;
        break;
    case ValueType::Char:
        value.text = unquote(text);
        if (alter)
            value.text += 'x';
        break;
    }
    if (!ok) {
        error = QStringLiteral("bad value '%1' for '%2'").arg(quotedText(text), name);
        return false;
    }
    // Replaces an earlier value of the same symbol, channel and group, and leaves other channels
    // and groups as they are.
    m_settings.insert(key(name, channel, group), value);
    return true;
}

// With the map empty, stored() falls back to the defaults, so the ranges return to those of the
// conditions. Ranges from changeRanges() are dropped as well.
void Instrument::resetSettings()
{
    m_settings.clear();
}

// Overwrites both ranges of channel 0 under the same keys that set() uses, so queries see the
// change at once. Other channels keep theirs.
void Instrument::changeRanges(double voltage, double current)
{
    m_settings.insert(key(QStringLiteral("urng"), 0, -1), Stored{selectRange(voltage, voltageRanges()), 0, {}});
    m_settings.insert(key(QStringLiteral("irng"), 0, -1), Stored{selectRange(current, currentRanges()), 0, {}});
}

// The voltage range of channel 0 without a group has the key urng|0|-1. Writers and readers must
// both build keys here to find each other's entries.
QString Instrument::key(const QString& symbol, int channel, int group)
{
    return QStringLiteral("%1|%2|%3").arg(symbol).arg(channel).arg(group);
}

// Looks for the exact key: a value set for one channel or group does not show up in another, which
// gets the default.
Instrument::Stored Instrument::stored(const QString& symbol, int channel, int group) const
{
    const auto found = m_settings.constFind(key(symbol, channel, group));
    return found != m_settings.constEnd() ? *found : defaultValue(symbol);
}

Instrument::Stored Instrument::defaultValue(const QString& symbol) const
{
    static const QHash<QString, double> numbers{
        {"mode", 0}, {"edit", 2}, {"iext", 0}, {"isca", 1}, {"usca", 1},
        {"scsr", 100000}, {"cycl", 0.5}, {"aver", 1}, {"tlpcof", 10}, {"thpcof", 1}, {"trdh", 0.01},
        {"lpcof", 1000}, {"hpcof", 1}, {"app:motor:urng", 300}, {"app:motor:irng", 0.05},
        {"app:motor:usca", 1}, {"app:motor:isca", 1},
    };
    // Both number and integer are filled, so the default fits whichever half the type reads. A
    // symbol missing from the table starts at 0 with empty text.
    Stored value;
    value.number = numbers.value(symbol, 0.0);
    value.integer = int64_t(value.number);
    if (symbol == QLatin1String("urng"))
        value.number = m_conditions.voltageRange;
    else if (symbol == QLatin1String("irng"))
        value.number = m_conditions.currentRange;
    if (symbol == QLatin1String("sctrac"))
        value.text = "u";
    return value;
}

// A stored 301 V thus measures in the 600 V range, and 230 V reads as 38.3 % of the range instead
// of 76.7 % of 300 V.
double Instrument::effectiveRange(const QString& rangeSymbol, int channel, const QVector<double>& ranges) const
{
    // A value stored otherwise (the readback-mismatch fault) measures in the range it selects.
    return selectRange(stored(rangeSymbol, channel, -1).number, ranges);
}

// The order matters: drift adds to the base or cycle level, the limited duration then scales that
// sum, and noise comes last as a fraction of the result.
double Instrument::power(double seconds, double noise) const
{
    const Conditions& c = m_conditions;
    double p = c.power;
    if (c.cyclic)
        p = std::fmod(seconds, c.cyclePeriodSeconds) < c.cyclePeriodSeconds / 4 ? c.cycleHigh : c.cycleLow;
    p += c.driftWattsPerHour * seconds / 3600.0;
    if (seconds >= c.limitedDurationSeconds)
        p *= kLimitedDurationFactor;
    return p * (1.0 + c.noise * noise);
}

// Derives the quantities from voltage, power and power factor so that they agree: 6 W at 230 V
// gives s = 10, q = 8 and i = 10 / 230 = 0.0435 A. Because they follow from p, drift, cycles and
// noise show up in the current too.
Readings Instrument::readings(const RecordContext& context) const
{
    Readings r;
    r.elapsedSeconds = context.sessionSeconds;
    r.u = m_conditions.voltage;
    r.f = m_conditions.frequency;
    r.flcn = m_conditions.crestFactorMin;
    r.flcx = m_conditions.crestFactorMax;
    r.p = power(context.sessionSeconds, context.noise);
    r.pf = kPowerFactor;
    r.s = r.p / r.pf;
    // The clamp keeps a tiny negative difference from rounding from turning into NaN.
    r.q = std::sqrt(std::max(0.0, r.s * r.s - r.p * r.p));
    r.i = r.s / r.u;

    // The index of these lists is the harmonic order, so entry 0 stays 0 and the fundamental sits
    // at 1.
    r.huam.fill(0.0, kHarmonicOrders);
    r.hiam.fill(0.0, kHarmonicOrders);
    for (int order = 2; order < kHarmonicOrders; ++order) {
        r.huam[order] = harmonicAmplitude(order) * m_harmonicScale;
        // The current has odd harmonics only, falling with the order: 20 % of i at order 3 and 12
        // % at order 5.
        r.hiam[order] = order % 2 == 1 ? r.i * 0.6 / order : 0.0;
    }
    double harmonicSquares = 0;
    for (int order = 2; order < kHarmonicOrders; ++order)
        harmonicSquares += r.huam[order] * r.huam[order];
    // The fundamental is what remains of the voltage, so that the squares of all orders add up to
    // u². scaleForDistortion() relies on the same split.
    r.huam[1] = std::sqrt(std::max(0.0, r.u * r.u - harmonicSquares));
    r.hiam[1] = r.i * 0.8;
    r.hpam.fill(0.0, kHarmonicOrders);
    r.hsam.fill(0.0, kHarmonicOrders);
    r.hqam.fill(0.0, kHarmonicOrders);
    r.huph.fill(0.0, kHarmonicOrders);
    r.hiph.fill(0.0, kHarmonicOrders);
    const double phi = std::acos(r.pf);
    // The fundamental carries all active and reactive power. The current lags by acos(0.6), so the
    // phase is about -53.13 degrees at each order, while the voltage phases stay 0.
    for (int order = 1; order < kHarmonicOrders; ++order) {
        r.hsam[order] = r.huam[order] * r.hiam[order];
        r.hpam[order] = order == 1 ? r.p : 0.0;
        r.hqam[order] = order == 1 ? r.q : 0.0;
        r.hiph[order] = -phi * 180.0 / M_PI;
    }
    // Must stay last: the profile works on finished readings, and values computed above are not
    // derived again from what it changes. A negative row means that no row applies.
    if (m_profile && context.profileRow >= 0)
        m_profile->apply(context.profileRow, r);
    return r;
}

// Symbols not named here get sixteen zeros, so a new list symbol needs its own line or it answers
// as an idle scope.
QVector<double> Instrument::listValues(const QString& symbol, const Readings& r) const
{
    if (symbol == QLatin1String("huam")) return r.huam;
    if (symbol == QLatin1String("hiam")) return r.hiam;
    if (symbol == QLatin1String("hpam")) return r.hpam;
    if (symbol == QLatin1String("hsam")) return r.hsam;
    if (symbol == QLatin1String("hqam")) return r.hqam;
    if (symbol == QLatin1String("huph")) return r.huph;
    if (symbol == QLatin1String("hiph")) return r.hiph;
    if (symbol == QLatin1String("uils")) return voltageRanges();
    if (symbol == QLatin1String("iils")) return currentRanges();
    return QVector<double>(16, 0.0); // scope values of an idle scope
}

Number Instrument::scalar(const QString& s, int channel, int group, const Readings& r, const RecordContext& c) const
{
    const Symbol& symbol = symbols().value(s);
    // Ranges from the profile come before the settings, since these symbols are writable and would
    // otherwise be answered from the map below.
    if (s == QLatin1String("urng") && r.urng)
        return *r.urng;
    if (s == QLatin1String("irng") && r.irng)
        return *r.irng;
    if (symbol.writable) {
        const Stored value = stored(s, channel, group);
        return isInteger(symbol.type) ? Number::whole(value.integer) : Number(value.number);
    }

    // Uses the elapsed time of the readings, not of the context, because the profile is handed the
    // readings and may have changed it.
    const double hours = r.elapsedSeconds / 3600.0;
    const double uRange = effectiveRange(QStringLiteral("urng"), channel, voltageRanges());
    const double iRange = effectiveRange(QStringLiteral("irng"), channel, currentRanges());
    const double ovri = r.ovri ? *r.ovri : 100.0 * r.i / iRange;
    double harmonicSquares = 0;
    double currentSquares = 0;
    for (int order = 2; order < kHarmonicOrders; ++order) {
        harmonicSquares += r.huam[order] * r.huam[order];
        currentSquares += r.hiam[order] * r.hiam[order];
    }
    // For a power factor of 0.6 this is 0.8. A power factor beyond 1 in size would make it NaN.
    const double sinPhi = std::sqrt(1.0 - r.pf * r.pf);

    if (s == QLatin1String("utrms") || s == QLatin1String("uac")) return r.u;
    if (s == QLatin1String("itrms") || s == QLatin1String("iac")) return r.i;
    if (s == QLatin1String("p") || s == QLatin1String("pm")) return r.p;
    if (s == QLatin1String("q") || s == QLatin1String("qm")) return r.q;
    if (s == QLatin1String("s") || s == QLatin1String("sm")) return r.s;
    if (s == QLatin1String("pf")) return r.pf;
    if (s == QLatin1String("freq")) return r.f;
    if (s == QLatin1String("flcn")) return r.flcn;
    if (s == QLatin1String("flcx")) return r.flcx;
    if (s == QLatin1String("ovru")) return r.ovru ? *r.ovru : 100.0 * r.u / uRange;
    if (s == QLatin1String("ovri")) return ovri;
    if (s == QLatin1String("cycr")) return 1.0 / m_conditions.rate;
    if (s == QLatin1String("simcount")) return double(c.counter);
    if (s == QLatin1String("simstart")) return Number::whole(c.sessionStartUs);
    // The meaning depends on the generation: P7 answers the overload percentage times the crest
    // factor, the others the negative current peak in amperes.
    if (s == QLatin1String("imin"))
        return generation() == Generation::P7 ? ovri * kCurrentCrestFactor : -kCurrentCrestFactor * r.i;
    // The two halves carry the 64-bit timestamp as signed 32-bit integers: 4294967301 gives
    // date_ms 1 and time_ms 5. From 2^31 on the lower half turns negative, so a client must read
    // it as unsigned before joining them.
    if (s == QLatin1String("time_ms")) return Number::whole(int32_t(uint32_t(uint64_t(c.timestampUs))));
    if (s == QLatin1String("date_ms")) return Number::whole(int32_t(uint64_t(c.timestampUs) >> 32));
    if (s == QLatin1String("tsus")) return Number::whole(c.timestampUs);
    if (s == QLatin1String("udc") || s == QLatin1String("idc") || s == QLatin1String("d")) return 0.0;
    // The voltage shape values are those of a pure sine: 230 V gives 650.5 V peak to peak and
    // 207.1 V rectified mean, whose ratio to u is the form factor 1.111. Harmonics do not enter
    // here.
    if (s == QLatin1String("upp")) return 2 * kSqrt2 * r.u;
    if (s == QLatin1String("urec")) return 2 * kSqrt2 / M_PI * r.u;
    if (s == QLatin1String("umax")) return kSqrt2 * r.u;
    if (s == QLatin1String("umin")) return -kSqrt2 * r.u;
    if (s == QLatin1String("ucf")) return kSqrt2;
    if (s == QLatin1String("uff") || s == QLatin1String("iff")) return M_PI / (2 * kSqrt2);
    if (s == QLatin1String("ipp")) return 2 * kCurrentCrestFactor * r.i;
    if (s == QLatin1String("irec")) return 2 * kSqrt2 / M_PI * r.i;
    if (s == QLatin1String("imax")) return kCurrentCrestFactor * r.i;
    if (s == QLatin1String("icf")) return kCurrentCrestFactor;
    if (s == QLatin1String("iinr")) return 4 * kCurrentCrestFactor * r.i;
    if (s == QLatin1String("phi")) return std::acos(r.pf) * 180.0 / M_PI;
    // Energies are the present value times the elapsed hours, not a sum over time: 6 W after half
    // an hour gives 3 Wh, whatever the power was before.
    if (s == QLatin1String("ep")) return r.p * hours;
    if (s == QLatin1String("eq")) return r.q * hours;
    if (s == QLatin1String("es")) return r.s * hours;
    if (s == QLatin1String("ei")) return r.i * hours;
    // Counts all orders from 2 up, relative to the fundamental. A thdPercent is fitted to orders 2
    // to 13 only, so this comes out slightly above it.
    if (s == QLatin1String("uthd")) return 100.0 * std::sqrt(harmonicSquares) / r.huam[1];
    if (s == QLatin1String("ithd")) return 100.0 * std::sqrt(currentSquares) / r.hiam[1];
    if (s == QLatin1String("z")) return r.u / r.i;
    if (s == QLatin1String("rser")) return r.u / r.i * r.pf;
    if (s == QLatin1String("xser")) return r.u / r.i * sinPhi;
    if (s == QLatin1String("channels")) return 4;
    // Letters are returned as their character codes; values() turns them back into a byte.
    if (s == QLatin1String("ptype")) return 'P';
    if (s == QLatin1String("ls") || s == QLatin1String("lsl") || s == QLatin1String("lsc")) return 'm';
    return 0.0; // bw, app:motor:status: nothing running
}

// Returns numbers, except for a character scalar, which goes into chars with an empty list
// returned. Callers pass chars in empty.
QVector<Number> Instrument::values(const Query& query, const Readings& readings, const RecordContext& context, QByteArray& chars) const
{
    const QString& name = query.symbol.name;
    if (query.kind == Query::TimeLow)
        return {scalar(QStringLiteral("time_ms"), 0, -1, readings, context)};
    if (query.kind == Query::TimeHigh)
        return {scalar(QStringLiteral("date_ms"), 0, -1, readings, context)};
    if (query.kind == Query::Dimension) {
        const Symbol named = symbols().value(query.parameter);
        // A known scalar has dimension 1, an unknown name 0, and a list its number of entries.
        if (named.kind == SymbolKind::Scalar)
            return {named.name.isEmpty() ? 0.0 : 1.0};
        return {double(listValues(named.name, readings).size())};
    }
    if (query.symbol.kind != SymbolKind::Scalar) {
        const QVector<double> all = listValues(name, readings);
        if (!query.ranged)
            return QVector<Number>(all.begin(), all.end());
        QVector<Number> part;
        // The reply has one value per requested index even past the end: uils?(4:7) gives 300, 600
        // and two NaN.
        for (int index = query.listMin; index <= query.listMax; ++index)
            part << (index < all.size() ? all.at(index) : kNaN);
        return part;
    }
    if (query.symbol.type == ValueType::Char) {
        chars = query.symbol.writable ? stored(name, query.channel, query.group).text.left(1)
                                      : QByteArray(1, char(scalar(name, query.channel, query.group, readings, context).toInt64()));
        // An empty text is sent as a zero byte, because record() takes empty chars to mean that
        // the answer is numeric.
        if (chars.isEmpty())
            chars = QByteArray(1, '\0');
        return {};
    }
    return {scalar(name, query.channel, query.group, readings, context)};
}

QByteArray Instrument::binaryValue(const Query& query, const Readings& readings, const RecordContext& context) const
{
    QByteArray chars;
    const QVector<Number> list = values(query, readings, context, chars);
    if (query.symbol.type == ValueType::Char && query.symbol.kind == SymbolKind::Scalar)
        return chars;
    QByteArray out;
    // A whole list is preceded by its length as a float, whatever the type of its values. A ranged
    // query has no count, since the client chose the number itself.
    const bool counted = query.symbol.kind != SymbolKind::Scalar && !query.ranged;
    if (counted)
        appendValue(out, ValueType::F32, double(list.size()));
    for (const Number& value : list)
        appendValue(out, query.kind == Query::Dimension ? ValueType::I64 : query.symbol.type, value);
    return out;
}

// The readings are taken once per line, so the answers in it belong to the same moment and the
// same noise value.
QByteArray Instrument::record(const QList<Query>& queries, const RecordContext& context, bool binary) const
{
    const Readings now = readings(context);
    QByteArray line;
    for (int index = 0; index < queries.size(); ++index) {
        const Query& query = queries.at(index);
        if (binary) {
            // Blocks carry their own length and need no separator between them.
            line += ieeeBlock(binaryValue(query, now, context));
            continue;
        }
        if (index > 0)
            line += ';';
        QByteArray chars;
        const QVector<Number> list = values(query, now, context, chars);
        if (!chars.isEmpty()) {
            line += chars;
            continue;
        }
        QList<QByteArray> texts;
        // Follows the same rule as binaryValue(), so both forms carry the same values. Queries
        // utrms? and uils? at 230 V give 230;6,15,30,60,150,300,600.
        const bool counted = query.symbol.kind != SymbolKind::Scalar && !query.ranged;
        if (counted)
            texts << QByteArray::number(list.size());
        for (const Number& value : list)
            texts << valueText(query.kind == Query::Dimension ? ValueType::I64 : query.symbol.type, value);
        line += texts.join(',');
    }
    // Ends binary lines too, where BlockReader needs it after the last block to report Line.
    // Without queries the line is just this newline.
    line += '\n';
    return line;
}

} // namespace tarvosim
