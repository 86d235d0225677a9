#include "Record.h"

#include "Host.h"
#include "Sha256.h"
#include "Signing.h"
#include "SystemError.h"

#include <map>

namespace tarnwick {

RecordFacts runFacts(const std::optional<std::string>& operatorName) {
    RecordFacts facts;
    facts.operatorName = operatorName ? *operatorName : platform::loginName();
    facts.machine = platform::machineName();
    return facts;
}

OperatorChoice recordOperator(const std::optional<std::string>& given) {
    OperatorChoice choice{given ? *given : platform::loginName(), std::nullopt};
    if (choice.name.empty()) {
        choice.fault = given ? "--operator takes a name, not an empty text"
                             : "no login name to record as the operator: give --operator NAME";
    }
    return choice;
}

namespace {

// Exported by our stand-in only; the device maker's library has no such name.
constexpr const char* StandInMarker = "quorvix_stand_in";

} // namespace

bool isStandIn(const platform::SharedLibrary& library) {
    return library.find(StandInMarker) != nullptr;
}

LibraryFacts libraryFacts(const platform::SharedLibrary& library) {
    LibraryFacts facts;
    facts.path = library.path();
    facts.sha256 = fileSha256Hex(facts.path);
    facts.standIn = isStandIn(library);
    return facts;
}

std::string recordStem(const std::string& name, const std::string& utcTime) {
    std::string stem;
    for (const char c : name) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        stem += kept ? c : '_';
    }
    // No hidden file, and never "." or "..".
    if (stem.empty() || stem.front() == '.') {
        stem.insert(0, "_");
    }
    stem += '-';
    for (const char c : utcTime) {
        if (c != '-' && c != ':') {
            stem += c;
        }
    }
    return stem;
}

std::optional<records::AddedRecord>
saveRecord(const std::string& folder, const std::string& stem, const records::ChainName& chain,
           const std::function<std::string(const std::string&)>& content, std::string& problem) {
    return records::addRecord(folder, stem, chain, content, problem);
}

std::optional<std::string> signRecord(const std::string& folder, const std::string& name,
                                      const std::string& key) {
    const std::string path = records::folderPrefix(folder) + name;
    if (const std::optional<std::string> reason = records::signFile(key, path)) {
        return "cannot sign the record " + path + " with " + key + ": " + *reason +
               "; the record is kept unsigned";
    }
    return std::nullopt;
}

std::string summaryRecord(const RunSummary& summary) {
    const RecordFacts& facts = summary.facts;
    std::map<std::string, std::size_t> counts;
    std::string devices = "[";
    for (std::size_t i = 0; i < summary.devices.size(); ++i) {
        const SummaryEntry& entry = summary.devices[i];
        ++counts[entry.outcome];
        devices += i == 0 ? "\n" : ",\n";
        devices +=
            "    {\"device\": " + jsonString(entry.device) +
            ", \"host\": " + jsonString(entry.host) +
            ", \"outcome\": " + jsonString(entry.outcome) +
            ", \"record\": " + (entry.record ? jsonString(*entry.record) : std::string("null")) +
            ", \"sha256\": " + (entry.sha256 ? jsonString(*entry.sha256) : std::string("null")) +
            "}";
    }
    devices += summary.devices.empty() ? "]" : "\n  ]";
    std::string countText = "{";
    for (const auto& [outcome, count] : counts) {
        countText += (countText.size() == 1 ? "" : ", ") + jsonString(outcome) + ": " +
                     std::to_string(count);
    }
    countText += "}";
    return "{\n"
           "  \"record\": \"summary\",\n"
           "  \"program\": \"tarnwick-cli\",\n"
           "  \"version\": " +
           jsonString(TARNWICK_VERSION) + ",\n  \"command\": " + jsonString(summary.command) +
           ",\n  \"fleet\": " + (summary.fleet ? jsonString(*summary.fleet) : "null") +
           ",\n  \"fleetSha256\": " +
           (summary.fleetSha256 ? jsonString(*summary.fleetSha256) : "null") +
           ",\n  \"operator\": " + jsonString(facts.operatorName) +
           ",\n  \"machine\": " + jsonString(facts.machine) +
           ",\n  \"startTime\": " + jsonString(facts.startTime) +
           ",\n  \"endTime\": " + jsonString(facts.endTime) +
           ",\n  \"library\": " + jsonLibrary(facts.library) +
           ",\n  \"exitCode\": " + std::to_string(summary.exitCode) +
           ",\n  \"counts\": " + countText + ",\n  \"devices\": " + devices +
           ",\n  \"chain\": " + summary.chain + "\n}\n";
}

} // namespace tarnwick
