/*
 * Runs another program without a console window and collects its standard output and error as one
 * text, along with its exit code. runProgram builds a command line with quotedArgument, hands the
 * child just its input and the pipe's write end, then reads until the pipe ends and waits for the
 * process. Handles are owned by local Handle objects, so the early returns close them too.
 * sshKeygenProgram chooses an ssh-keygen, from an explicit setting down to a bare name.
 */
#include "Programs.h"

#include "WideText.h"

#include <array>
#include <windows.h>

namespace tarnwick::platform {

namespace {

// Owns one handle and closes it once. Both null and INVALID_HANDLE_VALUE count as none, because
// CreateFileW reports failure with the latter and other calls use null.
class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE)
        : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
        if (handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr) {
            CloseHandle(handle_);
        }
        handle_ = handle;
    }
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

private:
    HANDLE handle_;
};

bool isFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Gives an empty text for a variable that is unset, empty or too long. On success the length
// leaves out the terminating null; when the buffer is too small it is the size needed, hence the
// check against the buffer's size.
std::wstring environmentValue(const wchar_t* name) {
    std::array<wchar_t, 32768> value{};
    const DWORD length =
        GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    return length == 0 || length >= value.size() ? std::wstring()
                                                 : std::wstring(value.data(), length);
}

} // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::optional<std::string>& input) {
    ProgramRun run;
    const auto failed = [&] {
        run.error = GetLastError();
        return run;
    };
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) {
        return failed();
    }
    Handle reading(readEnd);
    Handle writing(writeEnd);
    // Only the child's ends are handed to it.
    SetHandleInformation(reading.get(), HANDLE_FLAG_INHERIT, 0);
    const Handle source(CreateFileW(input ? toWide(*input).c_str() : L"NUL", GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!source.valid()) {
        return failed();
    }
    // CreateProcessW gets no separate application name, so it takes the program from the first
    // quoted word here. It may also write into this buffer, which therefore can't be const.
    std::wstring command = quotedArgument(toWide(program));
    for (const std::string& argument : arguments) {
        command += L" " + quotedArgument(toWide(argument));
    }
    // Exactly these three handles, not whatever else another thread made
    // inheritable at the same time.
    std::array<HANDLE, 3> handed{source.get(), writing.get(), writing.get()};
    // The first call is expected to fail: it only fills in how many bytes a list with one
    // attribute takes. The second call sets up the list in that memory.
    SIZE_T listSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<unsigned char> listBytes(listSize);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBytes.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &listSize)) {
        return failed();
    }
    // The same handle twice is refused: the list holds the two distinct ones.
    const bool listed =
        UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handed.data(),
                                  2 * sizeof(HANDLE), nullptr, nullptr) != FALSE;
    if (!listed) {
        DeleteProcThreadAttributeList(list);
        return failed();
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = source.get();
    startup.StartupInfo.hStdOutput = writing.get();
    startup.StartupInfo.hStdError = writing.get();
    startup.lpAttributeList = list;
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                       EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT,
                       nullptr, nullptr, &startup.StartupInfo, &process);
    DeleteProcThreadAttributeList(list);
    if (!started) {
        return failed();
    }
    run.started = true;
    const Handle child(process.hProcess);
    CloseHandle(process.hThread);
    // With this copy of the write end still open, ReadFile would wait forever after the child had
    // ended.
    writing.reset();
    std::array<char, 4096> chunk;
    DWORD got = 0;
    while (ReadFile(reading.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr) &&
           got != 0) {
        run.output.append(chunk.data(), got);
    }
    // Waiting comes after the reading: a child with more output than the pipe holds would block on
    // its write and never exit.
    WaitForSingleObject(child.get(), INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(child.get(), &status);
    // Codes above the int range turn negative: an access violation, 0xC0000005, becomes
    // -1073741819.
    run.exitStatus = static_cast<int>(status);
    return run;
}

std::string sshKeygenProgram() {
    const std::wstring chosen = environmentValue(L"TARNWICK_SSH_KEYGEN");
    if (!chosen.empty()) {
        return toUtf8(chosen);
    }
    std::array<wchar_t, MAX_PATH> found{};
    if (SearchPathW(nullptr, L"ssh-keygen.exe", nullptr, static_cast<DWORD>(found.size()),
                    found.data(), nullptr) != 0) {
        return toUtf8(found.data());
    }
    // Windows 10 and later keep OpenSSH in the 64-bit System32 only; a 32-bit
    // program sees that folder as Sysnative.
    const std::wstring root = environmentValue(L"SystemRoot");
    // Sysnative exists only for 32-bit programs, so a 64-bit one finds nothing there and goes on
    // to System32.
    for (const wchar_t* folder : {L"\\Sysnative\\OpenSSH\\", L"\\System32\\OpenSSH\\"}) {
        const std::wstring path = root + folder + L"ssh-keygen.exe";
        // An empty root would leave a path that starts at the current drive's root, so it is not
        // tried.
        if (!root.empty() && isFile(path)) {
            return toUtf8(path);
        }
    }
    return "ssh-keygen.exe";
}

// Quotes one argument so that the C runtime's rules split it back unchanged; the quotes also keep
// spaces and an empty argument intact. Backslashes are held back and counted, since their meaning
// depends on what follows them.
std::wstring quotedArgument(const std::wstring& argument) {
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote each backslash is doubled and one more escapes the quote, so one
        // backslash and a quote become three and the quote. Before other characters the count
        // stays as it is.
        text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, L'\\');
    return text + L"\"";
}

} // namespace tarnwick::platform
