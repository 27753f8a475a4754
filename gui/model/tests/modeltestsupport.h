#pragma once

#include "gui/common/src/tarvotypes.h"
#include "gui/measurand/src/channelmeasurandrequest.h"
#include "gui/measurand/src/fakemeasurandrequest.h"
#include "gui/measurand/src/measurandvalidatorfactory.h"
#include "gui/model/src/comadapter.h"
#include "gui/model/src/linemodel.h"
#include "gui/model/src/timestamphandlerfactory.h"

#include <QByteArray>
#include <QList>
#include <QSharedPointer>
#include <QSignalSpy>
#include <QStringList>
#include <QtEndian>
#include <memory>

namespace testsupport {

inline QList<gui::measurand::Measurand> measurandsOf(gui::common::TarvoType type, const QStringList& symbols)
{
    std::unique_ptr<gui::measurand::IMeasurandValidator> validator(gui::measurand::MeasurandValidatorFactory::create(type));
    QList<gui::measurand::Measurand> list;
    for (const QString& symbol : symbols)
        list.append(validator->createMeasurand(gui::measurand::PMeasurandRequest(new gui::measurand::ChannelMeasurandRequest(symbol, 0))));
    return list;
}

// The simulator's own record counter ("simcount?", a float; no instrument answers it), typed
// like the instrument's float "cycr" so that the validator takes it.
inline gui::measurand::Measurand simulatorRecordCounter(gui::common::TarvoType type)
{
    std::unique_ptr<gui::measurand::IMeasurandValidator> validator(gui::measurand::MeasurandValidatorFactory::create(type));
    return validator->createMeasurand(gui::measurand::PMeasurandRequest(
        new gui::measurand::FakeMeasurandRequest(QStringLiteral("cycr"), QStringLiteral("simcount?"))));
}

inline QSharedPointer<gui::model::ITimestampHandler> handlerFor(gui::common::TarvoType type)
{
    return QSharedPointer<gui::model::ITimestampHandler>(gui::model::TimestampHandlerFactory::create(type));
}

template <typename T>
QByteArray le(T value)
{
    QByteArray bytes(int(sizeof(T)), '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A value record: the 8 timestamp bytes (µs) and the values.
inline QByteArray record(int64_t timestampUs, const QByteArray& values)
{
    return le<int64_t>(timestampUs) + values;
}

// The lines a spy on ComAdapter::sendQuery saw going to the worker, in order.
inline QList<QByteArray> sentLines(const QSignalSpy& spy)
{
    QList<QByteArray> lines;
    for (const QList<QVariant>& call : spy)
        lines.append(call.at(1).toByteArray());
    return lines;
}

// Records every reply handed to it.
class RecordingModel : public gui::model::LineModel
{
public:
    explicit RecordingModel(gui::common::TarvoType type = gui::common::TarvoP9)
        : LineModel(handlerFor(type))
    {
    }
    void processReply(const QByteArray& reply) override
    {
        replies.append(reply);
        LineModel::processReply(reply);
    }
    void processBlockLine() override { ++blockLines; }

    QList<QByteArray> replies;
    int blockLines = 0;
};

// Opens the reply slots, which the worker reaches through queued connections.
class TestAdapter : public gui::model::ComAdapter
{
public:
    using ComAdapter::ComAdapter;
    using ComAdapter::processBlock;
    using ComAdapter::processBlockLine;
    using ComAdapter::processLine;
};

} // namespace testsupport
