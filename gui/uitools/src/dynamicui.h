#pragma once

// Placing widgets of the program's own into run-time loaded forms, and wiring named children.
// Signals and slots are given as SIGNAL() and SLOT() make them (with their leading "2" or "1").
// Every failure throws base::ErrorMessage.

#include "gui/common/src/errormessage.h"
#include "gui/uitools/src/formloader.h"

#include <QLayout>
#include <QObject>
#include <QString>
#include <QWidget>

namespace gui::uitools {

namespace detail {

inline void connectOrThrow(QObject* sender, const QString& senderName, const char* signal, QObject* receiver,
                           const char* slot)
{
    if (!QObject::connect(sender, signal, receiver, slot))
        THROW_ERROR(QStringLiteral("could not connect '%1'::'%2' to '%3'::'%4'")
                        .arg(senderName, QString::fromLatin1(signal), receiver->objectName(), QString::fromLatin1(slot)));
}

} // namespace detail

// Puts a new T named `name` into the placeholder `name` + "Parent" below the root; whatever the
// placeholder held before goes (see clearLayout).
template <typename T>
T* createCustomWidget(QWidget* root, const QString& name)
{
    QWidget* placeholder = root ? root->findChild<QWidget*>(name + QStringLiteral("Parent")) : nullptr;
    if (!placeholder)
        THROW_ERROR(QStringLiteral("placeholder parent object not found for: '%1'").arg(name));
    resetLayout(placeholder, Qt::Vertical);
    T* widget = new T(placeholder);
    widget->setObjectName(name);
    placeholder->layout()->addWidget(widget);
    T* found = root->findChild<T*>(name);
    if (!found)
        THROW_ERROR(QStringLiteral("custom widget '%1' could not be created").arg(name));
    return found;
}

// Moves the widget (usually a separately loaded form, named when it was loaded) into the
// placeholder of that name below the root, as its only content.
inline QWidget* insertWidget(QWidget* root, const QString& placeholderName, QWidget* widget)
{
    QWidget* placeholder = root ? root->findChild<QWidget*>(placeholderName) : nullptr;
    if (!placeholder)
        THROW_ERROR(QStringLiteral("placeholder parent object not found: '%1'").arg(placeholderName));
    // Reparented first: the widget is not in the old layout, so emptying that spares it.
    widget->setParent(placeholder);
    resetLayout(placeholder, Qt::Vertical);
    placeholder->layout()->addWidget(widget);
    QWidget* found = root->findChild<QWidget*>(widget->objectName());
    if (!found)
        THROW_ERROR(QStringLiteral("widget '%1' could not be inserted").arg(widget->objectName()));
    return found;
}

// Connects a signal of the T named `objectName` below the parent.
template <typename T>
void connectChild(QObject* parent, const char* objectName, const char* signal, QObject* receiver, const char* slot)
{
    if (!parent)
        THROW_ERROR("parent is null");
    if (!receiver)
        THROW_ERROR("receiver is null");
    const QString name = QString::fromLatin1(objectName);
    T* child = parent->findChild<T*>(name);
    if (!child)
        THROW_ERROR(QStringLiteral("object '%1' could not be found").arg(name));
    detail::connectOrThrow(child, name, signal, receiver, slot);
}

inline void connectObjects(QObject* sender, const char* signal, QObject* receiver, const char* slot)
{
    if (!sender)
        THROW_ERROR("sender is null");
    if (!receiver)
        THROW_ERROR("receiver is null");
    detail::connectOrThrow(sender, sender->objectName(), signal, receiver, slot);
}

} // namespace gui::uitools
