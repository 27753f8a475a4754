// The measuring-ranges form against the instrument simulator, and against records handed to its
// model directly where the instrument cannot give them.
#include "didarad/view/src/rangesformhandler.h"
#include "gui/com/tests/simulatorprocess.h"
#include "gui/common/tests/logcheck.h"
#include "gui/controller/src/comcontroller.h"
#include "gui/controller/src/guiapplication.h"
#include "gui/measurand/src/imeasurandvalidator.h"
#include "gui/measurand/src/measurandvalidatorfactory.h"
#include "gui/model/src/comadapter.h"
#include "gui/model/src/timestamphandlerfactory.h"
#include "gui/model/tests/modeltestsupport.h"
#include "gui/uitools/src/formloader.h"
#include "gui/uitools/tests/guitestmain.h"
#include "gui/uitools/tests/testdoor.h"
#include "gui/view/widget/src/busyinfo.h"
#include "gui/view/widget/src/percentbar.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <csignal>
#include <limits>
#include <memory>

using didarad::view::RangesFormHandler;
using gui::common::ConfigVariant;
using gui::common::TarvoP7;
using gui::view::BusyInfo;
using gui::view::PercentBar;

namespace {

const QList<float> voltageRanges{15, 30, 60, 150, 300, 600};
const QList<float> currentRanges{0.005f, 0.01f, 0.02f, 0.05f, 0.1f, 0.2f, 0.5f, 1, 2, 5, 10, 20};

// Opens update() to records handed over without polling.
class Probe : public RangesFormHandler
{
public:
    using RangesFormHandler::RangesFormHandler;
    using RangesFormHandler::update;
};

// The form, its handler and the model the handler made.
template <typename Handler = RangesFormHandler>
struct Fixture
{
    Fixture()
        : form(gui::uitools::loadForm(
            gui::controller::GuiApplication::instance()->pathInApplicationDir(QStringLiteral("dialogs/rangesform.ui")),
            QStringLiteral("rangesForm")))
        , handler(form.get(), nullptr, door)
    {
        std::unique_ptr<gui::measurand::IMeasurandValidator> validator(
            gui::measurand::MeasurandValidatorFactory::create(TarvoP7));
        model = handler.createModel(validator.get(), QSharedPointer<gui::model::ITimestampHandler>(
                                                         gui::model::TimestampHandlerFactory::create(TarvoP7)));
    }

    QComboBox* comboBox(char quantity) const
    {
        return form->findChild<QComboBox*>(QStringLiteral("%1RangeComboBox").arg(QLatin1Char(quantity)));
    }
    PercentBar* bar(char quantity) const
    {
        return form->findChild<PercentBar*>(QStringLiteral("%1OvrBar").arg(QLatin1Char(quantity)));
    }
    QStringList items(char quantity) const
    {
        QStringList texts;
        for (int i = 0; i < comboBox(quantity)->count(); ++i)
            texts << comboBox(quantity)->itemText(i);
        return texts;
    }
    // Picks the item as the operator does.
    void pick(char quantity, int index)
    {
        comboBox(quantity)->setCurrentIndex(index);
        emit comboBox(quantity)->activated(index);
    }
    auto configModel() const { return model.objectCast<gui::model::ConfigurationModel>(); }

    // A record of the six measurands, handed over as the instrument's reply.
    void hand(float urng, float irng, float ovru, float ovri, const QList<float>& uils = voltageRanges,
              const QList<float>& iils = currentRanges)
    {
        QByteArray bytes;
        auto put = [&bytes](float v) { bytes.append(reinterpret_cast<const char*>(&v), sizeof v); };
        for (float v : {urng, irng, ovru, ovri})
            put(v);
        for (const QList<float>* list : {&uils, &iils}) {
            put(float(list->size()));
            for (float v : *list)
                put(v);
        }
        emit model->dataArrived(++timestamp, bytes);
    }

