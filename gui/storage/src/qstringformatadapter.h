#pragma once

#include "format/src/iformatter.h"
#include "gui/measurand/src/measurand.h"

#include <QSharedPointer>
#include <QString>

namespace format {
class IFloatFormatter;
}

namespace gui::measurand {

using PFormatter = QSharedPointer<format::IFormatter>;

// One shared formatter, made from a format type or from a measurand's data type, that turns
// one raw value into display text. Copies share the formatter, and with it decade and flags.
class QStringFormatAdapter
{
public:
    // Units are cut to this many UTF-8 bytes (at a character boundary) so that every display
    // text fits the formatting buffer.
    static constexpr int MaxUnitBytes = 32;

    // Format types 0 to 13 and 15; throws "invalid format type: %1" for any other. The caller
    // owns the result.
    static format::IFormatter* createFormatter(int formatType, const QString& unit);
    // The format type a data type is shown with by default, -1 for none.
    static int defaultFormatType(TarvoDataType dataType);

    // Formats every value to an empty text.
    QStringFormatAdapter();
    QStringFormatAdapter(int formatType, const QString& unit);
    // formatType -1: the default of the measurand's data type.
    QStringFormatAdapter(const Measurand& measurand, int formatType);

    // Float formatters only; others ignore it.
    void setFixedDecade(int decade);
    void setFlags(unsigned int flags);

    // The display text of the raw value at `value`, in the layout of the formatter's type.
    QString format(const void* value) const;

    const PFormatter& formatter() const { return m_formatter; }

private:
    explicit QStringFormatAdapter(format::IFormatter* formatter);

    PFormatter m_formatter;
    format::IFloatFormatter* m_float = nullptr;  // m_formatter when it is a float formatter
};

} // namespace gui::measurand
