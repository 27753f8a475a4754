/*
 * Fills combo boxes from several enumerations and checks which texts are offered, which one is
 * selected and what text is read back. A data row picks the enumeration by a string key; fill()
 * looks it up in fills(), calls the matching setEnumComboBox instance on a fresh widget and
 * compares the box with the row's strings. A second test changes the language between filling and
 * reading, to separate the text shown from the text stored.
 */
#include "didarad/view/src/enumcombobox.h"

#include "didarad/common/src/standardtypes.h"
#include "didarad/hal/src/shunttype.h"
#include "didarad/model/src/powersupplydetails.h"
#include "gui/controller/src/guiapplication.h"
#include "gui/uitools/tests/guitestmain.h"

#include <QComboBox>
#include <QtTest>
#include <functional>
#include <map>

using namespace didarad::common;
using didarad::view::setEnumComboBox;
using didarad::view::storedEnumText;
using gui::view::FormProxy;

namespace {

using Fill = std::function<void(FormProxy&, const QString&, int, const QStringList&)>;

// A data row can carry a string but not a template argument, so this table turns one into the
// other. at() in fill() throws for a key that is not listed: a new enumeration needs its entry
// here before its first row.
const std::map<QString, Fill>& fills()
{
    static const std::map<QString, Fill> table{
        {"standard", setEnumComboBox<MeasurementStandard>},
        {"method", setEnumComboBox<MeasurementMethod>},
        {"limit", setEnumComboBox<RegulationLimit>},
        {"mode", setEnumComboBox<ProductMode>},
        {"region", setEnumComboBox<didarad::model::PowerSupplyRegion>},
        {"shunt", setEnumComboBox<didarad::hal::ShuntType>},
    };
    return table;
}

// Keeps the box's order, so the joined text compared in the tests also reveals items that are
// present but misplaced.
QStringList itemsOf(const QComboBox& box)
{
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items.append(box.itemText(i));
    return items;
}

const char* const regions = "America,Japan,China,Australia";

} // namespace

class TestEnumComboBox : public QObject
{
    Q_OBJECT
private slots:
    void fill_data()
    {
        QTest::addColumn<QString>("enumeration");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("excluded"); // ','-separated
        QTest::addColumn<QString>("items");    // '|'-separated, as offered
        QTest::addColumn<QString>("current");  // empty: nothing selected

        QTest::newRow("standard") << "standard" << 1 << "Invalid" << "IEC 62301:2011|EN 50564:2011" << "EN 50564:2011";
        QTest::newRow("standard invalid") << "standard" << -1 << "Invalid" << "IEC 62301:2011|EN 50564:2011" << "";
        // With nothing excluded the invalid entry is offered first, yet -1 still selects nothing.
        QTest::newRow("standard invalid offered")
            << "standard" << -1 << "" << "InvalidMeasurementStandard|IEC 62301:2011|EN 50564:2011" << "";
        QTest::newRow("standard outside") << "standard" << 7 << "Invalid" << "IEC 62301:2011|EN 50564:2011" << "";
        QTest::newRow("method") << "method" << 2 << "Invalid" << "sampling|average reading|direct meter reading"
                                << "direct meter reading";
        QTest::newRow("limit") << "limit" << 2 << "Custom" << "EuP 2010|EuP 2010 with display|EuP 2013|EuP 2013 with display"
                               << "EuP 2013";
        QTest::newRow("limit custom kept")
            << "limit" << -1 << "Custom"
            << "EuP 2010|EuP 2010 with display|EuP 2013|EuP 2013 with display|Custom limit" << "Custom limit";
        QTest::newRow("mode invalid") << "mode" << -1 << "invalid"
                                      << "non-cyclic mode|non-cyclic mode of varying power|cyclic mode|mode of limited duration"
                                      << "";
        // "Invalid" does not match "invalid product mode", which the lower-case exclusion in the
        // row above removes. Value 2 selects the item at index 3, so a value must not be taken for
        // a position.
        QTest::newRow("mode case-sensitive")
            << "mode" << 2 << "Invalid"
            << "invalid product mode|non-cyclic mode|non-cyclic mode of varying power|cyclic mode|mode of limited duration"
            << "cyclic mode";
        QTest::newRow("region europe") << "region" << 0 << regions << "Custom|Europe" << "Europe";
        QTest::newRow("region custom") << "region" << -1 << regions << "Custom|Europe" << "Custom";
        // An excluded entry stays when it is the value to select: 3 keeps "Japan (East)", which
        // the two rows above lose to the same exclusions.
        QTest::newRow("region kept") << "region" << 3 << regions << "Custom|Europe|Japan (East)" << "Japan (East)";
        QTest::newRow("shunt") << "shunt" << 10010 << ""
                               << "KS001|KS001-P|KS002|KS002-P|KS005|KS005-P|KS010|KS010-P|KS020|KS020-P|KS050|KS050-P|"
                                  "KS100|KS100-P|KS200|KS200-P|KS500|KS01k"
                               << "KS010-P";
        // An exclusion may match any part of the text: "-P" takes eight of the eighteen shunts
        // away. Value 3 belongs to none of the rest, so nothing is selected.
        QTest::newRow("shunt outside") << "shunt" << 3 << "-P"
                                       << "KS001|KS002|KS005|KS010|KS020|KS050|KS100|KS200|KS500|KS01k" << "";
    }

