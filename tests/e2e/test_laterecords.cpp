// An instrument whose records trail its answers (the simulator's --stream-delay): each recording
// holds its own test's records and no other's, however long the test ran and whatever the lag, and
// no configuration takes one of them for its answer.
#include "tests/e2e/lab.h"

#include "didarad/view/src/rangesformhandler.h"
#include "gui/file/src/recordfile.h"
#include "gui/model/src/configurationmodel.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using e2e::comesWithinMs;
using e2e::Lab;
using testsupport::ModalAnswer;

namespace {

// What the log says when a test or a configuration went wrong on the way.
const QStringList failures{QStringLiteral("configuration failed"), QStringLiteral("configuring the instrument failed"),
                           QStringLiteral("stream failed"), QStringLiteral("Connection to the instrument lost"),
                           QStringLiteral("parser error"), QStringLiteral("measuring ranges not changed")};
// What the recording says when it drops a row the instrument measured before its test began.
const QString earlierRows = QStringLiteral("for an earlier test");

QString failureIn(const Lab& lab)
{
    for (const QString& failure : failures)
        if (lab.logged(failure) > 0)
            return lab.loggedLine(failure);
    return QString();
}

// Starts a new recording as the operator does and stops it when `length` says: '0' before its
// first record came, 'L' once it came (just past the lag), 'E' once records of an earlier test came
// and were dropped. Empty when it ran so, else what went wrong.
QString runTest(Lab& lab, QChar length)
{
    const int begun = lab.logged(QStringLiteral("Recording (and testing) is beginning"));
    const int verdicts = int(lab.verdicts().size());
    // Ends early when the test went wrong or ended by itself.
    const auto until = [&lab, verdicts](const std::function<bool()>& reached) {
        const auto wrong = [&] { return !failureIn(lab).isEmpty() || int(lab.verdicts().size()) > verdicts; };
        return QTest::qWaitFor([&] { return reached() || wrong(); }, comesWithinMs) && reached();
    };
    {
        ModalAnswer fresh(QStringLiteral("New recording"));
        lab.trigger("actionTest");
        if (!until([&] { return lab.logged(QStringLiteral("Recording (and testing) is beginning")) > begun; }))
            return QStringLiteral("test %1 did not begin: %2").arg(verdicts + 1).arg(failureIn(lab));
        if (verdicts > 0 && !fresh.answered())
            return QStringLiteral("test %1: no choice of a new recording").arg(verdicts + 1);
    }
    e2e::waitPastTheStart();
    if (length == QLatin1Char('L') && !until([&] { return lab.shownRows() > 0; }))
        return QStringLiteral("test %1 got no record: %2").arg(verdicts + 1).arg(failureIn(lab));
    if (length == QLatin1Char('E') && !until([&] { return lab.logged(earlierRows) > 0; }))
        return QStringLiteral("test %1 was not offered records of an earlier one: %2").arg(verdicts + 1).arg(failureIn(lab));
    lab.trigger("actionTest");
    if (!QTest::qWaitFor([&] { return int(lab.verdicts().size()) > verdicts && e2e::idle(lab); }, comesWithinMs))
        return QStringLiteral("test %1 did not stop: %2").arg(verdicts + 1).arg(failureIn(lab));
    return QString();
}

// The recordings in the order the tests made them.
QStringList recordingsOf(const Lab& lab)
{
    QStringList paths;
    for (const QString& line : lab.loggedLines(QStringLiteral("Recording (and testing) is beginning. File='")))
        paths << line.section(QLatin1Char('\''), 1, 1);
    return paths;
}

} // namespace

