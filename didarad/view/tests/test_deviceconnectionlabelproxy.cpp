/*
 * Checks what DeviceConnectionLabelProxy writes into a QLabel and which signal it sends when a
 * link in that label is used. Each case works on a fresh Label, which ties a label, its proxy and
 * a spy for each of three signals together. Devices come from short tokens through device(), and
 * the states are reached by running steps written as words in the data rows. The result is read
 * back from the label's style sheet and rich text, so these cases depend on the exact wording of
 * both.
 */
#include "gui/common/tests/errorcheck.h"
#include "gui/uitools/tests/guitestmain.h"

#include "didarad/view/src/deviceconnectionlabelproxy.h"
#include "gui/com/hal/src/connectionparameterstcp.h"
#include "gui/common/src/tarvotypes.h"

#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using didarad::view::DeviceConnectionLabelProxy;
using gui::com::ConnectableDevice;

namespace {

// Needs the running GuiApplication, so it can be called from within a test but not while static
// objects are initialised.
QString imageDirectory()
{
    return gui::controller::GuiApplication::instance()->pathInApplicationDir(QStringLiteral("dist/images"));
}

// "P7" is a TarvoP7 with serial number 4711 and firmware 4.2, "-" a device without identification.
ConnectableDevice device(const QString& token)
{
    if (token == QLatin1String("-"))
        return ConnectableDevice();
    // The token completes the model name in the comma-separated identification: "P7" gives
    // "QVN,TarvoP7,4711,4.2".
    return ConnectableDevice(gui::com::PConnectionParameters(new gui::com::ConnectionParametersTCP),
                             gui::common::ScpiIdn("QVN,Tarvo" + token.toLatin1() + ",4711,4.2"));
}

// Gives the first group of the first match. Without a match the result is empty, which states()
// takes as a label without a picture.
QString captured(const QString& text, const QString& pattern)
{
    return QRegularExpression(pattern).match(text).captured(1);
}

// The order of the members matters: they are initialised from top to bottom, the proxy needs the
// label's address, and the spies need the proxy. Destruction runs the other way, so the proxy goes
// before its label.
struct Label
{
    QLabel label;
    DeviceConnectionLabelProxy proxy{&label, imageDirectory()};
    QSignalSpy info{&proxy, &DeviceConnectionLabelProxy::showTarvoInfo};
    QSignalSpy search{&proxy, &DeviceConnectionLabelProxy::searchForTarvo};
    QSignalSpy reconnect{&proxy, &DeviceConnectionLabelProxy::reconnectTarvo};

    // Names the signals with their counts, such as "searchForTarvo x1", or gives an empty text
    // when none came. As all three are looked at, a wrong, additional or repeated signal fails the
    // comparison too.
    QString emitted() const
    {
        QStringList names;
        if (!info.isEmpty())
            names << QStringLiteral("showTarvoInfo x%1").arg(info.size());
        if (!search.isEmpty())
            names << QStringLiteral("searchForTarvo x%1").arg(search.size());
        if (!reconnect.isEmpty())
            names << QStringLiteral("reconnectTarvo x%1").arg(reconnect.size());
        return names.join(QLatin1Char(' '));
    }
};

} // namespace

class TestDeviceConnectionLabelProxy : public QObject
{
    Q_OBJECT

private slots:
    void states_data();
    void states();
    void links_data();
    void links();
    void clicks_data();
    void clicks();
    void deviceOfNoModel();
};

