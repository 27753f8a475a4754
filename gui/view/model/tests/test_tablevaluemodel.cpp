/*
 * Checks TableValueModel against a source that holds its records in memory: column titles, the
 * ranges of inserted rows, cell texts, and what happens when the source is deleted or replaced.
 * Records are either appended, which announces them, or stored silently, and the tests compare the
 * rows that follow. The first announcement after a quiet interval shows at once and later ones
 * wait for the throttle's timer, so a test that appends several records has to let the event loop
 * run before it counts rows.
 */
#include "gui/common/tests/errorcheck.h"
#include "gui/storage/tests/testsources.h"
#include "gui/uitools/tests/guitestmain.h"
#include "gui/view/model/src/tablevaluemodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>
#include <memory>

using gui::view::TableValueModel;
using testing::RecordListSource;

namespace {

// A record of the measurands "p u huam[1-3]": p = 1 + i/10, u = 230 + i, huam = i, 2i, 3i.
QByteArray recordOf(int i)
{
    // Record 1 is 1.1, 231, 1, 2, 3, the row that cellsAndHeaders() expects.
    return testing::bytesOf<float>({1.0f + float(i) / 10.0f, 230.0f + float(i), float(i), 2.0f * float(i), 3.0f * float(i)});
}

const char* const threeMeasurands = "p=P u=U<sub>trms</sub> huam[1-3]=U<sub>h</sub>";

// Timestamps: record i at 1000 ms + i s.
void append(RecordListSource& source, int i)
{
    source.appendValues(int64_t(1000 + 1000 * i), recordOf(i));
}

// The source holds the record afterwards but does not announce it, so the model learns of it only
// through a later announcement or a new setValueSource().
void store(RecordListSource& source, int i)
{
    const QByteArray bytes = recordOf(i);
    source.storeValues(int64_t(1000 + 1000 * i), bytes.constData(), size_t(bytes.size()));
}

// The measurands "p u huam[1-3]" shown by a model under the model tester, with the given records
// appended and shown as rows.
struct Shown
{
    explicit Shown(int records)
        : list(testing::parseMeasurands(threeMeasurands))
        , source(std::make_unique<RecordListSource>(list))
        , model(nullptr)
        , tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest)
    {
        // The records come after the source is set, so they pass through the throttle: of three,
        // record 0 is a row at once, and 1 and 2 follow when the interval ends.
        model.setValueSource(source.get(), list);
        for (int i = 0; i < records; ++i)
            append(*source, i);
    }

    bool rowsShown(int rows)
    {
        // Waiting runs the event loop, without which the throttle's timer could not fire.
        return QTest::qWaitFor([&] { return model.rowCount() == rows; });
    }

    // The order of these members matters. The source is built from the list and the tester from
    // the model; on destruction the tester goes first, then the model, then the source.
    QList<gui::measurand::Measurand> list;
    std::unique_ptr<RecordListSource> source;
    TableValueModel model;
    QAbstractItemModelTester tester;
};

QStringList insertions(const QSignalSpy& spy)
{
    QStringList ranges;
    // Arguments 1 and 2 of rowsInserted are the first and last new row; argument 0 is the parent.
    for (const QList<QVariant>& call : spy)
        ranges << QStringLiteral("%1-%2").arg(call.at(1).toInt()).arg(call.at(2).toInt());
    return ranges;
}

} // namespace

class TestTableValueModel : public QObject
{
    Q_OBJECT

private slots:
    void columnTitles_data()
    {
        QTest::addColumn<QString>("measurands");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("error");
        QTest::newRow("tags stripped") << "u=U<sub>trms</sub>" << QStringList{"Utrms"} << "";
        QTest::newRow("list 1-3") << "huam[1-3]=U<sub>h</sub>" << QStringList{"Uh :1\n", "Uh :2\n", "Uh :3\n"} << "";
        QTest::newRow("one-element list") << "huam[4-4]=U<sub>h</sub>" << QStringList{"Uh"} << "";
        QTest::newRow("in list order") << "p=P huam[0-1]=H u=U" << QStringList{"P", "H :0\n", "H :1\n", "U"} << "";
        // The columns made before the failing measurand stay and u behind it is not reached, which
        // leaves P alone.
        QTest::newRow("no list, two values") << "p=P pair{2}=Pair u=U" << QStringList{"P"}
                                             << "request 'pair?' is not a list measurand";
    }

