/*
 * Holds the command line's grammar in constant tables and both reads and prints it from them.
 * parseCommandLine matches arguments against the option and command tables, collects operands and
 * values in a CommandLine and throws UsageError for what does not fit; helpText builds the usage,
 * command, option and exit status sections from the same tables, so a new row appears in the help
 * by itself. The rule tables are attached to their commands and are not applied by the parser,
 * which checks just that an option is known, has its value and belongs to the command.
 */
#include "Options.h"

#include "Commands.h"
#include "Compare.h"
#include "Due.h"
#include "Outcomes.h"
#include "RangeTable.h"

#include <algorithm>
#include <array>
#include <optional>

namespace tarnwick {

namespace {

// A fleet file stands for FILE; its report is the fleet's lines.
constexpr RuleRow FleetForFile{RuleKind::Replaces, "fleet", "", ""};
// One row shared by check and write, so both refuse the pair in the same words.
constexpr RuleRow FleetNoJson{RuleKind::Excludes, "json", "fleet", "--json is for a single device"};

constexpr std::array CheckRules = {FleetForFile, FleetNoJson};

// The host rows work as a pair: --fleet excludes --host and also lifts the need for it, so a write
// names one or the other. --readings and --in-device each need the other, so neither can come
// alone. The bounds of --jobs are repeated as text in its help, "1 to 64", and have to change
// together with it.
constexpr std::array WriteRules = {
    FleetForFile,
    RuleRow{RuleKind::Excludes, "host", "fleet",
            "the fleet file gives each device's host: no --host with --fleet"},
    FleetNoJson,
    RuleRow{RuleKind::Excludes, "device", "fleet",
            "the fleet file names each device: no --device with --fleet"},
    RuleRow{RuleKind::Needs, "jobs", "fleet", ""},
    RuleRow{RuleKind::Needs, "retry", "fleet", ""},
    // Devices written at a time: the work is waiting on devices.
    RuleRow{RuleKind::Range, "jobs", "", "", 1, 64},
    RuleRow{RuleKind::Required, "host", "fleet", ""},
    RuleRow{RuleKind::Needs, "in-device", "readings",
            "--in-device goes with --readings; a fleet file gives each device's in its in-device "
            "column"},
    RuleRow{RuleKind::Needs, "tolerances", "readings|fleet",
            "--tolerances goes with --readings or --fleet"},
    RuleRow{RuleKind::Needs, "readings", "in-device",
            "--readings needs --in-device FILE: the constants the readings were taken through"},
    RuleRow{RuleKind::Excludes, "readings", "fleet",
            "--readings is for a single device; a fleet file gives each device's in its readings "
            "column"},
    RuleRow{RuleKind::Needs, "sign-key", "records", "--sign-key signs records: give --records DIR"},
};

// The help of --within spells its bounds out as "0 to 3660", so a change of MaxWithinDays needs a
// change there too.
constexpr std::array DueRules = {
    RuleRow{RuleKind::Range, "within", "", "", 0, MaxWithinDays},
};

// --tolerances and --output have no row because they are optional, as their brackets in the
// synopsis show.
constexpr std::array FitRules = {
    RuleRow{RuleKind::Required, "in-device", "",
            "fit needs --in-device FILE: the constants the readings were taken through"},
};

// record has no file operand: its readings come through --as-left, which is why that option is
// required here.
constexpr std::array RecordRules = {
    RuleRow{RuleKind::Required, "as-left", "", ""},
    RuleRow{RuleKind::Required, "device", "", ""},
    RuleRow{RuleKind::Required, "records", "", ""},
};

// connect has no fleet form, so nothing can stand in for --host as it can with write.
constexpr std::array ConnectRules = {
    RuleRow{RuleKind::Required, "host", "", ""},
};

// Row order is the order in the help and in the message for a missing command. A line break in a
// synopsis starts another usage line; one in the help text starts a line that helpText indents.
// Names must hold no blank, because the option rows list commands separated by blanks, and at most
// nine characters, to fit the help's command column.
constexpr std::array Commands = {
    CommandRow{"check", "[--json] FILE\n--fleet FLEET",
               "read and convert FILE and show the doubles that would be sent,\n"
               "each as its shortest text and its 64 bits in hex; with --fleet,\n"
               "check the fleet file and every calibration file it names; no device",
               "FILE", CheckRules, runCheck},
    CommandRow{"write",
               "--host ADDRESS [--device NAME] [--operator NAME] [--records DIR [--sign-key KEY]] "
               "[CONDITIONS] "
               "[--json] [--readings READINGS --in-device FILE [--tolerances FILE]] FILE\n"
               "--fleet FLEET [--jobs N] [--retry SUMMARY] [--operator NAME] [--records DIR "
               "[--sign-key KEY]] "
               "[CONDITIONS] [--tolerances FILE]",
               "check FILE as a whole, then connect to the device at ADDRESS,\n"
               "write the file's ranges in range order and disconnect; every\n"
               "range is tried even after one fails; the last line is the\n"
               "window's caption: \"Tarnwick\" or \"Error N from ...\"; with\n"
               "--fleet, check the whole fleet, then write every device in it,\n"
               "N at a time, one line each in the fleet file's order, then a summary",
               "FILE", WriteRules, runWrite},
    CommandRow{"connect", "--host ADDRESS",
               "connect to the device at ADDRESS and disconnect, writing nothing", "", ConnectRules,
               runConnect},
    CommandRow{"compare",
               "[--json] OLD NEW",
               "show what changed between two runs' records, each a device's\n"
               "record or a records folder: per device and range the texts and\n"
               "bits, and ranges written in one run only or in neither; no device",
               "OLD NEW",
               {},
               runCompare},
    CommandRow{"due", "[--within DAYS] [--json] DIR",
               "list each device's latest calibration in the records folder\n"
               "DIR with its next due date, and which are overdue or due\n"
               "within DAYS; no device",
               "DIR", DueRules, runDue},
    CommandRow{"record",
               "--as-left READINGS --device NAME --records DIR [--operator NAME] "
               "[--tolerances FILE] [--json]",
               "file the as-left points of READINGS, taken after a write, as a new\n"
               "record in DIR that names the device's latest record by its SHA-256,\n"
               "with each point's and range's decision; the tolerances are those\n"
               "of the write's --readings unless given; no device",
               "", RecordRules, runAsLeft},
    CommandRow{"fit", "[--tolerances FILE] --in-device FILE [--output NEW] [--json] READINGS",
               "fit new constants per range to the as-found points of READINGS,\n"
               "exactly, each rounded once to a double; show them, the errors\n"
               "before and after, and each point's decision under --tolerances;\n"
               "with --output, write them as a new calibration file; no device",
               "READINGS", FitRules, runFit},
    CommandRow{"verify",
               "[--allowed-signers FILE] [--json] DIR",
               "check every chain of records in the folder DIR: name each record\n"
               "edited, removed, reordered or inserted and each file that is not a\n"
               "record, and show each chain's head; with --allowed-signers, check\n"
               "each record's signature and name its signer; no device",
               "DIR",
               {},
               runVerify},
    CommandRow{
        "report",
        "[--lab FILE] [--allowed-signers FILE] [--output NEW] [--csv NEW] RECORD-OR-FOLDER...",
        "make one self-contained HTML file of the records: a certificate\n"
        "per device record, a fleet page first when several devices are\n"
        "given, and each device's history with charts; to standard output\n"
        "unless --output; with --csv, the history as CSV too; reads only",
        "RECORD-OR-FOLDER...",
        {},
        runReport},
};

// The columns are the long name, the letter or 0, the value's name, the help and the commands that
// take the option, separated by blanks; a final true lets it be repeated. An empty value name
// makes it a flag. An empty command list makes the parser stop at once, so it suits just options
// that answer by themselves, as --help does. Rows print in this order.
constexpr std::array Options = {
    OptionRow{"host", 0, "ADDRESS",
              "the device's address, as typed into the window:\n"
              "HOST, HOST:PORT, [IPv6]:PORT (port 47201 by default)",
              "write connect"},
    OptionRow{"fleet", 0, "FLEET",
              "the fleet file: CSV with the header \"device,host,file\",\n"
              "one device a row: its own name, its address and its\n"
              "calibration file (relative to the fleet file's folder); the\n"
              "columns references, interval, readings and in-device may follow",
              "check write"},
    OptionRow{"jobs", 'j', "N",
              "with --fleet: how many devices are written at a time,\n1 to 64 (4)", "write"},
    OptionRow{"retry", 0, "SUMMARY",
              "with --fleet: write only the devices that SUMMARY, the summary\n"
              "record of an earlier run of the same fleet file, lists as\n"
              "needing attention",
              "write"},
    OptionRow{"device", 0, "NAME",
              "the device's own name or serial for its record\n(a fleet's names come from its "
              "file): a file name\nevery system holds, at most 200 bytes, not NUL.x",
              "write record"},
    OptionRow{"operator", 0, "NAME", "who calibrates, for the records (the login name by default)",
              "write record"},
    OptionRow{"records", 0, "DIR",
              "write one JSON record per device and one summary of the\n"
              "run into the folder DIR; a record never replaces another",
              "write record"},
    OptionRow{"in-device", 0, "FILE",
              "the constants the readings were taken through: a\n"
              "calibration file, or a device's record (a .json file),\n"
              "whose written ranges count",
              "fit write"},
    OptionRow{"tolerances", 0, "FILE",
              "CSV with the header\n"
              "\"range,ofReading,ofFullScale,absolute,uncertainty,rule\":\n"
              "each range's limit and its rule, simple or guard-band;\n"
              "with write --fleet, for every device's readings column",
              "fit write record"},
    OptionRow{"as-left", 0, "READINGS",
              "the readings file whose as-left points, taken after the\n"
              "write, record files",
              "record"},
    OptionRow{"readings", 0, "READINGS",
              "with write: the as-found readings the written constants were\n"
              "fitted to (as fit reads them, with --in-device): the points,\n"
              "the constants in place, the fit and the decisions go into the\n"
              "device's record",
              "write"},
    OptionRow{"references", 0, "FILE",
              "the reference standards: CSV with the header\n"
              "\"id,description,certificate,due\", due as YYYY-MM-DD",
              "write"},
    OptionRow{"reference", 0, "ID",
              "a reference of --references used for this write, for the\n"
              "records; may be given more than once; one past its due date\n"
              "stops the run before any device",
              "write", true},
    OptionRow{"temperature", 0, "C", "the room's temperature in degrees Celsius, for the records",
              "write"},
    OptionRow{"humidity", 0, "RH", "the room's relative humidity in %, 0 to 100, for the records",
              "write"},
    OptionRow{"interval", 0, "SPAN",
              "how long the calibration holds, Nm (calendar months) or Nd\n"
              "(days), for the next due date in the records",
              "write"},
    OptionRow{"within", 0, "DAYS", "due: also mark the devices due within DAYS days (0 to 3660)",
              "due"},
    OptionRow{"sign-key", 0, "KEY",
              "sign each record as it is written with the OpenSSH key KEY\n"
              "(a private key file, or the public key of one in the agent),\n"
              "leaving NAME.json.sig beside it",
              "write"},
    OptionRow{"allowed-signers", 0, "FILE",
              "OpenSSH's allowed signers file: who holds which key; with\n"
              "report, each signed certificate names its signer",
              "verify report"},
    OptionRow{"output", 'o', "NEW",
              "fit: write the fitted constants as the calibration file NEW;\n"
              "report: write the HTML as NEW; NEW must not be there yet",
              "fit report"},
    OptionRow{"lab", 0, "FILE",
              "report: the lab's profile, \"key: value\" lines: name, address\n"
              "(repeatable), accreditation, method, customer, authorised-by",
              "report"},
    OptionRow{"csv", 0, "NEW",
              "report: also write the history as the CSV file NEW, one row per\n"
              "device, record and range; NEW must not be there yet",
              "report"},
    OptionRow{"json", 0, "", "print the report as one JSON document",
              "check write compare due record fit verify"},
    OptionRow{"help", 'h', "", "show this text and exit", ""},
    OptionRow{"version", 0, "", "show the version and exit", ""},
};

// helpText replaces {codes} with the codes of the range table. The slot has to stay in this text:
// without it the position found would be npos and replace would throw.
constexpr std::string_view Closing =
    "FILE is UTF-8 CSV: the header \"range,scale,offset\", then one row per range\n"
    "code {codes}, each at most once; '#' starts a comment line; '.' is the\n"
    "decimal separator. Ranges not in the file are not written.\n"
    "CONDITIONS are --references FILE with --reference ID (repeatable),\n"
    "--temperature C, --humidity RH and --interval SPAN, each optional.\n";

// These rows follow the outcomes' rows in the help, in the order written here, since
// exitStatusText sorts the outcomes' rows before it appends them.
constexpr std::array Exits = {
    ExitRow{RecordsDifferExit,
            "compare: the records differ (0 when nothing differs, 1 when a side\n"
            "cannot be read)"},
    ExitRow{FilesPassedOverExit,
            "compare, report: files in a folder are not records and were passed\n"
            "over, each named"},
    ExitRow{NotPassedExit, "record: a range's as-left decision is not a pass (1 when a file or\n"
                           "the device's latest record is bad)"},
    ExitRow{ReferencePastDueExit, "write: a reference it names is past its due date; nothing sent"},
    ExitRow{OverdueExit, "due: a device is overdue (else 7 when files were passed over,\n"
                         "1 when the folder cannot be read)"},
    ExitRow{VerifyFailedExit, "verify: a chain is broken, a file is not a record or a signature\n"
                              "fails, each file named (1 when the folder or the allowed signers\n"
                              "cannot be read, or ssh-keygen cannot be run)"},
    ExitRow{SignatureExit, "write --sign-key: every record written, but a signature could not\n"
                           "be made, each named (a device's status and 74 come first)"},
    ExitRow{UsageExit, "wrong usage (also --records with no --operator and no login name)"},
    ExitRow{LibraryExit, "the device library cannot be loaded, nothing sent"},
    ExitRow{OutputExit, "the report or a record could not be written (standard error\n"
                        "still says what the device got and names each record not written);\n"
                        "fit, report: NEW cannot be written or is there already"},
};

// The match is exact, so a shortened name such as "--rec" is unknown. The pointer goes into a
// constant table and stays valid for the whole run.
const OptionRow* findLong(std::string_view name) {
    const auto it = std::find_if(Options.begin(), Options.end(),
                                 [&](const OptionRow& option) { return option.name == name; });
    return it == Options.end() ? nullptr : &*it;
}

// Rows without a letter hold 0, which no typed letter equals.
const OptionRow* findShort(char name) {
    const auto it = std::find_if(Options.begin(), Options.end(),
                                 [&](const OptionRow& option) { return option.shortName == name; });
    return it == Options.end() ? nullptr : &*it;
}

// Compares whole words, so a command cannot match part of another's name. With "fit write record"
// and "write", the first word "fit" fails, the rest becomes "write record" and its first word
// matches. An empty list gives false.
bool takes(const OptionRow& option, std::string_view command) {
    std::string_view rest = option.commands;
    while (!rest.empty()) {
        const std::size_t space = rest.find(' ');
        if (rest.substr(0, space) == command) {
            return true;
        }
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    }
    return false;
}

// "write and connect", "check, write and connect"; `last` joins the last two.
std::string listed(std::string_view words, std::string_view last = " and ") {
    std::vector<std::string_view> list;
    while (!words.empty()) {
        const std::size_t space = words.find(' ');
        // At the last word space is npos, so substr takes all that is left and the next line
        // empties words, which ends the loop.
        list.push_back(words.substr(0, space));
        words = space == std::string_view::npos ? std::string_view() : words.substr(space + 1);
    }
    std::string text;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // "check write connect" becomes "check", then ", write", then " and connect". A single
        // word gets no joiner, as the test for the first word comes before the test for the last.
        text += i == 0 ? "" : (i + 1 == list.size() ? last : ", ");
        text += list[i];
    }
    return text;
}

void store(CommandLine& line, const OptionRow& option, std::string value) {
    // Each value of a repeatable option goes into its list, in the order typed. The first is also
    // kept in options, where emplace ignores later ones, so that the check against the command at
    // the end of parsing sees repeatable options as well. The list gets a copy because the value
    // is moved on the next line.
    if (option.repeatable) {
        line.lists[std::string(option.name)].push_back(value);
        line.options.emplace(std::string(option.name), std::move(value));
        return;
    }
    // emplace leaves an existing entry alone and reports false, which is how a second use is
    // noticed. It holds for flags too: --json twice is an error.
    if (!line.options.emplace(std::string(option.name), std::move(value)).second) {
        throw UsageError("--" + std::string(option.name) + " given twice");
    }
}

// Each line of `text` after the first, indented by `indent`.
std::string indented(std::string_view text, std::size_t indent) {
    // The first line gets no indent because the caller has already written the left column. "a\nb"
    // with an indent of 2 becomes "a", then "  b". Text ending in a line break would gain trailing
    // blanks, so the table texts end without one.
    std::string out;
    for (const char c : text) {
        out += c;
        if (c == '\n') {
            out.append(indent, ' ');
        }
    }
    return out;
}

// Every exit status with what it says, the outcomes' first; an outcome's
// status that another row says too reads "0  written; check: the file is good".
std::string exitStatusText() {
    std::vector<ExitRow> rows;
    for (const OutcomeRow& outcome : outcomeTable()) {
        // A status gets one row however many outcomes share it; their meanings are joined when the
        // rows are printed.
        const auto same = std::find_if(rows.begin(), rows.end(), [&](const ExitRow& row) {
            return row.status == outcome.exitStatus;
        });
        if (same == rows.end()) {
            rows.push_back({outcome.exitStatus, outcome.meaning});
        }
    }
    std::sort(rows.begin(), rows.end(),
              [](const ExitRow& a, const ExitRow& b) { return a.status < b.status; });
    rows.insert(rows.end(), Exits.begin(), Exits.end());
    // Two blanks and a status of up to three digits leave at least one blank before the meaning: "
    // 74" is padded by two, "  0" by three.
    constexpr std::size_t column = 6;
    std::string text = "Exit status:\n";
    for (const ExitRow& row : rows) {
        std::string meaning;
        // Goes through the outcomes again for the row's status and joins their meanings with "; ",
        // skipping empty ones.
        for (const OutcomeRow& outcome : outcomeTable()) {
            if (outcome.exitStatus == row.status && !outcome.meaning.empty()) {
                meaning += (meaning.empty() ? "" : "; ") + std::string(outcome.meaning);
            }
        }
        // Used when no outcome gave a meaning, as for a status found just in the Exits table.
        if (meaning.empty()) {
            meaning = row.meaning;
        }
        std::string left = "  " + std::to_string(row.status);
        left.resize(column, ' ');
        text += left + indented(meaning, column) + "\n";
    }
    std::string order;
    // Taken from fleetStatusOrder, so the sentence follows the outcomes' ranks without being
    // edited.
    for (const int status : fleetStatusOrder()) {
        order += (order.empty() ? "" : ", ") + std::to_string(status);
    }
    return text + "A fleet exits with the first of " + order +
           " that it met\n(1: a bad file, found before any device is touched).\n";
}

} // namespace

