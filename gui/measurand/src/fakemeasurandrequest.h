#pragma once

#include "gui/measurand/src/imeasurandrequest.h"

namespace gui::measurand {

// A fixed query text sent unchanged (for example "*tst? 21"); it has no set text and its
// values never count as equal.
class FakeMeasurandRequest : public IMeasurandRequest
{
public:
    FakeMeasurandRequest();
    FakeMeasurandRequest(const QString& symbol, const QString& requestString);

    QString tagName() const override;
    void serialize(QDomElement& element) const override;
    void deserialize(const QDomElement& element) override;

    const QString& symbol() const override;
    QByteArray queryCommand() const override;
    QByteArray setCommand(const gui::common::ConfigVariant& value) const override;
    bool valuesEqual(const gui::common::ConfigVariant& a, const gui::common::ConfigVariant& b) const override;
    uint32_t valueCount(const char* data) const override;

    const QString& requestString() const { return m_requestString; }

private:
    QString m_symbol;
    QString m_requestString;
};

} // namespace gui::measurand
