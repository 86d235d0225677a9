// The simulated device under load: many clients writing at once, while others
// send it garbage, and not one write lost or garbled.
#include "ProcessResources.h"
#include "QuorvixLibrary.h"
#include "QuorvixWire.h"
#include "RawWireClient.h"
#include "SimulatedDevice.h"

#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tarnwick {
namespace {

constexpr int Clients = 50;
constexpr int Rounds = 1000;
// The sanitizers look for memory errors, which fifty clients at once bring out
// in a tenth of the rounds. At the full 400,000 writes, every call costing
// several times as much, a loaded two-core machine lets replies outrun the
// library's time-out; the other builds run the full load.
constexpr int SanitizedRounds = 100;
constexpr int Ranges = 8;
constexpr int Disturbers = 4;

// Every write of the run gets its own value, so each line names exactly one.
double scaleOf(int client, int round, int range) {
    return 1.0 + client * 1e-3 + round * 1e-7 + range * 1e-11;
}
double offsetOf(int client, int round, int range) {
    return -scaleOf(client, round, range);
}

// A raw connection that sends what no library would: the device must drop it
// and carry on serving everyone else.
void disturb(std::uint16_t port, int kind) {
    std::vector<std::uint8_t> bytes;
    switch (kind % 3) {
    case 0: // a request-sized message with the wrong magic
        bytes.assign(quorvix::wire::RequestSize, 0x5a);
        break;
    case 1: // far more than any request
        bytes.assign(64 * 1024, 0xff);
        break;
    default: // a request cut short, then gone
        const auto request = quorvix::wire::encodeRequest({3, 1.0, 0.0});
        bytes.assign(request.begin(), request.begin() + 10);
        break;
    }
    try {
        RawWireClient client(port);
        // The device may hang up before it has read everything: that is what
        // it should do, so a short send is no failure here.
        [[maybe_unused]] const bool sent = client.trySend(bytes);
    } catch (const std::runtime_error&) {
        // Under this load the device's backlog may be full for a moment; that
        // disturbance then does not happen, and the writers are what is checked.
    }
}

struct ParsedLine {
    int range = -1;
    std::uint64_t scale = 0;
    std::uint64_t offset = 0;
    std::uint32_t result = 1;
};

// Parses "range=R scale=HEX16 offset=HEX16 result=CODE", or a stored line
// "quorvix-sim: stored range=R scale=HEX16 offset=HEX16"; false if garbled.
bool parseLine(std::string_view line, ParsedLine& parsed, bool stored = false) {
    const auto field = [&](std::string_view name, auto& value, int base, std::size_t width) {
        if (!line.starts_with(name)) {
            return false;
        }
        line.remove_prefix(name.size());
        const auto end = line.find(' ');
        const auto text = line.substr(0, end);
        if (width != 0 && text.size() != width) {
            return false;
        }
        const auto [rest, error] =
            std::from_chars(text.data(), text.data() + text.size(), value, base);
        if (error != std::errc() || rest != text.data() + text.size()) {
            return false;
        }
        line.remove_prefix(end == std::string_view::npos ? line.size() : end + 1);
        return true;
    };
    if (stored) {
        constexpr std::string_view Prefix = "quorvix-sim: stored ";
        if (!line.starts_with(Prefix)) {
            return false;
        }
        line.remove_prefix(Prefix.size());
        parsed.result = 0;
        return field("range=", parsed.range, 10, 1) && field("scale=", parsed.scale, 16, 16) &&
               field("offset=", parsed.offset, 16, 16) && line.empty();
    }
    return field("range=", parsed.range, 10, 1) && field("scale=", parsed.scale, 16, 16) &&
           field("offset=", parsed.offset, 16, 16) && field("result=", parsed.result, 10, 0) &&
           line.empty();
}

TEST(SimulatorLoad, FiftyClientsAtOnceLoseAndGarbleNothing) {
    const int rounds = addressSanitizerBuild() ? SanitizedRounds : Rounds;
    SimulatedDevice device({"--print-stored"});
    const std::string host = device.hostText();

    std::atomic<int> failedCalls = 0;
    std::atomic<int> failedConnects = 0;
    std::atomic<bool> writing = true;
    std::vector<std::thread> threads;
    for (int client = 0; client < Clients; ++client) {
        threads.emplace_back([&, client] {
            const std::uint32_t handle = ConnectA(host.c_str(), 0);
            if (handle == 0) {
                ++failedConnects;
                return;
            }
            for (int round = 0; round < rounds; ++round) {
                for (int range = 0; range < Ranges; ++range) {
                    if (ADC_SetRangeCal(handle, range, scaleOf(client, round, range),
                                        offsetOf(client, round, range)) != 0) {
                        ++failedCalls;
                    }
                }
            }
            Disconnect(handle);
        });
    }
    std::vector<std::thread> disturbers;
    for (int d = 0; d < Disturbers; ++d) {
        disturbers.emplace_back([&, d] {
            for (int kind = d; writing; ++kind) {
                disturb(device.port(), kind);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    writing = false;
    for (auto& thread : disturbers) {
        thread.join();
    }
    ASSERT_EQ(device.stop(), 0);

    EXPECT_EQ(failedConnects.load(), 0);
    EXPECT_EQ(failedCalls.load(), 0);

    // Every write answered exactly once, with the values sent, and the last
    // write of each range is what the device holds.
    const std::vector<std::string> lines = device.writes();
    ASSERT_EQ(lines.size(), std::size_t(Clients) * rounds * Ranges);
    std::map<std::pair<std::uint64_t, std::uint64_t>, int> seen;
    std::array<ParsedLine, Ranges> last{};
    int garbled = 0;
    for (const std::string& line : lines) {
        ParsedLine parsed;
        if (!parseLine(line, parsed) || parsed.result != 0) {
            ++garbled;
            continue;
        }
        ++seen[{parsed.scale, parsed.offset}];
        last.at(static_cast<std::size_t>(parsed.range)) = parsed;
    }
    EXPECT_EQ(garbled, 0);
    int missing = 0;
    for (int client = 0; client < Clients; ++client) {
        for (int round = 0; round < rounds; ++round) {
            for (int range = 0; range < Ranges; ++range) {
                const auto key =
                    std::pair{std::bit_cast<std::uint64_t>(scaleOf(client, round, range)),
                              std::bit_cast<std::uint64_t>(offsetOf(client, round, range))};
                const auto found = seen.find(key);
                missing += found == seen.end() || found->second != 1;
            }
        }
    }
    EXPECT_EQ(missing, 0);

    int storedRanges = 0;
    for (const std::string& line : device.errorLines()) {
        ParsedLine stored;
        if (!parseLine(line, stored, true)) {
            continue;
        }
        ++storedRanges;
        const ParsedLine& expected = last.at(static_cast<std::size_t>(stored.range));
        EXPECT_EQ(stored.scale, expected.scale) << "range " << stored.range;
        EXPECT_EQ(stored.offset, expected.offset) << "range " << stored.range;
    }
    EXPECT_EQ(storedRanges, Ranges);
}

} // namespace
} // namespace tarnwick
