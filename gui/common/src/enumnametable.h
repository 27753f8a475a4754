#pragma once

#include "gui/common/src/errormessage.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <utility>

namespace gui::common {

// Two-way mapping between the values of one enumeration and their stored texts. Each
// enumeration owns one instance, built once on first use through a function-local static
// (see ENUM_NAME_TABLE), which blocks concurrent first callers until the build is done.
template <typename E>
class EnumNameTable
{
public:
    EnumNameTable(const char* nameSpace, const char* enumName, const char* file, int line,
                  std::initializer_list<std::pair<E, const char*>> rows)
        : m_nameSpace(nameSpace), m_enumName(enumName), m_context(enumName), m_file(base::shortFileName(file)), m_line(line)
    {
        for (const auto& row : rows)
            add(row.first, QString::fromUtf8(row.second));
    }

    void add(E value, const QString& text)
    {
        const int key = static_cast<int>(value);
        if (!m_byValue.contains(key) && !m_byName.contains(text)) {
            m_byValue.insert(key, text);
            m_byName.insert(text, key);
        }
        m_values.append(value);
    }

    QString toString(E value) const
    {
        const auto it = m_byValue.constFind(static_cast<int>(value));
        if (it == m_byValue.constEnd())
            throw base::ErrorMessage(m_file, m_line,
                                     QStringLiteral("invalid %1::%2 enum value: %3")
                                         .arg(m_nameSpace, m_enumName)
                                         .arg(static_cast<int>(value))
                                         .toStdString());
        return *it;
    }

    // The text as the user reads it, translated in the context named after the enumeration;
    // files, settings and recordings keep toString().
    QString displayText(E value) const
    {
        return QCoreApplication::translate(m_context.constData(), toString(value).toUtf8().constData());
    }

    E fromString(const QString& text) const
    {
        const auto it = m_byName.constFind(text);
        if (it == m_byName.constEnd())
            // Three single substitutions, so a '%' in the text is never taken as a placeholder.
            throw base::ErrorMessage(m_file, m_line,
                                     QStringLiteral("invalid %1::%2 string value: %3")
                                         .arg(m_nameSpace)
                                         .arg(m_enumName)
                                         .arg(text)
                                         .toStdString());
        return static_cast<E>(*it);
    }

    const QList<E>& values() const { return m_values; }

    QStringList names() const
    {
        QStringList result;
        result.reserve(m_values.size());
        for (E value : m_values)
            result.append(toString(value));
        return result;
    }

private:
    QString m_nameSpace;
    QString m_enumName;
    QByteArray m_context;
    std::string m_file;
    int m_line;
    QHash<int, QString> m_byValue;
    QHash<QString, int> m_byName;
    QList<E> m_values;
};

} // namespace gui::common

// Defines `const EnumNameTable<Enum>& function()` that builds the table of Enum once.
// Use in a .cpp file inside the enumeration's namespace; the rows follow as {value, "text"}.
#define ENUM_NAME_TABLE(function, Enum, nameSpaceText, ...)                                         \
    const ::gui::common::EnumNameTable<Enum>& function()                                            \
    {                                                                                                \
        static const ::gui::common::EnumNameTable<Enum> table(nameSpaceText, #Enum, __FILE__, __LINE__, \
                                                              {__VA_ARGS__});                       \
        return table;                                                                                \
    }
