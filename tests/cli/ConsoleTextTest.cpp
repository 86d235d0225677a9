// Outside text that would act on the terminal (a C1 control, a bidirectional
// override or isolate, a line separator) reaches no console line as it is,
// whichever way it comes in; in JSON it is an escape that reads back as the
// same text.
#include "ProcessRun.h"
#include "ProgramRun.h"
#include "ReadJson.h"
#include "SimulatedDevice.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// One of each: a right-to-left override, an isolate, a line separator and a
// C1 control, and the same as every console line shows it.
const std::string Acting = "a\u202eb\u2066c\u2028d\u009be";
const std::string Shown = "a\\u202eb\\u2066c\\u2028d\\u009be";

void expectShownEscaped(const ProgramRun& run) {
    const std::string console = run.out + run.err;
    EXPECT_NE(console.find(Shown), std::string::npos) << console;
    for (const char* raw : {"\u202e", "\u2066", "\u2028", "\u009b"}) {
        EXPECT_EQ(console.find(raw), std::string::npos) << console;
    }
}

// A folder of the test's own, named as UTF-8 on every system.
class Folder {
public:
    explicit Folder(const std::string& name)
        : path_(fs::temp_directory_path() /
                ("tarnwick-console-" + std::to_string(currentProcessId()) + "-" + name)) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    std::string write(const std::string& name, const std::string& content) const {
        std::ofstream(path_ / name, std::ios::binary) << content;
        return utf8(path_ / name);
    }
    // A file that is not there, named as UTF-8 on every system.
    std::string missing(const std::string& name) const {
        return utf8(path_ / fs::path(std::u8string(name.begin(), name.end())));
    }

private:
    fs::path path_;
};

const std::string Calibration = "range,scale,offset\n5,2,0\n";

TEST(ConsoleText, AFleetsDeviceNameIsShownEscaped) {
    const Folder folder("fleet");
    folder.write("cal.csv", Calibration);
    const std::string fleet =
        folder.write("fleet.csv", "device,host,file\nbench" + Acting + ",127.0.0.1,cal.csv\n");
    expectShownEscaped(runCli({"check", "--fleet", fleet}));
}

// The name of a file that cannot be read, as its error names it: a test's
// Wine session cannot make such a file, but the program names it alike.
TEST(ConsoleText, AFileNameIsShownEscaped) {
    const Folder folder("file");
    const ProgramRun run = runCli({"check", folder.missing("cal" + Acting + ".csv")});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_NE(run.err.find(Shown + ".csv: cannot be opened for reading: "), std::string::npos)
        << run.err;
    expectShownEscaped(run);
}

TEST(ConsoleText, CompareShowsARecordsFieldsEscaped) {
    SimulatedDevice device;
    const Folder folder("compare");
    const std::string file = folder.write("cal.csv", Calibration);
    const ProgramRun write =
        runCli({"write", "--host", device.hostText(), "--device", "d", "--json", file});
    ASSERT_EQ(write.exitStatus, 0) << write.err;
    // Both records name the same device; the new one has another scale text.
    std::string before = write.out;
    const std::string name = "\"device\": \"d\"";
    const std::string named = "\"device\": \"bench\\u202eb\\u2066c\\u2028d\\u009be\"";
    ASSERT_NE(before.find(name), std::string::npos);
    before.replace(before.find(name), name.size(), named);
    std::string after = before;
    const std::string scale = "\"scaleText\": \"2\"";
    ASSERT_NE(after.find(scale), std::string::npos);
    after.replace(after.find(scale), scale.size(),
                  "\"scaleText\": \"2 a\\u202eb\\u2066c\\u2028d\\u009be\"");
    const ProgramRun run =
        runCli({"compare", folder.write("old.json", before), folder.write("new.json", after)});
    EXPECT_EQ(run.exitStatus, 6) << run.err;
    EXPECT_NE(run.out.find("bench" + Shown.substr(1)), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("-> 2 " + Shown + " (4000000000000000)"), std::string::npos) << run.out;
    expectShownEscaped(run);
}

TEST(ConsoleText, CheckJsonEscapesThemAndReadsBackTheSameText) {
    const Folder folder("json");
    const std::string file = folder.missing("cal" + Acting + ".csv");
    const ProgramRun run = runCli({"check", "--json", file});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    expectShownEscaped(run);
    const nlohmann::json report = readJson(run.out);
    EXPECT_EQ(report.at("file"), file);
    EXPECT_TRUE(report.at("error").get<std::string>().starts_with(
        file + ": cannot be opened for reading: "))
        << report.at("error");
}

} // namespace
} // namespace tarnwick
