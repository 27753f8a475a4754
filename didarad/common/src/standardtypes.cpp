/*
 * Four tables pair enumerators with their stored texts, and thin functions wrap the lookups. The
 * way out takes a plain int, casts it and asks the table; the way back takes a text and yields the
 * enumerator. Method, limit and product mode can also be looked up as a translated text from the
 * same entry, while the measurement standard has no such function and its texts carry no
 * translation mark.
 */
#include "didarad/common/src/standardtypes.h"

namespace didarad::common {

// Files store these texts as they are; the texts of method, limit and product mode are shown
// translated in the context named after their enumeration (displayText()).
ENUM_NAME_TABLE(measurementStandardTable, MeasurementStandard, "didarad::common",
                {InvalidMeasurementStandard, "InvalidMeasurementStandard"},
                {Iec62301_2011, "IEC 62301:2011"},
                {En50564_2011, "EN 50564:2011"})

ENUM_NAME_TABLE(measurementMethodTable, MeasurementMethod, "didarad::common",
                {InvalidMeasurementMethod, "InvalidMeasurementMethod"},
                {SamplingMethod, QT_TRANSLATE_NOOP("MeasurementMethod", "sampling")},
                {AverageReadingMethod, QT_TRANSLATE_NOOP("MeasurementMethod", "average reading")},
                {DirectMeterReadingMethod, QT_TRANSLATE_NOOP("MeasurementMethod", "direct meter reading")})

ENUM_NAME_TABLE(regulationLimitTable, RegulationLimit, "didarad::common",
                {CustomLimit, QT_TRANSLATE_NOOP("RegulationLimit", "Custom limit")},
                {EuP2010, QT_TRANSLATE_NOOP("RegulationLimit", "EuP 2010")},
                {EuP2010WithDisplay, QT_TRANSLATE_NOOP("RegulationLimit", "EuP 2010 with display")},
                {EuP2013, QT_TRANSLATE_NOOP("RegulationLimit", "EuP 2013")},
                {EuP2013WithDisplay, QT_TRANSLATE_NOOP("RegulationLimit", "EuP 2013 with display")})

ENUM_NAME_TABLE(productModeTable, ProductMode, "didarad::common",
                {InvalidProductMode, "invalid product mode"},
                {NonCyclicMode, QT_TRANSLATE_NOOP("ProductMode", "non-cyclic mode")},
                {NonCyclicVaryingPowerMode, QT_TRANSLATE_NOOP("ProductMode", "non-cyclic mode of varying power")},
                {CyclicMode, QT_TRANSLATE_NOOP("ProductMode", "cyclic mode")},
                {LimitedDurationMode, QT_TRANSLATE_NOOP("ProductMode", "mode of limited duration")})

QString measurementStandardToString(int value)
{
    // The cast keeps any int unchanged, as the enumeration is fixed to int, so the table itself
    // has to reject strangers: 2 throws with the enumeration's name and the number.
    return measurementStandardTable().toString(static_cast<MeasurementStandard>(value));
}

MeasurementStandard measurementStandardFromString(const QString& text)
{
    // The match is exact, so an extra blank throws. Unknown text does not become
    // InvalidMeasurementStandard; just that entry's own text does.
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

QString measurementMethodDisplayText(int value)
{
    // For showing, not for storing: measurementMethodFromString() looks up the stored text, which
    // a translation need not equal.
    return measurementMethodTable().displayText(static_cast<MeasurementMethod>(value));
}

QString regulationLimitToString(int value)
{
    return regulationLimitTable().toString(static_cast<RegulationLimit>(value));
}

RegulationLimit regulationLimitFromString(const QString& text)
{
    // "Custom limit" is an ordinary entry and reads back as -1, for which regulationLimitWatts()
    // gives NaN.
    return regulationLimitTable().fromString(text);
}

QString regulationLimitDisplayText(int value)
{
    return regulationLimitTable().displayText(static_cast<RegulationLimit>(value));
}

QString productModeToString(int value)
{
    // -1 has an entry too and gives "invalid product mode" instead of throwing; 4 throws.
    return productModeTable().toString(static_cast<ProductMode>(value));
}

ProductMode productModeFromString(const QString& text)
{
    return productModeTable().fromString(text);
}

QString productModeDisplayText(int value)
{
    return productModeTable().displayText(static_cast<ProductMode>(value));
}

} // namespace didarad::common