// Lists the exit statuses from the highest rank down. Outcomes ranked 0 or less are left out,
// equal ranks keep the table's order, and a status shared by several outcomes stands at its
// highest rank. If outcomes of rank 3, 2 and 1 had the statuses 5, 4 and 5, the list would be 5,
// 4.
std::vector<int> fleetStatusOrder() {
    std::vector<const OutcomeRow*> ranked;
    for (const OutcomeRow& outcome : outcomeTable()) {
        if (outcome.rank > 0) {
            ranked.push_back(&outcome);
        }
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const OutcomeRow* a, const OutcomeRow* b) { return a->rank > b->rank; });
    std::vector<int> statuses;
    for (const OutcomeRow* outcome : ranked) {
        if (std::find(statuses.begin(), statuses.end(), outcome->exitStatus) == statuses.end()) {
            statuses.push_back(outcome->exitStatus);
        }
    }
    return statuses;
}

// The span views a constant array, so it stays valid for the whole run, as does the pointer
// findCommand returns.
std::span<const CommandRow> commandTable() {
    return Commands;
}

const CommandRow* findCommand(std::string_view name) {
    const auto it = std::find_if(Commands.begin(), Commands.end(),
                                 [&](const CommandRow& command) { return command.name == name; });
    return it == Commands.end() ? nullptr : &*it;
}

