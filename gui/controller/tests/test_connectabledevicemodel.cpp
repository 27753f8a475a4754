/*
 * Checks the device list model through the item roles and signals a view relies on, and checks the
 * picture paths its rows are decorated with. The helpers turn an identification line and a socket
 * name into a device, the tests put devices into a model of their own, and the results are read
 * back through model indexes. Where a model tester is used, it is attached before the first
 * change, so that it also watches the inserts and resets. The picture tests read files from
 * dist/images in the application directory and fail if these are absent.
 */
#include "gui/uitools/tests/guitestmain.h"

#include "gui/com/hal/src/connectionparameterstcp.h"
#include "gui/com/hal/src/connectionparametersunix.h"
#include "gui/common/tests/errorcheck.h"
#include "gui/common/src/tarvotypes.h"
#include "gui/controller/src/connectabledevicemodel.h"

#include <QAbstractItemModelTester>
#include <QDomDocument>
#include <QPixmap>
#include <QSignalSpy>
#include <QtTest>

using gui::com::ConnectableDevice;
using gui::com::PConnectionParameters;
using gui::controller::ConnectableDeviceModel;
using gui::controller::GuiApplication;

namespace {

// The name goes in through deserialize(), from an attribute of an element that is not appended to
// the document.
PConnectionParameters localSocket(const QString& name)
{
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("connectionParametersUnix"));
    element.setAttribute(QStringLiteral("serverName"), name);
    auto parameters = PConnectionParameters(new gui::com::ConnectionParametersUnix);
    parameters->deserialize(element);
    return parameters;
}

// Each call creates new connection parameters, even for the same socket name. A test that compares
// them by identity has to keep the device it added.
ConnectableDevice device(const QByteArray& idn, const QString& socket = QStringLiteral("tarvo"))
{
    return ConnectableDevice(localSocket(socket), gui::common::ScpiIdn(idn));
}

} // namespace

class TestConnectableDeviceModel : public QObject
{
    Q_OBJECT

private slots:
    void roles_data();
    void roles();
    void missingPicture();
    void rowsInOrderWithoutDuplicateCheck();
    void rowsWithoutDevice();
    void setDevices();
    void picturePaths_data();
    void picturePaths();
    void everyModelHasItsPictures();
};

// Text as the list shows it: identification line, line break, link.
void TestConnectableDeviceModel::roles_data()
{
    QTest::addColumn<QByteArray>("idn");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("picture"); // in dist/images; empty: none

    // The first field, "QVN", is not shown. The other three become model, serial number and
    // firmware version, and 'tarvo' is the default socket name of device().
    QTest::newRow("P9") << QByteArray("QVN,TarvoP9,123456,2.0.1")
                        << "TarvoP9, serial no. 123456, firmware version 2.0.1\nUnix connection, server 'tarvo'" << "tarvop9-4.png";
    QTest::newRow("S1x") << QByteArray("QVN,TarvoS1x,7,3.2") << "TarvoS1x, serial no. 7, firmware version 3.2\nUnix connection, server 'tarvo'"
                         << "tarvos1x-4.png";
    // A model that is not known keeps its full text and only lacks the picture.
    QTest::newRow("invalid model") << QByteArray("QVN,InvalidTarvoType,7,3.2")
                                   << "InvalidTarvoType, serial no. 7, firmware version 3.2\nUnix connection, server 'tarvo'" << "";
}

void TestConnectableDeviceModel::roles()
{
    QFETCH(QByteArray, idn);
    QFETCH(QString, display);
    QFETCH(QString, picture);
    ConnectableDeviceModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const ConnectableDevice added = device(idn);
    model.addDevice(added);
    const QModelIndex index = model.index(0, 0);

    QCOMPARE(index.data(Qt::DisplayRole).toString(), display);
    const QVariant decoration = index.data(Qt::DecorationRole);
    if (picture.isEmpty()) {
        QVERIFY(!decoration.isValid());
    } else {
        const QImage expected(GuiApplication::instance()->pathInApplicationDir(QStringLiteral("dist/images/") + picture));
        // Without this check a missing file could pass, as two null images compare equal.
        QVERIFY(!expected.isNull());
        // A pixmap may hold its pixels in another format than the file, and images of different
        // formats can differ with the same content, so the expected one is converted first.
        QCOMPARE(decoration.value<QPixmap>().toImage(), expected.convertToFormat(decoration.value<QPixmap>().toImage().format()));
    }
    const ConnectableDevice stored = index.data(Qt::UserRole).value<ConnectableDevice>();
    QCOMPARE(stored.connectionParameters(), added.connectionParameters()); // the same object
    QCOMPARE(stored.idn().idn(), added.idn().idn());
    QVERIFY(!index.data(Qt::ToolTipRole).isValid());
    QVERIFY(!model.index(1, 0).data(Qt::UserRole).isValid());
    // setData() accepts the edit role, but without this flag a view opens no editor.
    QVERIFY(!(model.flags(index) & Qt::ItemIsEditable));
}

// A known model whose file is absent gives a null pixmap inside a valid variant, unlike an invalid
// model, whose variant is itself invalid.
void TestConnectableDeviceModel::missingPicture()
{
    QTemporaryDir empty;
    ConnectableDeviceModel model;
    model.setImageDirectory(empty.path());
    model.addDevice(device("QVN,TarvoP9,123456,2.0.1"));
    const QVariant decoration = model.index(0, 0).data(Qt::DecorationRole);
    QVERIFY(decoration.canConvert<QPixmap>());
    QVERIFY(decoration.value<QPixmap>().isNull());
    QVERIFY(model.index(0, 0).data().toString().startsWith(QLatin1String("TarvoP9, serial no. 123456")));
}

