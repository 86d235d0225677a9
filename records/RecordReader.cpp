#include "RecordReader.h"

#include "PrintableText.h"
#include "RangeTable.h"
#include "References.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>
#include <utility>

namespace tarnwick {

namespace {

// A record nests three deep; anything far deeper is not one. Refused as it is
// read, before anything of that depth is built.
constexpr int MaxDepth = 32;

struct JsonValue {
    enum class Type { Null, Boolean, Number, String, Array, Object };
    Type type = Type::Null;
    std::string text; // a string's content, a number or a boolean as written
    // An object's members: names[i] is items[i]'s name. An array's items.
    std::vector<std::string> names;
    std::vector<JsonValue> items;
    std::size_t offset = 0;

    const JsonValue* member(std::string_view name) const {
        const auto it = std::find(names.begin(), names.end(), name);
        return it == names.end() ? nullptr : &items[static_cast<std::size_t>(it - names.begin())];
    }
};

// The text's bytes as the parser takes them, counting how many it has taken:
// the parser's events carry no position, and the count says where each one
// stands.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* at, std::size_t* taken)
        : at_(at)
        , taken_(taken) {}

    reference operator*() const { return *at_; }
    CountingIterator& operator++() {
        ++at_;
        ++*taken_;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingIterator& other) const { return at_ == other.at_; }

private:
    const char* at_;
    std::size_t* taken_;
};

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// What a refusal of the parser's is in our words, by the words of its
// message, and whether its place is where the failing token starts (else the
// byte the parser stopped at, inside a string).
struct ParseRefusal {
    std::string_view says;
    std::string_view reason;
    bool atTokenStart;
};

// Of nlohmann-json 3.11. What the lexer found wrong inside a token first; then
// what the parser expected, which it adds after the lexer's words (a comment,
// a stray word); then a word where a value was expected.
constexpr std::array<ParseRefusal, 18> ParseRefusals = {{
    {"missing closing quote", "a string that does not end", true},
    {"ill-formed UTF-8", "a byte that is not UTF-8", false},
    {"invalid BOM", "a byte that is not UTF-8", false},
    {"control character", "a control character in a string", false},
    {"after backslash", "an unknown escape", false},
    {"4 hex digits", "\\u needs four hex digits", false},
    {"must be followed by U+DC00", "a high surrogate without its low one", false},
    {"must follow U+D800", "a low surrogate without its high one", false},
    {"digit after '-'", "a number needs a digit here", true},
    {"digit after '.'", "a number needs a digit after '.'", true},
    {"exponent", "a number needs a digit in its exponent", true},
    {"; expected string literal", "expected a name in quotes", true},
    {"; expected ':'", "expected ':'", true},
    {"; expected '}'", "expected ',' or '}'", true},
    {"; expected ']'", "expected ',' or ']'", true},
    {"; expected end of input", "more after the end of the document", true},
    {"; expected '[', '{', or a literal", "expected a value", true},
    {"invalid literal", "expected a value", true},
}};

// Builds the document as the parser reads it, with each value's place, and
// refuses what the parser takes but a record may not hold: a name given twice
// in one object, and nesting deeper than MaxDepth.
class Reader {
public:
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

    JsonValue document() {
        std::size_t taken = 0;
        taken_ = &taken;
        const CountingIterator first(text_.data(), &taken);
        const CountingIterator last(text_.data() + text_.size(), &taken);
        nlohmann::json::sax_parse(first, last, this);
        return std::move(root_);
    }

