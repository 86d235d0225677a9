// Times that tests derive from the device library's own time-outs, so that a
// change to a time-out moves every test with it instead of failing them for
// the wrong reason.
#pragma once

#include "QuorvixLibrary.h"

#include <chrono>

namespace tarnwick {

// Room on top of a time-out for a machine loaded by other builds: a call that
// blocks past its time-out and this has hung.
inline constexpr std::chrono::milliseconds TimeOutSlack{1500};

// The longest a failing Connect may block here. On loopback the connection is
// made at once, so the wait for the greeting is the longest part.
inline constexpr std::chrono::milliseconds ConnectBound =
    std::chrono::milliseconds(quorvix::GreetingTimeoutMs) + TimeOutSlack;

// The longest a failing Update may block: one write waits out the reply
// time-out, after which the connection is broken and the rest fail at once.
inline constexpr std::chrono::milliseconds UpdateBound =
    std::chrono::milliseconds(quorvix::ReplyTimeoutMs) + TimeOutSlack;

// A device delay (--delay-ms) that is too late for a reply but in time for the
// greeting, the device delaying both alike: halfway between the two time-outs.
static_assert(quorvix::ReplyTimeoutMs < quorvix::GreetingTimeoutMs,
              "a device that greets in time but answers late needs a longer greeting time-out");
inline constexpr int LateReplyDelayMs = (quorvix::ReplyTimeoutMs + quorvix::GreetingTimeoutMs) / 2;

} // namespace tarnwick
