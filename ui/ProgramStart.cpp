#include "ProgramStart.h"

#include "MainUnit.h"
#include "TarnwickApplication.h"

namespace tarnwick {

int runTarnwick(int& argc, char** argv, void (*beforeShow)(QWidget& window)) {
    TTarnwickApplication application(argc, argv);
    TMainForm MainForm;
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
