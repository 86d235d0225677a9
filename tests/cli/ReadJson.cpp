#include "ReadJson.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

// The texts of the document's numbers in the order they stand: what starts
// with '-' or a digit outside a string. The parser reports values in the same
// order, so the two are matched by counting.
std::vector<std::string_view> numberTexts(std::string_view text) {
    std::vector<std::string_view> numbers;
    bool inString = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (inString) {
            if (c == '\\') {
                ++at;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            const std::size_t end =
                std::min(text.find_first_not_of("+-.0123456789eE", at), text.size());
            numbers.push_back(text.substr(at, end - at));
            at = end - 1;
        }
    }
    return numbers;
}

} // namespace

nlohmann::json readJson(std::string_view text) {
    using nlohmann::json;
    const std::vector<std::string_view> numbers = numberTexts(text);
    std::size_t next = 0;
    json document = json::parse(text, [&](int, json::parse_event_t event, json& value) {
        if (event == json::parse_event_t::value && value.is_number()) {
            if (next < numbers.size() && value.is_number_integer() && value == 0 &&
                numbers[next].starts_with('-')) {
                value = -0.0;
            }
            ++next;
        }
        return true;
    });
    if (next != numbers.size()) {
        throw std::runtime_error("read " + std::to_string(next) + " numbers of the " +
                                 std::to_string(numbers.size()) + " in the text");
    }
    return document;
}

} // namespace tarnwick
