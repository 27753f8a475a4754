// The entries of the instruments' own settings in the program's settings file: one per
// instrument whatever its identification holds, each read back as it was kept by another reading
// of the file, and refused once spoilt; and the two keys of a former version taken over once.
#include "didarad/tests/mainwindowtestsupport.h"
#include "gui/uitools/tests/guitestmain.h"

#include "didarad/src/buildinfo.h"
#include "didarad/src/ownsettings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace ownsettings = didarad::ownsettings;

namespace {

const QString formerInstrumentKey = QStringLiteral("savedConfiguration/instrument");
const QString formerRecordKey = QStringLiteral("savedConfiguration/record");

QByteArray recordOf(qsizetype index)
{
    return QByteArray("record ") + QByteArray::number(index) + QByteArray("\0\xff", 2);
}

// "-" for a key that is not there.
void setOrRemove(const QString& key, const QString& value)
{
    if (value == QLatin1String("-"))
        testsupport::app()->removeSetting(key);
    else
        testsupport::setSetting(key, value);
}

// "-" for no entry, "damaged" for one that is not whole.
QString shown(const ownsettings::Entry& entry)
{
    if (!entry.exists)
        return QStringLiteral("-");
    return entry.record ? QString::fromLatin1(*entry.record) : QStringLiteral("damaged");
}

} // namespace

class TestOwnSettings : public QObject
{
    Q_OBJECT
private slots:
    void init() { testsupport::app()->removeSetting(QStringLiteral("savedConfiguration")); }

    void keptWhole_data()
    {
        QTest::addColumn<QStringList>("identifications");
        QTest::newRow("one") << QStringList{"QVN,TarvoP7,000123,4.2"};
        QTest::newRow("group separators") << QStringList{"QVN,TarvoP7,a/b,4.2", "QVN,TarvoP7,a\\b,4.2", "QVN,TarvoP7,a//b,4.2",
                                                         "/QVN,TarvoP7,1,4.2/"};
        QTest::newRow("INI syntax") << QStringList{"QVN,TarvoP7,[x],4.2", "QVN,TarvoP7,x=y;z #c,4.2", "QVN,TarvoP7,\"q\",4.2",
                                                   "[savedConfiguration]"};
        QTest::newRow("escapes alike") << QStringList{"QVN,TarvoP7,a/b,4.2", "QVN,TarvoP7,a_2Fb,4.2", "QVN,TarvoP7,a%2Fb,4.2",
                                                      "QVN,TarvoP7,a_2fb,4.2"};
        QTest::newRow("case") << QStringList{"QVN,TarvoP7,ab,4.2", "QVN,TarvoP7,AB,4.2"};
        QTest::newRow("beyond ASCII") << QStringList{"QVN,TarvoP7,\u00b5,4.2", "QVN,TarvoP7,\u4e2d,4.2", "QVN,TarvoP7,\u00e9,4.2",
                                                     "QVN,TarvoP7,e\u0301,4.2"};
        QTest::newRow("blanks and controls") << QStringList{"QVN, TarvoP7 ,1 2,4.2", "QVN,TarvoP7,\t,4.2", "QVN,TarvoP7,\x7f,4.2"};
        QTest::newRow("long") << QStringList{QStringLiteral("QVN,TarvoP7,%1,4.2").arg(QString(2000, QLatin1Char('9')))};
        QTest::newRow("the former keys' names") << QStringList{"instrument", "record"};
    }

    void keptWhole()
    {
        QFETCH(QStringList, identifications);
        for (qsizetype i = 0; i < identifications.size(); ++i)
            ownsettings::keep(identifications.at(i), recordOf(i));

        // As another copy of the program reads the file.
        const QString fileName = QSettings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                                           QCoreApplication::applicationName())
                                     .fileName();
        QTemporaryDir other;
        const QString copy = other.filePath(QStringLiteral("copy.ini"));
        QVERIFY(QFile::copy(fileName, copy));
        QSettings read(copy, QSettings::IniFormat);
        QCOMPARE(read.status(), QSettings::NoError);
        read.beginGroup(QStringLiteral("savedConfiguration/instruments"));
        QCOMPARE(read.childGroups(), QStringList());
        QCOMPARE(read.childKeys().size(), identifications.size());
        read.endGroup();
        // The record's digits come before its checksum.
        for (qsizetype i = 0; i < identifications.size(); ++i)
            QCOMPARE(QByteArray::fromHex(
                         read.value(ownsettings::key(identifications.at(i))).toString().section(QLatin1Char('-'), 0, 0).toLatin1()),
                     recordOf(i));