    std::unique_ptr<QWidget> form;
    testsupport::TestDoor door;
    Handler handler;
    gui::model::PModel model;
    int64_t timestamp = 0;
};

// The simulator, whose range usage is 49.5 % for voltage and 49.49 % for current, and a
// controller connected to it with the form's model registered.
struct Instrument
{
    bool start(Fixture<>& fixture, const QStringList& options)
    {
        const QString profile = folder.filePath(QStringLiteral("usage.csv"));
        QFile file(profile);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("ts,ovru,ovri\n0,49.5,49.49\n");
        file.close();
        if (!simulator.start(QStringLiteral("local"),
                             QStringList{"--model", "TarvoP7", "--rate", "50", "--profile", profile} + options))
            return false;
        controller.setupCommunication(*simulator.parameters());
        controller.addModel(QStringLiteral("rangesModel"), fixture.model);
        return true;
    }

    // Started, polled, and the form filled from the first record.
    bool startPolling(Fixture<>& fixture, const QStringList& options)
    {
        if (!start(fixture, options))
            return false;
        fixture.handler.start();
        return QTest::qWaitFor([&] { return fixture.items('i').size() == 12; }, 5000);
    }

    void pause() { ::kill(pid_t(simulator.process().processId()), SIGSTOP); }
    void resume() { ::kill(pid_t(simulator.process().processId()), SIGCONT); }

    QTemporaryDir folder;
    SimulatorProcess simulator;
    gui::controller::ComController controller;
};

const QStringList voltageTexts{" 15.0000  V", " 30.0000  V", " 60.0000  V", " 150.000  V", " 300.000  V", " 600.000  V"};

const QString stillSending = QStringLiteral(
    "The measuring ranges could not be changed:\nThe instrument still sends the values measured before the change, "
    "longer than the program waits for them: its output lags too far behind its answers. Please wait until it has "
    "sent them, then choose the ranges again.");

// The P7's one stream, held for the last records of a continuous query another model stopped
// before any of them came: for the longest lag and quiet.
void holdTheStream(testsupport::TestAdapter& adapter, testsupport::RecordingModel& stopped)
{
    adapter.startFetching(&stopped, "actn;p?");
    adapter.stopFetching(&stopped);
    adapter.deregisterModel(&stopped);
    adapter.processLine(0, "1");
    adapter.processLine(0, "1");
}

} // namespace

class TestRangesFormHandler : public QObject
{
    Q_OBJECT

private slots:
    void followsTheInstrument()
    {
        if (!SimulatorProcess::available())
            QSKIP("the simulator is not built");
        Fixture fixture;
        Instrument instrument;
        QVERIFY(instrument.start(fixture, {}));
        fixture.handler.start();
        // Nothing before the first record.
        QCOMPARE(fixture.comboBox('u')->count(), 0);
        QCOMPARE(fixture.bar('u')->value(), 0);
        QTRY_COMPARE(fixture.items('u'), voltageTexts);
        QCOMPARE(fixture.comboBox('u')->currentText(), QStringLiteral(" 300.000  V"));
        QCOMPARE(fixture.items('i').size(), 12);
        QCOMPARE(fixture.comboBox('i')->currentText(), QStringLiteral(" 50.0000 mA"));
        QCOMPARE(fixture.bar('u')->value(), 50);
        QCOMPARE(fixture.bar('i')->value(), 49);
    }

