// The program's own start (the very code of main()), ending at the window's
// first paint.
#include "FirstPaintQuit.h"
#include "ProgramStart.h"

int main(int argc, char** argv) {
    return tarnwick::runTarnwick(argc, argv, tarnwick::bench::quitAfterFirstPaint);
}