    void columnTitles()
    {
        QFETCH(QString, measurands);
        QFETCH(QStringList, titles);
        QFETCH(QString, error);
        const auto list = testing::parseMeasurands(measurands);
        RecordListSource source(list);
        TableValueModel model(nullptr);
        QCOMPARE(testsupport::errorOf([&] { model.setValueSource(&source, list); }), error.isEmpty() ? QString() : error);
        QStringList shown;
        for (int c = 0; c < model.columnCount(); ++c)
            shown << model.headerData(c, Qt::Horizontal).toString();
        QCOMPARE(shown, titles);
        // The section just behind the last column has no title and must not throw.
        QVERIFY(!model.headerData(model.columnCount(), Qt::Horizontal).isValid());
    }

    // A list of the most values a recording holds in a column: each element a column of its own,
    // named and read by its position.
    void longestList()
    {
        const auto list = testing::parseMeasurands("p=P huam[1-65536]=H u=U");
        RecordListSource source(list);
        QByteArray record = testing::bytesOf<float>({1.0f});
        // The last element differs from all others, so a cell read from a neighbouring position
        // would show 2 instead of 3.
        for (int k = 1; k <= 65536; ++k)
            record += testing::bytesOf<float>({k == 65536 ? 3.0f : 2.0f});
        record += testing::bytesOf<float>({230.0f});
        source.appendValues(1000, record);
        TableValueModel model(nullptr);
        model.setValueSource(&source, list);
        // 65536 list elements plus one column each for p and u.
        QCOMPARE(model.columnCount(), 65538);
        // The record was in the source before the model was, so it is a row without waiting.
        QCOMPARE(model.rowCount(), 1);
        QStringList titles, cells;
        // Column 0 is p, 1 to 65536 are the list and 65537 is u. The picks lie on both sides of
        // each border, where a search off by one would land in the wrong measurand.
        for (int c : {0, 1, 65535, 65536, 65537}) {
            titles << model.headerData(c, Qt::Horizontal).toString();
            cells << model.data(model.index(0, c)).toString();
        }
        QCOMPARE(titles, (QStringList{"P", "H :1\n", "H :65535\n", "H :65536\n", "U"}));
        QCOMPARE(cells, (QStringList{" 1.00000  V", " 2.00000  V", " 2.00000  V", " 3.00000  V", " 230.000  V"}));
        QVERIFY(!model.headerData(65538, Qt::Horizontal).isValid());
    }

