// The lines quorvix-sim prints, as tests expect them; shared by the fixture on
// both platforms.
#include "SimulatedDevice.h"

#include <bit>
#include <charconv>
#include <iterator>

namespace tarnwick {

namespace {

// Gives 16 digits for every value, so the fields line up: 1.0 arrives as 3ff0000000000000.
void appendHex16(std::string& text, std::uint64_t bits) {
    char digits[16];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), bits, 16).ptr;
    // to_chars writes no leading zeros: for 0 it gives one digit, so 15 zeros go in front.
    text.append(static_cast<std::size_t>(16 - (end - digits)), '0');
    text.append(digits, end);
}

// 24 characters are room enough for an int with its sign and for a std::uint32_t, the types used
// here.
template <typename Number> void appendDecimal(std::string& text, Number value) {
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    text.append(digits, end);
}

} // namespace

// Scale and offset are printed as bit patterns, so comparing lines compares the doubles exactly:
// 0.0 and -0.0 differ in the first digit, 0 against 8.
std::string SimulatedDevice::writeLine(int range, double scale, double offset,
                                       std::uint32_t result) {
    std::string line = "range=";
    appendDecimal(line, range);
    line += " scale=";
    appendHex16(line, std::bit_cast<std::uint64_t>(scale));
    line += " offset=";
    appendHex16(line, std::bit_cast<std::uint64_t>(offset));
    line += " result=";
    appendDecimal(line, result);
    return line;
}

// Ranges run from 0 to count - 1; a count of 0 gives an empty list.
std::vector<std::string> SimulatedDevice::untouchedWrites(int count) {
    std::vector<std::string> lines;
    for (int range = 0; range < count; ++range) {
        lines.push_back(writeLine(range, 1.0, 0.0));
    }
    return lines;
}

} // namespace tarnwick
