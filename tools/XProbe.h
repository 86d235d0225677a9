// Looks at an X display from outside the toolkit: what the screen shows, and
// what the top-level windows say about themselves. Each thread needs its own.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <sys/types.h>
#include <vector>
#include <xcb/xcb.h>

namespace tarnwick::tools {

class XProbe {
public:
    // Connects to `display`, or to $DISPLAY when it is empty. Throws
    // std::runtime_error when there is no such display.
    explicit XProbe(const QByteArray& display = {});
    ~XProbe();
    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;

    QSize screenSize() const;
    // The screen's root window, where a window manager announces itself.
    xcb_window_t rootWindow() const;
    // The pixels that the screen shows in `area`, in screen coordinates.
    QImage grabScreen(const QRect& area);

    // Mapped top-level windows, optionally only those of process `pid`.
    std::vector<xcb_window_t> topLevelWindows(pid_t pid = 0);
    // Mapped top-level windows whose title is `title`.
    std::vector<xcb_window_t> windowsTitled(const QString& title);
    // Where a window's inside lies on the screen.
    QRect windowGeometry(xcb_window_t window);
    // The raw value of one of a window's properties; empty when unset.
    QByteArray property(xcb_window_t window, const char* name);
    // Asks a window to close, as a window manager's close box does.
    void requestClose(xcb_window_t window);

private:
    xcb_atom_t atom(const char* name);

    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
};

} // namespace tarnwick::tools
