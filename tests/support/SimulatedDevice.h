// Test fixtures around quorvix-sim, the one way a test or a benchmark starts a
// simulated device: a device running on a free loopback port for the length
// of a test, and a one-shot run of the program for testing its command line.
// On Windows, under Wine, it is the Linux quorvix-sim, run through
// device-leash; the members are the same on both platforms except where noted.
//
// The device's standard output is normally read on a thread of the fixture's
// own, so that writes() and waitForWrites() see every line as it comes. A
// test of the device itself can instead keep the output for itself
// (`DeviceSetup::testReadsOutput`) and read it only when it chooses, to play a
// reader who stops reading; it can also give the device a descriptor limit of
// its own or a smaller output pipe. A benchmark sends the output to a file
// instead (`DeviceSetup::outputToFile`). These set-ups need Linux: under Wine
// the device's pipes and limits are the leash's, which keeps reading, and the
// constructor refuses them. What the device's process holds, and what only
// Linux offers, is the system's (DeviceProcess.h in its folder).
#pragma once

#include "DeviceProcess.h"
#include "RangeTable.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tarnwick {

// How the device process is set up, beyond its command line.
struct DeviceSetup {
    // Soft and hard RLIMIT_NOFILE of the device; none keeps this process's.
    std::optional<unsigned long> descriptorLimit;
    // Room in the standard output pipe in bytes; 0 keeps the system's default.
    int outputPipeBytes = 0;
    // The test reads standard output itself, through readLines(); writes()
    // then stays empty.
    bool testReadsOutput = false;
    // Standard output goes to an unlinked temporary file that nobody reads,
    // so that no thread of this process wakes for the device's lines: for
    // the benchmarks, where that would be noise in the figures measured.
    // writes() then stays empty.
    bool outputToFile = false;

    static DeviceSetup withOutputToFile() {
        DeviceSetup setup;
        setup.outputToFile = true;
        return setup;
    }
};

class SimulatedDevice : public DeviceProcess {
public:
    // A few seconds: the device starts in milliseconds, and a stop that takes
    // longer than this has hung.
    static constexpr std::chrono::milliseconds StopTimeout{5000};

    // Starts quorvix-sim --listen 127.0.0.1:0 <extraArgs> and waits for its
    // listening line. Throws std::runtime_error when it does not come.
    explicit SimulatedDevice(std::vector<std::string> extraArgs = {},
                             const DeviceSetup& setup = {});
    // Stops the device if it still runs.
    ~SimulatedDevice();
    SimulatedDevice(const SimulatedDevice&) = delete;
    SimulatedDevice& operator=(const SimulatedDevice&) = delete;

    std::uint16_t port() const { return port_; }
    // Where the device listens, as ConnectA takes it: "127.0.0.1:<port>"
    // (or "[::1]:<port>" and the like when --listen was given).
    std::string hostText() const { return hostText_; }

    // All write lines printed so far, in order (the listening line excluded).
    std::vector<std::string> writes();
    // Waits until at least `count` write lines have arrived or `timeout` has
    // passed; returns all lines so far.
    std::vector<std::string>
    waitForWrites(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Forgets the write lines received so far, for runs too long to keep them.
    void clearWrites();

    // Lines the device printed on standard error so far; they are shown on
    // the test's own standard error as well. After stop(), every line.
    std::vector<std::string> errorLines();

    // The device's resident memory, 0 once it has ended.
    std::size_t residentKiB() const;

    // Sends `signal` and waits for the device to end, with SIGKILL once
    // `timeout` has passed. Returns its exit status, or 128 + the signal that
    // ended it (128 + SIGKILL after the timeout). Later calls return the same.
    // Afterwards writes() and errorLines() hold every line the device printed.
    int stop(int signal = SIGTERM, std::chrono::milliseconds timeout = StopTimeout);

    // The line quorvix-sim prints for one answered write.
    static std::string writeLine(int range, double scale, double offset, std::uint32_t result = 0);
    // The lines of an Update from an untouched window (scale 1, offset 0) that
    // got as far as range `count` - 1.
    static std::vector<std::string> untouchedWrites(int count = RangeCount);

private:
    // Takes the port and host text from a "listening on HOST:PORT" line, the
    // only place that reads it; false if `line` is not one. Under mutex_.
    bool takeListeningLine(std::string_view line);
    // One line of standard output, from the platform's reader: the listening
    // line first, then the write lines.
    void takeOutputLine(std::string line);
    // One line of standard error, from the platform's reader.
    void takeErrorLine(std::string line);
    // The platform's reader has met the end of standard output.
    void outputEnded();
    // Waits up to `timeout` for the listening line from the reader thread.
    bool waitUntilListening(std::chrono::milliseconds timeout);
    // Stops the device that did not listen and says so, with `command`.
    [[noreturn]] void failToStart(const std::string& command);

    int exitStatus_ = -1;
    std::uint16_t port_ = 0;
    std::string hostText_;
    std::thread reader_;
    std::thread errorReader_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool listening_ = false;
    bool outputClosed_ = false;
    std::vector<std::string> writes_;
    std::vector<std::string> errorLines_;
};

// One complete run of quorvix-sim, for its command line.
struct SimulatorRun {
    int exitStatus = -1; // or 128 + signal
    std::string out;
    std::string err;
};

// Runs quorvix-sim with `args` until it ends; kills it after `timeout`. Under
// Wine through device-leash, which ends a last line without a newline with one.
SimulatorRun runSimulator(const std::vector<std::string>& args,
                          std::chrono::milliseconds timeout = std::chrono::seconds(5));

} // namespace tarnwick
