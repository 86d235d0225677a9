// fit: new constants per range from a sheet of as-found readings, taken back
// through the constants that were in the device, with the decision on each
// point when tolerances are given; optionally a calibration file of the new
// constants. Reads files only; no device.
#include "CalibrationFile.h"
#include "CalibrationValue.h"
#include "Commands.h"
#include "Compare.h"
#include "Files.h"
#include "Fit.h"
#include "FitRun.h"
#include "Options.h"
#include "PrintableText.h"
#include "RangeTable.h"
#include "Readings.h"
#include "Sha256.h"
#include "SystemError.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

namespace {

// The constants the readings were taken through, and where they came from.
struct InPlace {
    // By range number. A record fills in its written ranges alone, so a range can be absent here.
    std::map<std::int32_t, Constants> constants;
    std::string source; // for people: which file, and what kind
    std::string kind;   // "calibration file" or "record"
};

// A file whose name ends in ".json" is a device's record, as write leaves
// them; anything else a calibration file.
bool isRecordName(const std::string& path) {
    // Without this test the subtraction below would wrap around for a shorter name such as "a.js",
    // and substr would throw.
    if (path.size() < 5) {
        return false;
    }
    std::string ending = path.substr(path.size() - 5);
    // Lowers ASCII letters alone, whatever the locale: 'J' is 74 and becomes 106, 'j', so
    // "RUN.JSON" counts as a record too.
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return ending == ".json";
}

// Rebuilds a double from its bit pattern in hex: "3FF0000000000000" gives 1.0.
std::optional<double> doubleOfBits(const std::string& hex) {
    std::uint64_t bits = 0;
    const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), bits, 16);
    // from_chars is content with less than the whole text. The length test turns away "3FF", and
    // the end test turns away 16 characters with a stray one among them, where parsing stops early
    // without an error. Sixteen digits fill exactly 64 bits, so a text that passes cannot
    // overflow.
    if (hex.size() != 16 || error != std::errc() || end != hex.data() + hex.size()) {
        return std::nullopt;
    }
    return std::bit_cast<double>(bits);
}

// Throws CalibrationFileError or RecordError, each naming the file.
InPlace readInPlace(const std::string& path) {
    // The name alone picks the branch, not the content. Both branches end with doubles per range,
    // which is what fitReadings takes, and with a source line for textReport and a kind for
    // jsonReport.
    InPlace in;
    if (!isRecordName(path)) {
        const CalibrationFile file = readCalibrationFile(path);
        for (const RangeValues& values : prepareRanges(file)) {
            in.constants[values.range] = {values.scale, values.offset};
        }
        in.kind = "calibration file";
        in.source = "the calibration file " + path + ", converted as the window converts it";
        return in;
    }
    RecordSet set = readRecordSet(path);
    // A folder whose name ends in ".json" gets this far as well. When it holds one device, that
    // device's latest record is used; with more, there is no telling which device the readings
    // belong to.
    if (set.devices.size() != 1) {
        // A folder named so: whose constants would be anyone's guess.
        throw RecordError(path, 0, 0,
                          "holds the records of " + std::to_string(set.devices.size()) +
                              " devices; give one device's record");
    }
    const DeviceRecord& record = set.devices.begin()->second;
    std::string written;
    for (const RecordRange& range : record.ranges) {
        // Only what the device took is known to be in it.
        if (range.kind != "written") {
            continue;
        }
        // The constants come from the recorded bits rather than the decimal texts, so the fit goes
        // back through exactly the doubles on record.
        const std::optional<double> scale = doubleOfBits(range.scaleBits);
        const std::optional<double> offset = doubleOfBits(range.offsetBits);
        if (!scale || !offset) {
            throw RecordError(path, 0, 0,
                              "the bits of range " + std::to_string(range.range) +
                                  " are not 16 hex digits");
        }
        in.constants[range.range] = {*scale, *offset};
        // Collects the range numbers for the source line, for example "0, 3"; it stays empty when
        // no range was written, which the line then says as "none".
        written += (written.empty() ? "" : ", ") + std::to_string(range.range);
    }
    in.kind = "record";
    in.source = "the record " + path + " of " + record.name() + ", started " + record.startTime +
                " (ranges written: " + (written.empty() ? std::string("none") : written) + ")";
    return in;
}

