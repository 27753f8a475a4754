#pragma once

#include <functional>

namespace didarad {

class MainWindow;

// The whole program as main() runs it: the application object, the window with its form, the
// end of a session, the event loop, and its result as the exit code. `started`, when given, runs
// with the window once the event loop does.
int runProgram(int& argc, char** argv, const std::function<void(MainWindow&)>& started = {});

} // namespace didarad
