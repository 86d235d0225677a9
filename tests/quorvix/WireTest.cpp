// The wire format on its own: exact byte layout, round trips of every kind of
// double, and malformed input.
#include "QuorvixWire.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

using namespace quorvix::wire;

// These tests pin the encoders and decoders of three messages to each other and to fixed bytes.
// The first compares encoded messages with literal arrays, which a round trip alone cannot
// replace, since an encoder and decoder sharing the same wrong byte order would still agree. The
// next two send values through encoder and decoder and back. The last two feed the decoders bad
// sizes and bad magics, and check that a rejected message is reported by the right result and
// leaves the caller's variable as it was.
TEST(Wire, MessagesAreLaidOutInNetworkByteOrder) {
    EXPECT_EQ(encodeGreeting(), (Greeting{'Q', 'V', 'X', 'G', 0x00, 0x00, 0x00, 0x02}));
    // The initializer's order is not the wire's: range, scale, offset, number go in, while the
    // number goes out first, straight after the magic. The range travels as two's complement, so
    // -2 becomes ff ff ff fe.
    EXPECT_EQ(encodeRequest({-2, 1.0, -0.00042, 0xa1b2c3d4u}),
              (RequestBytes{'Q',  'V',  'X',  'W',                             //
                            0xa1, 0xb2, 0xc3, 0xd4,                            // number
                            0xff, 0xff, 0xff, 0xfe,                            // range
                            0x3f, 0xf0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,    // scale 1.0
                            0xbf, 0x3b, 0x86, 0x6e, 0x43, 0xaa, 0x79, 0xbc})); // offset
    EXPECT_EQ(encodeReply({0xa1b2c3d4u, 0x01020304u}),
              (ReplyBytes{'Q', 'V', 'X', 'R', 0xa1, 0xb2, 0xc3, 0xd4, 1, 2, 3, 4}));
}

TEST(Wire, RequestsKeepEveryBitOfTheirDoublesAndTheirNumber) {
    // The doubles are held as bit patterns because comparing values would hide errors: -0.0 equals
    // 0.0, and a NaN does not equal even itself.
    struct Case {
        std::int32_t range;
        std::uint64_t scaleBits;
        std::uint64_t offsetBits;
        std::uint32_t number;
    };
    const Case cases[] = {
        {0, std::bit_cast<std::uint64_t>(1.0), std::bit_cast<std::uint64_t>(0.0), 0},
        {1, std::bit_cast<std::uint64_t>(-0.0), std::bit_cast<std::uint64_t>(-0.00042), 1},
        {7, std::bit_cast<std::uint64_t>(std::numeric_limits<double>::denorm_min()),
         std::bit_cast<std::uint64_t>(std::numeric_limits<double>::max()), 0x80000000u},
        {3, std::bit_cast<std::uint64_t>(-std::numeric_limits<double>::infinity()),
         0x7ff8000000000123u, 0x7fffffffu}, // a quiet NaN with a payload
        {std::numeric_limits<std::int32_t>::min(), 0xffffffffffffffffu, 0x8000000000000001u,
         0xffffffffu},
        {std::numeric_limits<std::int32_t>::max(), 0, 0x000fffffffffffffu, 0x00010000u},
    };
    for (const Case& c : cases) {
        // Each case has a different range, so the range alone names the failing one.
        SCOPED_TRACE(c.range);
        const auto bytes = encodeRequest({c.range, std::bit_cast<double>(c.scaleBits),
                                          std::bit_cast<double>(c.offsetBits), c.number});
        Request decoded;
        ASSERT_EQ(decodeRequest(bytes.data(), bytes.size(), decoded), DecodeResult::Ok);
        EXPECT_EQ(decoded.range, c.range);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(decoded.scale), c.scaleBits);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(decoded.offset), c.offsetBits);
        EXPECT_EQ(decoded.number, c.number);
    }
}

TEST(Wire, GreetingsAndRepliesRoundTrip) {
    // Decoding reports the version without judging it: 1 and 0xffffffff come back Ok just as 2
    // does, so refusing a version is left to the caller.
    for (const std::uint32_t version : {1u, 2u, 0xffffffffu}) {
        const auto bytes = encodeGreeting(version);
        std::uint32_t decoded = 0;
        ASSERT_EQ(decodeGreeting(bytes.data(), bytes.size(), decoded), DecodeResult::Ok);
        EXPECT_EQ(decoded, version);
    }
    const Reply replies[] = {
        {0, 0}, {1, 7}, {2, 61002}, {0x80000000u, 0}, {0xffffffffu, 0xffffffffu}};
    for (const Reply& reply : replies) {
        const auto bytes = encodeReply(reply);
        // No reply in the table is {42, 42}, so a decoder that returned Ok without storing
        // anything would be noticed.
        Reply decoded{42, 42};
        ASSERT_EQ(decodeReply(bytes.data(), bytes.size(), decoded), DecodeResult::Ok);
        EXPECT_EQ(decoded, reply);
    }
}

