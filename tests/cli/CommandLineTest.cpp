// tarnwick-cli as a user and a script meet it: its exit codes, what it says
// where, and the JSON report read back and compared with what the device
// itself printed for each write.
#include "CommandLine.h"

#include "DeviceName.h"
#include "Environment.h"
#include "Library.h"
#include "ProgramRun.h"
#include "RangeTable.h"
#include "ReadJson.h"
#include "RefusingPort.h"
#include "SimulatedDevice.h"
#include "StatusTexts.h"
#include "SystemError.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <regex>
#if defined(_WIN32)
#include <winsock2.h>
#else
#include <sys/wait.h>
#endif

namespace tarnwick {
namespace {

const std::string Header = "range,scale,offset\n";

// Reads the report's bit patterns, sixteen hex digits without a 0x prefix: "3ff0000000000000"
// gives the bits of 1.0. The parse result is not looked at, so text that does not start with a hex
// digit gives 0, as does a number too large for 64 bits.
std::uint64_t bitsOf(const std::string& hex) {
    std::uint64_t value = 0;
    std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
    return value;
}

// Compares by bits because == on doubles takes -0 and 0 for equal, and these tests must tell them
// apart. An integer in the JSON is converted to double first, and a value that is not a number
// throws.
std::uint64_t numberBits(const nlohmann::json& number) {
    return std::bit_cast<std::uint64_t>(number.get<double>());
}

// Takes its text by value, so the caller's copy keeps its carriage returns. With them gone, one
// expected text ending in \n fits Windows, where lines end in CR LF, and the other systems.
std::string withoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

// Each command's rules, as its row states them, with what each says when
// broken; the same for every command that carries a rule.
TEST(CommandLine, EachCommandsRulesSayWhatIsWrong) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"check"}, "check takes one FILE"},
        {{"write", "--host", "h", "a", "b"}, "write takes one FILE"},
        {{"connect", "--host", "h", "f"}, "connect takes no operand"},
        {{"compare", "old"}, "compare takes OLD and NEW"},
        {{"write", "f"}, "write needs --host ADDRESS"},
        {{"connect"}, "connect needs --host ADDRESS"},
        {{"check", "--fleet", "fl", "f"}, "--fleet takes the place of FILE"},
        {{"write", "--fleet", "fl", "--host", "h"},
         "the fleet file gives each device's host: no --host with --fleet"},
        {{"check", "--fleet", "fl", "--json"}, "--json is for a single device"},
        {{"write", "--fleet", "fl", "--device", "d"},
         "the fleet file names each device: no --device with --fleet"},
        {{"write", "--host", "h", "-j2", "f"}, "--jobs is for --fleet"},
        {{"write", "--fleet", "fl", "--jobs", "0"},
         "--jobs takes a number from 1 to 64, not \"0\""},
        {{"write", "--fleet", "fl", "--jobs=65"}, "--jobs takes a number from 1 to 64, not \"65\""},
        {{"write", "--fleet", "fl", "-j", "+2"}, "--jobs takes a number from 1 to 64, not \"+2\""},
        {{"write", "--host", "h\r", "f"}, "the address \"h\r\" holds a control character"},
        {{"write", "--host", "h", "--records", "r", "--operator=", "f"},
         "--operator takes a name, not an empty text"},
        {{"write", "--host", "a/b", "--records", "r", "--operator", "o", "f"},
         "without --device the record is named after the host, and \"a/b\" " +
             *deviceNameFault("a/b")},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(message);
        try {
            readInvocation(parseCommandLine(args));
            ADD_FAILURE() << "taken";
        } catch (const UsageError& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
}

// What the rules leave: the operands, and a fleet's number of jobs, its
// default where none is given.
TEST(CommandLine, TheRulesLeaveTheOperandsAndTheJobs) {
    const Invocation fleet = readInvocation(parseCommandLine({"write", "--fleet", "fl", "-j64"}));
    EXPECT_EQ(fleet.fleet, std::optional<std::string>("fl"));
    EXPECT_EQ(fleet.jobs, 64u);
    EXPECT_TRUE(fleet.operands.empty());
    EXPECT_EQ(readInvocation(parseCommandLine({"check", "--fleet", "fl"})).jobs, 4u);
    const Invocation compare = readInvocation(parseCommandLine({"compare", "old", "new"}));
    EXPECT_EQ(compare.operands, (std::vector<std::string>{"old", "new"}));
    const Invocation write = readInvocation(parseCommandLine({"write", "--host", "h", "f.csv"}));
    EXPECT_EQ(write.file, "f.csv");
    EXPECT_EQ(write.host, "h");
}

