// quorvix-sim's output. Lines go to the file descriptors as soon as they are
// complete, so a test or script reading the pipe sees each one at once, but
// never by a write that can block: a reader who stops reading (a pager, Ctrl+S
// in a terminal) must not stall the device's loop or its handling of signals.
// What the reader does not take yet waits here, in order, for the loop to
// offer it again. On Windows, where a console or pipe cannot be written
// without blocking, a writer thread of its own takes that wait, and wakes the
// loop (SimPoller::wake) once everything is out. What a stream holds is the
// system's (SimOutputState.h in its folder).
#pragma once

#include "SimOutputState.h"

#include <charconv>
#include <chrono>
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>

namespace quorvix::sim {

class OutputStream : public OutputState {
public:
    // Writes to `fd` (1 or 2 on Windows, for its standard handles), through a
    // non-blocking descriptor of its own where writing to `fd` could block (a
    // pipe, a terminal).
    explicit OutputStream(int fd);
    ~OutputStream();
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    // Queues `text` after what waits, then writes what the reader takes now.
    void write(std::string_view text);
    // Writes more of what waits, if the reader takes it now.
    void flush();
    // Everything written so far has reached the reader (or the reader is gone).
    bool empty() const;
    std::size_t pendingBytes() const;
    // Keeps writing until all is out or `timeout` has passed.
    bool drain(std::chrono::milliseconds timeout);
};

OutputStream& standardOutput();
OutputStream& standardError();

// `value` in decimal digits, for the lines and messages of the device.
template <std::integral Number> std::string decimal(Number value) {
    // Room for the longest: "-9223372036854775808".
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    return std::string(digits, end);
}

// Writes `text` to standard output.
void printLine(std::string_view text);

// Writes "quorvix-sim: " + `message` + newline to standard error. While more
// than a bounded amount waits unread there, messages are counted and dropped,
// and the next one that fits says how many.
void printError(std::string_view message);

} // namespace quorvix::sim
