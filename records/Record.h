// The records a lab files: one JSON document per device per run, written with
// --records into a folder, and one summary of the run. Never written over: a
// name already taken gets a suffix. Each is chained to the record before it
// of the same device (or, for a summary, the summary before it) in the folder
// (Chain.h), and signed when a key is given (Signing.h).
#pragma once

#include "Chain.h"
#include "Library.h"
#include "Report.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// The facts every record of this run shares: the operator (the login name
// when none is given) and the machine; the library once one is loaded.
RecordFacts runFacts(const std::optional<std::string>& operatorName);

// Who the records name as the operator: `given`, else the login name. A
// record never names nobody: when that is empty, `fault` says what to do.
struct OperatorChoice {
    std::string name;
    std::optional<std::string> fault;
};
OperatorChoice recordOperator(const std::optional<std::string>& given);

// The loaded device library as a record names it.
LibraryFacts libraryFacts(const platform::SharedLibrary& library);
// Whether it is our stand-in, whose result codes the program knows.
bool isStandIn(const platform::SharedLibrary& library);

// "NAME-20261215T033900Z": the name with anything but letters, digits, '.',
// '_' and '-' as '_', then the UTC time without its separators.
std::string recordStem(const std::string& name, const std::string& utcTime);

// Writes the record that `content` makes from its chain field's JSON into
// `folder` as STEM.json, or STEM-2.json and on when that is taken, as the next
// record of `chain`. Returns the file's name; on failure none, and `problem`
// says why.
std::optional<records::AddedRecord>
saveRecord(const std::string& folder, const std::string& stem, const records::ChainName& chain,
           const std::function<std::string(const std::string&)>& content, std::string& problem);

// Signs the record `name` in `folder` with `key`, leaving NAME.json.sig beside
// it. None when it was made; else what to say, the record kept.
std::optional<std::string> signRecord(const std::string& folder, const std::string& name,
                                      const std::string& key);

struct SummaryEntry {
    std::string device;
    std::string host;
    std::string outcome;
    std::optional<std::string> record; // the device record's file name
    std::optional<std::string> sha256; // and the SHA-256 of its bytes
};

struct RunSummary {
    std::string command;
    std::optional<std::string> fleet;
    // Of the fleet file's bytes as read, so that --retry knows its summaries.
    std::optional<std::string> fleetSha256;
    RecordFacts facts;
    int exitCode = 0;
    std::vector<SummaryEntry> devices;
    std::string chain = "null"; // the chain field's JSON
};

// The summary record: the run's facts, how many devices came to each
// outcome, and each device with its record.
std::string summaryRecord(const RunSummary& summary);

} // namespace tarnwick
