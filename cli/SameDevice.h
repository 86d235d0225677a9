// Whether two hosts of a fleet reach one device. Two connections to one device
// at once would interleave their writes, and each record would claim what the
// other left in the device.
//
// A host text stands for the addresses it reaches at its port (the device's
// default when it names none). A numeric address stands for itself, however it
// is written: case, zeros left out, an IPv4 address in IPv6 form. A name
// stands for the addresses the system's resolver gives for it within the
// bound, and for its own text too (any case, without a trailing dot), so that
// a name not resolved in time is still compared by its text. A text the
// device library would not take stands for itself, exactly as written.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// The addresses of a name, as numeric texts of one spelling (hostAddresses).
using NameResolver = std::function<std::vector<std::string>(const std::string& name)>;

// The system's resolver, for firstSharedDevice.
std::vector<std::string> resolveWithSystem(const std::string& name);

// How long the names of a fleet are looked up, all at once: a single
// device's connect allows its lookup as long.
inline constexpr std::chrono::milliseconds NameLookupBound{3000};

struct SharedDevice {
    std::size_t first = 0;  // the earlier host
    std::size_t second = 0; // the first host that reaches a device an earlier one reaches
};

// The first host of `hosts` that reaches a device an earlier one reaches, with
// the earliest of those; nothing when each reaches a device of its own. The
// names are looked up with `resolve`, a few at a time, and those that have
// not answered when `bound` has passed are compared by their text; a lookup
// still running then is left to end on its own.
std::optional<SharedDevice> firstSharedDevice(const std::vector<std::string>& hosts,
                                              const NameResolver& resolve,
                                              std::chrono::milliseconds bound);

} // namespace tarnwick
