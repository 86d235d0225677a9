// Every way a device fails that the library knows of, as one table, with what
// the window must show for each: the caption, the buttons offered, how long a
// click may block, and that Connect works again afterwards.
//
// A front end meets the table through its FaultDriver. The runners start the
// faulty device (or a port where nothing listens), work the window and return
// every way the outcome differs from the expectation, as readable lines; a
// suite only checks that none came back. A new front end adds a driver, not a
// copy of the table.
#pragma once

#include "FaultDriver.h"
#include "Meddling.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick {

struct ConnectFault {
    std::string name;
    // quorvix-sim's options; with nothingListens, no device is started and the
    // host names a port that refuses connections.
    std::vector<std::string> deviceArgs;
    bool nothingListens = false;
    // The reason Connect reports: errno on Linux, a Winsock code on Windows.
    int error = 0;
};

struct UpdateFault {
    std::string name;
    std::vector<std::string> deviceArgs;
    // The first nonzero result, which Update reports.
    std::uint32_t code = 0;
    // The lines the device prints for the writes it answers, all of them, the
    // window's rows untouched. (A reply too late to count may follow.)
    std::vector<std::string> answeredWrites;
    // What each of the eight ranges came to, in range order, for the front
    // ends that can tell (FaultDriver::updateKinds).
    std::vector<WriteKind> kinds;
};

// A device library that leaves the floating-point unit changed after each of
// its calls (Meddling.h), which the window must not notice.
struct LibraryMeddling {
    std::string name;
    Meddling meddling;
};

const std::vector<ConnectFault>& connectFaults();
const std::vector<UpdateFault>& updateFaults();
// Only for a window in front of the meddling library (tests/meddling-library).
const std::vector<LibraryMeddling>& libraryMeddlings();

// What differs from the expectation, one line each; empty when all is well.
using Mismatches = std::vector<std::string>;

// With a fresh window: types the faulty host, clicks Connect and compares.
Mismatches meetConnectFault(FaultDriver& window, const ConnectFault& fault);

// With a fresh window: connects to the faulty device, clicks Update and
// compares. The window is left as the fault left it.
Mismatches meetUpdateFault(FaultDriver& window, const UpdateFault& fault);

// With a fresh window in front of the meddling library, set to meddle as
// given: Connect; an Update with "0.1", "-0.1" and scales that need the
// extended path among the entries, which must
// reach the device bit for bit; one with an entry too large for a double, which
// must end in its error box with nothing sent; one more that writes all eight;
// Disconnect. After each click the program's floating-point settings must be
// in place, with no exception pending. The library behaves again afterwards.
Mismatches meetMeddlingLibrary(FaultDriver& window, const LibraryMeddling& meddling);

// After any fault: the same window disconnects if it is connected, connects to
// a healthy device, writes all eight ranges and disconnects.
Mismatches connectWorksAgain(FaultDriver& window);

} // namespace tarnwick
