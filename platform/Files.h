// Reading a whole file by its name, the way the calibration file is read:
// regular files only, up to a limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick::platform {

struct FileBytes {
    enum class Fault {
        None,
        CannotOpen, // `error` holds the system's reason
        NotRegular, // a FIFO, a device, a socket, a folder: `what` names it
        TooLarge,   // more than the limit
        CannotRead, // `error` holds the system's reason
    };
    Fault fault = Fault::None;
    std::uint32_t error = 0;
    std::string what;
    std::string content;
};

// Reads the whole file at `path` (UTF-8 on Windows, the system's bytes on
// Linux), up to `limit` bytes. Only a regular file is read: a FIFO, a terminal
// or a device name such as COM1 would block the reader or read forever, so it
// is refused at once, before any byte is read.
FileBytes readRegularFile(const std::string& path, std::size_t limit);

// What ends a folder's name in a path: '/', and '\\' too on Windows.
std::string_view folderSeparators();

// The file that `name` means when written in the file at `beside`: a relative
// name is taken from that file's folder, an absolute one as it is. Windows
// also takes `\`, drive letters and UNC names.
std::string pathBeside(const std::string& beside, const std::string& name);

// Creating a file that must not replace another: a record, say.
enum class NewFile {
    Created,
    Exists, // a file of that name is there already; it is left as it was
    Failed, // `error` holds the system's reason
};

// A file written whole under a temporary name in its folder, then given its
// name: nobody ever finds it empty or part written, and one that cannot be
// completed is removed, on a full disk say.
class StagedFile {
public:
    // Writes `content` into a new temporary file in the folder that
    // `folderPrefix` names (empty, or ending in a separator) and flushes it
    // to the disk. written() tells whether it got there; error() why not.
    StagedFile(const std::string& folderPrefix, std::string_view content);
    // Removes the temporary file unless it was given a name.
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    bool written() const { return !temporary_.empty(); }
    std::uint32_t error() const { return error_; }

    // Gives the written file the name `path`, only if nothing has that name
    // yet: the test and the renaming are one step of the system's.
    NewFile place(const std::string& path, std::uint32_t& error);

private:
    std::string temporary_;
    bool placed_ = false;
    std::uint32_t error_ = 0;
};

// Whether files can be created in the folder at `path`: it is there, it is a
// folder and a file can be made in it, as a probe file made and removed at
// once shows. False with `error` holding the system's reason.
bool canCreateFilesIn(const std::string& path, std::uint32_t& error);

} // namespace tarnwick::platform
