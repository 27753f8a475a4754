/*
 * Serves a flat list of found devices to Qt item views, working out the text, picture or device
 * for a role at the moment a view asks. Nothing derived is stored, only the devices and the image
 * directory. A whole new list arrives as a model reset, while a single device is appended as an
 * empty row and then filled through setData, so data must cope with a row that is still empty.
 */
#include "gui/controller/src/connectabledevicemodel.h"

#include "gui/common/src/errormessage.h"
#include "gui/common/src/tarvotypes.h"
#include "gui/controller/src/guiapplication.h"

#include <QPixmap>
#include <QStringList>

namespace gui::controller {

QString devicePicturePath(const QString& directory, int tarvoType, bool online)
{
    if (tarvoType == gui::common::InvalidTarvoType)
        THROW_ERROR(QString::number(tarvoType));
    const QString model = gui::common::tarvoTypeToString(static_cast<gui::common::TarvoType>(tarvoType)).toLower();
    // The three values go in at one pass, so a "%1" inside the directory stays as it is; "img",
    // "abc" and offline give "img/abc-4off.png".
    return QStringLiteral("%1/%2-4%3.png").arg(directory, model, online ? QString() : QStringLiteral("off"));
}

namespace {

QString identificationLine(const gui::common::ScpiIdn& idn)
{
    return QStringLiteral("%1, serial no. %2, firmware version %3").arg(idn.model(), idn.serialNumber(), idn.firmwareVersion());
}

} // namespace

ConnectableDeviceModel::ConnectableDeviceModel(QObject* parent) : QAbstractListModel(parent)
{
    // Without an application object the path stays relative and depends on the working directory.
    const GuiApplication* application = GuiApplication::instance();
    m_imageDirectory = application ? application->pathInApplicationDir(QStringLiteral("dist/images")) : QStringLiteral("dist/images");
}

int ConnectableDeviceModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_devices.size());
}

QVariant ConnectableDeviceModel::data(const QModelIndex& index, int role) const
{
    // An invalid index is an ordinary question here (a list without a current row).
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const gui::com::ConnectableDevice& device = m_devices.at(index.row());
    switch (role) {
    case Qt::DisplayRole: {
        // A row made by insertRows() alone has neither half.
        QStringList lines;
        if (device.idn().isValid())
            lines << identificationLine(device.idn());
        if (device.connectionParameters())
            lines << device.connectionParameters()->describe();
        return lines.join(QLatin1Char('\n'));
    }
    case Qt::DecorationRole:
        // An identification names a model of the table, but that may be the invalid one.
        if (!device.idn().isValid() || device.idn().tarvoType() == gui::common::InvalidTarvoType)
            return QVariant();
        // A picture file that cannot be loaded gives a null pixmap, not an error.
        return QPixmap(devicePicturePath(m_imageDirectory, device.idn().tarvoType(), true));
    case Qt::UserRole:
        return QVariant::fromValue(device);
    default:
        return QVariant();
    }
}

bool ConnectableDeviceModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role == Qt::EditRole && checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        m_devices[index.row()] = value.value<gui::com::ConnectableDevice>();
        // Naming no roles tells views that every role may have changed, text and picture alike.
        emit dataChanged(index, index);
    }
    return true;
}

bool ConnectableDeviceModel::insertRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || row > m_devices.size() || count < 1)
        return false;
    // The last row is inclusive: row 2 with count 3 announces rows 2 to 4.
    beginInsertRows(QModelIndex(), row, row + count - 1);
    m_devices.insert(row, count, gui::com::ConnectableDevice());
    endInsertRows();
    return true;
}

void ConnectableDeviceModel::setDevices(QList<gui::com::ConnectableDevice> devices)
{
    beginResetModel();
    m_devices = std::move(devices);
    endResetModel();
}

void ConnectableDeviceModel::addDevice(gui::com::ConnectableDevice device)
{
    const int row = rowCount();
    // The row must exist before index() is called, or the index would be invalid and setData would
    // drop the device yet return true.
    insertRows(row, 1);
    setData(index(row, 0), QVariant::fromValue(device), Qt::EditRole);
}

} // namespace gui::controller
