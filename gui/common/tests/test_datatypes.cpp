/*
 * Checks that TarvoDataTypeSerializer maps code, text and byte width onto each other and rejects
 * what it does not know, then that Qt finds the integer and gui::common types by name. The last
 * test depends on those names: Sender emits in the test thread, the arguments are stored in an
 * event, and Receiver takes them in a worker thread's event loop. QtTest runs a slot once for each
 * row of the table that the slot with the suffix _data fills.
 */
#include "gui/common/src/configvariant.h"
#include "gui/common/src/errormessage.h"
#include "gui/common/src/tarvodatatypes.h"
#include "gui/common/tests/errorcheck.h"

#include <QtTest>
#include <QThread>

using namespace gui::common;
using testsupport::whatOf;

namespace {

// Parameter types are written with their full namespace because a connection by name compares the
// signature's text, and moc records the types as they are spelled here.
class Sender : public QObject
{
    Q_OBJECT
signals:
    void send(uint16_t stream, int64_t timestamp, size_t index, gui::common::DataFormat format,
              gui::common::ConfigVariant value);
};

// Lives in the worker thread and keeps what arrived. The fields have no lock: the test thread
// reads them only after waiting for the worker to end.
class Receiver : public QObject
{
    Q_OBJECT
public slots:
    void receive(uint16_t stream, int64_t timestamp, size_t index, gui::common::DataFormat format,
                 gui::common::ConfigVariant value)
    {
        this->stream = stream;
        this->timestamp = timestamp;
        this->index = index;
        this->format = format;
        this->value = value;
        thread = QThread::currentThread();
        // Comes last because the test connects this signal directly to the worker's quit(); by
        // then the fields are filled.
        emit received();
    }
signals:
    void received();

public:
    uint16_t stream = 0;
    int64_t timestamp = 0;
    size_t index = 0;
    // The defaults of the fields differ from the values the test sends, so a call that never came
    // cannot look like a correct one.
    DataFormat format = TextDataFormat;
    ConfigVariant value;
    // The thread that ran receive(); null until the first call.
    QThread* thread = nullptr;
};
} // namespace