// A rule can only be about options its command takes: a rule naming another
// would never be met, or would refuse what the parser let through.
TEST(CommandLine, EveryRuleNamesOptionsItsCommandTakes) {
    const auto takes = [](std::string_view command, std::string_view option) {
        for (const OptionRow& row : optionTable()) {
            if (row.name == option) {
                return (" " + std::string(row.commands) + " ")
                           .find(" " + std::string(command) + " ") != std::string::npos;
            }
        }
        return false;
    };
    for (const CommandRow& command : commandTable()) {
        for (const RuleRow& rule : command.rules) {
            SCOPED_TRACE(std::string(command.name) + " --" + std::string(rule.option));
            EXPECT_TRUE(takes(command.name, rule.option));
            // "a|b": either of the two.
            for (std::size_t start = 0; !rule.other.empty() && start <= rule.other.size();) {
                const std::size_t end = std::min(rule.other.find('|', start), rule.other.size());
                EXPECT_TRUE(takes(command.name, rule.other.substr(start, end - start)))
                    << rule.other;
                start = end + 1;
            }
            if (rule.kind == RuleKind::Range) {
                // The option's help states the range the rule holds it to.
                const std::string range =
                    std::to_string(rule.low) + " to " + std::to_string(rule.high);
                const auto options = optionTable();
                const auto option =
                    std::find_if(options.begin(), options.end(),
                                 [&](const OptionRow& o) { return o.name == rule.option; });
                ASSERT_NE(option, options.end());
                EXPECT_NE(option->help.find(range), std::string_view::npos) << range;
            }
        }
        EXPECT_NE(command.run, nullptr);
    }
}

// The file is a good one, so the usage alone can be the reason for the 64.
TEST(CommandLine, WrongUsageExits64WithAMessageAndNoReport) {
    const TemporaryFile file("good.csv", Header + "0,1,0\n");
    // In turn: no command at all, an unknown command, no file, two files, a host where check takes
    // none, no host for write, a host option without its value, an option write does not take, and
    // a file given to connect.
    const std::vector<std::vector<std::string>> usages = {
        {},
        {"calibrate", file.path()},
        {"check"},
        {"check", file.path(), file.path()},
        {"check", "--host", "127.0.0.1", file.path()},
        {"write", file.path()},
        {"write", "--host"},
        {"write", "--host", "127.0.0.1", "--dry-run", file.path()},
        {"connect", "--host", "127.0.0.1", file.path()},
    };
    for (const auto& args : usages) {
        const ProgramRun run = runCli(args);
        // The arguments are joined only to name the failing case in the trace; the program gets
        // them as separate strings.
        std::string shown;
        for (const std::string& arg : args) {
            shown += " " + arg;
        }
        SCOPED_TRACE("tarnwick-cli" + shown);
        EXPECT_EQ(run.exitStatus, 64);
        // A script that reads standard output must find nothing there to mistake for a report; the
        // message goes to standard error alone.
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("Try 'tarnwick-cli --help'."), std::string::npos) << run.err;
    }
}

