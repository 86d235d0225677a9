// tarnwick-cli's commands, one file each, and what they share: the
// invocation the command line's rules leave, the exit statuses beside the
// outcomes', and the few ways a command speaks.
#pragma once

#include "BoundLibrary.h"
#include "Chain.h"
#include "Fleet.h"
#include "Options.h"
#include "References.h"
#include "Report.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// Wrong usage, as sysexits' EX_USAGE: apart from the outcomes 0 to 4.
constexpr int UsageExit = 64;
// The device library cannot be loaded, as sysexits' EX_UNAVAILABLE.
constexpr int LibraryExit = 69;
// The report or a record could not be written out (a full disk, a closed
// pipe, a records folder that is not there).
constexpr int OutputExit = 74;
// record --as-left: a range's as-left decision is not a pass.
constexpr int NotPassedExit = 8;
// verify: a chain is broken, a file is not a record or a signature fails.
constexpr int VerifyFailedExit = 12;
// A record was written but its signature could not be made.
constexpr int SignatureExit = 13;

// A single device's command as the command line's rules left it.
struct Invocation {
    std::string command;
    // After the command's name.
    std::vector<std::string> operands;
    std::optional<std::string> fleet;
    // Devices written at a time with --fleet when --jobs is not given.
    unsigned jobs = 4;
    std::string host;
    bool hostGiven = false;
    std::string file;
    bool json = false;
    std::optional<std::string> device;
    std::optional<std::string> operatorName;
    std::optional<std::string> records;
    // The references file, for a fleet's own ids, and what every device's
    // record names of the write.
    std::optional<ReferenceList> referenceList;
    RunConditions conditions;
    // Every option as given, for what a command reads of its own.
    const CommandLine* line = nullptr;
    // write --readings: the sheet the constants were fitted to, for the record.
    std::optional<std::string> readings;
    std::optional<std::string> inDevice;
    std::optional<std::string> tolerances;
    // The key each record is signed with as it is written.
    std::optional<std::string> signKey;
};

// Signs each record as it is saved, with the key the command line names, and
// keeps whether any signature could not be made.
class RecordSigner {
public:
    explicit RecordSigner(const Invocation& invocation)
        : invocation_(invocation) {}

    // Signs `saved` when there is a key and a record; why a signature could
    // not be made goes to `tell`, already printable.
    void sign(const std::optional<records::AddedRecord>& saved,
              const std::function<void(const std::string&)>& tell);
    // A signature not made matters only after what the devices got: a success
    // becomes SignatureExit, any other status stays.
    int exitStatus(int status) const { return failed_ && status == 0 ? SignatureExit : status; }

private:
    const Invocation& invocation_;
    bool failed_ = false;
};

// One line on standard error; outside text in it is already printable.
void say(const std::string& message);
// Says what was wrong with the command line; returns UsageExit.
int usageError(const std::string& message);
// Standard output, flushed; false when it could not be written.
bool writeOut(const std::string& output);
// Prints `output`: 0, or OutputExit with the reason said.
int finish(const std::string& output);
// Writes `content` as the new file `path`, whole or not at all; false, with
// the reason said, when it is there already or cannot be written.
bool writeNewFile(const std::string& path, const std::string& content);

// The window hands the address to the library as the system converts typed
// text; the same conversion here, so that an address connects alike from the
// window and from a script.
std::string deviceHostText(const std::string& host);

std::string utcText(std::chrono::system_clock::time_point time);
std::string now();

// The records folder, tried before any device is touched: a folder that is
// not there must not turn up only after the devices were written.
bool recordsFolderUsable(const std::optional<std::string>& folder);

// Loads the device library for a command that meets a device; none, with
// the reason said, when it cannot be used.
std::optional<BoundLibrary> bindDeviceLibrary();

// The commands as the command table runs them: check FILE, connect, write
// FILE (SingleDevice.h), with --fleet the fleet (runFleetCommand), compare.
int runCheck(const Invocation& invocation);
int runConnect(const Invocation& invocation);
int runWrite(const Invocation& invocation);
int runCompare(const Invocation& invocation);
// check --fleet: the fleet file read and every file it names checked.
int runFleetCheck(const Fleet& fleet);
// check --fleet and write --fleet: the fleet file read, then checked or
// written JOBS devices at a time.
int runFleetCommand(const std::string& command, const std::string& path, unsigned jobs,
                    const Invocation& invocation);

// --references, --reference, --temperature, --humidity and --interval read
// into the invocation, and every named reference checked against today; the
// exit status when the run must end here (ReferenceOptions.cpp).
std::optional<int> readRunConditions(const CommandLine& line, Invocation& invocation);
// A fleet's devices' own references and intervals merged with the run's:
// one RunConditions per device, or the exit status when a device names an
// unknown or a past-due reference.
std::optional<int> fleetConditions(const Fleet& fleet, const Invocation& invocation,
                                   std::vector<RunConditions>& conditions);
// due DIR: each device's latest calibration and when it is due again.
int runDue(const Invocation& invocation);
// fit READINGS: new constants from as-found readings; reads files only.
int runFit(const Invocation& invocation);
// write --readings, --in-device and --tolerances taken into `invocation`,
// once the command's rules held.
void takeReadings(const CommandLine& line, Invocation& invocation);
// write --readings: the fit into the report's record, or the report marked
// a bad file, before any device is touched.
void fitIntoReport(Report& report, const Invocation& invocation);
// record --as-left: the as-left readings filed as a record of their own.
int runAsLeft(const Invocation& invocation);
// verify DIR: every chain in the records folder and, with allowed signers,
// every signature (VerifyCommand.cpp).
int runVerify(const Invocation& invocation);
// Says so on standard error for each of `paths` that is a records folder
// that does not verify; compare's and report's warning.
void warnUnverified(const std::vector<std::string>& paths);
// report RECORD-OR-FOLDER...: certificates, fleet page and histories as HTML.
int runReport(const Invocation& invocation);

} // namespace tarnwick
