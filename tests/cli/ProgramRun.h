// Runs tarnwick-cli as a process of its own, as a user or a script would,
// and collects its exit status and both outputs whole.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace tarnwick {

struct ProgramRun {
    int exitStatus = -1; // or 128 + signal on Linux
    std::string out;
    std::string err;

    // The last line of standard output, without its newline.
    std::string lastLine() const;
};

// Runs the tarnwick-cli built with these tests; kills it after `timeout`.
ProgramRun runCli(const std::vector<std::string>& args,
                  std::chrono::milliseconds timeout = std::chrono::seconds(20));
// The same for a copy of it at `program`.
ProgramRun runCliAt(const std::string& program, const std::vector<std::string>& args,
                    std::chrono::milliseconds timeout = std::chrono::seconds(20));

// A path's UTF-8 bytes, as the program takes names on every system.
std::string utf8(const std::filesystem::path& path);
// A file's whole content; empty when it cannot be read.
std::string contentOf(const std::filesystem::path& path);
// Writes `content` as the file at `path`, bytes as given.
void writeFile(const std::filesystem::path& path, const std::string& content);
// An empty folder of this process's own in the system's temporary folder,
// "tarnwick-PREFIX-PID-NAME", so that runs side by side never share one.
std::filesystem::path scratchFolder(const std::string& prefix, const std::string& name);
// Where the tests leave their records: RECORDS_FOLDER, or the folder that
// TARNWICK_TEST_RECORDS names, so that the run the schema check reads never
// shares one with the same tests run alone beside it.
std::filesystem::path recordsFolder();
// A folder of the test's own in recordsFolder(), emptied first: what the
// last run of that test left, for the schema check to read.
std::filesystem::path freshRecordsFolder(const std::string& name);

// A fleet file's text with one device, "d", at `host`, written from `file`.
std::string oneDeviceFleet(const std::string& host, const std::string& file);

// A file in the test's temporary folder that is removed with the object.
class TemporaryFile {
public:
    TemporaryFile(const std::string& name, const std::string& content);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace tarnwick
