// quorvix-write-ranges: writes ranges through libquorvix.so from the command
// line, for tests in which this library meets a device of another build (the
// Windows quorvix-sim.exe under Wine):
//
//   quorvix-write-ranges HOST RANGE:SCALE:OFFSET...
//
// SCALE and OFFSET are the 16 hex digits of the values' IEEE 754 patterns, so
// that no conversion stands between the command line and the wire. Prints
// "range=R result=CODE" for each write; exits 1 when Connect fails.
#include "QuorvixLibrary.h"

#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace {

bool parseHex(std::string_view text, std::uint64_t& bits) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bits, 16);
    return error == std::errc{} && end == text.data() + text.size() && text.size() == 16;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: quorvix-write-ranges HOST RANGE:SCALE:OFFSET...\n", stderr);
        return 2;
    }
    const std::uint32_t handle = ConnectA(argv[1], 0);
    if (handle == 0) {
        std::fprintf(stderr, "quorvix-write-ranges: Connect failed with %d\n", errno);
        return 1;
    }
    int status = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string_view write = argv[i];
        const auto first = write.find(':');
        const auto second = write.find(':', first == write.npos ? first : first + 1);
        int range = 0;
        std::uint64_t scale = 0;
        std::uint64_t offset = 0;
        if (second == write.npos ||
            std::from_chars(write.data(), write.data() + first, range).ptr !=
                write.data() + first ||
            !parseHex(write.substr(first + 1, second - first - 1), scale) ||
            !parseHex(write.substr(second + 1), offset)) {
            std::fprintf(stderr, "quorvix-write-ranges: bad write '%s'\n", argv[i]);
            status = 2;
            break;
        }
        const std::uint32_t result = ADC_SetRangeCal(handle, range, std::bit_cast<double>(scale),
                                                     std::bit_cast<double>(offset));
        std::printf("range=%d result=%u\n", range, static_cast<unsigned>(result));
    }
    Disconnect(handle);
    return status;
}
