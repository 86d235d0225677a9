// Reads a JSON document back, for the tests of tarnwick-cli's --json report:
// strict enough that a report with a badly escaped string or a stray comma
// fails to read. Numbers keep their text, so that a test can read it as a
// double itself and compare bits.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

struct JsonValue {
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    // A number's text as written, or a string's decoded UTF-8 text.
    std::string text;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;

    bool isNull() const { return kind == Kind::Null; }
    // The member `name` of an object; throws when there is none.
    const JsonValue& operator[](const std::string& name) const;
};

// Throws std::runtime_error, naming the offset, when `text` is not exactly
// one JSON value (white space around it allowed).
JsonValue readJson(std::string_view text);

} // namespace tarnwick
