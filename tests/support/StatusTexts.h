// The window's status line after a failure, as the program words it.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwick {

// After Connect failed with the system's error number `error`.
inline std::string connectErrorStatus(int error) {
    return "Error " + std::to_string(error) + " from Connect.";
}

// After Update, when `code` was the first nonzero result of a range's write.
inline std::string updateErrorStatus(std::uint32_t code) {
    return "Error " + std::to_string(code) + " from ADC_SetRangeCal.";
}

} // namespace tarnwick
