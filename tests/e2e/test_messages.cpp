// What the operator is told when the link fails under a running test, in the lab of lab.h: the
// message without the program's source positions, the system's reason, at most 300 characters
// of what the instrument sent; the log keeps the whole text.
#include "didarad/tests/mainwindowtestsupport.h"
#include "tests/e2e/lab.h"
#include "gui/com/tests/simulatorprocess.h"
#include "gui/uitools/tests/guitestmain.h"

#include "didarad/src/buildinfo.h"

#include <QRegularExpression>
#include <QtTest>

using e2e::Lab;
using testsupport::ModalAnswer;

class TestMessages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!SimulatorProcess::available())
            QSKIP("the simulator tarvosim is not built");
    }

    void init() { e2e::resetSettings(); }

    void linkFailsDuringTest_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("stopSimulator");
        QTest::addColumn<QString>("reason"); // the start of the reason the box shows
        QTest::addColumn<bool>("shortened");
        // link    options                                   stop   reason
        QTest::newRow("link closed") << "local" << QStringList{"--fault", "disconnect:40"} << false << "connection lost: "
                                     << false;
        QTest::newRow("serial line hung up") << "pty" << QStringList{} << true << "error in rs232: Input/output error"
                                             << false;
        QTest::newRow("garbage") << "local" << QStringList{"--fault", "garbage:40"} << false << "binary parser error"
                                 << true;
    }

    void linkFailsDuringTest()
    {
        QFETCH(QString, link);
        QFETCH(QStringList, options);
        QFETCH(bool, stopSimulator);
        QFETCH(QString, reason);
        QFETCH(bool, shortened);
        Lab lab;
        QVERIFY(lab.open(QStringList{"--power", "0.3", "--speed", "60"} + options, e2e::Parameters::Short, link));
        ModalAnswer lost([](QWidget* box) {
            // With DIDARAD_SCREENSHOT_DIR set (tools/screenshot.sh): the box as the operator sees it.
            const QString folder = qEnvironmentVariable("DIDARAD_SCREENSHOT_DIR");
            if (!folder.isEmpty())
                box->grab().save(QStringLiteral("%1/lost-%2.png").arg(folder, QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));
            testsupport::modaldetail::clickButtonText(box, QStringLiteral("Close"));
        });
        lab.trigger("actionTest");
        if (stopSimulator) {
            QTRY_VERIFY_WITH_TIMEOUT(lab.shownRows() > 5, e2e::comesWithinMs);
            lab.simulator().stop();
        }
        QVERIFY(lost.wait(e2e::comesWithinMs));
        QCOMPARE(lost.title(), QStringLiteral("Connection to the instrument lost"));
        const QString lead = QStringLiteral("The connection to the instrument was lost:\n");
        QVERIFY2(lost.text().startsWith(lead + reason), qPrintable(lost.text()));
        QVERIFY2(!lost.text().contains(QRegularExpression(QStringLiteral("\\.(cpp|h)\\(\\d+\\)"))), qPrintable(lost.text()));
        const QString note = QStringLiteral(" … (shortened; the log holds the whole text)");
        QCOMPARE(lost.text().endsWith(note), shortened);
        QVERIFY(lost.text().size() <= lead.size() + 300 + note.size());

        // The log has it all, the source position included.
        const QString shown = lost.text().mid(lead.size()).remove(note);
        const QString logged = lab.loggedLine(QStringLiteral("Connection to the instrument lost: "));
        QVERIFY2(logged.contains(QRegularExpression(QStringLiteral("\\w+\\.cpp\\(\\d+\\): ") + QRegularExpression::escape(reason))),
                 qPrintable(logged));
        QVERIFY2(logged.contains(shown), qPrintable(logged));
        if (shortened)
            QVERIFY(logged.mid(logged.indexOf(reason)).size() > 300);
    }
};

QVN_GUITEST_MAIN_AS(TestMessages, didarad::applicationInfo())
#include "test_messages.moc"
