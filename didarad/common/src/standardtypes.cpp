#include "didarad/common/src/standardtypes.h"

namespace didarad::common {

ENUM_NAME_TABLE(measurementStandardTable, MeasurementStandard, "didarad::common",
                {InvalidMeasurementStandard, "InvalidMeasurementStandard"},
                {Iec62301_2011, "IEC 62301:2011"},
                {En50564_2011, "EN 50564:2011"})

ENUM_NAME_TABLE(measurementMethodTable, MeasurementMethod, "didarad::common",
                {InvalidMeasurementMethod, "InvalidMeasurementMethod"},
                {SamplingMethod, "sampling"},
                {AverageReadingMethod, "average reading"},
                {DirectMeterReadingMethod, "direct meter reading"})

ENUM_NAME_TABLE(regulationLimitTable, RegulationLimit, "didarad::common",
                {CustomLimit, "Custom limit"},
                {EuP2010, "EuP 2010"},
                {EuP2010WithDisplay, "EuP 2010 with display"},
                {EuP2013, "EuP 2013"},
                {EuP2013WithDisplay, "EuP 2013 with display"})

ENUM_NAME_TABLE(productModeTable, ProductMode, "didarad::common",
                {InvalidProductMode, "invalid product mode"},
                {NonCyclicMode, "non-cyclic mode"},
                {NonCyclicVaryingPowerMode, "non-cyclic mode of varying power"},
                {CyclicMode, "cyclic mode"},
                {LimitedDurationMode, "mode of limited duration"})

QString measurementStandardToString(int value)
{
    return measurementStandardTable().toString(static_cast<MeasurementStandard>(value));
}

MeasurementStandard measurementStandardFromString(const QString& text)
{
    return measurementStandardTable().fromString(text);
}

QString measurementMethodToString(int value)
{
    return measurementMethodTable().toString(static_cast<MeasurementMethod>(value));
}

MeasurementMethod measurementMethodFromString(const QString& text)
{
    return measurementMethodTable().fromString(text);
}

QString regulationLimitToString(int value)
{
    return regulationLimitTable().toString(static_cast<RegulationLimit>(value));
}

RegulationLimit regulationLimitFromString(const QString& text)
{
    return regulationLimitTable().fromString(text);
}

QString productModeToString(int value)
{
    return productModeTable().toString(static_cast<ProductMode>(value));
}

ProductMode productModeFromString(const QString& text)
{
    return productModeTable().fromString(text);
}

} // namespace didarad::common
