/*
 * Moves values between plain C++ types and the widgets of a form, looking the widget up by name on
 * each call, so nothing but the form pointer is kept. Numbers and times are converted on the way:
 * numbers go out in the default locale and come back through readDecimal(), times travel as
 * milliseconds since midnight.
 */
#include "gui/view/widget/src/formproxy.h"

#include "gui/common/src/timeconverter.h"
#include "gui/view/widget/src/decimalvalidator.h"
#include "gui/view/widget/src/percentbar.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QStringListModel>
#include <QTimeEdit>

namespace gui::view {

using gui::common::msToDaytime;

namespace {

// Operators read and type numbers in their own locale, but a text with group separators is
// easily misread ("1.234" in German): they are neither written nor accepted.
QLocale withoutGroupSeparators(QLocale locale)
{
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

qint64 msSinceMidnight(const QTime& time)
{
    // Counts from 00:00, so 01:30 gives 5,400,000; an invalid time gives 0.
    return QTime(0, 0).msecsTo(time);
}

} // namespace

FormProxy::FormProxy(QWidget* form)
    : m_form(form)
{
}

void FormProxy::setLabelText(const QString& name, const QString& text)
{
    widget<QLabel>(name)->setText(text);
}

void FormProxy::setLineEditText(const QString& name, const QString& text)
{
    widget<QLineEdit>(name)->setText(text);
}

void FormProxy::setLineEditFloat(const QString& name, float value)
{
    QLineEdit* edit = widget<QLineEdit>(name);
    const QLocale locale = withoutGroupSeparators(QLocale());
    // One validator per edit, however often a value is set.
    auto* validator = qobject_cast<DecimalValidator*>(const_cast<QValidator*>(edit->validator()));
    // A validator of another kind, or one that belongs to another object, is not reused: changing
    // its locale below could affect other edits that share it.
    if (!validator || validator->parent() != edit) {
        // setValidator() takes no ownership; the edit as parent deletes the validator.
        validator = new DecimalValidator(edit);
        edit->setValidator(validator);
    }
    // Set on each call, as the default locale may have changed since the validator was made.
    validator->setLocale(QLocale());
    // The text can be coarser than the value: 1234.567 is shown as 1234.57, and that is what a
    // later read returns. In exchange 0.1f, slightly more than 0.1 once widened to double, shows
    // as 0.1.
    edit->setText(locale.toString(value, 'g', 6));
}

void FormProxy::setPlainText(const QString& name, const QString& text)
{
    widget<QPlainTextEdit>(name)->setPlainText(text);
}

void FormProxy::setTimeEditMs(const QString& name, qint64 ms)
{
    QTimeEdit* edit = widget<QTimeEdit>(name);
    edit->setTime(msToDaytime(ms));
}

void FormProxy::setTimeEditMinimumMs(const QString& name, qint64 ms)
{
    QTimeEdit* edit = widget<QTimeEdit>(name);
    if (ms != 0)
        edit->setMinimumTime(msToDaytime(ms));
    else
        edit->clearMinimumTime();
    // With a minimum of 3,600,000 ms (01:00), a shown 00:30 counts 1,800,000 and is raised to
    // 01:00. With 0 the test cannot hold, since a time of day is not negative.
    if (msSinceMidnight(edit->time()) < ms)
        edit->setTime(msToDaytime(ms));
}

void FormProxy::setComboBoxItems(const QString& name, const QStringList& items, const QString& current)
{
    QComboBox* box = widget<QComboBox>(name);
    // A combo box starts with a model of another class, so the cast gives null and the first call
    // installs a string list.
    auto* model = qobject_cast<QStringListModel*>(box->model());
    if (!model || model->stringList() != items)
        box->setModel(new QStringListModel(items, m_form));
    // Comes after setModel(), which picks a current item of its own. For a text not in the list
    // indexOf() gives -1, which clears the selection.
    box->setCurrentIndex(items.indexOf(current));
}

void FormProxy::setComboBoxEditText(const QString& name, const QString& text)
{
    // Without effect on a combo box that is not editable, whereas getComboBoxEditText() throws for
    // one.
    widget<QComboBox>(name)->setEditText(text);
}

void FormProxy::setPercentBarValue(const QString& name, int value)
{
    widget<PercentBar>(name)->setValue(value);
}

void FormProxy::setEnabled(const QString& name, bool enabled)
{
    widget<QWidget>(name)->setEnabled(enabled);
}

void FormProxy::disable(const QString& name)
{
    widget<QWidget>(name)->setDisabled(true);
}

void FormProxy::setVisible(const QString& name, bool visible)
{
    widget<QWidget>(name)->setVisible(visible);
}

void FormProxy::setReadOnly(const QString& name, bool readOnly)
{
    widget<QLineEdit>(name)->setReadOnly(readOnly);
}

void FormProxy::getLineEditText(const QString& name, QString& out) const
{
    out = widget<QLineEdit>(name)->text();
}

void FormProxy::getLineEditFloat(const QString& name, float& out) const
{
    if (!tryGetLineEditFloat(name, out))
        THROW_ERROR(QStringLiteral("could not convert '%1' to float").arg(widget<QLineEdit>(name)->text()));
}

bool FormProxy::tryGetLineEditFloat(const QString& name, float& out) const
{
    // Uses the default locale of this moment, while the edit's validator keeps the one of the last
    // setLineEditFloat().
    return readDecimal(widget<QLineEdit>(name)->text(), QLocale(), out);
}

void FormProxy::getPlainText(const QString& name, QString& out) const
{
    out = widget<QPlainTextEdit>(name)->toPlainText();
}

void FormProxy::getTimeEditMs(const QString& name, qint64& out) const
{
    out = msSinceMidnight(widget<QTimeEdit>(name)->time());
}

void FormProxy::getComboBoxIndex(const QString& name, int& out) const
{
    out = widget<QComboBox>(name)->currentIndex();
}

void FormProxy::getComboBoxEditText(const QString& name, QString& out) const
{
    QComboBox* box = widget<QComboBox>(name);
    // lineEdit() is null for a box that is not editable, so the test must come before it is used.
    if (!box->isEditable())
        THROW_ERROR(QStringLiteral("QComboBox '%1' is not editable").arg(name));
    out = box->lineEdit()->text();
}

} // namespace gui::view
