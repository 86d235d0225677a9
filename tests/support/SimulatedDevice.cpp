// The part of the fixture that does not depend on the platform: the device's
// lines as they come and as tests expect them. Starting and stopping the
// device and reading its output are in posix/SimulatedDevice.cpp and
// windows/SimulatedDevice.cpp.
#include "SimulatedDevice.h"

#include <bit>
#include <charconv>
#include <iterator>
#include <stdexcept>

namespace tarnwick {

namespace {

// Writes exactly 16 hex digits. to_chars gives no leading zeros, so they are put in first: for 0
// it yields one digit, and 16 - 1 = 15 zeros go before it.
void appendHex16(std::string& text, std::uint64_t bits) {
    char digits[16];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), bits, 16).ptr;
    text.append(static_cast<std::size_t>(16 - (end - digits)), '0');
    text.append(digits, end);
}

template <typename Number> void appendDecimal(std::string& text, Number value) {
    // Even a 64-bit integer needs at most 20 characters with its sign, so to_chars cannot run out
    // of room.
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    text.append(digits, end);
}

constexpr std::string_view ListeningPrefix = "listening on ";

} // namespace

SimulatedDevice::~SimulatedDevice() {
    stop();
}

bool SimulatedDevice::takeListeningLine(std::string_view line) {
    if (!line.starts_with(ListeningPrefix)) {
        return false;
    }
    line.remove_prefix(ListeningPrefix.size());
    // The last colon, since an IPv6 host has colons of its own: in "[::1]:4000" this finds the one
    // before 4000.
    const auto colon = line.rfind(':');
    unsigned port = 0;
    // The port is read into a wider type so that 70000 is refused here and not cut down to 4464.
    // The members are set only after every check has passed.
    if (colon == std::string_view::npos ||
        std::from_chars(line.data() + colon + 1, line.data() + line.size(), port).ec !=
            std::errc{} ||
        port == 0 || port > 65535) {
        return false;
    }
    hostText_ = std::string(line);
    port_ = static_cast<std::uint16_t>(port);
    listening_ = true;
    return true;
}

void SimulatedDevice::takeOutputLine(std::string line) {
    const std::lock_guard lock(mutex_);
    // Only the first listening line is taken as such. Any other line, before or after it, is kept
    // as a write.
    if (listening_ || !takeListeningLine(line)) {
        writes_.push_back(std::move(line));
    }
    changed_.notify_all();
}

void SimulatedDevice::takeErrorLine(std::string line) {
    const std::lock_guard lock(mutex_);
    errorLines_.push_back(std::move(line));
    changed_.notify_all();
}

void SimulatedDevice::outputEnded() {
    const std::lock_guard lock(mutex_);
    // Ends the waits for lines that can no longer come, which would otherwise last their whole
    // timeout.
    outputClosed_ = true;
    changed_.notify_all();
}

bool SimulatedDevice::waitUntilListening(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The end of the output ends the wait too, so listening_ is looked at again, still under the
    // lock, to tell a device that listens from one that ended.
    return changed_.wait_for(lock, timeout, [this] { return listening_ || outputClosed_; }) &&
           listening_;
}

void SimulatedDevice::failToStart(const std::string& command) {
    // The stop comes first because the message needs its exit status.
    const int status = stop();
    throw std::runtime_error(command + " did not start listening (exit status " +
                             std::to_string(status) + ")");
}

std::vector<std::string> SimulatedDevice::writes() {
    const std::lock_guard lock(mutex_);
    return writes_;
}

std::vector<std::string> SimulatedDevice::waitForWrites(std::size_t count,
                                                        std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // May end with fewer than `count` lines, on the timeout or the end of the output, so callers
    // must check the size.
    changed_.wait_for(lock, timeout, [&] { return writes_.size() >= count || outputClosed_; });
    return writes_;
}

void SimulatedDevice::clearWrites() {
    const std::lock_guard lock(mutex_);
    writes_.clear();
    // clear() keeps the capacity, so the memory is asked back separately. Later waits count from
    // zero again.
    writes_.shrink_to_fit();
}

std::vector<std::string> SimulatedDevice::errorLines() {
    const std::lock_guard lock(mutex_);
    return errorLines_;
}

std::string SimulatedDevice::writeLine(int range, double scale, double offset,
                                       std::uint32_t result) {
    std::string line = "range=";
    appendDecimal(line, range);
    line += " scale=";
    // The bits of the double, not a rounded decimal, so lines compare exactly: 1.0 gives
    // 3ff0000000000000, and -0.0 differs from 0.0.
    appendHex16(line, std::bit_cast<std::uint64_t>(scale));
    line += " offset=";
    appendHex16(line, std::bit_cast<std::uint64_t>(offset));
    line += " result=";
    appendDecimal(line, result);
    return line;
}

std::vector<std::string> SimulatedDevice::untouchedWrites(int count) {
    std::vector<std::string> lines;
    // A count of 2 gives the lines of ranges 0 and 1; 0 or less gives none.
    for (int range = 0; range < count; ++range) {
        lines.push_back(writeLine(range, 1.0, 0.0));
    }
    return lines;
}

} // namespace tarnwick
