/*
 * Turns a SettingsFileProblem into the title and text of one box. boxFor takes the path: damage
 * goes to damagedBox, which picks its sentence from `damages` and has settingsOf sort the lost and
 * kept keys into settings by the table `known`; for anything else a row of `obstacles`, chosen by
 * kind and by reading or writing, gives the cause and the remedy around a fixed sentence on what
 * follows from it. The tables are constant and hold source texts, which are translated only while
 * a box is put together, so no state passes from one call to the next.
 */
#include "didarad/src/settingsfileboxes.h"

#include "gui/controller/src/inidamage.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <iterator>

namespace didarad::settingsfile {

namespace {

using gui::controller::IniDamage;
using gui::controller::SettingsFileProblem;

// The window's texts: the boxes are its own.
const char* const context = "didarad::MainWindow";

// The tables are filled before main() runs, when no translator is installed yet, so they keep the
// literals and each text is looked up here when it is needed. QT_TRANSLATE_NOOP only marks a
// literal for the translation tools; its context has to be spelled exactly as `context`, or the
// lookup misses and the box shows the source text.
QString translated(const char* text)
{
    return QCoreApplication::translate(context, text);
}

// What stands in the way of reading (or writing) the file, and what the operator can have done;
// %1 is the file. The last row of a kind of access serves every problem without a row of its own.
struct Obstacle
{
    // Together with `writing` this is what boxFor looks a row up by; a kind may have one row for
    // each of the two.
    SettingsFileProblem::Kind kind;
    bool writing;
    // Holds '%1' once; boxFor puts the file name in before it joins the other sentences on.
    const char* cause;
    // Shown without arg(), so a '%1' in it would reach the operator as it stands.
    const char* remedy;
    // The details are for the log.
    bool logHint;
};

// Each value of `writing` needs its SettingsFileProblem::Other row: boxFor falls back to that row
// and uses what it finds without a further check. It is found by its kind, not by its place in the
// table. NoSpace has a row for writing only.
const Obstacle obstacles[] = {
    {SettingsFileProblem::Folder, false,
     QT_TRANSLATE_NOOP("didarad::MainWindow",
                       "The program's settings file '%1' cannot be read: a folder of that name is in its place."),
     QT_TRANSLATE_NOOP("didarad::MainWindow", "Please have that folder moved elsewhere before the program is started again."),
     false},
    {SettingsFileProblem::NamedPipe, false,
     QT_TRANSLATE_NOOP("didarad::MainWindow", "The program's settings file '%1' cannot be read: a named pipe is in its place."),
     QT_TRANSLATE_NOOP("didarad::MainWindow", "Please have it moved elsewhere before the program is started again."), false},
    {SettingsFileProblem::Socket, false,
     QT_TRANSLATE_NOOP("didarad::MainWindow", "The program's settings file '%1' cannot be read: a socket is in its place."),
     QT_TRANSLATE_NOOP("didarad::MainWindow", "Please have it moved elsewhere before the program is started again."), false},
    {SettingsFileProblem::Device, false,
     QT_TRANSLATE_NOOP("didarad::MainWindow", "The program's settings file '%1' cannot be read: a device is in its place."),
     QT_TRANSLATE_NOOP("didarad::MainWindow", "Please have it moved elsewhere before the program is started again."), false},
    {SettingsFileProblem::NotPermitted, false,
     QT_TRANSLATE_NOOP("didarad::MainWindow",
                       "The program's settings file '%1' cannot be read: your user account is not allowed to read it."),
     QT_TRANSLATE_NOOP("didarad::MainWindow",
                       "Please have it made readable for your user account before the program is started again."),
     false},
    {SettingsFileProblem::Other, false, QT_TRANSLATE_NOOP("didarad::MainWindow", "The program's settings file '%1' cannot be read."),
     QT_TRANSLATE_NOOP("didarad::MainWindow", "Please have it checked before the program is started again."), true},
    {SettingsFileProblem::Folder, true,
     QT_TRANSLATE_NOOP("didarad::MainWindow",
                       "The program's settings file '%1' cannot be written: a folder of that name is in its place."),
     QT_TRANSLATE_NOOP("didarad::MainWindow", "Please have that folder moved elsewhere."), false},
    {SettingsFileProblem::NamedPipe, true,
     QT_TRANSLATE_NOOP("didarad::MainWindow", "The program's settings file '%1' cannot be written: a named pipe is in its place."),
     QT_TRANSLATE_NOOP("didarad::MainWindow", "Please have it moved elsewhere."), false},
    {SettingsFileProblem::Socket, true,
     QT_TRANSLATE_NOOP("didarad::MainWindow", "The program's settings file '%1' cannot be written: a socket is in its place."),
     QT_TRANSLATE_NOOP("didarad::MainWindow", "Please have it moved elsewhere."), false},
    {SettingsFileProblem::Device, true,
     QT_TRANSLATE_NOOP("didarad::MainWindow", "The program's settings file '%1' cannot be written: a device is in its place."),
     QT_TRANSLATE_NOOP("didarad::MainWindow", "Please have it moved elsewhere."), false},
    {SettingsFileProblem::NotPermitted, true,
     QT_TRANSLATE_NOOP("didarad::MainWindow", "The program's settings file '%1' cannot be written: your user account may "
                                              "not change the file, or not create files in its folder."),
     QT_TRANSLATE_NOOP("didarad::MainWindow", "Please have the file and its folder made writable for your user account."),
     false},
    {SettingsFileProblem::NoSpace, true,
     QT_TRANSLATE_NOOP("didarad::MainWindow",
                       "The program's settings file '%1' cannot be written: there is no room for it on the disk."),
     QT_TRANSLATE_NOOP("didarad::MainWindow", "Please have room made on the disk."), false},
    {SettingsFileProblem::Other, true, QT_TRANSLATE_NOOP("didarad::MainWindow", "The program's settings file '%1' cannot be written."),
     QT_TRANSLATE_NOOP("didarad::MainWindow", "Please have it checked."), true},
};

// What is damaged; %1 is the file, %2 the line.
struct Damage
{
    IniDamage::Kind kind;
    const char* text;
};

// One row for each kind that can be reported: damagedBox uses the row it finds and has no general
// row to fall back on, so a new IniDamage::Kind needs its sentence here.
const Damage damages[] = {
    {IniDamage::NoBytes, QT_TRANSLATE_NOOP("didarad::MainWindow", "The program's settings file '%1' is damaged: it holds no "
                                                                  "bytes at all, as a crash or a full disk may leave it.")},
    {IniDamage::ControlCharacter,
     QT_TRANSLATE_NOOP("didarad::MainWindow",
                       "The program's settings file '%1' is damaged: line %2 holds a control character, which no setting holds.")},
    {IniDamage::NotUtf8, QT_TRANSLATE_NOOP("didarad::MainWindow", "The program's settings file '%1' is damaged: line %2 is not "
                                                                  "UTF-8 text; an editor may have saved it in another encoding.")},
    {IniDamage::NotASetting, QT_TRANSLATE_NOOP("didarad::MainWindow", "The program's settings file '%1' is damaged: line %2 is "
                                                                      "neither a group, a setting nor a comment.")},
    {IniDamage::OpenQuotes, QT_TRANSLATE_NOOP("didarad::MainWindow", "The program's settings file '%1' is damaged: the quotes "
                                                                     "of line %2 are not closed, as in a file cut short.")},
    {IniDamage::GroupWithoutEnd,
     QT_TRANSLATE_NOOP("didarad::MainWindow", "The program's settings file '%1' is damaged: the group of line %2 lacks its ']'.")},
    {IniDamage::MoreAfterGroup, QT_TRANSLATE_NOOP("didarad::MainWindow", "The program's settings file '%1' is damaged: line %2 "
                                                                         "holds more than the name of its group.")},
    {IniDamage::RunsOn, QT_TRANSLATE_NOOP("didarad::MainWindow", "The program's settings file '%1' is damaged: line %2 runs "
                                                                 "on into the lines after it (a quote left open, or a "
                                                                 "backslash at its end), which are read as part of it.")},
};

// The settings the operator knows, by the keys the program keeps them under; a key that ends in
// '/' stands for every key in that group. The first row that fits a key names it.
struct Known
{
    const char* key;
    // Rows with the same name are one setting kept in several keys, as the two for the instrument
    // last used. Their literals, and so their translations, must stay alike, as settingsOf tells
    // settings apart by this text.
    const char* name;
};

// The order counts twice: it is the order of the names in the box, and a key inside a group would
// need its row before that of the group, or the group's row would name it.
const Known known[] = {
    {"paths/datadir", QT_TRANSLATE_NOOP("didarad::MainWindow", "the recordings folder")},
    {"lastUsedDevice", QT_TRANSLATE_NOOP("didarad::MainWindow", "the instrument last used")},
    {"lastUsedDeviceIdn", QT_TRANSLATE_NOOP("didarad::MainWindow", "the instrument last used")},
    {"settings/user/stoponfail",
     QT_TRANSLATE_NOOP("didarad::MainWindow", "the preference to stop the test as soon as a value is outside its limits")},
    {"settings/user/saveandrestoreconfig",
     QT_TRANSLATE_NOOP("didarad::MainWindow",
                       "the preference to save the instrument configuration on connecting and restore it on disconnecting")},
    {"settings/lang", QT_TRANSLATE_NOOP("didarad::MainWindow", "the language")},
    {"savedConfiguration/", QT_TRANSLATE_NOOP("didarad::MainWindow", "the settings saved from an instrument to give back to it")},
    {"lastSession/", QT_TRANSLATE_NOOP("didarad::MainWindow", "what the start is to tell of the end of the last session (a "
                                                              "stopped test, kept test information)")},
    {"keptTestInformation", QT_TRANSLATE_NOOP("didarad::MainWindow", "what the start is to tell of the end of the last session "
                                                                     "(a stopped test, kept test information)")},
};

// Gives the address of the row inside `known`, which settingsOf compares to tell rows apart, or
// nullptr for a key that no row fits.
const Known* knownAs(const QString& key)
{
    const auto fits = [&key](const Known& row) {
        // Only a row ending in '/' is compared as a prefix: "savedConfiguration/instruments/x"
        // fits "savedConfiguration/", while "lastUsedDeviceIdn" does not fit "lastUsedDevice",
        // which has to match whole.
        const QLatin1String rowKey(row.key);
        return rowKey.endsWith(QLatin1Char('/')) ? key.startsWith(rowKey) : key == rowKey;
    };
    const auto found = std::find_if(std::begin(known), std::end(known), fits);
    return found == std::end(known) ? nullptr : found;
}

// The settings the keys stand for, each once, in the order of the table; then the keys the program
// does not know (a person's own), as they are, but for their control characters. None of those in
// `apart`.
QStringList settingsOf(const QStringList& keys, const QStringList& apart = {})
{
    // Going through the table first, rather than through the keys, makes the order independent of
    // how the file was sorted.
    QStringList names;
    for (const Known& row : known) {
        // `apart` is compared with translated names too, so it has to come from an earlier call of
        // this function in the same language.
        const QString name = translated(row.name);
        // With both "lastUsedDevice" and "lastUsedDeviceIdn" in `keys`, the first row adds the
        // name and the second finds it there already; with the second key alone, its own row adds
        // it. Asking knownAs, not the row itself, counts a key for the first row that fits it and
        // no other.
        if (!names.contains(name) && !apart.contains(name)
            && std::any_of(keys.cbegin(), keys.cend(), [&row](const QString& key) { return knownAs(key) == &row; }))
            names << name;
    }
    // As these come last, the cut in names() reaches them before the settings the table names.
    for (const QString& key : keys)
        if (!knownAs(key))
            names << translated(QT_TRANSLATE_NOOP("didarad::MainWindow", "the setting '%1'"))
                         .arg(gui::controller::visibleKey(key));
    return names;
}

// A box names this many settings; the log names them all.
constexpr qsizetype namesShown = 10;

// Takes its list by value, since it shortens it. Ten settings are shown as they are; of twelve,
// the first ten are shown and an ellipsis stands for the other two.
QString names(QStringList settings)
{
    // Has to be asked before the cut, after which the size is never above the limit.
    const bool more = settings.size() > namesShown;
    settings = settings.mid(0, namesShown);
    if (more)
        settings << QStringLiteral("\u2026");
    return settings.join(QStringLiteral(", "));
}

// Builds the text line by line: what is damaged, what is still used, what was lost if anything
// was, and what becomes of the damaged file.
Box damagedBox(const SettingsFileProblem& problem, const QString& file)
{
    // A problem that brings no details is told as a file without bytes, the one sentence that
    // needs no line number.
    const IniDamage damage = problem.damage.value_or(IniDamage{IniDamage::NoBytes, 0});
    const auto found = std::find_if(std::begin(damages), std::end(damages), [&damage](const Damage& row) { return row.kind == damage.kind; });
    // One pass: a file name may hold "%2".
    QStringList lines{damage.line > 0 ? translated(found->text).arg(file, QString::number(damage.line))
                                      : translated(found->text).arg(file)};
    // A setting of several keys is used only where every one of them was read.
    const QStringList lost = settingsOf(problem.lostKeys);
    // With "lastUsedDevice" read and "lastUsedDeviceIdn" lost, the instrument last used is in
    // `lost` already and is left out here, so the box does not call one setting both used and
    // lost.
    const QStringList kept = settingsOf(problem.keptKeys, lost);
    // Also empty when keys were read but each belongs to a setting that lost another key; the list
    // of lost settings then follows the sentence on the defaults.
    if (kept.isEmpty())
        lines << translated(QT_TRANSLATE_NOOP("didarad::MainWindow",
                                              "No setting could be read from it: the program starts with its default settings."));
    else
        lines << translated(QT_TRANSLATE_NOOP("didarad::MainWindow", "These settings were read from it and are used: %1."))
                     .arg(names(kept));
    if (!lost.isEmpty())
        lines << translated(QT_TRANSLATE_NOOP("didarad::MainWindow", "These were not read, as the damage reached them; they "
                                                                     "have their default values and are not saved again: %1."))
                     .arg(names(lost));
    lines << translated(QT_TRANSLATE_NOOP("didarad::MainWindow", "Before the program saves settings, it keeps a copy of the "
                                                                 "damaged file beside it; the log (Extras > Show log) names "
                                                                 "the copy."));
    return {translated(QT_TRANSLATE_NOOP("didarad::MainWindow", "Settings file damaged")), lines.join(QLatin1Char('\n'))};
}

} // namespace

Box boxFor(const SettingsFileProblem& problem)
{
    const QString file = QDir::toNativeSeparators(problem.fileName);
    // Decided before the table is searched, whatever `writing` says: `obstacles` has no row for
    // damage, and the search would end at the general row.
    if (problem.kind == SettingsFileProblem::Damaged)
        return damagedBox(problem, file);
    // Both parts must match: the rows for reading come first, so by kind alone a folder in the way
    // of writing would be told as one in the way of reading.
    const auto fits = [&problem](const Obstacle& row) { return row.writing == problem.writing && row.kind == problem.kind; };
    const auto other = [&problem](const Obstacle& row) { return row.writing == problem.writing && row.kind == SettingsFileProblem::Other; };
    auto row = std::find_if(std::begin(obstacles), std::end(obstacles), fits);
    // Reached, for example, by NoSpace while reading, which gets the general text for a file that
    // cannot be read.
    if (row == std::end(obstacles))
        row = std::find_if(std::begin(obstacles), std::end(obstacles), other);
    QString remedy = translated(row->remedy);
    // Joined with a space, so the hint stays in the same line of the box as the remedy.
    if (row->logHint)
        remedy += QLatin1Char(' ') + translated(QT_TRANSLATE_NOOP("didarad::MainWindow", "The log (Extras > Show log) holds the details."));
    // The two boxes differ in what the operator stands to lose: here changes wait in memory and
    // are saved once the file can be written, while after a failed read they are not saved at all.
    // Only the cause goes through arg(), so the file name cannot disturb the sentences after it.
    if (problem.writing)
        return {translated(QT_TRANSLATE_NOOP("didarad::MainWindow", "Settings file not written")),
                translated(row->cause).arg(file) + QLatin1Char('\n')
                    + translated(QT_TRANSLATE_NOOP(
                        "didarad::MainWindow",
                        "Settings you change, and the settings saved from the instrument to give back to it when the "
                        "program lets it go, are kept in memory only: if the program does not end normally, they are "
                        "lost, and the instrument does not get its own settings back. The program saves them as soon as "
                        "the file can be written."))
                    + QLatin1Char('\n') + remedy};
    return {translated(QT_TRANSLATE_NOOP("didarad::MainWindow", "Settings file not read")),
            translated(row->cause).arg(file) + QLatin1Char('\n')
                + translated(QT_TRANSLATE_NOOP("didarad::MainWindow",
                                               "The program starts with its default settings. Settings you change are kept "
                                               "until it ends, but not saved, so that the file is not written over."))
                + QLatin1Char('\n') + remedy};
}

} // namespace didarad::settingsfile
