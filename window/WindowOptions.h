// What a window's command line may carry besides the toolkit's own options: a
// calibration file, and the records to keep, so that a shortcut can start a
// bench's window keeping them. Both windows read them alike, as UTF-8.
#pragma once

#include "ConversionErrors.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

struct WindowOptions {
    std::optional<std::string> file;
    // With the folder come the device's name and the operator, never empty.
    std::optional<std::string> records;
    std::string device;
    std::string operatorName;
    // The key each record is signed with, as tarnwick-cli --sign-key.
    std::optional<std::string> signKey;
};

// A command line the window refuses, with what is wrong.
class WindowUsageError : public MessageError {
public:
    using MessageError::MessageError;
};

// Reads the arguments after the program's name; throws WindowUsageError.
WindowOptions readWindowOptions(const std::vector<std::string>& arguments);

// The options' lines for --help, after the usage line "[RECORDING] [FILE]".
extern const std::string_view RecordsOptionsHelp;
// "[--records DIR --device NAME [--operator NAME] [--sign-key KEY]]", for
// the usage line.
extern const std::string_view RecordsUsage;

} // namespace tarnwick
