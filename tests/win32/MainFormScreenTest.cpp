// What the screen shows while Connect blocks the window's thread: the notice
// "Connecting..." must be on the display itself, not just due to be painted,
// before ConnectA returns. Another thread reads the screen's pixels during the
// call, as a person would see them.
#include "Controls.h"
#include "SimulatedDevice.h"
#include "WideText.h"
#include "Win32Tests.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace tarnwick::test {
namespace {

using Pixels = std::vector<std::uint32_t>;
using namespace std::chrono_literals;

// The pixels of `area` (screen coordinates) as the display shows them now.
Pixels grabScreen(const RECT& area) {
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = width;
    format.bmiHeader.biHeight = -height; // top-down
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateDIBSection(screen, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    GdiFlush();
    const auto* first = static_cast<const std::uint32_t*>(bits);
    Pixels pixels(first, first + static_cast<std::ptrdiff_t>(width) * height);
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// Dispatches the window's messages until the screen shows something other
// than `other` in `area`, or at most two seconds; returns what it shows.
Pixels settledScreen(TMainForm& form, const RECT& area, const Pixels& other = {}) {
    Pixels shown;
    for (const auto end = std::chrono::steady_clock::now() + 2s;
         std::chrono::steady_clock::now() < end;) {
        pump(form);
        shown = grabScreen(area);
        if (shown != other) {
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    // A moment more, so that a half-drawn picture is not taken for the whole.
    std::this_thread::sleep_for(200ms);
    pump(form);
    return grabScreen(area);
}

TEST(MainFormScreenTest, ConnectingNoticeIsOnTheScreenDuringTheCall) {
    // The device greets late, so ConnectA blocks for a while.
    SimulatedDevice device({"--delay-ms", "1500"});
    TMainForm form(*Application);
    form.quitOnClose = false;
    SetWindowTextW(form.HostEdit, platform::toWide(device.hostText()).c_str());
    form.show(SW_SHOWNORMAL);
    SetForegroundWindow(form.Form);

    // The button spot, where the notice lies beneath the buttons.
    RECT spot{};
    GetWindowRect(form.Label1, &spot);

    // What the spot shows with the Connect button, and with the notice
    // uncovered, once each is on the display.
    const Pixels connectButton = settledScreen(form, spot);
    form.setConnectVisible(false);
    const Pixels notice = settledScreen(form, spot, connectButton);
    ASSERT_NE(notice, connectButton) << "hiding the button changes nothing on the screen";
    form.setConnectVisible(true);
    ASSERT_EQ(settledScreen(form, spot, notice), connectButton);

    // Under Wine the window's pixels reach the display when its own thread
    // hands them on; on a loaded machine the last of a paint now and then stays
    // behind through the whole call, with the spot blank. So Connect is tried a
    // few times. Without the repaint before ConnectA the notice never shows.
    constexpr int Attempts = 5;
    bool noticeSeen = false;
    for (int attempt = 1; attempt <= Attempts && !noticeSeen; ++attempt) {
        SCOPED_TRACE(attempt);
        if (attempt > 1) {
            SendMessageW(form.DisconnectButton, BM_CLICK, 0, 0);
            ASSERT_EQ(settledScreen(form, spot, notice), connectButton);
        }
        // Watch the screen from another thread while the click blocks this one.
        std::atomic<bool> clickDone = false;
        std::atomic<bool> seen = false;
        std::thread watcher([&] {
            while (!clickDone) {
                if (grabScreen(spot) == notice) {
                    seen = true;
                }
                std::this_thread::sleep_for(5ms);
            }
        });
        const auto start = std::chrono::steady_clock::now();
        SendMessageW(form.ConnectButton, BM_CLICK, 0, 0);
        const auto blocked = std::chrono::steady_clock::now() - start;
        clickDone = true;
        watcher.join();
        noticeSeen = seen;

        EXPECT_EQ(textOf(form.Form), "Tarnwick");
        ASSERT_TRUE(IsWindowVisible(form.DisconnectButton));
        EXPECT_GE(blocked, 1s) << "the device was meant to keep ConnectA waiting";
        // Once connected, the Disconnect button covers the notice again.
        const Pixels disconnectButton = settledScreen(form, spot, notice);
        EXPECT_NE(disconnectButton, notice);
        EXPECT_NE(disconnectButton, connectButton);
    }
    EXPECT_TRUE(noticeSeen) << "\"Connecting...\" never reached the screen during ConnectA";
}

} // namespace
} // namespace tarnwick::test