std::span<const ExitRow> exitTable() {
    return Exits;
}

std::span<const OptionRow> optionTable() {
    return Options;
}

// Reads all arguments first and judges the command afterwards, because options may stand before
// it: "--json check FILE" is as good as "check --json FILE". The command stays in the result as
// the first operand, with its own operands after it. Rules between options, such as --jobs needing
// --fleet, are not looked at here.
CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    bool optionsEnd = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" is shorter than two characters and so counts as an operand, as does an empty
        // argument. Since optionsEnd is tested first, a second "--" is an operand too.
        if (optionsEnd || argument.size() < 2 || argument[0] != '-') {
            line.operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnd = true;
            continue;
        }
        const OptionRow* option = nullptr;
        std::string shown;
        std::optional<std::string> attached;
        if (argument.starts_with("--")) {
            // "--within=30" splits into "--within" and "30". The first '=' alone divides, so a
            // value may contain others, and "--records=" attaches an empty value, which differs
            // from attaching none.
            const std::size_t equals = argument.find('=');
            shown = argument.substr(0, equals);
            option = findLong(std::string_view(shown).substr(2));
            if (equals != std::string::npos) {
                attached = argument.substr(equals + 1);
            }
        } else {
            // "-j8" gives "-j" and "8". Whatever follows the letter is its value, so letters
            // cannot be combined: "-hj" is refused because -h takes no value.
            shown = argument.substr(0, 2);
            option = findShort(argument[1]);
            if (argument.size() > 2) {
                attached = argument.substr(2);
            }
        }
        if (option == nullptr) {
            throw UsageError("unknown option " + shown);
        }
        // A flag is stored with an empty text, so its presence in the options is what counts, not
        // its value.
        if (option->value.empty()) {
            if (attached) {
                throw UsageError(shown + " takes no value");
            }
            store(line, *option, "");
            // Returning here also passes over the search for a command, so --help needs no
            // operand. Arguments typed before it have already been read.
            if (option->commands.empty()) {
                // --help and --version answer whatever else was typed.
                return line;
            }
            continue;
        }
        if (!attached) {
            if (i + 1 == arguments.size()) {
                throw UsageError(shown + " needs " + std::string(option->value));
            }
            // The next argument is taken whatever it looks like, so "--temperature -5" works;
            // advancing i keeps it from being read again as an option or operand.
            attached = arguments[++i];
        }
        store(line, *option, *attached);
    }
    if (line.operands.empty()) {
        std::string names;
        for (const CommandRow& command : Commands) {
            names += (names.empty() ? "" : " ") + std::string(command.name);
        }
        // The names are joined by blanks because listed splits on them; the message then reads
        // "check, write, ... or report".
        throw UsageError("no command given: " + listed(names, " or "));
    }
    const std::string& command = line.operands.front();
    if (findCommand(command) == nullptr) {
        throw UsageError("unknown command " + command);
    }
    for (const auto& [name, value] : line.options) {
        // findLong cannot return null here: the names in line.options were put there by store from
        // rows of the same table.
        const OptionRow& option = *findLong(name);
        if (!takes(option, command)) {
            throw UsageError("--" + name + " is for " + listed(option.commands));
        }
    }
    return line;
}

