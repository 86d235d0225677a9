// The device's reading of write requests. The input is a stream as the device
// receives it: decoded whole (any size), and cut into request-sized frames as the
// device cuts it. A frame decodes exactly when it starts with the request magic,
// and then encodes back to the very same bytes (its number and every bit of both
// doubles kept); anything else leaves the output alone. The device's framing, fed
// the stream whole or in pieces of any size, finds the same requests in the same
// order and the same verdict on what follows them.
#include "FuzzCheck.h"
#include "QuorvixWire.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace quorvix::wire;
using tarnwick::fuzz::check;

constexpr std::uint8_t Magic[] = {'Q', 'V', 'X', 'W'};

bool sameBits(const Request& a, const Request& b) {
    return a.range == b.range && a.number == b.number &&
           std::bit_cast<std::uint64_t>(a.scale) == std::bit_cast<std::uint64_t>(b.scale) &&
           std::bit_cast<std::uint64_t>(a.offset) == std::bit_cast<std::uint64_t>(b.offset);
}

void checkDecode(const std::uint8_t* data, std::size_t size) {
    // A signalling NaN as the sentinel: nothing the decoder leaves alone can match by chance.
    const Request sentinel{-12345, std::bit_cast<double>(std::uint64_t{0x7ff4000000000bad}),
                           std::bit_cast<double>(std::uint64_t{0xfff4000000000bad}), 0xbad};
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

struct Reading {
    std::vector<Request> requests;
    bool malformed = false;
};

// Reads the stream as the device does, its bytes arriving `piece` at a time,
// until the stream ends or turns out malformed.
Reading readAsDevice(const std::uint8_t* data, std::size_t size, std::size_t piece) {
    Reading reading;
    std::vector<std::uint8_t> input;
    for (std::size_t at = 0; at < size && !reading.malformed;) {
        const std::size_t count = std::min(piece, size - at);
        input.insert(input.end(), data + at, data + at + count);
        at += count;
        std::size_t used = 0;
        for (;;) {
            Request request;
            const Frame frame = nextFrame(input.data() + used, input.size() - used, request);
            if (frame == Frame::Request) {
                reading.requests.push_back(request);
                used += RequestSize;
                continue;
            }
            reading.malformed = frame == Frame::Malformed;
            break;
        }
        input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(used));
    }
    return reading;
}

void checkFraming(const std::uint8_t* data, std::size_t size) {
    const Reading whole = readAsDevice(data, size, size);
    // Requests are the stream's leading frames that carry the magic.
    std::size_t expected = 0;
    while ((expected + 1) * RequestSize <= size &&
           std::equal(std::begin(Magic), std::end(Magic), data + expected * RequestSize)) {
        ++expected;
    }
    check(whole.requests.size() == expected, "every leading request is found, and no more");
    for (std::size_t i = 0; i < whole.requests.size(); ++i) {
        Request decoded;
        decodeRequest(data + i * RequestSize, RequestSize, decoded);
        check(sameBits(whole.requests[i], decoded), "a framed request is the frame decoded");
    }
    // What follows the requests is malformed exactly when its first bytes
    // already differ from the magic.
    const std::size_t rest = size - expected * RequestSize;
    const std::size_t compared = std::min<std::size_t>(rest, sizeof Magic);
    // (A whole frame without the magic would differ in them too.)
    check(whole.malformed != std::equal(Magic, Magic + compared, data + expected * RequestSize),
          "the verdict on the rest follows its first bytes");

    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 31;
    const Reading pieces = readAsDevice(data, size, piece);
    check(pieces.malformed == whole.malformed, "pieces give the same verdict");
    check(pieces.requests.size() == whole.requests.size(), "pieces give the same requests");
    for (std::size_t i = 0; i < pieces.requests.size(); ++i) {
        check(sameBits(pieces.requests[i], whole.requests[i]), "pieces give the same requests");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkDecode(size == 0 ? nullptr : data, size);
    for (std::size_t at = 0; at + RequestSize <= size; at += RequestSize) {
        checkDecode(data + at, RequestSize);
    }
    checkFraming(data, size);
    return 0;
}
