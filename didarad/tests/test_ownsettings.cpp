// The entries of the instruments' own settings in the program's settings file: one per
// instrument whatever its identification holds, each read back as it was kept by another reading
// of the file; and the two keys of a former version taken over once.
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

QString shown(const std::optional<QByteArray>& record)
{
    return record ? QString::fromLatin1(*record) : QStringLiteral("-");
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
        for (qsizetype i = 0; i < identifications.size(); ++i)
            QCOMPARE(QByteArray::fromHex(read.value(ownsettings::key(identifications.at(i))).toString().toLatin1()), recordOf(i));

        // Given back, an entry goes alone.
        ownsettings::forget(identifications.first());
        QVERIFY(!ownsettings::owedTo(identifications.first()));
        for (qsizetype i = 1; i < identifications.size(); ++i)
            QCOMPARE(ownsettings::owedTo(identifications.at(i)), std::optional(recordOf(i)));
    }

    // The instrument "A" of the former keys; "-" for a key that is not there. What A's entry holds
    // afterwards, and that the former keys are gone.
    void formerEntry_data()
    {
        QTest::addColumn<QString>("instrument");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("entry"); // before
        QTest::addColumn<QString>("kept");
        // row                                          instrument  record     entry     kept
        QTest::newRow("no former keys")                 << "-"      << "-"     << "-"    << "-";
        QTest::newRow("owed by the former version")     << "A"      << "6162"  << "-"    << "ab";
        QTest::newRow("given back by the former version") << ""     << ""      << "-"    << "-";
        QTest::newRow("an entry of its own already")    << "A"      << "6162"  << "6364" << "cd";
        QTest::newRow("killed between the two writes")  << "A"      << "-"     << "-"    << "";
    }

    void formerEntry()
    {
        QFETCH(QString, instrument);
        QFETCH(QString, record);
        QFETCH(QString, entry);
        QFETCH(QString, kept);
        setOrRemove(formerInstrumentKey, instrument);
        setOrRemove(formerRecordKey, record);
        if (entry != QLatin1String("-"))
            ownsettings::keep(QStringLiteral("A"), QByteArray::fromHex(entry.toLatin1()));

        ownsettings::adoptFormerEntry();
        QCOMPARE(shown(ownsettings::owedTo(QStringLiteral("A"))), kept);
        QVERIFY(!testsupport::app()->settingValue(formerInstrumentKey).isValid());
        QVERIFY(!testsupport::app()->settingValue(formerRecordKey).isValid());
        ownsettings::adoptFormerEntry();
        QCOMPARE(shown(ownsettings::owedTo(QStringLiteral("A"))), kept);
    }
};

QVN_GUITEST_MAIN_AS(TestOwnSettings, didarad::applicationInfo())
#include "test_ownsettings.moc"