    void fill()
    {
        QFETCH(QString, enumeration);
        QFETCH(int, value);
        QFETCH(QString, excluded);
        QFETCH(QString, items);
        QFETCH(QString, current);
        QWidget form;
        auto* box = new QComboBox(&form);
        box->setObjectName(QStringLiteral("box"));
        // Must be gone after the fill; if the fill appended to the box, this text would lead the
        // joined items.
        box->addItem(QStringLiteral("left over"));
        FormProxy proxy(&form);
        fills().at(enumeration)(proxy, QStringLiteral("box"), value, excluded.split(QLatin1Char(','), Qt::SkipEmptyParts));
        QCOMPARE(itemsOf(*box).join(QLatin1Char('|')), items);
        QCOMPARE(box->currentText(), current);
        // An empty currentText() could also come from a selected item without text, so the index
        // has to be negative as well.
        QCOMPARE(box->currentIndex() < 0, current.isEmpty());
    }

    // Items show the translation and hold the stored text; a box filled otherwise gives its text.
    void translatedItems()
    {
        QWidget form;
        auto* box = new QComboBox(&form);
        box->setObjectName(QStringLiteral("box"));
        FormProxy proxy(&form);
        auto* app = gui::controller::GuiApplication::instance();
        app->loadTranslation(QLocale::German);
        setEnumComboBox<MeasurementMethod>(proxy, QStringLiteral("box"), AverageReadingMethod, {QStringLiteral("Invalid")});
        // Back to English before the checks: the items keep the German texts they got when filled,
        // while storedEnumText still gives the untranslated one. The second fill then replaces
        // them with English.
        app->loadTranslation(QLocale::English);
        QCOMPARE(itemsOf(*box).join(QLatin1Char('|')),
                 QString::fromUtf8("Abtastverfahren|Mittelwert-Ableseverfahren|Direktes Ableseverfahren"));
        QCOMPARE(storedEnumText(*box), QStringLiteral("average reading"));
        setEnumComboBox<MeasurementMethod>(proxy, QStringLiteral("box"), AverageReadingMethod, {QStringLiteral("Invalid")});
        QCOMPARE(itemsOf(*box).join(QLatin1Char('|')), QStringLiteral("sampling|average reading|direct meter reading"));

        // Filled without setEnumComboBox, so there is no stored text to find and the item's own
        // text is the answer.
        QComboBox plain;
        plain.addItems({QStringLiteral("a"), QStringLiteral("b")});
        plain.setCurrentIndex(1);
        QCOMPARE(storedEnumText(plain), QStringLiteral("b"));
    }
};

QVN_GUITEST_MAIN(TestEnumComboBox)
#include "test_enumcombobox.moc"
