#pragma once

#include <stdexcept>
#include <string>

namespace tarnwick {

// An error whose message quotes outside text, which may hold any byte: what()
// ends at the first NUL, message() holds the whole text.
class MessageError : public std::runtime_error {
public:
    explicit MessageError(const std::string& message)
        : std::runtime_error(message)
        , message_(message) {}

    const std::string& message() const { return message_; }

private:
    std::string message_;
};

// The whole message of any error: message() where there is one, else what().
inline std::string messageOf(const std::exception& error) {
    const auto* quoting = dynamic_cast<const MessageError*>(&error);
    return quoting != nullptr ? quoting->message() : std::string(error.what());
}

// An entry text that is not a number. The message quotes the text unchanged.
class EConvertError : public MessageError {
public:
    explicit EConvertError(const std::string& message)
        : MessageError(message) {}
};

// A calibration value too large for a double.
class EOverflow : public MessageError {
public:
    explicit EOverflow(const std::string& message)
        : MessageError(message) {}
};

} // namespace tarnwick
