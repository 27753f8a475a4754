#pragma once

#include <functional>

namespace didarad {

class MainWindow;

// The whole program as main() runs it: the application object, the window with its form, the
// end of a session, the event loop, and its result as the exit code. `started`, when given, runs
// with the window once the event loop does.
int runProgram(int& argc, char** argv, const std::function<void(MainWindow&)>& started = {});

// The program's event loop for its window, and its result: it ends once the window has closed,
// whatever shows after that, and so does every loop nested in it. (Qt's own quit when the last
// window closes is taken back by a window shown before that quit is delivered, as work going on
// inside a nested loop may show one.)
int runEventLoop(MainWindow& window);

} // namespace didarad
