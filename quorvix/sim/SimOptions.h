// The command line of quorvix-sim.
#pragma once

#include "QuorvixWire.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvix::sim {

// Ways the device can misbehave on purpose, so clients can be tested against
// them.
enum class Fault {
    None,
    NoGreeting,     // accepts connections but never greets
    BadVersion,     // greets with a protocol version one above its own
    GarbageReply,   // answers requests with a reply of the wrong magic
    OversizedReply, // answers with a valid reply followed by extra bytes
    LateDuplicate,  // answers each connection's first request a second time, later
    // Sends a reply that no request asked for, numbered 1 with status 0, in
    // the same send as the greeting, or 20 ms after it; later requests are
    // answered as usual.
    ReplyWithGreeting,
    ReplyAfterGreeting,
};

struct SimOptions {
    // Loopback only, unless --listen names another address.
    std::string listenHost = "127.0.0.1";
    std::uint16_t listenPort = wire::DefaultPort; // 0: any free port
    bool help = false;
    // On exit, print what each range holds to standard error.
    bool printStored = false;
    // Each value's shortest decimal beside its bits, for a person to read.
    bool decimal = false;
    // Status to answer per range instead of storing; unset: store and answer 0.
    std::array<std::optional<std::uint32_t>, wire::RangeCount> failures;
    std::uint32_t delayMs = 0;
    std::optional<std::uint32_t> closeAfter;
    Fault fault = Fault::None;
};

struct ParsedOptions {
    std::optional<SimOptions> options; // empty when the command line is bad
    std::string error;                 // then: why, one line
};

// `args` excludes the program name.
ParsedOptions parseOptions(std::span<const std::string_view> args);

// The --help text.
std::string usageText();

} // namespace quorvix::sim
