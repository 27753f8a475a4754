#pragma once

#include "gui/common/src/applicationinfo.h"
#include "gui/common/src/scpiidn.h"
#include "gui/common/tests/filetestsupport.h"
#include "gui/file/src/measurandtablecolumn.h"
#include "gui/file/src/recordheaderfactory.h"
#include "gui/measurand/src/channelmeasurandrequest.h"
#include "gui/measurand/src/imeasurandvalidator.h"
#include "gui/measurand/src/listmeasurandrequest.h"
#include "gui/measurand/src/measurandvalidatorfactory.h"

#include <QRegularExpression>
#include <QStringList>
#include <QtEndian>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace testsupport {

// Measurands of one instrument model in a compact notation, separated by blanks:
// "p" (channel 0), "utrms2" (channel 2), "huam1(1:3)" (list elements 1 to 3 of channel 1).
inline QList<gui::measurand::Measurand> measurands(const QString& tokens,
                                                   gui::common::TarvoType type = gui::common::TarvoP7)
{
    static const QRegularExpression token(QStringLiteral("^([a-z_]+?)(\\d*)(?:\\((\\d+):(\\d+)\\))?$"));
    std::unique_ptr<gui::measurand::IMeasurandValidator> validator(gui::measurand::MeasurandValidatorFactory::create(type));
    QList<gui::measurand::Measurand> list;
    for (const QString& text : tokens.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = token.match(text);
        if (!m.hasMatch())
            qFatal("bad measurand token %s", qPrintable(text));
        const uint channel = m.captured(2).toUInt();
        gui::measurand::IMeasurandRequest* request =
            m.captured(3).isEmpty()
                ? static_cast<gui::measurand::IMeasurandRequest*>(new gui::measurand::ChannelMeasurandRequest(m.captured(1), channel))
                : new gui::measurand::ListMeasurandRequest(m.captured(1), channel, m.captured(3).toUInt(), m.captured(4).toUInt(), -1);
        list.append(validator->createMeasurand(gui::measurand::PMeasurandRequest(request)));
    }
    return list;
}

inline gui::common::ScpiIdn fixtureIdn()
{
    return gui::common::ScpiIdn("QVN,TarvoP7,000123,4.160");
}

inline gui::common::ApplicationInfo fixtureApplication()
{
    return gui::common::ApplicationInfo(QStringLiteral("QVN"), QStringLiteral("Didarad"), 1, 8);
}

// 2023-11-14 22:13:20 UTC.
constexpr int64_t fixtureCreationTime = 1700000000;

// A header as a new recording makes it: one measurand column per measurand.
inline gui::file::IRecordHeader* recordHeader(const QList<gui::measurand::Measurand>& measurands,
                                              const gui::file::EmbeddedObjects& embedded = {})
{
    std::unique_ptr<gui::file::IRecordHeader> header(gui::file::RecordHeaderFactory::create(0, embedded));
    header->setInstrumentIdn(fixtureIdn());
    header->setApplicationInfo(fixtureApplication());
    header->setCreationTime(fixtureCreationTime);
    for (const gui::measurand::Measurand& m : measurands)
        header->addColumn(new gui::file::MeasurandTableColumn(m));
    return header.release();
}

// The row data for `values` as f32 cells.
inline QByteArray floatCells(std::initializer_list<float> values)
{
    QByteArray bytes;
    for (float v : values) {
        char le[4];
        qToLittleEndian(v, le);
        bytes.append(le, 4);
    }
    return bytes;
}

// A whole row as the file holds it.
inline QByteArray fileRow(qint64 timestamp, const QByteArray& cells)
{
    char le[8];
    qToLittleEndian(timestamp, le);
    return QByteArray(le, 8) + cells;
}

// Local time of this process from now on: a POSIX TZ text such as "UTC0" or "CET-1CEST,M3.5.0,M10.5.0/3".
inline void setTimeZone(const char* zone)
{
    qputenv("TZ", zone);
    tzset();
}

} // namespace testsupport
