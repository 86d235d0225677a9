#include "Fleet.h"

#include "DeviceCalls.h"
#include "DeviceName.h"
#include "Files.h"
#include "PrintableText.h"
#include "QuorvixCodes.h"
#include "RangeTable.h"
#include "SameDevice.h"
#include "Sha256.h"
#include "SystemError.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace tarnwick {

namespace {

constexpr std::string_view FleetHeader = "device,host,file";
// Far more than a bench holds; a larger file is not a fleet file.
constexpr std::size_t FleetFileLimit = 4 * 1024 * 1024;

bool hasControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// The fleet file's rows, checked one by one as they are read: unique names
// and hosts, and each calibration file read and converted once.
class FleetRows {
public:
    explicit FleetRows(const std::string& path)
        : fleet_{path, {}} {}

    // The header: "device,host,file", then the optional columns.
    void header(const std::vector<std::string_view>& fields, int lineNumber) {
        const auto fail = [&](const std::string& reason) {
            throw CalibrationFileError(fleet_.path, lineNumber, reason);
        };
        if (fields.size() < 3 || fields[0] != "device" || fields[1] != "host" ||
            fields[2] != "file") {
            fail("the first line must be the header \"" + std::string(FleetHeader) +
                 "\", optionally followed by the columns references and interval");
        }
        for (std::size_t i = 3; i < fields.size(); ++i) {
            std::optional<std::size_t>* column = fields[i] == "references" ? &referencesColumn_
                                                 : fields[i] == "interval" ? &intervalColumn_
                                                                           : nullptr;
            if (column == nullptr) {
                fail("unknown column \"" + std::string(fields[i]) +
                     "\"; after device,host,file come references and interval");
            }
            if (*column) {
                fail("the column " + std::string(fields[i]) + " given twice");
            }
            *column = i;
        }
        headerText_.clear();
        for (const std::string_view field : fields) {
            headerText_ += (headerText_.empty() ? "" : ",") + std::string(field);
        }
        columns_ = fields.size();
    }

    void add(const std::vector<std::string_view>& row, int lineNumber) {
        const auto fail = [&](const std::string& reason) {
            throw CalibrationFileError(fleet_.path, lineNumber, reason);
        };
        if (row.size() != columns_) {
            fail(std::to_string(row.size()) + " fields where " + std::to_string(columns_) +
                 " are expected (" + headerText_ + ")");
        }
        std::vector<std::string> references;
        if (referencesColumn_) {
            const std::string_view cell = row[*referencesColumn_];
            for (std::size_t start = 0; !cell.empty() && start <= cell.size();) {
                const std::size_t end = std::min(cell.find(ReferenceSeparator, start), cell.size());
                const std::string_view id = cell.substr(start, end - start);
                if (id.empty() || hasControl(id)) {
                    fail("the references \"" + std::string(cell) + "\" are not ids separated by '" +
                         ReferenceSeparator + "'");
                }
                references.emplace_back(id);
                start = end + 1;
            }
        }
        std::optional<Interval> interval;
        if (intervalColumn_ && !row[*intervalColumn_].empty()) {
            interval = parseInterval(row[*intervalColumn_]);
            if (!interval) {
                fail("the interval \"" + std::string(row[*intervalColumn_]) +
                     "\" is not 1m to 120m or 1d to 3660d");
            }
        }
        const std::array<const char*, 3> what = {"device name", "host", "file"};
        for (std::size_t i = 0; i < what.size(); ++i) {
            if (row[i].empty()) {
                fail(std::string("the ") + what[i] + " is empty");
            }
            if (hasControl(row[i])) {
                fail(std::string("the ") + what[i] + " \"" + std::string(row[i]) +
                     "\" holds a control character");
            }
        }
        const std::string name(row[0]);
        const std::string host(row[1]);
        if (const auto fault = deviceNameFault(name)) {
            fail("the device name \"" + name + "\" " + *fault);
        }
        if (const auto first = nameLines_.find(name); first != nameLines_.end()) {
            fail("device " + name + " given twice (first on line " + std::to_string(first->second) +
                 ")");
        }
        if (const auto first = hostLines_.find(host); first != hostLines_.end()) {
            fail("host " + host + " given twice (first on line " + std::to_string(first->second) +
                 ")");
        }
        nameLines_.emplace(name, lineNumber);
        hostLines_.emplace(host, lineNumber);

        const std::string file = platform::pathBeside(fleet_.path, std::string(row[2]));
        auto known = calibrations_.find(file);
        if (known == calibrations_.end()) {
            FleetDevice read;
            try {
                const std::string bytes = readCalibrationBytes(file);
                const CalibrationFile calibration = parseCalibrationFile(bytes, file);
                read.values = prepareRanges(calibration);
                read.rows = calibration.rows;
                read.fileSha256 = sha256Hex(bytes);
            } catch (const CalibrationFileError& error) {
                fail("device " + name + ": " + error.message());
            }
            known = calibrations_.emplace(file, std::move(read)).first;
        }
        FleetDevice device = known->second;
        device.name = name;
        device.host = host;
        device.file = file;
        device.line = lineNumber;
        device.references = std::move(references);
        device.interval = std::move(interval);
        fleet_.devices.push_back(std::move(device));
    }

