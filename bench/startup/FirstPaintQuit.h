// The end of a start-up run: the programs that the start-up harness times quit
// as soon as their window has been painted for the first time. A quit
// scheduled right after show() would end the run before anything is drawn.
#pragma once

class QWidget;

namespace tarnwick::bench {

// Ends the application's event loop with status 0 once `window` has received
// its first paint event and that paint has finished, or with status 3 if no
// paint comes within a few seconds.
void quitAfterFirstPaint(QWidget& window);

} // namespace tarnwick::bench
