// The calendar time in UTC, for the time a record carries.
#pragma once

#include <ctime>

namespace tarnwick::platform {

// The UTC calendar parts of `seconds` since the epoch.
std::tm utcParts(std::time_t seconds);

} // namespace tarnwick::platform
