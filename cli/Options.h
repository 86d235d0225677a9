// The command line's interface as one table: the commands, the options, which
// command takes which, and their help. The parser and --help are both made
// from it, and the manual page is checked against it.
#pragma once

#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

struct CommandRow {
    std::string_view name;
    // The rest of the command's usage line, after "tarnwick-cli NAME".
    std::string_view synopsis;
    std::string_view help;
};

struct OptionRow {
    std::string_view name;  // without the leading "--"
    char shortName = 0;     // 0: none
    std::string_view value; // the value's placeholder; empty for a flag
    std::string_view help;
    std::string_view commands; // the commands that take it, space separated;
                               // empty: the option answers alone (--help)
    bool repeatable = false;   // may be given more than once, each value kept
};

std::span<const CommandRow> commandTable();
std::span<const OptionRow> optionTable();

// Wrong usage, with the message for standard error.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CommandLine {
    // The options given, by long name; a flag maps to "".
    std::map<std::string, std::string, std::less<>> options;
    std::vector<std::string> operands;
    // Every value of a repeatable option, in the order given.
    std::map<std::string, std::vector<std::string>, std::less<>> lists;

    bool has(std::string_view name) const { return options.find(name) != options.end(); }
    const std::string& value(std::string_view name) const { return options.find(name)->second; }
    std::vector<std::string> values(std::string_view name) const {
        const auto it = lists.find(name);
        return it == lists.end() ? std::vector<std::string>() : it->second;
    }
};

// GNU forms: "--name VALUE", "--name=VALUE", "-x VALUE", "-xVALUE", options
// among the operands, "--" ends the options, "-" alone is an operand. An
// option given twice (unless its row is repeatable), an unknown one, a flag with a value and an
// option that the command does not take are wrong usage. --help and --version are returned without
// the other checks.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// --help's text, from the two tables.
std::string helpText();

} // namespace tarnwick
