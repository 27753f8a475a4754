#pragma once

#include "gui/common/src/ixmlserializable.h"
#include "gui/common/src/tpolymorphfactory.h"

#include <QString>

namespace gui::file {

// One column of a recording's rows: how many bytes its cell takes and what they hold.
class ITableColumn : public gui::common::IXmlSerializable
{
public:
    ~ITableColumn() override;

    virtual int byteSize() const = 0;
    // A TarvoDataType code.
    virtual int dataType() const = 0;
    virtual QString title() const = 0;

    // Creates columns from their elements: "simpleColumn" and "measurandColumn".
    static const gui::common::TPolymorphFactory<ITableColumn>& factory();
};

} // namespace gui::file
