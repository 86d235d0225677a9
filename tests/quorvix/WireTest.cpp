// The wire format on its own: exact byte layout, round trips of every kind of
// double, and malformed input.
#include "QuorvixWire.h"

#include <bit>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

using namespace quorvix::wire;

TEST(Wire, MessagesAreLaidOutInNetworkByteOrder) {
    EXPECT_EQ(encodeGreeting(), (Greeting{'Q', 'V', 'X', 'G', 0x00, 0x00, 0x00, 0x01}));
    EXPECT_EQ(encodeRequest({-2, 1.0, -0.00042}),
              (RequestBytes{'Q',  'V',  'X',  'W',  0xff, 0xff, 0xff, 0xfe,    // range
                            0x3f, 0xf0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,    // scale 1.0
                            0xbf, 0x3b, 0x86, 0x6e, 0x43, 0xaa, 0x79, 0xbc})); // offset
    EXPECT_EQ(encodeReply(0x01020304u), (ReplyBytes{'Q', 'V', 'X', 'R', 1, 2, 3, 4}));
}

TEST(Wire, RequestsKeepEveryBitOfTheirDoubles) {
    struct Case {
        std::int32_t range;
        std::uint64_t scaleBits;
        std::uint64_t offsetBits;
    };
    const Case cases[] = {
        {0, std::bit_cast<std::uint64_t>(1.0), std::bit_cast<std::uint64_t>(0.0)},
        {1, std::bit_cast<std::uint64_t>(-0.0), std::bit_cast<std::uint64_t>(-0.00042)},
        {7, std::bit_cast<std::uint64_t>(std::numeric_limits<double>::denorm_min()),
         std::bit_cast<std::uint64_t>(std::numeric_limits<double>::max())},
        {3, std::bit_cast<std::uint64_t>(-std::numeric_limits<double>::infinity()),
         0x7ff8000000000123u}, // a quiet NaN with a payload
        {std::numeric_limits<std::int32_t>::min(), 0xffffffffffffffffu, 0x8000000000000001u},
        {std::numeric_limits<std::int32_t>::max(), 0, 0x000fffffffffffffu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        const auto bytes = encodeRequest(
            {c.range, std::bit_cast<double>(c.scaleBits), std::bit_cast<double>(c.offsetBits)});
        Request decoded;
        ASSERT_EQ(decodeRequest(bytes.data(), bytes.size(), decoded), DecodeResult::Ok);
        EXPECT_EQ(decoded.range, c.range);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(decoded.scale), c.scaleBits);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(decoded.offset), c.offsetBits);
    }
}

TEST(Wire, GreetingsAndRepliesRoundTrip) {
    for (const std::uint32_t version : {1u, 2u, 0xffffffffu}) {
        const auto bytes = encodeGreeting(version);
        std::uint32_t decoded = 0;
        ASSERT_EQ(decodeGreeting(bytes.data(), bytes.size(), decoded), DecodeResult::Ok);
        EXPECT_EQ(decoded, version);
    }
    for (const std::uint32_t status : {0u, 7u, 61002u, 0x80000000u, 0xffffffffu}) {
        const auto bytes = encodeReply(status);
        std::uint32_t decoded = 1;
        ASSERT_EQ(decodeReply(bytes.data(), bytes.size(), decoded), DecodeResult::Ok);
        EXPECT_EQ(decoded, status);
    }
}

TEST(Wire, DecodersRejectWrongSizesAndLeaveTheirOutputAlone) {
    // One byte more than the largest message, so every shorter size is a
    // real prefix and every longer one has a stray byte.
    const auto request = encodeRequest({5, 2.0, 3.0});
    std::vector<std::uint8_t> bytes(request.begin(), request.end());
    bytes.push_back(0);
    for (std::size_t size = 0; size <= bytes.size(); ++size) {
        SCOPED_TRACE(size);
        std::uint32_t value = 42;
        if (size != GreetingSize) {
            EXPECT_EQ(decodeGreeting(bytes.data(), size, value), DecodeResult::WrongSize);
            EXPECT_EQ(decodeReply(bytes.data(), size, value), DecodeResult::WrongSize);
            EXPECT_EQ(value, 42u);
        }
        if (size != RequestSize) {
            Request decoded{9, 9.0, 9.0};
            EXPECT_EQ(decodeRequest(bytes.data(), size, decoded), DecodeResult::WrongSize);
            EXPECT_EQ(decoded.range, 9);
        }
    }
    std::uint32_t value = 0;
    Request decoded;
    EXPECT_EQ(decodeGreeting(nullptr, 0, value), DecodeResult::WrongSize);
    EXPECT_EQ(decodeReply(nullptr, 0, value), DecodeResult::WrongSize);
    EXPECT_EQ(decodeRequest(nullptr, 0, decoded), DecodeResult::WrongSize);
}

TEST(Wire, DecodersRejectOtherMessagesAndCorruptMagics) {
    // Greeting and reply have the same size: only the magic tells them apart.
    const auto greeting = encodeGreeting();
    const auto reply = encodeReply(0);
    std::uint32_t value = 42;
    EXPECT_EQ(decodeReply(greeting.data(), greeting.size(), value), DecodeResult::BadMagic);
    EXPECT_EQ(decodeGreeting(reply.data(), reply.size(), value), DecodeResult::BadMagic);
    EXPECT_EQ(value, 42u);

    // Any single flipped bit of a magic is caught.
    for (std::size_t bit = 0; bit < 32; ++bit) {
        SCOPED_TRACE(bit);
        auto badReply = reply;
        badReply[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        EXPECT_EQ(decodeReply(badReply.data(), badReply.size(), value), DecodeResult::BadMagic);
        auto badRequest = encodeRequest({1, 1.0, 0.0});
        badRequest[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        Request decoded;
        EXPECT_EQ(decodeRequest(badRequest.data(), badRequest.size(), decoded),
                  DecodeResult::BadMagic);
    }
}

} // namespace
