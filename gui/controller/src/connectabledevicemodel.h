#pragma once

#include "gui/searchcom/src/connectabledevice.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

namespace gui::controller {

// "<directory>/<model name in lower case>-4.png", with "off" before ".png" for an instrument that
// is not connected. Throws base::ErrorMessage with the number as its text for InvalidTarvoType,
// and the enum-value failure for a number that names no model.
QString devicePicturePath(const QString& directory, int tarvoType, bool online);

// The devices found by a search, in the order found, one row each: two lines of text (who the
// instrument is, how it is reached), a picture of the model, and the device itself under
// Qt::UserRole. Rows are selectable but not editable through a view.
class ConnectableDeviceModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // Pictures come from "dist/images" beside the program.
    explicit ConnectableDeviceModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Qt::EditRole replaces the row's device with the one the value holds (an empty device when
    // it holds none); other roles change nothing. True either way.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Empty devices; only at the top level.
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    // Replaces every row (a model reset).
    void setDevices(QList<gui::com::ConnectableDevice> devices);

    // The picture files are read on every request, so a new directory shows at once.
    void setImageDirectory(const QString& directory) { m_imageDirectory = directory; }

public slots:
    // A new last row: rowsInserted, then dataChanged for it.
    void addDevice(gui::com::ConnectableDevice device);

private:
    QList<gui::com::ConnectableDevice> m_devices;
    QString m_imageDirectory;
};

} // namespace gui::controller
