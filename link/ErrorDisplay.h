#pragma once

#include "ConversionErrors.h"

#include <exception>
#include <string>

namespace tarnwick {

// How a front end shows an error that ended a button's procedure: the one part
// of the buttons' work that needs a toolkit. Called from inside the handler
// that caught `error`, so an implementation may rethrow it when it has nowhere
// to show it.
class ErrorDisplay {
public:
    virtual ~ErrorDisplay() = default;

    virtual void showError(const std::exception& error) = 0;
};

// The message to show for `error`, whole: a bad entry's message quotes the
// entry, which may hold a NUL, where what() ends.
inline std::string errorMessage(const std::exception& error) {
    if (const auto* convert = dynamic_cast<const EConvertError*>(&error)) {
        return convert->message();
    }
    return error.what();
}

} // namespace tarnwick
