// The settings file's bytes judged by what QSettings reads of them: what it reads whole is no
// damage, whatever an editor made of it; what it reads otherwise than the lines say is named with
// its line, with the keys the damage reached.
#include "gui/controller/src/inidamage.h"
#include "gui/common/tests/filetestsupport.h"

#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

using gui::controller::IniDamage;

namespace {

// "none", or "<kind> <line>" as the rows name it.
QString shown(const std::optional<IniDamage>& damage)
{
    if (!damage)
        return QStringLiteral("none");
    // The kind is the index, so the texts must stand in the order of the values of IniDamage's
    // kind; a kind added there needs its text here at the same place, and the rows below compare
    // against these texts.
    static const char* const kinds[] = {"no bytes", "control", "not UTF-8", "not a setting", "open quotes",
                                        "no ]", "more after ]", "runs on"};
    return QStringLiteral("%1 %2").arg(QLatin1String(kinds[damage->kind])).arg(damage->line);
}

// Every key QSettings reads of the bytes, as "key=value", in key order.
QStringList readByQt(const QByteArray& bytes)
{
    // QSettings keeps what it parsed cached by path within the process, so each call reads a name
    // of its own: read1.ini, read2.ini and so on.
    static int number = 0;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("read%1.ini").arg(++number));
    // The text holds no "=" and is no key of any row, so a failed write shows as a failed
    // comparison and is not taken for an empty file.
    if (!testsupport::writeFileContents(path, bytes))
        return {QStringLiteral("<not written>")};
    // Declared after the folder and so destroyed before it: the file's folder outlasts the
    // settings object. Being const, it cannot set a value and so write over the bytes under test.
    const QSettings settings(path, QSettings::IniFormat);
    QStringList values;
    for (const QString& key : settings.allKeys())
        values << QStringLiteral("%1=%2").arg(key, settings.value(key).toString());
    return values;
}

} // namespace

