#pragma once

// The plan of a walk: what the seed alone decides before the first step, so that a walk can be
// walked again by hand. Nothing in it depends on what happens on the way.
#include <QList>
#include <QString>
#include <QtGlobal>

#include <array>
#include <cstddef>

namespace explorer {

// A small, fully specified generator: the same seed gives the same walk on every machine.
class Random
{
public:
    // Neighbouring seeds give unrelated walks.
    explicit Random(quint64 seed) : m_state(mix(seed + 0x632BE59BD9B4E019ull)) {}

    // splitmix64
    quint64 next() { return mix(m_state += 0x9E3779B97F4A7C15ull); }
    int below(int n) { return int(next() % quint64(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T, size_t N>
    T pick(const std::array<T, N>& values) { return values[size_t(below(int(N)))]; }

private:
    static quint64 mix(quint64 z)
    {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    quint64 m_state;
};

enum class Kind {
    TestButton,
    TestAgain,
    DoubleClick,
    Ranges,
    TestInformation,
    Search,
    LabelLink,
    Reconnect,
    Disconnect,
    Files,
    CloseYes,
    CloseNo,
    SessionEnd,
    Certificate,
    Freeze,
    Drop,
    LinkLost,
    Slow,
    Wait,
};

// The signals that end a session: one SIGTERM; SIGTERM and SIGHUP at once, as a session that
// stops sends them; SIGHUP twice, as a closed terminal may; SIGTERM and, once the moment in which
// signals are part of it has passed and the window still closes (its instrument hangs), SIGTERM
// again.
enum class Requests { Term, TermAndHup, HupTwice, AgainLater };
extern const char* const requestsNames[4];

// What the operator does after the link broke.
enum class AfterLoss { Retry, Reconnect, Nothing };
// Where the end of the session finds the program.
enum class SessionMoment { Now, Later, WhileHung, DuringDisconnect, DuringReplacement };
enum class FileAction { New, Open, Save, SaveAs, Export };
// The window of the measuring ranges that the operator leaves open until the session ends: the
// shunt question, the test information that Yes to it opens, or the ranges dialog.
enum class LeftOpen { None, ShuntQuestion, ShuntTestInformation, RangesDialog };

// Double clicks land on the test button more often than elsewhere.
extern const char* const doubleClickActions[7];
extern const char* const fileActions[5];

struct Step
{
    Kind kind = Kind::Wait;
    int which = 0;       // the instrument: 0 the one connected, else the other
    int durationMs = 0;  // of a hang, an absence, slowness, a wait or an open dialog
    int option = 0;      // the step's own choice: AfterLoss, SessionMoment, FileAction, range changes...
    int delayMs = 0;     // between the two clicks, before the end of session, between range changes
    int variant = 0;     // what is chosen in the step's dialogs
    int pauseMs = 0;     // before the checks
    int requests = 0;    // Requests: the signals of an end of session
    int leftOpen = 0;    // LeftOpen: of the measuring ranges, until the session ends
};

// What a seed decides before the first step.
struct Plan
{
    bool saveAndRestore = true;
    bool german = false;
    QList<Step> steps;
};

// The walk a seed gives.
Plan plan(quint64 seed, int count);

// The step ends the session, and the program with it.
bool endsSession(const Step& step);

// How the appliance model of changed test information comes into the dialog: typed, or typed or
// pasted with characters XML cannot hold among its own, which the dialog drops.
enum class XmlCharacters { None, Typed, Pasted };

XmlCharacters xmlCharacters(const Step& step);

// The families of roads a walk should take.
enum class Road {
    Test,
    DoubleClick,
    RangeChange,
    TestInformation,
    Connection,
    Files,
    Close,
    SessionEnd,
    Certificate,
    InstrumentHangsOrGoes,
    LinkLost,
    RangesLeftOpen,
};
extern const char* const roadNames[12];

// The road a step takes; -1 for a plain wait.
int roadOf(const Step& step);

// The step in the words a report of the walk prints.
QString describe(const Step& step);

} // namespace explorer
