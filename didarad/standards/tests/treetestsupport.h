#pragma once

#include "didarad/common/src/icompositetest.h"
#include "didarad/common/src/standardtypes.h"
#include "didarad/model/src/testparameters.h"
#include "didarad/standards/src/testbuilderfactory.h"
#include "gui/measurand/src/listmeasurandrequest.h"
#include "gui/storage/tests/testsources.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <functional>
#include <memory>

namespace testsupport {

// IEC 62301, sampling in non-cyclic mode, EuP 2013, 3 h at most, 15 min warm-up, 1 min cycles,
// Europe; changed by "name=value" words: standard, method, mode, limit, maximum, warmUp, cycle,
// and voltage or frequency for a custom supply ("voltage=nan", "frequency=inf" as well).
inline didarad::model::TestParameters testParameters(const QString& changes = QString())
{
    using namespace didarad::common;
    constexpr int64_t minute = 60000;
    didarad::model::TestParameters p;
    p.measurementStandard = Iec62301_2011;
    p.measurementMethod = SamplingMethod;
    p.productMode = NonCyclicMode;
    p.regulationLimit = EuP2013;
    p.maximumMeasurementDurationInMs = 180 * minute;
    p.warmUpDurationInMs = 15 * minute;
    p.cycleDurationForCyclicModeInMs = minute;
    p.powerSupplyDetails.setRegion(didarad::model::Europe, 0, 0);
    for (const QString& change : changes.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString name = change.section(QLatin1Char('='), 0, 0);
        const qlonglong value = change.section(QLatin1Char('='), 1).toLongLong();
        if (name == QLatin1String("standard"))
            p.measurementStandard = int(value);
        else if (name == QLatin1String("method"))
            p.measurementMethod = int(value);
        else if (name == QLatin1String("mode"))
            p.productMode = int(value);
        else if (name == QLatin1String("limit"))
            p.regulationLimit = int(value);
        else if (name == QLatin1String("maximum"))
            p.maximumMeasurementDurationInMs = value;
        else if (name == QLatin1String("warmUp"))
            p.warmUpDurationInMs = value;
        else if (name == QLatin1String("cycle"))
            p.cycleDurationForCyclicModeInMs = value;
        else if (name == QLatin1String("voltage") || name == QLatin1String("frequency")) {
            const float number = change.section(QLatin1Char('='), 1).toFloat();
            const didarad::model::PowerSupplyDetails& supply = p.powerSupplyDetails;
            p.powerSupplyDetails.setRegion(didarad::model::CustomRegion,
                                           name == QLatin1String("voltage") ? number : supply.ratedVoltage(),
                                           name == QLatin1String("frequency") ? number : supply.ratedFrequency());
        }
        else
            qFatal("unknown parameter %s", qPrintable(name));
    }
    return p;
}

// The tree as "Class:S[children]", S the state's initial (Failed F, Ok O, Unfinished U, Warning W);
// with `details`, each node's details text follows its state as "{text}".
inline QString treeText(const didarad::common::ICompositeTest& test, bool details = false)
{
    QString text = QString::fromLatin1(test.metaObject()->className()).section(QStringLiteral("::"), -1)
                   + QLatin1Char(':') + didarad::common::testStateToString(test.state()).at(0);
    if (details)
        text += QLatin1Char('{') + test.details() + QLatin1Char('}');
    if (!test.children().isEmpty()) {
        QStringList children;
        for (const didarad::common::ICompositeTest* child : test.children())
            children << treeText(*child, details);
        text += QLatin1Char('[') + children.join(QLatin1Char(' ')) + QLatin1Char(']');
    }
    return text;
}

// An in-memory source of f32 measurands on channel 0, one per symbol; "huam" stands for the
// 14 harmonic amplitudes. A record lists the values in symbol order.
class Records
{
public:
    explicit Records(const QStringList& symbols, TarvoDataType type = Float32DataType)
    {
        QList<gui::measurand::Measurand> measurands;
        for (const QString& symbol : symbols) {
            gui::measurand::IMeasurandRequest* request =
                symbol == QLatin1String("huam")
                    ? static_cast<gui::measurand::IMeasurandRequest*>(
                          new gui::measurand::ListMeasurandRequest(symbol, 0, 0, 13, -1))
                    : new gui::measurand::ChannelMeasurandRequest(symbol, 0);
            measurands.append(testing::typed(type, request));
        }
        m_source = std::make_unique<testing::RecordListSource>(measurands);
    }

    testing::RecordListSource& source() { return *m_source; }

