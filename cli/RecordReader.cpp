#include "RecordReader.h"

#include "PrintableText.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

namespace tarnwick {

namespace {

// A record nests three deep; anything far deeper is not one, and the reader
// recurses.
constexpr int MaxDepth = 32;

// A node of the parsed tree. Which members mean something depends on type: text for strings,
// numbers and booleans, items for arrays and objects, names for objects alone. Numbers stay as
// text, so nothing is rounded or overflows here.
struct JsonValue {
    enum class Type { Null, Boolean, Number, String, Array, Object };
    Type type = Type::Null;
    std::string text; // a string's content, a number or a boolean as written
    // An object's members: names[i] is items[i]'s name. An array's items.
    std::vector<std::string> names;
    // For an object this must stay as long as names, since member() turns an index in one into an
    // index in the other.
    std::vector<JsonValue> items;
    // Counted in bytes from the start of the text given to Reader, so after any byte order mark;
    // Reader::fail turns it into line and column.
    std::size_t offset = 0;

    // Null when there is no such name, which includes any value that is not an object. The pointer
    // leads into items and holds only while the tree stays unchanged.
    const JsonValue* member(std::string_view name) const {
        const auto it = std::find(names.begin(), names.end(), name);
        return it == names.end() ? nullptr : &items[static_cast<std::size_t>(it - names.begin())];
    }
};

class Reader {
public:
    // Keeps a view and a reference, no copies, so the text and the file name must both outlive the
    // reader.
    Reader(std::string_view text, const std::string& file)
        : text_(text)
        , file_(file) {}

    [[noreturn]] void fail(std::size_t offset, const std::string& reason) const {
        int line = 1;
        int column = 1;
        for (std::size_t i = 0; i < offset && i < text_.size(); ++i) {
            if (text_[i] == '\n') {
                ++line;
                column = 1;
            } else if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) {
                ++column;
            }
        }
        throw RecordError(file_, line, column, reason);
    }

    // Takes one value with nothing but white space around it. The cursor is not set back, so a
    // reader can do this once.
    JsonValue document() {
        skipSpace();
        JsonValue value = read(0);
        skipSpace();
        if (at_ != text_.size()) {
            fail(at_, "more after the end of the document");
        }
        return value;
    }

private:
    void skipSpace() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }

