#include "Host.h"

#include "WideText.h"

#include <array>
#include <string>
#include <windows.h>

namespace tarnwick::platform {

std::string loginName() {
    // The logon's USERNAME rather than GetUserNameW: the programs import only
    // from the DLLs that every Windows has loaded anyway, and not advapi32.
    std::array<wchar_t, 257> name{};
    const DWORD length =
        GetEnvironmentVariableW(L"USERNAME", name.data(), static_cast<DWORD>(name.size()));
    if (length == 0 || length >= name.size()) {
        return "";
    }
    return toUtf8(std::wstring_view(name.data(), length));
}

std::string machineName() {
    std::array<wchar_t, MAX_COMPUTERNAME_LENGTH + 1> name{};
    DWORD size = static_cast<DWORD>(name.size());
    if (!GetComputerNameW(name.data(), &size)) {
        return "";
    }
    return toUtf8(name.data());
}

std::optional<LoadedLibrary> libraryHolding(const void* address, const char* marker) {
    HMODULE module = nullptr;
    // The module stays loaded by the program itself: no reference is taken.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module)) {
        return std::nullopt;
    }
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return std::nullopt;
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    LoadedLibrary library;
    library.path = toUtf8(path);
    library.hasMarker = GetProcAddress(module, marker) != nullptr;
    return library;
}

} // namespace tarnwick::platform
