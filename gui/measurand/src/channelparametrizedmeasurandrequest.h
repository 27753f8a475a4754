#pragma once

#include "gui/measurand/src/channelmeasurandrequest.h"

namespace gui::measurand {

// A channel request whose query carries one quoted text parameter: "vdim? 'uils'". The set
// text is the channel request's, without the parameter.
class ChannelParametrizedMeasurandRequest : public ChannelMeasurandRequest
{
public:
    ChannelParametrizedMeasurandRequest();
    ChannelParametrizedMeasurandRequest(const QString& symbol, int channel, const QString& stringParameter);
    ~ChannelParametrizedMeasurandRequest() override;

    QString tagName() const override;
    void serialize(QDomElement& element) const override;
    void deserialize(const QDomElement& element) override;

    virtual const QString& stringParameter() const;

private:
    void buildParametrizedQuery();

    QString m_stringParameter;
};

} // namespace gui::measurand
