// An X server of the test's own: Xvfb on the first free display, stopped when
// the object goes.
#pragma once

#include <QByteArray>
#include <sys/types.h>

namespace tarnwick::tools {

class VirtualScreen {
public:
    // Starts Xvfb with one 1024 x 768 screen and waits until it takes clients.
    // Throws std::runtime_error when it does not.
    VirtualScreen();
    ~VirtualScreen();
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    // As DISPLAY takes it: ":N".
    const QByteArray& display() const { return display_; }

private:
    void stop();

    pid_t pid_ = -1;
    QByteArray display_;
};

} // namespace tarnwick::tools
