// One line of the benchmark table: a figure beside its floor, measured in the
// same run, and whether the ratio meets its goal. Every benchmark program
// prints its rows on standard output; scripts/bench.sh puts the header on top.
#pragma once

#include <string>
#include <vector>

namespace tarnwick::bench {

enum class Goal {
    None,        // reported beside the others, judged by nothing
    RatioAtMost, // median / floor median <= limit
    RatioBelow,  // median / floor median < limit
    GrowthBelow, // median - floor median < limit, in the row's unit
};

struct TableRow {
    std::string figure;
    double median = 0.0;
    double floorMedian = 0.0;
    std::string unit; // of both medians, e.g. "µs" or "MiB"
    Goal goal = Goal::None;
    double limit = 0.0;
};

// "| figure | median | floor median | ratio | goal | holds |"
std::string formatRow(const TableRow& row);
void printRow(const TableRow& row);

// The median of `values`; 0 for none.
double median(std::vector<double> values);

// The program's one optional argument, a whole number of at least 1, or
// `fallback` when there is none. Throws std::runtime_error("usage: <usage>")
// for anything else.
long countArgument(int argc, char** argv, long fallback, const char* usage);

// Runs a benchmark program's `run`; a failure that ends it is said on standard
// error as "<program>: <what>", with exit status 1.
int runProgram(const char* program, int (*run)(int, char**), int argc, char** argv);

} // namespace tarnwick::bench
