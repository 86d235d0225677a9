/*
 * Runs the program with its two outputs sent to files in a fresh scratch folder, reads them back
 * once the run is over and removes the folder. The same scratch folders hold the temporary files,
 * whose objects delete them on destruction. Records go to a separate place that outlives the run,
 * under names without a process id, so a later reader can find them.
 */
#include "ProgramRun.h"

#include "DeviceTimes.h"
#include "ProcessRun.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tarnwick {

namespace {

// The process id separates processes, and the atomic counter separates calls within one, even from
// several threads.
std::filesystem::path scratchFolder() {
    static std::atomic<int> next{0};
    const auto folder =
        std::filesystem::temp_directory_path() /
        ("tarnwick-cli-test-" + std::to_string(currentProcessId()) + "-" + std::to_string(next++));
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace

std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string contentOf(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// The same prefix and name give the same path within a process, so a second call empties the
// folder the first one returned.
std::filesystem::path scratchFolder(const std::string& prefix, const std::string& name) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("tarnwick-" + prefix + "-" + std::to_string(currentProcessId()) + "-" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

std::filesystem::path recordsFolder() {
    // A variable set to an empty text counts as unset.
    const char* const chosen = std::getenv("TARNWICK_TEST_RECORDS");
    return chosen != nullptr && *chosen != '\0' ? std::filesystem::path(chosen)
                                                : std::filesystem::path(RECORDS_FOLDER);
}

std::filesystem::path freshRecordsFolder(const std::string& name) {
    const std::filesystem::path folder = recordsFolder() / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

std::string ProgramRun::lastLine() const {
    std::string text = out;
    // The line feed goes first because "\r\n" ends with it: "a\r\nb\r\n" gives "b". Just one line
    // end is removed, so output ending in a blank line gives an empty text.
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    if (!text.empty() && text.back() == '\r') {
        text.pop_back();
    }
    const std::size_t newline = text.rfind('\n');
    return newline == std::string::npos ? text : text.substr(newline + 1);
}

ProgramRun runCli(const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
    return runCliAt(TARNWICK_CLI_PATH, args, timeout);
}

ProgramRun runCliAt(const std::string& program, const std::vector<std::string>& args,
                    std::chrono::milliseconds timeout) {
    const std::filesystem::path folder = scratchFolder();
    ProgramRun run;
    // Only a guard against a hang: an emulated machine starts a process slowly.
    run.exitStatus =
        runProcess(program, args, {folder / "out", folder / "err"}, timeout * emulationSlowdown());
    run.out = contentOf(folder / "out");
    run.err = contentOf(folder / "err");
    std::filesystem::remove_all(folder);
    return run;
}

TemporaryFile::TemporaryFile(const std::string& name, const std::string& content) {
    // A folder for each object lets two files share a name.
    const std::filesystem::path path = scratchFolder() / name;
    std::ofstream(path, std::ios::binary) << content;
    path_ = utf8(path);
}

TemporaryFile::~TemporaryFile() {
    // Going through char8_t makes the path read the bytes as UTF-8, not in the system's own
    // encoding.
    const std::filesystem::path path(std::u8string(path_.begin(), path_.end()));
    std::error_code ignored;
    // Removes the whole folder made for this file; the error code form keeps the destructor from
    // throwing.
    std::filesystem::remove_all(path.parent_path(), ignored);
}

// Nothing is quoted, so a comma in either argument would add a column.
std::string oneDeviceFleet(const std::string& host, const std::string& file) {
    return "device,host,file\nd," + host + "," + file + "\n";
}

} // namespace tarnwick
