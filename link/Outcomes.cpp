#include "Outcomes.h"

#include <charconv>
#include <iterator>
#include <string_view>

namespace tarnwick {

namespace {

// "Error " + unsigned decimal code + source; formatted without the C locale so a
// user's locale cannot group or otherwise change the digits.
std::string errorStatus(std::uint32_t code, std::string_view source) {
    char digits[10];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), code).ptr;
    std::string text = "Error ";
    text.append(digits, end);
    text += source;
    return text;
}

} // namespace

std::uint32_t UpdateOutcome::firstError() const {
    for (const RangeWrite& write : writes) {
        if (write.result != 0) {
            return write.result;
        }
    }
    return 0;
}

std::string applicationStatus() {
    return "Tarnwick";
}

std::string statusText(const ConnectOutcome& outcome) {
    return outcome.connected() ? applicationStatus()
                               : errorStatus(outcome.lastError, " from Connect.");
}

std::string statusText(const UpdateOutcome& outcome) {
    const std::uint32_t first = outcome.firstError();
    return first == 0 ? applicationStatus() : errorStatus(first, " from ADC_SetRangeCal.");
}

} // namespace tarnwick
