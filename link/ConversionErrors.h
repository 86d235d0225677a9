#pragma once

#include <stdexcept>
#include <string>

namespace tarnwick {

// An entry text that is not a number. The message quotes the text unchanged.
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const std::string& message)
        : std::runtime_error(message) {}
};

// A calibration value too large for a double.
class EOverflow : public std::runtime_error {
public:
    explicit EOverflow(const std::string& message)
        : std::runtime_error(message) {}
};

} // namespace tarnwick