// Steps: "connected:X", "disconnected:X", "set:X" (setDevice without the flag), "online",
// "offline", "recording", "stopped" (setRecording(false)). Colour: the gradient's top colour.
void TestDeviceConnectionLabelProxy::states_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("colour");
    // The offline picture has the name of the online one with "off" before the extension:
    // tarvop7-4.png and tarvop7-4off.png.
    QTest::addColumn<QString>("picture"); // empty: the search text
    // Without a device the link offers the search, with one that is offline the reconnection, and
    // with one that is online its information.
    QTest::addColumn<QString>("link");

    // The colours go unchanged into the rgba() of the expected style sheet, so the spaces after
    // the commas count.
    const char* grey = "150, 150, 150";
    const char* green = "168, 189, 36";
    const char* orange = "242, 150, 62";
    QTest::newRow("no device") << "" << grey << "" << "tarvo://search";
    QTest::newRow("known, offline") << "disconnected:P7" << grey << "tarvop7-4off.png" << "tarvo://reconnect";
    QTest::newRow("online") << "connected:P7" << green << "tarvop7-4.png" << "tarvo://showinfo";
    QTest::newRow("recording") << "connected:S1 recording" << orange << "tarvos1-4.png" << "tarvo://showinfo";
    QTest::newRow("recording ends") << "connected:S1 recording stopped" << green << "tarvos1-4.png" << "tarvo://showinfo";
    QTest::newRow("setDevice without flag") << "set:P9" << green << "tarvop9-4.png" << "tarvo://showinfo";
    QTest::newRow("disconnected again") << "connected:M4 disconnected:M4" << grey << "tarvom4-4off.png" << "tarvo://reconnect";
    QTest::newRow("online after offline") << "disconnected:S1x online" << green << "tarvos1x-4.png" << "tarvo://showinfo";
    QTest::newRow("offline after online") << "connected:S1x offline" << grey << "tarvos1x-4off.png" << "tarvo://reconnect";
    // The colour alone changes, whatever the device shows.
    QTest::newRow("not recording, offline") << "disconnected:P7 stopped" << green << "tarvop7-4off.png" << "tarvo://reconnect";
    QTest::newRow("recording, offline") << "disconnected:P7 recording" << orange << "tarvop7-4off.png" << "tarvo://reconnect";
    // Being online means nothing without a device: the label stays grey and goes on offering the
    // search.
    QTest::newRow("online without device") << "online" << grey << "" << "tarvo://search";
    QTest::newRow("connected without identification") << "connected:-" << grey << "" << "tarvo://search";
    // Setting a device without identification takes the label back to its first state, even after
    // a connected one.
    QTest::newRow("device forgotten") << "connected:P7 set:-" << grey << "" << "tarvo://search";
}

void TestDeviceConnectionLabelProxy::states()
{
    QFETCH(QString, steps);
    QFETCH(QString, colour);
    QFETCH(QString, picture);
    QFETCH(QString, link);
    Label l;
    // An empty list of steps runs none and so checks the label as the proxy's constructor left it.
    // A word without a branch of its own ends in setRecording(), where everything but "recording"
    // counts as stopped, so a new kind of step needs its own branch.
    for (const QString& step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The part behind the colon: "connected:P7" gives "P7". Words without a colon give an
        // empty text, which their branches do not use.
        const QString model = step.section(QLatin1Char(':'), 1);
        if (step.startsWith(QLatin1String("connected:")))
            l.proxy.setConnectedDevice(device(model));
        else if (step.startsWith(QLatin1String("disconnected:")))
            l.proxy.setDisconnectedDevice(device(model));
        else if (step.startsWith(QLatin1String("set:")))
            l.proxy.setDevice(device(model));
        else if (step == QLatin1String("online") || step == QLatin1String("offline"))
            l.proxy.setOnline(step == QLatin1String("online"));
        else
            l.proxy.setRecording(step == QLatin1String("recording"));
    }

    // The style sheet is compared as a whole, so any change to the gradient has to be repeated
    // here.
    QCOMPARE(l.label.styleSheet(),
             QStringLiteral("background-color: qlineargradient(spread:pad, x1:1, y1:0.175682, x2:1, y2:1, stop:0 rgba(%1, 255), "
                            "stop:1 rgba(255, 255, 255, 0))")
                 .arg(colour));
    const QString text = l.label.text();
    QCOMPARE(captured(text, QStringLiteral("href=\"([^\"]*)\"")), link);
    const QString image = captured(text, QStringLiteral("<img src=\"([^\"]*)\""));
    // The search text takes the place of the picture, the name and the serial number, so there is
    // nothing more to check.
    if (picture.isEmpty()) {
        QVERIFY(image.isEmpty());
        QVERIFY(text.contains(QLatin1String(">Search for Tarvos<")));
        return;
    }
    QCOMPARE(image, imageDirectory() + QLatin1Char('/') + picture);
    // The right path alone would not show that the picture is really there.
    QVERIFY(QFileInfo::exists(image));
    // The name must be that of the device set last. In "connected:S1 recording stopped" the text
    // behind the last colon is "S1 recording stopped", its first word is "S1", and the label has
    // to say "TarvoS1".
    QCOMPARE(captured(text, QStringLiteral("font-weight:600;\">([^<]*)<")), "Tarvo" + steps.section(QLatin1Char(':'), -1).section(QLatin1Char(' '), 0, 0));
    QVERIFY(text.contains(QLatin1String(">serial no. 4711, firmware version 4.2<")));
    // The picture is part of what the label shows.
    QVERIFY(l.label.sizeHint().height() >= QImage(image).height());
}

