// What the command line asks of the console: whether standard error is one a
// person watches, and Ctrl+C taken as a request to stop rather than an end.
#pragma once

namespace tarnwick::platform {

// A terminal (a console on Windows), not a file or a pipe.
bool standardErrorIsTerminal();

// From now on Ctrl+C (and Ctrl+Break on Windows) only sets the flag that
// interruptRequested() reads; the program decides when to stop.
void catchInterrupt();
bool interruptRequested();

} // namespace tarnwick::platform
