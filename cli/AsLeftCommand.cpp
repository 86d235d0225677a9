// record --as-left: the readings taken after a write, decided under the
// tolerances, filed as a record of their own that names the write's record by
// its SHA-256; records are never changed. Reads and writes files only.
#include "Commands.h"
#include "Compare.h"
#include "Fit.h"
#include "Options.h"
#include "PrintableText.h"
#include "RangeTable.h"
#include "Readings.h"
#include "Record.h"
#include "Sha256.h"

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

namespace {

// Only a point's figures: none of them near a double's limits in practice;
// null in JSON when one is beyond every double.
std::string jsonNumber(const Exact& value) {
    // Rounding happens here for the report alone; the decisions were made on the exact values.
    const std::optional<double> nearest = nearestDouble(value);
    return nearest ? shortestText(*nearest) : std::string("null");
}

// The write's record, as the latest device record of `device` in `folder`.
struct WriteRecord {
    // Used both to read the record and to name it in the new one.
    std::string file;
    std::string sha256;
    std::string startTime;
    // Set together or not at all, so whoever finds `tolerances` set may also read the hash.
    std::optional<std::string> tolerances;
    std::optional<std::string> tolerancesSha256;
};

// Takes the record that readRecordSet holds for the device, then reads the file itself for its
// hash and tolerances. A device without an entry throws; a record without usable tolerances does
// not, since the command line may name them.
WriteRecord findWrite(const std::string& folder, const std::string& device) {
    const RecordSet set = readRecordSet(folder);
    const auto found = set.devices.find(device);
    if (found == set.devices.end()) {
        throw RecordError(folder, 0, 0, "no record of the device \"" + device + "\"");
    }
    WriteRecord write;
    write.file = found->second.file;
    write.startTime = found->second.startTime;
    // Read once, so that the hash and the parsed JSON come from the same bytes.
    const std::string bytes = readInputFile(write.file, RecordFileLimit, "record");
    write.sha256 = sha256Hex(bytes);
    // The tolerances the write was decided under, when it was given readings.
    const nlohmann::json record = nlohmann::json::parse(bytes, nullptr, false);
    // The parse above reports bad JSON by a discarded value, not an exception, and is_object is
    // false for that too. The record then merely counts as naming no tolerances.
    const auto calibration = record.is_object() ? record.find("calibration") : record.end();
    // The order of the tests matters: value() throws on anything but an object, so is_object has
    // to come first. A missing key yields a null, which is not a string.
    if (record.is_object() && calibration != record.end() && calibration->is_object() &&
        calibration->value("tolerances", nlohmann::json()).is_string() &&
        calibration->value("tolerancesSha256", nlohmann::json()).is_string()) {
        write.tolerances = calibration->at("tolerances").get<std::string>();
        write.tolerancesSha256 = calibration->at("tolerancesSha256").get<std::string>();
    }
    return write;
}

// One as-left point with its result. `point` leads into the readings held by runAsLeft, which must
// stay unchanged until the report is built.
struct Decided {
    const ReadingPoint* point;
    Exact limit;
    Decision decision;
};

} // namespace

