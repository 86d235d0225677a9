/*
 * Builds a set of record files by running the command-line program against simulated devices, and
 * shares it with all callers in the process. The first call of reportRecords triggers make, which
 * writes the input files, runs the commands in order and lists the device records they left. The
 * history is derived from one of those records, so it can only follow the runs. A run that exits
 * with an unexpected status throws, so no caller gets a half-made set.
 */
#include "ReportRecords.h"

#include "ProcessRun.h"
#include "ProgramRun.h"
#include "RangeTable.h"
#include "RefusingPort.h"
#include "Sha256.h"
#include "SimulatedDevice.h"

#include <bit>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// `args` must not be empty: the message takes its first word as the command's name.
void run(const std::vector<std::string>& args, int expected) {
    const ProgramRun result = runCli(args);
    if (result.exitStatus != expected) {
        throw std::runtime_error("tarnwick-cli " + args.front() + " exited " +
                                 std::to_string(result.exitStatus) + ": " + result.err);
    }
}

// Picks device records by file name, passing over summaries and as-left records. Directory
// iteration has no fixed order, so the sort is what makes the list repeatable.
std::vector<fs::path> deviceRecordsIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("bench-") && name.find("as-left") == std::string::npos) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The double's 64 bits as 16 hex digits, zero-padded, plus the terminating null: 1.0 gives
// 3ff0000000000000.
std::string bitsOf(double value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx",
                  static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(value)));
    return text;
}

