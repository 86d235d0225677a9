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
// Creates the file at `path` holding `content`, only if nothing has that name
// yet: the test and the creation are one step of the system's.
NewFile createNewFile(const std::string& path, std::string_view content, std::uint32_t& error);

// Whether files can be created in the folder at `path`: it is there, it is a
// folder and a file can be made in it, as a probe file made and removed at
// once shows. False with `error` holding the system's reason.
bool canCreateFilesIn(const std::string& path, std::uint32_t& error);

} // namespace tarnwick::platform
