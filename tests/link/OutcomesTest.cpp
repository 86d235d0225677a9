// What an Update's ranges came to, from the library's codes and their order,
// and outside text made safe to show in a message.
#include "Outcomes.h"

#include "PrintableText.h"
#include "QuorvixCodes.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

using Kinds = std::vector<WriteKind>;
constexpr WriteKind W = WriteKind::Written;
constexpr WriteKind R = WriteKind::Refused;
constexpr WriteKind U = WriteKind::Unconfirmed;
constexpr WriteKind N = WriteKind::NotSent;
constexpr WriteKind F = WriteKind::Failed;

TEST(Outcomes, EachRangesKindFollowsFromItsCodeAndWhatCameBefore) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> results;
        Kinds kinds;
        ResultCodes codes = ResultCodes::StandIn;
    };
    using namespace quorvix;
    const Case cases[] = {
        {"all taken", {0, 0, 0}, {W, W, W}},
        {"device statuses, the largest too", {0, 42, 7, 4294967295u}, {W, R, R, R}},
        {"statuses close to the library's", {FirstCode - 1, LastCode + 1, 61002}, {R, R, R}},
        {"a status the library could not pass on keeps the stream",
         {ErrorUnpassableStatus, 0, ErrorConnectionLost},
         {R, W, U}},
        {"time-out, then the broken stream", {0, ErrorTimeout, ErrorConnectionLost}, {W, U, N}},
        {"lost on its own request, then nothing sent",
         {ErrorConnectionLost, ErrorConnectionLost, ErrorConnectionLost},
         {U, N, N}},
        {"an out-of-step reply", {0, ErrorBadReply, ErrorConnectionLost}, {W, U, N}},
        {"no connection at all", {ErrorNoConnection, ErrorNoConnection}, {N, N}},
        {"a bad range sends nothing, and the next is lost on its own",
         {ErrorBadRange, ErrorConnectionLost},
         {N, N}},
        {"a refusal keeps the stream", {42, ErrorConnectionLost}, {R, U}},
        // Another library's codes mean nothing here, even where they equal
        // the stand-in's: each nonzero result is only a failure.
        {"another library's codes, the stand-in's among them",
         {0, 42, ErrorNoConnection, ErrorConnectionLost, ErrorConnectionLost, ErrorTimeout, 0},
         {W, F, F, F, F, F, W},
         ResultCodes::Unknown},
        {"another library, all taken", {0, 0}, {W, W}, ResultCodes::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateOutcome outcome;
        for (std::size_t i = 0; i < c.results.size(); ++i) {
            outcome.record({static_cast<std::int32_t>(i), 1.0, 0.0}, c.results[i], c.codes);
        }
        Kinds kinds;
        for (const RangeWrite& write : outcome.writes) {
            kinds.push_back(write.kind);
        }
        EXPECT_EQ(kinds, c.kinds);
        // Written in full, refused in part, or to be written again.
        const bool unknown = std::any_of(c.kinds.begin(), c.kinds.end(),
                                         [](WriteKind kind) { return kind != W && kind != R; });
        EXPECT_EQ(outcome.mustWriteAgain(), unknown);
    }
}

TEST(Outcomes, UnprintableBytesAreShownEscapedAndTheRestUnchanged) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"127.0.0.1:52000", "127.0.0.1:52000"},
        {"\u00b110 V caf\u00e9 \u20ac \U0001F600", "\u00b110 V caf\u00e9 \u20ac \U0001F600"},
        {"C:\\cal\\x.csv", "C:\\cal\\x.csv"},
        {std::string("'1\0x'", 5), "'1\\x00x'"},
        {"\x1b[2J", "\\x1b[2J"},
        {"host\r", "host\\r"},
        {"a\tb\nc\x7f", "a\\tb\\nc\\x7f"},
        {"caf\xe9.csv", "caf\\xe9.csv"},
        {"\xc2\x9b"
         "31m",
         "\\u009b31m"},
        {"\xe2\x82", "\\xe2\\x82"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        // The C1 controls' ends; the first character after them prints.
        {"\u0080|\u009f|\u00a0", "\\u0080|\\u009f|\u00a0"},
        // Embeddings and overrides, isolates, and the two separators, which
        // reorder or break the line they are shown in.
        {"a\u202ab\u202bc\u202cd\u202de\u202ef", "a\\u202ab\\u202bc\\u202cd\\u202de\\u202ef"},
        {"\u2066x\u2067y\u2068z\u2069", "\\u2066x\\u2067y\\u2068z\\u2069"},
        {"line\u2028next\u2029para", "line\\u2028next\\u2029para"},
        // Their neighbours print: the marks of direction too, which reorder
        // nothing beyond themselves.
        {"\u2027\u202f\u2065\u206a\u200e\u200f", "\u2027\u202f\u2065\u206a\u200e\u200f"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(printableText(c.text), c.shown);
        EXPECT_EQ(printableText(c.shown), c.shown) << "shown twice";
    }
}

// A run of many devices exits with its worst outcome: first 4, then 3, then
// 5 (stopped, whether a device was under way or not yet begun), then 2.
TEST(Outcomes, AManyDeviceRunExitsWithItsWorstOutcome) {
    using O = Outcome;
    const std::vector<std::pair<std::vector<Outcome>, int>> cases = {
        {{O::Written, O::Written}, 0},
        {{O::ConnectFailed, O::Written}, 2},
        {{O::NotStarted, O::ConnectFailed}, 5},
        {{O::ConnectFailed, O::Interrupted, O::NotStarted}, 5},
        {{O::Interrupted, O::Refused, O::ConnectFailed}, 3},
        {{O::Refused, O::Unconfirmed, O::Interrupted}, 4},
        {{O::Unconfirmed, O::Refused}, 4},
    };
    for (const auto& [outcomes, status] : cases) {
        Outcome worst = Outcome::Written;
        for (const Outcome outcome : outcomes) {
            worst = worseOutcome(worst, outcome);
        }
        EXPECT_EQ(exitCode(worst), status) << outcomeText(worst);
    }
}

// The records' tokens and the lines' words stay what scripts read.
// The advice ends a line that needs attention, the same in a fleet's line and
// a single write's.
TEST(Outcomes, EachOutcomeKeepsItsWordTextStatusAndAdvice) {
    struct Row {
        Outcome outcome;
        std::string word;
        std::string text;
        int status;
        std::string advice;
    };
    const std::string again = "write again";
    const std::vector<Row> rows = {
        {Outcome::Written, "written", "written", 0, ""},
        {Outcome::Refused, "refused", "refused", 3, "check the device"},
        {Outcome::Unconfirmed, "unconfirmed", "unconfirmed", 4, again},
        {Outcome::ConnectFailed, "connect-failed", "not reached", 2,
         "check the device and its address, then write again"},
        {Outcome::Interrupted, "interrupted", "interrupted", 5, again},
        {Outcome::NotStarted, "not-started", "not started", 5, again},
        {Outcome::Checked, "checked", "checked", 0, ""},
        {Outcome::BadFile, "bad-file", "bad file", 1, ""},
    };
    ASSERT_EQ(outcomeTable().size(), rows.size());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.word);
        EXPECT_EQ(outcomeName(row.outcome), row.word);
        EXPECT_EQ(outcomeText(row.outcome), row.text);
        EXPECT_EQ(exitCode(row.outcome), row.status);
        EXPECT_EQ(outcomeRow(row.outcome).advice, row.advice);
    }
}

} // namespace
} // namespace tarnwick
