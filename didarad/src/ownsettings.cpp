#include "didarad/src/ownsettings.h"

#include "didarad/src/mainwindowsupport.h"

namespace didarad::ownsettings {

using mainwindow::application;

namespace {

const QString group = QStringLiteral("savedConfiguration/instruments");
const QString formerInstrumentKey = QStringLiteral("savedConfiguration/instrument");
const QString formerRecordKey = QStringLiteral("savedConfiguration/record");

bool keptAsItIs(char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '.'
        || byte == '-';
}

QString recordText(const QByteArray& record)
{
    return QString::fromLatin1(record.toHex());
}

} // namespace

QString key(const QString& identification)
{
    QString encoded;
    for (const char byte : identification.toUtf8()) {
        if (keptAsItIs(byte))
            encoded += QLatin1Char(byte);
        else
            encoded += QStringLiteral("_%1").arg(uint(uchar(byte)), 2, 16, QLatin1Char('0')).toUpper();
    }
    return group + QLatin1Char('/') + encoded;
}

std::optional<QByteArray> owedTo(const QString& identification)
{
    const QVariant kept = application().settingValue(key(identification), QVariant());
    if (!kept.isValid())
        return std::nullopt;
    return QByteArray::fromHex(kept.toString().toLatin1());
}

void keep(const QString& identification, const QByteArray& record)
{
    application().setSettingValue(key(identification), recordText(record));
}

void forget(const QString& identification)
{
    application().removeSetting(key(identification));
}

void adoptFormerEntry()
{
    gui::controller::GuiApplication& app = application();
    const QVariant instrument = app.settingValue(formerInstrumentKey, QVariant());
    const QVariant record = app.settingValue(formerRecordKey, QVariant());
    if (!instrument.isValid() && !record.isValid())
        return;
    const QString identification = instrument.toString();
    if (!identification.isEmpty() && !owedTo(identification)) {
        app.setSettingValue(key(identification), record.toString());
        mainwindow::log(gui::common::Info,
                        QStringLiteral("the settings a former version saved from '%1' are kept as its entry").arg(identification));
    }
    app.removeSetting(formerInstrumentKey);
    app.removeSetting(formerRecordKey);
}

} // namespace didarad::ownsettings
