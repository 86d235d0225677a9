#include "SimulatedDevice.h"

#include <bit>
#include <charconv>
#include <stdexcept>
#include <string_view>

namespace tarnwick {

namespace {

constexpr std::string_view ListeningPrefix = "listening on ";
// Time for the device to start and report its port, on a machine busy with builds.
constexpr auto StartTimeout = std::chrono::seconds(5);

void appendHex16(std::string& text, std::uint64_t bits) {
    char digits[16];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), bits, 16).ptr;
    text.append(static_cast<std::size_t>(16 - (end - digits)), '0');
    text.append(digits, end);
}

template <typename Number> void appendDecimal(std::string& text, Number value) {
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    text.append(digits, end);
}

} // namespace

SimulatedDevice::SimulatedDevice(std::vector<std::string> extraArgs) {
    std::vector<std::string> args{"--listen", "127.0.0.1:0"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    start(args);

    bool ready = false;
    {
        std::unique_lock lock(mutex_);
        ready = changed_.wait_for(lock, StartTimeout, [this] {
            return listening_ || outputClosed_;
        }) && listening_;
    }
    if (!ready) {
        const int status = stop();
        std::string command = "quorvix-sim";
        for (const auto& arg : extraArgs) {
            command += ' ' + arg;
        }
        throw std::runtime_error(command + " did not start listening (exit status " +
                                 std::to_string(status) + ")");
    }
}

SimulatedDevice::~SimulatedDevice() {
    stop();
}

void SimulatedDevice::takeOutputLine(std::string line) {
    const std::lock_guard lock(mutex_);
    if (!listening_ && line.starts_with(ListeningPrefix)) {
        hostText_ = line.substr(ListeningPrefix.size());
        const auto colon = hostText_.rfind(':');
        unsigned port = 0;
        if (colon != std::string::npos) {
            std::from_chars(hostText_.data() + colon + 1, hostText_.data() + hostText_.size(),
                            port);
        }
        port_ = static_cast<std::uint16_t>(port);
        listening_ = port != 0;
    } else {
        writes_.push_back(std::move(line));
    }
    changed_.notify_all();
}

void SimulatedDevice::takeErrorLine(std::string line) {
    const std::lock_guard lock(mutex_);
    errorLines_.push_back(std::move(line));
}

void SimulatedDevice::outputEnded() {
    const std::lock_guard lock(mutex_);
    outputClosed_ = true;
    changed_.notify_all();
}

void SimulatedDevice::clearWrites() {
    const std::lock_guard lock(mutex_);
    writes_.clear();
    writes_.shrink_to_fit();
}

std::vector<std::string> SimulatedDevice::errorLines() {
    const std::lock_guard lock(mutex_);
    return errorLines_;
}

std::vector<std::string> SimulatedDevice::writes() {
    const std::lock_guard lock(mutex_);
    return writes_;
}

std::vector<std::string> SimulatedDevice::waitForWrites(std::size_t count,
                                                        std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return writes_.size() >= count || outputClosed_; });
    return writes_;
}

std::string SimulatedDevice::writeLine(int range, double scale, double offset,
                                       std::uint32_t result) {
    std::string line = "range=";
    appendDecimal(line, range);
    line += " scale=";
    appendHex16(line, std::bit_cast<std::uint64_t>(scale));
    line += " offset=";
    appendHex16(line, std::bit_cast<std::uint64_t>(offset));
    line += " result=";
    appendDecimal(line, result);
    return line;
}

std::vector<std::string> SimulatedDevice::untouchedWrites(int count) {
    std::vector<std::string> lines;
    for (int range = 0; range < count; ++range) {
        lines.push_back(writeLine(range, 1.0, 0.0));
    }
    return lines;
}

} // namespace tarnwick
