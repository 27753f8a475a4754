#pragma once

#include <QLocale>
#include <QValidator>

namespace gui::view {

// A number as an operator types it: with the locale's decimal separator or with a point, without
// group separators ("1.234" in German is one point two three four, "1,234.5" nothing at all).
// False (and 0) for any other text.
bool readDecimal(const QString& text, const QLocale& locale, float& out);

// Lets every keystroke in: a comma in an English field or a half typed number stays as typed,
// so that the reader of the field can name it instead of a number the operator never typed.
// The input is Acceptable when readDecimal() takes it and Intermediate otherwise; fixup()
// changes nothing.
class DecimalValidator : public QValidator
{
    Q_OBJECT

public:
    // Reads by the default locale of the moment of construction; setLocale() changes that.
    explicit DecimalValidator(QObject* parent = nullptr);

    State validate(QString& input, int& position) const override;
};

} // namespace gui::view
