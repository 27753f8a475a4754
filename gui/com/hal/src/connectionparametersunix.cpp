#include "gui/com/hal/src/connectionparametersunix.h"

#include "gui/common/src/errormessage.h"

#include <QFile>
#include <sys/un.h>

namespace gui::com {

namespace {

// The longest path of a local socket, in bytes of the file system's encoding.
constexpr qsizetype longestSocketPath = qsizetype(sizeof(sockaddr_un::sun_path)) - 1;

} // namespace

QString ConnectionParametersUnix::tagName() const
{
    return QStringLiteral("connectionParametersUnix");
}

void ConnectionParametersUnix::serialize(QDomElement& element) const
{
    element.setAttribute(QStringLiteral("serverName"), m_serverName);
}

void ConnectionParametersUnix::deserialize(const QDomElement& element)
{
    // Only a name that can reach a socket at all is taken: a damaged one, cut short where the
    // system cuts it, could reach another socket. A relative name is looked for in the temporary
    // folder, which only makes its path longer.
    const QString name = element.attribute(QStringLiteral("serverName"));
    if (name.isEmpty())
        THROW_ERROR("local socket name is empty");
    if (name.contains(QChar(0)))
        THROW_ERROR(QStringLiteral("local socket name '%1' holds a zero character")
                        .arg(shortenedForMessage(QString(name).replace(QChar(0), QStringLiteral("\\0")))));
    const qsizetype bytes = QFile::encodeName(name).size();
    if (bytes > longestSocketPath)
        THROW_ERROR(QStringLiteral("local socket name '%1' is too long: %2 bytes, at most %3")
                        .arg(shortenedForMessage(name))
                        .arg(bytes)
                        .arg(longestSocketPath));
    m_serverName = name;
}

bool ConnectionParametersUnix::equals(const IConnectionParameters& other) const
{
    if (other.connectionType() != connectionType())
        return false;
    const auto* o = dynamic_cast<const ConnectionParametersUnix*>(&other);
    return o && o->m_serverName == m_serverName;
}

int ConnectionParametersUnix::connectionType() const
{
    return ConnectionTypeUnix;
}

QString ConnectionParametersUnix::describe() const
{
    return QStringLiteral("Unix connection, server '%1'").arg(m_serverName);
}

} // namespace gui::com
