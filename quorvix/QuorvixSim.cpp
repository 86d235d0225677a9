// quorvix-sim: a simulated Quorvix device for development and tests.
#include "SimOptions.h"
#include "SimOutput.h"
#include "SimServer.h"

#include <csignal>
#include <string_view>
#include <vector>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void requestStop(int) {
    stopRequested = 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    auto parsed = quorvix::sim::parseOptions(args);
    if (!parsed.options) {
        quorvix::sim::printError(parsed.error);
        quorvix::sim::printError("try 'quorvix-sim --help'");
        return 2;
    }
    if (parsed.options->help) {
        quorvix::sim::printLine(quorvix::sim::usageText());
        return 0;
    }

    // SIGINT and SIGTERM stay blocked except while the server waits, so a
    // signal always ends that wait instead of slipping in before it.
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGINT);
    sigaddset(&stopping, SIGTERM);
    sigset_t waitMask;
    sigprocmask(SIG_BLOCK, &stopping, &waitMask);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGTERM);

    struct sigaction action = {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Clients that vanish are seen as send errors instead.
    std::signal(SIGPIPE, SIG_IGN);

    quorvix::sim::SimServer server(std::move(*parsed.options));
    if (!server.listen()) {
        return 1;
    }
    return server.run(stopRequested, waitMask) ? 0 : 1;
}
