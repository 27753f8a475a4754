#pragma once

#include "gui/measurand/src/imeasurandrequest.h"

namespace gui::measurand {

// A quantity of a channel group; the group follows the question mark ("sym? 3") and the value
// after a comma ("sym 1,3"). A negative group means none. Built from XML only.
class GroupMeasurandRequest : public IMeasurandRequest
{
public:
    GroupMeasurandRequest();

    QString tagName() const override;
    void serialize(QDomElement& element) const override;
    void deserialize(const QDomElement& element) override;

    const QString& symbol() const override;
    QByteArray queryCommand() const override;
    QByteArray setCommand(const gui::common::ConfigVariant& value) const override;
    uint32_t valueCount(const char* data) const override;

    int group() const { return m_group; }

private:
    void buildQuery();

    QString m_symbol;
    int m_group = -1;
    QByteArray m_queryCommand;
};

} // namespace gui::measurand
