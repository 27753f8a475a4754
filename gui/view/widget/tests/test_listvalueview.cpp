/*
 * Checks the view that lists measured quantities as rows of name and value, by reading its labels
 * as a user would. Each test parses a short text into measurands, builds a RecordListSource on
 * them, gives both to a ListValueView and appends records of packed floats in the order of the
 * measurands. The view may show a record later than it arrives, so the tests wait with QTRY macros
 * where a value need not be there yet. Labels are found by object name: the symbol for the name,
 * the symbol with "_value" for the value.
 */
#include "gui/common/tests/errorcheck.h"
#include "gui/storage/tests/testsources.h"
#include "gui/uitools/tests/guitestmain.h"
#include "gui/view/widget/src/listvalueview.h"

#include <QGridLayout>
#include <QLabel>
#include <QScopeGuard>
#include <QTextDocument>
#include <QtTest>

using gui::view::ListValueView;
using testing::RecordListSource;

namespace {

QGridLayout* gridOf(ListValueView& view)
{
    return view.findChild<QGridLayout*>(QStringLiteral("gridLayout"));
}

// A label's text as the user reads it.
QString shownText(const QLabel* label)
{
    // Only rich text is converted, so that U<sub>trms</sub> is compared as Utrms; any other label
    // already holds what it shows.
    if (label->textFormat() != Qt::RichText)
        return label->text();
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

// The grid's rows as "name=value" of the shown texts, from the top.
QStringList rowsOf(ListValueView& view)
{
    QGridLayout* grid = gridOf(view);
    QStringList rows;
    for (int r = 0; r < grid->rowCount(); ++r) {
        QLayoutItem* name = grid->itemAtPosition(r, 0);
        QLayoutItem* value = grid->itemAtPosition(r, 1);
        // QGridLayout keeps its row count when items are taken out, so rows emptied by a clear or
        // a new source are skipped.
        if (!name && !value)
            continue;
        rows << QStringLiteral("%1=%2").arg(shownText(qobject_cast<QLabel*>(name->widget())),
                                            shownText(qobject_cast<QLabel*>(value->widget())));
    }
    return rows;
}

// Gives the label's raw text. The marker for a missing label keeps "no such row" apart from "row
// without a value yet", which is an empty string.
QString valueOf(ListValueView& view, const QString& symbol)
{
    auto* label = view.findChild<QLabel*>(symbol + QStringLiteral("_value"));
    return label ? label->text() : QStringLiteral("<none>");
}

} // namespace

class TestListValueView : public QObject
{
    Q_OBJECT

private slots:
    void threeScalars()
    {
        // Each entry gives a symbol, by which labels are found, and after the equals sign the name
        // that is shown.
        const auto list = testing::parseMeasurands("p=P u=U<sub>trms</sub> f=f");
        RecordListSource source(list);
        ListValueView view(nullptr);
        view.setValueSource(&source, list);
        // The rows stand as soon as the source is set, with empty values until a record comes.
        QCOMPARE(rowsOf(view), (QStringList{"P=", "Utrms=", "f="}));
        source.appendValues(1000, testing::bytesOf<float>({0.5f, 230.0f, 50.0f}));
        // The first record is shown at once, so no wait is needed. Values have six significant
        // digits and a prefix chosen by size: 0.5 becomes 500.000 mV, 50 becomes 50.0000 V.
        QCOMPARE(rowsOf(view), (QStringList{"P= 500.000 mV", "Utrms= 230.000  V", "f= 50.0000  V"}));
        // A burst shows its newest record when the interval is over.
        source.appendValues(1100, testing::bytesOf<float>({0.6f, 231.0f, 50.1f}));
        source.appendValues(1200, testing::bytesOf<float>({0.7f, 232.0f, 50.2f}));
        QTRY_COMPARE(valueOf(view, QStringLiteral("u")), QStringLiteral(" 232.000  V"));
        // No second wait: once u shows the newest record, p must show it as well.
        QCOMPARE(valueOf(view, QStringLiteral("p")), QStringLiteral(" 700.000 mV"));
    }

    // A source that holds records already, as a recording loaded or saved: its newest values
    // are shown, as during a test.
    void sourceWithRecords()
    {
        // The list takes two floats after the one for p, so each record holds three.
        const auto list = testing::parseMeasurands("p=P huam[1-2]=U<sub>h</sub>");
        RecordListSource source(list);
        source.appendValues(1000, testing::bytesOf<float>({0.5f, 229.0f, 1.5f}));
        source.appendValues(2000, testing::bytesOf<float>({0.7f, 231.0f, 0.25f}));
        ListValueView view(nullptr);
        view.setValueSource(&source, list);
        QTRY_COMPARE(valueOf(view, QStringLiteral("p")), QStringLiteral(" 700.000 mV"));
        QCOMPARE(valueOf(view, QStringLiteral("huam")), QStringLiteral(" 231.000  V\n 250.000 mV"));
    }

