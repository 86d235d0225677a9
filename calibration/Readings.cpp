/*
 * Reads the readings and tolerance files into checked rows and decides points against their
 * tolerances. Each parse function gives readCsvRows a callback that checks the field count,
 * converts the fields through the small helpers and appends one row; the first fault throws, so a
 * caller gets a whole file or none. The written text is kept beside each exact number. decide gets
 * its limit from toleranceLimit, and worse folds several decisions into one.
 */
#include "Readings.h"

#include "CalibrationFile.h"
#include "RangeTable.h"

#include <algorithm>
#include <array>
#include <optional>

namespace tarnwick {

namespace {

// The row's fields, or a fault naming what the header asks for.
void expectFields(const std::vector<std::string_view>& fields, std::size_t count,
                  std::string_view header, const std::string& name, int line) {
    // Runs before a callback indexes `fields`, whose later entries would otherwise not be there. A
    // decimal comma shows up here: 0,as-found,5,5,009 makes five fields where four are expected,
    // which is why the message names the separator.
    if (fields.size() != count) {
        throw CalibrationFileError(name, line,
                                   std::to_string(fields.size()) + " fields where " +
                                       std::to_string(count) + " are expected (" +
                                       std::string(header) + "); the decimal separator is '.'");
    }
}

std::int32_t rangeField(std::string_view field, const std::string& name, int line) {
    const std::optional<std::int32_t> range = parseRangeCode(field);
    if (!range) {
        throw CalibrationFileError(name, line,
                                   "unknown range \"" + std::string(field) +
                                       "\"; range codes are " + rangeCodesText());
    }
    return *range;
}

Exact numberField(std::string_view field, std::string_view what, const std::string& name,
                  int line) {
    const std::optional<Exact> value = parseDecimal(field);
    if (!value) {
        throw CalibrationFileError(name, line,
                                   std::string(what) + " \"" + std::string(field) +
                                       "\" is not a decimal number");
    }
    return *value;
}

// A tolerance's parts are sizes: none of them below zero.
Exact sizeField(std::string_view field, std::string_view what, const std::string& name, int line) {
    Exact value = numberField(field, what, name, line);
    // A negative uncertainty would put the pass threshold in decide above the limit itself. "-0"
    // is accepted, as its exact value is 0.
    if (value < 0) {
        throw CalibrationFileError(
            name, line, std::string(what) + " \"" + std::string(field) + "\" is below zero");
    }
    return value;
}

// The match is exact, case included. The callers cast the index straight to an enum, so a word
// array and its enum must keep the same order.
template <std::size_t Count>
std::optional<std::size_t> wordIndex(const std::array<std::string_view, Count>& words,
                                     std::string_view field) {
    const auto it = std::find(words.begin(), words.end(), field);
    return it == words.end()
               ? std::nullopt
               : std::optional<std::size_t>(static_cast<std::size_t>(it - words.begin()));
}

template <std::size_t Count>
std::string wordsText(const std::array<std::string_view, Count>& words) {
    std::string text;
    for (std::size_t i = 0; i < Count; ++i) {
        // The first word is tested for before the last, so a single word gets no " or ". Three
        // words read as "a", "b" or "c".
        text += (i == 0           ? ""
                 : i + 1 == Count ? " or "
                                  : ", ") +
                std::string("\"") + std::string(words[i]) + "\"";
    }
    return text;
}

} // namespace

ReadingsFile parseReadingsFile(std::string_view content, const std::string& name) {
    ReadingsFile file{name, {}};
    readCsvRows(content, name, ReadingsHeader, "readings",
                [&](const std::vector<std::string_view>& fields, int line) {
                    expectFields(fields, 4, ReadingsHeader, name, line);
                    ReadingPoint point;
                    point.range = rangeField(fields[0], name, line);
                    const std::optional<std::size_t> phase = wordIndex(PhaseWords, fields[1]);
                    if (!phase) {
                        throw CalibrationFileError(name, line,
                                                   "unknown phase \"" + std::string(fields[1]) +
                                                       "\"; the phases are " +
                                                       wordsText(PhaseWords));
                    }
                    point.phase = static_cast<Phase>(*phase);
                    // The fields are views into the file's content; assigning them to strings
                    // makes copies that outlive it.
                    point.referenceText = fields[2];
                    point.readingText = fields[3];
                    point.reference = numberField(fields[2], "reference", name, line);
                    point.reading = numberField(fields[3], "reading", name, line);
                    point.line = line;
                    file.points.push_back(std::move(point));
                });
    return file;
}

ReadingsFile readReadingsFile(const std::string& path) {
    // The content is a temporary that ends with this statement, so the parsed file must own its
    // texts.
    return parseReadingsFile(readInputFile(path, ReadingsFileLimit, "readings file"), path);
}

// The pointer leads into `ranges` and holds only while that vector is neither changed nor
// destroyed. Null means the file gives no row for the range.
const Tolerance* ToleranceFile::find(std::int32_t range) const {
    const auto it = std::find_if(ranges.begin(), ranges.end(), [&](const Tolerance& tolerance) {
        return tolerance.range == range;
    });
    return it == ranges.end() ? nullptr : &*it;
}

ToleranceFile parseToleranceFile(std::string_view content, const std::string& name) {
    ToleranceFile file{name, {}};
    // The line each range was first given on, indexed by range code; 0 means not seen yet. The
    // code must have come through rangeField before it is used as an index.
    std::array<int, RangeCount> lineOfRange{};
    readCsvRows(content, name, ToleranceHeader, "ranges",
                [&](const std::vector<std::string_view>& fields, int line) {
                    expectFields(fields, 6, ToleranceHeader, name, line);
                    Tolerance tolerance;
                    tolerance.range = rangeField(fields[0], name, line);
                    int& firstLine = lineOfRange[static_cast<std::size_t>(tolerance.range)];
                    if (firstLine != 0) {
                        throw CalibrationFileError(name, line,
                                                   "range " + std::to_string(tolerance.range) +
                                                       " given twice (first on line " +
                                                       std::to_string(firstLine) + ")");
                    }
                    firstLine = line;
                    tolerance.ofReadingText = fields[1];
                    tolerance.ofFullScaleText = fields[2];
                    tolerance.absoluteText = fields[3];
                    tolerance.uncertaintyText = fields[4];
                    tolerance.ofReading = sizeField(fields[1], "ofReading", name, line);
                    tolerance.ofFullScale = sizeField(fields[2], "ofFullScale", name, line);
                    tolerance.absolute = sizeField(fields[3], "absolute", name, line);
                    tolerance.uncertainty = sizeField(fields[4], "uncertainty", name, line);
                    const std::optional<std::size_t> rule = wordIndex(RuleWords, fields[5]);
                    if (!rule) {
                        throw CalibrationFileError(name, line,
                                                   "unknown rule \"" + std::string(fields[5]) +
                                                       "\"; the rules are " + wordsText(RuleWords));
                    }
                    tolerance.rule = static_cast<DecisionRule>(*rule);
                    tolerance.line = line;
                    file.ranges.push_back(std::move(tolerance));
                });
    // No two rows share a range by now, so the order is fully settled and the sort need not be
    // stable.
    std::sort(file.ranges.begin(), file.ranges.end(),
              [](const Tolerance& a, const Tolerance& b) { return a.range < b.range; });
    return file;
}

ToleranceFile readToleranceFile(const std::string& path) {
    return parseToleranceFile(readInputFile(path, ToleranceFileLimit, "tolerance file"), path);
}

// The two percentages share one division by 100, and the absolute part in volts is added after it.
// With 0.1 % of reading, 0.04 % of a 10 V full scale and no absolute part, a reference of 5 gives
// (0.5 + 0.4) / 100 = 0.009 V. The sign of the reference makes no difference.
Exact toleranceLimit(const Tolerance& tolerance, const Exact& reference) {
    return (tolerance.ofReading * magnitude(reference) +
            tolerance.ofFullScale * fullScaleVolts(tolerance.range)) /
               100 +
           tolerance.absolute;
}

// The guard band splits the error into four zones around the limit. With limit 0.009 and
// uncertainty 0.0005, up to 0.0085 passes, above 0.0095 fails, and between them 0.009 itself is
// still a conditional pass. The arithmetic is exact, so an error right on a threshold is never
// tipped over by rounding.
Decision decide(const Tolerance& tolerance, const Exact& reference, const Exact& reading) {
    const Exact error = magnitude(Exact(reading - reference));
    const Exact limit = toleranceLimit(tolerance, reference);
    if (tolerance.rule == DecisionRule::Simple) {
        return error <= limit ? Decision::Pass : Decision::Fail;
    }
    // An uncertainty larger than the limit makes this threshold negative: no error can then pass
    // outright, and even a perfect reading is a conditional pass.
    if (error <= limit - tolerance.uncertainty) {
        return Decision::Pass;
    }
    if (error > limit + tolerance.uncertainty) {
        return Decision::Fail;
    }
    return error <= limit ? Decision::ConditionalPass : Decision::ConditionalFail;
}

// Compares the enumerators, so it rests on Decision being declared from best to worst. Pass is the
// neutral starting value for a fold.
Decision worse(Decision a, Decision b) {
    return a > b ? a : b;
}

} // namespace tarnwick
