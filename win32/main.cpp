#include "MainUnit.h"
#include "TarnwickApplication.h"
#include "WideText.h"
#include "WindowOptions.h"

#include <string>
#include <vector>
#include <windows.h>

namespace {

// What --help shows, in a box: the program has no console to print it on.
std::wstring usageText() {
    return tarnwick::platform::toWide(
        std::string("Usage: Tarnwick.exe ") + std::string(tarnwick::RecordsUsage) +
        " [FILE]\n\n"
        "  FILE             a calibration file (CSV: range,scale,offset) that names\n"
        "                   all eight ranges, whose entries the window starts with;\n"
        "                   nothing is sent until Update.\n" +
        std::string(tarnwick::RecordsOptionsHelp) +
        "\nREADME.txt beside the program says what every caption and code means.");
}

} // namespace

// Built with -municode: the runtime splits the command line into __wargv.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int showCommand) {
    std::vector<std::string> arguments;
    for (int i = 1; i < __argc && __wargv != nullptr; ++i) {
        arguments.push_back(tarnwick::platform::toUtf8(__wargv[i]));
    }
    tarnwick::TTarnwickApplication application;
    if (!arguments.empty() && (arguments.front() == "--help" || arguments.front() == "-h")) {
        MessageBoxW(nullptr, usageText().c_str(),
                    tarnwick::platform::toWide(application.title()).c_str(),
                    MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    tarnwick::WindowOptions options;
    try {
        options = tarnwick::readWindowOptions(arguments);
    } catch (const tarnwick::WindowUsageError& error) {
        application.showError(nullptr, error.message() + "; try Tarnwick.exe --help");
        return 64;
    }
    tarnwick::TMainForm MainForm(application);
    // Opens maximised or minimised when the system starts the program so.
    MainForm.show(showCommand);
    // The folder is tried first, over the window just shown: its error box
    // comes before a file's.
    if (options.records) {
        MainForm.keepRecords(*options.records, options.device, options.operatorName,
                             options.signKey);
    }
    // A calibration file given on the command line, or dropped on the
    // program: its entries in the rows, over the window just shown.
    if (options.file) {
        MainForm.openCalibrationFile(*options.file);
    }
    return application.run(MainForm);
}
