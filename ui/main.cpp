#include "MainUnit.h"
#include "TarnwickApplication.h"

int main(int argc, char** argv) {
    tarnwick::TTarnwickApplication application(argc, argv);
    tarnwick::TMainForm MainForm;
    MainForm.show();
    // Without a window manager nothing activates the window, and keys typed into
    // it would be lost.
    MainForm.activateWindow();
    // Closing the window ends the loop; an open connection is left as it is.
    return application.exec();
}