// A folder of this test program's own, removed when it ends: every test runs
// in a process of its own, and they may run side by side.
class OwnFolder {
public:
    OwnFolder()
        : root_(fs::temp_directory_path() /
                ("tarnwick-report-records-" + std::to_string(currentProcessId()))) {
        // Process ids are reused, so a run that was killed may have left a folder of this name.
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    ~OwnFolder() {
        // The overload with an error code does not throw; an exception leaving a destructor would
        // end the program.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    fs::path fresh(const std::string& name) const {
        fs::create_directories(root_ / name);
        return root_ / name;
    }

private:
    fs::path root_;
};

ReportRecordsFolder make() {
    // Static, so the files outlast this call: the paths returned are used until the program ends.
    static const OwnFolder own;
    ReportRecordsFolder made;
    made.folder = own.fresh("report");
    made.history = own.fresh("report-history");
    const fs::path input = own.fresh("report-input");
    std::string all = "range,scale,offset\n";
    for (int range = 0; range < RangeCount; ++range) {
        all += std::to_string(range) + ",1,0\n";
    }
    writeFile(input / "all.csv", all);
    writeFile(input / "in-device.csv", "range,scale,offset\n0,1,0\n1,1,0\n");
    writeFile(input / "sheet.csv", "range,phase,reference,reading\n"
                                   "0,as-found,0,0.004\n0,as-found,5,5.009\n0,as-found,10,10.013\n"
                                   "1,as-found,-10,-10.02\n1,as-found,10,10.01\n"
                                   "0,as-left,0,0.0001\n0,as-left,5,5.0002\n0,as-left,10,9.9998\n"
                                   "1,as-left,-10,-9.999\n1,as-left,10,10.03\n");
    writeFile(input / "tolerances.csv", "range,ofReading,ofFullScale,absolute,uncertainty,rule\n"
                                        "0,0.1,0.04,0,0.001,guard-band\n"
                                        "1,0.05,0.02,0,0.001,simple\n");
    writeFile(input / "references.csv", "id,description,certificate,due\n"
                                        "CAL-1,Multifunction calibrator,C-2026-0457,2099-12-31\n");
    const std::string records = utf8(made.folder);
    {
        SimulatedDevice device;
        // Must come before the write, which sends the fitted.csv made here.
        run({"fit", "--in-device", utf8(input / "in-device.csv"), "--tolerances",
             utf8(input / "tolerances.csv"), "--output", utf8(input / "fitted.csv"),
             utf8(input / "sheet.csv")},
            0);
        run({"write",
             "--host",
             device.hostText(),
             "--device",
             "bench-1",
             "--operator",
             "T. Bench",
             "--records",
             records,
             "--readings",
             utf8(input / "sheet.csv"),
             "--in-device",
             utf8(input / "in-device.csv"),
             "--tolerances",
             utf8(input / "tolerances.csv"),
             "--references",
             utf8(input / "references.csv"),
             "--reference",
             "CAL-1",
             "--temperature",
             "23.1",
             "--humidity",
             "41",
             "--interval",
             "12m",
             utf8(input / "fitted.csv")},
            0);
        // Range 1's last as-left point is beyond its limit: a fail.
        run({"record", "--as-left", utf8(input / "sheet.csv"), "--device", "bench-1", "--records",
             records, "--operator", "T. Bench"},
            8);
        run({"write", "--host", device.hostText(), "--device", "bench-2", "--operator",
             "<script>alert(1)</script>", "--records", records, utf8(input / "all.csv")},
            0);
    }
    {
        RefusingPort nobody;
        run({"write", "--host", nobody.hostText(), "--device", "bench-3", "--operator", "T. Bench",
             "--records", records, utf8(input / "all.csv")},
            2);
    }
    made.records = deviceRecordsIn(made.folder);
    // bench-2 over nine months: range 0's scale drifted, then was set back.
    fs::path bench2;
    // Should no name match, `bench2` stays empty and the copy below throws.
    for (const fs::path& file : made.records) {
        if (file.filename().string().starts_with("bench-2-")) {
            bench2 = file;
        }
    }
    fs::copy_file(bench2, made.history / bench2.filename());
    const nlohmann::json original = nlohmann::json::parse(contentOf(bench2));
    const char* months[] = {"2026-03-02", "2026-06-01", "2026-09-01"};
    const double scales[] = {1.0002, 1.0005, 1.0009};
    for (int i = 0; i < 3; ++i) {
        // Each copy starts from the original, so changes do not build up. Apart from the times and
        // range 0's scale, the fields stay as the real run wrote them.
        nlohmann::json moved = original;
        const std::string time = std::string(months[i]) + "T09:30:00Z";
        moved["time"] = moved["startTime"] = moved["endTime"] = time;
        nlohmann::json& range = moved["ranges"][0];
        // std::to_string gives six decimals, so 1.0002 becomes "1.000200" and its first six
        // characters "1.0002". A scale with more than four decimals would be cut here and no
        // longer match its number and bits below.
        range["scaleText"] = std::to_string(scales[i]).substr(0, 6);
        range["scale"] = scales[i];
        range["scaleBits"] = bitsOf(scales[i]);
        std::string stamp = time;
        // Without the separators T09:30:00Z becomes T093000Z; Windows allows no colon in a file
        // name.
        std::erase(stamp, '-');
        std::erase(stamp, ':');
        writeFile(made.history / ("bench-2-" + stamp + ".json"), moved.dump(2));
    }
    made.historyRecords = deviceRecordsIn(made.history);
    made.lab = input / "lab.txt";
    // Carriage returns, a comment line, a repeated key and characters special to HTML are all here
    // on purpose for the reader of this file to meet.
    writeFile(made.lab, "# The lab's profile\r\n"
                        "name: <script>Bench & \"Co\"</script>\r\n"
                        "address: 1 Long Road\r\naddress: Tarnwick Town\r\n"
                        "accreditation: ACC-0001\r\nmethod: TP-7, comparison with a calibrator\r\n"
                        "customer: Line 3\r\n");
    return made;
}

} // namespace

const ReportRecordsFolder& reportRecords() {
    // Initialised once, even with several threads. If make throws, the exception reaches the
    // caller and the next call tries again.
    static const ReportRecordsFolder made = make();
    return made;
}

// Hashes the file's bytes, so changing even one space gives another number. A file holding just
// "abc" has a digest starting ba7816bf8f01cfea, hence TW-BA78-16BF-8F01-CFEA.
std::string certificateNumberOf(const fs::path& file) {
    const std::string sha = sha256Hex(contentOf(file));
    std::string number = "TW";
    for (std::size_t i = 0; i < 16; i += 4) {
        number += "-";
        for (std::size_t j = i; j < i + 4; ++j) {
            number += static_cast<char>(std::toupper(static_cast<unsigned char>(sha[j])));
        }
    }
    return number;
}

} // namespace tarnwick
