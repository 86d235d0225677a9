// What a device may be called and which hosts reach one device: the rules
// that a fleet file and --device are held to before any device is touched,
// and the records folder, tried before any device as well.
#include "DeviceName.h"
#include "ProgramRun.h"
#include "ReadJson.h"
#include "SameDevice.h"
#include "SimulatedDevice.h"

#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <map>

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

const std::string Calibration = "range,scale,offset\n3,1.5,0\n";

std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        // The folder's lock is the program's, not a record.
        if (!utf8(entry.path().filename()).starts_with('.')) {
            names.push_back(utf8(entry.path().filename()));
        }
    }
    return names;
}

std::string withoutCr(std::string text) {
    std::erase(text, '\r');
    return text;
}

TEST(DeviceName, NamesThatEverySystemHoldsAreTakenAndOthersRefused) {
    const std::string longest(DeviceNameLimit, 'n');
    // Two bytes of UTF-8 each: the limit counts bytes.
    std::string wide;
    while (wide.size() < DeviceNameLimit) {
        wide += "\xC3\xA9";
    }
    for (const std::string& name :
         {std::string("bench-2"), std::string("NULL"), std::string("CONSOLE"), std::string("COM10"),
          std::string("LPT"), std::string("AUX-7"), std::string("nul_x"), std::string("x.NUL"),
          std::string(".hidden"), std::string("unit 4.b"), std::string("\xCE\xA9-7"), longest,
          wide}) {
        EXPECT_EQ(deviceNameFault(name), std::nullopt) << name;
    }
    const std::map<std::string, std::string> refused = {
        {"", "is empty"},
        {"bench/2", "holds a path separator"},
        {"bench\\2", "holds a path separator"},
        {"a\tb", "holds a control character"},
        {"a\x7F", "holds a control character"},
        {"a\xC2\x85", "holds a control character"},
        {"bench.", "ends in a dot"},
        {"bench ", "ends in a space"},
        {"NUL", "is a name Windows keeps for a device"},
        {"nul", "is a name Windows keeps for a device"},
        {"NUL.x", "is a name Windows keeps for a device"},
        {"NUL.bench-2", "is a name Windows keeps for a device"},
        {"com1.txt", "is a name Windows keeps for a device"},
        {"AUX.7", "is a name Windows keeps for a device"},
        {"Con.x", "is a name Windows keeps for a device"},
        {"PRN", "is a name Windows keeps for a device"},
        {"lpt9.tar.gz", "is a name Windows keeps for a device"},
        {"COM0", "is a name Windows keeps for a device"},
        {"COM\xC2\xB9", "is a name Windows keeps for a device"},
        {"CONOUT$", "is a name Windows keeps for a device"},
        {"NUL .x", "is a name Windows keeps for a device"},
        {longest + "n", "is 201 bytes long, more than 200"},
        {wide + "\xC3\xA9", "is 202 bytes long, more than 200"},
    };
    for (const auto& [name, fault] : refused) {
        EXPECT_EQ(deviceNameFault(name), fault) << name;
    }
}

// A wrong --device is wrong usage: nothing is sent and no record is made.
TEST(DeviceName, AWrongDeviceNameIsWrongUsageBeforeAnyDevice) {
    SimulatedDevice device;
    const TemporaryFile file("device names.csv", Calibration);
    const fs::path folder = freshRecordsFolder("device-names-refused");
    for (const std::string& name :
         {std::string("NUL.x"), std::string("CON.x"), std::string("COM1.x"), std::string("AUX.7"),
          std::string("LPT1.txt"), std::string("nul"), std::string("a/b"), std::string("bench."),
          std::string(DeviceNameLimit + 1, 'n')}) {
        SCOPED_TRACE(name);
        const ProgramRun run = runCli({"write", "--host", device.hostText(), "--device", name,
                                       "--records", utf8(folder), file.path()});
        EXPECT_EQ(run.exitStatus, 64);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(withoutCr(run.err).starts_with("tarnwick-cli: --device \"" + name + "\" "))
            << run.err;
    }
    // Without --device the host names the record, by the same rule; it is not
    // looked up.
    const ProgramRun hostNamed =
        runCli({"write", "--host", "nul.bench:1", "--records", utf8(folder), file.path()});
    EXPECT_EQ(hostNamed.exitStatus, 64);
    EXPECT_EQ(withoutCr(hostNamed.err),
              "tarnwick-cli: without --device the record is named after the host, and "
              "\"nul.bench:1\" is a name Windows keeps for a device\n"
              "Try 'tarnwick-cli --help'.\n");
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{});
    device.stop();
    EXPECT_EQ(device.writes(), std::vector<std::string>{});
}

