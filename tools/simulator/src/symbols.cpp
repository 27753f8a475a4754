/*
 * Holds the fixed facts about the simulated instruments: which models exist, and which symbols
 * each generation knows with their value type, writability and shape. A model name leads through
 * findModel() to a ModelInfo, whose generation then selects a table in symbolTable(), and
 * byteSize() gives the width of one value of a symbol's type. The tables and the model list are
 * function-local constants, built on first use and handed out by reference or pointer, so callers
 * share one copy and there is no order of calls to keep.
 */
#include "tools/simulator/src/symbols.h"

namespace tarvosim {

namespace {

// The firmware is kept as text because a number would lose the trailing zero: "4.160" would turn
// into 4.16. The order here is also the order of modelNames().
const QList<ModelInfo>& models()
{
    // Firmware versions the application accepts for the models it supports.
    static const QList<ModelInfo> list{
        {"TarvoP7", Generation::P7, "4.160"},
        {"TarvoP9", Generation::P9, "5.020"},
        {"TarvoS1", Generation::P7, "3.160"},
        {"TarvoS1x", Generation::P7, "2.040"},
        {"TarvoM4", Generation::P7, "2.040"},
    };
    return list;
}

// The field order must match the braces in the tables below: {"mode", I32, true, S} is a writable
// 32-bit scalar.
struct Row {
    const char* name;
    ValueType type;
    bool writable;
    SymbolKind kind;
};

// Short aliases keep the table rows compact; the unnamed namespace confines them to this source
// file.
constexpr ValueType F = ValueType::F32;
constexpr ValueType I32 = ValueType::I32;
constexpr ValueType I64 = ValueType::I64;
constexpr ValueType B = ValueType::Bool;
constexpr ValueType C = ValueType::Char;
constexpr SymbolKind S = SymbolKind::Scalar;
constexpr SymbolKind L = SymbolKind::List;
constexpr SymbolKind V = SymbolKind::VarList;

// Each name serves both as key and as Symbol::name, copied into a QString, so the table does not
// depend on the rows after the call. A name listed twice would silently keep only its last row,
// since insert() replaces an existing entry.
QHash<QString, Symbol> makeTable(std::initializer_list<Row> rows)
{
    QHash<QString, Symbol> table;
    for (const Row& row : rows)
        table.insert(QString::fromLatin1(row.name), Symbol{QString::fromLatin1(row.name), row.type, row.writable, row.kind});
    return table;
}

} // namespace

// The match is exact and case-sensitive, so "tarvop9" finds nothing. The pointer leads into the
// static list: it stays valid while the program runs and must not be deleted.
const ModelInfo* findModel(const QString& name)
{
    // Iterating by reference matters: with a copy, the returned address would dangle.
    for (const ModelInfo& model : models())
        if (model.name == name)
            return &model;
    return nullptr;
}

QStringList modelNames()
{
    QStringList names;
    for (const ModelInfo& model : models())
        names << model.name;
    return names;
}

// The size is that of a single element, so a list needs it multiplied: "huam" over the orders 0 to
// 13 takes 14 * 4 = 56 bytes.
int byteSize(ValueType type)
{
    // Without a default label, compilers can warn when a new ValueType has no case here.
    switch (type) {
    case ValueType::F32: return 4;
    case ValueType::I32: return 4;
    case ValueType::I64: return 8;
    // A Bool takes eight bytes, as wide as an I64, not one.
    case ValueType::Bool: return 8;
    case ValueType::Char: return 1;
    }
    return 0;
}

// Keys are compared exactly, so a name must be in lower case before the lookup. A colon is just
// part of the key: "app:motor:urng" and "urng" are separate entries.
const QHash<QString, Symbol>& symbolTable(Generation generation)
{
    // The same symbol can differ in width between the generations: "mode" and "edit" are I32 here,
    // four bytes, but I64 in the P9 table, eight bytes. Take the type from the table of the
    // generation in use.
    static const QHash<QString, Symbol> p7 = makeTable({
        {"utrms", F, false, S}, {"itrms", F, false, S}, {"p", F, false, S}, {"q", F, false, S},
        {"s", F, false, S}, {"pf", F, false, S}, {"freq", F, false, S}, {"huam", F, false, L},
        {"flcx", F, false, S}, {"flcn", F, false, S}, {"ovru", F, false, S}, {"ovri", F, false, S},
        {"cycr", F, false, S}, {"imin", F, false, S}, {"uils", F, false, V}, {"iils", F, false, V},
        {"mode", I32, true, S}, {"edit", I32, true, S}, {"iext", I32, true, S}, {"isca", F, true, S},
        {"urng", F, true, S}, {"irng", F, true, S}, {"date_ms", I32, false, S}, {"time_ms", I32, false, S},
        {"simcount", F, false, S}, {"simstart", I64, false, S},
    });
    static const QHash<QString, Symbol> p9 = makeTable({
        {"utrms", F, false, S}, {"udc", F, false, S}, {"uac", F, false, S}, {"upp", F, false, S},
        {"urec", F, false, S}, {"umax", F, false, S}, {"umin", F, false, S}, {"ucf", F, false, S},
        {"uff", F, false, S}, {"itrms", F, false, S}, {"idc", F, false, S}, {"iac", F, false, S},
        {"ipp", F, false, S}, {"irec", F, false, S}, {"imax", F, false, S}, {"imin", F, false, S},
        {"icf", F, false, S}, {"iff", F, false, S}, {"iinr", F, false, S}, {"p", F, false, S},
        {"q", F, false, S}, {"s", F, false, S}, {"d", F, false, S}, {"pf", F, false, S},
        {"phi", F, false, S}, {"ep", F, false, S}, {"eq", F, false, S}, {"es", F, false, S},
        {"ei", F, false, S}, {"pm", F, false, S}, {"qm", F, false, S}, {"sm", F, false, S},
        {"freq", F, false, S}, {"huam", F, false, L}, {"hiam", F, false, L}, {"hpam", F, false, L},
        {"hsam", F, false, L}, {"hqam", F, false, L}, {"huph", F, false, L}, {"hiph", F, false, L},
        {"uthd", F, false, S}, {"ithd", F, false, S}, {"flcx", F, false, S}, {"flcn", F, false, S},
        {"ovru", F, false, S}, {"ovri", F, false, S}, {"cycr", F, false, S}, {"z", F, false, S},
        {"rser", F, false, S}, {"xser", F, false, S}, {"sctrac", C, true, S}, {"scsr", F, true, S},
        {"scptr", I64, true, S}, {"schoff", I64, true, S}, {"spval", F, false, L}, {"uils", F, false, V},
        {"iils", F, false, V}, {"grouping", I64, true, S}, {"group", I64, true, S}, {"channels", I64, false, S},
        {"ptype", C, false, S}, {"ls", C, false, S}, {"lsl", C, false, S}, {"lsc", C, false, S},
        {"mode", I64, true, S}, {"edit", I64, true, S}, {"urng", F, true, S}, {"irng", F, true, S},
        {"uam", I64, true, S}, {"iam", I64, true, S}, {"ujack", I64, true, S}, {"ijack", I64, true, S},
        {"usca", F, true, S}, {"isca", F, true, S}, {"cycl", F, true, S}, {"cyclmod", I64, true, S},
        {"aver", I64, true, S}, {"wire", I64, true, S}, {"sync", I64, true, S}, {"syncmod", I64, true, S},
        {"tlpcof", F, true, S}, {"thpcof", F, true, S}, {"trga", I64, true, S}, {"trdl", F, true, S},
        {"trdh", F, true, S}, {"scpl", I64, true, S}, {"hmod", I64, true, S}, {"bwmod", I64, true, S},
        {"filt", I64, true, S}, {"lptyp", I64, true, S}, {"lpcof", F, true, S}, {"hptyp", I64, true, S},
        {"hpcof", F, true, S}, {"bw", I64, false, S}, {"href", I64, true, S},
        {"app:motor:status", I64, false, S}, {"app:energy:status", I64, true, S},
        {"app:motor:urng", F, true, S}, {"app:motor:irng", F, true, S}, {"app:motor:usca", F, true, S},
        {"app:motor:isca", F, true, S}, {"app:motor:ijack", I64, true, S}, {"app:motor:ujack", I64, true, S},
        {"wrisrem", B, true, S}, {"tsus", I64, false, S}, {"vdim", I64, false, S},
        {"simcount", F, false, S}, {"simstart", I64, false, S},
    });
    // Both tables exist by now, whichever one was asked for. Any generation other than P7 gets the
    // P9 table, so a new one needs its own branch.
    return generation == Generation::P7 ? p7 : p9;
}

} // namespace tarvosim