// Help that was asked for is an answer, not an error: it goes to standard output with status 0 and
// standard error stays empty, the reverse of wrong usage above.
TEST(CommandLine, HelpAndVersionAnswerOnStandardOutput) {
    const ProgramRun help = runCli({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: tarnwick-cli check")) << help.out;
    EXPECT_NE(help.out.find("Exit status:"), std::string::npos);
    EXPECT_EQ(help.err, "");
    const ProgramRun version = runCli({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    // The version is joined to the texts around it by the compiler, so TARNWICK_VERSION must be
    // defined as a string literal.
    EXPECT_EQ(withoutCarriageReturns(version.out), "tarnwick-cli " TARNWICK_VERSION "\n");
}

// The test process in another current folder for the life of the object.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::filesystem::path& folder)
        : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~CurrentFolder() { std::filesystem::current_path(before_); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::filesystem::path before_;
};

// A copy of the program where no device library is found: what needs no
// device answers as always, what needs one says which library is missing,
// though the current folder holds one.
TEST(CommandLine, OnlyTheDeviceCommandsNeedTheDeviceLibrary) {
    const TemporaryFile file("alone.csv", Header + "0,1,0\n");
    const TemporaryFile fleet("alone fleet.csv",
                              "device,host,file\nd,127.0.0.1," + file.path() + "\n");
    const std::filesystem::path folder =
        std::filesystem::path(std::u8string(file.path().begin(), file.path().end())).parent_path();
    const std::filesystem::path program =
        folder / std::filesystem::path(TARNWICK_CLI_PATH).filename();
    std::filesystem::copy_file(TARNWICK_CLI_PATH, program);
    const std::u8string programText = program.u8string();
    const std::string alone(programText.begin(), programText.end());

    EXPECT_EQ(withoutCarriageReturns(runCliAt(alone, {"--version"}).out),
              "tarnwick-cli " TARNWICK_VERSION "\n");
    const ProgramRun help = runCliAt(alone, {"--help"});
    EXPECT_EQ(help.exitStatus, 0) << help.err;
    EXPECT_TRUE(help.out.starts_with("Usage: tarnwick-cli")) << help.out;
    const ProgramRun check = runCliAt(alone, {"check", file.path()});
    EXPECT_EQ(check.exitStatus, 0) << check.err;

    const std::filesystem::path current = folder / "current";
    std::filesystem::create_directory(current);
    std::filesystem::copy_file(DEVICE_LIBRARY_PATH, current / platform::DeviceLibraryFileName);
    const CurrentFolder inCurrent(current);

    SimulatedDevice device;
    const std::vector<std::vector<std::string>> deviceCommands = {
        {"write", "--host", device.hostText(), file.path()},
        {"write", "--json", "--host", device.hostText(), file.path()},
        {"connect", "--host", device.hostText()},
        {"write", "--fleet", fleet.path()},
    };
    for (const auto& args : deviceCommands) {
        SCOPED_TRACE(args[1]);
        const ProgramRun run = runCliAt(alone, args);
        EXPECT_EQ(run.exitStatus, 69);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(std::string("the device library ") +
                               platform::DeviceLibraryFileName + " cannot be loaded"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("nothing was sent"), std::string::npos) << run.err;
    }
    EXPECT_EQ(device.waitForWrites(1, std::chrono::milliseconds(200)).size(), 0u);
}

// A record names the library by its full path, though the loader found it
// through a search path relative to the current folder.
TEST(CommandLine, TheReportNamesTheLibraryByItsFullPath) {
    const TemporaryFile file("library.csv", Header + "0,1,0\n");
    SimulatedDevice device;
    const std::filesystem::path library(DEVICE_LIBRARY_PATH);
    ProgramRun run;
    {
        const CurrentFolder inLibraryFolder(library.parent_path());
        setEnvironment("LD_LIBRARY_PATH", ".");
        run = runCli({"write", "--json", "--host", device.hostText(), file.path()});
        setEnvironment("LD_LIBRARY_PATH", std::nullopt);
    }
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::string text = readJson(run.out).at("library").at("path").get<std::string>();
    const std::filesystem::path path(std::u8string(text.begin(), text.end()));
    EXPECT_TRUE(path.is_absolute()) << text;
    EXPECT_EQ(path, path.lexically_normal()) << text;
    EXPECT_EQ(contentOf(path), contentOf(library)) << text;
}

// The rows are given as 6 then 1 and reported as 1 then 6, in range order. The numbers are shown
// in their shortest form beside their bits, so 1e-3 appears as 0.001, and -0 keeps its sign bit as
// 8000000000000000. The two ranges given and the six listed as left out make up all eight.
TEST(CommandLine, CheckShowsTheDoublesAndTheRangesLeftOut) {
    const TemporaryFile file("check.csv", Header + "6,0.1,-0\n1,2.5,1e-3\n");
    const ProgramRun run = runCli({"check", file.path()});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(
        withoutCarriageReturns(run.out),
        "range  label  scale                   offset\n"
        "1      \u00b110 V  2.5 (4004000000000000)  0.001 (3f50624dd2f1a9fc)\n"
        "6      0-1 V  0.1 (3fb999999999999a)  -0 (8000000000000000)\n"
        "2 of 8 ranges ready to write; not in the file, left as they are: 0, 2, 3, 4, 5, 7.\n");
}

// A bad file ends the run before any connection: the device sees none.
TEST(CommandLine, ABadFileSendsNothingAndExits1) {
    SimulatedDevice device;
    const TemporaryFile file("bad.csv", Header + "0,1,0\n1,1,0\n\n2,1,1e309\n");
    // Standard error must read the same in both forms; only standard output differs.
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "--json" : "text");
        std::vector<std::string> args = {"write", "--host", device.hostText(), file.path()};
        if (json) {
            args.push_back("--json");
        }
        const ProgramRun run = runCli(args);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(withoutCarriageReturns(run.err),
                  "tarnwick-cli: " + file.path() +
                      ":5: offset of range 2: Floating point overflow; nothing was sent to " +
                      device.hostText() + "\n");
        // The JSON error holds the position and the reason alone, without the program's name and
        // the note that nothing was sent. The status is null and the ranges are an empty array, so
        // a reader finds the same keys as after a write.
        if (json) {
            const nlohmann::json report = readJson(run.out);
            EXPECT_EQ(report.at("outcome"), "bad-file");
            EXPECT_EQ(report.at("exitCode"), 1);
            EXPECT_TRUE(report.at("status").is_null());
            EXPECT_EQ(report.at("error"),
                      file.path() + ":5: offset of range 2: Floating point overflow");
            EXPECT_EQ(report.at("ranges"), nlohmann::json::array());
        } else {
            EXPECT_EQ(run.out, "");
        }
    }
    // The device is stopped before its lists are read, so nothing can be added to them after the
    // check.
    device.stop();
    EXPECT_EQ(device.writes(), std::vector<std::string>{});
    EXPECT_EQ(device.errorLines(), std::vector<std::string>{});
}

// The reports' reader keeps a zero's sign, which the parser alone drops, and
// matches each number with its text past strings that hold numbers and quotes.
TEST(CommandLine, TheReportsReaderKeepsTheSignOfZero) {
    // The string "a" holds an escaped quote followed by -0, and "d" is -0 as a string. A reader
    // that searched for number texts without following the strings would take these for numbers
    // and give the signs in "b" and "c" to the wrong values.
    const nlohmann::json read =
        readJson(R"({"a": "\"-0", "b": [-0, 0, -0.0, 1e-3], "c": -0, "d": "-0"})");
    EXPECT_EQ(numberBits(read.at("b").at(0)), 0x8000000000000000u);
    EXPECT_EQ(numberBits(read.at("b").at(1)), 0u);
    EXPECT_EQ(numberBits(read.at("b").at(2)), 0x8000000000000000u);
    EXPECT_EQ(numberBits(read.at("b").at(3)), std::bit_cast<std::uint64_t>(1e-3));
    EXPECT_EQ(numberBits(read.at("c")), 0x8000000000000000u);
    EXPECT_EQ(read.at("d"), "-0");
    // The reader must stay strict, since other tests take a successful read as proof that a report
    // is valid JSON: a trailing comma and a byte that is not UTF-8 both throw.
    EXPECT_THROW(readJson(R"({"a": 1,})"), nlohmann::json::exception);
    EXPECT_THROW(readJson("{\"a\": \"\xff\"}"), nlohmann::json::exception);
}

// A control character and a byte that is not UTF-8, quoted by the error,
// leave the document valid: one escaped, the other replaced.
TEST(CommandLine, TheJsonReportStaysValidWhateverTheFileHolds) {
    // The scale is three bytes: the digit 1, the control character 0x01 and 0xFF, a byte that
    // occurs nowhere in UTF-8.
    const TemporaryFile file("bytes.csv", Header + "0,1\x01\xff,0\n");
    const ProgramRun run = runCli({"check", "--json", file.path()});
    EXPECT_EQ(run.exitStatus, 1);
    // readJson throws on a document that is not valid, so reaching the next line is itself part of
    // the test.
    const nlohmann::json report = readJson(run.out);
    // After parsing, the escaped 0x01 is the single byte again, while 0xFF has become EF BF BD,
    // the UTF-8 form of the replacement character U+FFFD.
    EXPECT_EQ(report.at("error"), file.path() + ":2: scale of range 0: '1\x01\xEF\xBF\xBD' "
                                                "is not a valid floating point value");
    EXPECT_EQ(report.at("outcome"), "bad-file");
}

// Edge values reach the device bit for bit, the report says exactly what was
// sent and answered, and its text report ends in the window's caption.
TEST(CommandLine, TheJsonReportMatchesWhatTheDeviceAnswered) {
    SimulatedDevice device({"--fail", "2=7", "--fail", "5=4294967295"});
    const std::string rows = "7,-0.1,0.1\n"
                             "0,1.7976931348623157e308,-2.2250738585072014e-308\n"
                             "2,4.9406564584124654e-324,-0\n"
                             "5,  0.30000000000000004 ,123456789012345678\n"
                             "3,1,0\n";
#if defined(_WIN32)
    // Its path has backslashes for the JSON to escape.
    const TemporaryFile file("edge values.csv", Header + rows);
#else
    const TemporaryFile file("edge \"values\"\t.csv", Header + rows);
#endif
    const ProgramRun run = runCli({"write", "--json", "--host", device.hostText(), file.path()});
    EXPECT_EQ(run.exitStatus, 3) << run.err;
    EXPECT_EQ(withoutCarriageReturns(run.err),
              "tarnwick-cli: " + device.hostText() +
                  ": the device refused 2 of 5 ranges (2, 5); the others were written; "
                  "check the device\n");

    const std::vector<std::string> lines = device.waitForWrites(5);
    const nlohmann::json report = readJson(run.out);
    EXPECT_EQ(report.at("program"), "tarnwick-cli");
    EXPECT_EQ(report.at("command"), "write");
    EXPECT_EQ(report.at("host"), device.hostText());
    EXPECT_EQ(report.at("file"), file.path());
    const auto time = report.at("time").get<std::string>();
    EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"))) << time;
    EXPECT_EQ(report.at("outcome"), "refused");
    EXPECT_EQ(report.at("exitCode"), 3);
    EXPECT_TRUE(report.at("connectError").is_null());
    EXPECT_EQ(report.at("firstError"), 7);
    EXPECT_EQ(report.at("status"), updateErrorStatus(7));
    EXPECT_TRUE(report.at("error").is_null());

    const nlohmann::json& ranges = report.at("ranges");
    ASSERT_TRUE(ranges.is_array());
    ASSERT_EQ(ranges.size(), 5u);
    ASSERT_EQ(lines.size(), 5u);
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"1.7976931348623157e308", "-2.2250738585072014e-308"},
        {"4.9406564584124654e-324", "-0"},
        {"1", "0"},
        {"  0.30000000000000004 ", "123456789012345678"},
        {"-0.1", "0.1"}};
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const nlohmann::json& range = ranges[i];
        SCOPED_TRACE(lines[i]);
        const std::uint64_t scale = bitsOf(range.at("scaleBits").get<std::string>());
        const std::uint64_t offset = bitsOf(range.at("offsetBits").get<std::string>());
        const auto result = range.at("result").get<std::uint32_t>();
        EXPECT_EQ(SimulatedDevice::writeLine(range.at("range").get<int>(),
                                             std::bit_cast<double>(scale),
                                             std::bit_cast<double>(offset), result),
                  lines[i]);
        // The shortest texts read back to the very bits.
        EXPECT_EQ(numberBits(range.at("scale")), scale);
        EXPECT_EQ(numberBits(range.at("offset")), offset);
        EXPECT_EQ(range.at("scaleText"), texts[i].first);
        EXPECT_EQ(range.at("offsetText"), texts[i].second);
        EXPECT_EQ(range.at("label").get<std::string>(),
                  RangeNames.at(range.at("range").get<std::size_t>()));
    }

    // The same file as text: one row per range, the caption last.
    const ProgramRun text = runCli({"write", "--host", device.hostText(), file.path()});
    EXPECT_EQ(text.exitStatus, 3);
    EXPECT_EQ(text.lastLine(), updateErrorStatus(7));
    EXPECT_NE(text.out.find("0.30000000000000004 (3fd3333333333334)"), std::string::npos)
        << text.out;
}

