#include "SimOutput.h"

#include <string>

namespace quorvix::sim {

namespace {

// Unread error messages beyond this are dropped: a flood of bad clients must
// not grow the device's memory while nobody reads standard error.
constexpr std::size_t MaxPendingErrorBytes = 64 * 1024;
// The standard streams' numbers, the same on every system.
constexpr int StandardOutputFd = 1;
constexpr int StandardErrorFd = 2;

} // namespace

OutputStream& standardOutput() {
    // Never destroyed: used up to the last moment of the program.
    static auto* stream = new OutputStream(StandardOutputFd);
    return *stream;
}

OutputStream& standardError() {
    static auto* stream = new OutputStream(StandardErrorFd);
    return *stream;
}

void printLine(std::string_view text) {
    standardOutput().write(text);
}

void printError(std::string_view message) {
    static std::size_t dropped = 0;
    OutputStream& stream = standardError();
    if (stream.pendingBytes() > MaxPendingErrorBytes) {
        ++dropped;
        return;
    }
    std::string line;
    if (dropped > 0) {
        line = "quorvix-sim: (" + decimal(dropped) + " messages dropped: nobody read them)\n";
        dropped = 0;
    }
    line += "quorvix-sim: ";
    line += message;
    line += '\n';
    stream.write(line);
}

} // namespace quorvix::sim
