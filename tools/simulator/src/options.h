#pragma once

#include "tools/simulator/src/instrument.h"
#include "tools/simulator/src/profile.h"
#include "tools/simulator/src/symbols.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace tarvosim {

enum class Fault {
    None, Silent, BadIdn, UnknownModel, SlowIdn, IdnNoNewline, ReadbackMismatch,
    // These count records.
    Crc, Sequence, Magic, Garbage, Disconnect, BackwardTimestamp, DuplicateRecord,
};
bool faultFromName(const QString& name, Fault& fault);
QStringList faultNames();
bool faultCountsRecords(Fault fault);

// Wall-clock delay of the identification reply under the slow-idn fault, in milliseconds.
constexpr int kSlowIdnDelayMs = 2500;
// The longest lag of streamed records behind the instrument's answers, in milliseconds.
constexpr int kMaxStreamDelayMs = 60000;
// How much earlier the record of the backward-timestamp fault is stamped.
constexpr int64_t kBackwardTimestampUs = 5000000;

struct Options {
    const ModelInfo* model = nullptr;
    QString idn; // empty: the default identification of the model
    bool tcp = false;
    uint16_t tcpPort = 0;
    QString localName;
    QString ptyPath;
    double speed = 1.0;
    bool clockFromZero = false; // otherwise the clock starts at the wall-clock time of each connection
    Conditions conditions;
    quint32 seed = 1;
    std::shared_ptr<const Profile> profile; // null: none
    bool profileStops = false;              // at its end; otherwise the last row goes on
    Fault fault = Fault::None;
    int faultAfter = 3;
    // Wall-clock milliseconds by which the records of a continuous query trail its answers.
    int streamDelayMs = 0;
};

// The identification reply without its line feed.
QString identification(const Options& options);

enum class ParseResult { Run, Help, Error };
ParseResult parseOptions(const QStringList& arguments, Options& options, QString& error);
QString helpText();

} // namespace tarvosim