    // Element numbers on the left stand beside the element values on the right.
    void listOfThree()
    {
        const auto list = testing::parseMeasurands("huam[1-3]=U<sub>h</sub>");
        RecordListSource source(list);
        ListValueView view(nullptr);
        view.setValueSource(&source, list);
        source.appendValues(1000, testing::bytesOf<float>({229.0f, 1.5f, 0.25f}));
        auto* name = view.findChild<QLabel*>(QStringLiteral("huam"));
        // The name stands on the first line only; the element numbers are padded to a width of
        // three so that they line up.
        QCOMPARE(shownText(name), QStringLiteral("Uh :  1\n :  2\n :  3"));
        QCOMPARE(valueOf(view, QStringLiteral("huam")), QStringLiteral(" 229.000  V\n 1.50000  V\n 250.000 mV"));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* value = view.findChild<QLabel*>(QStringLiteral("huam_value"));
        // The subscript must not make the lines of the two labels drift apart. In whole pixels, a
        // value label 60 high needs a name label of at least 54.
        QVERIFY2(name->sizeHint().height() >= value->sizeHint().height() * 9 / 10,
                 qPrintable(QStringLiteral("name %1 px, value %2 px high").arg(name->sizeHint().height()).arg(value->sizeHint().height())));
    }

    // However long a list, its labels show the first 32 elements and how many more there are.
    void longList_data()
    {
        QTest::addColumn<QString>("measurands");
        QTest::addColumn<int>("elements");
        QTest::addColumn<QString>("nameTail");   // after the 32nd element's line
        QTest::addColumn<QString>("valueTail");
        QTest::addColumn<QString>("toolTip");

        QTest::newRow("32") << "h[1-32]=Uh" << 32 << "" << "" << "";
        QTest::newRow("33") << "h[1-33]=Uh" << 33 << "\n\u2026 1 more" << "\n\u2026" << "Elements 1 to 33; the first 32 are shown.";
        QTest::newRow("65,536") << "h[0-65535]=Uh" << 65536 << "\n\u2026 65,504 more" << "\n\u2026"
                                << "Elements 0 to 65,535; the first 32 are shown.";
        // A row of 16 MiB.
        QStringList lists;
        // The first list is plain h, because the checks look up that name; the others are h1 to
        // h63.
        for (int n = 0; n < 64; ++n)
            lists << QStringLiteral("h%1[0-65535]=Uh").arg(n == 0 ? QString() : QString::number(n));
        QTest::newRow("64 lists of 65,536") << lists.join(QLatin1Char(' ')) << 65536
                                            << "\n\u2026 65,504 more" << "\n\u2026" << "Elements 0 to 65,535; the first 32 are shown.";
    }

    void longList()
    {
        QFETCH(QString, measurands);
        QFETCH(int, elements);
        QFETCH(QString, nameTail);
        QFETCH(QString, valueTail);
        QFETCH(QString, toolTip);

        const QLocale before;
        // The expected texts have group separators, as in 65,504, which depend on the default
        // locale. The guard puts the old one back even when a failed check leaves the function
        // early.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
        const auto list = testing::parseMeasurands(measurands);
        RecordListSource source(list);
        ListValueView view(nullptr);
        view.setValueSource(&source, list);
        // Every list gets the values 0, 1, 2 and so on, one float per element, in the order of the
        // measurands.
        QByteArray record;
        for (int n = 0; n < list.size(); ++n)
            for (int i = 0; i < elements; ++i)
                record += testing::bytesOf<float>({float(i)});
        source.appendValues(1000, record);

        auto* name = view.findChild<QLabel*>(QStringLiteral("h"));
        auto* value = view.findChild<QLabel*>(QStringLiteral("h_value"));
        // The lists of 65536 elements are numbered from 0 and the shorter ones from 1, as their
        // ranges above say.
        const int first = elements == 65536 ? 0 : 1;
        QStringList nameLines;
        for (int k = 0; k < 32; ++k)
            nameLines << QStringLiteral("%1 :%2").arg(k == 0 ? "Uh" : "").arg(first + k, 3);
        QCOMPARE(shownText(name), nameLines.join(QLatin1Char('\n')) + nameTail);
        QTRY_VERIFY(!value->text().isEmpty());
        // 32 lines have 31 line breaks between them; the line with the ellipsis adds one more.
        QCOMPARE(value->text().count(QLatin1Char('\n')), 31 + (valueTail.isEmpty() ? 0 : 1));
        QVERIFY2(value->text().endsWith(valueTail), qPrintable(value->text().right(40)));
        QCOMPARE(name->toolTip(), toolTip);
        QCOMPARE(value->toolTip(), toolTip);
        // Two labels per list, whatever its length.
        QCOMPARE(view.findChildren<QLabel*>().size(), 2 * list.size());
    }