    // Only the current range is picked; both go out, voltage first, and the instrument reads both
    // back. Records arriving meanwhile do not move the form.
    void changeSendsBothRanges()
    {
        if (!SimulatorProcess::available())
            QSKIP("the simulator is not built");
        Fixture fixture;
        Instrument instrument;
        QVERIFY(instrument.startPolling(fixture, {}));
        QSignalSpy complete(fixture.configModel().data(), &gui::model::ConfigurationModel::configComplete);
        fixture.pick('i', 6);
        QVERIFY(fixture.form->findChild<BusyInfo*>());
        QCOMPARE(fixture.configModel()->configValues(),
                 (QList<ConfigVariant>{ConfigVariant(300.0f), ConfigVariant(0.5f)}));
        fixture.hand(15, 20, 5, 5, {15, 30}, {20});
        QCOMPARE(fixture.items('u'), voltageTexts);
        QCOMPARE(fixture.bar('u')->value(), 50);
        QVERIFY(complete.wait(60000));
        QVERIFY(!fixture.configModel()->lastConfigFailed());
        QTRY_VERIFY(!fixture.form->findChild<BusyInfo*>());
        QTRY_COMPARE(fixture.comboBox('i')->currentText(), QStringLiteral(" 500.000 mA"));
        QCOMPARE(fixture.comboBox('u')->currentText(), QStringLiteral(" 300.000  V"));
        QCOMPARE(fixture.items('u'), voltageTexts);
    }

    // The simulator stores the first setting of the connection wrongly: the failure names the
    // voltage range, which went out first although only the current range was picked.
    void failedChangeShownAndPollingResumed()
    {
        if (!SimulatorProcess::available())
            QSKIP("the simulator is not built");
        Fixture fixture;
        Instrument instrument;
        QVERIFY(instrument.startPolling(fixture, {"--fault", "readback-mismatch"}));
        testsupport::ModalAnswer box(QMessageBox::Ok);
        fixture.pick('i', 6);
        QVERIFY(box.wait(60000));
        QCOMPARE(box.title(), QStringLiteral("Configure measuring ranges"));
        QCOMPARE(box.text(), QStringLiteral("The measuring ranges could not be changed:\n"
                                            "The instrument did not take them. Please choose the ranges again; the "
                                            "log (Extras > Show log) names the setting it refused."));
        QTRY_VERIFY(!fixture.form->findChild<BusyInfo*>());
        // Polling once again: one bar value per record.
        QSignalSpy records(fixture.model.data(), &gui::model::IModel::dataArrived);
        QSignalSpy shown(fixture.bar('i'), &PercentBar::valueChanged);
        QTRY_VERIFY(records.count() >= 3);
        QCOMPARE(shown.count(), records.count());
        QVERIFY(fixture.model->isFetching());
    }

    // The instrument does not confirm a change in time: the change is given up, so that the next
    // one, once the instrument answers again, goes through and polling resumes.
    void changeWithoutAnswerEnds()
    {
        if (!SimulatorProcess::available())
            QSKIP("the simulator is not built");
        Fixture fixture;
        Instrument instrument;
        fixture.handler.setChangeTimeLimit(300);
        QVERIFY(instrument.startPolling(fixture, {}));
        // The stream the change held is not given back while the instrument hangs.
        const QSharedPointer<gui::model::ComAdapter> adapter = instrument.controller.comAdapter();
        adapter->setReleaseTimeout(300);
        instrument.pause();
        testsupport::ModalAnswer box(QMessageBox::Ok);
        fixture.pick('u', 5);
        QVERIFY(box.wait(60000));
        QCOMPARE(box.text(), QStringLiteral("The measuring ranges could not be changed:\n"
                                            "The instrument did not confirm them in time. Please check that it is "
                                            "switched on and connected, then choose the ranges again."));
        QVERIFY(!fixture.form->findChild<BusyInfo*>() || !fixture.form->findChild<BusyInfo*>()->isVisible());

        instrument.resume();
        // The next change waits for the records polled before it, which a busy machine delivers
        // later than the short limit above allows.
        adapter->setReleaseTimeout(60000);
        fixture.handler.setChangeTimeLimit(60000);
        QSignalSpy complete(fixture.configModel().data(), &gui::model::ConfigurationModel::configComplete);
        fixture.pick('u', 3);
        QVERIFY(complete.wait(60000));
        QVERIFY(!fixture.configModel()->lastConfigFailed());
        QTRY_VERIFY(fixture.model->isFetching());
        QTRY_COMPARE(fixture.comboBox('u')->currentText(), QStringLiteral(" 150.000  V"));
    }

