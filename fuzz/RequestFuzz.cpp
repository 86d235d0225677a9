// The device's reading of write requests. The input is a stream as the device
// receives it: decoded whole (any size), and cut into request-sized frames as the
// device cuts it. A frame decodes exactly when it starts with the request magic,
// and then encodes back to the very same bytes (every bit of both doubles kept);
// anything else leaves the output alone.
#include "FuzzCheck.h"
#include "QuorvixWire.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using namespace quorvix::wire;
using tarnwick::fuzz::check;

constexpr std::uint8_t Magic[] = {'Q', 'V', 'X', 'W'};

bool sameBits(const Request& a, const Request& b) {
    return a.range == b.range &&
           std::bit_cast<std::uint64_t>(a.scale) == std::bit_cast<std::uint64_t>(b.scale) &&
           std::bit_cast<std::uint64_t>(a.offset) == std::bit_cast<std::uint64_t>(b.offset);
}

void checkDecode(const std::uint8_t* data, std::size_t size) {
    // A signalling NaN as the sentinel: nothing the decoder leaves alone can match by chance.
    const Request sentinel{-12345, std::bit_cast<double>(std::uint64_t{0x7ff4000000000bad}),
                           std::bit_cast<double>(std::uint64_t{0xfff4000000000bad})};
    Request request = sentinel;
    const DecodeResult result = decodeRequest(data, size, request);
    if (size != RequestSize) {
        check(result == DecodeResult::WrongSize, "a request of the wrong size is WrongSize");
    } else if (!std::equal(std::begin(Magic), std::end(Magic), data)) {
        check(result == DecodeResult::BadMagic, "a request without its magic is BadMagic");
    } else {
        check(result == DecodeResult::Ok, "a request with its magic decodes");
        const RequestBytes again = encodeRequest(request);
        check(std::memcmp(again.data(), data, RequestSize) == 0,
              "a decoded request encodes back to the same bytes");
        return;
    }
    check(sameBits(request, sentinel), "a refused request leaves the output alone");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkDecode(size == 0 ? nullptr : data, size);
    for (std::size_t at = 0; at + RequestSize <= size; at += RequestSize) {
        checkDecode(data + at, RequestSize);
    }
    return 0;
}
