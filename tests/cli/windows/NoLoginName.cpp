#include "NoLoginName.h"

#include <array>
#include <optional>
#include <string>
#include <windows.h>

namespace tarnwick {

ProgramRun runCliWithoutLoginName(const std::vector<std::string>& args) {
    // The child takes this process's environment: USERNAME is left out of it
    // for the run and put back afterwards.
    std::array<wchar_t, 32768> name{};
    const DWORD length =
        GetEnvironmentVariableW(L"USERNAME", name.data(), static_cast<DWORD>(name.size()));
    const std::optional<std::wstring> kept =
        length == 0 ? std::nullopt : std::optional<std::wstring>(std::wstring(name.data(), length));
    SetEnvironmentVariableW(L"USERNAME", nullptr);
    ProgramRun run = runCli(args);
    if (kept) {
        SetEnvironmentVariableW(L"USERNAME", kept->c_str());
    }
    return run;
}

} // namespace tarnwick
