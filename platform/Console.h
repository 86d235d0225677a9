// What the command line asks of the console: whether standard error is one a
// person watches, a request to stop taken as a request rather than an end, and
// a reader that goes away taken as a failed write.
#pragma once

namespace tarnwick::platform {

// A terminal (a console on Windows), not a file or a pipe.
bool standardErrorIsTerminal();

// From now on a request to stop only sets the flag that interruptRequested()
// reads; the program decides when to stop. Linux: SIGINT (Ctrl+C), SIGTERM
// and SIGHUP. Windows: Ctrl+C, Ctrl+Break and the console closing, where the
// system ends the process a few seconds later whatever it does.
void catchInterrupt();
bool interruptRequested();

// A closed pipe or a reader that left makes a write to it fail with the
// system's reason instead of ending the program (SIGPIPE on Linux; Windows
// has no such signal). A standard stream the caller closed stays closed to
// writes, and no file or connection the program opens takes its place.
void keepRunningWhenOutputCloses();

} // namespace tarnwick::platform