// The longest name allowed still names a record beside its summary, and the
// folder's probe leaves nothing behind.
TEST(DeviceName, TheLongestNameAllowedNamesItsRecord) {
    SimulatedDevice device;
    const TemporaryFile file("device names longest.csv", Calibration);
    const fs::path folder = freshRecordsFolder("device-names-longest");
    const std::string name = std::string(DeviceNameLimit - 2, 'n') + "\xC3\xA9";
    const ProgramRun run = runCli({"write", "--host", device.hostText(), "--device", name,
                                   "--records", utf8(folder), file.path()});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const std::vector<std::string> files = filesIn(folder);
    ASSERT_EQ(files.size(), 2u);
    const bool recordFirst = files[0].starts_with("nnn");
    const std::string& record = files[recordFirst ? 0 : 1];
    EXPECT_TRUE(files[recordFirst ? 1 : 0].starts_with("summary-")) << files[recordFirst ? 1 : 0];
    EXPECT_TRUE(record.starts_with(std::string(DeviceNameLimit - 2, 'n') + "__-")) << record;
    EXPECT_TRUE(record.ends_with("Z.json")) << record;
    EXPECT_EQ(readJson(contentOf(folder / fs::path(std::u8string(record.begin(), record.end()))))
                  .at("device"),
              name);
    device.stop();
    EXPECT_EQ(device.writes(), (std::vector<std::string>{SimulatedDevice::writeLine(3, 1.5, 0)}));
}

// A fleet file's bad name is the file's fault, at its line, for check and
// write alike.
TEST(DeviceName, AFleetWithANameSomeSystemCannotHoldSendsNothing) {
    SimulatedDevice device;
    const TemporaryFile file("device names fleet.csv", Calibration);
    for (const std::string& name :
         {std::string("NUL.bench-2"), std::string("com1.txt"), std::string("bench 2 "),
          std::string("rack\\4"), std::string(DeviceNameLimit + 1, 'n')}) {
        SCOPED_TRACE(name);
        const TemporaryFile fleet("device names fleet rows.csv",
                                  "device,host,file\nbench-1," + device.hostText() + "," +
                                      file.path() + "\n" + name + ",127.0.0.1:1," + file.path() +
                                      "\n");
        for (const char* command : {"check", "write"}) {
            const ProgramRun run = runCli({command, "--fleet", fleet.path()});
            EXPECT_EQ(run.exitStatus, 1) << command;
            EXPECT_EQ(run.out, "");
            EXPECT_TRUE(withoutCr(run.err).starts_with("tarnwick-cli: " + fleet.path() +
                                                       ":3: the device name \"" + name + "\" "))
                << run.err;
        }
    }
    device.stop();
    EXPECT_EQ(device.writes(), std::vector<std::string>{});
}

// A resolver that fails the test when called: numeric addresses need none.
const NameResolver NoLookup = [](const std::string& name) -> std::vector<std::string> {
    ADD_FAILURE() << "looked up " << name;
    return {};
};

bool sameDevice(const std::string& first, const std::string& second,
                const NameResolver& resolve = NoLookup) {
    return firstSharedDevice({first, second}, resolve, std::chrono::seconds(5)).has_value();
}