    // Rows are the records announced: "a" appends and announces the next record, "s" stores one
    // without announcement, "S" does so before the source is shown. The first announcement
    // becomes a row at once, those that follow it within the refresh interval together later.
    void announcements_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("inserted");
        QTest::addColumn<int>("rows");
        QTest::newRow("three") << "a a a" << QStringList{"0-0", "1-2"} << 3;
        // Record 0 is a row at once. Record 1 is stored silently, but the announcements of 2 and 3
        // take it along when the interval ends, hence 1-3.
        QTest::newRow("one skipped") << "a s a a" << QStringList{"0-0", "1-3"} << 4;
        // The first announcement already carries index 2, so all three records are inserted at
        // once.
        QTest::newRow("first skipped") << "s s a" << QStringList{"0-2"} << 3;
        // The two earlier records become rows with the model's reset, which signals no insertion;
        // only record 2 does.
        QTest::newRow("records before") << "S S a" << QStringList{"2-2"} << 3;
        QTest::newRow("none announced") << "s s" << QStringList{} << 0;
    }

    void announcements()
    {
        QFETCH(QString, steps);
        QFETCH(QStringList, inserted);
        QFETCH(int, rows);
        const auto list = testing::parseMeasurands(threeMeasurands);
        RecordListSource source(list);
        TableValueModel model(nullptr);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy spy(&model, &QAbstractItemModel::rowsInserted);
        int i = 0;
        // The first pass handles the S steps alone. The second handles the rest and continues with
        // the same i, so the record numbers follow on.
        for (const QString& step : steps.split(QLatin1Char(' '))) {
            if (step == QLatin1String("S"))
                store(source, i++);
        }
        model.setValueSource(&source, list);
        // This loop processes no events, so the interval cannot end between two steps and the
        // expected ranges do not depend on the speed of the machine.
        for (const QString& step : steps.split(QLatin1Char(' '))) {
            if (step == QLatin1String("a"))
                append(source, i++);
            else if (step == QLatin1String("s"))
                store(source, i++);
        }
        QTRY_COMPARE(model.rowCount(), rows);
        QCOMPARE(insertions(spy), inserted);
    }

    void repeatedAnnouncement()
    {
        Shown shown(1);
        QSignalSpy spy(&shown.model, &QAbstractItemModel::rowsInserted);
        // Index 0 is a row already, so update() returns before it reaches the throttle and the
        // result can be compared without waiting.
        shown.model.update(*shown.source, 0);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(shown.model.rowCount(), 1);
    }

    void cellsAndHeaders()
    {
        Shown shown(3);
        QVERIFY(shown.rowsShown(3));
        const TableValueModel& model = shown.model;
        QStringList row1;
        for (int c = 0; c < model.columnCount(); ++c)
            row1 << model.data(model.index(1, c)).toString();
        QCOMPARE(row1, (QStringList{" 1.10000  V", " 231.000  V", " 1.00000  V", " 2.00000  V", " 3.00000  V"}));
        // Record 1 has the timestamp 1000 + 1000 * 1 = 2000 ms, two seconds after the epoch.
        QCOMPARE(model.headerData(1, Qt::Vertical).toString(), QStringLiteral("1970-01-01 00:00:02.000000000"));
        QCOMPARE(model.data(model.index(0, 0), Qt::TextAlignmentRole).value<Qt::Alignment>(),
                 Qt::AlignRight | Qt::AlignVCenter);
        QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
                 Qt::AlignHCenter | Qt::AlignVCenter);
        QVERIFY(!model.data(model.index(0, 0), Qt::ToolTipRole).isValid());
        // Three rows have the sections 0 to 2, so 3 is the first without a timestamp.
        QVERIFY(!model.headerData(3, Qt::Vertical).isValid());
    }

    // The view keeps painting; the model is empty and answers nothing from the gone source.
    void sourceDeletedWhileShown()
    {
        Shown shown(3);
        QVERIFY(shown.rowsShown(3));
        QTableView view;
        view.setModel(&shown.model);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy reset(&shown.model, &QAbstractItemModel::modelReset);
        // Deleting the source emits destroyed, which the model answers with a reset while the view
        // is still attached.
        shown.source.reset();
        QCOMPARE(reset.count(), 1);
        QCOMPARE(shown.model.rowCount(), 0);
        // The columns outlive the source: one for p, one for u and three for the list.
        QCOMPARE(shown.model.columnCount(), 5);
        // Grabbing makes the view paint, so the model is asked again after its source is gone.
        QVERIFY(!view.grab().isNull());
        QVERIFY(!shown.model.headerData(0, Qt::Vertical).isValid());
    }

    // A second source replaces the first one's columns and rows.
    void secondSource()
    {
        Shown shown(1);
        const auto second = testing::parseMeasurands("f=f");
        // Declared after shown and so destroyed before it: at the end of the test the model still
        // lives and handles the loss of this source.
        RecordListSource source2(second);
        shown.model.setValueSource(&source2, second);
        QCOMPARE(shown.model.columnCount(), 1);
        QCOMPARE(shown.model.rowCount(), 0);
        // The first source lives on in shown, but its announcements no longer reach the model.
        append(*shown.source, 1);
        QCOMPARE(shown.model.rowCount(), 0);
        // Goes to the source now connected, so this record becomes row 0 with the single column f.
        source2.appendValues(5, testing::bytesOf<float>({50.0f}));
        QVERIFY(shown.rowsShown(1));
        QCOMPARE(shown.model.data(shown.model.index(0, 0)).toString(), QStringLiteral(" 50.0000  V"));
    }
};

QVN_GUITEST_MAIN(TestTableValueModel)
#include "test_tablevaluemodel.moc"
