/*
 * Checks a vertical percentage bar by drawing it into an image and comparing the colour of each
 * row in its middle and at both edges. The table gives the rows expected for a height and a value,
 * including values outside 0 to 100. The remaining tests cover the look before a value is set and
 * the signal sent for a value.
 */
#include "gui/uitools/tests/guitestmain.h"
#include "gui/view/widget/src/percentbar.h"

#include <QImage>
#include <QSignalSpy>
#include <QtTest>

using gui::view::PercentBar;

namespace {

const QColor green(0, 170, 0);
const QColor grey(150, 150, 150);
const QColor red(255, 0, 0);
const QColor darkRed(150, 0, 0);

} // namespace

class TestPercentBar : public QObject
{
    Q_OBJECT
private slots:
    // first/last: the rows the bar covers (-1: no bar); the background shows in a one-pixel margin.
    void pixels_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<bool>("alarm");
        // Without the margin 100 of the 102 rows are left. The bar grows from the bottom, so 50
        // covers the rows 51 to 100.
        QTest::newRow("h102 50") << 102 << 50 << 51 << 100 << false;
        QTest::newRow("h102 2 at the lower limit") << 102 << 2 << 99 << 100 << true;
        QTest::newRow("h102 3") << 102 << 3 << 98 << 100 << false;
        QTest::newRow("h102 99") << 102 << 99 << 2 << 100 << false;
        QTest::newRow("h102 100 at the upper limit") << 102 << 100 << 1 << 100 << true;
        QTest::newRow("h102 150 full") << 102 << 150 << 1 << 100 << true;
        // A value under 0 draws no bar, but the background still changes to the alarm colour.
        QTest::newRow("h102 -5 none") << 102 << -5 << -1 << -1 << true;
        // Eight rows are left here: 6 percent is 0.48 of a row and rounds to none, 7 percent is
        // 0.56 and rounds to one, row 8.
        QTest::newRow("h10 6 rounds to none") << 10 << 6 << -1 << -1 << false;
        QTest::newRow("h10 7 one row") << 10 << 7 << 8 << 8 << false;
    }

    void pixels()
    {
        QFETCH(int, height);
        QFETCH(int, value);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(bool, alarm);
        PercentBar bar;
        bar.resize(20, height);
        bar.setValue(value);
        const QImage image = bar.grab().toImage();
        // Rows of the image stand for rows of the widget only while the two heights agree.
        QCOMPARE(image.height(), height);
        const QColor barColour = alarm ? red : green;
        const QColor background = alarm ? darkRed : grey;
        for (int y = 0; y < height; ++y) {
            const bool inBar = first >= 0 && y >= first && y <= last;
            QVERIFY2(image.pixelColor(10, y) == (inBar ? barColour : background), qPrintable(QString::number(y)));
            QCOMPARE(image.pixelColor(0, y), background);
            QCOMPARE(image.pixelColor(19, y), background);
        }
    }

    void newBarShowsOnlyBackground()
    {
        PercentBar bar;
        bar.resize(20, 102);
        // The value reads 0, below the limit that raises the alarm in the table, yet the
        // background stays grey until a value is set.
        QCOMPARE(bar.value(), 0);
        const QImage image = bar.grab().toImage();
        for (int y = 0; y < 102; ++y)
            QCOMPARE(image.pixelColor(10, y), grey);
    }

    void everyValueIsAnnounced()
    {
        PercentBar bar;
        QSignalSpy changed(&bar, &PercentBar::valueChanged);
        bar.setValue(40);
        // The same value again must send the signal again.
        bar.setValue(40);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(1).first().toInt(), 40);
    }
};

QVN_GUITEST_MAIN(TestPercentBar)
#include "test_percentbar.moc"