TEST(SameDevice, SpellingsOfOneAddressAreOneDeviceWithoutALookup) {
    struct Pair {
        const char* first;
        const char* second;
        bool same;
    };
    const std::vector<Pair> pairs = {
        {"127.0.0.1:9", "127.0.0.1:9", true},
        {"192.168.1.40", "192.168.1.40:47201", true},
        {"127.0.0.1:9", "[::ffff:127.0.0.1]:9", true},
        {"127.0.0.1:9", "[::FFFF:7F00:1]:9", true},
        {"[::1]:9", "[0:0:0:0:0:0:0:1]:9", true},
        {"[2001:DB8::A]", "[2001:db8:0::a]:47201", true},
        {"127.0.0.1:9", "127.0.0.1:10", false},
        {"127.0.0.1:9", "[::1]:9", false},
        {"127.0.0.1:9", "127.0.0.2:9", false},
        // Texts the library does not take: each stands for itself.
        {"127.1:9", "127.0.0.1:9", false},
        {"h x", "h x", true},
        {"h x", "H X", false},
    };
    for (const Pair& pair : pairs) {
        EXPECT_EQ(sameDevice(pair.first, pair.second), pair.same)
            << pair.first << " and " << pair.second;
    }
    const auto shared = firstSharedDevice(
        {"10.0.0.1", "10.0.0.2", "10.0.0.3:47201", "[::ffff:10.0.0.2]", "10.0.0.1"}, NoLookup,
        std::chrono::seconds(5));
    ASSERT_TRUE(shared.has_value());
    EXPECT_EQ(shared->first, 1u);
    EXPECT_EQ(shared->second, 3u);
}

TEST(SameDevice, NamesAreComparedByTheirAddressesAndTheirText) {
    const NameResolver resolve = [](const std::string& name) -> std::vector<std::string> {
        const std::map<std::string, std::vector<std::string>> known = {
            {"bench-a", {"10.0.0.5", "2001:db8::5"}},
            {"bench-b", {"2001:db8::5"}},
            {"bench-c", {"10.0.0.6"}},
        };
        const auto found = known.find(name);
        return found == known.end() ? std::vector<std::string>{} : found->second;
    };
    EXPECT_TRUE(sameDevice("bench-a:9", "bench-b:9", resolve));
    EXPECT_TRUE(sameDevice("bench-a:9", "[2001:DB8::5]:9", resolve));
    EXPECT_TRUE(sameDevice("10.0.0.5", "BENCH-A", resolve));
    EXPECT_FALSE(sameDevice("bench-a:9", "bench-b:10", resolve));
    EXPECT_FALSE(sameDevice("bench-a:9", "bench-c:9", resolve));
    // Not resolved: the same name in any case, with or without its final dot.
    EXPECT_TRUE(sameDevice("unknown.lab:9", "Unknown.LAB.:9", resolve));
    EXPECT_FALSE(sameDevice("unknown.lab:9", "other.lab:9", resolve));
}

// A lookup that has not answered when the bound passes is left to end on its
// own, and its name is compared by its text.
TEST(SameDevice, ANameNotResolvedWithinTheBoundIsComparedByItsText) {
    std::promise<void> gate;
    const std::shared_future<void> opened = gate.get_future().share();
    const NameResolver resolve = [opened](const std::string& name) -> std::vector<std::string> {
        if (name == "slow") {
            opened.wait();
        }
        return {"127.0.0.1"};
    };
    // fast answers at once and is 127.0.0.1; slow does not while the gate is
    // shut, and is only its text.
    const auto shared = firstSharedDevice({"127.0.0.1:9", "slow:9", "fast:9", "SLOW:9"}, resolve,
                                          std::chrono::seconds(1));
    const auto byText =
        firstSharedDevice({"slow:9", "127.0.0.1:9", "SLOW:9"}, resolve, std::chrono::seconds(0));
    gate.set_value();
    ASSERT_TRUE(shared.has_value());
    EXPECT_EQ(shared->first, 0u);
    EXPECT_EQ(shared->second, 2u);
    ASSERT_TRUE(byText.has_value());
    EXPECT_EQ(byText->first, 0u);
    EXPECT_EQ(byText->second, 2u);
}

