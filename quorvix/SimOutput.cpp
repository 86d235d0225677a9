/*
 * Hands text straight to the standard descriptors with repeated write calls, so a short write or
 * an interrupting signal loses nothing. Any other error drops the rest of the text, and the caller
 * is not told.
 */
#include "SimOutput.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace quorvix::sim {

namespace {

void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace

void printLine(std::string_view text) {
    writeAll(STDOUT_FILENO, text);
}

void printError(std::string_view message) {
    std::string line = "quorvix-sim: ";
    line += message;
    line += '\n';
    writeAll(STDERR_FILENO, line);
}

} // namespace quorvix::sim
