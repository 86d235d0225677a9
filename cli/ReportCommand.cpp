// report RECORD-OR-FOLDER...: certificates, a fleet page and each device's
// history as one HTML file, and the history as CSV; reads records only.
#include "Certificate.h"
#include "Commands.h"
#include "Files.h"
#include "PrintableText.h"
#include "References.h"
#include "SystemError.h"

#include <filesystem>

namespace tarnwick {

namespace {

namespace fs = std::filesystem;

fs::path pathOf(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// Whether `output` would land in one of the folders read: a report never
// changes a records folder, not even by a file of its own beside them.
bool insideAFolderRead(const std::string& output, const std::vector<std::string>& paths) {
    std::error_code error;
    const fs::path folder = fs::weakly_canonical(pathOf(output), error).parent_path();
    for (const std::string& path : paths) {
        std::error_code other;
        if (isRecordFolder(path) &&
            fs::equivalent(fs::weakly_canonical(pathOf(path), other), folder, other)) {
            return true;
        }
    }
    return false;
}

} // namespace

int runReport(const Invocation& invocation) {
    const CommandLine& line = *invocation.line;
    const std::vector<std::string>& paths = invocation.operands;
    for (const char* option : {"output", "csv"}) {
        if (line.has(option) && insideAFolderRead(line.value(option), paths)) {
            return usageError("--" + std::string(option) +
                              " must not be in a records folder the report reads");
        }
    }
    // A certificate of a record someone changed must not pass unremarked.
    warnUnverified(paths);
    ReportSetting setting;
    setting.issued = utcToday();
    setting.programVersion = TARNWICK_VERSION;
    ReportRecords records;
    try {
        if (line.has("lab")) {
            setting.lab = readLabFile(line.value("lab"));
        }
        records = readReportRecords(paths);
    } catch (const MessageError& error) {
        say(printableText(error.message()));
        return exitCode(Outcome::BadFile);
    }
    if (line.has("allowed-signers")) {
        // Each signature checked as verify checks it, so the certificate
        // names who signed, not only that a file lies beside the record.
        const std::string& signers = line.value("allowed-signers");
        try {
            for (CertificateRecord& record : records.records) {
                if (record.signatureFile) {
                    // '/' between names, which every ssh-keygen takes.
                    const std::u8string generic = pathOf(record.device.file).generic_u8string();
                    const std::string path(generic.begin(), generic.end());
                    record.signatureCheck = records::checkSignature(signers, path, path + ".sig");
                }
            }
        } catch (const std::runtime_error& error) {
            say(printableText(error.what()));
            return exitCode(Outcome::BadFile);
        }
    }
    for (const UnreadableFile& file : records.unreadable) {
        say(printableText(file.error.message()) + "; passed over");
    }
    const std::string html = reportHtml(records, setting);
    if (line.has("csv") && !writeNewFile(line.value("csv"), historyCsv(records))) {
        return OutputExit;
    }
    if (!line.has("output")) {
        const int status = finish(html);
        return status != 0 ? status : (records.unreadable.empty() ? 0 : FilesPassedOverExit);
    }
    if (!writeNewFile(line.value("output"), html)) {
        return OutputExit;
    }
    return records.unreadable.empty() ? 0 : FilesPassedOverExit;
}

} // namespace tarnwick
