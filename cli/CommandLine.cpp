/*
 * Turns the program's arguments into an exit status. The parsed line is checked against the rules
 * of its command's row, boiled down to an Invocation and handed to the command's run function.
 * What breaks a rule is thrown as UsageError from wherever it is found and caught in one place,
 * which prints it and returns the usage status. Apart from readInvocation and runCommandLine, the
 * functions are helpers that read the option and rule tables, or word the messages from them.
 */
#include "CommandLine.h"

#include "Console.h"
#include "DeviceName.h"
#include "Host.h"
#include "Options.h"
#include "Record.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

namespace tarnwick {

namespace {

std::string dashed(std::string_view name) {
    return "--" + std::string(name);
}

// The name must be in the option table: the search result is dereferenced without a test for the
// end.
const OptionRow& optionNamed(std::string_view name) {
    const auto options = optionTable();
    return *std::find_if(options.begin(), options.end(),
                         [&](const OptionRow& option) { return option.name == name; });
}

// "one FILE", "OLD and NEW".
std::string operandsText(std::string_view operands) {
    // No space means a single operand, where "NAME..." asks for at least one.
    const std::size_t space = operands.find(' ');
    if (space == std::string_view::npos) {
        return (operands.ends_with("...") ? "at least one " : "one ") + std::string(operands);
    }
    std::string text(operands);
    // The last gap is turned first: "A B C" becomes "A B and C", and the loop then makes it "A, B
    // and C". Searching on from i + 2 steps over the comma and space just put in, which would
    // otherwise be found again.
    const std::size_t last = text.rfind(' ');
    text.replace(last, 1, " and ");
    for (std::size_t i = text.find(' '); i < last; i = text.find(' ', i + 2)) {
        text.replace(i, 1, ", ");
    }
    return text;
}

// Operands are separated by single spaces, so there is one more operand than spaces. An empty text
// is handled apart, as it would count as one.
std::size_t countOf(std::string_view operands) {
    return operands.empty()
               ? 0
               : static_cast<std::size_t>(std::count(operands.begin(), operands.end(), ' ')) + 1;
}

unsigned numberIn(const RuleRow& rule, const std::string& text) {
    unsigned value = 0;
    // The whole text must be the number: "4x" stops short of the end, while "", "-1" and a value
    // too large for unsigned give an error. Both limits of the rule are allowed.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < rule.low ||
        value > rule.high) {
        throw UsageError(dashed(rule.option) + " takes a number from " + std::to_string(rule.low) +
                         " to " + std::to_string(rule.high) + ", not \"" + text + "\"");
    }
    return value;
}

// Whether the line has OTHER, or one of the options "a|b" names.
bool hasOneOf(const CommandLine& line, std::string_view others) {
    // With "a|b" the pieces start at 0 and 2, and the next start, 4, lies past the end. The min
    // turns "no further bar" into the end of the text.
    for (std::size_t start = 0; start <= others.size();) {
        const std::size_t end = std::min(others.find('|', start), others.size());
        if (line.has(others.substr(start, end - start))) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// Throws UsageError when the line breaks the rule and returns otherwise. A message in the rule's
// row replaces the wording built here.
void check(const RuleRow& rule, const CommandRow& command, const CommandLine& line) {
    const auto broken = [&](std::string text) {
        throw UsageError(rule.message.empty() ? std::move(text) : std::string(rule.message));
    };
    const bool given = line.has(rule.option);
    switch (rule.kind) {
    case RuleKind::Needs:
        if (given && !hasOneOf(line, rule.other)) {
            broken(dashed(rule.option) + " is for " + dashed(rule.other));
        }
        break;
    case RuleKind::Excludes:
        if (given && line.has(rule.other)) {
            broken("no " + dashed(rule.option) + " with " + dashed(rule.other));
        }
        break;
    case RuleKind::Required:
        // An option named in the rule's other column satisfies the requirement as well.
        if (!given && (rule.other.empty() || !line.has(rule.other))) {
            broken(std::string(command.name) + " needs " + dashed(rule.option) + " " +
                   std::string(optionNamed(rule.option).value));
        }
        break;
    case RuleKind::Replaces:
        // The command's own name is the first operand, so a size of 1 means that none was given
        // after it.
        if (given && line.operands.size() != 1) {
            broken(dashed(rule.option) + " takes the place of " + std::string(command.operands));
        }
        break;
    case RuleKind::Range:
        if (given) {
            // Called only for its throw; readInvocation converts the text again to store the
            // number.
            numberIn(rule, line.value(rule.option));
        }
        break;
    }
}

bool replaced(const CommandRow& command, const CommandLine& line) {
    return std::any_of(command.rules.begin(), command.rules.end(), [&](const RuleRow& rule) {
        return rule.kind == RuleKind::Replaces && line.has(rule.option);
    });
}

} // namespace

Invocation readInvocation(const CommandLine& line) {
    // The first operand must name a known command, because the row is dereferenced unchecked.
    const CommandRow& command = *findCommand(line.operands.front());
    Invocation invocation;
    invocation.command = command.name;
    // Where a number an option gives goes, once its range rule held.
    const std::pair<std::string_view, unsigned*> numbers[] = {{"jobs", &invocation.jobs}};
    for (const RuleRow& rule : command.rules) {
        // Rules run in the row's order and the first broken one ends the reading, so that order
        // decides which message a line with several mistakes gets.
        check(rule, command, line);
        for (const auto& [name, slot] : numbers) {
            if (rule.kind == RuleKind::Range && rule.option == name && line.has(name)) {
                *slot = numberIn(rule, line.value(name));
            }
        }
    }
    invocation.operands.assign(line.operands.begin() + 1, line.operands.end());
    // A last operand "NAME..." takes one or more.
    const bool many = command.operands.ends_with("...");
    const std::size_t count = invocation.operands.size();
    // An option that replaces the operands has already been checked to stand without them, so the
    // count is skipped. Otherwise "OLD NEW" takes exactly two, and a list ending in "..." its
    // count or more.
    if (!replaced(command, line) &&
        (many ? count < countOf(command.operands) : count != countOf(command.operands))) {
        throw UsageError(std::string(command.name) + " takes " +
                         (command.operands.empty() ? std::string("no operand")
                                                   : operandsText(command.operands)));
    }
    if (countOf(command.operands) == 1 && !many && !invocation.operands.empty()) {
        invocation.file = invocation.operands.front();
    }
    invocation.json = line.has("json");
    // Only a pointer is kept: the command line must outlive the invocation.
    invocation.line = &line;
    for (const auto& [name, slot] :
         {std::pair{"device", &invocation.device}, std::pair{"operator", &invocation.operatorName},
          std::pair{"records", &invocation.records}, std::pair{"fleet", &invocation.fleet},
          std::pair{"sign-key", &invocation.signKey}}) {
        if (line.has(name)) {
            *slot = line.value(name);
        }
    }
    if (line.has("host")) {
        invocation.host = line.value("host");
        invocation.hostGiven = true;
    }
    takeReadings(line, invocation);
    if (invocation.device) {
        if (const auto fault = deviceNameFault(*invocation.device)) {
            throw UsageError("--device \"" + *invocation.device + "\" " + *fault);
        }
    }
    if (invocation.records) {
        // The operator is settled only when records are kept; the name chosen then replaces the
        // one given.
        const OperatorChoice choice = recordOperator(invocation.operatorName);
        if (choice.fault) {
            throw UsageError(*choice.fault);
        }
        invocation.operatorName = choice.name;
    }
    // The cast keeps the bytes of UTF-8 text, 0x80 and up, from comparing as negative and being
    // refused.
    if (std::any_of(invocation.host.begin(), invocation.host.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
        // A line end left by a list saved with CRLF, say: never trimmed silently.
        throw UsageError("the address \"" + invocation.host + "\" holds a control character");
    }
    if (invocation.records && !invocation.device && invocation.hostGiven) {
        // The record is named after the host then, by the device name's rule.
        if (const auto fault = deviceNameFault(invocation.host)) {
            throw UsageError("without --device the record is named after the host, and \"" +
                             invocation.host + "\" " + *fault);
        }
    }
    return invocation;
}

int runCommandLine(const std::vector<std::string>& arguments) {
    // A reader that went away is a report that could not be printed, after
    // the records.
    platform::keepRunningWhenOutputCloses();
    try {
        const CommandLine line = parseCommandLine(arguments);
        if (line.has("help")) {
            return finish(helpText());
        }
        if (line.has("version")) {
            return finish("tarnwick-cli " TARNWICK_VERSION "\n");
        }
        // The parsed line stays alive in this block until run returns, as the invocation points to
        // it. A UsageError thrown by the command itself is caught below too.
        const Invocation invocation = readInvocation(line);
        return findCommand(invocation.command)->run(invocation);
    } catch (const UsageError& error) {
        return usageError(error.what());
    }
}

} // namespace tarnwick