// A volt or percentage figure as the nearest double's shortest text; a
// figure beyond every double (readings of 1e400 V) is said so for people and
// is null in JSON.
std::string figure(const Exact& value, const char* unit) {
    // The unit brings its own leading space, as in " V", and is left off when there is no figure
    // to put it after.
    const std::optional<double> nearest = nearestDouble(value);
    return nearest ? shortestText(*nearest) + unit : std::string("beyond a double");
}

std::string jsonFigure(const Exact& value) {
    const std::optional<double> nearest = nearestDouble(value);
    return nearest ? shortestText(*nearest) : std::string("null");
}

// The bits stand beside the text so that two constants can be compared exactly, without converting
// decimals.
std::string constantCell(double value) {
    return shortestText(value) + " (" + bitsText(value) + ")";
}

// `fitted` is borrowed from the RangeFit's points. `limit` and `decision` are set together or not
// at all; textReport relies on this when it reads the limit after testing the decision.
struct PointResult {
    const FittedPoint* fitted = nullptr;
    std::optional<Exact> limit;
    std::optional<Decision> decision;
};

// `fit` and `tolerance` are borrowed as well. `tolerance` is null when no tolerance file was
// given, and `decision` is then empty; otherwise it holds the worst decision among the range's
// points.
struct RangeResult {
    const RangeFit* fit = nullptr;
    const Tolerance* tolerance = nullptr;
    std::vector<PointResult> points;
    std::optional<Decision> decision;
};

// The results keep pointers into `fits` and `tolerances`, so both arguments must outlive them and
// must not be reassigned or grown afterwards. Passing a temporary would leave the pointers
// dangling.
std::vector<RangeResult> decideAll(const std::vector<RangeFit>& fits,
                                   const std::optional<ToleranceFile>& tolerances) {
    std::vector<RangeResult> results;
    for (const RangeFit& fit : fits) {
        RangeResult result;
        result.fit = &fit;
        if (tolerances) {
            result.tolerance = tolerances->find(fit.range);
            // Once a tolerance file is given, a fitted range it lacks stops the whole run instead
            // of appearing undecided among decided ones. Tolerances for ranges without readings
            // are never looked up and do no harm.
            if (result.tolerance == nullptr) {
                throw CalibrationFileError(tolerances->name, 0,
                                           "no tolerance for range " + std::to_string(fit.range) +
                                               ", which the readings fit");
            }
        }
        for (const FittedPoint& point : fit.points) {
            PointResult pointResult;
            pointResult.fitted = &point;
            if (result.tolerance != nullptr) {
                // The limit follows from the point's reference, not from its reading, so a reading
                // that is far off cannot widen its own limit.
                pointResult.limit = toleranceLimit(*result.tolerance, point.point->reference);
                pointResult.decision =
                    decide(*result.tolerance, point.point->reference, point.point->reading);
                // The first point's decision is taken as it is, and after that the worse of the
                // two is kept, so a good point later in the sheet cannot lift the range's decision
                // again.
                result.decision = result.decision ? worse(*result.decision, *pointResult.decision)
                                                  : *pointResult.decision;
            }
            result.points.push_back(pointResult);
        }
        results.push_back(std::move(result));
    }
    return results;
}

// `at` throws for a range outside the table. A negative number is caught too, since the cast turns
// it into a huge index.
std::string rangeTitle(std::int32_t range) {
    return "range " + std::to_string(range) + " (" +
           std::string(RangeNames.at(static_cast<std::size_t>(range))) + ")";
}

