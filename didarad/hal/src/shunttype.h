#pragma once

#include "gui/common/src/enumnametable.h"

#include <QString>

namespace didarad::hal {

// The maker's external current shunts. The value is the number in the model code; a "-P"
// model has that number plus 10000. The texts are stored in test details.
enum ShuntType : int {
    KS001 = 1,
    KS001P = 10001,
    KS002 = 2,
    KS002P = 10002,
    KS005 = 5,
    KS005P = 10005,
    KS010 = 10,
    KS010P = 10010,
    KS020 = 20,
    KS020P = 10020,
    KS050 = 50,
    KS050P = 10050,
    KS100 = 100,
    KS100P = 10100,
    KS200 = 200,
    KS200P = 10200,
    KS500 = 500,
    KS01k = 1000,
};

// A new table of every shunt model, in the order a choice lists them.
gui::common::EnumNameTable<ShuntType> buildShuntTypeNameTable();
QString shuntTypeToString(int value);
int shuntTypeFromString(const QString& text);

} // namespace didarad::hal
