#pragma once

#include "tools/simulator/src/symbols.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

#include <cstdint>
#include <limits>
#include <optional>

namespace tarvosim {

class Profile;

// A client's text as a message quotes it: at most 80 characters, the first 77 and "..." when it is
// longer.
QString quotedText(const QString& text);
QString quotedText(const QByteArray& text);

// What the instrument measures: named presets of the numbers of Conditions.
enum class Scenario { Stable, Drift, Cyclic, OverLimit, VoltageHigh, FrequencyNan, CrestFactor, Thd };
bool scenarioFromName(const QString& name, Scenario& scenario);
QStringList scenarioNames();

// Number of harmonic orders in the harmonic lists (orders 0 to 50).
constexpr int kHarmonicOrders = 51;
// Share of the power that is left after the limited duration.
constexpr double kLimitedDurationFactor = 0.1;

// What the instrument measures and how it starts, in instrument time since the connection began.
// Power: the cycle levels (or the base power), plus the drift, times kLimitedDurationFactor once
// the limited duration is over, times 1 + noise x u with u uniform in [-1, 1] per record.
struct Conditions {
    double rate = 10.0; // records per second; the measuring time is its inverse
    double voltage = 230.0;
    double frequency = 50.0;
    double crestFactorMin = 1.40;
    double crestFactorMax = 1.42;
    double harmonicScale = 1.0; // of the harmonic pattern, unless thdPercent is a number
    double thdPercent = std::numeric_limits<double>::quiet_NaN();
    double power = 0.5;
    double driftWattsPerHour = 0.0;
    double noise = 0.0;
    bool cyclic = false;
    double cycleLow = 0.0;
    double cycleHigh = 0.0;
    double cyclePeriodSeconds = 120.0; // high for its first quarter
    double limitedDurationSeconds = std::numeric_limits<double>::infinity();
    double voltageRange = 300.0;
    double currentRange = 0.05;
    double rangeChangeSeconds = std::numeric_limits<double>::infinity();
    double rangeChangeVoltage = 0.0;
    double rangeChangeCurrent = 0.0;
};

// The numbers of a named scenario around the base power.
Conditions scenarioConditions(Scenario scenario, double basePower);

// The instrument's own clock in microseconds, running `speed` times faster than the wall clock.
// It reads 0 when made, and runs on from what start() sets.
class Clock {
public:
    explicit Clock(double speed = 1.0);
    void start(int64_t startUs);
    int64_t nowUs() const;
    double speed() const { return m_speed; }
    // Microseconds since 1970-01-01 00:00 UTC.
    static int64_t wallClockUs();

private:
    QElapsedTimer m_timer;
    double m_speed;
    int64_t m_startUs = 0;
};

// One value of a query. Integers (settings, timestamps) keep all 64 bits on their way to the
// reply, which a double would round.
struct Number {
    Number(double value = 0.0) : real(value) {}
    static Number whole(int64_t value);
    double toDouble() const { return isWhole ? double(integer) : real; }
    // A real that is no number or lies outside 64 bits gives 0.
    int64_t toInt64() const;

    double real = 0.0;
    int64_t integer = 0;
    bool isWhole = false;
};

// Values of one measuring instant.
struct Readings {
    double u = 0, f = 0, flcn = 0, flcx = 0;
    double p = 0, pf = 0, s = 0, q = 0, i = 0;
    double elapsedSeconds = 0;
    QVector<double> huam, hiam, hpam, hsam, hqam, huph, hiph;
    // Set by a profile row; otherwise computed from the values and the ranges in use.
    std::optional<double> ovru, ovri, urng, irng;
};

// One parsed query of a request line.
struct Query {
    enum Kind { Value, TimeLow, TimeHigh, Dimension };
    Kind kind = Value;
    Symbol symbol;
    int channel = 0;
    int group = -1;
    bool ranged = false;
    int listMin = 0;
    int listMax = 0;
    QString parameter; // the symbol named by a dimension query
};

// The record of one request: the values of its queries at one instant.
struct RecordContext {
    int64_t timestampUs = 0;   // as sent: the instrument clock, or a profile row's
    double sessionSeconds = 0; // instrument time since the connection began
    int64_t sessionStartUs = 0; // the instrument clock when the connection began
    uint64_t counter = 0;      // number of this record on its reply stream
    double noise = 0;          // in [-1, 1]
    int profileRow = -1;       // the row whose values replace the computed ones
};

// The instrument model: identification, symbol tables, stored settings and measured values.
// Stored settings live as long as the object (they survive reconnections, like a real
// instrument's); everything about one connection is the session's.
class Instrument {
public:
    // The profile, when given, must outlive the instrument.
    Instrument(const ModelInfo& model, const Conditions& conditions, const Profile* profile = nullptr);

    const ModelInfo& model() const { return m_model; }
    Generation generation() const { return m_model.generation; }
    const QHash<QString, Symbol>& symbols() const { return symbolTable(m_model.generation); }
    const Conditions& conditions() const { return m_conditions; }

    // Parses one query ("sym?", "sym2?", "sym? (0:13)", "sym? 2,(0:13)", "sym? 3", "*tst? 21",
    // "vdim? 'sym'"); the text is lower case outside quotes.
    bool parseQuery(const QByteArray& text, Query& query, QString& error) const;

    // Stores a set command ("sym value", "sym2 value", "sym value,group"). With `alter` the
    // stored value differs from the one sent (the readback-mismatch fault).
    // A range setting selects a range of the list (selectRange); an integer outside the
    // symbol's type is refused.
    bool set(const QByteArray& command, QString& error, bool alter = false);
    void resetSettings();
    // Selects the ranges of channel 0, as an autoranging instrument does on its own.
    void changeRanges(double voltage, double current);

    Readings readings(const RecordContext& context) const;

    // The reply line of a record (ending in a line feed): one IEEE 488.2 block per query in
    // binary format, the values as text joined by ";" otherwise.
    QByteArray record(const QList<Query>& queries, const RecordContext& context, bool binary) const;

    // The raw little-endian bytes of one query's values.
    QByteArray binaryValue(const Query& query, const Readings& readings, const RecordContext& context) const;

    static const QVector<double>& voltageRanges();
    static const QVector<double>& currentRanges();
    // The range an instrument selects for a value: the smallest of the list at or above it, the
    // largest for a value above them all.
    static double selectRange(double value, const QVector<double>& ranges);

private:
    struct Stored {
        double number = 0;
        int64_t integer = 0; // of the integer and bool symbols
        QByteArray text;
    };
    static QString key(const QString& symbol, int channel, int group);
    Stored stored(const QString& symbol, int channel, int group) const;
    Stored defaultValue(const QString& symbol) const;
    double effectiveRange(const QString& rangeSymbol, int channel, const QVector<double>& ranges) const;
    QVector<Number> values(const Query& query, const Readings& readings, const RecordContext& context, QByteArray& chars) const;
    QVector<double> listValues(const QString& symbol, const Readings& readings) const;
    Number scalar(const QString& symbol, int channel, int group, const Readings& readings, const RecordContext& context) const;
    double power(double seconds, double noise) const;

    ModelInfo m_model;
    Conditions m_conditions;
    const Profile* m_profile;
    double m_harmonicScale;
    QHash<QString, Stored> m_settings;
};

} // namespace tarvosim
