#pragma once

#include "gui/measurand/src/measurand.h"

#include <QByteArray>
#include <QList>

namespace gui::model {

// Turns a text reply ("1.5;2;3,4") into the binary value record a binary reply of the same
// measurands would be: the values in measurand order, little-endian, without gaps.
class TextLineImporter
{
public:
    // Field i (cut at ";") belongs to measurand i; fields behind the last measurand are ignored.
    static QByteArray import(QByteArray reply, QList<gui::measurand::Measurand> measurands);
    // One field, cut at "," into exactly the measurand's number of values.
    static QByteArray importMeasurand(QByteArray field, const gui::measurand::Measurand& measurand);
};

} // namespace gui::model
