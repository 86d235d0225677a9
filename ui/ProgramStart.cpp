#include "ProgramStart.h"

#include "MainUnit.h"
#include "TarnwickApplication.h"
#include "WindowOptions.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

namespace {

constexpr std::string_view Usage =
    "Usage: tarnwick [--records DIR --device NAME [--operator NAME]] [FILE]\n"
    "       tarnwick --help | --version\n"
    "\n"
    "Calibrates a network-attached analog input device by hand: type the\n"
    "device's address, click Connect, type a scale and an offset for each of the\n"
    "eight input ranges and click Update. Tarnwick writes all eight pairs into\n"
    "the device, exactly as typed, and reports the outcome in the window's\n"
    "caption: \"Tarnwick\" when all went well, \"Error N from ...\" otherwise.\n"
    "\n"
    "To try it without a device, install quorvix-standin and start the simulated\n"
    "device first, in a terminal: quorvix-sim. Then Connect to the address the\n"
    "window opens with, 127.0.0.1:47201.\n"
    "\n"
    "  FILE       a calibration file (CSV: range,scale,offset) that names all\n"
    "             eight ranges, whose entries the window starts with, shown with\n"
    "             your decimal separator; nothing is sent until Update.\n"
    "             tarnwick-cli checks and writes such files without a window,\n"
    "             and writes a file that names only some ranges.\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n";

constexpr std::string_view UsageTail =
    "\n"
    "The user guide, share/doc/tarnwick/README.txt in the installation\n"
    "(/usr/share/doc/tarnwick/README.txt from the package), and man tarnwick say\n"
    "what every caption and code means.\n";

// Where --help shows the records' options, which both windows share.
std::string usageText() {
    return std::string(Usage) + "Records, which the window keeps only when asked:\n" +
           std::string(RecordsOptionsHelp) + std::string(UsageTail);
}

// Answers --help and --version on standard output, before anything needs a
// display. Returns false when neither was asked for.
bool answerCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            const std::string usage = usageText();
            std::fwrite(usage.data(), 1, usage.size(), stdout);
            return true;
        }
        if (argument == "--version") {
            std::fputs("tarnwick " TARNWICK_VERSION "\n", stdout);
            return true;
        }
    }
    return false;
}

} // namespace

int runTarnwick(int& argc, char** argv, void (*beforeShow)(QWidget& window)) {
    if (answerCommandLine(argc, argv)) {
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    TTarnwickApplication application(argc, argv);
    // Qt has taken its own options out of argc and argv; what is left is
    // ours. A file's name goes to the reader as the bytes the system gave,
    // which need not be UTF-8: decoded into a QString, a name such as a
    // Latin-1 one would no longer be the file's.
    WindowOptions options;
    try {
        options = readWindowOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const WindowUsageError& error) {
        const std::string line = "tarnwick: " + error.message() + "; try 'tarnwick --help'.\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        return 64;
    }
    TMainForm MainForm;
    if (options.records) {
        MainForm.keepRecords(*options.records, options.device, options.operatorName,
                             options.signKey);
    }
    if (options.file) {
        MainForm.openCalibrationFile(*options.file);
    }
    if (beforeShow != nullptr) {
        beforeShow(MainForm);
    }
    MainForm.show();
    // Without a window manager nothing activates the window, and keys typed into
    // it would be lost.
    MainForm.activateWindow();
    // Closing the window ends the loop; an open connection is left as it is.
    return application.exec();
}

} // namespace tarnwick
