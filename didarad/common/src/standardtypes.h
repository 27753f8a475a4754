#pragma once

#include "gui/common/src/enumnametable.h"

namespace didarad::common {

// The four choices that describe a test. Their texts are stored in test details and
// recordings, so they never change; the screen and the certificate show DisplayText(). Fixed to int: any int may reach the conversions.
enum MeasurementStandard : int {
    InvalidMeasurementStandard = -1,
    Iec62301_2011 = 0,
    En50564_2011 = 1,
};

enum MeasurementMethod : int {
    InvalidMeasurementMethod = -1,
    SamplingMethod = 0,
    AverageReadingMethod = 1,
    DirectMeterReadingMethod = 2,
};

enum RegulationLimit : int {
    CustomLimit = -1,
    EuP2010 = 0,
    EuP2010WithDisplay = 1,
    EuP2013 = 2,
    EuP2013WithDisplay = 3,
};

enum ProductMode : int {
    InvalidProductMode = -1,
    NonCyclicMode = 0,
    NonCyclicVaryingPowerMode = 1,
    CyclicMode = 2,
    LimitedDurationMode = 3,
};

const gui::common::EnumNameTable<MeasurementStandard>& measurementStandardTable();
QString measurementStandardToString(int value);
MeasurementStandard measurementStandardFromString(const QString& text);

const gui::common::EnumNameTable<MeasurementMethod>& measurementMethodTable();
QString measurementMethodToString(int value);
MeasurementMethod measurementMethodFromString(const QString& text);
QString measurementMethodDisplayText(int value);

const gui::common::EnumNameTable<RegulationLimit>& regulationLimitTable();
QString regulationLimitToString(int value);
RegulationLimit regulationLimitFromString(const QString& text);
QString regulationLimitDisplayText(int value);

const gui::common::EnumNameTable<ProductMode>& productModeTable();
QString productModeToString(int value);
ProductMode productModeFromString(const QString& text);
QString productModeDisplayText(int value);

} // namespace didarad::common
