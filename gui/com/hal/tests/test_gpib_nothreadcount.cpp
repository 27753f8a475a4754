#include "gui/com/hal/src/connectionparametersgpib.h"
#include "gui/com/hal/src/gpibcomhal.h"
#include "gui/com/hal/src/ni488.h"
#include "gui/com/hal/tests/fakegpib.h"
#include "gui/common/src/logger.h"

#include <QTemporaryDir>
#include <QTest>


using namespace gui::com;

// A driver without the per-thread count: the counts it publishes must be used, not the error
// code left behind by the failed look-up of ThreadIbcnt.
class TestGpibWithoutThreadCount : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        gui::common::Logger::setLogDirectory(m_logDir.path());
        qputenv("QVN_GPIB_LIBRARY", FAKE_GPIB_LIBRARY);
        fake_reset(7);
    }

    void countsComeFromThePublishedCopy()
    {
        ConnectionParametersGPIB parameters;
        parameters.setBoard(0);
        parameters.setPrimaryAddress(7);
        GPIBComHAL link;
        QVERIFY(link.connect(parameters));
        QCOMPARE(ni488::ThreadIbcnt(), ni488::missingThreadValue);

        QCOMPARE(link.write("abcd", 4), 4);
        char buffer[64];
        QCOMPARE(link.read(buffer, int(sizeof buffer)), 9);
        QCOMPARE(QByteArray(buffer, 9), QByteArray("echo:abcd"));
        // The bus time-out with nothing to read.
        QCOMPARE(link.read(buffer, int(sizeof buffer)), 0);

        QCOMPARE(link.write(QByteArray("*idn?\n"), 1000), 6);
        QByteArray line(64, '\0');
        const int count = link.readUntil(line, 1000, '\n');
        QCOMPARE(line.left(count), QByteArray("echo:*idn?\n"));
        QVERIFY(link.disconnect());
    }

private:
    QTemporaryDir m_logDir;
};

QTEST_GUILESS_MAIN(TestGpibWithoutThreadCount)
#include "test_gpib_nothreadcount.moc"
