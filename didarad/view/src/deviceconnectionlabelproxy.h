#pragma once

#include "gui/searchcom/src/connectabledevice.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;

namespace didarad::view {

// Drives the label that shows the instrument: a link that starts a search while no instrument is
// known, else its picture, model, serial number and firmware on a gradient that says offline
// (grey), connected (green) or recording (orange). The label's links become the three signals.
// Neither owns the label nor talks to the instrument.
class DeviceConnectionLabelProxy : public QObject
{
    Q_OBJECT

public:
    // The pictures "<model in lower case>-4.png" and "...-4off.png" lie in imageDirectory. Shows
    // the search link.
    DeviceConnectionLabelProxy(QLabel* label, const QString& imageDirectory, QObject* parent = nullptr);

    // Throws base::ErrorMessage for InvalidTarvoType (the number as text) or a number that names
    // no model.
    QString imagePath(int tarvoType, bool online) const;

signals:
    // "tarvo://showinfo": the connected instrument's picture was clicked.
    void showTarvoInfo();
    // "tarvo://search"
    void searchForTarvo();
    // "tarvo://reconnect": the picture of a known instrument that is not connected was clicked.
    void reconnectTarvo();

public slots:
    void setConnectedDevice(gui::com::ConnectableDevice device);
    void setDisconnectedDevice(gui::com::ConnectableDevice device);
    // A device without identification shows the search link on grey, whatever the flag.
    void setDevice(gui::com::ConnectableDevice device, bool online = true);
    void setOnline(bool online);
    // Only the colour: orange, or green when false (also for a device shown offline).
    void setRecording(bool recording);

private slots:
    void activatedLink(const QString& link);

private:
    // Both leave a label that is gone alone.
    void updateLabel(bool online);
    void setBackground(const QString& colour);

    gui::com::ConnectableDevice m_device;
    QPointer<QLabel> m_label;
    QString m_imageDirectory;
};

} // namespace didarad::view
