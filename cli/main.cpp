// tarnwick-cli: checks a calibration file and writes it into a device, for
// benches and batches. The same core as the window: the file's entries are
// converted by the window's rule, the device is reached by the window's
// procedures, and the last line printed is what the window's caption would
// say. See `tarnwick-cli --help` and man tarnwick-cli.
#include "CalibrationFile.h"
#include "CalibrationLink.h"
#include "PrintableText.h"
#include "RangeTable.h"
#include "Report.h"
#include "Text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#if defined(_WIN32)
#include "WideText.h"

#include <windows.h>
#endif

namespace tarnwick {

namespace {

// Wrong usage, as sysexits' EX_USAGE: apart from the outcomes 0 to 4.
constexpr int UsageExit = 64;
// The report could not be written out (a full disk, a closed pipe).
constexpr int OutputExit = 74;

constexpr std::string_view Usage =
    "Usage: tarnwick-cli check [--json] FILE\n"
    "       tarnwick-cli write --host ADDRESS [--json] FILE\n"
    "       tarnwick-cli connect --host ADDRESS\n"
    "       tarnwick-cli --help | --version\n"
    "\n"
    "Writes the calibration of a network-attached analog input device from a\n"
    "file, as Tarnwick's Update does from its window.\n"
    "\n"
    "  check    read and convert FILE and show the doubles that would be sent,\n"
    "           each as its shortest text and its 64 bits in hex; no device\n"
    "  write    check FILE as a whole, then connect to the device at ADDRESS,\n"
    "           write the file's ranges in range order and disconnect; every\n"
    "           range is tried even after one fails; the last line is the\n"
    "           window's caption: \"Tarnwick\" or \"Error N from ...\"\n"
    "  connect  connect to the device at ADDRESS and disconnect, writing nothing\n"
    "\n"
    "  --host ADDRESS  the device's address, as typed into the window:\n"
    "                  HOST, HOST:PORT, [IPv6]:PORT (port 47201 by default)\n"
    "  --json          print the report as one JSON document\n"
    "  --help          show this text and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "FILE is UTF-8 CSV: the header \"range,scale,offset\", then one row per range\n"
    "code {codes}, each at most once; '#' starts a comment line; '.' is the\n"
    "decimal separator. Ranges not in the file are not written.\n"
    "\n"
    "Exit status: 0 written (check: the file is good); 1 the file or an entry is\n"
    "bad, nothing sent; 2 the connection failed, nothing sent; 3 the device\n"
    "refused one or more ranges, the others written; 4 the connection failed\n"
    "during the write: a range is unconfirmed (the device may hold the new or the\n"
    "old values) and the ranges after it were not sent, so write again; 64 wrong\n"
    "usage; 74 the report could not be written (standard error still says what\n"
    "the device got).\n";

// The help text, with the range codes from the range table.
std::string usage() {
    std::string text(Usage);
    const std::string_view slot = "{codes}";
    text.replace(text.find(slot), slot.size(), rangeCodesText());
    return text;
}

struct Invocation {
    std::string command;
    std::string host;
    bool hostGiven = false;
    std::string file;
    bool json = false;
};

// One line on standard error; outside text in it is already printable.
void say(const std::string& message) {
    std::fputs(("tarnwick-cli: " + message + "\n").c_str(), stderr);
}

int usageError(const std::string& message) {
    say(printableText(message));
    std::fputs("Try 'tarnwick-cli --help'.\n", stderr);
    return UsageExit;
}

bool writeOut(const std::string& output) {
    std::fwrite(output.data(), 1, output.size(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

int finish(const std::string& output) {
    if (!writeOut(output)) {
        say("the report could not be written to standard output");
        return OutputExit;
    }
    return 0;
}

// The window hands the address to the library as the system converts typed
// text; the same conversion here, so that an address connects alike from the
// window and from a script.
std::string deviceHostText(const std::string& host) {
    return platform::narrowSystemText(host);
}

std::string now() {
    using namespace std::chrono;
    return utcTimestamp(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

// What a run came to in the outcome's terms, whatever the report shows.
Outcome outcomeOf(const UpdateOutcome& update) {
    if (update.count(WriteKind::Unconfirmed) + update.count(WriteKind::NotSent) != 0) {
        return Outcome::Unconfirmed;
    }
    return update.count(WriteKind::Refused) != 0 ? Outcome::Refused : Outcome::Written;
}

// Checks the file, then for write and connect meets the device.
int run(const Invocation& invocation) {
    Report report;
    report.command = invocation.command;
    report.file = invocation.file;
    if (invocation.json) {
        // Only the JSON report has it; reading the zone data costs a text report time.
        report.time = now();
    }
    if (invocation.hostGiven) {
        report.host = invocation.host;
    }
    if (invocation.command != "connect") {
        try {
            const CalibrationFile file = readCalibrationFile(invocation.file);
            report.values = prepareRanges(file);
            report.rows = file.rows;
        } catch (const CalibrationFileError& error) {
            report.outcome = Outcome::BadFile;
            report.error = error.message();
        }
    }
    if (report.outcome != Outcome::BadFile && invocation.command != "check") {
        const ConnectOutcome connection = connectDevice(deviceHostText(invocation.host));
        report.connection = connection;
        if (!connection.connected()) {
            report.outcome = Outcome::ConnectFailed;
        } else {
            report.outcome = Outcome::Written;
            if (invocation.command == "write") {
                report.update = writeRanges(connection.handle, report.values);
                report.outcome = outcomeOf(*report.update);
            }
            disconnectDevice(connection.handle);
        }
    }
    const bool failed = exitCode(report.outcome) != 0;
    if (failed) {
        say(outcomeSummary(report));
    }
    std::string output;
    if (invocation.json) {
        output = jsonReport(report);
    } else {
        output = textReport(report);
        if (report.outcome == Outcome::Checked) {
            output += std::to_string(report.values.size()) + " of " + std::to_string(RangeCount) +
                      " ranges ready to write";
            std::string missing;
            for (std::int32_t range = 0; range < RangeCount; ++range) {
                if (std::none_of(
                        report.values.begin(), report.values.end(),
                        [&](const RangeValues& values) { return values.range == range; })) {
                    missing += (missing.empty() ? "" : ", ") + std::to_string(range);
                }
            }
            output +=
                missing.empty() ? ".\n" : "; not in the file, left as they are: " + missing + ".\n";
        }
    }
    if (!writeOut(output)) {
        // What the device got must not be lost with the report.
        say("the report could not be written to standard output" +
            (failed ? std::string() : "; " + outcomeSummary(report)));
        return OutputExit;
    }
    return exitCode(report.outcome);
}

int runCommandLine(const std::vector<std::string>& arguments) {
    Invocation invocation;
    std::vector<std::string> operands;
    bool optionsEnd = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnd || argument.empty() || argument[0] != '-' || argument == "-") {
            operands.push_back(argument);
        } else if (argument == "--") {
            optionsEnd = true;
        } else if (argument == "--help" || argument == "-h") {
            return finish(usage());
        } else if (argument == "--version") {
            return finish("tarnwick-cli " TARNWICK_VERSION "\n");
        } else if (argument == "--json") {
            invocation.json = true;
        } else if (argument == "--host") {
            if (i + 1 == arguments.size()) {
                return usageError("--host needs an address");
            }
            invocation.host = arguments[++i];
            invocation.hostGiven = true;
        } else if (argument.starts_with("--host=")) {
            invocation.host = argument.substr(7);
            invocation.hostGiven = true;
        } else {
            return usageError("unknown option " + argument);
        }
    }
    if (operands.empty()) {
        return usageError("no command given: check, write or connect");
    }
    invocation.command = operands.front();
    const bool needsFile = invocation.command != "connect";
    if (invocation.command != "check" && invocation.command != "write" &&
        invocation.command != "connect") {
        return usageError("unknown command " + invocation.command);
    }
    if (operands.size() != (needsFile ? 2u : 1u)) {
        return usageError(needsFile ? invocation.command + " takes one FILE"
                                    : "connect takes no FILE");
    }
    if (needsFile) {
        invocation.file = operands[1];
    }
    if (invocation.command == "check" && invocation.hostGiven) {
        return usageError("check touches no device: --host is for write and connect");
    }
    if (invocation.command != "check" && !invocation.hostGiven) {
        return usageError(invocation.command + " needs --host ADDRESS");
    }
    if (std::any_of(invocation.host.begin(), invocation.host.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
        // A line end left by a list saved with CRLF, say: never trimmed silently.
        return usageError("the address \"" + invocation.host + "\" holds a control character");
    }
    if (invocation.command == "connect" && invocation.json) {
        return usageError("--json is for check and write");
    }
    return run(invocation);
}

} // namespace

} // namespace tarnwick

#if defined(_WIN32)
// Built with -municode: the arguments as typed, whatever the code page, UTF-8
// from here on. The labels' "±" reaches a console as UTF-8 too.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(tarnwick::platform::toUtf8(argv[i]));
    }
    const UINT consolePage = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    const int status = tarnwick::runCommandLine(arguments);
    SetConsoleOutputCP(consolePage);
    return status;
}
#else
int main(int argc, char** argv) {
    return tarnwick::runCommandLine(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
