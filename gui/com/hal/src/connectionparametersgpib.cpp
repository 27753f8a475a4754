/*
 * Turns GPIB connection settings into XML attributes and back. The members are plain integers; two
 * tables pair the enum values with their texts, and the conversion functions here look values up
 * in them. Writing and reading an element use the same tables, so a text written for a value is
 * the one looked up when reading. Comparison and description skip the tables and use the integers
 * themselves.
 */
#include "gui/com/hal/src/connectionparametersgpib.h"

namespace gui::com {

ENUM_NAME_TABLE(gpibBoardTable, GPIBBoard, "gui::com",
                {GPIBBoardInvalid, "invalid"},
                {GPIBBoard0, "gpib0"},
                {GPIBBoard1, "gpib1"})

const gui::common::EnumNameTable<GPIBPrimaryAddress>& gpibPrimaryAddressTable()
{
    // Built on the first call and shared by all later ones; C++ runs the initialiser of a local
    // static once, even when threads race to it.
    static const gui::common::EnumNameTable<GPIBPrimaryAddress> table = [] {
        gui::common::EnumNameTable<GPIBPrimaryAddress> t("gui::com", "GPIBPrimaryAddress", __FILE__, __LINE__,
                                                         {{GPIBPrimaryAddressInvalid, "invalid"}});
        // Both ends are included: after "invalid" come 1 to 31, each named by its decimal digits,
        // so address 5 is stored as "5".
        for (int address = GPIBPrimaryAddressFirst; address <= GPIBPrimaryAddressLast; ++address)
            t.add(static_cast<GPIBPrimaryAddress>(address), QString::number(address));
        return t;
    }();
    return table;
}

// The enum has int as its fixed underlying type, so casting any int is well defined, even one that
// the table does not hold.
QString gpibBoardToString(int value)
{
    return gpibBoardTable().toString(static_cast<GPIBBoard>(value));
}

int gpibBoardFromString(const QString& text)
{
    return gpibBoardTable().fromString(text);
}

QString gpibPrimaryAddressToString(int value)
{
    return gpibPrimaryAddressTable().toString(static_cast<GPIBPrimaryAddress>(value));
}

int gpibPrimaryAddressFromString(const QString& text)
{
    return gpibPrimaryAddressTable().fromString(text);
}

QString ConnectionParametersGPIB::tagName() const
{
    return QStringLiteral("connectionParametersGPIB");
}

void ConnectionParametersGPIB::serialize(QDomElement& element) const
{
    element.setAttribute(QStringLiteral("board"), gpibBoardToString(m_board));
    element.setAttribute(QStringLiteral("primaryAddress"), gpibPrimaryAddressToString(m_primaryAddress));
}

void ConnectionParametersGPIB::deserialize(const QDomElement& element)
{
    // A missing attribute reaches the lookup as an empty text, the default of
    // QDomElement::attribute.
    m_board = gpibBoardFromString(element.attribute(QStringLiteral("board")));
    m_primaryAddress = gpibPrimaryAddressFromString(element.attribute(QStringLiteral("primaryAddress")));
}

bool ConnectionParametersGPIB::equals(const IConnectionParameters& other) const
{
    if (other.connectionType() != connectionType())
        return false;
    // The cast gives access to the other object's members; a null result counts as unequal.
    const auto* o = dynamic_cast<const ConnectionParametersGPIB*>(&other);
    return o && o->m_board == m_board && o->m_primaryAddress == m_primaryAddress;
}

int ConnectionParametersGPIB::connectionType() const
{
    return ConnectionTypeGPIB;
}

QString ConnectionParametersGPIB::describe() const
{
    // Shows the numbers, not the table's names: board 0 appears as "board 0" although XML holds
    // "gpib0", and an unset value appears as -1.
    return QStringLiteral("GPIB connection, board %1 primary address %2").arg(m_board).arg(m_primaryAddress);
}

} // namespace gui::com
