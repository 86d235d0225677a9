// Test fixtures around quorvix-sim: a simulated device running on a free
// loopback port for the length of a test, and a one-shot run of the program
// for testing its command line.
#pragma once

#include "RangeTable.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace tarnwick {

class SimulatedDevice {
public:
    // Starts quorvix-sim --listen 127.0.0.1:0 <extraArgs> and waits for its
    // listening line. Throws std::runtime_error when it does not come.
    explicit SimulatedDevice(std::vector<std::string> extraArgs = {});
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
    // the test's own standard error as well.
    std::vector<std::string> errorLines();

    // Sends `signal` and waits for the device to end (SIGKILL if it takes
    // more than a few seconds). Returns its exit status, or 128 + the signal
    // that ended it. Later calls return the same. Afterwards writes() holds
    // every line the device printed.
    int stop(int signal = SIGTERM);

    // The line quorvix-sim prints for one answered write.
    static std::string writeLine(int range, double scale, double offset, std::uint32_t result = 0);
    // The lines of an Update from an untouched window (scale 1, offset 0) that
    // got as far as range `count` - 1.
    static std::vector<std::string> untouchedWrites(int count = RangeCount);

private:
    void readOutput(int fd);
    void readErrors(int fd);

    pid_t pid_ = -1;
#if defined(_WIN32)
    // Under Wine the device runs through device-leash (SimulatedDeviceWin32.cpp):
    // the test's end of the connection to it, a SOCKET, and its reader.
    std::uintptr_t leash_ = ~std::uintptr_t{0};
    bool stopped_ = false;
    void readLeash();
#endif
    int exitStatus_ = -1;
    std::uint16_t port_ = 0;
    std::string hostText_;
    std::thread reader_;
    std::thread errorReader_;
    std::mutex mutex_;
    std::condition_variable changed_;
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

// Runs quorvix-sim with `args` until it ends; kills it after `timeout`.
SimulatorRun runSimulator(const std::vector<std::string>& args,
                          std::chrono::milliseconds timeout = std::chrono::seconds(5));

} // namespace tarnwick