// Windows gives the library the address in the ANSI code page, where
// fullwidth digits and colons have ASCII as their best fit, as the window's
// field does; elsewhere they are not an address.
TEST(CommandLine, TheAddressReachesTheLibraryAsTheWindowWouldHandItOver) {
    const TemporaryFile file("one.csv", Header + "0,1,0\n");
    SimulatedDevice device;
    std::string host = "\uFF11\uFF12\uFF17.\uFF10.\uFF10.\uFF11\uFF1A";
    // The fullwidth digits are U+FF10 to U+FF19, in UTF-8 EF BC 90 to EF BC 99, so a port digit 5
    // becomes EF BC 95. Only the last byte changes, and it never carries into the one before.
    for (const char digit : std::to_string(device.port())) {
        host += "\xEF\xBC";
        host += static_cast<char>(0x90 + (digit - '0'));
    }
    const ProgramRun run = runCli({"write", "--host", host, file.path()});
#if defined(_WIN32)
    // The write arriving proves that the address was converted to ASCII; the exit status alone
    // would not show which device was met.
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    EXPECT_EQ(device.waitForWrites(1).size(), 1u);
#else
    // The address is refused as a failed connection with EINVAL, status 2, and not as wrong usage
    // with 64.
    EXPECT_EQ(run.exitStatus, 2) << run.out << run.err;
    EXPECT_EQ(run.lastLine(), connectErrorStatus(EINVAL));
#endif
}

