// report over a records folder of 100 devices with 50 records each against
// reading the same folder as compare reads a side: every file read and
// parsed once. The figure reads the records (with their SHA-256), makes the
// HTML with every certificate, the fleet page and the histories' charts, and
// the CSV. The records are copies of one real record, written with readings
// to a simulated device, given each device's name and a month apart.
#include "Certificate.h"
#include "Commands.h"
#include "Compare.h"
#include "ProcessRun.h"
#include "SimulatedDevice.h"
#include "TableRow.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace tarnwick::bench {

namespace {

namespace fs = std::filesystem;

constexpr long DefaultRounds = 5;
constexpr long DefaultDevices = 100;
constexpr int RecordsPerDevice = 50;

// Opens in binary mode so the text lands byte for byte; an existing file of that name is replaced.
void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Replaces every occurrence of `from`, which must not be empty. The search resumes behind the
// inserted text, so a `to` that contains `from` is not expanded again: "bench-0" can become
// "bench-01" without looping.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Turns a day count into a calendar date at a fixed time of day, always in the 20-character form
// of "2022-01-10T09:30:00Z" for four-digit years.
std::string timeText(std::chrono::sys_days day) {
    const std::chrono::year_month_day date(day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT09:30:00Z", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

// One real record with readings, from a write to a simulated device.
std::string realRecord(const fs::path& folder) {
    writeFile(folder / "in-device.csv", "range,scale,offset\n0,1,0\n1,1,0\n");
    writeFile(folder / "sheet.csv", "range,phase,reference,reading\n"
                                    "0,as-found,0,0.004\n0,as-found,5,5.009\n0,as-found,10,10.013\n"
                                    "1,as-found,-10,-10.02\n1,as-found,10,10.01\n");
    writeFile(folder / "cal.csv", "range,scale,offset\n0,0.9991,-0.0041\n1,0.9985,0.005\n");
    const fs::path records = folder / "one";
    fs::create_directories(records);
    // Lives until the function returns, so the device is still there while the spawned program
    // writes to it.
    SimulatedDevice device;
    const int status = runProcess(
        TARNWICK_CLI_PATH,
        {"write", "--host", device.hostText(), "--device", "bench-0", "--operator", "T. Bench",
         "--records", records.string(), "--readings", (folder / "sheet.csv").string(),
         "--in-device", (folder / "in-device.csv").string(), (folder / "cal.csv").string()},
        {"/dev/null", std::nullopt});
    if (status != 0) {
        throw std::runtime_error("the write for the records ended with " + std::to_string(status));
    }
    // Directory order is unspecified, so the record is picked by its name prefix; other files in
    // the folder are passed over.
    for (const fs::directory_entry& entry : fs::directory_iterator(records)) {
        if (entry.path().filename().string().starts_with("bench-0-")) {
            std::ifstream stream(entry.path(), std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(stream), {});
        }
    }
    throw std::runtime_error("the write left no device record");
}

int run(int argc, char** argv) {
    const char* usage = "tarnwick-bench-report [ROUNDS [DEVICES]]";
    // countArgument accepts a single optional argument, so argc is capped at 2 here to let it see
    // ROUNDS alone.
    const long rounds = countArgument(argc > 2 ? 2 : argc, argv, DefaultRounds, usage);
    // Shifting argv by one puts DEVICES where countArgument looks. With "5 20", argv + 1 starts at
    // "5", which stands in for the program name, and "20" is read as the count.
    const long devices =
        argc > 2 ? countArgument(2, argv + 1, DefaultDevices, usage) : DefaultDevices;
    const fs::path folder =
        fs::temp_directory_path() / ("tarnwick-bench-report-" + std::to_string(currentProcessId()));
    // Clears what an earlier process with the same id may have left, since stray records would be
    // counted in both timings.
    fs::remove_all(folder);
    // Also creates `folder` itself, which realRecord needs before it writes its input files there.
    fs::create_directories(folder / "records");
    const std::string record = realRecord(folder);
    const std::size_t at = record.find("\"startTime\": \"");
    // The searched key, with its colon, space and opening quote, is 14 characters long; the 20
    // after it are the timestamp.
    const std::string time = record.substr(at + 14, 20);
    const std::chrono::sys_days first = std::chrono::year(2022) / 1 / 10;
    for (long device = 0; device < devices; ++device) {
        const std::string name = "bench-" + std::to_string(device);
        // Matches key and value together, so "bench-0" elsewhere in the record stays as it is.
        const std::string named =
            replaced(record, "\"device\": \"bench-0\"", "\"device\": \"" + name + "\"");
        for (int i = 0; i < RecordsPerDevice; ++i) {
            // Steps of 30 days, not calendar months: i = 1 gives 2022-02-09 and i = 49 gives
            // 2026-01-19, still before the issue date set below.
            const std::string moved = timeText(first + std::chrono::days(30 * i));
            writeFile(folder / "records" / (name + "-" + std::to_string(i) + ".json"),
                      replaced(named, time, moved));
        }
    }
    const std::string path = (folder / "records").string();

    std::vector<double> reportTimes;
    std::vector<double> readTimes;
    // Sums the sizes of all results and is printed at the end, so the measured work has a visible
    // use and cannot be optimised away.
    std::size_t sink = 0;
    using Clock = std::chrono::steady_clock;
    for (long round = 0; round < rounds; ++round) {
        // Both check the folder's chains first, as report and compare do.
        Clock::time_point start = Clock::now();
        warnUnverified({path});
        const ReportRecords records = readReportRecords({path});
        ReportSetting setting;
        // A fixed date keeps the report's input the same in every run.
        setting.issued = std::chrono::year(2027) / 1 / 5;
        setting.programVersion = "bench";
        sink += reportHtml(records, setting).size() + historyCsv(records).size();
        reportTimes.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        // `records` stays alive until the round ends, so its destruction falls in neither timing.
        start = Clock::now();
        warnUnverified({path});
        sink += readRecordSet(path).devices.size();
        readTimes.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::cerr << "tarnwick-bench-report: " << devices * RecordsPerDevice << " records, " << sink
              << " bytes and devices made\n";
    fs::remove_all(folder);
    // The goal compares medians: 300 ms against a floor of 160 ms is a ratio of 1.875 and holds.
    printRow({"report of " + std::to_string(devices) + " devices × " +
                  std::to_string(RecordsPerDevice) +
                  " records: HTML and CSV (floor: the same records read as compare reads them)",
              median(reportTimes), median(readTimes), "ms", Goal::RatioAtMost, 2.0});
    return 0;
}

} // namespace

} // namespace tarnwick::bench

int main(int argc, char** argv) {
    return tarnwick::bench::runProgram("tarnwick-bench-report", tarnwick::bench::run, argc, argv);
}
