/*
 * Finds the serial ports to probe from an environment variable, from sysfs or, failing both, from
 * a fixed range of names. Only the sysfs route looks at the system; names from the other two are
 * returned unchecked, and one without a port behind it drops out when it fails to open.
 */
#include "gui/searchcom/src/serialports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace gui::searchcom {

namespace {

// "ttyS10" after "ttyS9": the name without its trailing digits first, then the number.
bool portNameLess(const QString& a, const QString& b)
{
    // "ttyUSB0" becomes ("ttyUSB", 0); a name without trailing digits gets the number 0, as an
    // empty string converts to 0.
    const auto split = [](const QString& name) {
        qsizetype digits = name.size();
        while (digits > 0 && name.at(digits - 1).isDigit())
            --digits;
        return std::make_pair(name.left(digits), name.mid(digits).toULongLong());
    };
    return split(a) < split(b);
}

bool hasNoUart(const QString& entryPath)
{
    QFile type(entryPath + QStringLiteral("/type"));
    // trimmed() removes the newline that sysfs puts after the value. When the file cannot be read
    // the answer is false, which keeps the port.
    return type.open(QIODevice::ReadOnly) && type.readAll().trimmed() == "0";
}

} // namespace

QStringList serialPorts(const QString& sysfsRoot)
{
    // Set but empty differs from unset: it gives an empty list without any fallback.
    // "/dev/ttyS0::/dev/ttyS4" gives two ports, in the order written.
    if (qEnvironmentVariableIsSet("QVN_SERIAL_PORTS"))
        return qEnvironmentVariable("QVN_SERIAL_PORTS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    QStringList ports = serialPortsFromSysfs(sysfsRoot);
    if (ports.isEmpty())
        ports = numberedSerialPorts(QStringLiteral("/dev/ttyS"), 0, 255);
    return ports;
}

QStringList serialPortsFromSysfs(const QString& sysfsRoot)
{
    const QDir classTty(sysfsRoot + QStringLiteral("/class/tty"));
    QStringList names;
    for (const QString& name : classTty.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString entry = classTty.filePath(name);
        // Consoles and pseudo-terminals have no device behind them.
        if (!QFileInfo::exists(entry + QStringLiteral("/device")))
            continue;
        if (name.startsWith(QLatin1String("ttyS")) && hasNoUart(entry))
            continue;
        names << name;
    }
    std::sort(names.begin(), names.end(), portNameLess);
    QStringList ports;
    for (const QString& name : names)
        ports << QStringLiteral("/dev/") + name;
    return ports;
}

QStringList numberedSerialPorts(const QString& prefix, unsigned first, unsigned last)
{
    QStringList ports;
    // last is included, so 0 to 255 makes 256 names.
    for (unsigned number = first; number <= last; ++number)
        ports << prefix + QString::number(number);
    return ports;
}

} // namespace gui::searchcom
