/*
 * Feeds argument lists to readWindowOptions and checks either the fields it returns or the
 * WindowUsageError it throws. Accepted lists come first, then the operator's default, which
 * depends on the account running the test, and last a table of refused lists with their exact
 * messages.
 */
#include "WindowOptions.h"

#include "Host.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using Arguments = std::vector<std::string>;

TEST(WindowOptions, ReadsAFileAndTheRecordsOptionsInAnyOrder) {
    // The file stands between options, and --records takes its value after an equals sign while
    // the others take the next argument, so both spellings are read.
    const WindowOptions options =
        readWindowOptions({"--device", "bench 2", "bench.csv", "--records=recs", "--operator",
                           "Ana", "--sign-key", "id_ed25519"});
    EXPECT_EQ(options.file, "bench.csv");
    EXPECT_EQ(options.records, "recs");
    EXPECT_EQ(options.device, "bench 2");
    EXPECT_EQ(options.operatorName, "Ana");
    EXPECT_EQ(options.signKey, "id_ed25519");
    // After "--" a name that looks like an option is a file.
    EXPECT_EQ(readWindowOptions({"--", "--records"}).file, "--records");
    // An empty list is accepted and leaves the folder unset.
    EXPECT_EQ(readWindowOptions({}).records, std::nullopt);
}

TEST(WindowOptions, TheOperatorIsTheLoginNameByDefault) {
    const std::string login = platform::loginName();
    const Arguments arguments = {"--records", "recs", "--device", "d1"};
    // Without a login name there is no default operator, so the same arguments must be refused.
    if (login.empty()) {
        EXPECT_THROW(readWindowOptions(arguments), WindowUsageError);
    } else {
        EXPECT_EQ(readWindowOptions(arguments).operatorName, login);
    }
}

TEST(WindowOptions, RefusesWhatWouldKeepNoRecordOrAWrongOne) {
    // Rows that test a later rule satisfy the earlier ones: the repeated --records row also names
    // a device, so a missing device cannot be the complaint.
    const struct {
        Arguments arguments;
        std::string message;
    } cases[] = {
        {{"a.csv", "b.csv"}, "one FILE at most"},
        {{"--records"}, "--records needs a value"},
        {{"--records", "r"}, "--records needs --device NAME, which names the records"},
        {{"--records", "", "--device", "d"}, "--records takes a folder, not an empty text"},
        {{"--device", "d"}, "--device goes with --records DIR"},
        {{"--operator", "Ana"}, "--operator goes with --records DIR"},
        {{"--records", "r", "--device", "a/b"}, "--device \"a/b\" holds a path separator"},
        {{"--records", "r", "--device", "NUL"},
         "--device \"NUL\" is a name Windows keeps for a device"},
        {{"--records", "r", "--device", "d", "--operator", ""},
         "--operator takes a name, not an empty text"},
        {{"--records", "r", "--records", "s", "--device", "d"}, "--records given twice"},
        {{"--sign"}, "unknown option --sign"},
        {{"--sign-key", "k"}, "--sign-key goes with --records DIR"},
        {{"--records", "r", "--device", "d", "--sign-key", ""},
         "--sign-key takes a key file, not an empty text"},
    };
    for (const auto& [arguments, message] : cases) {
        try {
            readWindowOptions(arguments);
            // Reached only if nothing was thrown; the failure is not fatal, so the remaining rows
            // still run.
            ADD_FAILURE() << "accepted: " << message;
        } catch (const WindowUsageError& error) {
            EXPECT_EQ(error.message(), message);
        }
    }
}

} // namespace
} // namespace tarnwick
