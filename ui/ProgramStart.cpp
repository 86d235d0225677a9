#include "ProgramStart.h"

#include "MainUnit.h"
#include "TarnwickApplication.h"

#include <cstdio>
#include <string_view>

namespace tarnwick {

namespace {

constexpr std::string_view Usage =
    "Usage: tarnwick [FILE]\n"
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
    "\n"
    "The user guide, share/doc/tarnwick/README.txt in the installation\n"
    "(/usr/share/doc/tarnwick/README.txt from the package), and man tarnwick say\n"
    "what every caption and code means.\n";

// Answers --help and --version on standard output, before anything needs a
// display. Returns false when neither was asked for.
bool answerCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fwrite(Usage.data(), 1, Usage.size(), stdout);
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
    // Qt has taken its own options out of argc and argv; what is left is the
    // file, if any. Its name goes to the reader as the bytes the system gave,
    // which need not be UTF-8: decoded into a QString, a name such as a
    // Latin-1 one would no longer be the file's.
    if (argc > 2) {
        std::fputs("tarnwick: one FILE at most; try 'tarnwick --help'.\n", stderr);
        return 64;
    }
    TMainForm MainForm;
    if (argc == 2) {
        MainForm.openCalibrationFile(argv[1]);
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