class TestLateRecords : public e2e::LabTests
{
    Q_OBJECT
private slots:
    void eachRecordingHoldsItsOwnTest_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("tests");  // one letter each, as runTest reads them
        QTest::addColumn<int>("periodMs");   // of the instrument clock
        QTest::addColumn<bool>("withinBound"); // the lag: the hold alone keeps earlier records out
        const QStringList fast{"--speed", "60", "--rate", "10"};
        QTest::newRow("P7 lag 3 s, stopped before its first record, then at once a new one")
            << fast + QStringList{"--stream-delay", "3000"} << "0L" << 100 << true;
        QTest::newRow("P7 lag 1 s, five just past the lag") << fast + QStringList{"--stream-delay", "1000"} << "LLLLL" << 100
                                                            << true;
        QTest::newRow("P7 lag 3 s, one record every 2 s")
            << QStringList{"--speed", "60", "--rate", "0.5", "--stream-delay", "3000"} << "0LL" << 2000 << true;
        QTest::newRow("S1 lag 3 s") << fast + QStringList{"--model", "TarvoS1", "--stream-delay", "3000"} << "0L" << 100
                                    << true;
        // Beyond the bound the stream goes back before the last records come: the next test's
        // recording drops them.
        QTest::newRow("P7 lag 9 s, beyond the bound") << fast + QStringList{"--stream-delay", "9000"} << "0E" << 100 << false;
    }

    void eachRecordingHoldsItsOwnTest()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, tests);
        QFETCH(int, periodMs);
        QFETCH(bool, withinBound);
        Lab lab;
        QVERIFY(lab.open(options));
        const e2e::ConfigurationTimes configured(lab);
        for (QChar length : tests) {
            const QString failed = runTest(lab, length);
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
        }
        QCOMPARE(failureIn(lab), QString());
        QCOMPARE(lab.verdicts().size(), tests.size());
        QVERIFY(lab->comController()->isConnected());

        const QStringList paths = recordingsOf(lab);
        QCOMPARE(paths.size(), tests.size());
        QCOMPARE(configured.times.size(), tests.size());
        bool stoppedBeforeAnyRecord = false;
        for (qsizetype test = 0; test < paths.size(); ++test) {
            const gui::file::RecordFile file(paths.at(test));
            const uint rows = file.numRows();
            if (tests.at(test) == QLatin1Char('0'))
                stoppedBeforeAnyRecord = stoppedBeforeAnyRecord || rows == 0;
            if (tests.at(test) == QLatin1Char('L'))
                QVERIFY2(rows > 0, qPrintable(paths.at(test)));
            if (rows == 0)
                continue;
            // Measured after this test's configuration, and before the next one's.
            QVERIFY2(file.timestamp(0) > configured.times.at(test),
                     qPrintable(QStringLiteral("test %1 begins with a row stamped %2, before its configuration at %3")
                                    .arg(test + 1)
                                    .arg(file.timestamp(0))
                                    .arg(configured.times.at(test))));
            if (test + 1 < paths.size())
                QVERIFY(file.timestamp(rows - 1) < configured.times.at(test + 1));
            for (uint row = 1; row < rows; ++row)
                QVERIFY2(file.timestamp(row) - file.timestamp(row - 1) == periodMs,
                         qPrintable(QStringLiteral("test %1, row %2: a step of %3 ms")
                                        .arg(test + 1)
                                        .arg(row)
                                        .arg(file.timestamp(row) - file.timestamp(row - 1))));
        }
        // Said once; within the bound the stream was held until the last of them had come.
        QCOMPARE(lab.logged(earlierRows), withinBound ? 0 : 1);
        // A machine too busy to stop a test within its first seconds did not meet the road.
        if (tests.contains(QLatin1Char('0')) && !stoppedBeforeAnyRecord)
            QSKIP("no test was stopped before its first record on this busy machine");
    }

    // Right after a test, the measuring ranges: the dialog's own polled records trail too, and the
    // change reads back what the instrument took, not one of them.
    void rangesChangedAfterATest()
    {
        Lab lab;
        QVERIFY(lab.open({"--speed", "60", "--rate", "10", "--stream-delay", "3000"}));
        const QString failed = runTest(lab, QLatin1Char('L'));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));

        QSignalSpy finished(&*lab, &didarad::MainWindow::rangeConfigurationFinished);
        ModalAnswer shunt(QMessageBox::No);
        bool changed = false;
        ModalAnswer dialog([&lab, &changed](QWidget* window) {
            const auto model = lab->comController()->model(QStringLiteral("rangesModel")).objectCast<gui::model::ConfigurationModel>();
            auto* box = window->findChild<QComboBox*>(QStringLiteral("uRangeComboBox"));
            // The change goes out once the dialog's last polled records have come, which on a busy
            // machine can be later than the change's own limit; what is judged here is the answer.
            auto* handler = lab->findChild<didarad::view::RangesFormHandler*>();
            if (handler)
                handler->setChangeTimeLimit(comesWithinMs);
            if (model && handler && QTest::qWaitFor([box] { return box->count() > 1; }, comesWithinMs)) {
                QSignalSpy complete(model.data(), &gui::model::ConfigurationModel::configComplete);
                const int index = box->currentIndex() == 0 ? 1 : 0;
                box->setCurrentIndex(index);
                emit box->activated(index);
                changed = complete.wait(comesWithinMs) && !model->lastConfigFailed();
            }
            window->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        ModalAnswer refused(QMessageBox::Ok);
        lab.trigger("actionConfigure");
        QVERIFY(shunt.wait());
        QVERIFY(dialog.wait(2 * comesWithinMs));
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY2(!refused.answered(), qPrintable(refused.text()));
        QCOMPARE(failureIn(lab), QString());
        QVERIFY(changed);
    }
};

QVN_GUITEST_MAIN_AS(TestLateRecords, didarad::applicationInfo())
#include "test_laterecords.moc"
