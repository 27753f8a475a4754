#pragma once

#include "gui/common/src/ixmlserializable.h"

#include <QMetaType>
#include <QSharedPointer>
#include <QString>

namespace gui::com {

// Connection type codes; stored settings and the link factory switch on them.
enum ConnectionType : int {
    NoConnectionType = 0,
    ConnectionTypeRS232 = 1,
    ConnectionTypeGPIB = 2,
    ConnectionTypeUSBTMC = 3,
    ConnectionTypeTCP = 4,
    ConnectionTypeUnix = 5,
};

// How to reach one instrument: the kind of link and the address on it.
class IConnectionParameters : public gui::common::IXmlSerializable
{
public:
    ~IConnectionParameters() override;

    // False for parameters of another kind; otherwise true when every field is equal.
    virtual bool equals(const IConnectionParameters& other) const = 0;
    virtual int connectionType() const = 0;
    // One line of text for messages.
    virtual QString describe() const = 0;
};

using PConnectionParameters = QSharedPointer<IConnectionParameters>;

// A stored text as a message quotes it: a damaged one can be of any length, so only its first
// 197 characters and "..." when it is longer than 200.
QString shortenedForMessage(const QString& text);

} // namespace gui::com

Q_DECLARE_METATYPE(gui::com::PConnectionParameters)
