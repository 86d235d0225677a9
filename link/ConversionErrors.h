#pragma once

#include <memory>
#include <stdexcept>
#include <string>

namespace tarnwick {

// An entry text that is not a number. The message quotes the text unchanged.
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const std::string& message)
        : std::runtime_error(message) {
        if (message.find('\0') != std::string::npos) {
            whole_ = std::make_shared<const std::string>(message);
        }
    }

    // The whole message: what() ends at a NUL that the quoted text holds.
    std::string message() const { return whole_ ? *whole_ : std::string(what()); }

private:
    // Kept only when what() would cut it short; shared, so that copying the
    // error cannot throw.
    std::shared_ptr<const std::string> whole_;
};

// A calibration value too large for a double.
class EOverflow : public std::runtime_error {
public:
    explicit EOverflow(const std::string& message)
        : std::runtime_error(message) {}
};

} // namespace tarnwick
