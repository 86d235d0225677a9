/*
 * Reads a fleet file into a list of devices, writes each device's ranges from several threads, and
 * turns the results into text and an exit code. While reading, rows are checked one by one against
 * the columns the header set, and calibration files and readings sheets are shared between rows
 * through caches keyed by path. Work that needs the whole list, fitting the sheets and looking for
 * hosts that reach one device, waits until the last row. During the run, threads claim devices
 * from an atomic counter and one mutex covers both the results and the progress hooks. Results
 * point into the fleet they came from, so the fleet must stay alive and unmoved while they are
 * used.
 */
#include "Fleet.h"

#include "DeviceCalls.h"
#include "DeviceName.h"
#include "Files.h"
#include "FitRun.h"
#include "PrintableText.h"
#include "QuorvixCodes.h"
#include "RangeTable.h"
#include "Report.h"
#include "SameDevice.h"
#include "Sha256.h"
#include "SystemError.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace tarnwick {

namespace {

constexpr std::string_view FleetHeader = "device,host,file";
// Far more than a bench holds; a larger file is not a fleet file.
constexpr std::size_t FleetFileLimit = 4 * 1024 * 1024;

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise compare as
// negative, below 0x20, and be refused as a control character.
bool hasControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// The fleet file's rows, checked one by one as they are read: unique names
// and hosts, and each calibration file read and converted once.
class FleetRows {
public:
    FleetRows(const std::string& path, const std::optional<std::string>& tolerances)
        : fleet_{path, {}, {}}
        , tolerances_(tolerances) {}

    // The header: "device,host,file", then the optional columns.
    void header(const std::vector<std::string_view>& fields, int lineNumber) {
        // Throws on every call, so the code after a call to fail relies on the condition it
        // tested: the three fixed fields exist, a column is known, a row is long enough.
        const auto fail = [&](const std::string& reason) {
            throw CalibrationFileError(fleet_.path, lineNumber, reason);
        };
        if (fields.size() < 3 || fields[0] != "device" || fields[1] != "host" ||
            fields[2] != "file") {
            fail("the first line must be the header \"" + std::string(FleetHeader) +
                 "\", optionally followed by the columns " + std::string(OptionalColumns));
        }
        // Optional columns may come in any order. Each name selects the member that remembers its
        // position: for device,host,file,interval,references the interval index becomes 3 and the
        // references index 4.
        for (std::size_t i = 3; i < fields.size(); ++i) {
            std::optional<std::size_t>* column = fields[i] == "references"  ? &referencesColumn_
                                                 : fields[i] == "interval"  ? &intervalColumn_
                                                 : fields[i] == "readings"  ? &readingsColumn_
                                                 : fields[i] == "in-device" ? &inDeviceColumn_
                                                                            : nullptr;
            if (column == nullptr) {
                fail("unknown column \"" + std::string(fields[i]) +
                     "\"; after device,host,file come " + std::string(OptionalColumns));
            }
            // A member that already holds an index means the name came before. Without this test
            // the later column would silently replace the earlier one.
            if (*column) {
                fail("the column " + std::string(fields[i]) + " given twice");
            }
            *column = i;
        }
        // Rebuilt from the header as given, so that a row with the wrong number of fields is told
        // the columns of this very file, not just the three fixed ones.
        headerText_.clear();
        for (const std::string_view field : fields) {
            headerText_ += (headerText_.empty() ? "" : ",") + std::string(field);
        }
        columns_ = fields.size();
        // sheet() tests only the readings column before it reads both cells, so it depends on this
        // check that the two are present or absent together.
        if (readingsColumn_.has_value() != inDeviceColumn_.has_value()) {
            fail("the columns readings and in-device go together: a sheet is fitted through the "
                 "constants it was taken through");
        }
        if (tolerances_ && !readingsColumn_) {
            fail("--tolerances is for the devices' readings, and this fleet file has no readings "
                 "column");
        }
    }

