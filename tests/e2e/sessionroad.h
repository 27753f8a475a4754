#pragma once

// A road through the program's own code (didarad::runProgram) in a process of its own: a test
// program of the end of a session runs itself as the program on the road that these environment
// entries name (see sessionroad.cpp), then ends the session at a moment of the road.
#include "didarad/src/mainwindow.h"

#include <QString>

namespace e2e::road {

// The steps, the window the road ends in, the answers on the way and what happens as the window
// closes at the end of the session.
inline const char* const steps = "DIDARAD_ROAD_STEPS";
inline const char* const window = "DIDARAD_ROAD_WINDOW";
inline const char* const answers = "DIDARAD_ROAD_ANSWERS";
inline const char* const atTheEnd = "DIDARAD_ROAD_AT_THE_END";
// Logged once the road has taken its last step and the window it opens is there.
inline const QString taken = QStringLiteral("road: taken");

inline constexpr int restoreLimitMs = didarad::MainWindow::configurationWaitMs;
// What the program logs when the restore gives up.
inline const QString restoreFailed = QStringLiteral("restoring the instrument configuration failed");

// The end of a log, where a failure shows.
QString lastLines(const QString& log);

// Sends the process the signals of a request at once: "TERM+HUP", "INT".
void request(qint64 pid, const QString& requests);

// This test's program as the program itself, on the road its environment names: main() runs it
// when `steps` is set.
int run(int argc, char** argv);

} // namespace e2e::road