    // Moves the cursor only on a match. Near the end substr gives a shorter piece, which simply
    // differs. Only the beginning is compared: for "trueish" this takes "true", and the caller
    // then fails on the "ish" that is left.
    bool literal(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) {
            return false;
        }
        at_ += word.size();
        return true;
    }

    // Text that stops too soon gets its own wording, so that a cut-off file is told from a wrong
    // character.
    [[noreturn]] void failExpected(const char* what) const {
        fail(at_, (at_ == text_.size() ? "the document ends early: expected " : "expected ") +
                      std::string(what));
    }

    void expect(char c, const char* what) {
        skipSpace();
        if (at_ == text_.size() || text_[at_] != c) {
            failExpected(what);
        }
        ++at_;
    }

    // After an item: true, past the comma, when another follows.
    bool another() {
        skipSpace();
        if (at_ < text_.size() && text_[at_] == ',') {
            // The comma is used up here, so the caller must find another item. That is how a
            // trailing comma is refused: in "[1,]" the next read() stands at ']' and fails.
            ++at_;
            return true;
        }
        return false;
    }

    // Reads the value at the cursor and leaves the cursor just behind it, calling itself for the
    // contents of arrays and objects. The root has depth 0, so a value inside 32 containers is
    // read and one inside 33 is refused.
    JsonValue read(int depth) {
        if (depth > MaxDepth) {
            fail(at_, "nested too deep");
        }
        skipSpace();
        JsonValue value;
        // Taken after the white space, so that an error points at the value itself and not at the
        // gap before it.
        value.offset = at_;
        if (at_ == text_.size()) {
            failExpected("a value");
        }
        const char c = text_[at_];
        if (c == '{') {
            value.type = JsonValue::Type::Object;
            ++at_;
            skipSpace();
            // The empty object is settled here because the loop below demands at least one member.
            if (at_ < text_.size() && text_[at_] == '}') {
                ++at_;
                return value;
            }
            // Looked up here as they come: a file of a million names must not
            // take a million times a million steps.
            std::set<std::string, std::less<>> seen;
            do {
                skipSpace();
                const std::size_t nameAt = at_;
                if (at_ == text_.size() || text_[at_] != '"') {
                    failExpected("a name in quotes");
                }
                std::string name = string();
                if (!seen.insert(name).second) {
                    fail(nameAt, "\"" + printableText(name) + "\" given twice");
                }
                expect(':', "':'");
                value.items.push_back(read(depth + 1));
                value.names.push_back(std::move(name));
            } while (another());
            // Reached when no comma followed the last member, so either a comma or the brace could
            // have stood here, and the message names both.
            expect('}', "',' or '}'");
            return value;
        }
        if (c == '[') {
            value.type = JsonValue::Type::Array;
            ++at_;
            // As with objects, the empty array has to be caught before a loop that reads an item
            // first.
            skipSpace();
            if (at_ < text_.size() && text_[at_] == ']') {
                ++at_;
                return value;
            }
            do {
                value.items.push_back(read(depth + 1));
            } while (another());
            expect(']', "',' or ']'");
            return value;
        }
        if (c == '"') {
            value.type = JsonValue::Type::String;
            value.text = string();
            return value;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            value.type = JsonValue::Type::Number;
            value.text = number();
            return value;
        }
        // The two words start with different letters, so the order of the tries does not matter.
        // The text kept is the piece the cursor just passed, "true" or "false".
        if (literal("true") || literal("false")) {
            value.type = JsonValue::Type::Boolean;
            value.text = std::string(text_.substr(value.offset, at_ - value.offset));
            return value;
        }
        // The type is already Null by default, so nothing is left to set.
        if (literal("null")) {
            return value;
        }
        fail(at_, "expected a value");
    }

    bool digitAt(std::size_t offset) const {
        return offset < text_.size() && text_[offset] >= '0' && text_[offset] <= '9';
    }

    // Checks the JSON form of a number and returns it as written, without converting it. The
    // cursor must be at a '-' or a digit. "-12.5e+3" passes through sign, whole part, fraction and
    // exponent in that order.
    std::string number() {
        const std::size_t start = at_;
        if (text_[at_] == '-') {
            ++at_;
        }
        if (!digitAt(at_)) {
            fail(at_, "a number needs a digit here");
        }
        // A lone 0 is fine, so "0", "0.5" and "-0" pass, while "01" stops here.
        if (text_[at_] == '0' && digitAt(at_ + 1)) {
            fail(at_, "a number may not start with 0");
        }
        while (digitAt(at_)) {
            ++at_;
        }
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (!digitAt(at_)) {
                fail(at_, "a number needs a digit after '.'");
            }
            while (digitAt(at_)) {
                ++at_;
            }
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            // The sign in the exponent may be left out, but the digit after it may not: "1e5" and
            // "1e-5" pass, "1e" and "1e-" fail.
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) {
                ++at_;
            }
            if (!digitAt(at_)) {
                fail(at_, "a number needs a digit in its exponent");
            }
            while (digitAt(at_)) {
                ++at_;
            }
        }
        return std::string(text_.substr(start, at_ - start));
    }

    unsigned hex4() {
        unsigned value = 0;
        for (int i = 0; i < 4; ++i, ++at_) {
            // Past the end '\0' is used, which is no hex digit, so a cut-off escape fails like a
            // wrong one.
            const char c = at_ < text_.size() ? text_[at_] : '\0';
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) {
                fail(at_, "\\u needs four hex digits");
            }
            value = value * 16 + static_cast<unsigned>(digit);
        }
        return value;
    }

    // Encodes a code point in one to four bytes. 0xE9 takes two: 0xC0 | 3 = 0xC3, then 0x80 | 0x29
    // = 0xA9. Surrogates must not come in, as they would give ill-formed UTF-8; string() pairs or
    // refuses them first.
    static void appendUtf8(std::string& out, unsigned point) {
        if (point < 0x80) {
            out += static_cast<char>(point);
        } else if (point < 0x800) {
            out += static_cast<char>(0xC0 | (point >> 6));
            out += static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            out += static_cast<char>(0xE0 | (point >> 12));
            out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (point >> 18));
            out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (point & 0x3F));
        }
    }

    // At the opening quote; returns the content and leaves after the closing one.
    std::string string() {
        // Kept so that a string without an end is reported at its opening quote, not at the end of
        // the file.
        const std::size_t start = at_++;
        std::string out;
        while (true) {
            if (at_ == text_.size()) {
                fail(start, "a string that does not end");
            }
            const auto byte = static_cast<unsigned char>(text_[at_]);
            if (byte == '"') {
                ++at_;
                return out;
            }
            // JSON wants these escaped, so a raw line break or tab inside a string is refused.
            if (byte < 0x20) {
                fail(at_, "a control character in a string");
            }
            if (byte >= 0x80) {
                // A sequence is checked and copied as a whole; a length of 0 is taken to mean that
                // no well-formed one starts here.
                const std::size_t length = utf8SequenceLength(text_.substr(at_));
                if (length == 0) {
                    fail(at_, "a byte that is not UTF-8");
                }
                out.append(text_.substr(at_, length));
                at_ += length;
                continue;
            }
            if (byte != '\\') {
                out += static_cast<char>(byte);
                ++at_;
                continue;
            }
            const std::size_t escape = at_++;
            // When the text ends right after the backslash, name is '\0', which matches no entry
            // and fails below as an unknown escape.
            const char name = at_ < text_.size() ? text_[at_++] : '\0';
            constexpr std::array<std::pair<char, char>, 8> simple = {{{'"', '"'},
                                                                      {'\\', '\\'},
                                                                      {'/', '/'},
                                                                      {'b', '\b'},
                                                                      {'f', '\f'},
                                                                      {'n', '\n'},
                                                                      {'r', '\r'},
                                                                      {'t', '\t'}}};
            const auto known = std::find_if(simple.begin(), simple.end(),
                                            [&](const auto& pair) { return pair.first == name; });
            if (known != simple.end()) {
                out += known->second;
                continue;
            }
            if (name != 'u') {
                fail(escape, "an unknown escape");
            }
            unsigned point = hex4();
            // A low surrogate is only allowed as the second half of a pair, which is read further
            // down, so one met here stands alone.
            if (point >= 0xDC00 && point <= 0xDFFF) {
                fail(escape, "a low surrogate without its high one");
            }
            if (point >= 0xD800 && point <= 0xDBFF) {
                // The second half must follow at once as an escape of its own, with nothing
                // between the two.
                if (!literal("\\u")) {
                    fail(escape, "a high surrogate without its low one");
                }
                const unsigned low = hex4();
                if (low < 0xDC00 || low > 0xDFFF) {
                    fail(escape, "a high surrogate without its low one");
                }
                // Each half carries ten bits. For D83D and DE00 that is 0x3D << 10 = 0xF400, plus
                // 0x200, plus 0x10000, which makes 0x1F600.
                point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
            }
            appendUtf8(out, point);
        }
    }

    std::string_view text_;
    const std::string& file_;
    std::size_t at_ = 0;
};

