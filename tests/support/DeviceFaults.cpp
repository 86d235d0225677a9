#include "DeviceFaults.h"

#include "ConnectCodes.h"
#include "DeviceTimes.h"
#include "FloatingPointState.h"
#include "Outcomes.h"
#include "QuorvixLibrary.h"
#include "RangeTable.h"
#include "RefusingPort.h"
#include "SimulatedDevice.h"
#include "StatusTexts.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>

namespace tarnwick {

namespace {

using Clock = std::chrono::steady_clock;

// ConnectA's reasons: errno from libquorvix.so, Winsock codes from Quorvix.dll.
constexpr int Refused = RefusedCode;
constexpr int NoGreeting = NoGreetingCode;
constexpr int WrongProtocol = WrongProtocolCode;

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
std::string shown(const std::vector<std::string>& lines) {
    std::string text = "{";
    for (const std::string& line : lines) {
        text += "\n  " + line;
    }
    return text + "}";
}
std::string shown(const std::vector<WriteKind>& kinds) {
    std::string text = "{";
    for (const WriteKind kind : kinds) {
        text += std::string(text.size() > 1 ? ", " : "") + kindName(kind);
    }
    return text + "}";
}

template <typename Value>
void compare(Mismatches& mismatches, const char* what, const Value& actual, const Value& expected) {
    if (actual != expected) {
        mismatches.push_back(std::string(what) + ": " + shown(actual) + ", expected " +
                             shown(expected));
    }
}

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%#x", static_cast<unsigned>(value));
    return text;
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
        // The first `written` ranges written, the next one unconfirmed, and
        // none of the others sent: a connection that broke at range `written`.
        const auto brokeAt = [](std::size_t written) {
            std::vector<WriteKind> kinds(std::size_t{RangeCount}, WriteKind::NotSent);
            std::fill_n(kinds.begin(), written, WriteKind::Written);
            kinds[written] = WriteKind::Unconfirmed;
            return kinds;
        };
        std::vector<WriteKind> refusedRanges(std::size_t{RangeCount}, WriteKind::Written);
        refusedRanges[1] = WriteKind::Refused;
        refusedRanges[6] = WriteKind::Refused;
        // Statuses at both ends of the library's codes and just past them: the
        // device answered each and the connection stays good.
        const std::uint32_t libraryLike[] = {quorvix::FirstCode, quorvix::LastCode,
                                             quorvix::LastCode + 1};
        std::vector<std::string> libraryLikeRanges = SimulatedDevice::untouchedWrites();
        std::vector<WriteKind> libraryLikeKinds(std::size_t{RangeCount}, WriteKind::Written);
        for (std::size_t i = 0; i < std::size(libraryLike); ++i) {
            const int range = 2 * static_cast<int>(i) + 1;
            libraryLikeRanges[static_cast<std::size_t>(range)] =
                SimulatedDevice::writeLine(range, 1.0, 0.0, libraryLike[i]);
            libraryLikeKinds[static_cast<std::size_t>(range)] = WriteKind::Refused;
        }
        return std::vector<UpdateFault>{
            {"slower than the reply time-out",
             {"--delay-ms", std::to_string(LateReplyDelayMs)},
             quorvix::ErrorTimeout,
             {},
             brokeAt(0)},
            {"drops before the first write",
             {"--close-after", "0"},
             quorvix::ErrorConnectionLost,
             {},
             brokeAt(0)},
            {"drops after three writes",
             {"--close-after", "3"},
             quorvix::ErrorConnectionLost,
             SimulatedDevice::untouchedWrites(3),
             brokeAt(3)},
            {"drops after seven writes",
             {"--close-after", "7"},
             quorvix::ErrorConnectionLost,
             SimulatedDevice::untouchedWrites(7),
             brokeAt(7)},
            {"answers garbage",
             {"--fault", "garbage-reply"},
             quorvix::ErrorBadReply,
             SimulatedDevice::untouchedWrites(1),
             brokeAt(0)},
            // The bytes after the first answer make that answer a bad one:
            // the device took range 0, but nothing says so.
            {"answers too much",
             {"--fault", "oversized-reply"},
             quorvix::ErrorBadReply,
             SimulatedDevice::untouchedWrites(1),
             brokeAt(0)},
            // Each answer 40 ms after its write (times the slowdown of an
            // emulated machine), the first one again halfway to the next: the
            // duplicate comes apart from the others, while the second write
            // waits. Read as that write's answer, it would put every later
            // answer one write behind, and the refusal of range 7 would never
            // be read.
            {"answers the first write twice",
             {"--delay-ms", std::to_string(40 * emulationSlowdown()), "--fault", "late-duplicate",
              "--fail", "7=42"},
             quorvix::ErrorBadReply,
             SimulatedDevice::untouchedWrites(2),
             brokeAt(1)},
            // A reply that nothing asked for, numbered as the first write of a
            // connection that counts from 1, waits behind the greeting; the
            // device then refuses range 0. Read as that write's answer, it
            // would report range 0 written.
            {"answers before the first write, with the greeting",
             {"--fault", "reply-with-greeting", "--fail", "0=7"},
             quorvix::ErrorBadReply,
             {SimulatedDevice::writeLine(0, 1.0, 0.0, 7)},
             brokeAt(0)},
            // The same reply a little after the greeting, ahead of the answer
            // to the first write, however soon that write goes out.
            {"answers before the first write, after the greeting",
             {"--fault", "reply-after-greeting"},
             quorvix::ErrorBadReply,
             SimulatedDevice::untouchedWrites(1),
             brokeAt(0)},
            {"fails chosen ranges",
             {"--fail", "1=42", "--fail", "6=4294967295"},
             42,
             failingRanges,
             refusedRanges},
            {"refuses with statuses that read as the library's codes",
             {"--fail", "1=" + std::to_string(libraryLike[0]), "--fail",
              "3=" + std::to_string(libraryLike[1]), "--fail",
              "5=" + std::to_string(libraryLike[2])},
             quorvix::ErrorUnpassableStatus,
             libraryLikeRanges,
             libraryLikeKinds},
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
    compareBlocked(mismatches, "Update", blocked,
                   window.updateConnectsFirst() ? UpdateBound + ConnectBound : UpdateBound);
    if (const auto kinds = window.updateKinds()) {
        compare(mismatches, "the ranges' kinds", *kinds, fault.kinds);
    }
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

const std::vector<LibraryMeddling>& libraryMeddlings() {
    static const std::vector<LibraryMeddling> meddlings = [] {
        // x87 control words: 0x0F7F rounds toward zero; 0x1332 unmasks overflow,
        // zero divide and invalid operation, as a library built with another
        // toolkit does. 0x08 is the overflow flag.
        std::vector<LibraryMeddling> table = {
            {"rounds toward zero", {0x0F7F, 0, {}}},
            {"unmasks overflow", {0x1332, 0, {}}},
            {"leaves an unmasked overflow pending", {0x1332, 0x08, {}}},
            // Meets the overflow flag that narrowing 1e309 leaves under the
            // program's own, fully masked word.
            {"computes under a word of its own", {0x1332, 0, {}, true}},
            // A full register stack after every call: a conversion would then
            // read NaN.
            {"leaves the register stack full", {{}, 0, {}, false, true}},
        };
#ifdef __SSE__
        // Rounding toward zero with overflow and invalid operation unmasked, the
        // overflow flag raised.
        table.push_back({"changes MXCSR too", {0x1332, 0x08, 0x7B08}});
#endif
        return table;
    }();
    return meddlings;
}

Mismatches meetMeddlingLibrary(FaultDriver& window, const LibraryMeddling& meddling) {
    struct Behaving {
        ~Behaving() { setMeddling({}); }
    } behavesAfterwards;
    setMeddling(meddling.meddling);

    Mismatches mismatches;
    const FloatingPointState programs = FloatingPointState::current();
    const auto unitAfter = [&](const std::string& click) {
        const std::uint16_t controlWord = FloatingPointState::x87ControlWord();
        if (controlWord != programs.x87Control()) {
            mismatches.push_back("x87 control word after " + click + ": " + hex(controlWord) +
                                 ", the program's " + hex(programs.x87Control()));
        }
        // The program's own arithmetic may raise flags, but none can be pending
        // under its control word: the error summary stays clear.
        const std::uint16_t status = FloatingPointState::x87StatusWord();
        if ((status & 0x0080) != 0) {
            mismatches.push_back("x87 exception pending after " + click + ", status word " +
                                 hex(status));
        }
#ifdef __SSE__
        const std::uint32_t control =
            FloatingPointState::mxcsr() & ~FloatingPointState::SseExceptionFlags;
        const std::uint32_t programsControl =
            programs.sseControl() & ~FloatingPointState::SseExceptionFlags;
        if (control != programsControl) {
            mismatches.push_back("MXCSR after " + click + ": " + hex(control) + ", the program's " +
                                 hex(programsControl));
        }
#endif
    };
    const auto value = [](std::uint64_t bits) { return std::bit_cast<double>(bits); };
    const double tenth = value(0x3fb999999999999a);
    const double minusTenth = value(0xbfb999999999999a);

    SimulatedDevice device;
    window.typeHost(device.hostText());
    window.clickConnect();
    unitAfter("Connect");
    if (!window.connected()) {
        mismatches.push_back("Connect failed: " + window.caption());
        return mismatches;
    }

    // Range 0 is converted after ConnectA, the others after ADC_SetRangeCal.
    // The long entries need the extended path, and with it a few x87
    // registers; each range's offset is converted first.
    const std::string nextAfterOne = "1.0000000000000002220446049250313080847263336181640625";
    window.typeEntry(0, false, "0.1");
    for (int range = 1; range < RangeCount; ++range) {
        window.typeEntry(range, false, nextAfterOne);
        window.typeEntry(range, true, range == 7 ? "-0.1" : nextAfterOne);
    }
    window.clickUpdate();
    unitAfter("Update");
    compare(mismatches, "caption after Update", window.caption(), std::string("Tarnwick"));
    std::vector<std::string> expected = SimulatedDevice::untouchedWrites();
    expected[0] = SimulatedDevice::writeLine(0, tenth, 0.0);
    for (int range = 1; range < RangeCount; ++range) {
        expected[static_cast<std::size_t>(range)] = SimulatedDevice::writeLine(
            range, value(0x3ff0000000000001), range == 7 ? minusTenth : value(0x3ff0000000000001));
    }

    // Stopped at range 0, before anything is sent.
    window.typeEntry(0, false, "1e309");
    window.clickUpdate();
    unitAfter("Update with 1e309");
    compare(mismatches, "error boxes", window.takeErrorBoxes(),
            std::vector<std::string>{"Floating point overflow."});
    compare(mismatches, "caption after the error box", window.caption(), std::string("Tarnwick"));

    window.typeEntry(0, false, "2.5");
    window.clickUpdate();
    unitAfter("the Update after the error box");
    compare(mismatches, "caption after that Update", window.caption(), std::string("Tarnwick"));
    expected.push_back(SimulatedDevice::writeLine(0, 2.5, 0.0));
    for (int range = 1; range < RangeCount; ++range) {
        expected.push_back(expected[static_cast<std::size_t>(range)]);
    }
    compare(mismatches, "the device's lines", device.waitForWrites(expected.size()), expected);

    window.clickDisconnect();
    unitAfter("Disconnect");
    compare(mismatches, "connected after Disconnect", window.connected(), false);
    compare(mismatches, "error boxes at the end", window.takeErrorBoxes(),
            std::vector<std::string>{});
    return mismatches;
}

} // namespace tarnwick
