// write --fleet FLEET --retry SUMMARY: only the devices that an earlier run of
// the same fleet file left needing attention, as its summary record lists them.
#pragma once

#include "Fleet.h"

#include <optional>
#include <string>

namespace tarnwick {

struct CommandLine;
struct Invocation;

// --retry's rules, which are its own: it is for --fleet. Sets
// invocation.retry; returns what is wrong with the command line, if anything.
std::optional<std::string> takeRetry(const CommandLine& line, Invocation& invocation);

// The devices of `fleet` that the summary record at `summaryPath` lists as
// anything but written, in the fleet file's order. Throws RecordError, naming
// the summary, when it cannot be read, is no summary, or is not of these very
// bytes of the fleet file (by their SHA-256, which the summary holds).
Fleet devicesToRetry(const Fleet& fleet, const std::string& summaryPath);

} // namespace tarnwick