    // Stores the record and returns its index.
    size_t append(int64_t timestamp, const QList<float>& values)
    {
        QByteArray bytes;
        for (float v : values)
            bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
        m_source->storeValues(timestamp, bytes.constData(), size_t(bytes.size()));
        return m_source->valueCount() - 1;
    }

private:
    std::unique_ptr<testing::RecordListSource> m_source;
};

// Changes of single values in a record: (symbol, value); "huam3" for the amplitude of harmonic 3.
using ValueChanges = QList<QPair<QString, float>>;

// The values of a steady standby measurement at the rated supply, in symbol order: `power` for
// "p", the rated voltage and frequency, crest factors 1.41, no harmonics, half of each range.
inline QList<float> steadyValues(const QStringList& symbols, float power, const didarad::model::TestParameters& p,
                                 const ValueChanges& changes = {})
{
    const auto changed = [&](const QString& symbol, float value) {
        for (const auto& change : changes)
            if (change.first == symbol)
                return change.second;
        return value;
    };
    QList<float> values;
    for (const QString& symbol : symbols) {
        if (symbol == QLatin1String("p"))
            values << changed(symbol, power);
        else if (symbol == QLatin1String("utrms"))
            values << changed(symbol, p.powerSupplyDetails.ratedVoltage());
        else if (symbol == QLatin1String("freq"))
            values << changed(symbol, p.powerSupplyDetails.ratedFrequency());
        else if (symbol == QLatin1String("flcn") || symbol == QLatin1String("flcx"))
            values << changed(symbol, 1.41f);
        else if (symbol == QLatin1String("huam"))
            for (int k = 0; k < 14; ++k)
                values << changed(QStringLiteral("huam%1").arg(k), k == 1 ? p.powerSupplyDetails.ratedVoltage() : 0.0f);
        else if (symbol == QLatin1String("ovru") || symbol == QLatin1String("ovri"))
            values << changed(symbol, 50.0f);
        else
            values << changed(symbol, 1.0f);
    }
    return values;
}

// The tree that createTests builds from the parameters, and an in-memory source of every
// measurand the tree asks for, whose records hold a steady measurement at the rated supply.
class SteadyMeasurement
{
public:
    explicit SteadyMeasurement(const didarad::model::TestParameters& p)
        : m_parameters(p)
        , m_root(didarad::standards::createTests(p))
        , m_symbols(symbolsOf(*m_root))
        , m_records(m_symbols)
    {
    }

    didarad::standards::ICompositeMeasurementTest& root() { return *m_root; }
    const gui::storage::IMeasuringValueSource& source() { return m_records.source(); }

    // Stores record i, i seconds after the first at 1000 ms, and returns its index.
    size_t append(int i, float power) { return appendAt(1000 + 1000 * int64_t(i), power); }
    size_t appendAt(int64_t timestamp, float power, const ValueChanges& changes = {})
    {
        return m_records.append(timestamp, steadyValues(m_symbols, power, m_parameters, changes));
    }
    // Stores the record and lets the tree judge it.
    void judge(int64_t timestamp, float power, const ValueChanges& changes = {})
    {
        m_root->test(m_records.source(), appendAt(timestamp, power, changes));
    }

private:
    static QStringList symbolsOf(const didarad::standards::ICompositeMeasurementTest& root)
    {
        QStringList symbols;
        for (const auto& request : root.measurandRequests())
            symbols << request->symbol();
        return symbols;
    }

    didarad::model::TestParameters m_parameters;
    std::unique_ptr<didarad::standards::ICompositeMeasurementTest> m_root;
    QStringList m_symbols;
    Records m_records;
};

// Records of one f32 "p" computed from their index, so that a day of them takes no memory:
// timestamps from `first` in steps of `step` ms. An address it hands out holds until the next.
class GeneratedSource : public gui::storage::MeasuringValueSourceBase
{
public:
    GeneratedSource(size_t count, int64_t first, int64_t step, std::function<float(size_t)> power)
        : MeasuringValueSourceBase({testing::typed(Float32DataType, new gui::measurand::ChannelMeasurandRequest(
                                                                        QStringLiteral("p"), 0))})
        , m_count(count), m_first(first), m_step(step), m_power(std::move(power))
    {
        updateOffsets();
    }

    size_t valueCount() const override { return m_count; }
    int64_t lastTimestamp() const override { return timestamp(m_count - 1); }
    int64_t timestamp(size_t valueIndex) const override { return m_first + m_step * int64_t(valueIndex); }
    const int64_t* lastTimestampPtr() const override { return timestampPtr(m_count - 1); }
    const int64_t* timestampPtr(size_t valueIndex) const override
    {
        m_timestamp = timestamp(valueIndex);
        return &m_timestamp;
    }
    const char* lastRawValue(const gui::measurand::PMeasurandRequest& request) const override
    {
        return rawValue(request, m_count - 1);
    }
    const char* rawValue(const gui::measurand::PMeasurandRequest& request, size_t valueIndex) const override
    {
        const size_t offset = valueOffset(request);
        m_value = m_power(valueIndex);
        return reinterpret_cast<const char*>(&m_value) + offset;
    }
    QByteArray rawRecord(size_t valueIndex) const override
    {
        const float value = m_power(valueIndex);
        return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void storeValues(int64_t, const void*, size_t) override { THROW_ERROR("a generated source takes no records"); }

private:
    size_t m_count;
    int64_t m_first;
    int64_t m_step;
    std::function<float(size_t)> m_power;
    mutable int64_t m_timestamp = 0;
    mutable float m_value = 0.0f;
};

} // namespace testsupport
