#include "Chain.h"
#include "Programs.h"
#include "Verify.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace tarnwick::records {
namespace {

namespace fs = std::filesystem;

// A Linux path, so that the Linux programs that the Windows build starts under
// Wine take it as the test does.
fs::path freshFolder(const std::string& name) {
    const fs::path folder = fs::path(SCRATCH_FOLDER) / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

std::string utf8(const fs::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

// A fixed number of threads, whatever the machine: each adds its records to
// one chain as fast as it can, so that without the folder's lock two of them
// soon follow the same head.
TEST(RecordsFolder, ThreadsAddingToOneChainAtOnceKeepItWhole) {
    constexpr int Threads = 8;
    constexpr int Each = 12;
    const fs::path folder = freshFolder("threads");
    std::vector<std::string> problems(Threads);
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < Each; ++i) {
                const auto added = addRecord(
                    utf8(folder), "d-" + std::to_string(t), ChainName{false, "d"},
                    [](const std::string& chain) {
                        return "{\"record\": \"device\", \"device\": \"d\", \"chain\": " + chain +
                               "}\n";
                    },
                    problems[t]);
                if (!added) {
                    return;
                }
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    for (const std::string& problem : problems) {
        EXPECT_EQ(problem, "");
    }
    const Verification verification = verifyFolder(utf8(folder), std::nullopt);
    for (const Finding& finding : verification.findings) {
        ADD_FAILURE() << finding.file << ": " << finding.text;
    }
    ASSERT_EQ(verification.heads.size(), 1u);
    EXPECT_EQ(verification.heads[0].records, static_cast<std::size_t>(Threads * Each));
    fs::remove_all(folder);
}

TEST(Programs, ArgumentsAndInputReachTheProgramAsGiven) {
    // Spaces, quotes, backslashes before a quote and at the end, an empty
    // argument, a shell's metacharacters and a leading dash: each one word.
    const std::vector<std::string> words = {
        "two words", "a \"quoted\" one", "ends in \\", "back\\\\slash \\\" quote",
        "",          "$HOME;|*`x`",      "-n"};
    std::vector<std::string> arguments = {"[%s]\\n"};
    arguments.insert(arguments.end(), words.begin(), words.end());
    const platform::ProgramRun printed = platform::runProgram("/usr/bin/printf", arguments);
    ASSERT_TRUE(printed.started) << printed.error;
    EXPECT_EQ(printed.exitStatus, 0);
    std::string expected;
    for (const std::string& word : words) {
        expected += "[" + word + "]\n";
    }
    EXPECT_EQ(printed.output, expected);

    const fs::path folder = freshFolder("input");
    const std::string content = "line one\nline \"two\"\n";
    std::ofstream(folder / "input.txt", std::ios::binary) << content;
    const platform::ProgramRun copied =
        platform::runProgram("/usr/bin/cat", {}, utf8(folder / "input.txt"));
    EXPECT_EQ(copied.exitStatus, 0);
    EXPECT_EQ(copied.output, content);
    // What the program says on standard error is kept with its status.
    const platform::ProgramRun refused =
        platform::runProgram("/usr/bin/cat", {utf8(folder / "missing.txt")});
    EXPECT_NE(refused.exitStatus, 0);
    EXPECT_NE(refused.output.find("missing.txt"), std::string::npos) << refused.output;
    const platform::ProgramRun missing = platform::runProgram(utf8(folder / "no-such-program"), {});
    EXPECT_FALSE(missing.started);
    EXPECT_NE(missing.error, 0u);
    fs::remove_all(folder);
}

} // namespace
} // namespace tarnwick::records
