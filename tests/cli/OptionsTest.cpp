// The option table as the parser reads it, in every GNU form, and the manual
// page held to the table.
#include "Options.h"

#include "Outcomes.h"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>

namespace tarnwick {
namespace {

using Options = std::map<std::string, std::string, std::less<>>;

// Each case compares the whole option map and the whole operand list, so an option too many fails
// as surely as one missing. The command word is just the first operand and may stand after
// options, as in "--host=h write f.csv --json".
TEST(Options, EveryGnuFormReadsAlike) {
    struct Case {
        std::vector<std::string> args;
        Options options;
        std::vector<std::string> operands;
    };
    // An option that takes no value is stored with an empty text, so in the map "--json" has the
    // same value as the host in "--host=".
    const Options hostAndJson = {{"host", "h"}, {"json", ""}};
    const std::vector<std::string> writeFile = {"write", "f.csv"};
    const Options eight = {{"fleet", "f"}, {"jobs", "8"}};
    const std::vector<std::string> write = {"write"};
    const std::vector<Case> cases = {
        {{"write", "--host", "h", "--json", "f.csv"}, hostAndJson, writeFile},
        {{"--host=h", "write", "f.csv", "--json"}, hostAndJson, writeFile},
        {{"write", "f.csv", "--json", "--host", "h"}, hostAndJson, writeFile},
        {{"write", "--fleet=f", "-j8"}, eight, write},
        {{"write", "--fleet", "f", "-j", "8"}, eight, write},
        {{"write", "--jobs=8", "--fleet", "f"}, eight, write},
        // A value is taken whole, dash or equals sign and all.
        {{"write", "--host", "-x", "f.csv"}, {{"host", "-x"}}, writeFile},
        {{"write", "--host==h", "f.csv"}, {{"host", "=h"}}, writeFile},
        {{"write", "--host=", "f.csv"}, {{"host", ""}}, writeFile},
        // "--" ends the options; "-" alone is an operand.
        {{"check", "--", "--json"}, {}, {"check", "--json"}},
        {{"check", "--json", "-"}, {{"json", ""}}, {"check", "-"}},
        // --help answers whatever follows it.
        {{"--help", "write", "--bogus"}, {{"help", ""}}, {}},
        {{"check", "-h"}, {{"help", ""}}, {"check"}},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args) {
            shown += " " + arg;
        }
        // The checks below stand on the same lines for every case, so the trace shows which
        // arguments failed.
        SCOPED_TRACE(shown);
        const CommandLine line = parseCommandLine(c.args);
        EXPECT_EQ(line.options, c.options);
        EXPECT_EQ(line.operands, c.operands);
    }
}

// A repeatable option keeps every value in order; has() and value() see the
// first, as of any option.
TEST(Options, ARepeatableOptionKeepsEveryValue) {
    // Both spellings, "--reference a" and "--reference=b", are mixed with another option and an
    // operand: the values must keep their order, and the second "a" must not be dropped as a
    // duplicate.
    const CommandLine line = parseCommandLine(
        {"write", "--reference", "a", "--host", "h", "--reference=b", "f", "--reference", "a"});
    EXPECT_EQ(line.values("reference"), (std::vector<std::string>{"a", "b", "a"}));
    EXPECT_EQ(line.value("reference"), "a");
    // values() is expected to show nothing for --host although it was given, since that option is
    // not a repeatable one.
    EXPECT_TRUE(line.values("host").empty());
    EXPECT_EQ(line.operands, (std::vector<std::string>{"write", "f"}));
}

// The messages are compared whole, so rewording one, or adding a command to a list inside one,
// means changing this table too. An option is named as it was typed: "-j needs N", not "--jobs
// needs N".
TEST(Options, WrongUsageSaysWhatIsWrong) {
    // In "-hj" the rest of the word counts as a value for -h, just as the 8 in "-j8" does for -j,
    // so short options cannot be bundled.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{},
         "no command given: check, write, connect, compare, due, record, fit, verify or report"},
        {{"--json"},
         "no command given: check, write, connect, compare, due, record, fit, verify or report"},
        {{"calibrate"}, "unknown command calibrate"},
        {{"check", "--dry-run"}, "unknown option --dry-run"},
        {{"check", "-x"}, "unknown option -x"},
        {{"check", "--json=yes", "f"}, "--json takes no value"},
        {{"check", "-hj"}, "-h takes no value"},
        {{"write", "f", "--host"}, "--host needs ADDRESS"},
        {{"write", "f", "-j"}, "-j needs N"},
        {{"write", "--host", "a", "--host=b", "f"}, "--host given twice"},
        {{"check", "--host", "a", "f"}, "--host is for write and connect"},
        {{"connect", "--json", "--host", "a"},
         "--json is for check, write, compare, due, record, fit and verify"},
        {{"check", "--reference", "a", "f"}, "--reference is for write"},
        {{"write", "--interval", "1m", "--interval=2m", "f"}, "--interval given twice"},
        {{"check", "--fleet", "f", "--jobs", "2"}, "--jobs is for write"},
        // The command is an operand, not an option's value.
        {{"--host", "check", "f"}, "unknown command f"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(message);
        try {
            parseCommandLine(args);
            // Reached only when the parser accepted the arguments. The failure is not fatal, so
            // the remaining cases still run; an exception other than a UsageError leaves the loop
            // and fails the test.
            ADD_FAILURE() << "taken";
        } catch (const UsageError& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
}

// The manual page's OPTIONS section names exactly the table's options, long
// and short, and its SYNOPSIS names every command.
TEST(Options, TheManualPageNamesExactlyTheTablesOptions) {
    std::ifstream stream(MANUAL_PAGE);
    // Without the page both sets would stay empty and the comparisons below would fail
    // misleadingly, so the test ends here.
    ASSERT_TRUE(stream) << MANUAL_PAGE;
    std::set<std::string> named;
    std::set<std::string> synopsisCommands;
    std::string section;
    bool term = false;
    // The page's source writes a hyphen as "\-". Group 2 is what follows the first one: "\-jobs"
    // for a long option, "j" for a short one. The name must start the line or follow a space or a
    // quote, and the word boundary at the end keeps "\-json" from being read as -j.
    const std::regex optionName(R"((^|[ "])\\-(\\-[a-z](?:[a-z-]|\\-)*|[a-zA-Z])\b)");
    const std::regex command(R"(^\.B tarnwick\\-cli ([a-z]+))");
    for (std::string line; std::getline(stream, line);) {
        if (line.starts_with(".SH ")) {
            section = line.substr(4);
            continue;
        }
        if (section == "SYNOPSIS") {
            std::smatch match;
            if (std::regex_search(line, match, command)) {
                // A command with several synopsis lines enters the set once.
                synopsisCommands.insert(match[1]);
            }
        }
        if (section != "OPTIONS") {
            continue;
        }
        // Only the line right after .TP, which holds the paragraph's tag, is searched for names,
        // so an option merely mentioned in a description does not count as documented.
        if (line == ".TP") {
            term = true;
            continue;
        }
        if (term) {
            for (auto it = std::sregex_iterator(line.begin(), line.end(), optionName);
                 it != std::sregex_iterator(); ++it) {
                std::string name = (*it)[2];
                // Group 2 of "\-\-dry\-run" is "\-dry\-run"; unescaped and with the first hyphen
                // put back it becomes "--dry-run". A short "j" becomes "-j".
                name = "-" + std::regex_replace(name, std::regex(R"(\\-)"), "-");
                named.insert(name);
            }
            term = false;
        }
    }
    std::set<std::string> table;
    for (const OptionRow& option : optionTable()) {
        table.insert("--" + std::string(option.name));
        // A short name of 0 marks an option that has only its long form.
        if (option.shortName != 0) {
            table.insert(std::string("-") + option.shortName);
        }
    }
    // Equality checks both directions: an option the page leaves out and one the table does not
    // have both fail.
    EXPECT_EQ(named, table);
    std::set<std::string> commands;
    for (const CommandRow& command : commandTable()) {
        commands.insert(std::string(command.name));
    }
    EXPECT_EQ(synopsisCommands, commands);
}