// Works in three stages: read and decide everything, build the report, then save and print it.
// Nothing is saved until all input has been accepted, so a faulty file leaves no record behind.
// The invocation must carry a command line, a records folder and a device, all of which are
// dereferenced without a test.
int runAsLeft(const Invocation& invocation) {
    const CommandLine& line = *invocation.line;
    const std::string& readingsPath = line.value("as-left");
    // Declared outside the try block because the report below still needs them, and `ranges`
    // points into `readings`.
    WriteRecord write;
    ReadingsFile readings;
    std::string readingsSha256;
    ToleranceFile tolerances;
    std::string tolerancesPath;
    std::string tolerancesSha256;
    std::map<std::int32_t, std::vector<Decided>> ranges;
    try {
        write = findWrite(*invocation.records, *invocation.device);
        const std::string bytes = readInputFile(readingsPath, ReadingsFileLimit, "readings file");
        readingsSha256 = sha256Hex(bytes);
        readings = parseReadingsFile(bytes, readingsPath);
        // A file named on the command line wins over the one in the write's record.
        if (line.has("tolerances")) {
            tolerancesPath = line.value("tolerances");
        } else if (write.tolerances) {
            tolerancesPath = *write.tolerances;
        } else {
            throw RecordError(write.file, 0, 0,
                              "names no tolerances to decide by: give --tolerances FILE");
        }
        const std::string toleranceBytes =
            readInputFile(tolerancesPath, ToleranceFileLimit, "tolerance file");
        tolerancesSha256 = sha256Hex(toleranceBytes);
        // Reached without the option only when the record named a file, so the hash to compare
        // with is set. A file given by option is a deliberate choice and is not compared, though
        // its own hash still goes into the new record.
        if (!line.has("tolerances") && tolerancesSha256 != *write.tolerancesSha256) {
            // The write was decided under other limits than the file now holds.
            throw CalibrationFileError(tolerancesPath, 0,
                                       "has changed since the write's record was made; give "
                                       "--tolerances FILE");
        }
        tolerances = parseToleranceFile(toleranceBytes, tolerancesPath);
        for (const ReadingPoint& point : readings.points) {
            // The same file may hold as-found points; they are passed over and need no tolerance
            // here.
            if (point.phase != Phase::AsLeft) {
                continue;
            }
            const Tolerance* tolerance = tolerances.find(point.range);
            if (tolerance == nullptr) {
                throw CalibrationFileError(tolerancesPath, 0,
                                           "no tolerance for range " + std::to_string(point.range) +
                                               ", which has as-left readings");
            }
            // Grouped in a map, so the report lists ranges by code, while points within a range
            // keep the file's order.
            ranges[point.range].push_back({&point, toleranceLimit(*tolerance, point.reference),
                                           decide(*tolerance, point.reference, point.reading)});
        }
        // Without this, an empty set of ranges would leave everyRangePasses true and file a pass
        // that rests on no reading.
        if (ranges.empty()) {
            throw CalibrationFileError(readingsPath, 0, "no as-left readings");
        }
    } catch (const MessageError& error) {
        say(printableText(error.message()));
        return exitCode(Outcome::BadFile);
    }

    bool everyRangePasses = true;
    std::string text;
    std::string rangesJson;
    for (const auto& [range, points] : ranges) {
        // Cannot be null: a range enters the map only after its tolerance was found.
        const Tolerance& tolerance = *tolerances.find(range);
        Decision decision = Decision::Pass;
        std::string pointsJson;
        for (const Decided& decided : points) {
            decision = worse(decision, decided.decision);
            const Exact error = decided.point->reading - decided.point->reference;
            // Reference and reading are quoted as written, so "5.00" keeps its zeros; the computed
            // figures go in as JSON numbers. The separator depends on whether a point came before.
            pointsJson += std::string(pointsJson.empty() ? "\n" : ",\n") +
                          "       {\"line\": " + std::to_string(decided.point->line) +
                          ", \"reference\": " + jsonString(decided.point->referenceText) +
                          ", \"reading\": " + jsonString(decided.point->readingText) +
                          ", \"error\": " + jsonNumber(error) +
                          ", \"errorPercent\": " + jsonNumber(percentOfFullScale(error, range)) +
                          ", \"limit\": " + jsonNumber(decided.limit) +
                          ", \"decision\": " + jsonString(decisionWord(decided.decision)) + "}";
        }
        // Only an outright pass counts. A single conditional pass makes its range, and with it the
        // whole command, end in NotPassedExit.
        everyRangePasses = everyRangePasses && decision == Decision::Pass;
        const std::string label(RangeNames.at(static_cast<std::size_t>(range)));
        text += "range " + std::to_string(range) + " (" + label +
                "): " + std::string(decisionWord(decision)) + " (" +
                std::string(ruleWord(tolerance.rule)) + "), " + std::to_string(points.size()) +
                " as-left points\n";
        rangesJson +=
            std::string(rangesJson.empty() ? "\n" : ",\n") +
            "    {\"range\": " + std::to_string(range) + ", \"label\": " + jsonString(label) +
            ", \"fullScale\": " + std::to_string(fullScaleVolts(range)) +
            ",\n     \"tolerance\": {\"ofReading\": " + jsonString(tolerance.ofReadingText) +
            ", \"ofFullScale\": " + jsonString(tolerance.ofFullScaleText) +
            ", \"absolute\": " + jsonString(tolerance.absoluteText) +
            ", \"uncertainty\": " + jsonString(tolerance.uncertaintyText) +
            ", \"rule\": " + jsonString(ruleWord(tolerance.rule)) +
            "},\n     \"decision\": " + jsonString(decisionWord(decision)) +
            ",\n     \"points\": [" + pointsJson + "]}";
    }
    // Settled before the body is built, because the record states the exit code. A later failure
    // to print changes what the command returns but not what the record says.
    const int status = everyRangePasses ? 0 : NotPassedExit;
    const RecordFacts facts = runFacts(invocation.operatorName);
    // Taken once, so that the time in the record and the one in its file name agree.
    const std::string time = now();
    // The object is left open here: the chain value is known only when the record is saved, and
    // the callback below adds it with the closing brace.
    const std::string body =
        "{\n  \"record\": \"as-left\",\n  \"program\": \"tarnwick-cli\",\n  \"version\": " +
        jsonString(TARNWICK_VERSION) +
        ",\n  \"command\": \"record\",\n  \"device\": " + jsonString(*invocation.device) +
        ",\n  \"operator\": " + jsonString(facts.operatorName) +
        ",\n  \"machine\": " + jsonString(facts.machine) + ",\n  \"time\": " + jsonString(time) +
        ",\n  \"write\": {\"file\": " + jsonString(write.file) +
        ", \"sha256\": " + jsonString(write.sha256) +
        ", \"startTime\": " + jsonString(write.startTime) +
        "},\n  \"readings\": " + jsonString(readingsPath) +
        ",\n  \"readingsSha256\": " + jsonString(readingsSha256) +
        ",\n  \"tolerances\": " + jsonString(tolerancesPath) +
        ",\n  \"tolerancesSha256\": " + jsonString(tolerancesSha256) + ",\n  \"ranges\": [" +
        rangesJson + "\n  ],\n  \"exitCode\": " + std::to_string(status);
    // In the device's chain, after the record of the write it follows.
    std::string content;
    std::string problem;
    const std::optional<records::AddedRecord> saved = saveRecord(
        *invocation.records, recordStem(*invocation.device + "-as-left", time),
        records::ChainName{false, *invocation.device},
        [&](const std::string& chain) {
            // Built afresh from `body` on each call, so a second call would not add the chain
            // twice. Keeping the text in `content` lets --json print what was handed over for
            // saving.
            content = body + ",\n  \"chain\": " + chain + "\n}\n";
            return content;
        },
        problem);
    // The decision is not printed when its record could not be saved, and OutputExit takes the
    // place of the status.
    if (!saved) {
        say(printableText(problem));
        return OutputExit;
    }
    const int printed =
        finish(line.has("json") ? content
                                : printableText("as left, after " + write.file) + "\n" + text +
                                      "record " + printableText(saved->name) + "\n");
    // A failure to print outranks the decision's status.
    return printed != 0 ? printed : status;
}

} // namespace tarnwick
