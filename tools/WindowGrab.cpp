// x11-window-grab TITLE FILE.png: waits for a window titled TITLE on $DISPLAY
// and saves what the screen shows of it.
#include "XProbe.h"

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: x11-window-grab TITLE FILE.png\n");
        return 2;
    }
    tarnwick::tools::XProbe probe;
    const QString title = QString::fromLocal8Bit(argv[1]);
    // A freshly started program takes a moment to map its window and paint it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto windows = probe.windowsTitled(title);
        if (!windows.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const QImage image = probe.grabScreen(probe.windowGeometry(windows.front()));
            return image.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::fprintf(stderr, "x11-window-grab: no window titled %s\n", argv[1]);
    return 1;
}
