#include "NoLoginName.h"

#include "ArgumentVector.h"
#include "ProcessStatus.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tarnwick {

ProgramRun runCliWithoutLoginName(const std::vector<std::string>& args) {
    // An account nobody has: the tests run as root, which may take any id.
    uid_t nobody = 54321;
    while (::getpwuid(nobody) != nullptr) {
        ++nobody;
    }
    const TemporaryFile scratch("nameless.out", "");
    const std::filesystem::path folder =
        std::filesystem::path(std::u8string(scratch.path().begin(), scratch.path().end()))
            .parent_path();
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    const std::string out = (folder / "out").string();
    const std::string err = (folder / "err").string();
    // The account may not pass through the folders above the build tree (a
    // checkout in a private temporary folder, say): the program and the
    // library it loads run as copies, laid out as in the build tree.
    const std::filesystem::path program = folder / "cli" / "tarnwick-cli";
    const std::filesystem::path library = QUORVIX_LIBRARY_PATH;
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::create_directories(folder / "quorvix");
    std::filesystem::copy_file(TARNWICK_CLI_PATH, program);
    std::filesystem::copy_file(library, folder / "quorvix" / library.filename());

    // Everything the child needs is made before the fork: a test process has
    // threads, and after a fork only the system's plain calls are safe.
    const ArgumentVector argv(program.string(), args);
    std::vector<char*> envp;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // The leak checker's suppressions (for the window's toolkit) lie in
        // the checkout, where the account may not read them.
        if (std::strncmp(*entry, "LOGNAME=", 8) != 0 && std::strncmp(*entry, "USER=", 5) != 0 &&
            std::strncmp(*entry, "LSAN_OPTIONS=", 13) != 0) {
            envp.push_back(*entry);
        }
    }
    envp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("cannot fork");
    }
    if (pid == 0) {
        const int outFile = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int errFile = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (outFile < 0 || errFile < 0 || ::dup2(outFile, STDOUT_FILENO) < 0 ||
            ::dup2(errFile, STDERR_FILENO) < 0 || ::setgroups(0, nullptr) != 0 ||
            ::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
            ::_exit(126);
        }
        ::execve(argv.program(), argv.data(), envp.data());
        ::_exit(127);
    }
    ProgramRun run;
    run.exitStatus = waitForExitWithin(pid, std::chrono::seconds(20));
    run.out = contentOf(out);
    run.err = contentOf(err);
    return run;
}

} // namespace tarnwick