TEST(Wire, DecodersRejectWrongSizesAndLeaveTheirOutputAlone) {
    // One byte more than the largest message, so every shorter size is a
    // real prefix and every longer one has a stray byte.
    const auto request = encodeRequest({5, 2.0, 3.0, 4});
    std::vector<std::uint8_t> bytes(request.begin(), request.end());
    bytes.push_back(0);
    // The request takes 4 + 4 + 4 + 8 + 8 = 28 bytes, so size runs from 0 to 29. Each decoder
    // skips only its own size and still meets the sizes of the other two messages.
    for (std::size_t size = 0; size <= bytes.size(); ++size) {
        SCOPED_TRACE(size);
        if (size != GreetingSize) {
            std::uint32_t version = 42;
            // These bytes start with a request's magic, so both size and magic are wrong here from
            // four bytes on; the size has to be the fault reported.
            EXPECT_EQ(decodeGreeting(bytes.data(), size, version), DecodeResult::WrongSize);
            EXPECT_EQ(version, 42u);
        }
        if (size != ReplySize) {
            Reply reply{42, 42};
            EXPECT_EQ(decodeReply(bytes.data(), size, reply), DecodeResult::WrongSize);
            EXPECT_EQ(reply, (Reply{42, 42}));
        }
        if (size != RequestSize) {
            Request decoded{9, 9.0, 9.0, 9};
            EXPECT_EQ(decodeRequest(bytes.data(), size, decoded), DecodeResult::WrongSize);
            EXPECT_EQ(decoded.range, 9);
            EXPECT_EQ(decoded.number, 9u);
        }
    }
    std::uint32_t version = 0;
    Reply reply;
    Request decoded;
    // With size 0 the decoders must answer from the size alone, before reading through the null
    // pointer.
    EXPECT_EQ(decodeGreeting(nullptr, 0, version), DecodeResult::WrongSize);
    EXPECT_EQ(decodeReply(nullptr, 0, reply), DecodeResult::WrongSize);
    EXPECT_EQ(decodeRequest(nullptr, 0, decoded), DecodeResult::WrongSize);
}

TEST(Wire, DecodersRejectOtherMessagesAndCorruptMagics) {
    // Cut to the size of the message expected, another message is told apart
    // by its magic alone: a greeting padded to a reply, the start of a reply
    // as a greeting, and a request sent back in place of its reply.
    const auto greeting = encodeGreeting();
    const auto reply = encodeReply({3, 0});
    const auto request = encodeRequest({1, 1.0, 0.0, 3});
    // Value-initialized, so the four bytes after the eight of the greeting are zero.
    ReplyBytes paddedGreeting{};
    std::copy(greeting.begin(), greeting.end(), paddedGreeting.begin());
    Reply decodedReply{42, 42};
    std::uint32_t version = 42;
    EXPECT_EQ(decodeReply(paddedGreeting.data(), ReplySize, decodedReply), DecodeResult::BadMagic);
    EXPECT_EQ(decodeReply(request.data(), ReplySize, decodedReply), DecodeResult::BadMagic);
    EXPECT_EQ(decodeGreeting(reply.data(), GreetingSize, version), DecodeResult::BadMagic);
    // Checked once after all the rejections above, since a store by any of them would show.
    EXPECT_EQ(decodedReply, (Reply{42, 42}));
    EXPECT_EQ(version, 42u);

    // Any single flipped bit of a magic is caught.
    for (std::size_t bit = 0; bit < 32; ++bit) {
        SCOPED_TRACE(bit);
        // A fresh copy each round keeps exactly one bit wrong; flips would otherwise pile up.
        auto badReply = reply;
        badReply[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        EXPECT_EQ(decodeReply(badReply.data(), badReply.size(), decodedReply),
                  DecodeResult::BadMagic);
        auto badRequest = request;
        // Bit 28 is byte 3, mask 0x10: it turns 'W' (0x57) into 'G' (0x47), which is the
        // greeting's magic, and the request decoder must refuse that too.
        badRequest[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        Request decoded;
        EXPECT_EQ(decodeRequest(badRequest.data(), badRequest.size(), decoded),
                  DecodeResult::BadMagic);
    }
}

} // namespace
