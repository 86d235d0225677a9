// The table of device faults (DeviceFaults.h) met by tarnwick-cli, run as a
// process per click: each fault ends in the window's own caption as its last
// line, within the library's time-outs, every range still attempted and
// reported with its kind; and the same faults met through a library that is
// not our stand-in, whose codes the program does not read.
#include "AnotherLibrary.h"
#include "DeviceFaults.h"
#include "Outcomes.h"
#include "ProgramRun.h"
#include "RangeTable.h"
#include "StatusTexts.h"

#include <algorithm>
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace tarnwick {
namespace {

// Connect runs `tarnwick-cli connect`, Update runs `tarnwick-cli write` with a
// file of all eight rows as typed; the caption is the last line printed.
// Between them the driver plays the window's buttons.
class CliDriver final : public FaultDriver {
public:
    using Runner = std::function<ProgramRun(const std::vector<std::string>&)>;

    explicit CliDriver(Runner run =
                           [](const std::vector<std::string>& args) { return runCli(args); })
        : run_(std::move(run)) {
        scales_.fill("1");
        offsets_.fill("0");
    }

    void typeHost(const std::string& host) override { host_ = host; }
    void typeEntry(int range, bool offset, const std::string& text) override {
        (offset ? offsets_ : scales_).at(static_cast<std::size_t>(range)) = text;
    }
    void clickConnect() override {
        const ProgramRun run = run_({"connect", "--host", host_});
        caption_ = run.lastLine();
        connected_ = run.exitStatus == 0;
        expectExit(run, connected_ ? 0 : 2);
    }
    void clickDisconnect() override { connected_ = false; }
    void clickUpdate() override {
        std::string rows = "range,scale,offset\n";
        for (std::size_t range = 0; range < RangeCount; ++range) {
            rows += std::to_string(range) + "," + scales_[range] + "," + offsets_[range] + "\n";
        }
        const TemporaryFile file("update.csv", rows);
        const ProgramRun run = run_({"write", "--host", host_, file.path()});
        caption_ = run.lastLine();
        kinds_ = kindsShown(run.out);
        expectExit(run, exitFor(kinds_));
    }
    bool updateConnectsFirst() const override { return true; }
    std::string caption() override { return caption_; }
    bool connectOffered() override { return !connected_; }
    bool disconnectOffered() override { return connected_; }
    bool connected() override { return connected_; }
    std::vector<std::string> takeErrorBoxes() override { return {}; }

    // The kind each range's row of the text report ends in.
    std::optional<std::vector<WriteKind>> updateKinds() override { return kinds_; }

private:
    static std::vector<WriteKind> kindsShown(const std::string& report) {
        std::vector<WriteKind> kinds;
        std::size_t start = report.find('\n') + 1; // past the header
        for (std::size_t row = 0; row < RangeCount && start != 0; ++row) {
            const std::size_t end = report.find('\n', start);
            std::string line = report.substr(start, end - start);
            std::erase(line, '\r');
            for (const WriteKind kind :
                 {WriteKind::Written, WriteKind::Refused, WriteKind::Unconfirmed,
                  WriteKind::NotSent, WriteKind::Failed}) {
                if (line.ends_with(std::string("  ") + kindText(kind))) {
                    kinds.push_back(kind);
                }
            }
            start = end + 1;
        }
        return kinds;
    }

    // The documented order: a range of unknown fate outweighs a refusal.
    static int exitFor(const std::vector<WriteKind>& kinds) {
        const auto has = [&](WriteKind kind) {
            return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
        };
        if (has(WriteKind::Unconfirmed) || has(WriteKind::NotSent) || has(WriteKind::Failed)) {
            return 4;
        }
        return has(WriteKind::Refused) ? 3 : 0;
    }

    static void expectExit(const ProgramRun& run, int status) {
        EXPECT_EQ(run.exitStatus, status) << run.out << run.err;
    }

    Runner run_;
    std::string host_;
    std::array<std::string, RangeCount> scales_;
    std::array<std::string, RangeCount> offsets_;
    std::string caption_ = "Tarnwick";
    std::vector<WriteKind> kinds_;
    bool connected_ = false;
};

TEST(CliFaultMatrix, ConnectFaultsEndInTheConnectCaption) {
    for (const ConnectFault& fault : connectFaults()) {
        SCOPED_TRACE(fault.name);
        CliDriver driver;
        EXPECT_EQ(meetConnectFault(driver, fault), Mismatches{});
        EXPECT_EQ(connectWorksAgain(driver), Mismatches{});
    }
}

TEST(CliFaultMatrix, UpdateFaultsReportTheFirstCodeAndStillTryEveryRange) {
    for (const UpdateFault& fault : updateFaults()) {
        SCOPED_TRACE(fault.name);
        CliDriver driver;
        EXPECT_EQ(meetUpdateFault(driver, fault), Mismatches{});
        EXPECT_EQ(connectWorksAgain(driver), Mismatches{});
    }
}

// The same device faults, and the same captions, since the library in front
// passes the stand-in's codes on; but another library's codes say only that a
// range did not succeed, so every range with a nonzero result is failed,
// neither not sent nor refused, and the run exits as one to write again.
TEST(CliFaultMatrix, ThroughAnotherLibraryEveryNonzeroResultIsFailed) {
    for (UpdateFault fault : updateFaults()) {
        SCOPED_TRACE(fault.name);
        for (WriteKind& kind : fault.kinds) {
            kind = kind == WriteKind::Written ? WriteKind::Written : WriteKind::Failed;
        }
        CliDriver driver(runCliWithAnotherLibrary);
        EXPECT_EQ(meetUpdateFault(driver, fault), Mismatches{});
        EXPECT_EQ(connectWorksAgain(driver), Mismatches{});
    }
}

} // namespace
} // namespace tarnwick
