#include "MainUnit.h"
#include "TarnwickApplication.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand) {
    tarnwick::TTarnwickApplication application;
    tarnwick::TMainForm MainForm(application);
    // Opens maximised or minimised when the system starts the program so.
    MainForm.show(showCommand);
    return application.run(MainForm);
}
