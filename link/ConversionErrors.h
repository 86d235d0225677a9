#pragma once

#include <memory>
#include <stdexcept>
#include <string>

namespace tarnwick {

// An error whose message quotes outside text, which may hold any byte: what()
// ends at the first NUL, message() holds the whole text.
class MessageError : public std::runtime_error {
public:
    explicit MessageError(const std::string& message)
        : std::runtime_error(message) {
        if (message.find('\0') != std::string::npos) {
            whole_ = std::make_shared<const std::string>(message);
        }
    }

    std::string message() const { return whole_ ? *whole_ : std::string(what()); }

private:
    // Kept only when what() would cut it short; shared, so that copying the
    // error cannot throw.
    std::shared_ptr<const std::string> whole_;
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
