// The program's settings file as a lab meets it: shared by two copies of the program, each with
// an instrument of its own, the program killed just after it saved an instrument's own settings,
// and settings kept by a former version. The program itself runs as a user starts it (lab.h's
// UserProgram); the former version's settings meet the real window.
#include "didarad/tests/instrumentprobe.h"
#include "didarad/tests/mainwindowtestsupport.h"
#include "tests/e2e/lab.h"
#include "gui/com/tests/simulatorprocess.h"
#include "gui/uitools/tests/guitestmain.h"

#include "didarad/src/buildinfo.h"
#include "gui/common/src/tarvotypes.h"
#include "gui/controller/src/comcontroller.h"
#include "gui/model/src/configurationmodel.h"

#include <QFile>
#include <QtTest>

#include <unistd.h>

using e2e::comesWithinMs;
using e2e::ownSettings;
using e2e::UserProgram;
using testsupport::ModalAnswer;
using testsupport::Probe;

namespace {

// An identification whose serial number holds what a settings key must not: group separators,
// INI syntax, blanks, a character beyond ASCII.
const QString oddIdentification = QStringLiteral("QVN,TarvoP7,B/7\\[x];y=z #1 \u00b5,4.2");

// Unlike ownSettings and the test's.
const QList<gui::common::ConfigVariant> otherOwnSettings{
    gui::common::ConfigVariant(int64_t(3)), gui::common::ConfigVariant(int64_t(2)), gui::common::ConfigVariant(int64_t(0)),
    gui::common::ConfigVariant(1.5f)};

const QString notRestored = QStringLiteral("were not restored");
const QString connected = QStringLiteral("[Info] Connected device:");
const QString givenBack = QStringLiteral("giving the instrument back the settings saved at an earlier connection");

bool give(const SimulatorProcess& simulator, const QList<gui::common::ConfigVariant>& settings)
{
    Probe probe(*simulator.parameters());
    return probe.write(settings);
}

QStringList heldBy(const SimulatorProcess& simulator)
{
    Probe probe(*simulator.parameters());
    return probe.read();
}

// Ends the program as a logout does and waits for it.
bool endSession(UserProgram& program)
{
    program.process.terminate();
    return program.process.waitForFinished(didarad::MainWindow::configurationWaitMs + comesWithinMs)
        && program.process.exitStatus() == QProcess::NormalExit && program.process.exitCode() == 0;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestSettingsFile : public e2e::LabTests
{
    Q_OBJECT
private slots:
    // Two copies of the program for one user, each with its own instrument, save each one's own
    // settings. Neither tells of the other's instrument or touches its entry: the first one ends
    // and gives its instrument its settings back, the second one is killed right after it saved
    // (so it never gives them back), and the next start with that instrument gives them back.
    void twoCopiesEachWithItsInstrument()
    {
        SimulatorProcess first;
        SimulatorProcess second;
        QVERIFY(first.start(QStringLiteral("local"), {"--model", "TarvoP7"}));
        QVERIFY(second.start(QStringLiteral("local"), {"--model", "TarvoP7", "--idn", oddIdentification}));
        QVERIFY(give(first, ownSettings));
        QVERIFY(give(second, otherOwnSettings));

        UserProgram one(first);
        QVERIFY(one.start());
        UserProgram two(second, one);
        QVERIFY(two.launch());
        QVERIFY(QTest::qWaitFor([&two] { return two.log().contains(connected) || two.log().contains(notRestored); },
                                comesWithinMs));
        QVERIFY2(!two.log().contains(notRestored), qPrintable(two.log()));
        // Killed at the moment after it saved: what it saved is whole.
        two.process.kill();
        QVERIFY(two.process.waitForFinished(comesWithinMs));

        QVERIFY2(endSession(one), qPrintable(one.log()));
        QVERIFY2(!one.log().contains(notRestored), qPrintable(one.log()));
        QCOMPARE(heldBy(first), Probe::texts(ownSettings));

        // The second instrument meanwhile holds a test's settings, as when a test ran.
        QVERIFY(give(second, testsupport::testSettings(gui::common::TarvoP7)));
        UserProgram three(second, one);
        QVERIFY(three.start());
        QVERIFY2(three.log().contains(givenBack), qPrintable(three.log()));
        QVERIFY2(endSession(three), qPrintable(three.log()));
        QCOMPARE(heldBy(second), Probe::texts(otherOwnSettings));
    }

    // A former version kept one instrument's settings under two keys, and the program was updated
    // before it got them back. They are its own all the same, given back when it connects, also
    // after another instrument came first, and the two keys are gone.
    void formerVersionsEntry_data()
    {
        QTest::addColumn<bool>("anotherFirst");
        QTest::newRow("its instrument") << false;
        QTest::newRow("another instrument first") << true;
    }

    void formerVersionsEntry()
    {
        QFETCH(bool, anotherFirst);
        SimulatorProcess owed;
        QVERIFY(owed.start(QStringLiteral("local"), {"--model", "TarvoP7", "--speed", "600", "--rate", "1"}));
        QString identification;
        QByteArray record;
        {
            // What the former version read from it, then a test's settings in it.
            Probe probe(*owed.parameters());
            QVERIFY(probe.write(ownSettings));
            QCOMPARE(probe.read(), Probe::texts(ownSettings));
            identification = probe.controller.deviceIdn().idn().trimmed();
            record = probe.model->savedRecord();
            QVERIFY(probe.write(testsupport::testSettings(gui::common::TarvoP7)));
        }
        testsupport::setSetting(QStringLiteral("settings/user/saveandrestoreconfig"), true);
        testsupport::setSetting(QStringLiteral("savedConfiguration/instrument"), identification);
        testsupport::setSetting(QStringLiteral("savedConfiguration/record"), QString::fromLatin1(record.toHex()));

        SimulatorProcess other;
        if (anotherFirst) {
            QVERIFY(other.start(QStringLiteral("local"), {"--model", "TarvoP7", "--idn", "QVN,TarvoP7,99077,4.2"}));
            testsupport::rememberDevice(other.parametersElement());
        } else {
            testsupport::rememberDevice(owed.parametersElement());
        }
        // A box nobody armed an answer for fails the test.
        testsupport::ShownWindow window;
        QTRY_VERIFY_WITH_TIMEOUT(window->isConnected(), comesWithinMs);
        QVERIFY(!testsupport::app()->settingValue(QStringLiteral("savedConfiguration/instrument")).isValid());
        QVERIFY(!testsupport::app()->settingValue(QStringLiteral("savedConfiguration/record")).isValid());
        if (anotherFirst) {
            emit window->connectDevice(gui::com::PConnectionParameters(owed.parameters().release()));
            QTRY_VERIFY_WITH_TIMEOUT(window->isConnected()
                                         && window->comController()->deviceIdn().idn().trimmed() == identification,
                                     comesWithinMs);
        }
        QCOMPARE(testsupport::readThrough(window->comController()), Probe::texts(ownSettings));
        QVERIFY(window->close());
        QCOMPARE(heldBy(owed), Probe::texts(ownSettings));
    }
};

QVN_GUITEST_MAIN_AS(TestSettingsFile, didarad::applicationInfo())
#include "test_settingsfile.moc"