// Columns padded to their widest cell, by characters.
std::string table(const std::vector<std::vector<std::string>>& rows, const std::string& indent) {
    // Leaves out UTF-8 continuation bytes, so "µV", three bytes long, has width 2; counting bytes
    // would push the following columns out of line.
    const auto width = [](const std::string& text) {
        return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
    };
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        // Rows may differ in length. The widths grow to the longest row seen so far and never
        // shrink, so every cell of every row has an entry.
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], width(row[i]));
        }
    }
    std::string text;
    for (const auto& row : rows) {
        std::string line = indent;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) {
                // In the constants table, "fitted" (6) stands under "in place" (8) and gets 8 - 6
                // + 2 = 4 spaces. The last cell of a row is not padded.
                line.append(widths[i] - width(row[i]) + 2, ' ');
            }
        }
        text += line + "\n";
    }
    return text;
}

// Texts that come from the input files or their names go through printableText before they reach
// the terminal; figures and words made by the program are added directly.
std::string textReport(const InPlace& in, const std::vector<RangeResult>& results) {
    std::string text = "Constants in place: " + printableText(in.source) + "\n";
    for (const RangeResult& result : results) {
        const RangeFit& fit = *result.fit;
        text += "\n" + rangeTitle(fit.range) + ", " + std::to_string(fit.points.size()) +
                " as-found points\n";
        text += table({{"in place", "scale " + constantCell(fit.inPlace.scale),
                        "offset " + constantCell(fit.inPlace.offset)},
                       {"fitted", "scale " + constantCell(fit.fitted.scale),
                        "offset " + constantCell(fit.fitted.offset)}},
                      "  ");
        // Two points fix scale and offset completely and leave no scatter to estimate, hence no
        // deviation for them.
        text += "  residual standard deviation: " +
                (fit.residualDeviation ? shortestText(*fit.residualDeviation) + " V"
                                       : std::string("none, two points")) +
                "\n";
        if (result.tolerance != nullptr) {
            const Tolerance& t = *result.tolerance;
            // Shows the tolerance file's own texts rather than converted numbers, so people see
            // the figures as they were entered.
            text += "  tolerance: " + printableText(t.ofReadingText) + " % of reading + " +
                    printableText(t.ofFullScaleText) + " % of " +
                    std::to_string(fullScaleVolts(fit.range)) + " V + " +
                    printableText(t.absoluteText) + " V, uncertainty " +
                    printableText(t.uncertaintyText) + " V, rule " + std::string(ruleWord(t.rule)) +
                    "\n";
        }
        std::vector<std::vector<std::string>> rows = {
            {"line", "reference", "reading", "error before", "% of FS", "error after", "% of FS"}};
        // The two extra headings must match the two extra cells added per point below. They do,
        // because decideAll gives every point of a range with a tolerance a decision.
        if (result.tolerance != nullptr) {
            rows.front().insert(rows.front().end(), {"limit", "as found"});
        }
        for (const PointResult& point : result.points) {
            const FittedPoint& fitted = *point.fitted;
            std::vector<std::string> row = {
                std::to_string(fitted.point->line),
                printableText(fitted.point->referenceText),
                printableText(fitted.point->readingText),
                figure(fitted.errorBefore, " V"),
                figure(percentOfFullScale(fitted.errorBefore, fit.range), " %"),
                figure(fitted.errorAfter, " V"),
                figure(percentOfFullScale(fitted.errorAfter, fit.range), " %")};
            // Testing the decision covers the limit as well, since decideAll sets both or neither.
            if (point.decision) {
                row.push_back(figure(*point.limit, " V"));
                row.emplace_back(decisionWord(*point.decision));
            }
            rows.push_back(std::move(row));
        }
        text += table(rows, "  ");
        // A decision exists only where decideAll found a tolerance, so `tolerance` is not null
        // here.
        if (result.decision) {
            text += "  as found: " + std::string(decisionWord(*result.decision)) + " (" +
                    std::string(ruleWord(result.tolerance->rule)) + ")\n";
        }
    }
    return text;
}