class TestDataTypes : public QObject
{
    Q_OBJECT
private slots:
    void rows_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        // The invalid type is a legal value with a text of its own; its width is 0. It must not be
        // rejected like the codes in rejectedCodes_data().
        QTest::newRow("invalid") << -1 << "invalid" << 0;
        // A bool counts 8 bytes here, as much as f64, while char counts 1.
        QTest::newRow("bool") << 0 << "bool" << 8;
        QTest::newRow("f32") << 1 << "f32" << 4;
        QTest::newRow("f64") << 2 << "f64" << 8;
        QTest::newRow("i16") << 3 << "i16" << 2;
        QTest::newRow("i32") << 4 << "i32" << 4;
        QTest::newRow("i64") << 5 << "i64" << 8;
        QTest::newRow("u16") << 6 << "u16" << 2;
        QTest::newRow("u32") << 7 << "u32" << 4;
        QTest::newRow("u64") << 8 << "u64" << 8;
        QTest::newRow("ts64") << 9 << "ts64" << 8;
        QTest::newRow("char") << 10 << "char" << 1;
    }

    void rows()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(int, width);
        // Each row is checked in both directions. For f32, code 1 must give the text "f32" and
        // width 4, and the text "f32" must give code 1 and width 4 again.
        const TarvoDataTypeSerializer byCode(static_cast<TarvoDataType>(code));
        QCOMPARE(byCode.toString(), text);
        QCOMPARE(byCode.byteSize(), width);
        const TarvoDataTypeSerializer byText(text);
        QCOMPARE(int(byText.value()), code);
        QCOMPARE(byText.byteSize(), width);
    }

    void rejectedTexts_data()
    {
        QTest::addColumn<QString>("text");
        // The match is exact: neither case nor outer blanks are forgiven, and a code written as a
        // number is not a name.
        QTest::newRow("upper case") << "F32";
        QTest::newRow("leading blank") << " f32";
        QTest::newRow("trailing blank") << "f32 ";
        QTest::newRow("empty") << "";
        QTest::newRow("number") << "1";
    }

    void rejectedTexts()
    {
        QFETCH(QString, text);
        const QString message = whatOf([&] { TarvoDataTypeSerializer s(text); });
        // The message begins with its source position, whose line number moves with edits, so only
        // its start and its end are compared.
        QVERIFY2(message.startsWith(QStringLiteral("tarvodatatypes")), qPrintable(message));
        QVERIFY2(message.endsWith(
                     QStringLiteral(": TarvoDataTypeSerializer error: could not get enum value for string\n")),
                 qPrintable(message));
    }

    void rejectedCodes_data()
    {
        QTest::addColumn<int>("code");
        // The nearest codes outside the table: 10 is the last legal one and -1 the first.
        QTest::newRow("11") << 11;
        QTest::newRow("-2") << -2;
    }

    void rejectedCodes()
    {
        QFETCH(int, code);
        QVERIFY(whatOf([&] { TarvoDataTypeSerializer s(static_cast<TarvoDataType>(code)); })
                    .endsWith(QStringLiteral(": TarvoDataTypeSerializer error: illegal enum value\n")));
        // A rejected setValue() must leave the object as it was, so value and width are still
        // those of f32 afterwards.
        TarvoDataTypeSerializer s(Float32DataType);
        QVERIFY(whatOf([&] { s.setValue(static_cast<TarvoDataType>(code)); })
                    .endsWith(QStringLiteral(": TarvoDataTypeSerializer error: illegal enum value\n")));
        QCOMPARE(s.value(), Float32DataType);
        QCOMPARE(s.byteSize(), 4);
    }

    void metaTypesAreRealTypes()
    {
        // An unknown name gives an invalid meta-type, which would not equal the real one. Queued
        // calls connected by name need this lookup to copy their arguments.
        QCOMPARE(QMetaType::fromName("size_t"), QMetaType::fromType<size_t>());
        QCOMPARE(QMetaType::fromName("uint16_t"), QMetaType::fromType<uint16_t>());
        QCOMPARE(QMetaType::fromName("uint32_t"), QMetaType::fromType<uint32_t>());
        QCOMPARE(QMetaType::fromName("uint64_t"), QMetaType::fromType<uint64_t>());
        QCOMPARE(QMetaType::fromName("int16_t"), QMetaType::fromType<int16_t>());
        QCOMPARE(QMetaType::fromName("int32_t"), QMetaType::fromType<int32_t>());
        QCOMPARE(QMetaType::fromName("int64_t"), QMetaType::fromType<int64_t>());
        QCOMPARE(QMetaType::fromName("gui::common::DataFormat"), QMetaType::fromType<DataFormat>());
        QCOMPARE(QMetaType::fromName("gui::common::ConfigVariant"), QMetaType::fromType<ConfigVariant>());
        QCOMPARE(QMetaType::fromName("int64_t").sizeOf(), 8);
        QCOMPARE(QMetaType::fromName("uint16_t").sizeOf(), 2);
        QCOMPARE(QMetaType::fromName("size_t").sizeOf(), int(sizeof(size_t)));

        // Construction through the meta-type gives the defaults.
        const QVariant format(QMetaType::fromName("gui::common::DataFormat"));
        QCOMPARE(format.value<DataFormat>(), TextDataFormat);
        const QVariant value(QMetaType::fromName("gui::common::ConfigVariant"));
        QCOMPARE(value.value<ConfigVariant>().which(), 0);
    }

    void queuedAcrossThreads()
    {
        // Declared before the receiver and so destroyed after it. The thread must have ended by
        // then, since destroying a running QThread aborts the program.
        QThread worker;
        Sender sender;
        Receiver receiver;
        // Done before the thread starts, while the receiver still belongs to the test thread; an
        // object can only be pushed away by the thread it lives in.
        receiver.moveToThread(&worker);
        // By name, as the modules declare their cross-thread signals.
        QVERIFY(QObject::connect(&sender,
                                 SIGNAL(send(uint16_t, int64_t, size_t, gui::common::DataFormat,
                                             gui::common::ConfigVariant)),
                                 &receiver,
                                 SLOT(receive(uint16_t, int64_t, size_t, gui::common::DataFormat,
                                              gui::common::ConfigVariant)),
                                 Qt::QueuedConnection));
        // The worker ends itself once the call has arrived, so waiting for the thread cannot miss
        // a signal that came before the wait began.
        QObject::connect(&receiver, &Receiver::received, &worker, &QThread::quit, Qt::DirectConnection);
        // The signal need not wait for the worker's event loop: a queued call stays in the
        // receiver's event queue until the loop fetches it.
        worker.start();
        const QList<QString> texts{QStringLiteral("a"), QStringLiteral("b\"c")};
        // Values that a narrower type on the way would change: 65535 is the largest uint16_t,
        // while the timestamp and 2^40 need more than 32 bits.
        emit sender.send(65535, -1234567890123LL, size_t(1) << 40, BinaryDataFormat, ConfigVariant(texts));
        const bool arrived = worker.wait(5000);
        if (!arrived) {
            // Stops the thread before QVERIFY can return from the test and destroy it while it
            // runs.
            worker.quit();
            worker.wait();
        }
        QVERIFY(arrived);
        QCOMPARE(receiver.thread, &worker);
        QCOMPARE(receiver.stream, uint16_t(65535));
        QCOMPARE(receiver.timestamp, int64_t(-1234567890123LL));
        QCOMPARE(receiver.index, size_t(1) << 40);
        QCOMPARE(receiver.format, BinaryDataFormat);
        QVERIFY(receiver.value == ConfigVariant(texts));
    }
};

QTEST_GUILESS_MAIN(TestDataTypes)
#include "test_datatypes.moc"
