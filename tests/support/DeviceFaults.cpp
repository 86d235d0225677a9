#include "DeviceFaults.h"

#include "DeviceTimes.h"
#include "QuorvixLibrary.h"
#include "RangeTable.h"
#include "RefusingPort.h"
#include "SimulatedDevice.h"
#include "StatusTexts.h"

#include <cerrno>
#include <chrono>
#include <optional>
#if defined(_WIN32)
#include <winsock2.h>
#endif

namespace tarnwick {

namespace {

using Clock = std::chrono::steady_clock;

// ConnectA's reasons: errno from libquorvix.so, Winsock codes from Quorvix.dll.
#if defined(_WIN32)
constexpr int Refused = WSAECONNREFUSED;
constexpr int NoGreeting = WSAETIMEDOUT;
constexpr int WrongProtocol = WSAEPROTONOSUPPORT;
#else
constexpr int Refused = ECONNREFUSED;
constexpr int NoGreeting = ETIMEDOUT;
constexpr int WrongProtocol = EPROTO;
#endif

template <typename Action> std::chrono::milliseconds timed(Action&& action) {
    const auto start = Clock::now();
    action();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

std::string shown(bool value) {
    return value ? "true" : "false";
}
std::string shown(const std::string& value) {
    return '"' + value + '"';
}

template <typename Value>
void compare(Mismatches& mismatches, const char* what, const Value& actual, const Value& expected) {
    if (actual != expected) {
        mismatches.push_back(std::string(what) + ": " + shown(actual) + ", expected " +
                             shown(expected));
    }
}

void compareBlocked(Mismatches& mismatches, const char* click, std::chrono::milliseconds blocked,
                    std::chrono::milliseconds bound) {
    if (blocked >= bound) {
        mismatches.push_back(std::string(click) + " blocked for " +
                             std::to_string(blocked.count()) + " ms, bound " +
                             std::to_string(bound.count()) + " ms");
    }
}

} // namespace

const std::vector<ConnectFault>& connectFaults() {
    static const std::vector<ConnectFault> faults = {
        {"nothing listening", {}, true, Refused},
        {"never greets", {"--fault", "no-greeting"}, false, NoGreeting},
        {"wrong protocol version", {"--fault", "bad-version"}, false, WrongProtocol},
    };
    return faults;
}

const std::vector<UpdateFault>& updateFaults() {
    static const std::vector<UpdateFault> faults = [] {
        std::vector<std::string> failingRanges = SimulatedDevice::untouchedWrites();
        failingRanges[1] = SimulatedDevice::writeLine(1, 1.0, 0.0, 42);
        failingRanges[6] = SimulatedDevice::writeLine(6, 1.0, 0.0, 4294967295u);
        return std::vector<UpdateFault>{
            {"slower than the reply time-out",
             {"--delay-ms", std::to_string(LateReplyDelayMs)},
             quorvix::ErrorTimeout,
             {}},
            {"drops before the first write",
             {"--close-after", "0"},
             quorvix::ErrorConnectionLost,
             {}},
            {"drops after three writes",
             {"--close-after", "3"},
             quorvix::ErrorConnectionLost,
             SimulatedDevice::untouchedWrites(3)},
            {"drops after seven writes",
             {"--close-after", "7"},
             quorvix::ErrorConnectionLost,
             SimulatedDevice::untouchedWrites(7)},
            {"answers garbage",
             {"--fault", "garbage-reply"},
             quorvix::ErrorBadReply,
             SimulatedDevice::untouchedWrites(1)},
            {"answers too much",
             {"--fault", "oversized-reply"},
             quorvix::ErrorBadReply,
             SimulatedDevice::untouchedWrites(1)},
            // Each answer 40 ms after its write, the first one again 20 ms
            // after itself: the duplicate comes apart from the others, while
            // the second write waits. Read as that write's answer, it would
            // put every later answer one write behind, and the refusal of
            // range 7 would never be read.
            {"answers the first write twice",
             {"--delay-ms", "40", "--fault", "late-duplicate", "--fail", "7=42"},
             quorvix::ErrorBadReply,
             SimulatedDevice::untouchedWrites(2)},
            {"fails chosen ranges",
             {"--fail", "1=42", "--fail", "6=4294967295"},
             42,
             failingRanges},
        };
    }();
    return faults;
}

Mismatches meetConnectFault(FaultDriver& window, const ConnectFault& fault) {
    std::optional<RefusingPort> refusing;
    std::optional<SimulatedDevice> device;
    if (fault.nothingListens) {
        window.typeHost(refusing.emplace().hostText());
    } else {
        window.typeHost(device.emplace(fault.deviceArgs).hostText());
    }

    const auto blocked = timed([&] { window.clickConnect(); });

    Mismatches mismatches;
    compare(mismatches, "caption", window.caption(), connectErrorStatus(fault.error));
    compareBlocked(mismatches, "Connect", blocked, ConnectBound);
    compare(mismatches, "connected", window.connected(), false);
    compare(mismatches, "Connect offered", window.connectOffered(), true);
    compare(mismatches, "Disconnect offered", window.disconnectOffered(), false);
    return mismatches;
}

Mismatches meetUpdateFault(FaultDriver& window, const UpdateFault& fault) {
    SimulatedDevice device(fault.deviceArgs);
    window.typeHost(device.hostText());
    window.clickConnect();
    Mismatches mismatches;
    if (!window.connected()) {
        mismatches.push_back("Connect failed: " + window.caption());
        return mismatches;
    }

    const auto blocked = timed([&] { window.clickUpdate(); });

    compare(mismatches, "caption", window.caption(), updateErrorStatus(fault.code));
    compareBlocked(mismatches, "Update", blocked, UpdateBound);
    // A write that the library gave up on may still be answered a little
    // later; then, once the device has ended, all it printed is in.
    device.waitForWrites(fault.answeredWrites.size());
    device.stop();
    std::vector<std::string> writes = device.writes();
    if (fault.code == quorvix::ErrorTimeout && writes.size() > fault.answeredWrites.size()) {
        // A late device may still answer after the library stopped waiting.
        writes.resize(fault.answeredWrites.size());
    }
    if (writes != fault.answeredWrites) {
        std::string seen;
        for (const std::string& line : writes) {
            seen += "\n  " + line;
        }
        mismatches.push_back("the device did not answer exactly the expected " +
                             std::to_string(fault.answeredWrites.size()) +
                             " writes; it printed:" + seen);
    }
    // The connection state is the user's to change: Disconnect is offered.
    compare(mismatches, "Connect offered", window.connectOffered(), false);
    compare(mismatches, "Disconnect offered", window.disconnectOffered(), true);
    return mismatches;
}

Mismatches connectWorksAgain(FaultDriver& window) {
    if (window.disconnectOffered()) {
        window.clickDisconnect();
    }
    SimulatedDevice healthy;
    window.typeHost(healthy.hostText());
    window.clickConnect();
    Mismatches mismatches;
    if (!window.connected()) {
        mismatches.push_back("Connect to a healthy device failed: " + window.caption());
        return mismatches;
    }
    window.clickUpdate();
    compare(mismatches, "caption after Update", window.caption(), std::string("Tarnwick"));
    const std::size_t writes = healthy.waitForWrites(RangeCount).size();
    if (writes != RangeCount) {
        mismatches.push_back("the healthy device answered " + std::to_string(writes) +
                             " writes, expected " + std::to_string(RangeCount));
    }
    window.clickDisconnect();
    compare(mismatches, "connected after Disconnect", window.connected(), false);
    return mismatches;
}

} // namespace tarnwick
