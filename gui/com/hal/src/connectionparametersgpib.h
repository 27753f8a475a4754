/*
 * Keeps a GPIB board and a primary address as plain ints, next to the enums that list the known
 * values and the tables that name them. The setters take any int as it is; a value meets a table
 * only when it is turned into text or back, as serialize and deserialize do.
 */
#pragma once

#include "gui/com/hal/src/iconnectionparameters.h"
#include "gui/common/src/enumnametable.h"

namespace gui::com {

// Index of the GPIB interface board.
enum GPIBBoard : int {
    // Negative because 0 is already a real board.
    GPIBBoardInvalid = -1,
    GPIBBoard0 = 0,
    GPIBBoard1 = 1,
};

// Primary address on the bus; the table holds 1 to 31 (no 0).
enum GPIBPrimaryAddress : int {
    GPIBPrimaryAddressInvalid = -1,
    GPIBPrimaryAddressFirst = 1,
    GPIBPrimaryAddressLast = 31,
};

const gui::common::EnumNameTable<GPIBBoard>& gpibBoardTable();
const gui::common::EnumNameTable<GPIBPrimaryAddress>& gpibPrimaryAddressTable();

// These take and return int rather than the enums, so the class's int members pass through without
// a cast.
QString gpibBoardToString(int value);
int gpibBoardFromString(const QString& text);
QString gpibPrimaryAddressToString(int value);
int gpibPrimaryAddressFromString(const QString& text);

// A GPIB board and the instrument's primary address on it.
class ConnectionParametersGPIB : public IConnectionParameters
{
public:
    ConnectionParametersGPIB() = default;
    ConnectionParametersGPIB(const ConnectionParametersGPIB& other) = default;

    QString tagName() const override;
    void serialize(QDomElement& element) const override;
    void deserialize(const QDomElement& element) override;
    bool equals(const IConnectionParameters& other) const override;
    int connectionType() const override;
    QString describe() const override;

    int board() const { return m_board; }
    void setBoard(int board) { m_board = board; }
    int primaryAddress() const { return m_primaryAddress; }
    void setPrimaryAddress(int primaryAddress) { m_primaryAddress = primaryAddress; }

private:
    // A new object names no board and no address until the setters or deserialize fill it; two
    // such objects compare equal.
    int m_board = GPIBBoardInvalid;
    int m_primaryAddress = GPIBPrimaryAddressInvalid;
};

} // namespace gui::com
