// The records a window keeps when started with --records: one device record
// for each Update and for each Connect that failed, written as tarnwick-cli
// write writes its own (Report.h, Record.h).
#pragma once

#include "Report.h"
#include "WindowRun.h"

#include <functional>
#include <optional>
#include <string>

namespace tarnwick {

struct WindowRecordOptions {
    std::string folder;
    std::string device;
    std::string operatorName;
    // The record's frontEnd: which window made it.
    std::string frontEnd;
    // The host field's text as UTF-8, read when a Connect begins.
    std::function<std::string()> readHost;
    // Each record signed with this key as it is written.
    std::optional<std::string> signKey;
};

// Thrown when the folder cannot be used, naming it and the system's reason.
class RecordsFolderError : public MessageError {
public:
    using MessageError::MessageError;
};

class WindowRecords : public RunRecorder {
public:
    // Tries the folder first: throws RecordsFolderError when no file can be
    // made in it.
    explicit WindowRecords(WindowRecordOptions options);

    void starting(bool connecting) override;
    std::optional<std::string> connectFailed(const ConnectOutcome& outcome) override;
    std::optional<std::string> updated(const UpdateRun& run) override;

private:
    Report startReport(const std::string& command) const;
    std::optional<std::string> save(Report& report) const;

    WindowRecordOptions options_;
    RecordFacts facts_;
    std::optional<std::string> host_;
    std::string startTime_;
};

} // namespace tarnwick
