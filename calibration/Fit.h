// A range's new constants from its as-found readings. The readings were
// shown through the constants then in the device (shown = raw × scale +
// offset), so each is taken back to raw first; then the line through two
// points, or the least-squares line through more, is solved exactly and each
// constant rounded once to the nearest double.
#pragma once

#include "Readings.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

struct Constants {
    double scale = 1;
    double offset = 0;
};

struct FittedPoint {
    const ReadingPoint* point = nullptr; // in the readings file it was fitted from
    Exact raw;
    Exact errorBefore; // reading - reference
    Exact errorAfter;  // raw × new scale + new offset - reference, the doubles as they are
};

struct RangeFit {
    std::int32_t range = 0;
    Constants inPlace;
    Constants fitted;
    // The exact least-squares solution that `fitted` rounds.
    Exact exactScale;
    Exact exactOffset;
    // Of the exact line's residuals, over n - 2; none for two points.
    std::optional<double> residualDeviation;
    std::vector<FittedPoint> points;
};

// Every range that has as-found points, in range-code order. Throws
// CalibrationFileError naming the readings file and a line for a range that
// cannot be fitted: a single point, readings all alike, no constants in
// `inPlace`, a scale in place of zero or not finite, or constants beyond a
// double, or a fitted scale that rounds to zero. No as-found point at all is a fault of the file as
// a whole.
std::vector<RangeFit> fitReadings(const ReadingsFile& readings,
                                  const std::map<std::int32_t, Constants>& inPlace);

// `volts` as a percentage of the range's full scale.
Exact percentOfFullScale(const Exact& volts, std::int32_t range);

} // namespace tarnwick
