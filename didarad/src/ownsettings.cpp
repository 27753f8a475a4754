#include "didarad/src/ownsettings.h"

#include "didarad/src/mainwindowsupport.h"

#include <boost/crc.hpp>

namespace didarad::ownsettings {

using mainwindow::application;

namespace {

const QString group = QStringLiteral("savedConfiguration/instruments");
const QString formerInstrumentKey = QStringLiteral("savedConfiguration/instrument");
const QString formerRecordKey = QStringLiteral("savedConfiguration/record");
// Between the record and its checksum; no hexadecimal digit.
constexpr QChar checksumSeparator = QLatin1Char('-');

QString checksumOf(const QByteArray& record)
{
    boost::crc_32_type crc;
    crc.process_bytes(record.constData(), size_t(record.size()));
    return QStringLiteral("%1").arg(uint(crc.checksum()), 8, 16, QLatin1Char('0'));
}

// "<record in hexadecimal digits>-<its CRC-32>", lower case, as toHex writes.
QString recordText(const QByteArray& record)
{
    return QString::fromLatin1(record.toHex()) + checksumSeparator + checksumOf(record);
}

// Only what toHex writes: pairs of lower-case digits. QByteArray::fromHex would take a lost digit
// or a stray character silently and give a record of other values.
std::optional<QByteArray> strictlyFromHex(const QString& text)
{
    if (text.isEmpty() || text.size() % 2 != 0)
        return std::nullopt;
    for (const QChar c : text)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return std::nullopt;
    return QByteArray::fromHex(text.toLatin1());
}

// A record kept in the checked form: the checksum after its digits is its own.
bool checked(const QByteArray& record, const QString& checksum)
{
    return checksum == checksumOf(record);
}

Entry entryFromText(const QString& text)
{
    Entry entry;
    entry.exists = true;
    const QStringList parts = text.split(checksumSeparator);
    const std::optional<QByteArray> record = strictlyFromHex(parts.first());
    if (!record || parts.size() != 2) {
        entry.damage = QStringLiteral("'%1' is not a record in hexadecimal digits with its checksum").arg(text);
        return entry;
    }
    if (!checked(*record, parts.last())) {
        entry.damage = QStringLiteral("the checksum of '%1' is not that of its record").arg(text);
        return entry;
    }
    entry.record = record;
    return entry;
}

// What a former version wrote in the checked form; a text that is not a whole record stays as it
// is, to be refused when its instrument connects. So does one that ends in the checksum of the
// digits before it: an entry of this version that lost its separator, not a former one.
QString checkedFormOf(const QString& former)
{
    const std::optional<QByteArray> record = strictlyFromHex(former);
    if (!record)
        return former;
    constexpr qsizetype checksumBytes = 4;
    if (record->size() > checksumBytes
        && checked(record->chopped(checksumBytes), QString::fromLatin1(record->right(checksumBytes).toHex())))
        return former;
    return recordText(*record);
}

} // namespace

QString key(const QString& identification)
{
    return group + QLatin1Char('/') + mainwindow::settingsKeyFor(identification);
}

Entry entryOf(const QString& identification)
{
    const QVariant kept = application().settingValue(key(identification), QVariant());
    if (!kept.isValid())
        return Entry();
    return entryFromText(kept.toString());
}

std::optional<QByteArray> owedTo(const QString& identification)
{
    return entryOf(identification).record;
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
    // Entries of the version before, without their checksum.
    for (const QString& name : app.settingKeys(group)) {
        const QString entryKey = group + QLatin1Char('/') + name;
        const QString text = app.settingValue(entryKey, QVariant()).toString();
        if (text.contains(checksumSeparator))
            continue;
        if (const QString checkedText = checkedFormOf(text); checkedText != text) {
            app.setSettingValue(entryKey, checkedText);
            mainwindow::log(gui::common::Info, QStringLiteral("the settings a former version kept under '%1' are kept with "
                                                              "their checksum")
                                                   .arg(entryKey));
        }
    }
    // The version before it kept one instrument's settings in two keys.
    const QVariant instrument = app.settingValue(formerInstrumentKey, QVariant());
    const QVariant record = app.settingValue(formerRecordKey, QVariant());
    if (!instrument.isValid() && !record.isValid())
        return;
    const QString identification = instrument.toString();
    if (!identification.isEmpty() && !entryOf(identification).exists) {
        app.setSettingValue(key(identification), checkedFormOf(record.toString()));
        mainwindow::log(gui::common::Info,
                        QStringLiteral("the settings a former version saved from '%1' are kept as its entry").arg(identification));
    }
    app.removeSetting(formerInstrumentKey);
    app.removeSetting(formerRecordKey);
}

} // namespace didarad::ownsettings
