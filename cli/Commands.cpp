/*
 * Shared ways for commands to speak and to write files: messages go to standard error, the report
 * alone to standard output. Failures are mostly said here and handed back as a bool, an empty
 * optional or an exit status, so that a command can stop before it meets a device.
 */
#include "Commands.h"

#include "Files.h"
#include "PrintableText.h"
#include "Record.h"
#include "SystemError.h"
#include "Text.h"

#include <cstdio>

namespace tarnwick {

void RecordSigner::sign(const std::optional<records::AddedRecord>& saved,
                        const std::function<void(const std::string&)>& tell) {
    if (!saved || !invocation_.signKey || !invocation_.records) {
        return;
    }
    // A failed signature does not stop the run: it is told and remembered, and exitStatus brings
    // it up at the end.
    if (const auto failure = signRecord(*invocation_.records, saved->name, *invocation_.signKey)) {
        tell(printableText(*failure));
        failed_ = true;
    }
}

void say(const std::string& message) {
    std::fputs(("tarnwick-cli: " + message + "\n").c_str(), stderr);
}

int usageError(const std::string& message) {
    say(printableText(message));
    std::fputs("Try 'tarnwick-cli --help'.\n", stderr);
    return UsageExit;
}

bool writeOut(const std::string& output) {
    std::fwrite(output.data(), 1, output.size(), stdout);
    // Buffered output may fail only when flushed, on a full disk or a closed pipe; ferror also
    // catches an earlier failed write, since fwrite's result is not looked at.
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

int finish(const std::string& output) {
    if (!writeOut(output)) {
        say("the report could not be written to standard output");
        return OutputExit;
    }
    return 0;
}

std::string deviceHostText(const std::string& host) {
    return platform::narrowSystemText(host);
}

std::string utcText(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    return utcTimestamp(duration_cast<seconds>(time.time_since_epoch()).count());
}

std::string now() {
    return utcNow();
}

bool recordsFolderUsable(const std::optional<std::string>& folder) {
    std::uint32_t error = 0;
    // No folder given means no records to write, which counts as usable.
    if (!folder || platform::canCreateFilesIn(*folder, error)) {
        return true;
    }
    say(printableText("cannot write records into " + *folder + ": " +
                      platform::systemErrorText(error)) +
        "; nothing was sent");
    return false;
}

std::optional<BoundLibrary> bindDeviceLibrary() {
    try {
        // The library is bound by constructing it in place; the exception for an unavailable one
        // ends here as a message.
        return std::optional<BoundLibrary>(std::in_place);
    } catch (const DeviceLibraryUnavailable& unavailable) {
        say(printableText(unavailable.message()) + "; nothing was sent");
        return std::nullopt;
    }
}

bool writeNewFile(const std::string& path, const std::string& content) {
    const std::size_t separator = path.find_last_of(platform::folderSeparators());
    // The prefix keeps its separator: "out/a.html" gives "out/", and a bare name gives an empty
    // prefix.
    const std::string prefix =
        separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
    platform::StagedFile staged(prefix, content);
    if (!staged.written()) {
        say("cannot write " + printableText(path) + ": " +
            platform::systemErrorText(staged.error()));
        return false;
    }
    std::uint32_t error = 0;
    // Whether the file exists already is learned from placing it, not asked beforehand.
    switch (staged.place(path, error)) {
    case platform::NewFile::Created:
        return true;
    case platform::NewFile::Exists:
        say(printableText(path) + " is there already and is left as it was; name a new file");
        return false;
    case platform::NewFile::Failed:
        break;
    }
    say("cannot write " + printableText(path) + ": " + platform::systemErrorText(error));
    return false;
}

} // namespace tarnwick
