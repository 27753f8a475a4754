#pragma once

namespace didarad {

class MainWindow;

// Ctrl+C in a terminal, the end of the session or a time limit (SIGINT, SIGTERM, SIGHUP) close the
// window unattended: a test's recording is closed and kept, the instrument's own configuration
// restored, and nobody is asked. A second request ends the program at once.
void closeOnTerminationRequests(MainWindow& window);
// From here on a request ends the program as the system does by default.
void endTerminationRequests();

} // namespace didarad