// Each slot with a partner ending in _data runs once for each row of it. Only editedByHand asks
// QSettings itself and compares the judgement with the answer; damage, reached and visibleKey
// compare with what their rows spell out, so these rows have to be kept right by hand.
class TestIniDamage : public QObject
{
    Q_OBJECT
private slots:
    // What editors write, and former versions of Qt: read whole, no damage.
    void editedByHand_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("datadir"); // as QSettings reads paths/datadir
        // row                                    bytes                                                  datadir
        QTest::newRow("no final line end")        << QByteArray("[paths]\ndatadir=/x")                       << "/x";
        QTest::newRow("# comment")                << QByteArray("# lab PC 3\n[paths]\ndatadir=/x\n")         << "/x";
        // QSettings knows only ; as a comment sign. A # line with an = is read as a key of its
        // own, here "paths/# datadir", which must turn up in the judged keys too and leaves
        // paths/datadir alone.
        QTest::newRow("# comment with =")         << QByteArray("[paths]\n# datadir=/old\ndatadir=/x\n")     << "/x";
        QTest::newRow("# comment with two quotes") << QByteArray("# \"lab\" PC \"3\"\n[paths]\ndatadir=/x\n") << "/x";
        // A byte that is not UTF-8 does no harm in a line without =, as no key or value comes of
        // it; the same byte in a value is damage.
        QTest::newRow("# comment in Latin-1")     << QByteArray("# M\xfcller's PC\n[paths]\ndatadir=/x\n")   << "/x";
        // The backslash escapes the line end after it, so the line runs on into the next. That one
        // is blank and the second line end stops it: nothing is swallowed. Without the blank line,
        // [paths] would be.
        QTest::newRow("# with a backslash, then a blank line") << QByteArray("# was C:\\x\\\n\n[paths]\ndatadir=/x\n") << "/x";
        QTest::newRow("# with a backslash, last") << QByteArray("[paths]\ndatadir=/x\n# was C:\\x\\\n")      << "/x";
        // The quote stays open to the end of the bytes, but no setting follows that it could take
        // in.
        QTest::newRow("# with a quote, last")     << QByteArray("[paths]\ndatadir=/x\n# 19\" rack\n")        << "/x";
        QTest::newRow("# with a quote, twice")    << QByteArray("# 19\" rack\n# 21\" rack\n[paths]\ndatadir=/x\n") << "/x";
        QTest::newRow("; comment")                << QByteArray("; lab PC 3\n[paths]\ndatadir=/x\n")         << "/x";
        QTest::newRow("; comment with a quote")   << QByteArray("; 19\" rack\n[paths]\ndatadir=/x\n")        << "/x";
        // Outside quotes a ; ends the value, and the rest of the line is skipped without counting
        // its quotes, so the open one does not reach the next line.
        QTest::newRow("; after a value")          << QByteArray("[paths]\ndatadir=/x ; moved \"there\n")     << "/x";
        QTest::newRow("; comment in Latin-1")     << QByteArray("; M\xfcller's PC\n[paths]\ndatadir=/x\n")   << "/x";
        QTest::newRow("; in Latin-1 after a value") << QByteArray("[paths]\ndatadir=/x ; M\xfcller\n")       << "/x";
        QTest::newRow("# after a group")          << QByteArray("[paths] # moved to the new disk\ndatadir=/x\n") << "/x";
        QTest::newRow("; after a group")          << QByteArray("[paths] ; 19\" rack\ndatadir=/x\n")         << "/x";
        // QSettings drops what follows the ] on a group's line, so this = makes no key, unlike
        // that of a # line standing alone.
        QTest::newRow("# with = after a group")   << QByteArray("[paths] # datadir=/old\ndatadir=/x\n")      << "/x";
        QTest::newRow("a later line of the key")  << QByteArray("[paths]\ndatadir=/old\ndatadir=/x\n")       << "/x";
        QTest::newRow("the group twice")          << QByteArray("[paths]\ndatadir=/old\n[a]\nb=1\n[paths]\ndatadir=/x\n") << "/x";
        QTest::newRow("CRLF")                     << QByteArray("[paths]\r\ndatadir=/x\r\n")                 << "/x";
        QTest::newRow("CR")                       << QByteArray("[paths]\rdatadir=/x\r")                     << "/x";
        QTest::newRow("byte-order mark")          << QByteArray("\xef\xbb\xbf[paths]\ndatadir=/x\n")         << "/x";
        QTest::newRow("Notepad: BOM, CRLF, no end") << QByteArray("\xef\xbb\xbf# lab\r\n[paths]\r\ndatadir=/x") << "/x";
        QTest::newRow("blanks around =")          << QByteArray("[paths]\ndatadir = /x\n")                   << "/x";
        QTest::newRow("indented, blank lines")    << QByteArray("\n  [paths]\n\n\tdatadir=/x\n\n")           << "/x";
        QTest::newRow("umlaut, as Qt 6 writes")   << QByteArray("[paths]\ndatadir=/M\xc3\xbcller\n")         << "/M\u00fcller";
        // The escape takes the hex digits 00fc and ends at the l, which is none.
        QTest::newRow("umlaut, as Qt 5 writes")   << QByteArray("[paths]\ndatadir=/M\\x00fcller\n")          << "/M\u00fcller";
        QTest::newRow("only comments")            << QByteArray("# nothing yet\n")                            << "";
        // The mark is skipped and leaves no keys, yet the file is not empty: this must not be
        // judged "no bytes".
        QTest::newRow("a byte-order mark alone")  << QByteArray("\xef\xbb\xbf")                               << "";
    }

    void editedByHand()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, datadir);
        const gui::controller::IniJudgement judged = gui::controller::judgeIni(bytes);
        QVERIFY(judged.judged);
        QCOMPARE(shown(judged.damage), QStringLiteral("none"));
        const QStringList read = readByQt(bytes);
        // An empty datadir in a row means that the key is absent, not that its value is empty. The
        // filter keeps the "=" and the comparison is of whole lists, so a key given twice must
        // come back once, with its last value.
        QCOMPARE(read.filter(QStringLiteral("paths/datadir=")), datadir.isEmpty() ? QStringList() : QStringList{"paths/datadir=" + datadir});
        QStringList keys;
        for (const QString& value : read)
            keys << value.section(QLatin1Char('='), 0, 0);
        QStringList judgedKeys = judged.read;
        // allKeys gives its keys in order while the judgement's order is left open, so only this
        // side is sorted. A key judged as read twice would still fail.
        judgedKeys.sort();
        QCOMPARE(judgedKeys, keys);
    }

    // What QSettings cannot read, or reads other than the lines say: the first of it, with its line.
    void damage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("damage");
        // row                                 bytes                                                  damage
        QTest::newRow("no bytes")              << QByteArray()                                        << "no bytes 0";
        QTest::newRow("a crash's zeros")       << QByteArray(64, '\0')                                << "control 1";
        // QByteArrayLiteral takes its length from the literal; QByteArray made from a plain string
        // would stop at the first zero and test nothing.
        QTest::newRow("zeros after settings")  << QByteArrayLiteral("[paths]\ndatadir=/x\n\0\0\0")       << "control 3";
        QTest::newRow("zeros before a group")  << QByteArrayLiteral("[a]\nb=1\n\0\0\0[paths]\ndatadir=/x\n") << "control 3";
        QTest::newRow("Latin-1 value")         << QByteArray("[paths]\ndatadir=/M\xfcller\n")         << "not UTF-8 2";
        QTest::newRow("Latin-1 value, CRLF")   << QByteArray("# lab\r\n[paths]\r\ndatadir=/M\xfcller\r\n") << "not UTF-8 3";
        QTest::newRow("Latin-1 value, CR")     << QByteArray("# lab\r[paths]\rdatadir=/M\xfcller\r")  << "not UTF-8 3";
        QTest::newRow("a character cut in two") << QByteArray("[paths]\ndatadir=/M\xc3")              << "not UTF-8 2";
        QTest::newRow("a Latin-1 group")       << QByteArray("[M\xfcller]\nx=1\n")                    << "not UTF-8 1";
        QTest::newRow("a line of text")        << QByteArray("[paths]\nwhere is it\ndatadir=/x\n")    << "not a setting 2";
        QTest::newRow("cut in a key")          << QByteArray("[paths]\ndatadir=/x\nlan")              << "not a setting 3";
        // The open quote takes in the [settings] line, so the damage is "runs on", named by the
        // line where it began. In the next row no line follows to be swallowed, and the same quote
        // is "open quotes".
        QTest::newRow("quotes open")           << QByteArray("[paths]\ndatadir=\"/x\n[settings]\n")   << "runs on 2";
        QTest::newRow("quotes open in the last value") << QByteArray("[paths]\ndatadir=\"/x\n")       << "open quotes 2";
        QTest::newRow("a group without ]")     << QByteArray("[paths\ndatadir=/x\n")                  << "no ] 1";
        QTest::newRow("more after a group")    << QByteArray("# lab\n[paths] datadir=/x\n")           << "more after ] 2";
        QTest::newRow("] after a group")       << QByteArray("[paths] ]\ndatadir=/x\n")               << "more after ] 1";
        QTest::newRow("the first of two")      << QByteArray("[paths\nwhere\n")                       << "no ] 1";
        QTest::newRow("# with a quote")        << QByteArray("# lab PC 3, 19\" rack\n[paths]\ndatadir=/x\n") << "runs on 1";
        QTest::newRow("# with a quote, after a group") << QByteArray("[paths] # 19\" rack\ndatadir=/x\n") << "runs on 1";
        QTest::newRow("# with a quote, a quote later") << QByteArray("[a]\n# 19\" rack\nb=1\nc=\"x\"\n") << "runs on 2";
        QTest::newRow("# ending in a backslash") << QByteArray("# was C:\\x\\\n[paths]\ndatadir=/x\n") << "runs on 1";
        QTest::newRow("a value ending in a backslash") << QByteArray("[paths]\ndatadir=C:\\x\\\nb=1\n") << "runs on 2";
        // The quotes do close, but the value takes in a line end: QSettings reads one setting
        // where the lines show two, which counts as damage.
        QTest::newRow("a value on two lines")  << QByteArray("[paths]\ndatadir=\"/x\n/y\"\n")         << "runs on 2";
        QTest::newRow("a key from \\ with a quote open") << QByteArray("[paths]\n\\old=\"D:\\x\nb=1\n") << "runs on 2";
        QTest::newRow("harmless before damage") << QByteArray("# a\\\n\n[paths]\nwhere\n")             << "not a setting 4";
    }

    void damage()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, damage);
        QCOMPARE(shown(gui::controller::iniDamage(bytes)), damage);
    }

    // What damage reached: the keys the lines hold undamaged that QSettings does not read as they
    // say, and the keys it reads that no undamaged line holds.
    void reached_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lost");
        QTest::addColumn<QStringList>("madeUp");
        // row                            bytes                                                   lost                                  made up
        QTest::newRow("a Latin-1 value")  << QByteArray("[paths]\ndatadir=/M\xfcller\nx=1\n")      << QStringList{"paths/datadir"}        << QStringList();
        QTest::newRow("zeros in a value") << QByteArrayLiteral("[a]\nb=1\0\0\nc=2\n")                  << QStringList{"a/b"}                  << QStringList();
        // The two lists spell the broken byte differently: "?" in the key taken from the lines,
        // U+FFFD in the key as QSettings reads it. One line thus appears in both.
        QTest::newRow("a Latin-1 group")  << QByteArray("[M\xfcller]\nx=1\n[a]\ny=2\n")            << QStringList{"M?ller/x"}             << QStringList{"M\ufffdller/x"};
        // With zeros before it the [ no longer begins the line, so QSettings sees no group and
        // reads datadir outside of any.
        QTest::newRow("zeros before a group") << QByteArrayLiteral("\0\0\0[paths]\ndatadir=/x\n")     << QStringList{"paths/datadir"}        << QStringList{"datadir"};
        // a/c counts as lost because its value runs on over the lines after it; it is not made up,
        // since a line does hold that key. d=3 disappears inside that value.
        QTest::newRow("quotes open")      << QByteArray("[a]\nb=1\nc=\"2\n[s]\nd=3\n")               << QStringList{"a/c", "s/d"}           << QStringList();
        QTest::newRow("# with a quote")   << QByteArray("[a]\n# 19\" rack\nb=1\n[s]\nd=3\n")         << QStringList{"a/b", "s/d"}           << QStringList();
        // The escaped line end becomes part of the key: from "# C:\x\", the line end and "b" comes
        // one key, with each backslash read as /. The line c=2 is untouched.
        QTest::newRow("# ending in a backslash") << QByteArray("[a]\n# C:\\x\\\nb=1\nc=2\n")          << QStringList{"a/b"}                  << QStringList{"a/# C:/x/\nb"};
        QTest::newRow("a key from \\ with a quote open") << QByteArray("[paths]\n\\old=\"D:\nb=1\n") << QStringList{"paths//old", "paths/b"} << QStringList();
        QTest::newRow("a group, a quote after it") << QByteArray("[a]\nb=1\n[s] # 19\" rack\nd=3\n") << QStringList{"s/d"}                  << QStringList();
        // QSettings drops the b=2 after the ] and keeps b=1, so a/b is lost though it is read: its
        // value is not what the last line says.
        QTest::newRow("more after a group") << QByteArray("[a]\nb=1\n[a] b=2\n")                   << QStringList{"a/b"}                  << QStringList();
        // A line without = names no key, so there can be damage with both lists empty.
        QTest::newRow("a line of text")   << QByteArray("[a]\nwhere\nb=1\n")                       << QStringList()                       << QStringList();
    }

    void reached()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lost);
        QFETCH(QStringList, madeUp);
        const gui::controller::IniJudgement judged = gui::controller::judgeIni(bytes);
        QVERIFY(judged.damage);
        // Both lists are compared in the order they come in, without the sorting editedByHand
        // does.
        QCOMPARE(judged.lost, lost);
        QCOMPARE(judged.madeUp, madeUp);
    }

    // Where no temporary file can be written, QSettings cannot be asked: nothing is claimed of the
    // bytes, least of all damage.
    void notJudged()
    {
        // A file where the folder should be, which stops root too.
        QTemporaryFile notAFolder;
        // Opened before TMPDIR is changed, as it needs a working temporary folder itself.
        QVERIFY(notAFolder.open());
        // Null when the variable is not set, which lets the guard unset it again instead of
        // leaving it set to nothing.
        const QByteArray tmp = qgetenv("TMPDIR");
        // Made before the variable is changed, so that it is put back even when a check below
        // returns early. It holds tmp by reference, which works because tmp is declared first and
        // outlives it.
        const auto restore = qScopeGuard([&tmp] { tmp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", tmp); });
        qputenv("TMPDIR", QFile::encodeName(notAFolder.fileName()));
        // The open quote would be named as damage if QSettings could be asked, so "none" below can
        // only come from not judging. No other row uses these bytes.
        const gui::controller::IniJudgement judged = gui::controller::judgeIni("[paths]\nnot judged before=\"x\n");
        QVERIFY(!judged.judged);
        QCOMPARE(shown(judged.damage), QStringLiteral("none"));
    }

    // A key shown in the log or a box: its control characters escaped, nothing drawn raw.
    void visibleKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain")             << "paths/datadir"                 << "paths/datadir";
        // Joined from pieces, because a QString made from a plain string would end at the zero.
        QTest::newRow("a zero")            << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << "a\\x00b";
        QTest::newRow("a line end and a tab") << "a\nb\tc"                    << "a\\x0ab\\x09c";
        QTest::newRow("beyond ASCII")      << "M\u00fcller \u00b5"            << "M\u00fcller \u00b5";
        QTest::newRow("a C1 control")      << "a\u0085b"                      << "a\\x85b";
    }

    void visibleKey()
    {
        QFETCH(QString, key);
        // This variable hides the helper function of the same name for the rest of the slot.
        QFETCH(QString, shown);
        QCOMPARE(gui::controller::visibleKey(key), shown);
    }
};

// No application object is made, so the tests here can use only those parts of Qt that work
// without one.
QTEST_APPLESS_MAIN(TestIniDamage)
#include "test_inidamage.moc"
