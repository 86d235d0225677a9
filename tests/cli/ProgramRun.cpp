#include "ProgramRun.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace tarnwick {

namespace {

std::filesystem::path scratchFolder() {
    static std::atomic<int> next{0};
    const auto folder = std::filesystem::temp_directory_path() / ("tarnwick-cli-test-" +
                                                                  std::to_string(
#if defined(_WIN32)
                                                                      GetCurrentProcessId()
#else
                                                                      ::getpid()
#endif
                                                                          ) +
                                                                  "-" + std::to_string(next++));
    std::filesystem::create_directories(folder);
    return folder;
}

std::string contentOf(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream content;
    content << stream.rdbuf();
    return content.str();
}

#if defined(_WIN32)
std::wstring quoted(const std::wstring& argument) {
    // The quoting that CommandLineToArgvW undoes.
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, L'\\');
    return text + L"\"";
}

std::wstring wide(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end())).wstring();
}

HANDLE inheritable(const std::filesystem::path& path) {
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &security, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

int runAndWait(const std::vector<std::string>& args, const std::filesystem::path& out,
               const std::filesystem::path& err, std::chrono::milliseconds timeout) {
    std::wstring command = quoted(wide(TARNWICK_CLI_PATH));
    for (const std::string& arg : args) {
        command += L" " + quoted(wide(arg));
    }
    HANDLE outFile = inheritable(out);
    HANDLE errFile = inheritable(err);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outFile;
    startup.hStdError = errFile;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    const DWORD startError = started ? 0 : GetLastError();
    CloseHandle(outFile);
    CloseHandle(errFile);
    if (!started) {
        throw std::runtime_error("cannot start " TARNWICK_CLI_PATH ": Windows error " +
                                 std::to_string(startError));
    }
    if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(timeout.count())) !=
        WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 255);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return static_cast<int>(status);
}
#else
int runAndWait(const std::vector<std::string>& args, const std::filesystem::path& out,
               const std::filesystem::path& err, std::chrono::milliseconds timeout) {
    std::vector<std::string> copies{TARNWICK_CLI_PATH};
    copies.insert(copies.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        throw std::runtime_error("cannot start " + copies[0]);
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
#endif

} // namespace

std::string ProgramRun::lastLine() const {
    std::string text = out;
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    if (!text.empty() && text.back() == '\r') {
        text.pop_back();
    }
    const std::size_t newline = text.rfind('\n');
    return newline == std::string::npos ? text : text.substr(newline + 1);
}

ProgramRun runCli(const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
    const std::filesystem::path folder = scratchFolder();
    ProgramRun run;
    run.exitStatus = runAndWait(args, folder / "out", folder / "err", timeout);
    run.out = contentOf(folder / "out");
    run.err = contentOf(folder / "err");
    std::filesystem::remove_all(folder);
    return run;
}

TemporaryFile::TemporaryFile(const std::string& name, const std::string& content) {
    const std::filesystem::path path = scratchFolder() / name;
    std::ofstream(path, std::ios::binary) << content;
    const std::u8string text = path.u8string();
    path_.assign(text.begin(), text.end());
}

TemporaryFile::~TemporaryFile() {
    const std::filesystem::path path(std::u8string(path_.begin(), path_.end()));
    std::error_code ignored;
    std::filesystem::remove_all(path.parent_path(), ignored);
}

} // namespace tarnwick