// The value appears twice: as a JSON number for ordinary use, and as quoted bits for a reader that
// needs the exact double whatever its number parser does.
std::string jsonConstants(const Constants& constants) {
    return "{\"scale\": " + shortestText(constants.scale) +
           ", \"scaleBits\": " + jsonString(bitsText(constants.scale)) +
           ", \"offset\": " + shortestText(constants.offset) +
           ", \"offsetBits\": " + jsonString(bitsText(constants.offset)) + "}";
}

std::string jsonOptional(const std::optional<std::string>& text) {
    return text ? jsonString(*text) : std::string("null");
}

// `head`: the document's own first fields, each followed by ",\n  ".
std::string jsonReport(const std::string& head, const std::string& readings,
                       const std::string& inDevice, const InPlace& in,
                       const std::optional<ToleranceFile>& tolerances,
                       const std::vector<RangeResult>& results) {
    // This layout serves both FitRun::json and FitRun::recordJson, which differ in `head` alone,
    // so a field added or renamed here changes fit's output and the calibration field of a report
    // alike.
    std::string json = "{\n  " + head + "\"readings\": " + jsonString(readings) +
                       ",\n  \"inDevice\": {\"file\": " + jsonString(inDevice) +
                       ", \"kind\": " + jsonString(in.kind) + "},\n  \"tolerances\": " +
                       jsonOptional(tolerances ? std::optional(tolerances->name) : std::nullopt) +
                       ",\n  \"ranges\": [";
    for (std::size_t r = 0; r < results.size(); ++r) {
        const RangeResult& result = results[r];
        const RangeFit& fit = *result.fit;
        json +=
            std::string(r == 0 ? "\n" : ",\n") + "    {\"range\": " + std::to_string(fit.range) +
            ", \"label\": " + jsonString(RangeNames.at(static_cast<std::size_t>(fit.range))) +
            ", \"fullScale\": " + std::to_string(fullScaleVolts(fit.range)) +
            ",\n     \"inPlace\": " + jsonConstants(fit.inPlace) +
            ",\n     \"fitted\": " + jsonConstants(fit.fitted) + ",\n     \"residualDeviation\": " +
            (fit.residualDeviation ? shortestText(*fit.residualDeviation) : std::string("null"));
        if (result.tolerance != nullptr) {
            const Tolerance& t = *result.tolerance;
            json += ",\n     \"tolerance\": {\"ofReading\": " + jsonString(t.ofReadingText) +
                    ", \"ofFullScale\": " + jsonString(t.ofFullScaleText) +
                    ", \"absolute\": " + jsonString(t.absoluteText) +
                    ", \"uncertainty\": " + jsonString(t.uncertaintyText) +
                    ", \"rule\": " + jsonString(ruleWord(t.rule)) + "}";
        } else {
            // Written as null rather than left out, so each range has the same keys with or
            // without tolerances.
            json += ",\n     \"tolerance\": null";
        }
        json += ",\n     \"decision\": " +
                jsonOptional(result.decision
                                 ? std::optional(std::string(decisionWord(*result.decision)))
                                 : std::nullopt) +
                ",\n     \"points\": [";
        for (std::size_t p = 0; p < result.points.size(); ++p) {
            const PointResult& point = result.points[p];
            const FittedPoint& fitted = *point.fitted;
            // Reference and reading stay strings to keep the sheet's digits: "1.000" as a number
            // could lose its zeros, and with them the resolution it was read at. The errors are
            // computed, so they go out as numbers, or null beyond a double.
            json +=
                std::string(p == 0 ? "\n" : ",\n") +
                "       {\"line\": " + std::to_string(fitted.point->line) +
                ", \"reference\": " + jsonString(fitted.point->referenceText) +
                ", \"reading\": " + jsonString(fitted.point->readingText) +
                ", \"errorBefore\": " + jsonFigure(fitted.errorBefore) +
                ", \"errorBeforePercent\": " +
                jsonFigure(percentOfFullScale(fitted.errorBefore, fit.range)) +
                ", \"errorAfter\": " + jsonFigure(fitted.errorAfter) + ", \"errorAfterPercent\": " +
                jsonFigure(percentOfFullScale(fitted.errorAfter, fit.range)) +
                ", \"limit\": " + (point.limit ? jsonFigure(*point.limit) : std::string("null")) +
                ", \"decision\": " +
                jsonOptional(point.decision
                                 ? std::optional(std::string(decisionWord(*point.decision)))
                                 : std::nullopt) +
                "}";
        }
        json += "]}";
    }
    // The closing newline is part of the contract with recordJson, which removes exactly one
    // character.
    return json + "\n  ]\n}\n";
}

