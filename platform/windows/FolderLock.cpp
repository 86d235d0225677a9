#include "FolderLock.h"

#include "WideText.h"

#include <windows.h>

namespace tarnwick::platform {

// LockFileEx on the whole file: held by this handle, so two threads of one
// run exclude each other as two runs do; closing the handle ends it.
FolderLock::FolderLock(const std::string& path) {
    const HANDLE file = CreateFileW(toWide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error_ = GetLastError();
        return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    OVERLAPPED whole{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        error_ = GetLastError();
        return;
    }
    held_ = true;
}

FolderLock::~FolderLock() {
    if (handle_ != -1) {
        const HANDLE file = reinterpret_cast<HANDLE>(handle_);
        if (held_) {
            OVERLAPPED whole{};
            UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
        }
        CloseHandle(file);
    }
}

} // namespace tarnwick::platform
