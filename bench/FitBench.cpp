// The fit in exact arithmetic against the same least-squares fit in plain
// doubles: 8 ranges of 11 points each, the readings file parsed once
// beforehand, each fit timed in batches, figure and floor in turn. The price
// of exactness is reported, not judged; what the doubles get wrong is said on
// standard error.
#include "Fit.h"
#include "RangeTable.h"
#include "TableRow.h"

#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace tarnwick::bench {

namespace {

constexpr long DefaultRounds = 40;
constexpr int PointsPerRange = 11;
// Each batch runs for at least this long, so the clock's grain does not count.
constexpr auto BatchTime = std::chrono::milliseconds(20);

// Micro-volts as a decimal text in volts: exact, no double involved.
std::string voltsText(long microvolts) {
    const long magnitude = microvolts < 0 ? -microvolts : microvolts;
    char text[32];
    std::snprintf(text, sizeof text, "%s%ld.%06ld", microvolts < 0 ? "-" : "", magnitude / 1000000,
                  magnitude % 1000000);
    return text;
}

// Eleven points across each range, read a few awkward micro-volts off.
std::string readingsText() {
    std::string text = "range,phase,reference,reading\n";
    for (std::int32_t range = 0; range < RangeCount; ++range) {
        const RangeLimits limits = RangeLimitTable[static_cast<std::size_t>(range)];
        for (long i = 0; i < PointsPerRange; ++i) {
            const long reference =
                limits.lower * 1000000L + i * (limits.upper - limits.lower) * 100000L;
            const long off = (range + 1) * 37 * i + 13 * (i * i % 7) - 50 + reference / 997;
            text += std::to_string(range) + ",as-found," + voltsText(reference) + "," +
                    voltsText(reference + off) + "\n";
        }
    }
    return text;
}

struct DoublePoint {
    double reference;
    double reading;
};

double parsed(const std::string& text) {
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The spreadsheet's way: the same sums about the means, in doubles.
Constants doubleFit(const std::vector<DoublePoint>& points, const Constants& inPlace,
                    double& deviation) {
    const double n = static_cast<double>(points.size());
    double sumX = 0;
    double sumY = 0;
    std::vector<double> raws;
    raws.reserve(points.size());
    for (const DoublePoint& point : points) {
        raws.push_back((point.reading - inPlace.offset) / inPlace.scale);
        sumX += raws.back();
        sumY += point.reference;
    }
    const double meanX = sumX / n;
    const double meanY = sumY / n;
    double sxx = 0;
    double sxy = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        sxx += (raws[i] - meanX) * (raws[i] - meanX);
        sxy += (raws[i] - meanX) * (points[i].reference - meanY);
    }
    const double scale = sxy / sxx;
    const double offset = meanY - scale * meanX;
    double squares = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double residual = points[i].reference - (scale * raws[i] + offset);
        squares += residual * residual;
    }
    deviation = std::sqrt(squares / (n - 2));
    return {scale, offset};
}

// Seconds per call of `work`, over one batch.
template <typename Work> double perCall(Work work) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    long calls = 0;
    Clock::time_point end;
    do {
        work();
        ++calls;
        end = Clock::now();
    } while (end - start < BatchTime);
    return std::chrono::duration<double>(end - start).count() / static_cast<double>(calls);
}

int run(int argc, char** argv) {
    const long rounds = countArgument(argc, argv, DefaultRounds, "tarnwick-bench-fit [ROUNDS]");
    const ReadingsFile readings = parseReadingsFile(readingsText(), "bench readings");
    std::map<std::int32_t, Constants> inPlace;
    std::map<std::int32_t, std::vector<DoublePoint>> doublePoints;
    for (std::int32_t range = 0; range < RangeCount; ++range) {
        inPlace[range] = {1.0025 - 0.0004 * range, -0.0011 * range};
    }
    for (const ReadingPoint& point : readings.points) {
        doublePoints[point.range].push_back(
            {parsed(point.referenceText), parsed(point.readingText)});
    }

    // What the doubles get wrong, once.
    const std::vector<RangeFit> exact = fitReadings(readings, inPlace);
    int differing = 0;
    for (const RangeFit& fit : exact) {
        double deviation = 0;
        const Constants plain = doubleFit(doublePoints[fit.range], inPlace[fit.range], deviation);
        differing += std::bit_cast<std::uint64_t>(plain.scale) !=
                     std::bit_cast<std::uint64_t>(fit.fitted.scale);
        differing += std::bit_cast<std::uint64_t>(plain.offset) !=
                     std::bit_cast<std::uint64_t>(fit.fitted.offset);
    }
    std::cerr << "tarnwick-bench-fit: the double fit differs from the exact one in " << differing
              << " of " << 2 * exact.size() << " constants\n";

    std::vector<double> exactTimes;
    std::vector<double> doubleTimes;
    double sink = 0;
    for (long round = 0; round < rounds; ++round) {
        exactTimes.push_back(perCall([&] {
            const std::vector<RangeFit> fits = fitReadings(readings, inPlace);
            sink += fits.front().fitted.scale;
        }));
        doubleTimes.push_back(perCall([&] {
            for (const auto& [range, points] : doublePoints) {
                double deviation = 0;
                sink += doubleFit(points, inPlace[range], deviation).scale + deviation;
            }
        }));
    }
    if (sink == 0) {
        std::cerr << "tarnwick-bench-fit: nothing was fitted\n";
        return 1;
    }
    printRow({"Fit of 8 ranges × 11 points, exact (floor: the same fit in doubles)",
              median(exactTimes) * 1e6, median(doubleTimes) * 1e6, "µs", Goal::None, 0.0});
    return 0;
}

} // namespace

} // namespace tarnwick::bench

int main(int argc, char** argv) {
    return tarnwick::bench::runProgram("tarnwick-bench-fit", tarnwick::bench::run, argc, argv);
}
