/*
 * Turns a Meddling into environment variables, which the library reads when a call begins. All
 * five are set or removed each time, so nothing of an earlier setting survives.
 */
#include "Meddling.h"

#include "Environment.h"

#include <charconv>
#include <string>

namespace tarnwick {

namespace {

void setVariable(const char* name, std::optional<std::uint32_t> value) {
    std::string text;
    if (value) {
        // Eight digits hold the largest 32-bit value; there is no prefix or padding, so 255
        // becomes "ff".
        char digits[8];
        const auto end = std::to_chars(std::begin(digits), std::end(digits), *value, 16).ptr;
        text.assign(digits, end);
    }
    setEnvironment(name, value ? std::optional<std::string>(text) : std::nullopt);
}

} // namespace

void setMeddling(const Meddling& meddling) {
    setVariable(MeddlingControlWordVariable, meddling.controlWord);
    // Flags of 0 remove the variable, whereas a control word of 0 is still written, as "0".
    setVariable(MeddlingFlagsVariable,
                meddling.flags != 0 ? std::optional<std::uint32_t>(meddling.flags) : std::nullopt);
    setVariable(MeddlingMxcsrVariable, meddling.mxcsr);
    setVariable(MeddlingOnEntryVariable,
                meddling.onEntry ? std::optional<std::uint32_t>(1) : std::nullopt);
    setVariable(MeddlingStackVariable,
                meddling.leavesOnStack ? std::optional<std::uint32_t>(1) : std::nullopt);
}

} // namespace tarnwick
