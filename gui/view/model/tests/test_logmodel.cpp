/*
 * Checks that LogModel starts with the lines of the log file and gains a row for each line logged
 * afterwards, from its own thread or from a worker, but none for a line below the log threshold.
 */
#include "gui/common/src/logger.h"
#include "gui/uitools/tests/guitestmain.h"
#include "gui/view/model/src/logmodel.h"

#include <QThread>
#include <QtTest>

using gui::common::Logger;
using gui::view::LogModel;

class TestLogModel : public QObject
{
    Q_OBJECT
private slots:
    // The log file ends with a line feed; the line after it is no row.
    void startsWithTheLinesOfTheFile()
    {
        const QStringList lines = Logger::logFileLines();
        QVERIFY(lines.size() > 1);
        QCOMPARE(lines.last(), QString());
        LogModel model(nullptr);
        QCOMPARE(model.stringList(), lines.mid(0, lines.size() - 1));

        Logger::instance()->log(gui::common::Info, QStringLiteral("after the file"));
        // lines counts the empty last entry, which is no row, so its size equals the file's rows
        // plus the new one.
        QCOMPARE(model.rowCount(), lines.size());
        QVERIFY(model.stringList().constLast().endsWith(QStringLiteral("[Info] after the file")));
    }

    void linesFromAWorkerThread()
    {
        LogModel model(nullptr);
        const int before = model.rowCount();
        QThread* worker = QThread::create([] {
            for (int i = 0; i < 100; ++i)
                Logger::instance()->log(gui::common::Warning, QStringLiteral("worker %1").arg(i));
        });
        worker->start();
        // Lines logged by another thread reach the model through this thread's event loop, which
        // QTRY_COMPARE keeps running while it waits.
        QTRY_COMPARE(model.rowCount(), before + 100);
        worker->wait();
        delete worker;
        for (int i = 0; i < 100; ++i)
            QVERIFY(model.stringList().at(before + i).endsWith(QStringLiteral("[Warning] worker %1").arg(i)));
    }

    void linesBelowTheThresholdAreNoRows()
    {
        LogModel model(nullptr);
        const int before = model.rowCount();
        Logger::instance()->log(gui::common::Debug, QStringLiteral("not written"));
        // A line logged in the model's own thread becomes a row at once, as the first test shows,
        // so no waiting is needed here.
        QCOMPARE(model.rowCount(), before);
    }
};

QVN_GUITEST_MAIN(TestLogModel)
#include "test_logmodel.moc"