// NEW.csv: the fitted constants as a calibration file. False, with the
// reason said, when it could not be written whole under its name.
bool writeCalibration(const std::string& path, const std::vector<RangeFit>& fits) {
    // The whole content is built in memory before writeNewFile is called, so a range whose
    // constants have no exact text ends the function with no file begun.
    std::string content = "# Tarnwick calibration, fitted from as-found readings\n" +
                          std::string(CalibrationHeader) + "\n";
    for (const RangeFit& fit : fits) {
        const std::optional<std::string> scale = calibrationText(fit.fitted.scale);
        const std::optional<std::string> offset = calibrationText(fit.fitted.offset);
        if (!scale || !offset) {
            // When neither constant has a text, the message names the scale.
            say("no text converts to the fitted " + std::string(scale ? "offset" : "scale") +
                " of range " + std::to_string(fit.range) + " exactly; " + printableText(path) +
                " not written");
            return false;
        }
        content += std::to_string(fit.range) + "," + *scale + "," + *offset + "\n";
    }
    return writeNewFile(path, content);
}

} // namespace

// The shortest text is made to read back under the window's rule; it is
// converted once more here, since a file of other constants must never be
// written.
std::optional<std::string> calibrationText(double value) {
    std::string text = shortestText(value);
    try {
        // Compares bits, not values: == would take -0.0 for 0.0 and so accept a text that yields a
        // different double.
        if (std::bit_cast<std::uint64_t>(ConvertCalibrationValue(text, ".")) ==
            std::bit_cast<std::uint64_t>(value)) {
            return text;
        }
    } catch (const std::runtime_error&) {
        // Not taken by the window's rule: no text for it.
    }
    return std::nullopt;
}

// Lives on the heap behind data_, so the members keep their addresses even if the owning pointer
// moves. `results` points into `fits` and `tolerances`, so neither may be changed once decideAll
// has run; declared last, `results` is also destroyed first.
struct FitRun::Data {
    FitFiles files;
    InPlace in;
    std::string readingsSha256;
    ReadingsFile readings;
    std::optional<std::string> tolerancesSha256;
    std::optional<ToleranceFile> tolerances;
    std::vector<RangeFit> fits;
    // Point into the members above, which stay where they are.
    std::vector<RangeResult> results;
};

// The order matters: fitReadings needs the readings and the constants in place, and decideAll
// needs the fits and tolerances already stored in their final members, because it keeps pointers
// to them. Any failure throws, so a FitRun that exists is complete.
FitRun::FitRun(const FitFiles& files)
    : data_(std::make_unique<Data>()) {
    Data& run = *data_;
    run.files = files;
    run.in = readInPlace(files.inDevice);
    const std::string readings = readInputFile(files.readings, ReadingsFileLimit, "readings file");
    // Digest and parser work on the same string in memory, so the digest belongs to exactly the
    // bytes that were fitted, even if the file changes on disk meanwhile.
    run.readingsSha256 = sha256Hex(readings);
    run.readings = parseReadingsFile(readings, files.readings);
    if (files.tolerances) {
        const std::string tolerances =
            readInputFile(*files.tolerances, ToleranceFileLimit, "tolerance file");
        run.tolerancesSha256 = sha256Hex(tolerances);
        run.tolerances = parseToleranceFile(tolerances, *files.tolerances);
    }
    run.fits = fitReadings(run.readings, run.in.constants);
    run.results = decideAll(run.fits, run.tolerances);
}

