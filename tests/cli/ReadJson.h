// tarnwick-cli's JSON reports read back with nlohmann's parser, which shares
// nothing with the program's own writer: a report with a badly escaped string,
// a byte that is not UTF-8 or a stray comma does not read.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace tarnwick {

// Throws nlohmann::json::exception when `text` is not exactly one JSON value
// (white space around it allowed). A number written as "-0" is read as the
// double -0.0: the parser itself takes it for the integer 0, and the tests that
// compare a report's doubles bit for bit must see a sign that went missing.
nlohmann::json readJson(std::string_view text);

} // namespace tarnwick
