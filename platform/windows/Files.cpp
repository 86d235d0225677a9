#include "Files.h"

#include "ReservedNames.h"
#include "WideText.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <string_view>
#include <windows.h>

namespace tarnwick::platform {

namespace {

// Windows opens CON, NUL, COM1 and the like in every folder and with any
// extension ("C:\\data\\com1.csv" is the serial port), and a path into the
// device namespace names a device outright. Such a name is refused before it
// is opened: opening a serial port can wait for the line.
bool namesADevice(std::string_view path) {
    if (path.starts_with("\\\\.\\") || path.starts_with("//./")) {
        return true;
    }
    const std::size_t slash = path.find_last_of("\\/:");
    return isWindowsDeviceName(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Owns one CreateFileW handle and closes it on every return path of its user. The empty value is
// INVALID_HANDLE_VALUE, which CreateFileW returns on failure, not null. Copying is deleted because
// two owners would close the same handle twice.
class Handle {
public:
    explicit Handle(HANDLE handle)
        : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

} // namespace

FileBytes readRegularFile(const std::string& path, std::size_t limit) {
    FileBytes bytes;
    const std::wstring native =
        std::filesystem::path(std::u8string(path.begin(), path.end())).wstring();
    if (namesADevice(path)) {
        bytes.fault = FileBytes::Fault::NotRegular;
        bytes.what = "a device name";
        return bytes;
    }
    const DWORD attributes = GetFileAttributesW(native.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        bytes.fault = FileBytes::Fault::NotRegular;
        bytes.what = "a folder";
        return bytes;
    }
    const Handle file(CreateFileW(native.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        bytes.fault = FileBytes::Fault::CannotOpen;
        bytes.error = GetLastError();
        return bytes;
    }
    const DWORD type = GetFileType(file.get());
    if (type != FILE_TYPE_DISK) {
        bytes.fault = FileBytes::Fault::NotRegular;
        bytes.what = type == FILE_TYPE_PIPE ? "a pipe" : "a device";
        return bytes;
    }
    std::array<char, 4096> chunk;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) {
            bytes.fault = FileBytes::Fault::CannotRead;
            bytes.error = GetLastError();
            return bytes;
        }
        if (got == 0) {
            return bytes;
        }
        bytes.content.append(chunk.data(), got);
        if (bytes.content.size() > limit) {
            bytes.fault = FileBytes::Fault::TooLarge;
            bytes.content.clear();
            return bytes;
        }
    }
}

std::string_view folderSeparators() {
    return "\\/";
}

// Resolves `name` against the folder holding `beside`: "C:\data\a.csv" and "b.csv" give
// "C:\data\b.csv". A rooted or drive-prefixed name is returned unchanged, as is any name when
// `beside` has no separator.
std::string pathBeside(const std::string& beside, const std::string& name) {
    if (name.starts_with('/') || name.starts_with('\\') || (name.size() >= 2 && name[1] == ':')) {
        return name;
    }
    const std::size_t slash = beside.find_last_of(folderSeparators());
    return slash == std::string::npos ? name : beside.substr(0, slash + 1) + name;
}

StagedFile::StagedFile(const std::string& folderPrefix, std::string_view content) {
    // Not a .json: compare passes over one left by a killed run. Not hidden
    // either, since the attribute would stay with the record.
    static std::atomic<unsigned> next{0};
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary_ = folderPrefix + ".tarnwick-" + std::to_string(GetCurrentProcessId()) + "-" +
                     std::to_string(next++) + ".partial";
        file = CreateFileW(toWide(temporary_).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        error_ = GetLastError();
        temporary_.clear();
        return;
    }
    bool complete = true;
    while (!content.empty()) {
        DWORD written = 0;
        const DWORD size = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1u << 20));
        if (!WriteFile(file, content.data(), size, &written, nullptr) || written == 0) {
            error_ = GetLastError();
            complete = false;
            break;
        }
        content.remove_prefix(written);
    }
    // On the disk before it has its name: a crash then leaves no empty record.
    if (complete && !FlushFileBuffers(file)) {
        error_ = GetLastError();
        complete = false;
    }
    if (!CloseHandle(file) && complete) {
        error_ = GetLastError();
        complete = false;
    }
    if (!complete) {
        DeleteFileW(toWide(temporary_).c_str());
        temporary_.clear();
    }
}

StagedFile::~StagedFile() {
    if (!temporary_.empty() && !placed_) {
        DeleteFileW(toWide(temporary_).c_str());
    }
}

NewFile StagedFile::place(const std::string& path, std::uint32_t& error) {
    // Without MOVEFILE_REPLACE_EXISTING a name that is taken is refused.
    if (MoveFileExW(toWide(temporary_).c_str(), toWide(path).c_str(), MOVEFILE_WRITE_THROUGH)) {
        placed_ = true;
        return NewFile::Created;
    }
    error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? NewFile::Exists
                                                                       : NewFile::Failed;
}

bool canCreateFilesIn(const std::string& path, std::uint32_t& error) {
    const DWORD attributes = GetFileAttributesW(toWide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = GetLastError();
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        error = ERROR_DIRECTORY;
        return false;
    }
    // A folder's read-only attribute does not stop new files in it, and what
    // does (its access list, a read-only share or medium) shows only when a
    // file is made: so a probe file is made and removed at once, as a record
    // would be made.
    const bool separated = path.ends_with('/') || path.ends_with('\\');
    const StagedFile probe(separated ? path : path + "\\", {});
    error = probe.error();
    return probe.written();
}

} // namespace tarnwick::platform
