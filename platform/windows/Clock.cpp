/*
 * Splits a time into UTC calendar fields, independent of the local zone.
 */
#include "Clock.h"

namespace tarnwick::platform {

std::tm utcParts(std::time_t seconds) {
    std::tm parts{};
    gmtime_s(&parts, &seconds);
    return parts;
}

} // namespace tarnwick::platform
