/*
 * Makes outside text fit to display by walking it once and copying or escaping one character at a
 * time. Bytes from 0x80 up are first measured as a UTF-8 sequence, and only a well-formed one is
 * then tested for being an invisible control; ASCII is handled by a switch.
 */
#include "PrintableText.h"

#include <cstdio>

namespace tarnwick {

namespace {

void appendEscaped(std::string& out, const char* format, unsigned value) {
    char escaped[16];
    std::snprintf(escaped, sizeof escaped, format, value);
    out += escaped;
}

} // namespace

std::size_t utf8SequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Reads the first byte unchecked, so `text` must not be empty.
    const unsigned char first = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        // The second byte's narrower limits shut out overlong forms (after E0 and F0), surrogates
        // (after ED) and values above U+10FFFF (after F4).
        low = first == 0xE0 ? 0xA0 : 0x80;
        high = first == 0xED ? 0x9F : 0xBF;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        low = first == 0xF0 ? 0x90 : 0x80;
        high = first == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The size is tested first, so a sequence cut off at the end of the text is never read past.
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

char32_t controlCharacter(std::string_view sequence) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(sequence[i]); };
    if (sequence.size() == 2 && byte(0) == 0xC2 && byte(1) < 0xA0) {
        // After C2 the second byte equals the code point: C2 9B is U+009B.
        return byte(1);
    }
    if (sequence.size() != 3 || byte(0) != 0xE2) {
        return 0;
    }
    // A lead byte of E2 stands for 0x2000; E2 80 AE adds 0 and 0x2E, giving U+202E.
    const char32_t code = 0x2000 | static_cast<char32_t>((byte(1) & 0x3F) << 6) |
                          static_cast<char32_t>(byte(2) & 0x3F);
    const bool separatorOrEmbedding = code >= 0x2028 && code <= 0x202E;
    const bool isolate = code >= 0x2066 && code <= 0x2069;
    return separatorOrEmbedding || isolate ? code : 0;
}

std::string printableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80) {
            const std::size_t length = utf8SequenceLength(text.substr(i));
            if (length == 0) {
                appendEscaped(out, "\\x%02x", byte);
                // Only one byte is skipped, so a good character right after a broken lead byte
                // still shows: E2 41 becomes \xe2A.
                ++i;
            } else if (const char32_t control = controlCharacter(text.substr(i, length))) {
                appendEscaped(out, "\\u%04x", static_cast<unsigned>(control));
                i += length;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (byte) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                appendEscaped(out, "\\x%02x", byte);
            } else {
                out += static_cast<char>(byte);
            }
        }
        ++i;
    }
    return out;
}

} // namespace tarnwick
