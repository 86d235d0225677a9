#include "Sha256.h"

#include <gtest/gtest.h>
#include <string>

namespace tarnwick {
namespace {

struct Vector {
    std::string message;
    const char* digest;
};

// FIPS 180's examples, and a million bytes that cross many blocks.
TEST(Sha256Test, KnownDigests) {
    const Vector vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Vector& vector : vectors) {
        EXPECT_EQ(sha256Hex(vector.message), vector.digest) << vector.message.size() << " bytes";
    }
}

// Padding lands in the same block or spills into the next one: lengths
// around 55, 56 and 64 bytes, fed whole and in pieces, must agree.
TEST(Sha256Test, PiecesMatchWholeAroundBlockEdges) {
    for (const std::size_t size : {55u, 56u, 63u, 64u, 65u, 119u, 120u}) {
        const std::string message(size, 'x');
        Sha256 pieces;
        for (std::size_t i = 0; i < size; i += 7) {
            pieces.add(std::string_view(message).substr(i, 7));
        }
        EXPECT_EQ(pieces.hexDigest(), sha256Hex(message)) << size;
    }
    EXPECT_EQ(sha256Hex(std::string(56, 'a')),
              "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a");
}

} // namespace
} // namespace tarnwick
