#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace tarvosim {

enum class Generation { P7, P9 };

// The instrument models; the P7 generation covers every model but TarvoP9.
struct ModelInfo {
    QString name;
    Generation generation;
    QString firmware;
};
// Null when the name is no model.
const ModelInfo* findModel(const QString& name);
QStringList modelNames();

enum class ValueType { F32, I32, I64, Bool, Char };
int byteSize(ValueType type);

enum class SymbolKind {
    Scalar,
    List,    // indexed by a range "(min:max)"; without a range answered like a variable-length list
    VarList, // a float count, then the elements
};

struct Symbol {
    QString name;
    ValueType type = ValueType::F32;
    bool writable = false;
    SymbolKind kind = SymbolKind::Scalar;
};

// The symbol table of one generation, keyed by the lower-case symbol. Both tables also hold
// "simcount" and "simstart", the simulator's own record counter and connection start, which no
// instrument knows.
const QHash<QString, Symbol>& symbolTable(Generation generation);

} // namespace tarvosim
