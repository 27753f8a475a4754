// The settings file's bytes judged as QSettings reads them: what it reads whole is no damage,
// whatever an editor made of it; what it cannot read is named with its line, and the lines that
// hold it are what is left out of the reading.
#include "gui/controller/src/inidamage.h"
#include "gui/common/tests/filetestsupport.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using gui::controller::IniDamage;

namespace {

// "none", or "<kind> <line>" as the rows name it.
QString shown(const std::optional<IniDamage>& damage)
{
    if (!damage)
        return QStringLiteral("none");
    static const char* const kinds[] = {"no bytes", "control", "not UTF-8", "not a setting", "open quotes",
                                        "no ]", "more after ]", "Qt"};
    return QStringLiteral("%1 %2").arg(QLatin1String(kinds[damage->kind])).arg(damage->line);
}

// Every key QSettings reads of the bytes, as "key=value", in key order.
QStringList readByQt(const QByteArray& bytes)
{
    static int number = 0;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("read%1.ini").arg(++number));
    if (!testsupport::writeFileContents(path, bytes))
        return {QStringLiteral("<not written>")};
    const QSettings settings(path, QSettings::IniFormat);
    QStringList values;
    for (const QString& key : settings.allKeys())
        values << QStringLiteral("%1=%2").arg(key, settings.value(key).toString());
    return values;
}

} // namespace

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
        QTest::newRow("# comment with =")         << QByteArray("[paths]\n# datadir=/old\ndatadir=/x\n")     << "/x";
        QTest::newRow("; comment")                << QByteArray("; lab PC 3\n[paths]\ndatadir=/x\n")         << "/x";
        QTest::newRow("; after a value")          << QByteArray("[paths]\ndatadir=/x ; moved\n")             << "/x";
        QTest::newRow("; comment in Latin-1")     << QByteArray("; M\xfcller's PC\n[paths]\ndatadir=/x\n")   << "/x";
        QTest::newRow("CRLF")                     << QByteArray("[paths]\r\ndatadir=/x\r\n")                 << "/x";
        QTest::newRow("CR")                       << QByteArray("[paths]\rdatadir=/x\r")                     << "/x";
        QTest::newRow("byte-order mark")          << QByteArray("\xef\xbb\xbf[paths]\ndatadir=/x\n")         << "/x";
        QTest::newRow("Notepad: BOM, CRLF, no end") << QByteArray("\xef\xbb\xbf# lab\r\n[paths]\r\ndatadir=/x") << "/x";
        QTest::newRow("blanks around =")          << QByteArray("[paths]\ndatadir = /x\n")                   << "/x";
        QTest::newRow("indented, blank lines")    << QByteArray("\n  [paths]\n\n\tdatadir=/x\n\n")           << "/x";
        QTest::newRow("umlaut, as Qt 6 writes")   << QByteArray("[paths]\ndatadir=/M\xc3\xbcller\n")         << "/M\u00fcller";
        QTest::newRow("umlaut, as Qt 5 writes")   << QByteArray("[paths]\ndatadir=/M\\x00fcller\n")          << "/M\u00fcller";
        QTest::newRow("only comments")            << QByteArray("# nothing yet\n")                            << "";
    }

    void editedByHand()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, datadir);
        QCOMPARE(shown(gui::controller::iniDamage(bytes)), QStringLiteral("none"));
        const QStringList read = readByQt(bytes);
        QCOMPARE(read.filter(QStringLiteral("paths/datadir=")), datadir.isEmpty() ? QStringList() : QStringList{"paths/datadir=" + datadir});
        QCOMPARE(gui::controller::withoutDamagedLines(bytes), bytes);
    }

    // What QSettings cannot read, or reads other than written: the first of it, with its line.
    void damage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("damage");
        // row                                 bytes                                                  damage
        QTest::newRow("no bytes")              << QByteArray()                                        << "no bytes 0";
        QTest::newRow("a crash's zeros")       << QByteArray(64, '\0')                                << "control 1";
        QTest::newRow("zeros after settings")  << QByteArrayLiteral("[paths]\ndatadir=/x\n\0\0\0")       << "control 3";
        QTest::newRow("Latin-1 value")         << QByteArray("[paths]\ndatadir=/M\xfcller\n")         << "not UTF-8 2";
        QTest::newRow("Latin-1 value, CRLF")   << QByteArray("# lab\r\n[paths]\r\ndatadir=/M\xfcller\r\n") << "not UTF-8 3";
        QTest::newRow("Latin-1 value, CR")     << QByteArray("# lab\r[paths]\rdatadir=/M\xfcller\r")  << "not UTF-8 3";
        QTest::newRow("a character cut in two") << QByteArray("[paths]\ndatadir=/M\xc3")              << "not UTF-8 2";
        QTest::newRow("a line of text")        << QByteArray("[paths]\nwhere is it\ndatadir=/x\n")    << "not a setting 2";
        QTest::newRow("cut in a key")          << QByteArray("[paths]\ndatadir=/x\nlan")              << "not a setting 3";
        QTest::newRow("quotes open")           << QByteArray("[paths]\ndatadir=\"/x\n[settings]\n")   << "open quotes 2";
        QTest::newRow("a group without ]")     << QByteArray("[paths\ndatadir=/x\n")                  << "no ] 1";
        QTest::newRow("more after a group")    << QByteArray("# lab\n[paths] datadir=/x\n")           << "more after ] 2";
        QTest::newRow("the first of two")      << QByteArray("[paths\nwhere\n")                       << "no ] 1";
    }

    void damage()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, damage);
        QCOMPARE(shown(gui::controller::iniDamage(bytes)), damage);
    }

    // Left out of the reading: the lines whose damage reaches a group's name, a key or a value;
    // what QSettings reads of the rest is what the bytes hold undamaged.
    void damagedLinesLeftOut_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("read");
        // row                           bytes                                                            read
        QTest::newRow("a Latin-1 value") << QByteArray("[paths]\ndatadir=/M\xfcller\nx=1\n")             << QStringList{"paths/x=1"};
        QTest::newRow("zeros in a value") << QByteArrayLiteral("[a]\nb=1\0\0\nc=2\n")                        << QStringList{"a/c=2"};
        QTest::newRow("a Latin-1 group") << QByteArray("[M\xfcller]\nx=1\n[a]\ny=2\n")                   << QStringList{"a/y=2", "x=1"};
        QTest::newRow("quotes open")     << QByteArray("[a]\nb=1\nc=\"2\nd=3\n")                           << QStringList{"a/b=1"};
        QTest::newRow("a line of text stays") << QByteArray("[a]\nwhere\nb=1\n")                          << QStringList{"a/b=1"};
    }

    void damagedLinesLeftOut()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, read);
        QCOMPARE(readByQt(gui::controller::withoutDamagedLines(bytes)), read);
    }
};

QTEST_APPLESS_MAIN(TestIniDamage)
#include "test_inidamage.moc"
