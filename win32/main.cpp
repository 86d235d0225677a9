#include "MainUnit.h"
#include "TarnwickApplication.h"
#include "WideText.h"

#include <cstdlib>
#include <windows.h>

// Built with -municode: the runtime splits the command line into __wargv.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int showCommand) {
    tarnwick::TTarnwickApplication application;
    tarnwick::TMainForm MainForm(application);
    // Opens maximised or minimised when the system starts the program so.
    MainForm.show(showCommand);
    // A calibration file given on the command line, or dropped on the
    // program: its entries in the rows, over the window just shown.
    if (__argc > 1 && __wargv != nullptr) {
        MainForm.openCalibrationFile(tarnwick::platform::toUtf8(__wargv[1]));
    }
    return application.run(MainForm);
}
