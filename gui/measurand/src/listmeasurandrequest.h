#pragma once

#include "gui/measurand/src/imeasurandrequest.h"

namespace gui::measurand {

// Elements listMin..listMax (inclusive) of a list quantity: "huam1? (0:13)", with a parameter
// "huam1? 2,(0:13)". Has no set text.
class ListMeasurandRequest : public IMeasurandRequest
{
public:
    ListMeasurandRequest();
    // Throws when listMin is above listMax.
    ListMeasurandRequest(const QString& symbol, uint channel, uint listMin, uint listMax, int parameter);

    QString tagName() const override;
    void serialize(QDomElement& element) const override;
    // Rejects an element whose listMin is above its listMax, leaving this request unchanged.
    void deserialize(const QDomElement& element) override;

    // Also true when `other` is a list request of the same symbol (in any case) and channel
    // whose range lies within this one's (the parameter is not compared).
    bool equals(const IMeasurandRequest& other) const override;
    const QString& symbol() const override;
    QByteArray queryCommand() const override;
    QByteArray setCommand(const gui::common::ConfigVariant& value) const override;
    uint32_t valueCount(const char* data) const override;

    uint channel() const { return m_channel; }
    uint listMin() const { return m_listMin; }
    uint listMax() const { return m_listMax; }
    int parameter() const { return m_parameter; }

private:
    static void checkRange(uint listMin, uint listMax);
    void buildQuery();

    QString m_symbol;
    uint m_channel = 0;
    uint m_listMin = 0;
    uint m_listMax = 0;
    int m_parameter = -1;
    QByteArray m_queryCommand;
};

} // namespace gui::measurand
