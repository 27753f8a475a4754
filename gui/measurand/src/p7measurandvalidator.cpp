/*
 * Builds one table of symbols and reuses it for several instrument models. The base constructor
 * fills m_table with rows tagged P7, then each derived constructor rewrites only the tag, so the
 * models share the same units, names, access codes and data types. The order matters, because
 * retagging walks the rows already present and would do nothing on an empty table. A change to a
 * row here reaches all of those models.
 */
#include "gui/measurand/src/p7measurandvalidator.h"

namespace gui::measurand {

using gui::common::TarvoType;

P7MeasurandValidator::P7MeasurandValidator()
{
    // A virtual call would stop at this class during base construction anyway; the qualified name
    // makes that plain. The derived fill() can be reached only later.
    P7MeasurandValidator::fill();
}

bool P7MeasurandValidator::fill()
{
    // Starting from a fresh hash lets a repeated call rebuild the table without leaving old rows
    // behind.
    m_table = QHash<QString, MeasurandData>();
    auto add = [this](const QString& symbol, const QString& unit, const QString& name, int access,
                      TarvoDataType dataType) {
        // With a repeated symbol the last insert wins. The constructor derives dataSize from
        // dataType, so it is not passed here.
        m_table.insert(symbol, MeasurandData(gui::common::TarvoP7, access, unit, name, dataType));
    };
    add(QStringLiteral("utrms"), QStringLiteral("V"), displayName(QStringLiteral("U"), QStringLiteral("trms")), 0, Float32DataType);
    add(QStringLiteral("itrms"), QStringLiteral("A"), displayName(QStringLiteral("I"), QStringLiteral("trms")), 0, Float32DataType);
    add(QStringLiteral("p"), QStringLiteral("W"), displayName(QStringLiteral("P")), 0, Float32DataType);
    add(QStringLiteral("q"), QStringLiteral("var"), displayName(QStringLiteral("Q")), 0, Float32DataType);
    add(QStringLiteral("s"), QStringLiteral("VA"), displayName(QStringLiteral("S")), 0, Float32DataType);
    add(QStringLiteral("pf"), QString(), displayName(QStringLiteral("PF")), 0, Float32DataType);
    add(QStringLiteral("freq"), QStringLiteral("Hz"), displayName(QStringLiteral("f")), 0, Float32DataType);
    add(QStringLiteral("huam"), QStringLiteral("V"), displayName(QStringLiteral("Uh")), 0, Float32DataType);
    add(QStringLiteral("flcx"), QString(), displayName(QStringLiteral("CF"), QStringLiteral("max")), 0, Float32DataType);
    add(QStringLiteral("flcn"), QString(), displayName(QStringLiteral("CF"), QStringLiteral("min")), 0, Float32DataType);
    add(QStringLiteral("ovru"), QStringLiteral("%"), displayName(QStringLiteral("U"), QStringLiteral("range usage")), 0, Float32DataType);
    add(QStringLiteral("ovri"), QStringLiteral("%"), displayName(QStringLiteral("I"), QStringLiteral("range usage")), 0, Float32DataType);
    add(QStringLiteral("cycr"), QStringLiteral("s"), displayName(QStringLiteral("MTime")), 0, Float32DataType);
    add(QStringLiteral("imin"), QStringLiteral("%"), displayName(QStringLiteral("I"), QStringLiteral("peak")), 0, Float32DataType);
    add(QStringLiteral("uils"), QStringLiteral("V"), displayName(QStringLiteral("U Rangelist")), 0, Float32DataType);
    add(QStringLiteral("iils"), QStringLiteral("A"), displayName(QStringLiteral("I Rangelist")), 0, Float32DataType);
    // Access 2 makes Measurand::isWritable() true for the settings from here to irng; the rows
    // with 0 are read-only.
    add(QStringLiteral("mode"), QString(), displayName(QStringLiteral("Mode")), 2, Int32DataType);
    add(QStringLiteral("edit"), QString(), displayName(QStringLiteral("Std. edition")), 2, Int32DataType);
    add(QStringLiteral("iext"), QString(), displayName(QStringLiteral("Shunt input")), 2, Int32DataType);
    add(QStringLiteral("isca"), QString(), displayName(QStringLiteral("I"), QStringLiteral("scale")), 2, Float32DataType);
    add(QStringLiteral("urng"), QStringLiteral("V"), displayName(QStringLiteral("U"), QStringLiteral("range")), 2, Float32DataType);
    add(QStringLiteral("irng"), QStringLiteral("A"), displayName(QStringLiteral("I"), QStringLiteral("range")), 2, Float32DataType);
    add(QStringLiteral("date_ms"), QString(), displayName(QStringLiteral("DATE_MS")), 0, Int32DataType);
    add(QStringLiteral("time_ms"), QString(), displayName(QStringLiteral("TIME_MS")), 0, Int32DataType);
    return true;
}

void P7MeasurandValidator::setTarvoType(TarvoType type)
{
    // The non-const begin() detaches a hash that shares its data, so the edits reach only this
    // validator's rows. Keys stay as they are, so the iterator remains valid.
    for (auto it = m_table.begin(); it != m_table.end(); ++it)
        it->tarvoType = type;
}

TarvoS1xMeasurandValidator::TarvoS1xMeasurandValidator()
{
    // The base constructor has already run, so the rows exist and carry the P7 tag until this
    // call.
    setTarvoType(gui::common::TarvoS1x);
}

bool TarvoS1xMeasurandValidator::fill()
{
    // Keeps the present rows and sets only their tag, unlike the base version, which rebuilds the
    // table.
    setTarvoType(gui::common::TarvoS1x);
    return true;
}

TarvoS1MeasurandValidator::TarvoS1MeasurandValidator()
{
    setTarvoType(gui::common::TarvoS1);
}

bool TarvoS1MeasurandValidator::fill()
{
    setTarvoType(gui::common::TarvoS1);
    return true;
}

TarvoM4MeasurandValidator::TarvoM4MeasurandValidator()
{
    setTarvoType(gui::common::TarvoM4);
}

bool TarvoM4MeasurandValidator::fill()
{
    setTarvoType(gui::common::TarvoM4);
    return true;
}

TarvoP7MeasurandValidator::TarvoP7MeasurandValidator()
{
    // Writes the tag that the base constructor has already set, so the rows end up unchanged.
    setTarvoType(gui::common::TarvoP7);
}

bool TarvoP7MeasurandValidator::fill()
{
    setTarvoType(gui::common::TarvoP7);
    return true;
}

} // namespace gui::measurand
