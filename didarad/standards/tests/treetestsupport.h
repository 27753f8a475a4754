#pragma once

#include "gui/measurand/src/listmeasurandrequest.h"
#include "gui/storage/tests/testsources.h"

#include <QList>
#include <QStringList>
#include <memory>

namespace testsupport {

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

} // namespace testsupport
