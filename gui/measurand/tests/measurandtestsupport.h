#pragma once

#include "gui/measurand/src/channelmeasurandrequest.h"
#include "gui/measurand/src/imeasurandvalidator.h"
#include "gui/measurand/src/listmeasurandrequest.h"
#include "gui/measurand/src/measurandvalidatorfactory.h"

#include <QRegularExpression>
#include <QStringList>
#include <memory>

namespace testsupport {

// A request in a compact notation: "p" (channel 0), "utrms2" (channel 2), "huam1(1:3)" (list
// elements 1 to 3 of channel 1).
inline gui::measurand::PMeasurandRequest request(const QString& token)
{
    static const QRegularExpression pattern(QStringLiteral("^([a-z_]+?)(\\d*)(?:\\((\\d+):(\\d+)\\))?$"));
    const QRegularExpressionMatch m = pattern.match(token);
    if (!m.hasMatch())
        qFatal("bad measurand token %s", qPrintable(token));
    const uint channel = m.captured(2).toUInt();
    if (m.captured(3).isEmpty())
        return gui::measurand::PMeasurandRequest(new gui::measurand::ChannelMeasurandRequest(m.captured(1), channel));
    return gui::measurand::PMeasurandRequest(
        new gui::measurand::ListMeasurandRequest(m.captured(1), channel, m.captured(3).toUInt(), m.captured(4).toUInt(), -1));
}

// Measurands of one instrument model, as requests in the notation above separated by blanks.
inline QList<gui::measurand::Measurand> measurands(const QString& tokens,
                                                   gui::common::TarvoType type = gui::common::TarvoP7)
{
    std::unique_ptr<gui::measurand::IMeasurandValidator> validator(gui::measurand::MeasurandValidatorFactory::create(type));
    QList<gui::measurand::Measurand> list;
    for (const QString& token : tokens.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        list.append(validator->createMeasurand(request(token)));
    return list;
}

} // namespace testsupport
