#pragma once

#include <QString>
#include <QStringList>

namespace gui::searchcom {

// The serial ports a search probes, as /dev paths: the list in QVN_SERIAL_PORTS when that is
// set (colon-separated, empty for none), else the ports under the sysfs root, else the names
// /dev/ttyS0 to /dev/ttyS255.
QStringList serialPorts(const QString& sysfsRoot = QStringLiteral("/sys"));

// The tty devices under <sysfsRoot>/class/tty that have a device behind them, less the ttyS
// ports whose "type" reads 0 (no UART); in name order, numbers compared as numbers.
QStringList serialPortsFromSysfs(const QString& sysfsRoot);

// "<prefix><n>" for n from first to last.
QStringList numberedSerialPorts(const QString& prefix, unsigned first, unsigned last);

} // namespace gui::searchcom