// Each outcome gets a device of its own, and both the status and the number of writes that arrived
// are compared, so a right status for the wrong reason is caught.
TEST(CommandLine, ExitCodesTellTheOutcomes) {
    const TemporaryFile file("all.csv", Header + "0,1,0\n4,2,0.5\n");
    struct Case {
        const char* name;
        std::vector<std::string> deviceArgs;
        int exitStatus;
        // Counts what the device received, whatever it answered: the refused case has 2, since the
        // refused write arrived too. A failed connection has 0, and a connection closed after one
        // write has 1.
        std::size_t writes;
    };
    const Case cases[] = {
        {"written", {}, 0, 2},
        {"refused", {"--fail", "4=42"}, 3, 2},
        {"connection failed", {"--fault", "bad-version"}, 2, 0},
        {"connection lost during the write", {"--close-after", "1"}, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedDevice device(c.deviceArgs);
        const ProgramRun run = runCli({"write", "--host", device.hostText(), file.path()});
        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.out << run.err;
        EXPECT_EQ(device.waitForWrites(c.writes).size(), c.writes);
        // Success is silent on standard error and leaves the caption at the plain "Tarnwick";
        // every other outcome must say something there.
        if (c.exitStatus == 0) {
            EXPECT_EQ(run.lastLine(), "Tarnwick");
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_NE(run.err, "");
        }
    }
}

// Every range a write touches is reported with its kind: only what the device
// answered with a status of its own is "refused", and a range whose answer
// never came is "unconfirmed", with the ones after it "not sent".
TEST(CommandLine, EachRangeIsReportedWithItsKind) {
    const TemporaryFile file("kinds.csv", Header + "0,1,0\n1,2,0\n2,3,0\n3,4,0\n");
    // The refused write counts towards the two after which the device closes. So range 0 is
    // refused, range 1 is written, range 2 meets the closed connection and range 3 is never tried.
    SimulatedDevice device({"--fail", "0=42", "--close-after", "2"});
    const ProgramRun run = runCli({"write", "--json", "--host", device.hostText(), file.path()});
    // There is a refusal as well, but 4 outweighs 3: a range whose fate is unknown matters more
    // than one the device clearly turned down.
    EXPECT_EQ(run.exitStatus, 4) << run.err;
    EXPECT_EQ(device.waitForWrites(2).size(), 2u);
    const nlohmann::json report = readJson(run.out);
    EXPECT_EQ(report.at("outcome"), "unconfirmed");
    EXPECT_EQ(report.at("exitCode"), 4);
    std::vector<std::string> kinds;
    for (const nlohmann::json& range : report.at("ranges")) {
        kinds.push_back(range.at("kind").get<std::string>());
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"refused", "written", "unconfirmed", "not-sent"}));
    // The message puts the ranges that need attention first, the unconfirmed before the unsent,
    // and not in range order as the JSON does.
    EXPECT_EQ(withoutCarriageReturns(run.err),
              "tarnwick-cli: " + device.hostText() +
                  ": the connection failed during the write; unconfirmed: 2; not sent: 3; "
                  "refused: 0; written: 1; the device may hold the new or the old values of an "
                  "unconfirmed range; write again\n");
}

