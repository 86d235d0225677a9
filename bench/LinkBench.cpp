// The calibration link against its floors, each pair measured side by side in
// one run: repetitions of all benchmarks are interleaved in random order, and
// each row compares the medians of a figure and its floor.
//
//   Update              eight raw request/reply round trips on one socket
//   Connect+Disconnect  a raw connect, the greeting, close
//   conversion          strtold in the C locale on the same texts
//
// Google Benchmark's own report goes to standard error; the table's rows go to
// standard output. Flags: those of Google Benchmark.
#include "CalibrationLink.h"
#include "CalibrationValue.h"
#include "QuorvixWire.h"
#include "RangeTable.h"
#include "RawWireClient.h"
#include "RecordingWindow.h"
#include "SimulatedDevice.h"
#include "TableRow.h"

#include <array>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarnwick::bench {

namespace {

// What a technician types most: the defaults, small corrections, an exponent,
// and a value with the spaces that a paste brings along.
const std::array<std::string, 6> TypicalEntries = {"1",        "0",      "1.0000123",
                                                   "-0.00042", "2.5e-3", "  12.75  "};

void skipWith(benchmark::State& state, const std::string& message) {
    state.SkipWithError(message.c_str());
}

// An untouched window whose buttons and repaints cost nothing: only the
// procedures and the library are timed.
RecordingWindow quietWindow(const SimulatedDevice& sim) {
    RecordingWindow window(sim.hostText());
    window.recordCalls = false;
    return window;
}

void update(benchmark::State& state, const SimulatedDevice& sim) {
    RecordingWindow window = quietWindow(sim);
    CalibrationLink link(window);
    link.connect();
    if (link.deviceHandle() == 0) {
        skipWith(state, "Connect failed: " + window.status);
        return;
    }
    for (auto _ : state) {
        link.update();
    }
    if (window.status != "Tarnwick") {
        skipWith(state, "Update failed: " + window.status);
    }
    link.disconnect();
}

// The same eight requests that Update sends for an untouched window.
void rawRoundTrips(benchmark::State& state, const SimulatedDevice& sim) {
    std::array<quorvix::wire::RequestBytes, RangeCount> requests{};
    for (std::int32_t range = 0; range < RangeCount; ++range) {
        // Numbered as the library numbers a connection's first Update.
        requests[static_cast<std::size_t>(range)] =
            quorvix::wire::encodeRequest({range, 1.0, 0.0, static_cast<std::uint32_t>(range + 1)});
    }
    try {
        RawWireClient client(sim.port(), RawWireClient::NoReceiveLimit);
        if (!client.readGreeting()) {
            throw std::runtime_error("no greeting from the device");
        }
        std::uint32_t statuses = 0;
        for (auto _ : state) {
            for (const auto& request : requests) {
                statuses |= client.roundTrip(request);
            }
        }
        if (statuses != quorvix::wire::StatusOk) {
            skipWith(state, "the device refused a write");
        }
    } catch (const std::exception& error) {
        skipWith(state, error.what());
    }
}

void connectDisconnect(benchmark::State& state, const SimulatedDevice& sim) {
    RecordingWindow window = quietWindow(sim);
    CalibrationLink link(window);
    for (auto _ : state) {
        link.connect();
        link.disconnect();
    }
    if (window.status != "Tarnwick") {
        skipWith(state, "Connect failed: " + window.status);
    }
}

void rawConnect(benchmark::State& state, const SimulatedDevice& sim) {
    try {
        for (auto _ : state) {
            RawWireClient client(sim.port(), RawWireClient::NoReceiveLimit);
            if (!client.readGreeting()) {
                throw std::runtime_error("no greeting from the device");
            }
        }
    } catch (const std::exception& error) {
        skipWith(state, error.what());
    }
}

void conversion(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& text : TypicalEntries) {
            benchmark::DoNotOptimize(ConvertCalibrationValue(text, "."));
        }
    }
}

// This process never calls setlocale, so strtold reads with the C locale.
void strtoldConversion(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& text : TypicalEntries) {
            benchmark::DoNotOptimize(static_cast<double>(std::strtold(text.c_str(), nullptr)));
        }
    }
}

// Collects every repetition's time per iteration, by benchmark, while the
// console reporter shows progress.
class RowReporter final : public benchmark::ConsoleReporter {
public:
    RowReporter()
        : benchmark::ConsoleReporter(OO_None) {}

    void ReportRuns(const std::vector<Run>& reports) override {
        for (const auto& run : reports) {
            if (run.error_occurred) {
                failures_.push_back(run.benchmark_name() + ": " + run.error_message);
            } else if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                seconds_[run.run_name.function_name].push_back(run.real_accumulated_time /
                                                               static_cast<double>(run.iterations));
            }
        }
        ConsoleReporter::ReportRuns(reports);
    }

    // Median seconds per iteration.
    double medianSeconds(const std::string& name) const {
        const auto it = seconds_.find(name);
        return it == seconds_.end() ? 0.0 : median(it->second);
    }
    bool measured(const std::string& name) const { return seconds_.contains(name); }
    const std::vector<std::string>& failures() const { return failures_; }

private:
    std::map<std::string, std::vector<double>> seconds_;
    std::vector<std::string> failures_;
};

struct Pairing {
    const char* figure;
    const char* name;
    const char* floorName;
    double unitsPerSecond;
    const char* unit;
    Goal goal;
    double limit;
};

const std::array<Pairing, 3> Pairings{{
    {"Update, 8 ranges (floor: 8 raw round trips)", "Update", "RawRoundTrips", 1e6, "µs",
     Goal::RatioAtMost, 1.05},
    {"Connect + Disconnect (floor: raw connect, greeting, close)", "ConnectDisconnect",
     "RawConnect", 1e6, "µs", Goal::RatioAtMost, 1.5},
    {"Conversion of 6 typical entries (floor: strtold)", "Conversion", "Strtold", 1e9, "ns",
     Goal::RatioBelow, 1.0},
}};

int run(int argc, char** argv) {
    // Side by side by default: many short repetitions in random order, so that
    // a burst of load from elsewhere on the machine hits figure and floor alike.
    std::vector<char*> args{argv[0]};
    std::string repetitions = "--benchmark_repetitions=40";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string minTime = "--benchmark_min_time=0.05";
    args.insert(args.end(), {repetitions.data(), interleave.data(), minTime.data()});
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 2;
    }

    const SimulatedDevice sim({}, DeviceSetup::withOutputToFile());
    benchmark::RegisterBenchmark("Update", update, std::cref(sim))
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("RawRoundTrips", rawRoundTrips, std::cref(sim))
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("ConnectDisconnect", connectDisconnect, std::cref(sim))
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("RawConnect", rawConnect, std::cref(sim))
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Conversion", conversion)->UseRealTime();
    benchmark::RegisterBenchmark("Strtold", strtoldConversion)->UseRealTime();

    RowReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (const auto& failure : reporter.failures()) {
        std::cerr << "failed: " << failure << '\n';
    }
    for (const auto& pairing : Pairings) {
        if (reporter.measured(pairing.name) && reporter.measured(pairing.floorName)) {
            printRow({pairing.figure, reporter.medianSeconds(pairing.name) * pairing.unitsPerSecond,
                      reporter.medianSeconds(pairing.floorName) * pairing.unitsPerSecond,
                      pairing.unit, pairing.goal, pairing.limit});
        }
    }
    return reporter.failures().empty() ? 0 : 1;
}

} // namespace

} // namespace tarnwick::bench

int main(int argc, char** argv) {
    return tarnwick::bench::runProgram("tarnwick-bench-link", tarnwick::bench::run, argc, argv);
}
