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

} // namespace tarnwick
