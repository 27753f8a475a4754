// What the operator reads of a problem with the settings file: for every cause, reading or
// writing, the box's title and its whole sentences, in English and German; for a damaged file,
// what is damaged and where, and which settings it was read with.
#include "didarad/tests/mainwindowtestsupport.h"
#include "gui/uitools/tests/guitestmain.h"

#include "didarad/src/buildinfo.h"
#include "didarad/src/settingsfileboxes.h"

#include <QtTest>

using gui::controller::IniDamage;
using gui::controller::SettingsFileProblem;

namespace {

// The middle paragraph of each "write" row, compared word for word with the box. It holds no '|',
// as the rows are split at that character.
const QString inMemory = QStringLiteral("Settings you change, and the settings saved from the instrument to give back to it "
                                        "when the program lets it go, are kept in memory only: if the program does not end "
                                        "normally, they are lost, and the instrument does not get its own settings back. The "
                                        "program saves them as soon as the file can be written.");
// The middle paragraph of each "read" row: a file that could not be read is left as it is, so
// nothing is saved to it.
const QString defaults = QStringLiteral("The program starts with its default settings. Settings you change are kept until it "
                                        "ends, but not saved, so that the file is not written over.");
// The last paragraph of each damage row. Those rows go through arg(), so this text must hold no
// placeholder such as %1.
const QString copyKept = QStringLiteral("Before the program saves settings, it keeps a copy of the damaged file beside it; the "
                                        "log (Extras > Show log) names the copy.");

} // namespace

