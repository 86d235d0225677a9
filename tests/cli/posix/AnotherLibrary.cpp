#include "AnotherLibrary.h"

#include "Environment.h"

#include <cstdlib>
#include <optional>

namespace tarnwick {

// The loader searches LD_LIBRARY_PATH before the program's run path, so the
// program built with these tests finds the meddling libquorvix.so first.
ProgramRun runCliWithAnotherLibrary(const std::vector<std::string>& args) {
    const char* const before = std::getenv("LD_LIBRARY_PATH");
    const std::optional<std::string> kept =
        before != nullptr ? std::optional<std::string>(before) : std::nullopt;
    setEnvironment("LD_LIBRARY_PATH", std::string(ANOTHER_LIBRARY_FOLDER));
    ProgramRun run = runCli(args);
    setEnvironment("LD_LIBRARY_PATH", kept);
    return run;
}

} // namespace tarnwick
