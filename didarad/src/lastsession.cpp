/*
 * Stores what a session's end leaves to be named, one settings key per item, in the form
 * lastSession/<kind>/<key made from the file>. note writes an item, items collects those of all
 * kinds, and forget removes exactly the keys it is handed. adoptFormerList has to run before
 * items, or files in the former list are not found.
 */
#include "didarad/src/lastsession.h"

#include "didarad/src/mainwindowsupport.h"

#include <QStringList>

namespace didarad::lastsession {

using mainwindow::application;

namespace {

const QString group = QStringLiteral("lastSession");
// A former version kept the files in one list, which every copy of the program wrote whole.
const QString formerListKey = QStringLiteral("keptTestInformation");

struct KindGroup
{
    Kind kind;
    QString name;
};
// The names are part of the stored keys: after a renaming, items written before are no longer
// found. items returns the kinds in this order.
const KindGroup kindGroups[] = {
    {Kind::TestStopped, QStringLiteral("stoppedTests")},
    {Kind::TestInformationKept, QStringLiteral("keptTestInformation")},
    {Kind::TestInformationNotKept, QStringLiteral("testInformationNotKept")},
    {Kind::TestInformationTooLong, QStringLiteral("testInformationTooLong")},
};

QString groupOf(Kind kind)
{
    for (const KindGroup& kindGroup : kindGroups)
        if (kindGroup.kind == kind)
            return QStringLiteral("%1/%2").arg(group, kindGroup.name);
    return group;
}

// The key depends on kind and file alone, so noting the same file again replaces its entry.
QString keyOf(Kind kind, const QString& file)
{
    return groupOf(kind) + QLatin1Char('/') + mainwindow::settingsKeyFor(file);
}

} // namespace

bool note(Kind kind, const QString& file, const QString& recording)
{
    if (application().setSettingValue(keyOf(kind, file), QStringList{file, recording}))
        return true;
    mainwindow::log(gui::common::Error,
                    QStringLiteral("the next start cannot name '%1': the settings file cannot be written").arg(file));
    return false;
}

void adoptFormerList()
{
    gui::controller::GuiApplication& app = application();
    const QVariant former = app.settingValue(formerListKey);
    if (!former.isValid())
        return;
    // An entry that exists already stays: it may name its recording, which the former list cannot.
    for (const QString& file : former.toStringList())
        if (!file.isEmpty() && !app.settingValue(keyOf(Kind::TestInformationKept, file)).isValid())
            note(Kind::TestInformationKept, file, QString());
    app.removeSetting(formerListKey);
}

QList<Item> items()
{
    gui::controller::GuiApplication& app = application();
    QList<Item> found;
    for (const KindGroup& kindGroup : kindGroups) {
        const QString kindKey = groupOf(kindGroup.kind);
        for (const QString& name : app.settingKeys(kindKey)) {
            const QString key = kindKey + QLatin1Char('/') + name;
            const QStringList value = app.settingValue(key).toStringList();
            // value() gives an empty text past the end of a list, so a short or foreign entry is
            // skipped here without an error.
            if (!value.value(0).isEmpty())
                found.append(Item{kindGroup.kind, value.value(0), value.value(1), key});
        }
    }
    return found;
}

void forget(const QList<Item>& named)
{
    for (const Item& item : named)
        application().removeSetting(item.key);
}

} // namespace didarad::lastsession
