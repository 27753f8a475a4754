#pragma once

#include "tools/simulator/src/symbols.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

#include <cstdint>

namespace tarvosim {

// What the instrument measures.
enum class Scenario { Stable, Drift, Cyclic, OverLimit, VoltageHigh, FrequencyNan, CrestFactor, Thd };
bool scenarioFromName(const QString& name, Scenario& scenario);
QStringList scenarioNames();

// Number of harmonic orders in the harmonic lists (orders 0 to 50).
constexpr int kHarmonicOrders = 51;
// Period of the power pattern of the "cyclic" scenario, in seconds of instrument time.
constexpr double kCyclicPeriodSeconds = 120.0;

// The instrument's own clock in microseconds since the program started, running `speed` times
// faster than the wall clock.
class Clock {
public:
    explicit Clock(double speed = 1.0);
    int64_t nowUs() const;
    double speed() const { return m_speed; }

private:
    QElapsedTimer m_timer;
    double m_speed;
};

// Values of one measuring instant.
struct Readings {
    double u = 0, f = 0, flcn = 0, flcx = 0;
    double p = 0, pf = 0, s = 0, q = 0, i = 0;
    double elapsedSeconds = 0;
    QVector<double> huam, hiam, hpam, hsam, hqam, huph, hiph;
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
    int64_t timestampUs = 0;  // the instrument clock
    double sessionSeconds = 0; // instrument time since the connection began
    uint64_t counter = 0;     // number of this record on its reply stream
};

// The instrument model: identification, symbol tables, stored settings and measured values.
// Stored settings live as long as the object (they survive reconnections, like a real
// instrument's); everything about one connection is the session's.
class Instrument {
public:
    Instrument(const ModelInfo& model, Scenario scenario, double basePower);

    const ModelInfo& model() const { return m_model; }
    Generation generation() const { return m_model.generation; }
    const QHash<QString, Symbol>& symbols() const { return symbolTable(m_model.generation); }

    // Parses one query ("sym?", "sym2?", "sym? (0:13)", "sym? 2,(0:13)", "sym? 3", "*tst? 21",
    // "vdim? 'sym'"); the text is lower case outside quotes.
    bool parseQuery(const QByteArray& text, Query& query, QString& error) const;

    // Stores a set command ("sym value", "sym2 value", "sym value,group"). With `alter` the
    // stored value differs from the one sent (the readback-mismatch fault).
    bool set(const QByteArray& command, QString& error, bool alter = false);
    void resetSettings();

    Readings readings(double sessionSeconds) const;

    // The reply line of a record (ending in a line feed): one IEEE 488.2 block per query in
    // binary format, the values as text joined by ";" otherwise.
    QByteArray record(const QList<Query>& queries, const RecordContext& context, bool binary) const;

    // The raw little-endian bytes of one query's values.
    QByteArray binaryValue(const Query& query, const Readings& readings, const RecordContext& context) const;

    static const QVector<double>& voltageRanges();
    static const QVector<double>& currentRanges();

private:
    struct Stored {
        double number = 0;
        QByteArray text;
    };
    static QString key(const QString& symbol, int channel, int group);
    Stored stored(const QString& symbol, int channel, int group) const;
    Stored defaultValue(const QString& symbol) const;
    double effectiveRange(const QString& rangeSymbol, int channel, const QVector<double>& ranges) const;
    QVector<double> values(const Query& query, const Readings& readings, const RecordContext& context, QByteArray& chars) const;
    QVector<double> listValues(const QString& symbol, const Readings& readings) const;
    double scalar(const QString& symbol, int channel, int group, const Readings& readings, const RecordContext& context) const;
    double power(double seconds) const;

    ModelInfo m_model;
    Scenario m_scenario;
    double m_basePower;
    QHash<QString, Stored> m_settings;
};

} // namespace tarvosim
