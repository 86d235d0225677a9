// SimulatedDevice for a Windows test under Wine: the Linux quorvix-sim, started
// through device-leash (DeviceLeash.cpp). Wine starts a Linux program but hands
// it no pipe and no way back to signal it; it does hand it a socket. So the
// test gives the leash one end of a loopback connection as standard input and
// output, reads the device's tagged lines from the other end, and closes it to
// stop the device.
#include "SimulatedDevice.h"

#include <bit>
#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <windows.h>
#include <winsock2.h>

namespace tarnwick {

namespace {

constexpr std::string_view ListeningPrefix = "listening on ";
// Time for the leash and the device to start and report the port, with room
// for Wine and a machine busy with builds.
constexpr auto StartTimeout = std::chrono::seconds(10);
// Once asked to stop, the leash waits 5 s for the device before killing it.
constexpr auto StopTimeout = std::chrono::seconds(10);

std::string socketError(std::string_view what) {
    return std::string(what) + ": Winsock error " + std::to_string(WSAGetLastError());
}

void startWinsock() {
    static const bool started = [] {
        WSADATA data{};
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
            throw std::runtime_error("WSAStartup failed");
        }
        return true;
    }();
    (void)started;
}

// Two connected loopback sockets: the test's end and the leash's end.
std::pair<SOCKET, SOCKET> connectedPair() {
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    SOCKET mine = INVALID_SOCKET;
    SOCKET theirs = INVALID_SOCKET;
    if (listener != INVALID_SOCKET &&
        bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
        listen(listener, 1) == 0) {
        mine = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (mine != INVALID_SOCKET &&
            connect(mine, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            theirs = accept(listener, nullptr, nullptr);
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

} // namespace

SimulatedDevice::SimulatedDevice(std::vector<std::string> extraArgs, const DeviceSetup& setup) {
    // Under Wine the device's descriptors and pipes are the leash's, out of
    // reach of this process.
    if (setup.descriptorLimit || setup.outputPipeBytes != 0 || setup.testReadsOutput ||
        setup.outputToFile) {
        throw std::invalid_argument("a device set-up beyond its command line needs Linux");
    }
    std::vector<std::string> args{"--listen", "127.0.0.1:0"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    startWinsock();
    const auto [mine, theirs] = connectedPair();
    std::string command = quoted(DEVICE_LEASH_PATH) + ' ' + quoted(QUORVIX_SIM_PATH);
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
    // For a Linux program Wine gives no handles; close any that came.
    for (HANDLE handle : {process.hProcess, process.hThread}) {
        if (handle != nullptr) {
            CloseHandle(handle);
        }
    }
    leash_ = mine;
    reader_ = std::thread([this] { readLeash(); });

    bool ready = false;
    {
        std::unique_lock lock(mutex_);
        ready = changed_.wait_for(lock, StartTimeout, [this] {
            return listening_ || outputClosed_;
        }) && listening_;
    }
    if (!ready) {
        const int status = stop();
        throw std::runtime_error(command + " did not start listening (exit status " +
                                 std::to_string(status) + ")");
    }
}

SimulatedDevice::~SimulatedDevice() {
    stop();
}

void SimulatedDevice::readLeash() {
    const auto socket = static_cast<SOCKET>(leash_);
    std::string pending;
    char buffer[4096];
    for (;;) {
        const int n = recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0) {
            break;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t newline; (newline = pending.find('\n', start)) != std::string::npos;
             start = newline + 1) {
            const std::string_view line(pending.data() + start, newline - start);
            const std::size_t space = line.find(' ');
            const std::string_view tag = line.substr(0, space);
            std::string text(space == std::string_view::npos ? "" : line.substr(space + 1));
            if (tag == "err") {
                // Still the test's to see, as if the device wrote there itself.
                std::fprintf(stderr, "%s\n", text.c_str());
            }
            const std::lock_guard lock(mutex_);
            if (tag == "out" && !listening_ && text.starts_with(ListeningPrefix)) {
                hostText_ = text.substr(ListeningPrefix.size());
                const auto colon = hostText_.rfind(':');
                unsigned port = 0;
                if (colon != std::string::npos) {
                    std::from_chars(hostText_.data() + colon + 1,
                                    hostText_.data() + hostText_.size(), port);
                }
                port_ = static_cast<std::uint16_t>(port);
                listening_ = port != 0;
            } else if (tag == "out") {
                writes_.push_back(std::move(text));
            } else if (tag == "err") {
                errorLines_.push_back(std::move(text));
            } else if (tag == "exit") {
                std::from_chars(text.data(), text.data() + text.size(), exitStatus_);
            }
            changed_.notify_all();
        }
        pending.erase(0, start);
    }
    const std::lock_guard lock(mutex_);
    outputClosed_ = true;
    changed_.notify_all();
}

std::vector<std::string> SimulatedDevice::writes() {
    const std::lock_guard lock(mutex_);
    return writes_;
}

std::vector<std::string> SimulatedDevice::waitForWrites(std::size_t count,
                                                        std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return writes_.size() >= count || outputClosed_; });
    return writes_;
}

void SimulatedDevice::clearWrites() {
    const std::lock_guard lock(mutex_);
    writes_.clear();
    writes_.shrink_to_fit();
}

std::vector<std::string> SimulatedDevice::errorLines() {
    const std::lock_guard lock(mutex_);
    return errorLines_;
}

int SimulatedDevice::stop(int signal, std::chrono::milliseconds timeout) {
    if (!stopped_) {
        stopped_ = true;
        const auto socket = static_cast<SOCKET>(leash_);
        const std::string request = "signal " + std::to_string(signal) + '\n';
        send(socket, request.data(), static_cast<int>(request.size()), 0);
        // The leash stops the device when this end closes for sending.
        shutdown(socket, SD_SEND);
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

} // namespace tarnwick