// One device under two spellings of its address: refused before any device,
// with both lines named. Names are looked up on this machine only.
TEST(SameDevice, AFleetThatReachesOneDeviceTwiceSendsNothing) {
    SimulatedDevice device;
    const std::string port = std::to_string(device.port());
    const TemporaryFile file("same device.csv", Calibration);
    for (const std::string& alias : {"localhost:" + port, "LOCALHOST:" + port,
                                     "[::ffff:127.0.0.1]:" + port, "[::ffff:7f00:1]:" + port}) {
        SCOPED_TRACE(alias);
        const TemporaryFile fleet("same device fleet.csv",
                                  "device,host,file\nunitA,127.0.0.1:" + port + "," + file.path() +
                                      "\nunitB," + alias + "," + file.path() + "\n");
        for (const char* command : {"check", "write"}) {
            const ProgramRun run = runCli({command, "--fleet", fleet.path()});
            EXPECT_EQ(run.exitStatus, 1) << command;
            EXPECT_EQ(run.out, "");
            EXPECT_TRUE(withoutCr(run.err).starts_with(
                "tarnwick-cli: " + fleet.path() + ":3: host " + alias +
                " reaches the same device as 127.0.0.1:" + port +
                " (line 2); a device takes one connection at a time"))
                << run.err;
        }
    }
    device.stop();
    EXPECT_EQ(device.writes(), std::vector<std::string>{});
}

// Two devices, one named: each is written over a connection of its own.
TEST(SameDevice, DevicesOnDifferentPortsOfOneMachineAreWrittenEach) {
    SimulatedDevice first;
    SimulatedDevice second;
    const TemporaryFile file("two devices.csv", Calibration);
    const TemporaryFile fleet("two devices fleet.csv",
                              "device,host,file\nunitA," + first.hostText() + "," + file.path() +
                                  "\nunitB,localhost:" + std::to_string(second.port()) + "," +
                                  file.path() + "\n");
    const ProgramRun run = runCli({"write", "--fleet", fleet.path()});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    first.stop();
    second.stop();
    const std::vector<std::string> written = {SimulatedDevice::writeLine(3, 1.5, 0)};
    EXPECT_EQ(first.writes(), written);
    EXPECT_EQ(second.writes(), written);
}

// A folder that refuses new files whoever runs the program (root passes the
// permission bits): found before any device, on Windows as on Linux.
TEST(RecordsFolder, AFolderThatRefusesNewFilesStopsTheRunBeforeAnyDevice) {
    SimulatedDevice device;
    const TemporaryFile file("refusing folder.csv", Calibration);
    const TemporaryFile fleet("refusing folder fleet.csv",
                              oneDeviceFleet(device.hostText(), file.path()));
    const std::string folder = "/sys";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"write", "--host", device.hostText(), "--records", folder,
                                   file.path()},
          std::vector<std::string>{"write", "--fleet", fleet.path(), "--records", folder}}) {
        const ProgramRun run = runCli(args);
        EXPECT_EQ(run.exitStatus, 74);
        EXPECT_EQ(run.out, "");
        const std::string err = withoutCr(run.err);
        EXPECT_TRUE(err.starts_with("tarnwick-cli: cannot write records into /sys: ")) << err;
        EXPECT_TRUE(err.ends_with("; nothing was sent\n")) << err;
    }
    device.stop();
    EXPECT_EQ(device.writes(), std::vector<std::string>{});
}

} // namespace
} // namespace tarnwick