    // Once every row is read: no two hosts that reach one device.
    Fleet take() {
        std::vector<std::string> hosts;
        for (const FleetDevice& device : fleet_.devices) {
            hosts.push_back(device.host);
        }
        if (const auto shared = firstSharedDevice(hosts, resolveWithSystem, NameLookupBound)) {
            const FleetDevice& first = fleet_.devices[shared->first];
            const FleetDevice& second = fleet_.devices[shared->second];
            throw CalibrationFileError(fleet_.path, second.line,
                                       "host " + second.host + " reaches the same device as " +
                                           first.host + " (line " + std::to_string(first.line) +
                                           "); a device takes one connection at a time");
        }
        return std::move(fleet_);
    }

private:
    Fleet fleet_;
    std::size_t columns_ = 3;
    std::string headerText_{FleetHeader};
    std::optional<std::size_t> referencesColumn_;
    std::optional<std::size_t> intervalColumn_;
    std::map<std::string, int, std::less<>> nameLines_;
    std::map<std::string, int, std::less<>> hostLines_;
    std::map<std::string, FleetDevice, std::less<>> calibrations_;
};

std::string fleetFileContent(const std::string& path) {
    return readInputFile(path, FleetFileLimit, "fleet file");
}

DeviceResult writeDevice(const FleetDevice& device, const DeviceLibrary& library,
                         const FleetHooks& hooks) {
    DeviceResult result;
    result.device = &device;
    result.connection = connectDevice(library, hooks.hostText(device.host));
    if (!result.connection.connected()) {
        result.outcome = Outcome::ConnectFailed;
        return result;
    }
    bool stopped = false;
    for (const RangeValues& values : device.values) {
        if (hooks.stopRequested()) {
            stopped = true;
            break;
        }
        writeRange(library, result.connection.handle, values, result.update);
    }
    disconnectDevice(library, result.connection.handle);
    result.outcome = stopped && !result.update.mustWriteAgain() ? Outcome::Interrupted
                                                                : outcomeOf(result.update);
    return result;
}

} // namespace

Fleet readFleet(const std::string& path) {
    FleetRows rows(path);
    readCsvRows(
        fleetFileContent(path), path, FleetHeader, "devices",
        [&](const std::vector<std::string_view>& row, int line) { rows.add(row, line); },
        [&](const std::vector<std::string_view>& row, int line) { rows.header(row, line); });
    return rows.take();
}