    void add(const std::vector<std::string_view>& row, int lineNumber) {
        const auto fail = [&](const std::string& reason) {
            throw CalibrationFileError(fleet_.path, lineNumber, reason);
        };
        // An exact match also keeps every remembered column index within the row, since each index
        // is below the header's field count.
        if (row.size() != columns_) {
            fail(std::to_string(row.size()) + " fields where " + std::to_string(columns_) +
                 " are expected (" + headerText_ + ")");
        }
        std::vector<std::string> references;
        if (referencesColumn_) {
            const std::string_view cell = row[*referencesColumn_];
            // The loop condition uses <= so that a separator at the end is noticed: in a
            // two-character cell of one id and one separator, the second pass starts at 2, finds
            // an empty id and fails. When no separator is left, min turns npos into the cell's
            // size, the last id is taken and start passes the end. An empty cell skips the loop
            // and means no references.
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
        // An empty cell leaves the interval unset; only text that is there but cannot be parsed is
        // an error.
        if (intervalColumn_ && !row[*intervalColumn_].empty()) {
            interval = parseInterval(row[*intervalColumn_]);
            if (!interval) {
                fail("the interval \"" + std::string(row[*intervalColumn_]) +
                     "\" is not 1m to 120m or 1d to 3660d");
            }
        }
        // The names line up with the row's first three fields, so index i serves both the check
        // and its message.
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
        // Compares exact text only. Two hosts spelled differently that lead to one device pass
        // here and are left to take().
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

        // The cell is resolved relative to the fleet file's path, and the result is the cache key,
        // so rows that resolve to the same path share one read.
        const std::string file = platform::pathBeside(fleet_.path, std::string(row[2]));
        auto known = calibrations_.find(file);
        if (known == calibrations_.end()) {
            FleetDevice read;
            try {
                // The hash is taken from the same bytes that are parsed, so it describes the
                // values in use even if the file changes on disk meanwhile.
                const std::string bytes = readCalibrationBytes(file);
                const CalibrationFile calibration = parseCalibrationFile(bytes, file);
                read.values = prepareRanges(calibration);
                read.rows = calibration.rows;
                read.fileSha256 = sha256Hex(bytes);
            } catch (const CalibrationFileError& error) {
                // Reported at the fleet file's line, with the device that named the calibration
                // file. Nothing is cached in this case, because fail throws before the entry is
                // made.
                fail("device " + name + ": " + error.message());
            }
            known = calibrations_.emplace(file, std::move(read)).first;
        }
        // A copy: the cached entry holds only the values, rows and hash of the file, and each
        // device adds its own name, host, line and references to its copy.
        FleetDevice device = known->second;
        // Grows by one entry per device, also when the device has no sheet, so that sheetOf_ and
        // fleet_.devices keep the same indices for fitSheets().
        sheetOf_.push_back(sheet(row, name, lineNumber, fail));
        device.name = name;
        device.host = host;
        device.file = file;
        device.line = lineNumber;
        device.references = std::move(references);
        device.interval = std::move(interval);
        fleet_.devices.push_back(std::move(device));
    }

    // Once every row is read: every sheet fitted, and no two hosts that
    // reach one device.
    Fleet take() {
        // Comes before the host lookups, so a bad sheet is reported ahead of a shared device, and
        // every device has its calibration before the fleet is handed over.
        fitSheets();
        std::vector<std::string> hosts;
        for (const FleetDevice& device : fleet_.devices) {
            hosts.push_back(device.host);
        }
        // The pair holds indices into hosts, which was filled in device order, so they serve for
        // fleet_.devices too. The later device's line is blamed and the earlier one is named in
        // the text.
        if (const auto shared = firstSharedDevice(hosts, resolveWithSystem, NameLookupBound)) {
            const FleetDevice& first = fleet_.devices[shared->first];
            const FleetDevice& second = fleet_.devices[shared->second];
            throw CalibrationFileError(fleet_.path, second.line,
                                       "host " + second.host + " reaches the same device as " +
                                           first.host + " (line " + std::to_string(first.line) +
                                           "); a device takes one connection at a time");
        }
        // A member is not moved on return by itself, hence the explicit move. It leaves this
        // object emptied, so take() is to be called once, as the last step.
        return std::move(fleet_);
    }

private:
    static constexpr std::string_view OptionalColumns =
        "references, interval, readings and in-device";

    // A sheet and its constants in place, fitted once however many devices
    // share them; the first device and line that named them, for a fault.
    struct SheetFit {
        FitFiles files;
        std::string device;
        int line = 0;
        // Empty until fitSheets() has run; then a sheet that fitted has its calibration and one
        // that raised a MessageError has its fault.
        std::optional<std::string> calibration;
        std::optional<std::string> fault;
    };

    // The device's sheet, to be fitted once every row is read: its index in
    // sheets_, or none when its readings cell is empty.
    template <typename Fail>
    std::optional<std::size_t> sheet(const std::vector<std::string_view>& row,
                                     const std::string& name, int lineNumber, const Fail& fail) {
        if (!readingsColumn_) {
            return std::nullopt;
        }
        const std::string_view readings = row[*readingsColumn_];
        const std::string_view inDevice = row[*inDeviceColumn_];
        // Both cells filled or both empty is accepted; past this check, testing readings alone is
        // enough.
        if (readings.empty() != inDevice.empty()) {
            fail(readings.empty() ? "in-device is given without readings"
                                  : "readings are given without in-device: the constants the "
                                    "readings were taken through");
        }
        if (readings.empty()) {
            return std::nullopt;
        }
        for (const std::string_view cell : {readings, inDevice}) {
            if (hasControl(cell)) {
                fail("the file \"" + std::string(cell) + "\" holds a control character");
            }
        }
        FitFiles files{platform::pathBeside(fleet_.path, std::string(readings)),
                       platform::pathBeside(fleet_.path, std::string(inDevice)), tolerances_};
        // The zero byte keeps the two paths apart, so "ab" with "c" and "a" with "bc" make
        // different keys. Neither cell can contain one, as the control character check has just
        // refused it.
        std::string key = files.readings;
        key.push_back('\0');
        key += files.inDevice;
        // The current size is the index the new sheet will get. If the key is already there,
        // emplace changes nothing and known gives the earlier index, so the push below must happen
        // exactly when added is true.
        const auto [known, added] = sheetIndex_.emplace(key, sheets_.size());
        if (added) {
            sheets_.push_back({std::move(files), name, lineNumber, {}, {}});
        }
        return known->second;
    }

    // Every sheet fitted, on as many threads as the machine has: the exact
    // fit takes a millisecond or two a device, which a fleet of hundreds
    // would otherwise wait for before its first device. A fault is that of
    // the first line that names a bad sheet.
    void fitSheets() {
        // Each fetch_add hands out an index once, so a SheetFit is written by a single thread and
        // needs no lock. The vector itself must not grow while the workers run.
        std::atomic<std::size_t> next{0};
        const auto work = [&] {
            for (std::size_t i = next.fetch_add(1); i < sheets_.size(); i = next.fetch_add(1)) {
                SheetFit& sheet = sheets_[i];
                try {
                    sheet.calibration = FitRun(sheet.files).recordJson();
                } catch (const MessageError& error) {
                    sheet.fault = error.message();
                }
            }
        };
        // hardware_concurrency may return 0, which counts as 1. The cap by sheets avoids idle
        // threads; with no sheets the count is 0, no worker starts and work() returns at once.
        const std::size_t threads = std::min<std::size_t>(
            std::max(std::thread::hardware_concurrency(), 1u), sheets_.size());
        std::vector<std::thread> workers;
        // Starts at 1 because the calling thread takes a share through work() below: 8 hardware
        // threads and 3 sheets give 2 workers and the caller.
        for (std::size_t i = 1; i < threads; ++i) {
            workers.emplace_back(work);
        }
        work();
        // Joining makes the workers' results visible to this thread, so it has to come before any
        // sheet is read.
        for (std::thread& worker : workers) {
            worker.join();
        }
        // Sheets are numbered in the order their first lines came.
        for (const SheetFit& sheet : sheets_) {
            // Looking through the sheets in order after all have finished gives the same message
            // on every run, whichever thread met a fault first.
            if (sheet.fault) {
                throw CalibrationFileError(fleet_.path, sheet.line,
                                           "device " + sheet.device + ": " + *sheet.fault);
            }
        }
        // Devices that share a sheet each receive a copy of the same text; those without one keep
        // an empty calibration.
        for (std::size_t i = 0; i < fleet_.devices.size(); ++i) {
            if (sheetOf_[i]) {
                fleet_.devices[i].calibration = sheets_[*sheetOf_[i]].calibration;
            }
        }
    }

    Fleet fleet_;
    std::optional<std::string> tolerances_;
    std::size_t columns_ = 3;
    std::string headerText_{FleetHeader};
    std::optional<std::size_t> referencesColumn_;
    std::optional<std::size_t> intervalColumn_;
    std::optional<std::size_t> readingsColumn_;
    std::optional<std::size_t> inDeviceColumn_;
    std::map<std::string, int, std::less<>> nameLines_;
    std::map<std::string, int, std::less<>> hostLines_;
    // Keyed by resolved path. The entries are templates without a name or host, not devices of the
    // fleet.
    std::map<std::string, FleetDevice, std::less<>> calibrations_;
    std::vector<SheetFit> sheets_;
    std::map<std::string, std::size_t, std::less<>> sheetIndex_;
    // Per device, in the fleet file's order: its sheet in sheets_.
    std::vector<std::optional<std::size_t>> sheetOf_;
};

std::string fleetFileContent(const std::string& path) {
    return readInputFile(path, FleetFileLimit, "fleet file");
}

DeviceResult writeDevice(const FleetDevice& device, const DeviceLibrary& library,
                         const FleetHooks& hooks) {
    // An attempt that fails to connect returns with an empty update, and no disconnect is made for
    // it.
    DeviceResult result;
    result.device = &device;
    result.connection = connectDevice(library, hooks.hostText(device.host));
    if (!result.connection.connected()) {
        result.outcome = Outcome::ConnectFailed;
        return result;
    }
    bool stopped = false;
    for (const RangeValues& values : device.values) {
        // Asked before each range, so a stop never cuts into a write under way. A stop that comes
        // during the last range is not noticed here, and the device counts as complete.
        if (hooks.stopRequested()) {
            stopped = true;
            break;
        }
        writeRange(library, result.connection.handle, values, result.update);
    }
    // Reached after a stop as well as after the last range, so a connection that was opened is
    // closed before the outcome is settled.
    disconnectDevice(library, result.connection.handle);
    // A stop is reported as Interrupted only if nothing written so far must be written again.
    // Otherwise the outcome comes from the writes, so that the stop does not hide the more
    // pressing state.
    result.outcome = stopped && !result.update.mustWriteAgain() ? Outcome::Interrupted
                                                                : outcomeOf(result.update);
    return result;
}

} // namespace

Fleet readFleet(const std::string& path, const std::optional<std::string>& tolerances) {
    FleetRows rows(path, tolerances);
    const std::string content = fleetFileContent(path);
    // Header and rows go to separate functions; add() relies on the column count and indices that
    // header() stores.
    readCsvRows(
        content, path, FleetHeader, "devices",
        [&](const std::vector<std::string_view>& row, int line) { rows.add(row, line); },
        [&](const std::vector<std::string_view>& row, int line) { rows.header(row, line); });
    Fleet fleet = rows.take();
    // Hashes the content that was parsed, without a second read of the file.
    fleet.sha256 = sha256Hex(content);
    return fleet;
}

std::vector<DeviceResult> runFleet(const Fleet& fleet, unsigned jobs, const DeviceLibrary& library,
                                   const FleetHooks& hooks) {
    const std::size_t count = fleet.devices.size();
    std::vector<DeviceResult> results(count);
    // Filled in beforehand so that a device no thread reached before a stop still has its pointer,
    // which deviceLine() and fleetSummary() follow without a test.
    for (std::size_t i = 0; i < count; ++i) {
        results[i].device = &fleet.devices[i];
    }
    std::atomic<std::size_t> next{0};
    std::mutex finishing;
    const auto work = [&] {
        // The stop is tested before an index is claimed, so a device once claimed always goes on
        // to writeDevice() and gets a result.
        while (!hooks.stopRequested()) {
            const std::size_t i = next.fetch_add(1);
            if (i >= count) {
                return;
            }
            // The started hook may be left out; finished is called without a test and has to be
            // set. Both run under the same mutex and so never overlap, while stopRequested and
            // hostText are called without it, possibly from several threads at once.
            if (hooks.started) {
                const std::lock_guard lock(finishing);
                hooks.started(fleet.devices[i]);
            }
            const auto started = std::chrono::system_clock::now();
            DeviceResult result = writeDevice(fleet.devices[i], library, hooks);
            result.started = started;
            result.ended = std::chrono::system_clock::now();
            // Taken only after the device is done, so slow devices do not hold each other up. The
            // result is moved to its place first, and the hook sees it there.
            const std::lock_guard lock(finishing);
            results[i] = std::move(result);
            hooks.finished(results[i]);
        }
    };
    std::vector<std::thread> workers;
    // Zero jobs count as one, and there are no more threads than devices: 8 jobs for 3 devices
    // start 3. Unlike in fitSheets(), the calling thread only waits.
    const std::size_t threads = std::min<std::size_t>(std::max(jobs, 1u), count);
    for (std::size_t i = 0; i < threads; ++i) {
        workers.emplace_back(work);
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    return results;
}

namespace {

// One range as it came, or the ranges of a run that came alike.
struct RangeRun {
    // Both ends are inclusive, and equal for a single range.
    std::int32_t first = 0;
    std::int32_t last = 0;
    WriteKind kind = WriteKind::Written;
    std::optional<RangeWrite> write; // none: stopped before it was sent

    std::string text() const {
        // Only a single range is given its name; a run is shown by its numbers. The range number
        // is the index into RangeNames, and at() throws if it is outside the table.
        const std::string ranges =
            first == last ? "range " + std::to_string(first) + " (" +
                                std::string(RangeNames.at(static_cast<std::size_t>(first))) + ")"
                          : "ranges " + std::to_string(first) + "-" + std::to_string(last);
        if (!write) {
            return ranges + " " + kindText(kind) + ": stopped";
        }
        return ranges + " " + kindText(kind) + " " + std::to_string(write->result) + ": " +
               resultMeaning(*write);
    }
};

// The ranges not written, neighbours of one kind and one code taken together.
std::vector<RangeRun> rangesNotWritten(const DeviceResult& result) {
    std::vector<RangeRun> runs;
    const std::vector<RangeValues>& values = result.device->values;
    for (std::size_t i = 0; i < values.size(); ++i) {
        RangeRun run;
        run.first = run.last = values[i].range;
        // Writes are matched to values by position, so they must be recorded in the order
        // writeDevice() goes through the values. Positions past the last write were never sent and
        // have no code.
        if (i < result.update.writes.size()) {
            run.write = result.update.writes[i];
            run.kind = run.write->kind;
        } else {
            run.kind = WriteKind::NotSent;
        }
        if (run.kind == WriteKind::Written) {
            continue;
        }
        if (!runs.empty()) {
            RangeRun& previous = runs.back();
            // Two ranges without a write compare alike by kind alone; the code is looked at only
            // when both have one.
            const bool alike = previous.kind == run.kind &&
                               previous.write.has_value() == run.write.has_value() &&
                               (!run.write || previous.write->result == run.write->result);
            // Numbers must also be adjacent: ranges 3, 4 and 5 refused with one code become 3-5,
            // but if 4 was written, 3 and 5 stay separate.
            if (alike && previous.last + 1 == run.first) {
                previous.last = run.last;
                continue;
            }
        }
        runs.push_back(run);
    }
    return runs;
}

} // namespace

std::string deviceLine(const DeviceResult& result) {
    const FleetDevice& device = *result.device;
    std::string line = printableText(device.name) + "  " + printableText(device.host) + "  " +
                       outcomeText(result.outcome);
    // For outcomes where the ranges were gone through, a file that covers fewer than all ranges is
    // pointed out, since a success would otherwise look like a fully written device.
    const bool tried = result.outcome == Outcome::Written || result.outcome == Outcome::Refused;
    if (tried && device.values.size() != static_cast<std::size_t>(RangeCount)) {
        line += ", " + std::to_string(device.values.size()) + " of " + std::to_string(RangeCount) +
                " ranges in its file";
    }
    std::string details;
    // Joins the details with semicolons, so the cases below need not know whether anything came
    // before them.
    const auto add = [&](std::string_view text) {
        details += (details.empty() ? "" : "; ") + std::string(text);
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
    // For a fully written device the list is empty and adds nothing, which may leave the line
    // without details.
    default:
        for (const RangeRun& run : rangesNotWritten(result)) {
            add(run.text());
        }
        break;
    }
    if (const std::string_view advice = outcomeRow(result.outcome).advice; !advice.empty()) {
        add(advice);
    }
    return details.empty() ? line : line + ": " + details;
}

std::string fleetSummary(const std::vector<DeviceResult>& results) {
    std::string counts;
    // Counts follow the order of the outcome table, not that of the devices, and outcomes that did
    // not occur are left out.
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
        // Everything but Written needs attention, including devices that were never started; the
        // names keep the order of the results.
        if (result.outcome != Outcome::Written) {
            names += (names.empty() ? "" : ", ") + printableText(result.device->name);
        }
    }
    return names.empty() ? text : text + "Need attention: " + names + "\n";
}

std::string fleetProgress(std::size_t done, std::size_t all, std::size_t attention,
                          const std::vector<const FleetDevice*>& underWay) {
    std::string line = std::to_string(done) + "/" + std::to_string(all) + " devices, " +
                       std::to_string(attention) + (attention == 1 ? " needs" : " need") +
                       " attention";
    // Only the first device under way is named and the rest are counted: three under way show one
    // name "and 2 more".
    if (!underWay.empty()) {
        // A name cut short keeps the line on one row of the terminal, where
        // a carriage return can take it back.
        constexpr std::size_t NameShown = 24;
        std::string name = printableText(underWay.front()->name);
        if (displayWidth(name) > NameShown) {
            std::size_t cut = 0;
            for (std::size_t shown = 0; shown < NameShown - 3; ++cut) {
                shown += (static_cast<unsigned char>(name[cut]) & 0xC0) != 0x80 ? 1 : 0;
            }
            // Bytes of the form 10xxxxxx continue a UTF-8 character. Taking them along with the
            // lead byte just counted keeps the cut from splitting a character.
            while (cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
                ++cut;
            }
            // The three dots fit in the room left for them: a 30-letter ASCII name keeps 21
            // letters and comes to 24 with the dots.
            name = name.substr(0, cut) + "...";
        }
        line += "; under way: " + name;
        if (underWay.size() > 1) {
            line += " and " + std::to_string(underWay.size() - 1) + " more";
        }
    }
    return line;
}

int fleetExitCode(const std::vector<DeviceResult>& results) {
    // Starting from Written means an empty list exits as a success does, and a single worse device
    // decides the code for the whole fleet.
    Outcome worst = Outcome::Written;
    for (const DeviceResult& result : results) {
        worst = worseOutcome(worst, result.outcome);
    }
    return exitCode(worst);
}

} // namespace tarnwick
