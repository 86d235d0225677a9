// The floor of tarnwick-cli's figure: the least a process can do to calibrate
// one device. Connects to 127.0.0.1:PORT, reads the greeting, makes the eight
// raw round trips of a whole file's write and closes; no file, no conversion,
// no report. Exit status 0 when the device took all eight.
//
//   tarnwick-bench-cli-floor PORT
#include "QuorvixWire.h"
#include "RangeTable.h"
#include "RawWireClient.h"

#include <cstdint>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    using namespace tarnwick;
    if (argc != 2) {
        return 64;
    }
    RawWireClient client(static_cast<std::uint16_t>(std::stoi(argv[1])),
                         RawWireClient::NoReceiveLimit);
    if (!client.readGreeting()) {
        return 1;
    }
    std::uint32_t statuses = 0;
    for (std::int32_t range = 0; range < RangeCount; ++range) {
        statuses |= client.roundTrip(
            quorvix::wire::encodeRequest({range, 1.0, 0.0, static_cast<std::uint32_t>(range + 1)}));
    }
    return statuses == quorvix::wire::StatusOk ? 0 : 1;
}
