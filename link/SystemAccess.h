// What the calibration core asks of the system: a file's bytes and the text of
// a system error code. Each system answers in a file of its own
// (SystemAccessPosix.cpp, SystemAccessWin32.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarnwick {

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

// The system's words for an error code (errno here, GetLastError or a
// Winsock code on Windows), one line, without a final full stop:
// "Connection refused".
std::string systemErrorText(std::uint32_t code);

} // namespace tarnwick
