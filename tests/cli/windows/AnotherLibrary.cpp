#include "AnotherLibrary.h"

namespace tarnwick {

// A copy of tarnwick-cli.exe in a folder of its own, with the meddling
// Quorvix.dll beside it and the stand-in as QuorvixStandin.dll, which the
// meddling library loads.
ProgramRun runCliWithAnotherLibrary(const std::vector<std::string>& args) {
    return runCliAt(ANOTHER_LIBRARY_CLI_PATH, args);
}

} // namespace tarnwick
