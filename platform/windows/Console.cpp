#include "Console.h"

#include <atomic>
#include <windows.h>

namespace tarnwick::platform {

namespace {

std::atomic<bool> interrupted{false};

// Called on a thread of its own; returning TRUE keeps the process alive.
BOOL WINAPI onConsoleControl(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        interrupted.store(true);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The process ends as soon as this returns, and a few seconds later
        // in any case: waiting here gives the run that time to finish its
        // range and keep its records. Its own end ends this thread too.
        interrupted.store(true);
        Sleep(INFINITE);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

bool standardErrorIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void catchInterrupt() {
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

bool interruptRequested() {
    return interrupted.load();
}

void keepRunningWhenOutputCloses() {
    // A write to a closed pipe fails with ERROR_NO_DATA: nothing to change.
}

} // namespace tarnwick::platform