    // However many measurands a recording holds, the first 100 get rows, then how many more there are.
    void manyQuantities_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("more");
        QTest::newRow("100") << 100 << "";
        QTest::newRow("101") << 101 << "\u2026 1 more quantities";
        // 100000 quantities less the 100 that get rows leave 99,900.
        QTest::newRow("100,000") << 100000 << "\u2026 99,900 more quantities";
    }

    void manyQuantities()
    {
        QFETCH(int, count);
        QFETCH(QString, more);

        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
        QStringList symbols;
        for (int i = 0; i < count; ++i)
            symbols << QStringLiteral("q%1").arg(i);
        const auto list = testing::parseMeasurands(symbols.join(QLatin1Char(' ')));
        RecordListSource source(list);
        ListValueView view(nullptr);
        view.setValueSource(&source, list);
        // Four bytes for each quantity, one float.
        source.appendValues(1000, QByteArray(4 * count, '\0'));
        // q99 is the last quantity with a row, so a value there means the rows have been filled;
        // q100 is the first without one.
        QTRY_VERIFY(!valueOf(view, QStringLiteral("q99")).isEmpty());
        QCOMPARE(valueOf(view, QStringLiteral("q100")), QStringLiteral("<none>"));
        auto* moreLabel = view.findChild<QLabel*>(QStringLiteral("moreQuantities"));
        QCOMPARE(moreLabel ? moreLabel->text() : QString(), more);
        // Two labels for each of the 100 rows, and one for the line that counts the rest.
        QCOMPARE(view.findChildren<QLabel*>().size(), 200 + (more.isEmpty() ? 0 : 1));
    }

    // With the symbol p requested twice, the first row shows its value and the second keeps its
    // name but stays empty, although the record holds 0.6 for it.
    void duplicateRequestShowsNoValue()
    {
        auto list = testing::parseMeasurands("p=P u=U");
        list += testing::parseMeasurands("p=P2");
        RecordListSource source(list);
        ListValueView view(nullptr);
        view.setValueSource(&source, list);
        source.appendValues(1000, testing::bytesOf<float>({0.5f, 230.0f, 0.6f}));
        QCOMPARE(rowsOf(view), (QStringList{"P= 500.000 mV", "U= 230.000  V", "P2="}));
    }

    void clearEmpties()
    {
        const auto list = testing::parseMeasurands("p=P u=U");
        RecordListSource source(list);
        ListValueView view(nullptr);
        view.setValueSource(&source, list);
        view.clear();
        source.appendValues(1000, testing::bytesOf<float>({0.5f, 230.0f}));
        // Called directly as well, so that the view is tried even if the source no longer notifies
        // it. Neither way may bring rows back.
        view.update(source, 0);
        QCOMPARE(rowsOf(view), QStringList());
        QCOMPARE(view.findChild<QLabel*>(QStringLiteral("p")), nullptr);
    }

    // Rows start at the top again; the old labels are no longer found by name.
    void newSource()
    {
        const auto first = testing::parseMeasurands("p=P u=U");
        RecordListSource source1(first);
        ListValueView view(nullptr);
        view.setValueSource(&source1, first);
        const auto second = testing::parseMeasurands("f=f");
        RecordListSource source2(second);
        view.setValueSource(&source2, second);
        QCOMPARE(view.findChild<QLabel*>(QStringLiteral("p")), nullptr);
        QCOMPARE(view.findChild<QLabel*>(QStringLiteral("u_value")), nullptr);
        // The replaced source still gets a record, which must not show up in the view.
        source1.appendValues(1000, testing::bytesOf<float>({0.5f, 230.0f}));
        source2.appendValues(1000, testing::bytesOf<float>({50.0f}));
        QCOMPARE(rowsOf(view), QStringList{"f= 50.0000  V"});
        int row, column, rowSpan, columnSpan;
        QGridLayout* grid = gridOf(view);
        // Asked of the layout itself, because rowsOf() skips empty rows and would not notice if f
        // stood below the two old ones.
        grid->getItemPosition(grid->indexOf(view.findChild<QLabel*>(QStringLiteral("f"))), &row, &column, &rowSpan,
                              &columnSpan);
        QCOMPARE(row, 0);
    }

    void multiValueRequestThatIsNoList()
    {
        // The middle request has two values but is not written as a list with element numbers,
        // which the view does not take.
        const auto list = testing::parseMeasurands("p=P pair{2}=Pair u=U");
        RecordListSource source(list);
        ListValueView view(nullptr);
        QVERIFY_ERROR_MESSAGE(view.setValueSource(&source, list), "");
        // The row built before the error stays, while u, which comes after it, gets none.
        QCOMPARE(rowsOf(view), QStringList{"P="});
    }
};

QVN_GUITEST_MAIN(TestListValueView)
#include "test_listvalueview.moc"