    // The parser's events (nlohmann::json_sax).
    bool null() { return value(JsonValue::Type::Null, "null"); }
    bool boolean(bool on) { return value(JsonValue::Type::Boolean, on ? "true" : "false"); }
    bool number_integer(nlohmann::json::number_integer_t) { return number(); }
    bool number_unsigned(nlohmann::json::number_unsigned_t) { return number(); }
    bool number_float(nlohmann::json::number_float_t, const std::string&) { return number(); }
    bool string(std::string& text) {
        const std::size_t at = nextToken();
        mark_ = *taken_;
        JsonValue& value = place(at);
        value.type = JsonValue::Type::String;
        value.text = std::move(text);
        return true;
    }
    bool binary(nlohmann::json::binary_t&) { return true; }
    bool start_object(std::size_t) { return open(JsonValue::Type::Object); }
    bool start_array(std::size_t) { return open(JsonValue::Type::Array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(std::string& name) {
        const std::size_t at = nextToken();
        mark_ = *taken_;
        afterOpen_ = false;
        if (!names_.back().insert(name).second) {
            fail(at, "\"" + printableText(name) + "\" given twice");
        }
        open_.back()->names.push_back(std::move(name));
        return true;
    }
    [[noreturn]] bool parse_error(std::size_t position, const std::string&,
                                  const nlohmann::json::exception& error) {
        // What the parser says, less the bytes it last read, which are the
        // record's and not its words.
        std::string says = error.what();
        const std::size_t lastRead = says.find("; last read: ");
        if (lastRead != std::string::npos) {
            const std::size_t expected = says.rfind("; expected ");
            says = says.substr(0, lastRead) + (expected != std::string::npos && expected > lastRead
                                                   ? says.substr(expected)
                                                   : std::string());
        }
        const std::size_t token = nextToken();
        if (numberEnd_ == token && token < text_.size() && text_[token] >= '0' &&
            text_[token] <= '9') {
            fail(numberEnd_ - 1, "a number may not start with 0");
        }
        const auto known = std::find_if(
            ParseRefusals.begin(), ParseRefusals.end(),
            [&](const ParseRefusal& refusal) { return says.find(refusal.says) != says.npos; });
        // The parser counts the byte it stopped at, and the end of the text.
        const std::size_t stopped = std::min(position == 0 ? 0 : position - 1, text_.size());
        const bool early = says.find("unexpected end of input") != says.npos;
        if (known == ParseRefusals.end()) {
            const std::size_t dash = says.find(" - ");
            fail(stopped, printableText(dash == says.npos ? says : says.substr(dash + 3)));
        }
        const std::string reason(known->reason);
        fail(known->atTokenStart ? token : stopped, early && reason.starts_with("expected ")
                                                        ? "the document ends early: " + reason
                                                        : reason);
    }

private:
    // Where the token after the last event starts: past spaces and the comma
    // or colon the parser took before it.
    std::size_t nextToken() const {
        std::size_t at = mark_;
        const auto skipSpace = [&] {
            while (at < text_.size() && isSpace(text_[at])) {
                ++at;
            }
        };
        skipSpace();
        if (at < text_.size() && (text_[at] == ',' || text_[at] == ':') && !afterOpen_) {
            ++at;
            skipSpace();
        }
        return at;
    }

    // A new value at `at` in the innermost open array or object, or as the
    // document.
    JsonValue& place(std::size_t at) {
        if (static_cast<int>(open_.size()) > MaxDepth) {
            fail(at, "nested too deep");
        }
        afterOpen_ = false;
        numberEnd_ = std::string_view::npos;
        JsonValue& value = open_.empty() ? root_ : open_.back()->items.emplace_back();
        value.offset = at;
        return value;
    }

    bool value(JsonValue::Type type, std::string_view word) {
        const std::size_t at = nextToken();
        mark_ = at + word.size();
        JsonValue& value = place(at);
        value.type = type;
        value.text = word;
        return true;
    }

    // A number as written, which the parser has checked; it has read one byte
    // past it.
    bool number() {
        const std::size_t at = nextToken();
        std::size_t end = at;
        const auto digits = [&] {
            while (end < text_.size() && text_[end] >= '0' && text_[end] <= '9') {
                ++end;
            }
        };
        const auto one = [&](std::string_view of) {
            if (end < text_.size() && of.find(text_[end]) != std::string_view::npos) {
                ++end;
            }
        };
        one("-");
        if (end < text_.size() && text_[end] == '0') {
            ++end; // a digit after it is the next token
        } else {
            digits();
        }
        if (end < text_.size() && text_[end] == '.') {
            ++end;
            digits();
        }
        if (end < text_.size() && (text_[end] == 'e' || text_[end] == 'E')) {
            ++end;
            one("+-");
            digits();
        }
        mark_ = end;
        JsonValue& value = place(at);
        value.type = JsonValue::Type::Number;
        value.text = std::string(text_.substr(at, end - at));
        // A 0 that starts a number ends it: a digit right after it is the
        // parser's next token, and refused as a number that starts with 0.
        numberEnd_ = value.text == "0" || value.text == "-0" ? end : std::string_view::npos;
        return true;
    }

    bool open(JsonValue::Type type) {
        const std::size_t at = nextToken();
        mark_ = at + 1;
        JsonValue& value = place(at);
        value.type = type;
        open_.push_back(&value);
        names_.emplace_back();
        afterOpen_ = true;
        return true;
    }

    bool close() {
        mark_ = *taken_;
        open_.pop_back();
        names_.pop_back();
        afterOpen_ = false;
        return true;
    }

    std::string_view text_;
    const std::string& file_;
    std::size_t* taken_ = nullptr;
    // Where the text after the last event starts.
    std::size_t mark_ = 0;
    // The last event opened an array or an object: a comma after it is no
    // separator the parser took.
    bool afterOpen_ = false;
    std::size_t numberEnd_ = std::string_view::npos;
    JsonValue root_;
    // The open arrays and objects, innermost last, and the names each object
    // has so far (a set: a file of a million names must not take a million
    // times a million steps).
    std::vector<JsonValue*> open_;
    std::vector<std::set<std::string, std::less<>>> names_;
};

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
    Fields(const Reader& reader, const JsonValue& object, std::string_view what)
        : reader_(reader)
        , object_(object)
        , what_(what) {}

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

    std::optional<std::string> optionalText(std::string_view name) const {
        const JsonValue& value = get(name, JsonValue::Type::String, true);
        return value.type == JsonValue::Type::Null ? std::nullopt
                                                   : std::optional<std::string>(value.text);
    }

    // A text that older records may lack: none when absent or null.
    std::optional<std::string> laterText(std::string_view name) const {
        return object_.member(name) == nullptr ? std::nullopt : optionalText(name);
    }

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

RecordError::RecordError(const std::string& file, int line, int column, const std::string& reason)
    : MessageError(file +
                   (line > 0 ? ":" + std::to_string(line) + ":" + std::to_string(column) : "") +
                   ": " + reason) {}

namespace {

Record recordOf(Reader& reader, const JsonValue& root, const std::string& file,
                bool summaryDevices) {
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
    if (kind->text == "summary" && summaryDevices) {
        SummaryRecord summary;
        if (root.member("fleetSha256") != nullptr) {
            summary.fleetSha256 = fields.optionalText("fleetSha256");
        }
        for (const JsonValue& item : fields.get("devices", JsonValue::Type::Array).items) {
            if (item.type != JsonValue::Type::Object) {
                reader.fail(item.offset,
                            std::string("a device is ") + typeName(item.type) + ", not an object");
            }
            const Fields device(reader, item, "the device");
            summary.devices.push_back({device.get("device", JsonValue::Type::String).text,
                                       device.get("outcome", JsonValue::Type::String).text});
        }
        return {kind->text, std::nullopt, std::move(summary)};
    }
    if (kind->text == "summary" || kind->text == "compare" || kind->text == "due" ||
        kind->text == "as-left") {
        return {kind->text, std::nullopt, std::nullopt};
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
    if (root.member("outcome") != nullptr) {
        record.outcome = fields.optionalText("outcome");
    }
    if (!record.device && !record.host) {
        reader.fail(root.offset, "the record names neither a device nor a host");
    }
    record.command = fields.laterText("command");
    record.outcome = fields.laterText("outcome");
    record.nextDue = fields.laterText("nextDue");
    if (record.nextDue && !isoDate(*record.nextDue)) {
        reader.fail(root.member("nextDue")->offset, "\"nextDue\" is \"" +
                                                        printableText(*record.nextDue) +
                                                        "\", not a date YYYY-MM-DD");
    }
    for (const JsonValue& item : fields.get("ranges", JsonValue::Type::Array).items) {
        if (item.type != JsonValue::Type::Object) {
            reader.fail(item.offset,
                        std::string("a range is ") + typeName(item.type) + ", not an object");
        }
        const Fields range(reader, item, "the range");
        const JsonValue& number = range.get("range", JsonValue::Type::Number);
        RecordRange entry;
        const char* const end = number.text.data() + number.text.size();
        const auto [stop, error] = std::from_chars(number.text.data(), end, entry.range);
        if (number.text.find_first_not_of("0123456789") != std::string::npos ||
            error != std::errc() || stop != end || entry.range >= RangeCount) {
            reader.fail(number.offset, "\"range\" is " + number.text + ", not " + rangeCodesText());
        }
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
    return {kind->text, std::move(record), std::nullopt};
}

// Hands every scalar under `value` to `each`, by its place.
void walkScalars(const JsonValue& value, std::string& path, std::vector<std::size_t>& indices,
                 const RecordScalars& each) {
    if (value.type != JsonValue::Type::Array && value.type != JsonValue::Type::Object) {
        const auto kind = value.type == JsonValue::Type::String    ? RecordScalar::Kind::String
                          : value.type == JsonValue::Type::Number  ? RecordScalar::Kind::Number
                          : value.type == JsonValue::Type::Boolean ? RecordScalar::Kind::Boolean
                                                                   : RecordScalar::Kind::Null;
        each(RecordScalar{path, indices, kind, value.text});
        return;
    }
    const std::size_t size = path.size();
    for (std::size_t i = 0; i < value.items.size(); ++i) {
        path += size == 0 ? "" : ".";
        const bool array = value.type == JsonValue::Type::Array;
        path += array ? std::string_view("*") : std::string_view(value.names[i]);
        if (array) {
            indices.push_back(i);
        }
        walkScalars(value.items[i], path, indices, each);
        if (array) {
            indices.pop_back();
        }
        path.resize(size);
    }
}

Record readRecord(std::string_view text, const std::string& file, bool summaryDevices,
                  const RecordScalars* each) {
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
    if (text.starts_with(ByteOrderMark)) {
        // The parser would skip a second mark too; after the first it is a
        // character where the document should start.
        reader.fail(0, "expected a value");
    }
    const JsonValue root = reader.document();
    Record record = recordOf(reader, root, file, summaryDevices);
    if (each != nullptr) {
        std::string path;
        std::vector<std::size_t> indices;
        walkScalars(root, path, indices, *each);
    }
    return record;
}
} // namespace

Record parseRecord(std::string_view text, const std::string& file) {
    return readRecord(text, file, false, nullptr);
}

Record parseRecord(std::string_view text, const std::string& file, const RecordScalars& each) {
    return readRecord(text, file, false, &each);
}

Record parseSummaryRecord(std::string_view text, const std::string& file) {
    return readRecord(text, file, true, nullptr);
}

} // namespace tarnwick