// The article is part of the name because the messages read "is a string, not a number".
const char* typeName(JsonValue::Type type) {
    switch (type) {
    case JsonValue::Type::Null:
        return "null";
    case JsonValue::Type::Boolean:
        return "a boolean";
    case JsonValue::Type::Number:
        return "a number";
    case JsonValue::Type::String:
        return "a string";
    case JsonValue::Type::Array:
        return "an array";
    case JsonValue::Type::Object:
        return "an object";
    }
    return "a value";
}

// The fields compare reads, each checked for its type where it stands.
class Fields {
public:
    // Only borrows its arguments. The reader is needed for fail() alone; what names the object in
    // the message about a missing field.
    Fields(const Reader& reader, const JsonValue& object, std::string_view what)
        : reader_(reader)
        , object_(object)
        , what_(what) {}

    // Returns the member or throws. A missing one is reported at the start of its object, since it
    // has no place of its own; a wrong type is reported at the value. With nullable a null also
    // passes, and the caller must look at the type before using the text. Even then the name
    // itself must be present.
    const JsonValue& get(std::string_view name, JsonValue::Type type, bool nullable = false) const {
        const JsonValue* value = object_.member(name);
        if (value == nullptr) {
            reader_.fail(object_.offset,
                         std::string(what_) + " has no \"" + std::string(name) + "\"");
        }
        if (value->type != type && !(nullable && value->type == JsonValue::Type::Null)) {
            reader_.fail(value->offset, "\"" + std::string(name) + "\" is " +
                                            typeName(value->type) + ", not " + typeName(type));
        }
        return *value;
    }

    // None stands for a null in the record. A field left out is an error, and an empty string is
    // kept as a value.
    std::optional<std::string> optionalText(std::string_view name) const {
        const JsonValue& value = get(name, JsonValue::Type::String, true);
        return value.type == JsonValue::Type::Null ? std::nullopt
                                                   : std::optional<std::string>(value.text);
    }

