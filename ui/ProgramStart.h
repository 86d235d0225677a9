// The program's start: the application object, the main window shown and made
// active, and the event loop until the window closes. main() is nothing more;
// the start-up benchmark runs the same code with a hook before the window shows.
#pragma once

class QWidget;

namespace tarnwick {

// Runs Tarnwick; `beforeShow`, when given, sees the main window just before it
// is shown. Returns the event loop's exit status.
int runTarnwick(int& argc, char** argv, void (*beforeShow)(QWidget& window) = nullptr);

} // namespace tarnwick
