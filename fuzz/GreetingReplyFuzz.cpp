// The library's reading of what the device sends: a greeting, then one reply per
// request. The input is that stream: decoded whole (any size) both ways, and cut
// into greeting- and reply-sized frames as the library cuts it. Each decodes
// exactly when it carries its own magic, gives back the number it holds, and
// leaves the output alone otherwise; the library accepts only protocol version 1.
#include "FuzzCheck.h"
#include "QuorvixWire.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

using namespace quorvix::wire;
using tarnwick::fuzz::check;

constexpr std::uint8_t GreetingMark[] = {'Q', 'V', 'X', 'G'};
constexpr std::uint8_t ReplyMark[] = {'Q', 'V', 'X', 'R'};
constexpr std::uint32_t Untouched = 0xa5a5a5a5;

std::uint32_t bigEndian(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
}

template <std::size_t N>
void checkOne(DecodeResult (*decode)(const std::uint8_t*, std::size_t, std::uint32_t&),
              const std::uint8_t (&mark)[N], const std::uint8_t* data, std::size_t size) {
    static_assert(GreetingSize == ReplySize, "one check serves both messages");
    std::uint32_t value = Untouched;
    const DecodeResult result = decode(data, size, value);
    if (size != ReplySize) {
        check(result == DecodeResult::WrongSize, "a message of the wrong size is WrongSize");
        check(value == Untouched, "a message of the wrong size leaves the output alone");
    } else if (!std::equal(std::begin(mark), std::end(mark), data)) {
        check(result == DecodeResult::BadMagic, "a message without its magic is BadMagic");
        check(value == Untouched, "a message without its magic leaves the output alone");
    } else {
        check(result == DecodeResult::Ok, "a message with its magic decodes");
        check(value == bigEndian(data + 4), "the number is read in network byte order");
    }
}

void checkGreeting(const std::uint8_t* data, std::size_t size) {
    checkOne(decodeGreeting, GreetingMark, data, size);
    std::uint32_t version = 0;
    const bool accepted =
        decodeGreeting(data, size, version) == DecodeResult::Ok && version == ProtocolVersion;
    check(accepted == (size == GreetingSize &&
                       std::equal(std::begin(GreetingMark), std::end(GreetingMark), data) &&
                       bigEndian(data + 4) == 1),
          "only a greeting of protocol version 1 is accepted");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t* whole = size == 0 ? nullptr : data;
    checkGreeting(whole, size);
    checkOne(decodeReply, ReplyMark, whole, size);
    if (size >= GreetingSize) {
        checkGreeting(data, GreetingSize);
    }
    for (std::size_t at = GreetingSize; at + ReplySize <= size; at += ReplySize) {
        checkOne(decodeReply, ReplyMark, data + at, ReplySize);
    }
    return 0;
}
