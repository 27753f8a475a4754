#pragma once

#include "tools/simulator/src/instrument.h"
#include "tools/simulator/src/symbols.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace tarvosim {

enum class Fault { None, Silent, BadIdn, UnknownModel, SlowIdn, Crc, Sequence, Magic, Garbage, Disconnect, ReadbackMismatch };
bool faultFromName(const QString& name, Fault& fault);
QStringList faultNames();

// Wall-clock delay of the identification reply under the slow-idn fault, in milliseconds.
constexpr int kSlowIdnDelayMs = 2500;

struct Options {
    const ModelInfo* model = nullptr;
    QString idn; // empty: the default identification of the model
    bool tcp = false;
    uint16_t tcpPort = 0;
    QString localName;
    QString ptyPath;
    double speed = 1.0;
    double rate = 10.0;
    Scenario scenario = Scenario::Stable;
    double power = 0.5;
    Fault fault = Fault::None;
    int faultAfter = 3;
};

// The identification reply without its line feed.
QString identification(const Options& options);

enum class ParseResult { Run, Help, Error };
ParseResult parseOptions(const QStringList& arguments, Options& options, QString& error);
QString helpText();

} // namespace tarvosim
