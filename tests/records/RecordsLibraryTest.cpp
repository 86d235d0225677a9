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

TEST(Programs, ArgumentsInputAndStatusAreAsGiven) {
    // Spaces, quotes, backslashes before a quote and at the end, an empty
    // argument, a shell's metacharacters and a leading dash: each one word.
    const std::vector<std::string> words = {
        "two words", "a \"quoted\" one",   "ends in \\", "back\\\\slash \\\" quote",
        "",          "$HOME;|*`x` %PATH%", "-n",         "\xc3\xa9t\xc3\xa9"};
    std::vector<std::string> arguments = {"3"};
    arguments.insert(arguments.end(), words.begin(), words.end());
    const fs::path folder = freshFolder("input");
    const std::string content = "line one\nline \"two\"\n";
    std::ofstream(folder / "input.txt", std::ios::binary) << content;
    const platform::ProgramRun run =
        platform::runProgram(ARGUMENT_ECHO_PATH, arguments, utf8(folder / "input.txt"));
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_EQ(run.exitStatus, 3);
    std::string expected;
    for (const std::string& word : words) {
        expected += "[" + word + "]\n";
    }
    std::string output = run.output;
    std::erase(output, '\r');
    EXPECT_EQ(output, expected + content + "said on standard error\n");
    // No input file: an empty input, not this process's.
    const platform::ProgramRun alone = platform::runProgram(ARGUMENT_ECHO_PATH, {"0"});
    EXPECT_EQ(alone.exitStatus, 0);
    EXPECT_EQ(alone.output.substr(0, alone.output.find_first_of("\r\n")), "said on standard error");
    const platform::ProgramRun missing = platform::runProgram(utf8(folder / "no-such-program"), {});
    EXPECT_FALSE(missing.started);
    EXPECT_NE(missing.error, 0u);
    fs::remove_all(folder);
}

} // namespace
} // namespace tarnwick::records
