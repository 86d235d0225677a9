// write --fleet FLEET --retry SUMMARY: only the devices that an earlier run of
// the same fleet file left needing attention, as its summary record lists them.
#pragma once

#include "Fleet.h"

#include <string>

namespace tarnwick {

// The devices of `fleet` that the summary record at `summaryPath` lists as
// anything but written, in the fleet file's order. Throws RecordError, naming
// the summary, when it cannot be read, is no summary, or is not of these very
// bytes of the fleet file (by their SHA-256, which the summary holds).
Fleet devicesToRetry(const Fleet& fleet, const std::string& summaryPath);

} // namespace tarnwick
