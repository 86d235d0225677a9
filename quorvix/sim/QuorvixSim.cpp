// quorvix-sim: a simulated Quorvix device for development and tests.
//
// The command line is read by SimOptions; SimServer serves clients in one
// loop that waits in SimPoller, which also takes the requests to stop; the
// system's side of both is in the platform files (SimSocket*, SimPoller*,
// SimOutput*).
#include "SimOptions.h"
#include "SimOutput.h"
#include "SimPoller.h"
#include "SimServer.h"
#include "SimSocket.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <vector>

namespace {

// A stop request must end the device within 100 ms in every state: what its
// reader has not taken by then is given up.
constexpr auto FinalFlush = std::chrono::milliseconds(40);
// Text that ends the program anyway (help, a bad command line) may wait a
// while for a slow reader.
constexpr auto ClosingTextFlush = std::chrono::seconds(10);

void flushAll(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    quorvix::sim::standardOutput().drain(timeout);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    quorvix::sim::standardError().drain(std::max(left, std::chrono::milliseconds(0)));
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    auto parsed = quorvix::sim::parseOptions(args);
    if (!parsed.options) {
        quorvix::sim::printError(parsed.error);
        quorvix::sim::printError("try 'quorvix-sim --help'");
        flushAll(ClosingTextFlush);
        return 2;
    }
    if (parsed.options->help) {
        quorvix::sim::printLine(quorvix::sim::usageText());
        flushAll(ClosingTextFlush);
        return 0;
    }

    // Before anything can be served, so that no stop request is lost.
    quorvix::sim::SimPoller poller;
    if (!poller.ready() || !quorvix::sim::startSockets()) {
        flushAll(ClosingTextFlush);
        return 1;
    }
    quorvix::sim::SimServer server(std::move(*parsed.options), quorvix::sim::clientCapacity());
    if (!server.listen()) {
        flushAll(ClosingTextFlush);
        return 1;
    }
    const bool served = server.run(poller);
    flushAll(FinalFlush);
    return served ? 0 : 1;
}
