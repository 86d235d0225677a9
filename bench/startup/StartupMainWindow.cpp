// The program's own start, as main.cpp does it, ending at the window's first
// paint.
#include "FirstPaintQuit.h"
#include "MainUnit.h"
#include "TarnwickApplication.h"

int main(int argc, char** argv) {
    tarnwick::TTarnwickApplication application(argc, argv);
    tarnwick::TMainForm MainForm;
    tarnwick::bench::quitAfterFirstPaint(MainForm);
    MainForm.show();
    MainForm.activateWindow();
    return application.exec();
}