class TestSettingsFileBoxes : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs this after each test function and each data row, also after one that failed. So
    // german() can return early at a failed check and the next test still finds English texts.
    void cleanup() { testsupport::app()->loadTranslation(QLocale::English); }

    // The file cannot be read, or written: its cause, what becomes of the settings, and what the
    // operator can have done.
    void notReadOrNotWritten_data()
    {
        // The enumerator travels as an int, which QtTest can store without a registered metatype;
        // the test casts it back.
        QTest::addColumn<int>("kind");
        // Decides between the two titles and between "cannot be read" and "cannot be written"; the
        // same kind can need different sentences for each.
        QTest::addColumn<bool>("writing");
        QTest::addColumn<QString>("text"); // its lines by "|"
        using P = SettingsFileProblem;
        // Ends without a full stop, so that a row can go on with ": " and the cause, or close the
        // sentence at once where no cause is known.
        const QString notRead = QStringLiteral("The program's settings file '/s.ini' cannot be read");
        const QString notWritten = QStringLiteral("The program's settings file '/s.ini' cannot be written");
        // Only the "read" rows end with this: the settings are read at the start, so the remedy
        // has to come before the next one. After a failed write the running program tries again by
        // itself, and those rows end with a plain full stop.
        const QString again = QStringLiteral(" before the program is started again.");
        // row                         kind                writing  text
        QTest::newRow("read: folder")  << int(P::Folder)    << false << notRead + ": a folder of that name is in its place.|" + defaults
                                                                           + "|Please have that folder moved elsewhere" + again;
        // Pipe, socket and device are asked to be moved as "it"; only the folder is named again in
        // the request.
        QTest::newRow("read: pipe")    << int(P::NamedPipe) << false << notRead + ": a named pipe is in its place.|" + defaults
                                                                           + "|Please have it moved elsewhere" + again;
        QTest::newRow("read: socket")  << int(P::Socket)    << false << notRead + ": a socket is in its place.|" + defaults
                                                                           + "|Please have it moved elsewhere" + again;
        QTest::newRow("read: device")  << int(P::Device)    << false << notRead + ": a device is in its place.|" + defaults
                                                                           + "|Please have it moved elsewhere" + again;
        QTest::newRow("read: not permitted") << int(P::NotPermitted) << false
            << notRead + ": your user account is not allowed to read it.|" + defaults
                   + "|Please have it made readable for your user account" + again;
        // With no cause to tell, the first sentence closes right after "read", and the last line
        // sends the operator to the log instead.
        QTest::newRow("read: other")   << int(P::Other)     << false << notRead + ".|" + defaults + "|Please have it checked"
                                                                           + again + " The log (Extras > Show log) holds the details.";
        // Lack of room is no cause for a failed read. If it is reported all the same, the box
        // falls back to the words of Other, so that the operator does not read of a full disk
        // here.
        QTest::newRow("read: no room, told as other") << int(P::NoSpace) << false
            << notRead + ".|" + defaults + "|Please have it checked" + again + " The log (Extras > Show log) holds the details.";
        QTest::newRow("write: folder") << int(P::Folder)    << true  << notWritten + ": a folder of that name is in its place.|"
                                                                           + inMemory + "|Please have that folder moved elsewhere.";
        QTest::newRow("write: pipe")   << int(P::NamedPipe) << true  << notWritten + ": a named pipe is in its place.|" + inMemory
                                                                           + "|Please have it moved elsewhere.";
        QTest::newRow("write: socket") << int(P::Socket)    << true  << notWritten + ": a socket is in its place.|" + inMemory
                                                                           + "|Please have it moved elsewhere.";
        QTest::newRow("write: device") << int(P::Device)    << true  << notWritten + ": a device is in its place.|" + inMemory
                                                                           + "|Please have it moved elsewhere.";
        // Writing can fail on the file or on its folder, so both the cause and the request name
        // the two, where the matching "read" row names the file alone.
        QTest::newRow("write: not permitted") << int(P::NotPermitted) << true
            << notWritten + ": your user account may not change the file, or not create files in its folder.|" + inMemory
                   + "|Please have the file and its folder made writable for your user account.";
        // The counterpart of the "read" row with the same kind: with writing set, the lack of room
        // has a cause and a request of its own.
        QTest::newRow("write: no room") << int(P::NoSpace)  << true  << notWritten + ": there is no room for it on the disk.|"
                                                                           + inMemory + "|Please have room made on the disk.";
        QTest::newRow("write: other")  << int(P::Other)     << true  << notWritten + ".|" + inMemory
                                                                           + "|Please have it checked. The log (Extras > Show log) holds the details.";
    }

    void notReadOrNotWritten()
    {
        QFETCH(int, kind);
        QFETCH(bool, writing);
        QFETCH(QString, text);
        // Only the three fields that matter for these kinds are set; the damage and the key lists
        // keep what the type gives them.
        SettingsFileProblem problem;
        problem.kind = SettingsFileProblem::Kind(kind);
        problem.fileName = QStringLiteral("/s.ini");
        problem.writing = writing;
        const didarad::settingsfile::Box box = didarad::settingsfile::boxFor(problem);
        // The title depends on the direction alone, not on the kind: all rows with writing false
        // share one title, all others the second.
        QCOMPARE(box.title, writing ? QStringLiteral("Settings file not written") : QStringLiteral("Settings file not read"));
        // Compared as lists, so that a failure names the index of the line that differs. "read:
        // folder" gives three entries: the cause, the defaults, the request. A missing or an extra
        // line break fails too.
        QCOMPARE(box.text.split(QLatin1Char('\n')), text.split(QLatin1Char('|')));
    }

    // What is damaged, on which line, which settings were read from it and which not: named as
    // the operator knows them, a key the program does not know by itself.
    void damaged_data()
    {
        QTest::addColumn<int>("damage");
        // Lines count from 1. The row "no bytes" has 0, as an empty file has no line to name, and
        // its text names none.
        QTest::addColumn<int>("line");
        // The keys as the settings file spells them, group and name joined by '/'. The box has to
        // turn the known ones into words.
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QStringList>("lost");
        QTest::addColumn<QString>("text"); // its lines by "|"
        // The %1 sits inside the file name on purpose: damaged() fills it with "%2", which makes
        // the expected name '/s%2.ini'.
        const QString damaged = QStringLiteral("The program's settings file '/s%1.ini' is damaged");
        // Followed by the names, joined by ", " and closed by a full stop. Left out when no key
        // was kept.
        const QString used = QStringLiteral("These settings were read from it and are used: ");
        // Left out, with its whole line, when no key was lost.
        const QString notUsed = QStringLiteral("These were not read, as the damage reached them; they have their default values "
                                               "and are not saved again: ");
        // Takes the place of the "are used" line when the kept list is empty, whether or not keys
        // were lost.
        const QString noneRead = QStringLiteral("No setting could be read from it: the program starts with its default settings.");
        // One name for two keys, lastUsedDevice and lastUsedDeviceIdn, so it must appear once even
        // when both are listed.
        const QString device = QStringLiteral("the instrument last used");
        const QString folder = QStringLiteral("the recordings folder");
        // Stands for a key below savedConfiguration/instruments/; the rest of that key, which
        // differs by instrument, is not shown. The name comes after the preferences, even where
        // its key comes before theirs in the list.
        const QString owed = QStringLiteral("the settings saved from an instrument to give back to it");
        const QString saveAndRestore = QStringLiteral("the preference to save the instrument configuration on connecting and "
                                                      "restore it on disconnecting");
        // Two more than the box spells out: it names ten and puts an ellipsis for k11 and k12.
        const QStringList twelve{"k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9", "k10", "k11", "k12"};
        // row               damage                         line  kept                     lost
        QTest::newRow("no bytes") << int(IniDamage::NoBytes) << 0 << QStringList() << QStringList()
            << damaged + ": it holds no bytes at all, as a crash or a full disk may leave it.|" + noneRead + "|" + copyKept;
        // Nothing kept and nothing lost gives three lines: the damage, that no setting could be
        // read, and the copy.
        QTest::newRow("zeros") << int(IniDamage::ControlCharacter) << 1 << QStringList() << QStringList()
            << damaged + ": line 1 holds a control character, which no setting holds.|" + noneRead + "|" + copyKept;
        // lastUsedDeviceIdn is in neither list here, and the instrument still counts as read: only
        // a key in the lost list takes it away. The names come in the box's own order, the
        // instrument before the language.
        QTest::newRow("Latin-1") << int(IniDamage::NotUtf8) << 6 << QStringList{"lastUsedDevice", "settings/lang"}
            << QStringList{"paths/datadir"}
            << damaged + ": line 6 is not UTF-8 text; an editor may have saved it in another encoding.|" + used + device
                   + ", the language.|" + notUsed + folder + ".|" + copyKept;
        // With an empty lost list the box goes straight from the settings used to the copy, with
        // no empty line between them.
        QTest::newRow("a line of text") << int(IniDamage::NotASetting) << 3 << QStringList{"paths/datadir"} << QStringList()
            << damaged + ": line 3 is neither a group, a setting nor a comment.|" + used + folder + ".|" + copyKept;
        // The one row with lost keys but no kept ones. It needs both sentences, that nothing could
        // be read and which settings were lost, so it has four lines.
        QTest::newRow("quotes open") << int(IniDamage::OpenQuotes) << 2 << QStringList() << QStringList{"lastUsedDevice"}
            << damaged + ": the quotes of line 2 are not closed, as in a file cut short.|" + noneRead + "|" + notUsed + device
                   + ".|" + copyKept;
        QTest::newRow("no ]") << int(IniDamage::GroupWithoutEnd) << 1 << QStringList{"paths/datadir"} << QStringList()
            << damaged + ": the group of line 1 lacks its ']'.|" + used + folder + ".|" + copyKept;
        // A key the program does not know is shown by itself, as the setting 'k1'. The list stops
        // after the tenth, and the full stop still follows the ellipsis.
        QTest::newRow("more after ]") << int(IniDamage::MoreAfterGroup) << 13 << twelve << QStringList()
            << damaged + ": line 13 holds more than the name of its group.|" + used
                   + "the setting 'k1', the setting 'k2', the setting 'k3', the setting 'k4', the setting 'k5', the setting "
                     "'k6', the setting 'k7', the setting 'k8', the setting 'k9', the setting 'k10', \u2026.|" + copyKept;
        // A quote in a comment takes the settings after it: those the lines hold are named.
        QTest::newRow("runs on") << int(IniDamage::RunsOn) << 4
            << QStringList{"lastUsedDevice", "lastUsedDeviceIdn"}
            << QStringList{"paths/datadir", "savedConfiguration/instruments/QVN_2CTarvoP7_2C7_2C4.2",
                           "settings/user/saveandrestoreconfig"}
            << damaged + ": line 4 runs on into the lines after it (a quote left open, or a backslash at its end), which are "
                         "read as part of it.|" + used + device + ".|" + notUsed + folder + ", " + saveAndRestore + ", " + owed
                   + ".|" + copyKept;
        // The keys are given out of order to show that the box sorts the names its own way: the
        // preference, the language, then the notes. The two notes, lastSession/stoppedTests/a and
        // keptTestInformation, become one entry, not two.
        QTest::newRow("every preference and note") << int(IniDamage::NotASetting) << 9
            << QStringList{"settings/user/stoponfail", "lastSession/stoppedTests/a", "keptTestInformation", "settings/lang"}
            << QStringList()
            << damaged + ": line 9 is neither a group, a setting nor a comment.|" + used
                   + "the preference to stop the test as soon as a value is outside its limits, the language, what the start "
                     "is to tell of the end of the last session (a stopped test, kept test information).|" + copyKept;
        // A setting of two keys is used only where both were read.
        QTest::newRow("half the instrument last used") << int(IniDamage::NotUtf8) << 2
            << QStringList{"lastUsedDevice", "paths/datadir"} << QStringList{"lastUsedDeviceIdn"}
            << damaged + ": line 2 is not UTF-8 text; an editor may have saved it in another encoding.|" + used + folder
                   + ".|" + notUsed + device + ".|" + copyKept;
        QTest::newRow("a key of a person's own, with a zero") << int(IniDamage::ControlCharacter) << 3
            << QStringList{QString(QStringLiteral("lab/a") + QChar(0) + QStringLiteral("b"))} << QStringList{"lab/\u00b5\tc"}
            << damaged + ": line 3 holds a control character, which no setting holds.|" + used
                   + "the setting 'lab/a\\x00b'.|" + notUsed + "the setting 'lab/\u00b5\\x09c'.|" + copyKept;
    }

    void damaged()
    {
        QFETCH(int, damage);
        QFETCH(int, line);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, lost);
        QFETCH(QString, text);
        SettingsFileProblem problem;
        problem.kind = SettingsFileProblem::Damaged;
        // A name that holds a placeholder of its own.
        problem.fileName = QStringLiteral("/s%2.ini");
        // The kind comes first, then the line.
        problem.damage = IniDamage{IniDamage::Kind(damage), line};
        problem.keptKeys = kept;
        problem.lostKeys = lost;
        const didarad::settingsfile::Box box = didarad::settingsfile::boxFor(problem);
        QCOMPARE(box.title, QStringLiteral("Settings file damaged"));
        QCOMPARE(box.text.split(QLatin1Char('\n')), text.arg(QStringLiteral("%2")).split(QLatin1Char('|')));
    }

    // The operator's language throughout, the names of the settings too.
    void german()
    {
        // Has to come before boxFor(), which returns finished texts: a box made earlier would stay
        // English. cleanup() sets the language back.
        testsupport::app()->loadTranslation(QLocale::German);
        SettingsFileProblem problem;
        problem.kind = SettingsFileProblem::Damaged;
        problem.fileName = QStringLiteral("/s.ini");
        problem.damage = IniDamage{IniDamage::RunsOn, 6};
        // Four keys give three names: the two of the instrument become one, and 'own', unknown to
        // the program, is quoted as it is. The language is listed first here but named second.
        problem.keptKeys = QStringList{"settings/lang", "lastUsedDevice", "lastUsedDeviceIdn", "own"};
        // The names that the kept list does not cover, so that between them the two lists bring up
        // each known setting in German.
        problem.lostKeys = QStringList{"paths/datadir", "settings/user/saveandrestoreconfig", "savedConfiguration/instruments/x",
                                       "settings/user/stoponfail", "lastSession/keptTestInformation/x"};
        const didarad::settingsfile::Box damaged = didarad::settingsfile::boxFor(problem);
        QCOMPARE(damaged.title, QStringLiteral("Einstellungsdatei besch\u00e4digt"));
        const QStringList lines = damaged.text.split(QLatin1Char('\n'));
        // The damage, the settings used, those not read, and the copy. Checked first, as the at()
        // calls below need these lines to exist.
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines.at(0).contains(QStringLiteral("Zeile 6")), qPrintable(lines.at(0)));
        QCOMPARE(lines.at(1), QStringLiteral("Diese Einstellungen wurden aus ihr gelesen und werden verwendet: das zuletzt "
                                             "verwendete Messger\u00e4t, die Sprache, die Einstellung 'own'."));
        QCOMPARE(lines.at(2), QStringLiteral(
                                  "Diese wurden nicht gelesen, weil die Besch\u00e4digung sie betrifft; sie haben ihre "
                                  "Standardwerte und werden nicht wieder gespeichert: der Ordner der Aufzeichnungen, die "
                                  "Einstellung, die Pr\u00fcfung zu beenden, sobald ein Wert au\u00dferhalb seiner Grenzen "
                                  "liegt, die Einstellung, die Ger\u00e4tekonfiguration beim Verbinden zu sichern und beim "
                                  "Trennen wiederherzustellen, die von einem Messger\u00e4t gesicherten Einstellungen, die ihm "
                                  "zur\u00fcckzugeben sind, was der Start \u00fcber das Ende der letzten Sitzung zu melden "
                                  "hat (eine angehaltene Pr\u00fcfung, aufbewahrte Pr\u00fcfinformationen)."));
        // Catches a sentence left untranslated in the lines not compared in full, and also a raw
        // key such as "settings/lang", as "setting" is part of it. The search minds upper and
        // lower case, and the space after "the" keeps it from matching inside a longer word.
        for (const char* english : {"damaged", "the ", "setting"})
            QVERIFY2(!damaged.text.contains(QLatin1String(english)), qPrintable(damaged.text));
        // The same problem is used again. Its damage and key lists are still filled, but must not
        // show in a box of another kind.
        problem.kind = SettingsFileProblem::NotPermitted;
        problem.writing = true;
        // Only the first line, up to the first line break, is compared here.
        QCOMPARE(didarad::settingsfile::boxFor(problem).text.section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("Die Einstellungsdatei des Programms '/s.ini' kann nicht geschrieben werden: Ihr "
                                "Benutzerkonto darf die Datei nicht \u00e4ndern oder in ihrem Ordner keine Dateien anlegen."));
        // Writing is still set from the step before; without it the title below would be that of a
        // failed read.
        problem.kind = SettingsFileProblem::NoSpace;
        const didarad::settingsfile::Box notWritten = didarad::settingsfile::boxFor(problem);
        QCOMPARE(notWritten.title, QStringLiteral("Einstellungsdatei nicht geschrieben"));
        QVERIFY2(notWritten.text.startsWith(QStringLiteral("Die Einstellungsdatei des Programms '/s.ini' kann nicht "
                                                           "geschrieben werden")),
                 qPrintable(notWritten.text));
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the moc output
// has to be included after it.
QVN_GUITEST_MAIN_AS(TestSettingsFileBoxes, didarad::applicationInfo())
#include "test_settingsfileboxes.moc"
