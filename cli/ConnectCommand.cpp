// connect: whether a device answers at an address, nothing written.
#include "Commands.h"
#include "SingleDevice.h"

namespace tarnwick {

int runConnect(const Invocation& invocation) {
    Report report = startReport(invocation);
    if (const std::optional<int> ended = meetDevice(report, invocation, ConnectedWork())) {
        return *ended;
    }
    return finishReport(report, invocation);
}

} // namespace tarnwick
