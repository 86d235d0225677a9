// Records signed as they are written and checked by verify, with real keys
// made by ssh-keygen: good signatures with the signer beside the operator, a
// key no allowed signer holds, signature files swapped between two records,
// a key that cannot sign, and (on Linux) a key held in an ssh-agent the test
// starts. The Windows build runs the same code under Wine, pointed at the
// Linux ssh-keygen through TARNWICK_SSH_KEYGEN.
#include "Environment.h"
#include "ProgramRun.h"
#include "Programs.h"
#include "ReadJson.h"
#include "SimulatedDevice.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <thread>

#if !defined(_WIN32)
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

const std::string Keygen = SSH_KEYGEN_PATH;
const std::string Calibration = "range,scale,offset\n2,1.25,-0.5\n";

// A path with '/' between its names on every system: the Linux ssh-keygen that
// the Windows build's tests run under Wine takes no other.
std::string slashed(const fs::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

struct Signed {
    std::string signature;
    std::string signer; // "" for none
    std::string operatorName;
};

class Signatures : public ::testing::Test {
protected:
    void SetUp() override {
        setEnvironment("TARNWICK_SSH_KEYGEN", Keygen);
        // Beside the records folder: a Linux path, which the Linux ssh-keygen
        // takes as given under Wine too.
        keys_ = fs::path(RECORDS_FOLDER).parent_path() /
                ("signing-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(keys_);
        fs::create_directories(keys_);
        std::ofstream(keys_ / "cal.csv", std::ios::binary) << Calibration;
    }
    void TearDown() override {
        setEnvironment("TARNWICK_SSH_KEYGEN", std::nullopt);
        fs::remove_all(keys_);
    }

    std::string key(const std::string& name) {
        const fs::path path = keys_ / name;
        const platform::ProgramRun made = platform::runProgram(
            Keygen, {"-q", "-t", "ed25519", "-N", "", "-C", name, "-f", slashed(path)});
        EXPECT_EQ(made.exitStatus, 0) << made.output;
        return slashed(path);
    }

    // An allowed signers file: each identity with its key's public half.
    std::string allowed(const std::vector<std::pair<std::string, std::string>>& signers) {
        std::string text;
        for (const auto& [identity, keyPath] : signers) {
            std::string pub = contentOf(fs::u8path(keyPath + ".pub"));
            pub = pub.substr(0, pub.find(' ', pub.find(' ') + 1));
            text += identity + " " + pub + "\n";
        }
        const fs::path path = keys_ / "allowed_signers";
        std::ofstream(path, std::ios::binary) << text;
        return slashed(path);
    }

    ProgramRun write(const fs::path& folder, const std::string& signKey) {
        return runCli({"write", "--host", device_.hostText(), "--device", "d", "--operator",
                       "Ann Example", "--records", slashed(folder), "--sign-key", signKey,
                       slashed(keys_ / "cal.csv")});
    }

    // verify --json with the allowed signers: its status and each record's
    // signature.
    std::map<std::string, Signed> verify(const fs::path& folder, const std::string& signers,
                                         int& status) {
        const ProgramRun run =
            runCli({"verify", "--allowed-signers", signers, "--json", slashed(folder)});
        status = run.exitStatus;
        std::map<std::string, Signed> records;
        const nlohmann::json report = readJson(run.out);
        for (const nlohmann::json& record : report.at("signatures")) {
            records[record.at("file").get<std::string>()] = {
                record.at("signature").get<std::string>(),
                record.at("signer").is_null() ? "" : record.at("signer").get<std::string>(),
                record.at("operator").get<std::string>()};
        }
        return records;
    }

    // The folder's records, device's and summaries alike, of the run that
    // holds place `place` of their chains.
    static std::vector<std::string> ofRun(const fs::path& folder, std::uint64_t place) {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            const std::string name = utf8(entry.path().filename());
            if (name.ends_with(".json") &&
                readJson(contentOf(entry.path())).at("chain").at("sequence") == place) {
                names.push_back(name);
            }
        }
        EXPECT_EQ(names.size(), 2u);
        return names;
    }

    SimulatedDevice device_;
    fs::path keys_;
};

TEST_F(Signatures, EachRecordIsNamedGoodUnknownOrUnsigned) {
    const std::string ann = key("ann");
    const std::string eve = key("eve");
    const std::string signers = allowed({{"ann@lab.example", ann}});
    const fs::path folder = freshRecordsFolder("signed");
    const ProgramRun good = write(folder, ann);
    EXPECT_EQ(good.exitStatus, 0) << good.err;
    EXPECT_EQ(write(folder, eve).exitStatus, 0);
    // A key that cannot sign: the record is written all the same.
    const std::string missing = slashed(keys_ / "no-such-key");
    const ProgramRun unsignedRun = write(folder, missing);
    EXPECT_EQ(unsignedRun.exitStatus, 13) << unsignedRun.err;
    EXPECT_NE(unsignedRun.err.find("cannot sign the record " + slashed(folder) + "/d-"),
              std::string::npos)
        << unsignedRun.err;
    EXPECT_NE(unsignedRun.err.find("with " + missing + ": "), std::string::npos) << unsignedRun.err;
    EXPECT_NE(unsignedRun.err.find("no-such-key"), std::string::npos) << unsignedRun.err;
    EXPECT_EQ(unsignedRun.lastLine(), "Tarnwick");

    int status = -1;
    const std::map<std::string, Signed> records = verify(folder, signers, status);
    EXPECT_EQ(status, 12);
    ASSERT_EQ(records.size(), 6u);
    const std::vector<std::pair<std::uint64_t, Signed>> expected = {
        {1, {"good", "ann@lab.example", "Ann Example"}},
        {2, {"unknown-signer", "", "Ann Example"}},
        {3, {"unsigned", "", "Ann Example"}},
    };
    for (const auto& [place, signature] : expected) {
        for (const std::string& name : ofRun(folder, place)) {
            SCOPED_TRACE(name);
            const Signed& found = records.at(name);
            EXPECT_EQ(found.signature, signature.signature);
            EXPECT_EQ(found.signer, signature.signer);
            EXPECT_EQ(found.operatorName, signature.operatorName);
        }
    }
    ProgramRun text = runCli({"verify", "--allowed-signers", signers, slashed(folder)});
    std::erase(text.out, '\r');
    EXPECT_NE(text.out.find(": signed by ann@lab.example, operator Ann Example\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find(": signed by a key no allowed signer holds: "), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find(": unsigned\n"), std::string::npos) << text.out;
    // The chains hold whoever signed.
    EXPECT_EQ(runCli({"verify", slashed(folder)}).exitStatus, 0);
    // An allowed signers file that cannot be read makes no signer unknown.
    const ProgramRun unread =
        runCli({"verify", "--allowed-signers", slashed(keys_ / "no-such-list"), slashed(folder)});
    EXPECT_EQ(unread.exitStatus, 1);
    EXPECT_NE(unread.err.find("cannot read the allowed signers "), std::string::npos) << unread.err;
    EXPECT_EQ(device_.waitForWrites(3).size(), 3u);
}

// The certificates name who signed each record, as verify finds it, and say
// so when a signature is a stranger's or another record's.
TEST_F(Signatures, TheReportNamesEachCertificatesSigner) {
    const std::string ann = key("ann");
    const std::string eve = key("eve");
    const std::string signers = allowed({{"ann@lab.example", ann}});
    const fs::path folder = freshRecordsFolder("report-signed");
    ASSERT_EQ(write(folder, ann).exitStatus, 0);
    ASSERT_EQ(write(folder, eve).exitStatus, 0);
    const auto deviceRecordOf = [&](std::uint64_t place) {
        for (const std::string& name : ofRun(folder, place)) {
            if (name.starts_with("d-")) {
                return folder / fs::u8path(name);
            }
        }
        return fs::path();
    };
    const auto report = [&] {
        const ProgramRun run = runCli({"report", "--allowed-signers", signers, slashed(folder)});
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        return run.out;
    };
    const std::string first = report();
    EXPECT_NE(first.find("Signed by ann@lab.example, checked against"), std::string::npos);
    EXPECT_NE(first.find("was made by a key that no allowed signer holds"), std::string::npos);
    // Ann's signature of the first record laid beside the second.
    fs::path annsRecord = deviceRecordOf(1);
    fs::path evesRecord = deviceRecordOf(2);
    fs::remove(evesRecord.string() + ".sig");
    fs::copy_file(annsRecord.string() + ".sig", evesRecord.string() + ".sig");
    const std::string swapped = report();
    EXPECT_NE(swapped.find("Signed by ann@lab.example, checked against"), std::string::npos);
    EXPECT_NE(swapped.find("does not hold for this record"), std::string::npos);
    EXPECT_EQ(swapped.find("no allowed signer holds"), std::string::npos);
}

// A fleet keeps its records when they cannot be signed, and exits 13 only
// where its devices would have exited 0.
TEST_F(Signatures, AFleetsRecordsThatCannotBeSignedAreKeptAndSaidSo) {
    SimulatedDevice refusing({"--fail", "2=7"});
    const std::string missing = slashed(keys_ / "no-such-key");
    const struct {
        const char* name;
        const SimulatedDevice& device;
        int status;
    } cases[] = {{"written", device_, 13}, {"refused", refusing, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = keys_ / c.name;
        fs::create_directories(folder);
        std::ofstream(keys_ / "fleet.csv", std::ios::binary)
            << oneDeviceFleet(c.device.hostText(), slashed(keys_ / "cal.csv"));
        const ProgramRun fleet = runCli({"write", "--fleet", slashed(keys_ / "fleet.csv"),
                                         "--records", slashed(folder), "--sign-key", missing});
        EXPECT_EQ(fleet.exitStatus, c.status) << fleet.err;
        // The device's record and the run's summary, each unsigned and said so.
        std::size_t records = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            EXPECT_FALSE(name.ends_with(".sig")) << name;
            if (name.ends_with(".json")) {
                ++records;
                EXPECT_NE(fleet.err.find("cannot sign the record " + slashed(folder) + "/" + name),
                          std::string::npos)
                    << fleet.err;
            }
        }
        EXPECT_EQ(records, 2u);
    }
}

TEST_F(Signatures, ASignatureSwappedBetweenTwoRecordsIsWrong) {
    const std::string ann = key("ann");
    const std::string signers = allowed({{"ann@lab.example", ann}});
    const fs::path folder = freshRecordsFolder("signed-swapped");
    ASSERT_EQ(write(folder, ann).exitStatus, 0);
    // A fleet's records are signed as a single write's are.
    std::ofstream(keys_ / "fleet.csv", std::ios::binary)
        << oneDeviceFleet(device_.hostText(), slashed(keys_ / "cal.csv"));
    const ProgramRun fleet = runCli({"write", "--fleet", slashed(keys_ / "fleet.csv"), "--records",
                                     slashed(folder), "--sign-key", ann});
    ASSERT_EQ(fleet.exitStatus, 0) << fleet.err;
    int status = -1;
    EXPECT_EQ(verify(folder, signers, status).size(), 4u);
    EXPECT_EQ(status, 0);
    std::vector<std::string> swapped;
    for (std::uint64_t place : {1u, 2u}) {
        for (const std::string& name : ofRun(folder, place)) {
            if (name.starts_with("d-")) {
                swapped.push_back(name);
            }
        }
    }
    ASSERT_EQ(swapped.size(), 2u);
    const fs::path first = folder / (swapped[0] + ".sig");
    const fs::path second = folder / (swapped[1] + ".sig");
    const std::string kept = contentOf(first);
    std::ofstream(first, std::ios::binary) << contentOf(second);
    std::ofstream(second, std::ios::binary) << kept;
    const std::map<std::string, Signed> records = verify(folder, signers, status);
    EXPECT_EQ(status, 12);
    for (const std::string& name : swapped) {
        EXPECT_EQ(records.at(name).signature, "wrongly-signed") << name;
    }
    for (const auto& [name, record] : records) {
        if (name.starts_with("summary-")) {
            EXPECT_EQ(record.signature, "good") << name;
        }
    }
}

#if !defined(_WIN32)
// The private key only in an agent of the test's own, started and ended by
// its pid: --sign-key names the public key, as with a key on a token.
TEST_F(Signatures, AKeyHeldInAnAgentSigns) {
    const std::string ann = key("ann");
    const std::string signers = allowed({{"ann@lab.example", ann}});
    const std::string socket = slashed(keys_ / "agent.socket");
    std::vector<std::string> words = {"ssh-agent", "-D", "-a", socket};
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t agent = -1;
    ASSERT_EQ(posix_spawn(&agent, SSH_AGENT_PATH, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!fs::exists(socket) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    setEnvironment("SSH_AUTH_SOCK", socket);
    const platform::ProgramRun added = platform::runProgram(SSH_ADD_PATH, {"-q", ann});
    EXPECT_EQ(added.exitStatus, 0) << added.output;
    fs::remove(fs::u8path(ann));

    const fs::path folder = freshRecordsFolder("signed-agent");
    const ProgramRun run = write(folder, ann + ".pub");
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    int status = -1;
    const std::map<std::string, Signed> records = verify(folder, signers, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(records.size(), 2u);
    for (const auto& [name, record] : records) {
        EXPECT_EQ(record.signer, "ann@lab.example") << name;
    }

    setEnvironment("SSH_AUTH_SOCK", std::nullopt);
    ::kill(agent, SIGTERM);
    int ended = 0;
    EXPECT_EQ(::waitpid(agent, &ended, 0), agent);
}
#endif

} // namespace
} // namespace tarnwick
