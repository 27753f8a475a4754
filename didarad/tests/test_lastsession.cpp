// What the end of a session leaves for the next start, as the settings file holds it: reading it
// writes nothing; a former version's list of kept files is taken over once, at the start.
#include "didarad/tests/mainwindowtestsupport.h"
#include "gui/common/tests/filetestsupport.h"
#include "gui/uitools/tests/guitestmain.h"

#include "didarad/src/buildinfo.h"
#include "didarad/src/lastsession.h"

#include <QSettings>
#include <QtTest>

namespace lastsession = didarad::lastsession;

namespace {

const QString formerListKey = QStringLiteral("keptTestInformation");

QString settingsFile()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                     QCoreApplication::applicationName())
        .fileName();
}

// "<file>" of each kept item, "<file> of <recording>" where the recording is known, in order.
QStringList shown(const QList<lastsession::Item>& items)
{
    QStringList texts;
    for (const lastsession::Item& item : items)
        texts << (item.recording.isEmpty() ? item.file : QStringLiteral("%1 of %2").arg(item.file, item.recording));
    texts.sort();
    return texts;
}

} // namespace

class TestLastSession : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        testsupport::app()->removeSetting(QStringLiteral("lastSession"));
        testsupport::app()->removeSetting(formerListKey);
    }

    // The former list and the items noted before; what the start names after taking it over.
    void formerList_data()
    {
        QTest::addColumn<QStringList>("former"); // empty: no list
        QTest::addColumn<QStringList>("noted");  // kept copies of "/r.tvr"
        QTest::addColumn<QStringList>("named");
        // row                          former                    noted            named
        QTest::newRow("no list")        << QStringList()          << QStringList{"/a"} << QStringList{"/a of /r.tvr"};
        QTest::newRow("a list")         << QStringList{"/a", "/b"} << QStringList()     << QStringList{"/a", "/b"};
        QTest::newRow("named already")  << QStringList{"/a", "/b"} << QStringList{"/a"} << QStringList{"/a of /r.tvr", "/b"};
        QTest::newRow("an empty name")  << QStringList{"", "/b"}   << QStringList()     << QStringList{"/b"};
    }

    void formerList()
    {
        QFETCH(QStringList, former);
        QFETCH(QStringList, noted);
        QFETCH(QStringList, named);
        if (!former.isEmpty())
            testsupport::setSetting(formerListKey, former);
        for (const QString& file : noted)
            QVERIFY(lastsession::note(lastsession::Kind::TestInformationKept, file, QStringLiteral("/r.tvr")));

        // Read, nothing is written.
        const QByteArray before = testsupport::fileContents(settingsFile());
        lastsession::items();
        QCOMPARE(testsupport::fileContents(settingsFile()), before);

        lastsession::adoptFormerList();
        QVERIFY(!testsupport::app()->settingValue(formerListKey).isValid());
        QCOMPARE(shown(lastsession::items()), named);
        lastsession::adoptFormerList();
        QCOMPARE(shown(lastsession::items()), named);
    }
};

QVN_GUITEST_MAIN_AS(TestLastSession, didarad::applicationInfo())
#include "test_lastsession.moc"
