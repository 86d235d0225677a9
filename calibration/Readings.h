// The two files a calibration is worked from, both read as calibration files
// are (readCsvRows): a byte-order mark, CRLF, blank and '#' lines alike.
//
// The readings file: what the device showed against the calibrator's value,
// one point a row, any number of points per range.
//
//     range,phase,reference,reading
//     0,as-found,5,5.009
//
// The tolerance file: each range's limit and decision rule, each range once.
//
//     range,ofReading,ofFullScale,absolute,uncertainty,rule
//     0,0.1,0.04,0,0.0005,guard-band
//
// Numbers are decimal texts taken as the exact numbers they write. A fault
// throws CalibrationFileError naming the file and the line.
#pragma once

#include "ExactNumber.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

enum class Phase { AsFound, AsLeft };
inline constexpr std::array<std::string_view, 2> PhaseWords = {"as-found", "as-left"};

struct ReadingPoint {
    std::int32_t range = 0;
    Phase phase = Phase::AsFound;
    // As written, and as the exact numbers they are.
    std::string referenceText;
    std::string readingText;
    Exact reference;
    Exact reading;
    int line = 0;
};

struct ReadingsFile {
    std::string name;
    std::vector<ReadingPoint> points; // in the file's order
};

inline constexpr std::string_view ReadingsHeader = "range,phase,reference,reading";
// A sheet of readings runs to a few kilobytes.
inline constexpr std::size_t ReadingsFileLimit = 1024 * 1024;

ReadingsFile parseReadingsFile(std::string_view content, const std::string& name);
ReadingsFile readReadingsFile(const std::string& path);

// Simple acceptance, or a guard band of the reference's expanded uncertainty.
enum class DecisionRule { Simple, GuardBand };
inline constexpr std::array<std::string_view, 2> RuleWords = {"simple", "guard-band"};

// From best to worst: a range's decision is its worst point's.
enum class Decision { Pass, ConditionalPass, ConditionalFail, Fail };
inline constexpr std::array<std::string_view, 4> DecisionWords = {"pass", "conditional pass",
                                                                  "conditional fail", "fail"};

struct Tolerance {
    std::int32_t range = 0;
    // Percent of |reference|, percent of the range's full scale, volts; the
    // reference's expanded uncertainty (k = 2) in volts.
    std::string ofReadingText;
    std::string ofFullScaleText;
    std::string absoluteText;
    std::string uncertaintyText;
    Exact ofReading;
    Exact ofFullScale;
    Exact absolute;
    Exact uncertainty;
    DecisionRule rule = DecisionRule::Simple;
    int line = 0;
};

struct ToleranceFile {
    std::string name;
    std::vector<Tolerance> ranges; // in range-code order, each range at most once

    const Tolerance* find(std::int32_t range) const;
};

inline constexpr std::string_view ToleranceHeader =
    "range,ofReading,ofFullScale,absolute,uncertainty,rule";
inline constexpr std::size_t ToleranceFileLimit = 64 * 1024;

ToleranceFile parseToleranceFile(std::string_view content, const std::string& name);
ToleranceFile readToleranceFile(const std::string& path);

// T = ofReading % of |reference| + ofFullScale % of full scale + absolute.
Exact toleranceLimit(const Tolerance& tolerance, const Exact& reference);
// The decision on one point under the tolerance's rule, error = reading - reference.
Decision decide(const Tolerance& tolerance, const Exact& reference, const Exact& reading);
Decision worse(Decision a, Decision b);

inline std::string_view phaseWord(Phase phase) {
    return PhaseWords[static_cast<std::size_t>(phase)];
}
inline std::string_view ruleWord(DecisionRule rule) {
    return RuleWords[static_cast<std::size_t>(rule)];
}
inline std::string_view decisionWord(Decision decision) {
    return DecisionWords[static_cast<std::size_t>(decision)];
}

} // namespace tarnwick