namespace {

// A usage line broken before a word that would pass the 80th column, the
// rest indented by `indent` under the command's first operand.
std::string wrapped(const std::string& line, std::size_t indent) {
    // Usage text starts after seven characters, "Usage: " or as many blanks, so 72 remain of 79.
    // Later lines start at indent instead and get 79 less indent: for check the indent is 7 + 13 +
    // 5 + 1 = 26, leaving 53. The indent has to stay below 79, or the unsigned width would wrap
    // round.
    constexpr std::size_t Width = 79 - 7;
    std::string out;
    std::size_t start = 0;
    std::size_t width = Width;
    while (line.size() - start > width) {
        // Searching back from start + width accepts a blank just past the last column, so a line
        // may fill its width exactly. A word too long for the line has no such blank after start,
        // and the rest is then left unbroken.
        const std::size_t space = line.rfind(' ', start + width);
        if (space == std::string::npos || space <= start) {
            break;
        }
        out += line.substr(start, space - start) + "\n" + std::string(indent, ' ');
        start = space + 1;
        width = Width + 7 - indent;
    }
    return out + line.substr(start);
}

} // namespace

std::string helpText() {
    std::string text;
    for (const CommandRow& command : Commands) {
        std::string_view synopses = command.synopsis;
        while (!synopses.empty()) {
            const std::size_t end = synopses.find('\n');
            // Both texts are seven characters wide, which keeps the usage lines aligned and
            // matches the 7 that wrapped counts with.
            text += text.empty() ? "Usage: " : "       ";
            text +=
                wrapped("tarnwick-cli " + std::string(command.name) + " " +
                            std::string(synopses.substr(0, end)),
                        7 + std::string_view("tarnwick-cli ").size() + command.name.size() + 1) +
                "\n";
            synopses =
                end == std::string_view::npos ? std::string_view() : synopses.substr(end + 1);
        }
    }
    text += "       tarnwick-cli --help | --version\n"
            "\n"
            "Writes the calibration of a network-attached analog input device from a\n"
            "file, as Tarnwick's Update does from its window.\n\n";
    // Two blanks, the longest name of seven characters and two more blanks. resize cuts as well as
    // pads, so a name longer than nine characters would lose its end.
    constexpr std::size_t commandColumn = 11;
    for (const CommandRow& command : Commands) {
        std::string left = "  " + std::string(command.name);
        left.resize(commandColumn, ' ');
        text += left + indented(command.help, commandColumn) + "\n";
    }
    text += "\n";
    std::vector<std::string> lefts;
    // The option column's width depends on the longest left side, so a first pass builds them all
    // and a second pads and prints. The two extra characters are the gap before the help.
    std::size_t column = 0;
    for (const OptionRow& option : Options) {
        // Both forms take six characters, "  -j, " or six blanks, so the long names line up.
        std::string left = option.shortName != 0 ? std::string("  -") + option.shortName + ", "
                                                 : std::string("      ");
        left += "--" + std::string(option.name);
        if (!option.value.empty()) {
            left += " " + std::string(option.value);
        }
        column = std::max(column, left.size() + 2);
        lefts.push_back(std::move(left));
    }
    for (std::size_t i = 0; i < Options.size(); ++i) {
        // lefts has one entry per option in table order, so the same index fits both; column is at
        // least two more than any entry, so this always pads and never cuts.
        lefts[i].resize(column, ' ');
        text += lefts[i] + indented(Options[i].help, column) + "\n";
    }
    // A copy is needed because Closing is a constant view and the slot is replaced in place.
    std::string closing(Closing);
    const std::string_view slot = "{codes}";
    closing.replace(closing.find(slot), slot.size(), rangeCodesText());
    return text + "\n" + closing + "\n" + exitStatusText();
}

} // namespace tarnwick
