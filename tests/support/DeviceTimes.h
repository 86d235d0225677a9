// Times that tests derive from the device library's own time-outs, so that a
// change to a time-out moves every test with it instead of failing them for
// the wrong reason.
#pragma once

#include "QuorvixLibrary.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace tarnwick {

// How many times slower than here the tests run: 1, or what
// TARNWICK_EMULATION_SLOWDOWN says. The emulated machine that runs the 32-bit
// Windows build sets it, since everything there takes about ten times as
// long, a process start among what a test of tarnwick-cli times.
inline int emulationSlowdown() {
    const char* text = std::getenv("TARNWICK_EMULATION_SLOWDOWN");
    int factor = 1;
    if (text != nullptr) {
        const char* end = text + std::strlen(text);
        if (std::from_chars(text, end, factor).ptr != end || factor < 1) {
            factor = 1;
        }
    }
    return factor;
}

// Room on top of a time-out for a machine loaded by other builds, times the
// slowdown of an emulated one: a call that blocks past its time-out and this
// has hung.
inline const std::chrono::milliseconds TimeOutSlack =
    std::chrono::milliseconds(1500) * emulationSlowdown();

// The longest a failing Connect may block here. On loopback the connection is
// made at once, so the wait for the greeting is the longest part.
inline const std::chrono::milliseconds ConnectBound =
    std::chrono::milliseconds(quorvix::GreetingTimeoutMs) + TimeOutSlack;

// The longest a failing Update may block: one write waits out the reply
// time-out, after which the connection is broken and the rest fail at once.
inline const std::chrono::milliseconds UpdateBound =
    std::chrono::milliseconds(quorvix::ReplyTimeoutMs) + TimeOutSlack;

// A device delay (--delay-ms) that is too late for a reply but in time for the
// greeting, the device delaying both alike: halfway between the two time-outs.
static_assert(quorvix::ReplyTimeoutMs < quorvix::GreetingTimeoutMs,
              "a device that greets in time but answers late needs a longer greeting time-out");
inline constexpr int LateReplyDelayMs = (quorvix::ReplyTimeoutMs + quorvix::GreetingTimeoutMs) / 2;

} // namespace tarnwick
