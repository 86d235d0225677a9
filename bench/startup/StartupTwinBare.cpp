// Twin (b) of the start-up figure: the least a Qt Widgets program shows, one
// empty window of the main window's client size.
#include "FirstPaintQuit.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(272, 304);
    tarnwick::bench::quitAfterFirstPaint(window);
    window.show();
    return application.exec();
}
