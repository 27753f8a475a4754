/*
 * Declares the parameter kind for a link without an address: it adds no fields to the interface,
 * and its defaulted copy constructor is the one cloneConnectionParameters() uses.
 */
#pragma once

#include "gui/com/hal/src/iconnectionparameters.h"

namespace gui::com {

// USBTMC carries no address; no link exists for it.
class ConnectionParametersUSBTMC : public IConnectionParameters
{
public:
    ConnectionParametersUSBTMC() = default;
    ConnectionParametersUSBTMC(const ConnectionParametersUSBTMC& other) = default;

    QString tagName() const override;
    void serialize(QDomElement& element) const override;
    void deserialize(const QDomElement& element) override;
    bool equals(const IConnectionParameters& other) const override;
    int connectionType() const override;
    QString describe() const override;
};

} // namespace gui::com
