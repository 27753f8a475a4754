/*
 * Builds the table of quantities for the P9 model, giving each symbol its unit, display name,
 * access code and data type. The constructor runs fill(), which starts from an empty hash and
 * inserts one row per symbol, so the table is complete as soon as the object exists. Related rows
 * stand together, but that only helps the reader, since a QHash keeps no order. The data type
 * needs the most care: the element size is derived from it, so a wrong type also gives a wrong
 * size.
 */
#include "gui/measurand/src/p9measurandvalidator.h"

#include <QChar>

namespace gui::measurand {

P9MeasurandValidator::P9MeasurandValidator()
{
    // Names this class's own version, which is also the one a virtual call would reach here,
    // before the constructor of a further derived class could run.
    P9MeasurandValidator::fill();
}

bool P9MeasurandValidator::fill()
{
    // Old rows are dropped first, so calling fill() again gives the same table instead of mixing
    // with earlier content.
    m_table = QHash<QString, MeasurandData>();
    // The first three arguments are all strings, so swapping unit and name still compiles and
    // shows up only in the display. Check the order by eye when adding a row.
    auto add = [this](const QString& symbol, const QString& unit, const QString& name, int access,
                      TarvoDataType dataType) {
        // A symbol given twice would silently keep only its later row, so a new symbol must differ
        // from all the others in the table.
        m_table.insert(symbol, MeasurandData(gui::common::TarvoP9, access, unit, name, dataType));
    };
    // These characters are built from code points, so they do not depend on the encoding in which
    // the source is saved or compiled. 0x03BB is the small Greek lambda and 0x03C6 the small phi.
    const QString lambda(QChar(0x03BB));
    const QString phi(QChar(0x03C6));
    // This is the Greek capital omega, U+03A9, not the separate ohm sign U+2126. The two look
    // alike but compare unequal, so code that tests for this unit must use the same character.
    const QString ohm(QChar(0x03A9));
    const QString degree(QChar(0x00B0));

    // displayName() takes a main text and, optionally, a second part, here U and trms; the row for
    // p below passes the main text alone. Traced for this row: access 0 makes
    // Measurand::isWritable() false, and Float32DataType fixes dataSize in the MeasurandData
    // constructor.
    add(QStringLiteral("utrms"), QStringLiteral("V"), displayName(QStringLiteral("U"), QStringLiteral("trms")), 0, Float32DataType);
    add(QStringLiteral("udc"), QStringLiteral("V"), displayName(QStringLiteral("U"), QStringLiteral("DC")), 0, Float32DataType);
    add(QStringLiteral("uac"), QStringLiteral("V"), displayName(QStringLiteral("U"), QStringLiteral("AC")), 0, Float32DataType);
    add(QStringLiteral("upp"), QStringLiteral("V"), displayName(QStringLiteral("U"), QStringLiteral("PP")), 0, Float32DataType);
    add(QStringLiteral("urec"), QStringLiteral("V"), displayName(QStringLiteral("U"), QStringLiteral("rect")), 0, Float32DataType);
    add(QStringLiteral("umax"), QStringLiteral("V"), displayName(QStringLiteral("U"), QStringLiteral("pkp")), 0, Float32DataType);
    add(QStringLiteral("umin"), QStringLiteral("V"), displayName(QStringLiteral("U"), QStringLiteral("pkn")), 0, Float32DataType);
    // The unit is an empty QString for a row without one; the argument cannot be left out, because
    // the name follows it.
    add(QStringLiteral("ucf"), QString(), displayName(QStringLiteral("U"), QStringLiteral("cf")), 0, Float32DataType);
    add(QStringLiteral("uff"), QString(), displayName(QStringLiteral("U"), QStringLiteral("ff")), 0, Float32DataType);
    add(QStringLiteral("itrms"), QStringLiteral("A"), displayName(QStringLiteral("I"), QStringLiteral("trms")), 0, Float32DataType);
    add(QStringLiteral("idc"), QStringLiteral("A"), displayName(QStringLiteral("I"), QStringLiteral("DC")), 0, Float32DataType);
    add(QStringLiteral("iac"), QStringLiteral("A"), displayName(QStringLiteral("I"), QStringLiteral("AC")), 0, Float32DataType);
    add(QStringLiteral("ipp"), QStringLiteral("A"), displayName(QStringLiteral("I"), QStringLiteral("PP")), 0, Float32DataType);
    add(QStringLiteral("irec"), QStringLiteral("A"), displayName(QStringLiteral("I"), QStringLiteral("rect")), 0, Float32DataType);
    add(QStringLiteral("imax"), QStringLiteral("A"), displayName(QStringLiteral("I"), QStringLiteral("pkp")), 0, Float32DataType);
    // The P7 table has the same symbol with the unit % and another display name. The facts must
    // therefore come from the table of the right model, not from the symbol alone.
    add(QStringLiteral("imin"), QStringLiteral("A"), displayName(QStringLiteral("I"), QStringLiteral("pkn")), 0, Float32DataType);
    add(QStringLiteral("icf"), QString(), displayName(QStringLiteral("I"), QStringLiteral("cf")), 0, Float32DataType);
    add(QStringLiteral("iff"), QString(), displayName(QStringLiteral("I"), QStringLiteral("ff")), 0, Float32DataType);
    add(QStringLiteral("iinr"), QStringLiteral("A"), displayName(QStringLiteral("I"), QStringLiteral("inr")), 0, Float32DataType);
    add(QStringLiteral("p"), QStringLiteral("W"), displayName(QStringLiteral("P")), 0, Float32DataType);
    add(QStringLiteral("q"), QStringLiteral("var"), displayName(QStringLiteral("Q")), 0, Float32DataType);
    add(QStringLiteral("s"), QStringLiteral("VA"), displayName(QStringLiteral("S")), 0, Float32DataType);
    add(QStringLiteral("d"), QStringLiteral("var"), displayName(QStringLiteral("D")), 0, Float32DataType);
    // The P7 table shows this symbol as PF, while here its name is the lambda letter. The symbol
    // itself stays plain ASCII, as does phi in the next row.
    add(QStringLiteral("pf"), QString(), displayName(lambda), 0, Float32DataType);
    add(QStringLiteral("phi"), degree, displayName(phi), 0, Float32DataType);
    add(QStringLiteral("ep"), QStringLiteral("Wh"), displayName(QStringLiteral("EP")), 0, Float32DataType);
    add(QStringLiteral("eq"), QStringLiteral("varh"), displayName(QStringLiteral("EQ")), 0, Float32DataType);
    add(QStringLiteral("es"), QStringLiteral("VAh"), displayName(QStringLiteral("ES")), 0, Float32DataType);
    // Symbol and display name part ways here: ei is shown as q with the unit Ah, while the symbol
    // q above is shown as Q with the unit var. The table is keyed by symbol, so a display name
    // must not serve as a key.
    add(QStringLiteral("ei"), QStringLiteral("Ah"), displayName(QStringLiteral("q")), 0, Float32DataType);
    add(QStringLiteral("pm"), QStringLiteral("W"), displayName(QStringLiteral("Pm")), 0, Float32DataType);
    add(QStringLiteral("qm"), QStringLiteral("var"), displayName(QStringLiteral("Qm")), 0, Float32DataType);
    add(QStringLiteral("sm"), QStringLiteral("VA"), displayName(QStringLiteral("Sm")), 0, Float32DataType);
    add(QStringLiteral("freq"), QStringLiteral("Hz"), displayName(QStringLiteral("f")), 0, Float32DataType);
    add(QStringLiteral("huam"), QStringLiteral("V"), displayName(QStringLiteral("U"), QStringLiteral("h")), 0, Float32DataType);
    add(QStringLiteral("hiam"), QStringLiteral("A"), displayName(QStringLiteral("I"), QStringLiteral("h")), 0, Float32DataType);
    add(QStringLiteral("hpam"), QStringLiteral("W"), displayName(QStringLiteral("P"), QStringLiteral("h")), 0, Float32DataType);
    add(QStringLiteral("hsam"), QStringLiteral("VA"), displayName(QStringLiteral("S"), QStringLiteral("h")), 0, Float32DataType);
    add(QStringLiteral("hqam"), QStringLiteral("var"), displayName(QStringLiteral("Q"), QStringLiteral("h")), 0, Float32DataType);
    add(QStringLiteral("huph"), degree, displayName(QStringLiteral("U"), QStringLiteral("ph")), 0, Float32DataType);
    add(QStringLiteral("hiph"), degree, displayName(QStringLiteral("I"), QStringLiteral("ph")), 0, Float32DataType);
    add(QStringLiteral("uthd"), QStringLiteral("%"), displayName(QStringLiteral("U"), QStringLiteral("thd")), 0, Float32DataType);
    add(QStringLiteral("ithd"), QStringLiteral("%"), displayName(QStringLiteral("I"), QStringLiteral("thd")), 0, Float32DataType);
    add(QStringLiteral("flcx"), QString(), displayName(QStringLiteral("CF"), QStringLiteral("max")), 0, Float32DataType);
    add(QStringLiteral("flcn"), QString(), displayName(QStringLiteral("CF"), QStringLiteral("min")), 0, Float32DataType);
    add(QStringLiteral("ovru"), QStringLiteral("%"), displayName(QStringLiteral("U"), QStringLiteral("range usage")), 0, Float32DataType);
    add(QStringLiteral("ovri"), QStringLiteral("%"), displayName(QStringLiteral("I"), QStringLiteral("range usage")), 0, Float32DataType);
    add(QStringLiteral("cycr"), QStringLiteral("s"), displayName(QStringLiteral("MTime")), 0, Float32DataType);
    add(QStringLiteral("z"), ohm, displayName(QStringLiteral("Z")), 0, Float32DataType);
    add(QStringLiteral("rser"), ohm, displayName(QStringLiteral("R"), QStringLiteral("ser")), 0, Float32DataType);
    add(QStringLiteral("xser"), ohm, displayName(QStringLiteral("X"), QStringLiteral("ser")), 0, Float32DataType);
    // Writable and read-only rows are mixed from here on, so the access argument and not the
    // position decides whether a value may be set: sctrac has 2, while spval a few rows below has
    // 0.
    add(QStringLiteral("sctrac"), QString(), displayName(QStringLiteral("Track's source")), 2, CharDataType);
    add(QStringLiteral("scsr"), QStringLiteral("Hz"), displayName(QStringLiteral("Sample rate")), 2, Float32DataType);
    add(QStringLiteral("scptr"), QString(), displayName(QStringLiteral("Pretrigger samples")), 2, Int64DataType);
    add(QStringLiteral("schoff"), QString(), displayName(QStringLiteral("Scope's Holdoff time")), 2, Int64DataType);
    add(QStringLiteral("spval"), QString(), displayName(QStringLiteral("Scope values")), 0, Float32DataType);
    // For a list the type describes one element, and the number of elements is not kept in the
    // table. Measurand::valueCount() and byteSize() take a pointer to the value bytes because a
    // variable-length list needs them.
    add(QStringLiteral("uils"), QStringLiteral("V"), displayName(QStringLiteral("U Rangelist")), 0, Float32DataType);
    add(QStringLiteral("iils"), QStringLiteral("A"), displayName(QStringLiteral("I Rangelist")), 0, Float32DataType);
    add(QStringLiteral("grouping"), QString(), displayName(QStringLiteral("Grouping")), 2, Int64DataType);
    add(QStringLiteral("group"), QString(), displayName(QStringLiteral("Group")), 2, Int64DataType);
    add(QStringLiteral("channels"), QString(), displayName(QStringLiteral("Channels")), 0, Int64DataType);
    add(QStringLiteral("ptype"), QString(), displayName(QStringLiteral("Channel Types")), 0, CharDataType);
    add(QStringLiteral("ls"), QString(), displayName(QStringLiteral("available apps/scripts")), 0, CharDataType);
    add(QStringLiteral("lsl"), QString(), displayName(QStringLiteral("available apps/scripts (long format)")), 0, CharDataType);
    add(QStringLiteral("lsc"), QString(), displayName(QStringLiteral("description of apps/scripts")), 0, CharDataType);
    // Whole-number settings use Int64DataType in this table, while the P7 table has Int32DataType
    // for mode and edit. A row copied between the two tables needs its type checked, or the
    // element size would no longer fit the model's data.
    add(QStringLiteral("mode"), QString(), displayName(QStringLiteral("Mode")), 2, Int64DataType);
    add(QStringLiteral("edit"), QString(), displayName(QStringLiteral("Std. edition")), 2, Int64DataType);
    add(QStringLiteral("urng"), QStringLiteral("V"), displayName(QStringLiteral("U"), QStringLiteral("range")), 2, Float32DataType);
    add(QStringLiteral("irng"), QStringLiteral("A"), displayName(QStringLiteral("I"), QStringLiteral("range")), 2, Float32DataType);
    // The autorange rows are Int64 although the ranges just above are Float32, so the type has to
    // be chosen for each row and not for a group.
    add(QStringLiteral("uam"), QString(), displayName(QStringLiteral("U"), QStringLiteral("autorange")), 2, Int64DataType);
    add(QStringLiteral("iam"), QString(), displayName(QStringLiteral("I"), QStringLiteral("autorange")), 2, Int64DataType);
    add(QStringLiteral("ujack"), QString(), displayName(QStringLiteral("U"), QStringLiteral("ext")), 2, Int64DataType);
    add(QStringLiteral("ijack"), QString(), displayName(QStringLiteral("I"), QStringLiteral("ext")), 2, Int64DataType);
    // usca has no row in the P7 table, which holds only isca. A symbol found here can thus be
    // unknown for another model.
    add(QStringLiteral("usca"), QString(), displayName(QStringLiteral("U"), QStringLiteral("scale")), 2, Float32DataType);
    add(QStringLiteral("isca"), QString(), displayName(QStringLiteral("I"), QStringLiteral("scale")), 2, Float32DataType);
    add(QStringLiteral("cycl"), QStringLiteral("s"), displayName(QStringLiteral("t"), QStringLiteral("cycle")), 2, Float32DataType);
    add(QStringLiteral("cyclmod"), QString(), displayName(QStringLiteral("Cycle Mode")), 2, Int64DataType);
    add(QStringLiteral("aver"), QString(), displayName(QStringLiteral("average")), 2, Int64DataType);
    add(QStringLiteral("wire"), QString(), displayName(QStringLiteral("Wiring")), 2, Int64DataType);
    add(QStringLiteral("sync"), QString(), displayName(QStringLiteral("Sync-Source")), 2, Int64DataType);
    add(QStringLiteral("syncmod"), QString(), displayName(QStringLiteral("Sync mode")), 2, Int64DataType);
    add(QStringLiteral("tlpcof"), QStringLiteral("Hz"), displayName(QStringLiteral("Sync-Lowpass Cutoff Frequency")), 2, Float32DataType);
    add(QStringLiteral("thpcof"), QStringLiteral("Hz"), displayName(QStringLiteral("Sync-Highpass Cutoff Frequency")), 2, Float32DataType);
    add(QStringLiteral("trga"), QString(), displayName(QStringLiteral("Sync-Demodulation")), 2, Int64DataType);
    add(QStringLiteral("trdl"), QString(), displayName(QStringLiteral("Sync-Level")), 2, Float32DataType);
    add(QStringLiteral("trdh"), QString(), displayName(QStringLiteral("Sync-Hysterese")), 2, Float32DataType);
    add(QStringLiteral("scpl"), QString(), displayName(QStringLiteral("Signal-Coupling")), 2, Int64DataType);
    add(QStringLiteral("hmod"), QString(), displayName(QStringLiteral("Harmonics Mode")), 2, Int64DataType);
    add(QStringLiteral("bwmod"), QString(), displayName(QStringLiteral("Bandwidth Mode")), 2, Int64DataType);
    add(QStringLiteral("filt"), QString(), displayName(QStringLiteral("Signal-Filter Mode")), 2, Int64DataType);
    add(QStringLiteral("lptyp"), QString(), displayName(QStringLiteral("Signal-Lowpass Type")), 2, Int64DataType);
    add(QStringLiteral("lpcof"), QStringLiteral("Hz"), displayName(QStringLiteral("Signal-Lowpass Cutoff Frequency")), 2, Float32DataType);
    add(QStringLiteral("hptyp"), QString(), displayName(QStringLiteral("Signal-Highpass Type")), 2, Int64DataType);
    add(QStringLiteral("hpcof"), QStringLiteral("Hz"), displayName(QStringLiteral("Signal-Highpass Cutoff Frequency")), 2, Float32DataType);
    // This row is read-only and reports what is available; the mode itself is set through bwmod
    // above, whose symbol is easy to confuse with it.
    add(QStringLiteral("bw"), QString(), displayName(QStringLiteral("Whether both, low or high bandwidth are available")), 0, Int64DataType);
    add(QStringLiteral("href"), QString(), displayName(QStringLiteral("Zero reference for phase angles")), 2, Int64DataType);
    // The colons are part of the key, so these symbols must be looked up whole: app:motor:urng and
    // urng are separate rows with their own facts. Both status rows carry the same display name,
    // so only the symbol tells them apart.
    add(QStringLiteral("app:motor:status"), QString(), displayName(QStringLiteral("status of this app")), 0, Int64DataType);
    add(QStringLiteral("app:energy:status"), QString(), displayName(QStringLiteral("status of this app")), 2, Int64DataType);
    add(QStringLiteral("app:motor:urng"), QString(), displayName(QStringLiteral("U range of this app's group")), 2, Float32DataType);
    add(QStringLiteral("app:motor:irng"), QString(), displayName(QStringLiteral("I range of this app's group")), 2, Float32DataType);
    add(QStringLiteral("app:motor:usca"), QString(), displayName(QStringLiteral("U scaling of this app's group")), 2, Float32DataType);
    add(QStringLiteral("app:motor:isca"), QString(), displayName(QStringLiteral("I scaling of this app's group")), 2, Float32DataType);
    add(QStringLiteral("app:motor:ijack"), QString(), displayName(QStringLiteral("I source of the app")), 2, Int64DataType);
    add(QStringLiteral("app:motor:ujack"), QString(), displayName(QStringLiteral("U source of the app")), 2, Int64DataType);
    // This is the only row with BoolDataType. Other mode-like settings, such as uam and syncmod,
    // are Int64, so their values must not be handled as booleans on the strength of their names.
    add(QStringLiteral("wrisrem"), QString(), displayName(QStringLiteral("Remote")), 2, BoolDataType);
    // Counted in microseconds, a signed 32-bit value would overflow after about 2147 seconds, or
    // 36 minutes, which is why the wider type matters here.
    add(QStringLiteral("tsus"), QString(), displayName(QStringLiteral("Timestamp/us")), 0, Int64DataType);
    add(QStringLiteral("vdim"), QString(), displayName(QStringLiteral("Value dimension")), 0, Int64DataType);
    // None of the steps above reports a failure by a return value, so a normal return gives true.
    return true;
}

} // namespace gui::measurand
