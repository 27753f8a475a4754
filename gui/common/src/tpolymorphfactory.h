#pragma once

#include "gui/common/src/errormessage.h"

#include <QDomElement>
#include <QMap>
#include <QString>
#include <memory>

namespace gui::common {

// Recreates an object of the right concrete class from an element named by that class's
// tag name. Base must derive from IXmlSerializable.
template <typename Base>
class TPolymorphFactory
{
public:
    using Creator = Base* (*)();

    // A second registration under the same name replaces the first.
    void registerType(const QString& tagName, Creator creator) { m_creators.insert(tagName, creator); }

    bool isRegistered(const QString& tagName) const { return m_creators.contains(tagName); }

    // Returns a new object read from `element`; the caller owns it. Throws
    // "unregistered type: %1" for an unknown tag, or the object's own read failure.
    Base* create(const QDomElement& element) const
    {
        const auto it = m_creators.constFind(element.tagName());
        if (it == m_creators.constEnd() || *it == nullptr)
            THROW_ERROR(QStringLiteral("unregistered type: %1").arg(element.tagName()));
        std::unique_ptr<Base> object((*it)());
        object->deserializeChecked(element);
        return object.release();
    }

private:
    QMap<QString, Creator> m_creators;
};

} // namespace gui::common
