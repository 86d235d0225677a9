/*
 * Turns measured figures into rows of a Markdown table and holds the helpers that the benchmark
 * programs share. A row's ratio is worked out once in formatRow, then shown rounded and judged
 * unrounded against the goal. Growth goals are judged by the difference of the two medians
 * instead. runProgram is the outer frame: it turns exceptions, including countArgument's usage
 * message, into a line on standard error and exit status 1.
 */
#include "TableRow.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string_view>

namespace tarnwick::bench {

namespace {

std::string fixed(double value, int decimals) {
    char text[64];
    const auto end =
        std::to_chars(std::begin(text), std::end(text), value, std::chars_format::fixed, decimals)
            .ptr;
    // to_chars writes no terminating zero, so the end pointer sets the length.
    return std::string(text, end);
}

// Three or four significant digits are all that a noisy shared machine gives.
std::string quantity(double value, const std::string& unit) {
    return fixed(value, value >= 100.0 ? 1 : 2) + " " + unit;
}

// A goal as written: 1.05 keeps its second decimal, 1.0 its first.
std::string goalNumber(double value) {
    char text[32];
    std::string number(text, std::to_chars(std::begin(text), std::end(text), value).ptr);
    return number.find('.') == std::string::npos ? number + ".0" : number;
}

std::string goalText(const TableRow& row) {
    switch (row.goal) {
    case Goal::None:
        return "reported";
    case Goal::RatioAtMost:
        return "≤ " + goalNumber(row.limit);
    case Goal::RatioBelow:
        return "< " + goalNumber(row.limit);
    case Goal::GrowthBelow:
        return "grows < " + quantity(row.limit, row.unit);
    }
    return {};
}

std::string holdsText(const TableRow& row, double ratio) {
    switch (row.goal) {
    case Goal::None:
        return "—";
    case Goal::RatioAtMost:
        return ratio <= row.limit ? "yes" : "no";
    case Goal::RatioBelow:
        return ratio < row.limit ? "yes" : "no";
    case Goal::GrowthBelow: {
        const double growth = row.median - row.floorMedian;
        // A negative growth brings its own minus sign, so only the plus is added: 12.5 against
        // 12.0 gives +0.500.
        return std::string(growth < row.limit ? "yes" : "no") + " (" + (growth < 0 ? "" : "+") +
               fixed(growth, 3) + " " + row.unit + ")";
    }
    }
    return {};
}

} // namespace

std::string formatRow(const TableRow& row) {
    // A floor of zero, as median gives for no values, shows a ratio of 0.00 and avoids the
    // division.
    const double ratio = row.floorMedian > 0.0 ? row.median / row.floorMedian : 0.0;
    return "| " + row.figure + " | " + quantity(row.median, row.unit) + " | " +
           quantity(row.floorMedian, row.unit) + " | " + fixed(ratio, 2) + " | " + goalText(row) +
           " | " + holdsText(row, ratio) + " |";
}

void printRow(const TableRow& row) {
    const std::string line = formatRow(row) + "\n";
    std::fputs(line.c_str(), stdout);
    // Flushing puts each row out at once, even when standard output is a pipe or file.
    std::fflush(stdout);
}

// Takes a copy because nth_element reorders it.
double median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    const auto middle = values.begin() + static_cast<long>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 == 1) {
        return *middle;
    }
    // With an even count, middle is the upper of the two central values, and the lower is the
    // largest one before it. For 4, 1, 3, 2 these are 3 and 2, giving 2.5.
    return (*middle + *std::max_element(values.begin(), middle)) / 2.0;
}

long countArgument(int argc, char** argv, long fallback, const char* usage) {
    if (argc < 2) {
        return fallback;
    }
    const std::string_view text = argv[1];
    long count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    // The whole text must be a number of at least 1, so 10x, 0 and a second argument all end in
    // the usage message.
    if (argc > 2 || error != std::errc{} || end != text.data() + text.size() || count < 1) {
        throw std::runtime_error(std::string("usage: ") + usage);
    }
    return count;
}

int runProgram(const char* program, int (*run)(int, char**), int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << program << ": " << error.what() << '\n';
        return 1;
    }
}

} // namespace tarnwick::bench
