/*
 * Reads decimal numbers strictly, by two locales in turn, and grades a field's text by whether
 * that reading succeeds.
 */
#include "gui/view/widget/src/decimalvalidator.h"

namespace gui::view {

namespace {

QLocale withoutGroupSeparators(QLocale locale)
{
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

} // namespace

bool readDecimal(const QString& text, const QLocale& locale, float& out)
{
    bool ok = false;
    float value = withoutGroupSeparators(locale).toFloat(text, &ok);
    // In German "1.5" fails above, where the point is a rejected group separator, and is read here
    // as 1.5; "1,5" never gets this far.
    if (!ok)
        value = withoutGroupSeparators(QLocale::c()).toFloat(text, &ok);
    out = ok ? value : 0.0f;
    return ok;
}

DecimalValidator::DecimalValidator(QObject* parent)
    : QValidator(parent)
{
}

QValidator::State DecimalValidator::validate(QString& input, int& /*position*/) const
{
    float value = 0.0f;
    return readDecimal(input, locale(), value) ? Acceptable : Intermediate;
}

} // namespace gui::view
