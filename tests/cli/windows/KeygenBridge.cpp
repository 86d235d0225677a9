// ssh-keygen for the Windows build's tests under Wine, which has none of its
// own: a Windows program, so that tarnwick-cli.exe starts it exactly as it
// starts ssh-keygen.exe (its command line, its input file, its output pipe and
// its exit status), and it runs Debian's ssh-keygen through device-leash,
// which hands back the program's output and exit status over a loopback
// connection. What came on standard input is handed over in a file, since
// the leash gives its program none.
#include "LoopbackSocket.h"
#include "ProgramEntry.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <windows.h>
#include <winsock2.h>

namespace tarnwick::platform {

namespace {

// One argument as the C run time, and Wine for a Linux program, split a
// command line again.
std::string quoted(const std::string& argument) {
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

std::string standardInput() {
    std::string content;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) &&
           got != 0) {
        content.append(buffer, got);
    }
    return content;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "ssh-keygen bridge: %s\n", message.c_str());
    return 255;
}

} // namespace

int programMain(const std::vector<std::string>& arguments) {
    if (startSockets().status != 0) {
        return fail("no Winsock");
    }
    // A Linux path, which Wine's drive Z: reaches from here.
    const std::string input =
        "/tmp/tarnwick-keygen-bridge-" + std::to_string(GetCurrentProcessId()) + ".in";
    std::ofstream(std::filesystem::path(input), std::ios::binary) << standardInput();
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
    closesocket(listener);
    if (theirs == INVALID_SOCKET) {
        return fail("no loopback connection for device-leash");
    }
    SetHandleInformation(reinterpret_cast<HANDLE>(mine), HANDLE_FLAG_INHERIT, 0);
    // The arguments stay words of their own: "$@", never text for the shell.
    std::string command = quoted(DEVICE_LEASH_PATH) + " /bin/sh -c " +
                          quoted("input=$1; shift; exec " LINUX_PROGRAM " \"$@\" < \"$input\"") +
                          " sh " + quoted(input);
    for (const std::string& argument : arguments) {
        command += ' ' + quoted(argument);
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = reinterpret_cast<HANDLE>(theirs);
    startup.hStdOutput = reinterpret_cast<HANDLE>(theirs);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    // For a Linux program Wine fills in no process information: nothing of
    // it is used.
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    closesocket(theirs);
    if (!started) {
        return fail("cannot start " + command);
    }
    int status = 255;
    std::string pending;
    char buffer[4096];
    for (int n; (n = recv(mine, buffer, sizeof buffer, 0)) > 0;) {
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t newline; (newline = pending.find('\n')) != std::string::npos;
             pending.erase(0, newline + 1)) {
            const std::string_view line(pending.data(), newline);
            const std::size_t space = line.find(' ');
            const std::string_view tag = line.substr(0, space);
            const std::string text =
                space == std::string_view::npos ? "" : std::string(line.substr(space + 1)) + "\n";
            if (tag == "out") {
                std::fwrite(text.data(), 1, text.size(), stdout);
            } else if (tag == "err") {
                std::fwrite(text.data(), 1, text.size(), stderr);
            } else if (tag == "exit") {
                status = std::stoi(text);
            }
        }
    }
    closesocket(mine);
    std::fflush(stdout);
    std::filesystem::remove(std::filesystem::path(input));
    return status;
}

} // namespace tarnwick::platform
