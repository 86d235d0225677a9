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

} // namespace tarnwick::platform
