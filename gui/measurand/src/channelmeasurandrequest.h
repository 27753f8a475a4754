#pragma once

#include "gui/measurand/src/imeasurandrequest.h"

namespace gui::measurand {

// A quantity addressed by its symbol and, above 0, a channel number appended to the symbol:
// "utrms?", "utrms2?", set "utrms2 1".
class ChannelMeasurandRequest : public IMeasurandRequest
{
public:
    ChannelMeasurandRequest();
    ChannelMeasurandRequest(const QString& symbol, uint channel);

    QString tagName() const override;
    void serialize(QDomElement& element) const override;
    void deserialize(const QDomElement& element) override;

    const QString& symbol() const override;
    QByteArray queryCommand() const override;
    QByteArray setCommand(const gui::common::ConfigVariant& value) const override;
    uint32_t valueCount(const char* data) const override;
    virtual uint channel() const;

protected:
    static QByteArray buildQuery(const QString& symbol, uint channel);

    QByteArray m_queryCommand;
    QString m_symbol;
    uint m_channel = 0;
};

} // namespace gui::measurand