        // Given back, an entry goes alone.
        ownsettings::forget(identifications.first());
        QVERIFY(!ownsettings::owedTo(identifications.first()));
        for (qsizetype i = 1; i < identifications.size(); ++i)
            QCOMPARE(ownsettings::owedTo(identifications.at(i)), std::optional(recordOf(i)));
    }

    // An entry is the record as the program wrote it, or refused (and said why) once anything of
    // it is lost or changed: "%R" is a record as keep() writes it, "%H" its hexadecimal digits
    // alone, as the version before this one wrote them, which are read only once taken over.
    void spoiltEntry_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("taken");
        // row                                 entry            taken
        QTest::newRow("as written")            << "%R"          << true;
        QTest::newRow("digits alone")          << "%H"          << false;
        QTest::newRow("the separator lost")    << "%R:-9"       << false;
        QTest::newRow("a digit lost")          << "%H:1"        << false;
        QTest::newRow("a digit lost, checked") << "%R:1"        << false;
        QTest::newRow("the last digit lost")   << "%R:-1"       << false;
        QTest::newRow("a digit changed")       << "%R:1=3"      << false;
        QTest::newRow("checksum changed")      << "%R:-1=0"     << false;
        QTest::newRow("upper case")            << "616200FF"    << false;
        QTest::newRow("not hexadecimal")       << "61g2"        << false;
        QTest::newRow("blank inside")          << "6162 00ff"   << false;
        QTest::newRow("empty")                 << ""            << false;
        QTest::newRow("no record")             << "-00000000"   << false;
        QTest::newRow("two checksums")         << "%R-00000000" << false;
    }

    void spoiltEntry()
    {
        QFETCH(QString, entry);
        QFETCH(bool, taken);
        const QByteArray record("ab\0\xff", 4);
        ownsettings::keep(QStringLiteral("A"), record);
        const QString written = testsupport::app()->settingValue(ownsettings::key(QStringLiteral("A"))).toString();
        // "<text>:<at>" loses the digit at <at> (from the end when negative), "<text>:<at>=<d>" makes it <d>.
        QString text = entry.section(QLatin1Char(':'), 0, 0);
        text.replace(QStringLiteral("%R"), written).replace(QStringLiteral("%H"), QString::fromLatin1(record.toHex()));
        if (entry.contains(QLatin1Char(':'))) {
            const QString change = entry.section(QLatin1Char(':'), 1);
            int at = change.section(QLatin1Char('='), 0, 0).toInt();
            at = at < 0 ? int(text.size()) + at : at;
            if (change.contains(QLatin1Char('=')))
                text[at] = change.section(QLatin1Char('='), 1).at(0);
            else
                text.remove(at, 1);
            QVERIFY(text != written);
        }
        testsupport::setSetting(ownsettings::key(QStringLiteral("A")), text);
        const ownsettings::Entry read = ownsettings::entryOf(QStringLiteral("A"));
        QVERIFY(read.exists);
        QCOMPARE(read.record, taken ? std::optional(record) : std::nullopt);
        QCOMPARE(read.damage.isEmpty(), taken);
    }

    // The instrument "A" of the former keys; "-" for a key that is not there. A's entry before:
    // a record kept by this version, or "digits <hex>" as the version before wrote it. What A's
    // entry holds afterwards, and that the former keys are gone.
    void formerEntry_data()
    {
        QTest::addColumn<QString>("instrument");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("entry"); // before
        QTest::addColumn<QString>("kept");
        // row                                          instrument  record     entry                     kept
        QTest::newRow("no former keys")                 << "-"      << "-"     << "-"                    << "-";
        QTest::newRow("owed by the former version")     << "A"      << "6162"  << "-"                    << "ab";
        QTest::newRow("given back by the former version") << ""     << ""      << "-"                    << "-";
        QTest::newRow("an entry of its own already")    << "A"      << "6162"  << "6364"                 << "cd";
        QTest::newRow("killed between the two writes")  << "A"      << "-"     << "-"                    << "damaged";
        QTest::newRow("a digit lost since")             << "A"      << "616"   << "-"                    << "damaged";
        QTest::newRow("digits alone")                   << "-"      << "-"     << "digits 6162"          << "ab";
        QTest::newRow("digits alone, a digit lost")     << "-"      << "-"     << "digits 616"           << "damaged";
        QTest::newRow("digits that end in their checksum") << "-"   << "-"     << "digits 61629e83486d"  << "damaged";
        QTest::newRow("digits alone and the former keys") << "A"    << "6364"  << "digits 6162"          << "ab";
    }

    void formerEntry()
    {
        QFETCH(QString, instrument);
        QFETCH(QString, record);
        QFETCH(QString, entry);
        QFETCH(QString, kept);
        setOrRemove(formerInstrumentKey, instrument);
        setOrRemove(formerRecordKey, record);
        if (entry.startsWith(QLatin1String("digits ")))
            testsupport::setSetting(ownsettings::key(QStringLiteral("A")), entry.mid(7));
        else if (entry != QLatin1String("-"))
            ownsettings::keep(QStringLiteral("A"), QByteArray::fromHex(entry.toLatin1()));

        ownsettings::adoptFormerEntry();
        QCOMPARE(shown(ownsettings::entryOf(QStringLiteral("A"))), kept);
        QVERIFY(!testsupport::app()->settingValue(formerInstrumentKey).isValid());
        QVERIFY(!testsupport::app()->settingValue(formerRecordKey).isValid());
        ownsettings::adoptFormerEntry();
        QCOMPARE(shown(ownsettings::entryOf(QStringLiteral("A"))), kept);
    }
};

QVN_GUITEST_MAIN_AS(TestOwnSettings, didarad::applicationInfo())
#include "test_ownsettings.moc"