// A view sees the new row first, then its content.
void TestConnectableDeviceModel::rowsInOrderWithoutDuplicateCheck()
{
    ConnectableDeviceModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QStringList events;
    connect(&model, &QAbstractItemModel::rowsInserted, this,
            [&](const QModelIndex&, int first, int last) { events << QStringLiteral("inserted %1-%2").arg(first).arg(last); });
    connect(&model, &QAbstractItemModel::dataChanged, this, [&](const QModelIndex& from, const QModelIndex& to) {
        // The second comma field of "TarvoP7, serial no. 1, firmware version 4.2" is " serial no.
        // 1", hence the blank after the colon in the expected text. It is read during the signal,
        // so the row must already hold its device by then.
        events << QStringLiteral("changed %1-%2:%3").arg(from.row()).arg(to.row()).arg(from.data().toString().section(',', 1, 1));
    });
    const ConnectableDevice first = device("QVN,TarvoP7,1,4.2");
    model.addDevice(first);
    model.addDevice(device("QVN,TarvoS1,2,3.2"));
    // The same device again becomes row 2 instead of being dropped or merged with row 0.
    model.addDevice(first);

    QCOMPARE(events.join(QLatin1String(" | ")), QStringLiteral("inserted 0-0 | changed 0-0: serial no. 1 | inserted 1-1 | "
                                                              "changed 1-1: serial no. 2 | inserted 2-2 | changed 2-2: serial no. 1"));
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.index(2, 0).data(Qt::UserRole).value<ConnectableDevice>().connectionParameters(), first.connectionParameters());
}

// Made by insertRows() alone, or set to a value that holds no device: shown empty, never a throw.
void TestConnectableDeviceModel::rowsWithoutDevice()
{
    ConnectableDeviceModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(model.insertRows(0, 2));
    // The list is flat: a row takes no children.
    QVERIFY(!model.insertRows(0, 1, model.index(0, 0)));
    // With two rows, positions 0 to 2 are valid; 3 would leave a gap.
    QVERIFY(!model.insertRows(3, 1));
    model.setData(model.index(1, 0), QVariant::fromValue(device("QVN,TarvoP7,1,4.2")), Qt::EditRole);
    // The result is true although nothing changes, so it does not tell whether the role was used.
    QVERIFY(model.setData(model.index(1, 0), 5, Qt::DisplayRole)); // ignored
    QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("TarvoP7, serial no. 1, firmware version 4.2\nUnix connection, server 'tarvo'"));
    QCOMPARE(model.index(0, 0).data().toString(), QString());
    QVERIFY(!model.index(0, 0).data(Qt::DecorationRole).isValid());
    // A number converts to no device, so the row loses the one it had instead of keeping it.
    model.setData(model.index(1, 0), 5, Qt::EditRole);
    QCOMPARE(model.index(1, 0).data().toString(), QString());
    QVERIFY(!model.index(1, 0).data(Qt::UserRole).value<ConnectableDevice>().connectionParameters());
}

void TestConnectableDeviceModel::setDevices()
{
    ConnectableDeviceModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setDevices({device("QVN,TarvoP7,1,4.2"), device("QVN,TarvoP7,2,4.2")});
    QCOMPARE(model.rowCount(), 2);
    // Created after the first setDevices(), so that only the reset from emptying the list is
    // counted.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setDevices({});
    QCOMPARE(reset.size(), 1);
    QCOMPARE(model.rowCount(), 0);
}

void TestConnectableDeviceModel::picturePaths_data()
{
    // An int rather than the enum, so that a row can pass a number outside it, such as 9.
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("online");
    QTest::addColumn<QString>("path"); // or the error
    QTest::newRow("S1x online") << int(gui::common::TarvoS1x) << true << "d/tarvos1x-4.png";
    // Offline puts "off" before the extension: tarvom4-4.png becomes tarvom4-4off.png.
    QTest::newRow("M4 offline") << int(gui::common::TarvoM4) << false << "d/tarvom4-4off.png";
    QTest::newRow("invalid") << int(gui::common::InvalidTarvoType) << true << "error: -1";
    QTest::newRow("unknown number") << 9 << true << "error: invalid gui::common::TarvoType enum value: 9";
}

void TestConnectableDeviceModel::picturePaths()
{
    QFETCH(int, type);
    QFETCH(bool, online);
    QFETCH(QString, path);
    QString result;
    const QString error = testsupport::errorOf([&] { result = gui::controller::devicePicturePath(QStringLiteral("d"), type, online); });
    // A null error means that nothing was thrown and the path counts; otherwise the message is
    // compared, with a prefix that keeps it apart from a path.
    QCOMPARE(error.isNull() ? result : QStringLiteral("error: ") + error, path);
}

// The label shows the "off" picture in place of the other: both of one size.
void TestConnectableDeviceModel::everyModelHasItsPictures()
{
    const QString directory = GuiApplication::instance()->pathInApplicationDir(QStringLiteral("dist/images"));
    // Taken from the type table, so a model added there is checked here without a new row.
    for (const gui::common::TarvoType type : gui::common::tarvoTypeTable().values()) {
        // devicePicturePath() throws for this value, which would end the loop.
        if (type == gui::common::InvalidTarvoType)
            continue;
        const QImage online(gui::controller::devicePicturePath(directory, type, true));
        const QImage offline(gui::controller::devicePicturePath(directory, type, false));
        QVERIFY2(!online.isNull() && !offline.isNull(), qPrintable(gui::common::tarvoTypeToString(type)));
        QCOMPARE(offline.size(), online.size());
    }
}

// The tests use pixmaps and GuiApplication::instance(), so an application object must exist before
// the first one runs.
QVN_GUITEST_MAIN(TestConnectableDeviceModel)
#include "test_connectabledevicemodel.moc"