    // The form bitsText writes. Upper case is refused, so a value has one spelling and equal bits
    // are equal strings.
    std::string bits(std::string_view name) const {
        const JsonValue& value = get(name, JsonValue::Type::String);
        if (value.text.size() != 16 ||
            value.text.find_first_not_of("0123456789abcdef") != std::string::npos) {
            reader_.fail(value.offset,
                         "\"" + std::string(name) + "\" is not 16 lower-case hex digits");
        }
        return value.text;
    }

private:
    const Reader& reader_;
    const JsonValue& object_;
    std::string_view what_;
};

} // namespace

// A line of 0 marks an error of the whole file: the position is then left out, and the column is
// not looked at.
RecordError::RecordError(const std::string& file, int line, int column, const std::string& reason)
    : MessageError(file +
                   (line > 0 ? ":" + std::to_string(line) + ":" + std::to_string(column) : "") +
                   ": " + reason) {}

Record parseRecord(std::string_view text, const std::string& file) {
    // An editor's mark that the text is UTF-8 is left out, as in a calibration
    // file; PowerShell 5 redirects a report into UTF-16.
    constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(ByteOrderMark)) {
        text.remove_prefix(ByteOrderMark.size());
    }
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
        throw RecordError(file, 0, 0, "UTF-16 text: a record is UTF-8");
    }
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        throw RecordError(file, 0, 0, "empty: not a record");
    }
    Reader reader(text, file);
    const JsonValue root = reader.document();
    if (root.type != JsonValue::Type::Object) {
        reader.fail(root.offset, std::string("not a record: ") + typeName(root.type) +
                                     " where a record is an object");
    }
    const Fields fields(reader, root, "the document");
    const JsonValue* kind = root.member("record");
    if (kind == nullptr || kind->type != JsonValue::Type::String) {
        reader.fail(kind == nullptr ? root.offset : kind->offset,
                    "not a record of tarnwick-cli: no \"record\" kind");
    }
    if (kind->text == "summary" || kind->text == "compare") {
        return {kind->text, std::nullopt};
    }
    if (kind->text != "device") {
        reader.fail(kind->offset,
                    "not a record of tarnwick-cli: the kind \"" + printableText(kind->text) + "\"");
    }
    DeviceRecord record;
    record.file = file;
    record.device = fields.optionalText("device");
    record.host = fields.optionalText("host");
    record.startTime = fields.get("startTime", JsonValue::Type::String).text;
    if (!record.device && !record.host) {
        reader.fail(root.offset, "the record names neither a device nor a host");
    }
    for (const JsonValue& item : fields.get("ranges", JsonValue::Type::Array).items) {
        if (item.type != JsonValue::Type::Object) {
            reader.fail(item.offset,
                        std::string("a range is ") + typeName(item.type) + ", not an object");
        }
        const Fields range(reader, item, "the range");
        const JsonValue& number = range.get("range", JsonValue::Type::Number);
        if (number.text.size() != 1 || number.text[0] < '0' || number.text[0] > '7') {
            reader.fail(number.offset, "\"range\" is " + number.text + ", not 0 to 7");
        }
        RecordRange entry;
        entry.range = number.text[0] - '0';
        if (std::any_of(record.ranges.begin(), record.ranges.end(),
                        [&](const RecordRange& other) { return other.range == entry.range; })) {
            reader.fail(number.offset, "range " + number.text + " given twice");
        }
        entry.scaleText = range.get("scaleText", JsonValue::Type::String).text;
        entry.scaleBits = range.bits("scaleBits");
        entry.offsetText = range.get("offsetText", JsonValue::Type::String).text;
        entry.offsetBits = range.bits("offsetBits");
        entry.kind = range.optionalText("kind");
        if (entry.kind && *entry.kind != "written" && *entry.kind != "refused" &&
            *entry.kind != "unconfirmed" && *entry.kind != "not-sent" && *entry.kind != "failed") {
            reader.fail(item.member("kind")->offset,
                        "\"kind\" is \"" + printableText(*entry.kind) + "\", not a range's kind");
        }
        record.ranges.push_back(std::move(entry));
    }
    std::sort(record.ranges.begin(), record.ranges.end(),
              [](const RecordRange& a, const RecordRange& b) { return a.range < b.range; });
    return {kind->text, std::move(record)};
}

} // namespace tarnwick