std::vector<DeviceResult> runFleet(const Fleet& fleet, unsigned jobs, const DeviceLibrary& library,
                                   const FleetHooks& hooks) {
    const std::size_t count = fleet.devices.size();
    std::vector<DeviceResult> results(count);
    for (std::size_t i = 0; i < count; ++i) {
        results[i].device = &fleet.devices[i];
    }
    std::atomic<std::size_t> next{0};
    std::mutex finishing;
    const auto work = [&] {
        while (!hooks.stopRequested()) {
            const std::size_t i = next.fetch_add(1);
            if (i >= count) {
                return;
            }
            const auto started = std::chrono::system_clock::now();
            DeviceResult result = writeDevice(fleet.devices[i], library, hooks);
            result.started = started;
            result.ended = std::chrono::system_clock::now();
            const std::lock_guard lock(finishing);
            results[i] = std::move(result);
            hooks.finished(results[i]);
        }
    };
    std::vector<std::thread> workers;
    const std::size_t threads = std::min<std::size_t>(std::max(jobs, 1u), count);
    for (std::size_t i = 0; i < threads; ++i) {
        workers.emplace_back(work);
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    return results;
}

std::string deviceLine(const DeviceResult& result) {
    const FleetDevice& device = *result.device;
    std::string line = printableText(device.name) + "  " + printableText(device.host) + "  " +
                       outcomeText(result.outcome);
    std::string details;
    const auto add = [&](const std::string& text) {
        details += (details.empty() ? "" : "; ") + text;
    };
    switch (result.outcome) {
    case Outcome::ConnectFailed: {
        const std::uint32_t error = result.connection.lastError;
        add("could not connect: " + printableText(platform::systemErrorText(error)) + " (error " +
            std::to_string(error) + "); nothing was sent");
        break;
    }
    case Outcome::NotStarted:
        add("stopped before its turn; nothing was sent");
        break;
    default:
        for (std::size_t i = 0; i < device.values.size(); ++i) {
            const std::int32_t range = device.values[i].range;
            const std::string named = "range " + std::to_string(range) + " (" +
                                      std::string(RangeNames.at(static_cast<std::size_t>(range))) +
                                      ")";
            if (i >= result.update.writes.size()) {
                add(named + " not sent: stopped");
                continue;
            }
            const RangeWrite& write = result.update.writes[i];
            if (write.kind != WriteKind::Written) {
                add(named + " " + kindText(write.kind) + " " + std::to_string(write.result) + ": " +
                    resultMeaning(write));
            }
        }
        break;
    }
    return details.empty() ? line : line + ": " + details;
}

std::string fleetSummary(const std::vector<DeviceResult>& results) {
    std::string counts;
    for (const OutcomeRow& row : outcomeTable()) {
        const Outcome outcome = row.outcome;
        const auto n = std::count_if(results.begin(), results.end(),
                                     [&](const DeviceResult& r) { return r.outcome == outcome; });
        if (n != 0) {
            counts += (counts.empty() ? "" : ", ") + std::to_string(n) + " " + outcomeText(outcome);
        }
    }
    std::string text = std::to_string(results.size()) +
                       (results.size() == 1 ? " device: " : " devices: ") + counts + "\n";
    std::string names;
    for (const DeviceResult& result : results) {
        if (result.outcome != Outcome::Written) {
            names += (names.empty() ? "" : ", ") + printableText(result.device->name);
        }
    }
    return names.empty() ? text : text + "Need attention: " + names + "\n";
}

std::string fleetProgress(std::size_t done, std::size_t all, std::size_t attention) {
    return std::to_string(done) + "/" + std::to_string(all) + " devices, " +
           std::to_string(attention) + (attention == 1 ? " needs" : " need") + " attention";
}

int fleetExitCode(const std::vector<DeviceResult>& results) {
    Outcome worst = Outcome::Written;
    for (const DeviceResult& result : results) {
        worst = worseOutcome(worst, result.outcome);
    }
    return exitCode(worst);
}

} // namespace tarnwick
