/*
 * Turns as-found readings into new constants for each range. fitReadings groups the points by
 * range and hands each group to fitRange, which takes the readings back to raw, solves the line in
 * rational arithmetic and rounds to doubles at the end. The results hold pointers into the
 * ReadingsFile passed in, so it must outlive them with its points unmoved. A fault in one range
 * throws, and no fits are returned for the others.
 */
#include "Fit.h"

#include "CalibrationFile.h"
#include "RangeTable.h"

namespace tarnwick {

namespace {

// Takes what the double really holds, not its decimal look: 0.1 enters the arithmetic as the
// binary fraction nearest to it.
Exact exactConstant(double value, std::string_view what, std::int32_t range,
                    const std::string& name, int line) {
    const std::optional<Exact> exact = exactOf(value);
    if (!exact) {
        throw CalibrationFileError(name, line,
                                   "the " + std::string(what) + " in place for range " +
                                       std::to_string(range) + " is not a finite number");
    }
    return *exact;
}

double rounded(const Exact& value, std::string_view what, std::int32_t range,
               const std::string& name, int line) {
    const std::optional<double> nearest = nearestDouble(value);
    if (!nearest) {
        throw CalibrationFileError(name, line,
                                   "the fitted " + std::string(what) + " of range " +
                                       std::to_string(range) + " is beyond a double");
    }
    return *nearest;
}

// `points` must not be empty, since the first one's line is read before the count is checked.
// fitReadings makes a range's list only when it has a point to put in it.
RangeFit fitRange(std::int32_t range, const std::vector<const ReadingPoint*>& points,
                  const Constants& inPlace, const std::string& name) {
    const int firstLine = points.front()->line;
    if (points.size() < 2) {
        throw CalibrationFileError(name, firstLine,
                                   "range " + std::to_string(range) +
                                       " has one as-found point; a fit needs two or more");
    }
    const Exact scale0 = exactConstant(inPlace.scale, "scale", range, name, firstLine);
    const Exact offset0 = exactConstant(inPlace.offset, "offset", range, name, firstLine);
    // Has to come before the loop, which divides by scale0.
    if (scale0 == 0) {
        throw CalibrationFileError(name, firstLine,
                                   "the scale in place for range " + std::to_string(range) +
                                       " is 0: its readings cannot be taken back to raw");
    }
    RangeFit fit;
    fit.range = range;
    fit.inPlace = inPlace;
    Exact sumX = 0;
    Exact sumY = 0;
    for (const ReadingPoint* point : points) {
        FittedPoint fitted;
        fitted.point = point;
        // With scale 2 and offset 1 in place, a reading of 5 goes back to raw 2.
        fitted.raw = (point->reading - offset0) / scale0;
        fitted.errorBefore = point->reading - point->reference;
        sumX += fitted.raw;
        sumY += point->reference;
        fit.points.push_back(std::move(fitted));
    }
    // About the means, so that the sums stay as small as the data allow.
    const Exact count = static_cast<long>(points.size());
    const Exact meanX = sumX / count;
    const Exact meanY = sumY / count;
    Exact sxx = 0;
    Exact sxy = 0;
    for (const FittedPoint& fitted : fit.points) {
        const Exact dx = fitted.raw - meanX;
        sxx += dx * dx;
        sxy += dx * (fitted.point->reference - meanY);
    }
    // The sum is exact, so it is 0 precisely when every raw value equals the mean; no threshold is
    // needed.
    if (sxx == 0) {
        throw CalibrationFileError(name, firstLine,
                                   "the as-found readings of range " + std::to_string(range) +
                                       " are all alike: no line goes through them");
    }
    // Raw 0 and 10 against references 0.1 and 10.3 have means 5 and 5.2, so sxx is 50, sxy is 51,
    // the scale 1.02 and the offset 5.2 - 5.1 = 0.1.
    fit.exactScale = sxy / sxx;
    // Built on the exact scale, so that rounding the scale does not carry over into the offset.
    fit.exactOffset = meanY - fit.exactScale * meanX;
    fit.fitted.scale = rounded(fit.exactScale, "scale", range, name, firstLine);
    fit.fitted.offset = rounded(fit.exactOffset, "offset", range, name, firstLine);
    if (fit.fitted.scale == 0) {
        // Constants that show the same value whatever comes in: never a fit.
        throw CalibrationFileError(
            name, firstLine, "the fitted scale of range " + std::to_string(range) + " rounds to 0");
    }
    // The rounded doubles are taken back as exact numbers: errorAfter measures the constants as
    // doubles, while the residual below measures the exact line.
    const Exact newScale = *exactOf(fit.fitted.scale);
    const Exact newOffset = *exactOf(fit.fitted.offset);
    Exact squares = 0;
    for (FittedPoint& fitted : fit.points) {
        const Exact residual =
            fitted.point->reference - (fit.exactScale * fitted.raw + fit.exactOffset);
        squares += residual * residual;
        fitted.errorAfter = fitted.raw * newScale + newOffset - fitted.point->reference;
    }
    // Two points leave n - 2 at 0, which cannot be divided by.
    if (points.size() > 2) {
        fit.residualDeviation = nearestSquareRoot(squares / (count - 2));
    }
    return fit;
}

} // namespace

std::vector<RangeFit> fitReadings(const ReadingsFile& readings,
                                  const std::map<std::int32_t, Constants>& inPlace) {
    std::map<std::int32_t, std::vector<const ReadingPoint*>> byRange;
    for (const ReadingPoint& point : readings.points) {
        if (point.phase == Phase::AsFound) {
            // The address is that of the element in readings.points, not of a copy.
            byRange[point.range].push_back(&point);
        }
    }
    if (byRange.empty()) {
        throw CalibrationFileError(readings.name, 0, "no as-found readings to fit");
    }
    std::vector<RangeFit> fits;
    for (const auto& [range, points] : byRange) {
        const auto constants = inPlace.find(range);
        if (constants == inPlace.end()) {
            throw CalibrationFileError(readings.name, points.front()->line,
                                       "no constants in place are known for range " +
                                           std::to_string(range) +
                                           ": the readings cannot be taken back to raw");
        }
        fits.push_back(fitRange(range, points, constants->second, readings.name));
    }
    return fits;
}

Exact percentOfFullScale(const Exact& volts, std::int32_t range) {
    return volts * 100 / fullScaleVolts(range);
}

} // namespace tarnwick
