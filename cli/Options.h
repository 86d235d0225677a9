// The command line's interface as tables: the commands with their operands,
// the rules between their options and the function that runs each; the
// options, which command takes which, and their help; the exit statuses
// besides the outcomes'. The parser and --help are made from them, and the
// manual page is checked against them. A command is a row and a file.
#pragma once

#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

struct Invocation;

// A rule between a command's options, checked after the options are read.
enum class RuleKind {
    Needs,    // OPTION only with OTHER (or one of OTHERS, as "a|b")
    Excludes, // not OPTION with OTHER
    Required, // OPTION must be given, unless OTHER is
    Replaces, // OPTION stands for all of the command's operands
    Range,    // OPTION's value is a whole number from LOW to HIGH
};

struct RuleRow {
    RuleKind kind;
    std::string_view option;
    std::string_view other;
    // What is said when the rule is broken; empty: the kind's own words.
    std::string_view message;
    unsigned low = 0;
    unsigned high = 0;
};

struct CommandRow {
    std::string_view name;
    // The rest of the command's usage line, after "tarnwick-cli NAME".
    std::string_view synopsis;
    std::string_view help;
    // The operands it takes after its name, space separated: "FILE".
    std::string_view operands;
    std::span<const RuleRow> rules;
    // Runs it once the rules hold; returns the exit status.
    int (*run)(const Invocation&);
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

// An exit status besides the outcomes' (Outcomes.h), with what it says.
struct ExitRow {
    int status;
    std::string_view meaning;
};

std::span<const CommandRow> commandTable();
const CommandRow* findCommand(std::string_view name);
std::span<const ExitRow> exitTable();
std::span<const OptionRow> optionTable();
// The statuses a run of many devices exits with, the first met first.
std::vector<int> fleetStatusOrder();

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