// The manual page's EXIT STATUS section names exactly the statuses of the
// outcomes' and the other exit table, and the order a fleet picks one in; so
// does --help.
TEST(Options, TheManualPageNamesExactlyTheTablesExitStatuses) {
    std::set<int> table;
    for (const OutcomeRow& outcome : outcomeTable()) {
        // Outcomes may share an exit status, so a repeat is dropped here without complaint.
        table.insert(outcome.exitStatus);
    }
    for (const ExitRow& exit : exitTable()) {
        // insert() tells whether the number was new: a status of this table must be neither an
        // outcome's nor listed twice.
        EXPECT_TRUE(table.insert(exit.status).second) << exit.status << " stands twice";
    }
    std::string order;
    const std::vector<int> statuses = fleetStatusOrder();
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        // Nothing goes before the first status, " and " before the last and ", " before the
        // others, to match the wording of the page.
        order += (i == 0 ? "" : (i + 1 == statuses.size() ? " and " : ", ")) +
                 std::to_string(statuses[i]);
    }
    // Pins the order itself; otherwise the table and the page could change together unnoticed.
    ASSERT_EQ(order, "1, 4, 3, 5 and 2");

    std::ifstream stream(MANUAL_PAGE);
    ASSERT_TRUE(stream) << MANUAL_PAGE;
    std::set<int> named;
    std::string section;
    std::string prose;
    bool term = false;
    for (std::string line; std::getline(stream, line);) {
        if (line.starts_with(".SH ")) {
            section = line.substr(4);
            continue;
        }
        // The section name keeps the quotes that the page's source puts around a heading of two
        // words.
        if (section != "\"EXIT STATUS\"") {
            continue;
        }
        if (term && line.starts_with(".B ")) {
            // stoi() reads the leading digits and throws when there are none, so a bold tag here
            // must begin with its status.
            named.insert(std::stoi(line.substr(3)));
        } else if (!line.starts_with(".")) {
            // Lines are joined with a space so that a phrase broken across two source lines is
            // still found.
            prose += line + " ";
        }
        // Set after the line is handled, so that it holds for just the line that follows .TP.
        term = line == ".TP";
    }
    EXPECT_EQ(named, table);
    EXPECT_NE(prose.find("the first of " + order), std::string::npos) << prose;

    const std::string help = helpText();
    // If the heading is missing, find() gives npos and substr() throws, which fails the test.
    const std::string exits = help.substr(help.find("Exit status:\n"));
    for (const int status : table) {
        // The line break, indent and trailing space make the number a row's whole label, so 1 is
        // not found in 12. The heading's own line break serves the first row.
        const std::string left = "\n  " + std::to_string(status) + " ";
        EXPECT_NE(exits.find(left), std::string::npos) << status;
    }
}

} // namespace
} // namespace tarnwick
