/*
 * Runs a program through CreateProcessW and returns its exit code. The output files are opened
 * here as inheritable handles, become the child's standard handles and are closed again once it
 * has started. The lock spans just that stretch, so the waits of several callers can overlap.
 */
#include "ProcessRun.h"

#include "WideText.h"

#include <mutex>
#include <stdexcept>
#include <windows.h>

namespace tarnwick {

namespace {

std::wstring wide(const std::string& text) {
    // The u8string makes path read the bytes as UTF-8 and not in the active code page.
    return std::filesystem::path(std::u8string(text.begin(), text.end())).wstring();
}

HANDLE inheritable(const std::filesystem::path& path) {
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &security, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

int runProcess(const std::string& program, const std::vector<std::string>& args,
               const ProcessOutputs& outputs, std::optional<std::chrono::milliseconds> timeout) {
    // With no application name given, Windows takes the program from the start of this line, so it
    // is quoted like the arguments.
    std::wstring command = platform::quotedArgument(wide(program));
    for (const std::string& arg : args) {
        command += L" " + platform::quotedArgument(wide(arg));
    }
    // One start at a time: a child inherits every inheritable handle open at
    // its start, so another thread's output files would stay open in it.
    static std::mutex starting;
    std::unique_lock startLock(starting);
    HANDLE outFile = outputs.out ? inheritable(*outputs.out) : GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE errFile = outputs.err ? inheritable(*outputs.err) : GetStdHandle(STD_ERROR_HANDLE);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outFile;
    startup.hStdError = errFile;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    // Read at once, since the CloseHandle calls below may change the last error.
    const DWORD startError = started ? 0 : GetLastError();
    // Only handles opened here are closed; the standard ones still serve this process.
    if (outputs.out) {
        CloseHandle(outFile);
    }
    if (outputs.err) {
        CloseHandle(errFile);
    }
    startLock.unlock();
    if (!started) {
        throw std::runtime_error("cannot start " + program + ": Windows error " +
                                 std::to_string(startError));
    }
    const DWORD wait = timeout ? static_cast<DWORD>(timeout->count()) : INFINITE;
    // TerminateProcess returns before the process is gone, hence the second wait. The kill gives
    // 255, not 128 plus a signal as on Linux.
    if (WaitForSingleObject(process.hProcess, wait) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 255);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    // Codes above INT_MAX turn negative: 0xC0000005 becomes -1073741819.
    return static_cast<int>(status);
}

unsigned long currentProcessId() {
    return GetCurrentProcessId();
}

} // namespace tarnwick
