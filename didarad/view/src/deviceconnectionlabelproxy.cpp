/*
 * Writes a label's rich text and style sheet anew when the device or its connection changes, and
 * turns clicks on the links in that text into signals. The device setters store the device and
 * lead to setOnline(), which paints the background and has updateLabel() build the text from
 * m_device. Recording touches the background alone. The link constants tie both directions
 * together: updateLabel() writes them and activatedLink() compares against them.
 */
#include "didarad/view/src/deviceconnectionlabelproxy.h"

#include "gui/controller/src/connectabledevicemodel.h"

#include <QLabel>

namespace didarad::view {

namespace {

// Red, green and blue only; backgroundTemplate adds the opacity.
const QString offlineColour = QStringLiteral("150, 150, 150");
const QString onlineColour = QStringLiteral("168, 189, 36");
const QString recordingColour = QStringLiteral("242, 150, 62");

const QString showInfoLink = QStringLiteral("tarvo://showinfo");
const QString searchLink = QStringLiteral("tarvo://search");
const QString reconnectLink = QStringLiteral("tarvo://reconnect");

// %1 link, %2 picture, %3 model, %4 serial number and firmware.
const QString deviceTemplate = QStringLiteral(
    "<html><body style=\"font-family:'MS Shell Dlg 2'; font-size:8.25pt;\">"
    "<table border=\"0\" cellspacing=\"2\" cellpadding=\"0\" style=\"margin-left:5px;\">"
    "<tr><td rowspan=\"2\" style=\"vertical-align:middle;\"><p align=\"center\">"
    "<a href=\"%1\"><img src=\"%2\" style=\"vertical-align:middle;\"/></a>"
    "<span style=\"font-size:8pt;\">&nbsp;&nbsp;</span></p></td>"
    "<td style=\"vertical-align:bottom;\"><span style=\"font-size:12pt; font-weight:600;\">%3</span>"
    "<span style=\"font-size:8pt;\">&nbsp;</span></td></tr>"
    "<tr><td style=\"vertical-align:top;\"><span style=\"font-size:8pt;\">%4</span></td></tr>"
    "</table></body></html>");

// The address is written out here and has to equal searchLink, or activatedLink() would not
// recognise the click.
const QString searchTemplate = QStringLiteral(
    "<html><body style=\"font-family:'Sans Serif'; font-size:9pt;\">"
    "<p align=\"center\"><a href=\"tarvo://search\">"
    "<span style=\"font-size:14pt; text-decoration:underline; color:#0000ff;\">%1</span></a></p>"
    "</body></html>");

// Fades from the colour to fully transparent. With offlineColour the first stop reads rgba(150,
// 150, 150, 255).
const QString backgroundTemplate = QStringLiteral(
    "background-color: qlineargradient(spread:pad, x1:1, y1:0.175682, x2:1, y2:1, stop:0 rgba(%1, 255), "
    "stop:1 rgba(255, 255, 255, 0))");

} // namespace

DeviceConnectionLabelProxy::DeviceConnectionLabelProxy(QLabel* label, const QString& imageDirectory, QObject* parent)
    : QObject(parent), m_label(label), m_imageDirectory(imageDirectory)
{
    connect(label, &QLabel::linkActivated, this, &DeviceConnectionLabelProxy::activatedLink);
    setBackground(offlineColour);
    updateLabel(false);
}

QString DeviceConnectionLabelProxy::imagePath(int tarvoType, bool online) const
{
    return gui::controller::devicePicturePath(m_imageDirectory, tarvoType, online);
}

void DeviceConnectionLabelProxy::setConnectedDevice(gui::com::ConnectableDevice device)
{
    setDevice(std::move(device), true);
}

void DeviceConnectionLabelProxy::setDisconnectedDevice(gui::com::ConnectableDevice device)
{
    setDevice(std::move(device), false);
}

void DeviceConnectionLabelProxy::setDevice(gui::com::ConnectableDevice device, bool online)
{
    // Kept, so that a later setOnline() can write the text again without being given the device.
    m_device = std::move(device);
    setOnline(online);
}

void DeviceConnectionLabelProxy::setOnline(bool online)
{
    // Painted before the text is written, because updateLabel() turns the background grey again
    // for a device without identification; the other way round that grey would be lost.
    setBackground(online ? onlineColour : offlineColour);
    updateLabel(online);
}

void DeviceConnectionLabelProxy::setRecording(bool recording)
{
    // Lasts until the next setOnline() or setDevice(), which paint over it.
    setBackground(recording ? recordingColour : onlineColour);
}

void DeviceConnectionLabelProxy::activatedLink(const QString& link)
{
    // A link other than these three is ignored.
    if (link == showInfoLink)
        emit showTarvoInfo();
    else if (link == searchLink)
        emit searchForTarvo();
    else if (link == reconnectLink)
        emit reconnectTarvo();
}

void DeviceConnectionLabelProxy::updateLabel(bool online)
{
    if (!m_label)
        return;
    const gui::common::ScpiIdn& idn = m_device.idn();
    if (!idn.isValid()) {
        setBackground(offlineColour);
        m_label->setText(searchTemplate.arg(tr("Search for Tarvos")));
        return;
    }
    // Both values go in with a single arg() call, which does not search inserted text for place
    // markers: a serial number containing "%2" stays as it is.
    const QString details = tr("serial no. %1, firmware version %2").arg(idn.serialNumber(), idn.firmwareVersion());
    // The texts are escaped after they are complete, so that a "<" or "&" in a model name is shown
    // and not read as markup. The picture's link depends on the connection: information when
    // online, reconnecting otherwise.
    m_label->setText(deviceTemplate.arg(online ? showInfoLink : reconnectLink,
                                        imagePath(idn.tarvoType(), online).toHtmlEscaped(), idn.model().toHtmlEscaped(),
                                        details.toHtmlEscaped()));
}

void DeviceConnectionLabelProxy::setBackground(const QString& colour)
{
    // Replaces the label's whole style sheet, so a style set on it elsewhere does not survive.
    if (m_label)
        m_label->setStyleSheet(backgroundTemplate.arg(colour));
}

} // namespace didarad::view
