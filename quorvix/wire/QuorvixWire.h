// The wire format between libquorvix.so and the device (quorvix-sim).
//
// A TCP stream carries three kinds of message, each of fixed size with all
// integers in network byte order:
//   1. the device speaks first with a greeting: magic, protocol version;
//   2. the library sends one write request per calibration: magic, request
//      number, range, scale and offset as their exact 64-bit IEEE 754
//      patterns;
//   3. the device answers each request with a reply: magic, the number of the
//      request it answers, status.
// Fixed sizes keep framing trivial: a reader knows how many bytes to wait
// for, and anything else on the stream is an error, never a parse. The
// library numbers its requests on each connection from a start that the device
// cannot foresee, so a reply that comes late or twice, or before its request,
// names a request other than the one waiting, and is never taken for its
// answer.
//
// Everything here is pure: no I/O, no allocation, so decoders can be fed any
// bytes at all.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace quorvix::wire {

// The port that the library uses when the host text names none, and where the
// simulated device listens unless told otherwise.
inline constexpr std::uint16_t DefaultPort = 47201;

// The device's input ranges are numbered 0 to RangeCount - 1; a request for
// any other range is answered with StatusNoSuchRange.
inline constexpr std::int32_t RangeCount = 8;

// Bumped whenever a message changes; the library refuses any other version.
// Version 2 numbers requests and echoes the number in the reply.
inline constexpr std::uint32_t ProtocolVersion = 2;

// Magics are four ASCII letters, so a stream dump is readable and a peer
// that is not a Quorvix device fails the very first check.
inline constexpr std::uint32_t GreetingMagic = 0x51565847; // "QVXG"
inline constexpr std::uint32_t RequestMagic = 0x51565857;  // "QVXW"
inline constexpr std::uint32_t ReplyMagic = 0x51565852;    // "QVXR"

inline constexpr std::size_t GreetingSize = 8; // magic, version
inline constexpr std::size_t RequestSize = 28; // magic, number, range, scale bits, offset bits
inline constexpr std::size_t ReplySize = 12;   // magic, number, status

// Device statuses. 0 is success; any other value is the device's own error,
// which the library passes through unchanged.
inline constexpr std::uint32_t StatusOk = 0;
// The request named a range outside 0..RangeCount - 1.
inline constexpr std::uint32_t StatusNoSuchRange = 61002;

using Greeting = std::array<std::uint8_t, GreetingSize>;
using RequestBytes = std::array<std::uint8_t, RequestSize>;
using ReplyBytes = std::array<std::uint8_t, ReplySize>;

struct Request {
    std::int32_t range = 0;
    double scale = 0.0;
    double offset = 0.0;
    // Chosen by the library, echoed by the device; any value is valid.
    std::uint32_t number = 0;
};

struct Reply {
    // The number of the request that this reply answers.
    std::uint32_t number = 0;
    std::uint32_t status = 0;

    friend constexpr bool operator==(const Reply&, const Reply&) = default;
};

enum class DecodeResult {
    Ok,
    WrongSize, // not exactly the message's size
    BadMagic,  // the right size, but not this kind of message
};

namespace detail {

constexpr void put32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

constexpr void put64(std::uint8_t* out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (56 - 8 * i));
    }
}

constexpr std::uint32_t get32(const std::uint8_t* in) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value = (value << 8) | in[i];
    }
    return value;
}

constexpr std::uint64_t get64(const std::uint8_t* in) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        value = (value << 8) | in[i];
    }
    return value;
}

} // namespace detail

constexpr Greeting encodeGreeting(std::uint32_t version = ProtocolVersion) {
    Greeting out{};
    detail::put32(out.data(), GreetingMagic);
    detail::put32(out.data() + 4, version);
    return out;
}

// On Ok, `version` holds the device's protocol version (which the caller must
// still check); otherwise `version` is left alone. `data` may be null when
// `size` is 0.
constexpr DecodeResult decodeGreeting(const std::uint8_t* data, std::size_t size,
                                      std::uint32_t& version) {
    if (data == nullptr || size != GreetingSize) {
        return DecodeResult::WrongSize;
    }
    if (detail::get32(data) != GreetingMagic) {
        return DecodeResult::BadMagic;
    }
    version = detail::get32(data + 4);
    return DecodeResult::Ok;
}

// The doubles go as their bit patterns, so negative zero, denormals, infinities
// and NaN payloads arrive exactly as given.
constexpr RequestBytes encodeRequest(const Request& request) {
    RequestBytes out{};
    detail::put32(out.data(), RequestMagic);
    detail::put32(out.data() + 4, request.number);
    detail::put32(out.data() + 8, static_cast<std::uint32_t>(request.range));
    detail::put64(out.data() + 12, std::bit_cast<std::uint64_t>(request.scale));
    detail::put64(out.data() + 20, std::bit_cast<std::uint64_t>(request.offset));
    return out;
}

// On Ok, `request` holds the decoded request; otherwise it is left alone.
// The range is not checked here: answering a bad range is the device's job.
constexpr DecodeResult decodeRequest(const std::uint8_t* data, std::size_t size, Request& request) {
    if (data == nullptr || size != RequestSize) {
        return DecodeResult::WrongSize;
    }
    if (detail::get32(data) != RequestMagic) {
        return DecodeResult::BadMagic;
    }
    request.number = detail::get32(data + 4);
    request.range = static_cast<std::int32_t>(detail::get32(data + 8));
    request.scale = std::bit_cast<double>(detail::get64(data + 12));
    request.offset = std::bit_cast<double>(detail::get64(data + 20));
    return DecodeResult::Ok;
}

// What the front of a device's unread input holds.
enum class Frame {
    Request,    // a whole request, now in `request`; it took RequestSize bytes
    Incomplete, // the start of a request: wait for more bytes
    Malformed,  // bytes that can never begin a request
};

// Cuts the next request off the bytes a device has received and not yet
// handled. Garbage is known as soon as its first bytes differ from the request
// magic, so a peer cannot make the device wait for a whole frame of it.
constexpr Frame nextFrame(const std::uint8_t* data, std::size_t size, Request& request) {
    if (size >= RequestSize) {
        return decodeRequest(data, RequestSize, request) == DecodeResult::Ok ? Frame::Request
                                                                             : Frame::Malformed;
    }
    std::array<std::uint8_t, 4> magic{};
    detail::put32(magic.data(), RequestMagic);
    for (std::size_t i = 0; i < size && i < magic.size(); ++i) {
        if (data[i] != magic[i]) {
            return Frame::Malformed;
        }
    }
    return Frame::Incomplete;
}

constexpr ReplyBytes encodeReply(const Reply& reply) {
    ReplyBytes out{};
    detail::put32(out.data(), ReplyMagic);
    detail::put32(out.data() + 4, reply.number);
    detail::put32(out.data() + 8, reply.status);
    return out;
}

// On Ok, `reply` holds the request number and the device's status; otherwise
// it is left alone. Whether the number is the one awaited is the caller's to
// check.
constexpr DecodeResult decodeReply(const std::uint8_t* data, std::size_t size, Reply& reply) {
    if (data == nullptr || size != ReplySize) {
        return DecodeResult::WrongSize;
    }
    if (detail::get32(data) != ReplyMagic) {
        return DecodeResult::BadMagic;
    }
    reply.number = detail::get32(data + 4);
    reply.status = detail::get32(data + 8);
    return DecodeResult::Ok;
}

} // namespace quorvix::wire