    // The polled records trail the instrument's answers: a change goes out once those polled
    // before it have come. When its time limit passes while they still come, the box says so, not
    // that the instrument may be switched off.
    void changeLimitPassesWhileRecordsStillCome()
    {
        if (!SimulatorProcess::available())
            QSKIP("the simulator is not built");
        Fixture fixture;
        Instrument instrument;
        QVERIFY(instrument.startPolling(fixture, {"--stream-delay", "2000"}));
        // Shorter than the lag, which the hold lasts at least.
        fixture.handler.setChangeTimeLimit(1000);
        testsupport::ModalAnswer box(QMessageBox::Ok);
        fixture.pick('u', 3);
        QVERIFY(box.wait(60000));
        QCOMPARE(box.text(), stillSending);
    }

    // After a hold that ended at the longest lag before any record of its query came, a record of
    // that query comes in place of the change's answer: the box names it, not a setting refused.
    void lateRecordInPlaceOfTheAnswer()
    {
        Fixture<Probe> fixture;
        fixture.hand(300, 0.05f, 50, 50);
        fixture.handler.update();
        testsupport::TestAdapter adapter(QSharedPointer<gui::com::IStreamIdManager>(new gui::com::StreamIdManagerP7));
        testsupport::RecordingModel stopped(TarvoP7);
        QSignalSpy freed(&adapter, &gui::model::ComAdapter::streamFreed);
        holdTheStream(adapter, stopped);
        QVERIFY(freed.wait(gui::model::ComAdapter::maximumLagMs + gui::model::ComAdapter::maximumQuietMs + 60000));
        fixture.model->setComAdapter(&adapter);
        testsupport::ModalAnswer box(QMessageBox::Ok);
        fixture.pick('u', 3);
        // A record of another query's measurands, which these cannot be read from.
        adapter.processLine(0, testsupport::record(1, QByteArray(7, '\0')));
        QVERIFY(box.wait(60000));
        QCOMPARE(box.text(), stillSending);
    }

