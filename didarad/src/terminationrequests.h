#pragma once

namespace didarad {

class MainWindow;

// Signals that arrive within this moment of the first request are part of it.
inline constexpr int requestsTogetherMs = 1000;

// Ctrl+C in a terminal, the end of the session or a time limit (SIGINT, SIGTERM, SIGHUP) close the
// window unattended: a test's recording is closed and kept, the instrument's own configuration
// restored, and nobody is asked. Signals that arrive together are one request: a session that
// stops sends SIGTERM and at once SIGHUP, a terminal that closes may hang up twice. So a SIGHUP
// after the first request, and any signal within requestsTogetherMs of it, only add to it; a
// SIGTERM or SIGINT that comes later asks again and ends the program at once, removing the
// temporary files it is writing. Each signal is logged as it comes, also while the window is busy.
// Called again for another window, it starts afresh, as a new program would; only a request that
// came while no window took requests is the new window's.
void closeOnTerminationRequests(MainWindow& window);
// Takes the requests from now on, before any window: each is logged as it comes (once the log has
// begun) and kept for the window that closeOnTerminationRequests() is given next, so that a start
// is never cut by the system's default. False when they cannot be taken (logged); they then do
// what they did before.
bool takeTerminationRequests();
// From here on a request does what it did before the first call (by default the system ends the
// process). The program keeps the handler to its end, where a SIGHUP may still come.
void endTerminationRequests();

} // namespace didarad
