#include "Console.h"

#include <atomic>
#include <windows.h>

namespace tarnwick::platform {

namespace {

std::atomic<bool> interrupted{false};

// Called on a thread of its own; returning TRUE keeps the process alive.
BOOL WINAPI onConsoleControl(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        interrupted.store(true);
        return TRUE;
    }
    return FALSE;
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

} // namespace tarnwick::platform
