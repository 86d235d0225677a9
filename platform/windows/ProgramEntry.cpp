#include "ProgramEntry.h"

#include "WideText.h"

#include <windows.h>

// Linked with -municode: the arguments as typed, whatever the code page, UTF-8
// from here on. A label's "±" reaches a console as UTF-8 too.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(tarnwick::platform::toUtf8(argv[i]));
    }
    const UINT consolePage = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    const int status = tarnwick::platform::programMain(arguments);
    SetConsoleOutputCP(consolePage);
    return status;
}
