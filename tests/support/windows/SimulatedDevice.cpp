// SimulatedDevice for a Windows test under Wine: the Linux quorvix-sim, started
// through device-leash (DeviceLeash.cpp). Wine starts a Linux program but hands
// it no pipe and no way back to signal it; it does hand it a socket. So the
// test gives the leash one end of a loopback connection as standard input and
// output, reads the device's tagged lines from the other end, and closes it to
// stop the device.
#include "SimulatedDevice.h"

#include "DeviceTimes.h"
#include "LoopbackSocket.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <windows.h>
#include <winsock2.h>

namespace tarnwick {

namespace {

// Time for the leash and the device to start and report the port, with room
// for Wine and a machine busy with builds, and an emulated machine's slowdown.
const std::chrono::milliseconds StartTimeout = std::chrono::seconds(10) * emulationSlowdown();
// Once asked to stop, the leash waits 5 s for the device before killing it;
// an answer to "memory" comes at once.
const std::chrono::milliseconds LeashTimeout =
    std::chrono::milliseconds(10000) * emulationSlowdown();
// Linux's SIGKILL, which the leash sends on the test's behalf.
constexpr int LinuxKill = 9;

std::string socketError(std::string_view what) {
    return std::string(what) + ": Winsock error " + std::to_string(WSAGetLastError());
}

void startWinsock() {
    if (tarnwick::platform::startSockets().status != 0) {
        throw std::runtime_error("WSAStartup failed");
    }
}

// Two connected loopback sockets: the test's end and the leash's end.
std::pair<SOCKET, SOCKET> connectedPair() {
    std::uint16_t port = 0;
    const SOCKET listener = bindLoopbackPort(port);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    SOCKET mine = INVALID_SOCKET;
    SOCKET theirs = INVALID_SOCKET;
    if (listener != INVALID_SOCKET && listen(listener, 1) == 0) {
        mine = openTestSocket();
        if (mine != INVALID_SOCKET &&
            connect(mine, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            theirs = acceptTestConnection(listener);
        }
    }
    const std::string failure = socketError("no loopback connection for device-leash");
    closesocket(listener);
    if (theirs == INVALID_SOCKET) {
        closesocket(mine);
        throw std::runtime_error(failure);
    }
    // Only the leash is meant to have the other end.
    SetHandleInformation(reinterpret_cast<HANDLE>(mine), HANDLE_FLAG_INHERIT, 0);
    return {mine, theirs};
}

// One argument as the C run time splits a command line again.
std::string quoted(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
        return argument;
    }
    std::string text = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        text.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        text += c;
    }
    text.append(2 * backslashes, '\\');
    return text + '"';
}

// Starts device-leash with quorvix-sim and `args`; returns the test's end of
// its connection, and the command line in `command`.
SOCKET startLeash(const std::vector<std::string>& args, std::string& command) {
    startWinsock();
    const auto [mine, theirs] = connectedPair();
    command = quoted(DEVICE_LEASH_PATH) + ' ' + quoted(QUORVIX_SIM_PATH);
    for (const std::string& argument : args) {
        command += ' ' + quoted(argument);
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = reinterpret_cast<HANDLE>(theirs);
    startup.hStdOutput = reinterpret_cast<HANDLE>(theirs);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    const DWORD error = GetLastError();
    closesocket(theirs);
    if (!started) {
        closesocket(mine);
        throw std::runtime_error("cannot start " + command + ": error " + std::to_string(error));
    }
    // For a Linux program Wine reports success without filling in `process`:
    // its handles are whatever lay on Wine's stack, often a live handle of
    // ours such as `mine`, so they are never closed.
    return mine;
}

// Cuts what came from the leash into its tagged lines, each to `onLine`.
template <typename OnLine> void splitTagged(std::string& pending, OnLine onLine) {
    std::size_t start = 0;
    for (std::size_t newline; (newline = pending.find('\n', start)) != std::string::npos;
         start = newline + 1) {
        const std::string_view line(pending.data() + start, newline - start);
        const std::size_t space = line.find(' ');
        onLine(line.substr(0, space),
               std::string(space == std::string_view::npos ? "" : line.substr(space + 1)));
    }
    pending.erase(0, start);
}

// Asks the leash to end the device with `signal` and stops sending: the leash
// stops the device when this end closes for sending.
void askToStop(SOCKET socket, int signal) {
    const std::string request = "signal " + std::to_string(signal) + '\n';
    send(socket, request.data(), static_cast<int>(request.size()), 0);
    shutdown(socket, SD_SEND);
}

} // namespace

SimulatedDevice::SimulatedDevice(std::vector<std::string> extraArgs, const DeviceSetup& setup) {
    if (setup.descriptorLimit || setup.outputPipeBytes != 0 || setup.testReadsOutput ||
        setup.outputToFile) {
        throw std::invalid_argument("a device set-up beyond its command line needs Linux");
    }
    std::vector<std::string> args{"--listen", "127.0.0.1:0"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::string command;
    leash_ = startLeash(args, command);
    reader_ = std::thread([this] {
        const auto socket = static_cast<SOCKET>(leash_);
        std::string pending;
        char buffer[4096];
        for (int n; (n = recv(socket, buffer, sizeof buffer, 0)) > 0;) {
            pending.append(buffer, static_cast<std::size_t>(n));
            splitTagged(pending, [this](std::string_view tag, std::string text) {
                if (tag == "out") {
                    takeOutputLine(std::move(text));
                } else if (tag == "err") {
                    // Still the test's to see, as if the device wrote there itself.
                    std::fprintf(stderr, "%s\n", text.c_str());
                    takeErrorLine(std::move(text));
                } else {
                    const std::lock_guard lock(mutex_);
                    if (tag == "exit") {
                        std::from_chars(text.data(), text.data() + text.size(), exitStatus_);
                    } else if (tag == "memory") {
                        std::from_chars(text.data(), text.data() + text.size(), memoryKiB_);
                        ++memoryAnswers_;
                    }
                    changed_.notify_all();
                }
            });
        }
        outputEnded();
    });
    if (!waitUntilListening(StartTimeout)) {
        failToStart(command);
    }
}

std::size_t SimulatedDevice::residentKiB() const {
    std::unique_lock lock(mutex_);
    if (stopped_ || outputClosed_) {
        return 0;
    }
    const std::size_t answers = memoryAnswers_;
    constexpr std::string_view Request = "memory\n";
    send(static_cast<SOCKET>(leash_), Request.data(), static_cast<int>(Request.size()), 0);
    const bool answered = changed_.wait_for(lock, LeashTimeout, [&] {
        return memoryAnswers_ > answers || outputClosed_;
    }) && memoryAnswers_ > answers;
    return answered ? memoryKiB_ : 0;
}

int SimulatedDevice::stop(int signal, std::chrono::milliseconds timeout) {
    if (!stopped_) {
        stopped_ = true;
        const auto socket = static_cast<SOCKET>(leash_);
        askToStop(socket, signal);
        {
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, timeout, [this] { return outputClosed_; });
        }
        // A leash that did not answer in time: closing ends the reader's wait.
        closesocket(socket);
        if (reader_.joinable()) {
            reader_.join();
        }
    }
    const std::lock_guard lock(mutex_);
    return exitStatus_;
}

SimulatorRun runSimulator(const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
    std::string command;
    const SOCKET socket = startLeash(args, command);
    SimulatorRun run;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool killed = false;
    std::string pending;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 && !killed) {
            // Past the deadline the program is killed: a hang shows as 128 + SIGKILL.
            askToStop(socket, LinuxKill);
            killed = true;
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(socket, &readable);
        const long long waitMs = killed ? LeashTimeout.count() : left.count();
        timeval wait{static_cast<long>(waitMs / 1000), static_cast<long>(waitMs % 1000 * 1000)};
        const int ready = select(0, &readable, nullptr, nullptr, &wait);
        if (ready == 0 && killed) {
            break; // a leash that does not end even so
        }
        if (ready <= 0) {
            continue;
        }
        char buffer[4096];
        const int n = recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0) {
            break;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        splitTagged(pending, [&run](std::string_view tag, const std::string& text) {
            if (tag == "out") {
                run.out += text + '\n';
            } else if (tag == "err") {
                run.err += text + '\n';
            } else if (tag == "exit") {
                std::from_chars(text.data(), text.data() + text.size(), run.exitStatus);
            }
        });
    }
    closesocket(socket);
    return run;
}

} // namespace tarnwick
