#pragma once

#include "gui/common/src/errormessage.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace gui::view {

// Typed access by object name to the widgets of a run-time loaded form, which it does not own.
// Every call throws base::ErrorMessage when the form is gone ("NPE: invalid form") or holds no
// widget of that type and name.
class FormProxy
{
public:
    explicit FormProxy(QWidget* form);
    virtual ~FormProxy() = default;

    // The first descendant of type T with the name; a widget of another type does not count.
    template <typename T>
    T* widget(const QString& name) const
    {
        if (!m_form)
            THROW_ERROR("NPE: invalid form");
        T* found = m_form->findChild<T*>(name);
        if (!found)
            THROW_ERROR(QStringLiteral("%1 '%2' cannot be found in form '%3'")
                            .arg(QString::fromLatin1(T::staticMetaObject.className()), name, m_form->windowTitle()));
        return found;
    }

    void setLabelText(const QString& name, const QString& text);
    void setLineEditText(const QString& name, const QString& text);
    // Six significant digits in the default locale, without group separators. From then on the
    // edit takes every keystroke and has acceptable input when it holds a number that
    // getLineEditFloat reads (a DecimalValidator).
    void setLineEditFloat(const QString& name, float value);
    void setPlainText(const QString& name, const QString& text);
    // Milliseconds since midnight; a day or more throws before the edit is touched.
    void setTimeEditMs(const QString& name, qint64 ms);
    // 0 removes the minimum; a shown time below a new minimum is raised to it.
    void setTimeEditMinimumMs(const QString& name, qint64 ms);
    // Keeps the combo box's model (and its views' state) when it already holds these items;
    // selects the first item equal to `current`, or nothing.
    void setComboBoxItems(const QString& name, const QStringList& items, const QString& current);
    void setComboBoxEditText(const QString& name, const QString& text);
    void setPercentBarValue(const QString& name, int value);
    void setEnabled(const QString& name, bool enabled);
    void disable(const QString& name);
    void setVisible(const QString& name, bool visible);
    void setReadOnly(const QString& name, bool readOnly);

    void getLineEditText(const QString& name, QString& out) const;
    // Reads a number with the default locale's decimal separator or a point, without group
    // separators (readDecimal). Any other text stores 0 and throws "could not convert '%1' to
    // float".
    void getLineEditFloat(const QString& name, float& out) const;
    // The same rules without the throw: false (and 0) for a text that is no number.
    bool tryGetLineEditFloat(const QString& name, float& out) const;
    void getPlainText(const QString& name, QString& out) const;
    void getTimeEditMs(const QString& name, qint64& out) const;
    // -1 when nothing is selected.
    void getComboBoxIndex(const QString& name, int& out) const;
    // The combo box must be editable.
    void getComboBoxEditText(const QString& name, QString& out) const;

private:
    QPointer<QWidget> m_form;
};

} // namespace gui::view
