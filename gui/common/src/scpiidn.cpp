#include "gui/common/src/scpiidn.h"

#include "gui/common/src/errormessage.h"
#include "gui/common/src/tarvotypes.h"

#include <QObject>
#include <QStringList>

namespace gui::common {

namespace {

// The reply as text: Latin-1, ending at the first zero byte.
QString decodeReply(const QByteArray& reply)
{
    const int zero = reply.indexOf('\0');
    return QString::fromLatin1(reply.constData(), zero < 0 ? reply.size() : zero);
}

} // namespace

ScpiIdn::ScpiIdn() : m_tarvoType(InvalidTarvoType) {}

ScpiIdn::ScpiIdn(const QByteArray& reply) : m_tarvoType(InvalidTarvoType)
{
    parse(reply);
}

ScpiIdn::ScpiIdn(const ScpiIdn& other) : m_tarvoType(InvalidTarvoType)
{
    if (!other.m_idn.isEmpty())
        parse(other.m_idn.toLatin1());
}

ScpiIdn& ScpiIdn::operator=(const ScpiIdn& other)
{
    if (this == &other)
        return *this;
    if (other.m_idn.isEmpty())
        clear();
    else
        parse(other.m_idn.toLatin1());
    return *this;
}

ScpiIdn::~ScpiIdn() = default;

void ScpiIdn::parse(const QByteArray& reply)
{
    // A failed parse must never leave a half-filled record behind: everything is cleared
    // first and the reply text is only stored once the model is known.
    clear();

    const QString text = decodeReply(reply);
    const QStringList parts = text.trimmed().split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (parts.size() != 4)
        THROW_ERROR(QStringLiteral("invalid idn string: '%1'").arg(text));

    const TarvoType type = tarvoTypeFromString(parts.at(1));
    m_manufacturer = parts.at(0);
    m_model = parts.at(1);
    m_serialNumber = parts.at(2);
    m_firmwareVersion = parts.at(3);
    m_tarvoType = type;
    m_idn = text;
}

void ScpiIdn::clear()
{
    m_idn.clear();
    m_manufacturer.clear();
    m_model.clear();
    m_serialNumber.clear();
    m_firmwareVersion.clear();
    m_tarvoType = InvalidTarvoType;
}

bool ScpiIdn::isValid() const
{
    return !m_idn.isEmpty();
}

void ScpiIdn::checkValid() const
{
    if (m_idn.isEmpty())
        THROW_ERROR("invalid idn string");
}

const QString& ScpiIdn::idn() const
{
    checkValid();
    return m_idn;
}

const QString& ScpiIdn::manufacturer() const
{
    checkValid();
    return m_manufacturer;
}

const QString& ScpiIdn::model() const
{
    checkValid();
    return m_model;
}

int ScpiIdn::tarvoType() const
{
    checkValid();
    return m_tarvoType;
}

const QString& ScpiIdn::serialNumber() const
{
    checkValid();
    return m_serialNumber;
}

const QString& ScpiIdn::firmwareVersion() const
{
    checkValid();
    return m_firmwareVersion;
}

QString ScpiIdn::toString() const
{
    // An invalid record has empty texts: parse() and assignment of an invalid record clear them.
    return QObject::tr("%1, serial no. %2, firmware version %3")
        .arg(m_model, m_serialNumber, m_firmwareVersion);
}

} // namespace gui::common
