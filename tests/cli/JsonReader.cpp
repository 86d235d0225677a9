#include "JsonReader.h"

#include <stdexcept>

namespace tarnwick {

namespace {

// Holds only a view, so the text must outlive the reader. The offset never passes the end of the
// text, which is what lets substr(at_, 1) give an empty view there instead of throwing.
class Reader {
public:
    explicit Reader(std::string_view text)
        : text_(text) {}

    // Only white space may follow the value, so "1 2" fails at offset 2.
    JsonValue document() {
        JsonValue value = read();
        skipSpace();
        if (at_ != text_.size()) {
            fail("text after the value");
        }
        return value;
    }

private:
    // Marked as never returning, so callers need no return value or break after it. The offset
    // reported is where reading stood, which after next() is one past the offending character.
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(at_));
    }

    void skipSpace() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' ||
                                      text_[at_] == '\r' || text_[at_] == '\t')) {
            ++at_;
        }
    }

    char next() {
        if (at_ >= text_.size()) {
            fail("unexpected end");
        }
        return text_[at_++];
    }

    // Near the end substr gives a shorter piece, which does not match, so cut-off text such as
    // "tru" is reported here too.
    void expect(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) {
            fail("expected " + std::string(word));
        }
        at_ += word.size();
    }

    JsonValue read() {
        skipSpace();
        JsonValue value;
        if (at_ >= text_.size()) {
            fail("unexpected end");
        }
        const char c = text_[at_];
        if (c == '{') {
            value.kind = JsonValue::Kind::Object;
            ++at_;
            skipSpace();
            if (text_.substr(at_, 1) == "}") {
                ++at_;
                return value;
            }
            for (;;) {
                skipSpace();
                // This check also rejects a comma before the closing brace, since after a comma
                // another name must follow.
                if (text_.substr(at_, 1) != "\"") {
                    fail("expected a member name");
                }
                const std::string name = string();
                skipSpace();
                expect(":");
                // The value is read before the insertion is tested, so the offset in the error for
                // a repeated name lies after the second value.
                if (!value.members.emplace(name, read()).second) {
                    fail("member " + name + " twice");
                }
                skipSpace();
                const char separator = next();
                if (separator == '}') {
                    return value;
                }
                if (separator != ',') {
                    fail("expected , or }");
                }
            }
        }
        if (c == '[') {
            value.kind = JsonValue::Kind::Array;
            ++at_;
            skipSpace();
            if (text_.substr(at_, 1) == "]") {
                ++at_;
                return value;
            }
            for (;;) {
                // In "[1,]" this call meets the bracket, falls through to number() and fails for
                // want of a digit.
                value.items.push_back(read());
                skipSpace();
                const char separator = next();
                if (separator == ']') {
                    return value;
                }
                if (separator != ',') {
                    fail("expected , or ]");
                }
            }
        }
        if (c == '"') {
            value.kind = JsonValue::Kind::String;
            value.text = string();
            return value;
        }
        if (c == 't' || c == 'f') {
            // The first letter picks the word, and expect() then demands all of it.
            value.kind = JsonValue::Kind::Boolean;
            value.boolean = c == 't';
            expect(value.boolean ? "true" : "false");
            return value;
        }
        if (c == 'n') {
            // Sets no kind: null is the value as constructed.
            expect("null");
            return value;
        }
        // Anything not recognised above is tried as a number, so a stray letter is reported as
        // "expected a digit".
        value.kind = JsonValue::Kind::Number;
        value.text = number();
        return value;
    }

    // Returns the number as written, unconverted, so no digits are lost to rounding. A leading
    // zero stands alone: for "01" this returns "0" and leaves the 1 for the caller to reject.
    std::string number() {
        const std::size_t start = at_;
        const auto digits = [&] {
            const std::size_t first = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
                ++at_;
            }
            // At least one digit is required, so "-", "1." and "1e+" all fail.
            if (at_ == first) {
                fail("expected a digit");
            }
        };
        if (text_.substr(at_, 1) == "-") {
            ++at_;
        }
        if (text_.substr(at_, 1) == "0") {
            ++at_;
        } else {
            digits();
        }
        if (text_.substr(at_, 1) == ".") {
            ++at_;
            digits();
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) {
                ++at_;
            }
            digits();
        }
        return std::string(text_.substr(start, at_ - start));
    }

    // Must be called with the offset on the opening quote, which it skips unchecked; it returns
    // with the offset past the closing one.
    std::string string() {
        ++at_; // the opening quote
        std::string decoded;
        for (;;) {
            const char c = next();
            if (c == '"') {
                return decoded;
            }
            // Without the cast, bytes of UTF-8 text would be negative where char is signed and be
            // taken for control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                fail("a control character in a string");
            }
            if (c != '\\') {
                decoded += c;
                continue;
            }
            const char escape = next();
            switch (escape) {
            case '"':
                decoded += '"';
                break;
            case '\\':
                decoded += '\\';
                break;
            case '/':
                decoded += '/';
                break;
            case 'b':
                decoded += '\b';
                break;
            case 'f':
                decoded += '\f';
                break;
            case 'n':
                decoded += '\n';
                break;
            case 'r':
                decoded += '\r';
                break;
            case 't':
                decoded += '\t';
                break;
            case 'u': {
                unsigned code = 0;
                for (int i = 0; i < 4; ++i) {
                    const char digit = next();
                    code <<= 4;
                    if (digit >= '0' && digit <= '9') {
                        code |= static_cast<unsigned>(digit - '0');
                    } else if (digit >= 'a' && digit <= 'f') {
                        code |= static_cast<unsigned>(digit - 'a' + 10);
                    } else if (digit >= 'A' && digit <= 'F') {
                        code |= static_cast<unsigned>(digit - 'A' + 10);
                    } else {
                        fail("a bad \\u escape");
                    }
                }
                // The reports escape only control characters this way.
                if (code >= 0x80) {
                    fail("a \\u escape beyond ASCII");
                }
                // Below 0x80 a code is a single byte in UTF-8, so the cast is exact.
                decoded += static_cast<char>(code);
                break;
            }
            default:
                fail("a bad escape");
            }
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

} // namespace

// Throws for a missing name and for a value that is not an object, so a test fails with the name
// instead of reading a default. The reference lasts as long as this value.
const JsonValue& JsonValue::operator[](const std::string& name) const {
    const auto member = members.find(name);
    if (kind != Kind::Object || member == members.end()) {
        throw std::runtime_error("JSON: no member " + name);
    }
    return member->second;
}

JsonValue readJson(std::string_view text) {
    return Reader(text).document();
}

} // namespace tarnwick
