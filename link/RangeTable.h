#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick {

// The device's eight input ranges. A range code is the index into RangeNames, the
// range argument of ADC_SetRangeCal and the row's place from the top of the window.
inline constexpr std::int32_t RangeCount = 8;

// Labels in range-code order, UTF-8: unipolar and bipolar alternate, the span falls
// from 10 V to 1 V.
inline constexpr std::array<std::string_view, RangeCount> RangeNames = {
    "0-10 V", "\u00b110 V", "0-5 V", "\u00b15 V", "0-2 V", "\u00b12 V", "0-1 V", "\u00b11 V",
};

// Each range's input limits in whole volts, in range-code order beside the
// labels above. Whole volts keep them exact wherever a decision is made on them.
struct RangeLimits {
    std::int32_t lower = 0;
    std::int32_t upper = 0;
};

inline constexpr std::array<RangeLimits, RangeCount> RangeLimitTable = {{
    {0, 10},
    {-10, 10},
    {0, 5},
    {-5, 5},
    {0, 2},
    {-2, 2},
    {0, 1},
    {-1, 1},
}};

// The larger magnitude of the two limits: 10 V for 0-10 V and for ±10 V.
inline constexpr std::int32_t fullScaleVolts(std::int32_t range) {
    const RangeLimits limits = RangeLimitTable.at(static_cast<std::size_t>(range));
    const std::int32_t lower = limits.lower < 0 ? -limits.lower : limits.lower;
    const std::int32_t upper = limits.upper < 0 ? -limits.upper : limits.upper;
    return lower > upper ? lower : upper;
}

// "0 to 7": the range codes, for messages and help texts.
inline std::string rangeCodesText() {
    return "0 to " + std::to_string(RangeCount - 1);
}

} // namespace tarnwick
