#pragma once

#include "gui/measurand/src/imeasurandrequest.h"

namespace gui::measurand {

// A list quantity whose element count varies from reply to reply; each reply carries its own
// count in front of the elements. Cannot be stored as XML.
class VarListMeasurandRequestBase : public IMeasurandRequest
{
public:
    // parameter -1 means none; any other value is sent.
    VarListMeasurandRequestBase(const QString& symbol, uint channel, int parameter);
    ~VarListMeasurandRequestBase() override;

    QString tagName() const override;
    // Both throw: a variable-length list measurand is never stored.
    void serialize(QDomElement& element) const override;
    void deserialize(const QDomElement& element) override;

    // Also true for another variable-length list request of the same symbol, channel and parameter.
    bool equals(const IMeasurandRequest& other) const override;
    const QString& symbol() const override;
    QByteArray queryCommand() const override;
    QByteArray setCommand(const gui::common::ConfigVariant& value) const override;

    uint channel() const { return m_channel; }
    int parameter() const { return m_parameter; }

private:
    QString m_symbol;
    uint m_channel;
    int m_parameter;
    QByteArray m_cmd;
};

} // namespace gui::measurand
