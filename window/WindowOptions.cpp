#include "WindowOptions.h"

#include "DeviceName.h"
#include "Record.h"

#include <utility>

namespace tarnwick {

const std::string_view RecordsUsage =
    "[--records DIR --device NAME [--operator NAME] [--sign-key KEY]]";

const std::string_view RecordsOptionsHelp =
    "  --records DIR    keep a record of each Update, and of each Connect that\n"
    "                   failed, in the folder DIR: one JSON file each, as\n"
    "                   tarnwick-cli write --records keeps them. An Update that a\n"
    "                   bad entry stopped is recorded with the ranges sent before\n"
    "                   it and the entry named. The folder is tried at start; when\n"
    "                   it cannot be used, an error box says so and the window\n"
    "                   keeps no records. Without --records no file is written.\n"
    "  --device NAME    the device's name, which names its records (needed with\n"
    "                   --records)\n"
    "  --operator NAME  who calibrates, for the records (the login name by\n"
    "                   default)\n"
    "  --sign-key KEY   sign each record with the OpenSSH key KEY, as\n"
    "                   tarnwick-cli write --sign-key does; a record that cannot\n"
    "                   be signed is kept unsigned and an error box says why\n";

WindowOptions readWindowOptions(const std::vector<std::string>& arguments) {
    WindowOptions options;
    std::optional<std::string> device;
    std::optional<std::string> operatorName;
    const std::pair<std::string_view, std::optional<std::string>*> valued[] = {
        {"--records", &options.records},
        {"--device", &device},
        {"--operator", &operatorName},
        {"--sign-key", &options.signKey}};
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || argument.size() < 2 || argument.compare(0, 2, "--") != 0) {
            if (options.file) {
                throw WindowUsageError("one FILE at most");
            }
            options.file = argument;
            continue;
        }
        const std::size_t equals = argument.find('=');
        const std::string_view name = std::string_view(argument).substr(0, equals);
        bool known = false;
        for (const auto& [option, slot] : valued) {
            if (name != option) {
                continue;
            }
            known = true;
            if (slot->has_value()) {
                throw WindowUsageError(std::string(option) + " given twice");
            }
            if (equals != std::string::npos) {
                *slot = argument.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                *slot = arguments[++i];
            } else {
                throw WindowUsageError(std::string(option) + " needs a value");
            }
        }
        if (!known) {
            throw WindowUsageError("unknown option " + std::string(name));
        }
    }
    if (!options.records) {
        if (device || operatorName || options.signKey) {
            throw WindowUsageError(
                std::string(device ? "--device" : (operatorName ? "--operator" : "--sign-key")) +
                " goes with --records DIR");
        }
        return options;
    }
    if (options.records->empty()) {
        throw WindowUsageError("--records takes a folder, not an empty text");
    }
    if (!device) {
        throw WindowUsageError("--records needs --device NAME, which names the records");
    }
    if (const auto fault = deviceNameFault(*device)) {
        throw WindowUsageError("--device \"" + *device + "\" " + *fault);
    }
    if (options.signKey && options.signKey->empty()) {
        throw WindowUsageError("--sign-key takes a key file, not an empty text");
    }
    options.device = *device;
    const OperatorChoice choice = recordOperator(operatorName);
    if (choice.fault) {
        throw WindowUsageError(*choice.fault);
    }
    options.operatorName = choice.name;
    return options;
}

} // namespace tarnwick