    // The program ends while a change waits for the stream: nothing failed, and nothing is shown
    // or logged as if it had; the form is free again.
    void programEndsDuringAChange()
    {
        Fixture<Probe> fixture;
        fixture.hand(300, 0.05f, 50, 50);
        fixture.handler.update();
        testsupport::TestAdapter adapter(QSharedPointer<gui::com::IStreamIdManager>(new gui::com::StreamIdManagerP7));
        testsupport::RecordingModel stopped(TarvoP7);
        holdTheStream(adapter, stopped);
        fixture.model->setComAdapter(&adapter);
        fixture.door.shut = true;
        testsupport::LogLines log;
        QTimer::singleShot(0, fixture.form.get(), [&fixture] {
            QTimer::singleShot(50, [] { QCoreApplication::exit(0); });
            fixture.pick('u', 3);
        });
        QCOMPARE(QCoreApplication::exec(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(fixture.door.refused, QStringList());
        QCOMPARE(log.count(QStringLiteral("measuring ranges not")), 0);
        QCOMPARE(log.count(QStringLiteral("was given up: the program ends")), 1);
        QVERIFY(!fixture.form->findChild<BusyInfo*>() || !fixture.form->findChild<BusyInfo*>()->isVisible());
    }

    void usageOnTheBar_data()
    {
        QTest::addColumn<float>("usage");
        QTest::addColumn<int>("shown");
        const float inf = std::numeric_limits<float>::infinity();
        QTest::newRow("half up") << 49.5f << 50;
        QTest::newRow("below half") << 49.49f << 49;
        QTest::newRow("nan") << std::nanf("") << 0;
        QTest::newRow("+inf") << inf << 100;
        QTest::newRow("-inf") << -inf << 0;
        QTest::newRow("huge") << 3e38f << 100;
        QTest::newRow("negative") << -1e30f << 0;
    }

    void usageOnTheBar()
    {
        QFETCH(float, usage);
        QFETCH(int, shown);
        Fixture<Probe> fixture;
        fixture.hand(300, 0.05f, usage, 50);
        fixture.handler.update();
        QCOMPARE(fixture.bar('u')->value(), shown);
        QCOMPARE(fixture.bar('i')->value(), 50);
    }

    // The dialog may go before its handler while records still come.
    void recordAfterTheFormHasGone()
    {
        Fixture<Probe> fixture;
        fixture.form.reset();
        fixture.hand(300, 0.05f, 50, 50);
        fixture.handler.update();
    }

    // Once nobody is there to answer (the window's door is shut), a change that fails shows no
    // box: the door hears what it would have said.
    void failedChangeThroughAShutDoor()
    {
        Fixture<Probe> fixture;
        fixture.hand(300, 0.05f, 50, 50);
        fixture.handler.update();
        fixture.door.shut = true;
        testsupport::ModalAnswer box(QMessageBox::Ok);
        // Not registered with a controller, the model refuses to send.
        fixture.pick('i', 3);
        QTRY_COMPARE(fixture.door.refused.size(), 1);
        QCOMPARE(fixture.door.refused.first(), QStringLiteral("QMessageBox 'Configure measuring ranges': The measuring ranges "
                                                              "could not be changed:\nThey could not be sent to the "
                                                              "instrument. Please close this dialog and open it again; the "
                                                              "log (Extras > Show log) holds the details."));
        QVERIFY(!box.answered());
    }

    // What goes out for the voltage when the operator picks a current range: the picked item, or
    // the range in use when nothing is selected or the list shown is longer than the newest one.
    void voltageSent_data()
    {
        QTest::addColumn<float>("inUse");
        QTest::addColumn<int>("select");
        QTest::addColumn<float>("sent");
        QTest::newRow("selected") << 300.0f << 2 << 60.0f;
        QTest::newRow("in use matches no item") << 123.0f << -2 << 123.0f;
        QTest::newRow("beyond a shorter list") << 300.0f << 7 << 300.0f;
    }

    void voltageSent()
    {
        QFETCH(float, inUse);
        QFETCH(int, select);
        QFETCH(float, sent);
        Fixture<Probe> fixture;
        fixture.hand(inUse, 0.05f, 50, 50);
        fixture.handler.update();
        QCOMPARE(fixture.comboBox('u')->currentIndex(), inUse == 123.0f ? -1 : 4);
        if (select >= int(voltageRanges.size())) {
            fixture.comboBox('u')->addItems({"a", "b"});
            fixture.comboBox('u')->setCurrentIndex(select);
        } else if (select >= 0) {
            fixture.comboBox('u')->setCurrentIndex(select);
        }
        // Not registered with a controller, the model refuses to send; the values are its own.
        QSignalSpy log(gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded);
        testsupport::ModalAnswer box(QMessageBox::Ok);
        fixture.pick('i', 3);
        QVERIFY(box.wait());
        QCOMPARE(box.text(), QStringLiteral("The measuring ranges could not be changed:\nThey could not be sent to the "
                                            "instrument. Please close this dialog and open it again; the log (Extras > "
                                            "Show log) holds the details."));
        const QStringList warnings = testsupport::loggedMessages(log, QStringLiteral("Warning"));
        QVERIFY2(warnings.filter(QStringLiteral("measuring ranges not changed: ")).value(0).endsWith(QLatin1String("no registered com adapter")),
                 qPrintable(warnings.join(QLatin1Char('\n'))));
        QCOMPARE(fixture.configModel()->configValues(), (QList<ConfigVariant>{ConfigVariant(sent), ConfigVariant(0.05f)}));
        QVERIFY(!fixture.form->findChild<BusyInfo*>() || !fixture.form->findChild<BusyInfo*>()->isVisible());
    }
};

QVN_GUITEST_MAIN(TestRangesFormHandler)
#include "test_rangesformhandler.moc"