// Defined here, where Data is complete; unique_ptr cannot delete a type that is merely declared.
FitRun::~FitRun() = default;

// The reference is good for as long as the FitRun itself.
const std::vector<RangeFit>& FitRun::fits() const {
    return data_->fits;
}

std::string FitRun::text() const {
    return textReport(data_->in, data_->results);
}

// `output` is the name of the calibration file, or null in the document when none was asked for.
// Nothing is written here: runFit writes that file first, so the name is reported after the write
// succeeded.
std::string FitRun::json(const std::optional<std::string>& output) const {
    const Data& run = *data_;
    return jsonReport("\"kind\": \"fit\",\n  \"output\": " + jsonOptional(output) + ",\n  ",
                      run.files.readings, run.files.inDevice, run.in, run.tolerances, run.results);
}

// The same report as a value inside another document: digests of the input files take the place of
// the kind and output fields.
std::string FitRun::recordJson() const {
    const Data& run = *data_;
    std::string json =
        jsonReport("\"readingsSha256\": " + jsonString(run.readingsSha256) +
                       ",\n  \"tolerancesSha256\": " + jsonOptional(run.tolerancesSha256) + ",\n  ",
                   run.files.readings, run.files.inDevice, run.in, run.tolerances, run.results);
    json.pop_back(); // the document's newline: a field's value here
    return json;
}

// Options that are not on the line leave their slot untouched. The pairs hold pointers to the
// invocation's members, so writing through `slot` changes the invocation even though the pair
// itself is const.
void takeReadings(const CommandLine& line, Invocation& invocation) {
    for (const auto& [name, slot] :
         {std::pair{"readings", &invocation.readings}, std::pair{"in-device", &invocation.inDevice},
          std::pair{"tolerances", &invocation.tolerances}}) {
        if (line.has(name)) {
            *slot = line.value(name);
        }
    }
}

// `readings` and `inDevice` must both be set before the call, as they are dereferenced untested;
// `tolerances` may be empty. A failure does not escape as an exception: it becomes the report's
// outcome and error, and the calibration field keeps what it had.
void fitIntoReport(Report& report, const Invocation& invocation) {
    try {
        const FitRun run(
            FitFiles{*invocation.readings, *invocation.inDevice, invocation.tolerances});
        report.calibration = run.recordJson();
    } catch (const MessageError& error) {
        report.outcome = Outcome::BadFile;
        report.error = error.message();
    }
}

int runFit(const Invocation& invocation) {
    const CommandLine& line = *invocation.line;
    const std::optional<std::string> output =
        line.has("output") ? std::optional(line.value("output")) : std::nullopt;
    // Optional because the constructor can throw: the run is built inside the try block and used
    // after it.
    std::optional<FitRun> run;
    try {
        run.emplace(FitFiles{invocation.file, line.value("in-device"),
                             line.has("tolerances") ? std::optional(line.value("tolerances"))
                                                    : std::nullopt});
    } catch (const MessageError& error) {
        say(printableText(error.message()));
        return exitCode(Outcome::BadFile);
    }
    // The calibration file comes before the report. If it cannot be written, the command ends with
    // OutputExit and prints no report that would name a file that is not there.
    if (output && !writeCalibration(*output, run->fits())) {
        return OutputExit;
    }
    // The status is finish's alone; a point or range decided out of tolerance shows in the report
    // but does not change how the command exits.
    return finish(line.has("json") ? run->json(output) : run->text());
}

} // namespace tarnwick
