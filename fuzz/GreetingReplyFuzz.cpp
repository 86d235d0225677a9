// The library's reading of what the device sends: a greeting, then one reply per
// request. The input is that stream: decoded whole (any size) both ways, and cut
// into a greeting-sized frame and reply-sized frames as the library cuts it. Each
// decodes exactly when it has its own size and carries its own magic, gives back
// the numbers it holds (a reply encodes back to the same bytes), and leaves the
// output alone otherwise; the library accepts only protocol version 2.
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

template <std::size_t N> bool marked(const std::uint8_t (&mark)[N], const std::uint8_t* data) {
    return std::equal(std::begin(mark), std::end(mark), data);
}

void checkGreeting(const std::uint8_t* data, std::size_t size) {
    std::uint32_t version = Untouched;
    const DecodeResult result = decodeGreeting(data, size, version);
    if (size != GreetingSize) {
        check(result == DecodeResult::WrongSize, "a greeting of the wrong size is WrongSize");
        check(version == Untouched, "a greeting of the wrong size leaves the output alone");
    } else if (!marked(GreetingMark, data)) {
        check(result == DecodeResult::BadMagic, "a greeting without its magic is BadMagic");
        check(version == Untouched, "a greeting without its magic leaves the output alone");
    } else {
        check(result == DecodeResult::Ok, "a greeting with its magic decodes");
        check(version == bigEndian(data + 4), "the version is read in network byte order");
    }
    const bool accepted = result == DecodeResult::Ok && version == ProtocolVersion;
    check(accepted ==
              (size == GreetingSize && marked(GreetingMark, data) && bigEndian(data + 4) == 2),
          "only a greeting of protocol version 2 is accepted");
}

void checkReply(const std::uint8_t* data, std::size_t size) {
    Reply reply{Untouched, Untouched};
    const DecodeResult result = decodeReply(data, size, reply);
    if (size != ReplySize) {
        check(result == DecodeResult::WrongSize, "a reply of the wrong size is WrongSize");
        check(reply == Reply{Untouched, Untouched},
              "a reply of the wrong size leaves the output alone");
    } else if (!marked(ReplyMark, data)) {
        check(result == DecodeResult::BadMagic, "a reply without its magic is BadMagic");
        check(reply == Reply{Untouched, Untouched},
              "a reply without its magic leaves the output alone");
    } else {
        check(result == DecodeResult::Ok, "a reply with its magic decodes");
        check(reply.number == bigEndian(data + 4) && reply.status == bigEndian(data + 8),
              "the request number and the status are read in network byte order");
        const ReplyBytes again = encodeReply(reply);
        check(std::equal(again.begin(), again.end(), data),
              "a decoded reply encodes back to the same bytes");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t* whole = size == 0 ? nullptr : data;
    checkGreeting(whole, size);
    checkReply(whole, size);
    if (size >= GreetingSize) {
        checkGreeting(data, GreetingSize);
    }
    for (std::size_t at = GreetingSize; at + ReplySize <= size; at += ReplySize) {
        checkReply(data + at, ReplySize);
    }
    return 0;
}