void TestDeviceConnectionLabelProxy::links_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("emitted");
    QTest::newRow("showinfo") << "tarvo://showinfo" << "showTarvoInfo x1";
    QTest::newRow("search") << "tarvo://search" << "searchForTarvo x1";
    QTest::newRow("reconnect") << "tarvo://reconnect" << "reconnectTarvo x1";
    // Links are compared with regard to case, so this one must not start a search.
    QTest::newRow("other case") << "tarvo://Search" << "";
    // A link the proxy does not know sends none of its signals.
    QTest::newRow("web") << "https://example.org" << "";
}

void TestDeviceConnectionLabelProxy::links()
{
    QFETCH(QString, link);
    QFETCH(QString, emitted);
    Label l;
    // Sends the label's own signal directly, so this checks the proxy's choice alone. Whether a
    // click reaches the link is left to clicks().
    emit l.label.linkActivated(link);
    QCOMPARE(l.emitted(), emitted);
}

// A click where the user sees the link: the search text, or the instrument's picture.
void TestDeviceConnectionLabelProxy::clicks_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("emitted");
    QTest::newRow("search text") << "" << "searchForTarvo x1";
    QTest::newRow("picture, offline") << "disconnected:P7" << "reconnectTarvo x1";
    QTest::newRow("picture, online") << "connected:P7" << "showTarvoInfo x1";
}

void TestDeviceConnectionLabelProxy::clicks()
{
    QFETCH(QString, steps);
    QFETCH(QString, emitted);
    Label l;
    // With this flag a QLabel turns a mouse click on a link into linkActivated().
    l.label.setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // Only the kind of step is read here; the device is a P7 in either branch.
    if (steps.startsWith(QLatin1String("connected:")))
        l.proxy.setConnectedDevice(device(QStringLiteral("P7")));
    else if (!steps.isEmpty())
        l.proxy.setDisconnectedDevice(device(QStringLiteral("P7")));
    // Has to follow the setting of the device, since the size hint depends on the text. At exactly
    // this size no spare room shifts the picture away from the point that is clicked.
    l.label.resize(l.label.sizeHint());
    l.label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&l.label));
    // The picture starts after the 5 px margin; the search text is centred.
    const QPoint at = steps.isEmpty() ? l.label.rect().center() : QPoint(30, l.label.height() / 2);
    // At x = 30 the click lands 25 px inside the picture. Press and release are delivered within
    // this call, so the spies can be read right after it.
    QTest::mouseClick(&l.label, Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(l.emitted(), emitted);
}

void TestDeviceConnectionLabelProxy::deviceOfNoModel()
{
    Label l;
    // Unlike the device "-", which has no identification and counts as no device, this one has an
    // identification that names no known model.
    const ConnectableDevice noModel(nullptr, gui::common::ScpiIdn("QVN,InvalidTarvoType,4711,4.2"));
    // The call is wrapped in a lambda so that errorOf() can run it and give back its error as
    // text.
    QCOMPARE(testsupport::errorOf([&] { l.proxy.setConnectedDevice(noModel); }), QStringLiteral("-1"));
    // The path depends on the arguments alone and not on the device shown; false asks for the
    // offline picture.
    QCOMPARE(l.proxy.imagePath(gui::common::TarvoP9, false), imageDirectory() + QStringLiteral("/tarvop9-4off.png"));
}

// As Q_OBJECT is used in a source file, the moc output is included at its end, where the class is
// complete.
QVN_GUITEST_MAIN(TestDeviceConnectionLabelProxy)
#include "test_deviceconnectionlabelproxy.moc"