TEST(CommandLine, AFailedConnectionNamesTheHostAndTheSystemsReason) {
    const TemporaryFile file("one.csv", Header + "0,1,0\n");
    const RefusingPort refusing;
#if defined(_WIN32)
    const std::uint32_t refused = WSAECONNREFUSED;
#else
    const std::uint32_t refused = ECONNREFUSED;
#endif
    const ProgramRun run = runCli({"write", "--host", refusing.hostText(), file.path()});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(withoutCarriageReturns(run.err),
              "tarnwick-cli: " + refusing.hostText() + ": could not connect: " +
                  platform::systemErrorText(refused) + " (error " + std::to_string(refused) +
                  "); nothing was sent; check the device and its address, then write again\n");
}

// Outside bytes never act on the terminal: controls in an entry or a file
// name are shown escaped, a NUL does not cut the message short, and an
// address with a line end left in it is refused, not trimmed.
TEST(CommandLine, OutsideBytesAreShownEscapedOnStandardError) {
#if defined(_WIN32)
    // Windows allows no control character in a file name.
    const std::string name = "esc.csv";
    const std::string shownName = name;
#else
    const std::string name = "esc\x1b[2J.csv";
    const std::string shownName = "esc\\x1b[2J.csv";
#endif
    const TemporaryFile file(name, Header + std::string("0,1\0x,0\n1,\x1b[31m2,0\n", 19));
    const ProgramRun check = runCli({"check", file.path()});
    EXPECT_EQ(check.exitStatus, 1);
    EXPECT_EQ(check.err.find('\x1b'), std::string::npos) << check.err;
    EXPECT_NE(check.err.find(shownName + ":2: scale of range 0: '1\\x00x' is not a valid"),
              std::string::npos)
        << check.err;
    const TemporaryFile escape("escape.csv", Header + "0,\x1b[31m2,0\n");
    const ProgramRun colour = runCli({"check", escape.path()});
    EXPECT_NE(colour.err.find(":2: scale of range 0: '\\x1b[31m2' is not a valid"),
              std::string::npos)
        << colour.err;

    const ProgramRun crlf = runCli({"write", "--host", "127.0.0.1:52000\r", file.path()});
    EXPECT_EQ(crlf.exitStatus, 64);
    EXPECT_NE(crlf.err.find("the address \"127.0.0.1:52000\\r\" holds a control character"),
              std::string::npos)
        << crlf.err;
    // Windows ends each line with CR LF; no other CR may reach the terminal.
    std::string lines = crlf.err;
    for (std::size_t at = lines.find("\r\n"); at != std::string::npos; at = lines.find("\r\n")) {
        lines.erase(at, 1);
    }
    EXPECT_EQ(lines.find('\r'), std::string::npos);
}

#if !defined(_WIN32)
// A report lost to a full disk must not lose what the device got with it.
TEST(CommandLine, AReportThatCannotBeWrittenStillSaysWhatTheDeviceGot) {
    const TemporaryFile file("full.csv", Header + "0,1,0\n3,2,0\n");
    const TemporaryFile errors("full.err", "");
    SimulatedDevice device;
    const std::string command = std::string(TARNWICK_CLI_PATH) + " write --host " +
                                device.hostText() + " '" + file.path() + "' >/dev/full 2>'" +
                                errors.path() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 74);
    EXPECT_EQ(device.waitForWrites(2).size(), 2u);
    std::ifstream written(errors.path());
    const std::string said((std::istreambuf_iterator<char>(written)), {});
    EXPECT_EQ(said, "tarnwick-cli: the report could not be written to standard output; " +
                        device.hostText() + ": written, 2 of 8 ranges in the file\n");
}
#endif

} // namespace
} // namespace tarnwick
