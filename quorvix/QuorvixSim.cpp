// quorvix-sim: a simulated Quorvix device for development and tests.
//
// This file holds what only a POSIX system has: the stopping signals and the
// descriptor limit. The server and its output are reached through SimServer.
#include "SimOptions.h"
#include "SimOutput.h"
#include "SimServer.h"

#include <chrono>
#include <csignal>
#include <string_view>
#include <sys/resource.h>
#include <vector>

namespace {

// Descriptors kept back from clients: standard streams and their
// non-blocking twins, the listening socket, and room to accept a connection
// only to close it.
constexpr rlim_t ReservedDescriptors = 16;
// A signal must end the device within 100 ms in every state: what its reader
// has not taken by then is given up.
constexpr auto FinalFlush = std::chrono::milliseconds(40);
// Text that ends the program anyway (help, a bad command line) may wait a
// while for a slow reader.
constexpr auto ClosingTextFlush = std::chrono::seconds(10);

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void requestStop(int) {
    stopRequested = 1;
}

// Raises the soft descriptor limit to the hard one and returns how many
// clients that leaves room for.
std::size_t clientCapacity() {
    // Without a limit to read, as many as any bench has had.
    constexpr std::size_t Fallback = 256;
    // An unlimited limit still has an end: past a million clients the poll
    // loop itself is the bottleneck.
    constexpr std::size_t Unlimited = 1 << 20;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return Fallback;
    }
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    if (limit.rlim_cur == RLIM_INFINITY) {
        return Unlimited;
    }
    return limit.rlim_cur > ReservedDescriptors
               ? static_cast<std::size_t>(limit.rlim_cur - ReservedDescriptors)
               : 1;
}

void flushAll(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    quorvix::sim::standardOutput().drain(timeout);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    quorvix::sim::standardError().drain(std::max(left, std::chrono::milliseconds(0)));
}

} // namespace

int main(int argc, char** argv) {
    // Clients and readers that vanish are seen as send and write errors.
    std::signal(SIGPIPE, SIG_IGN);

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

    quorvix::sim::SimServer server(std::move(*parsed.options), clientCapacity());
    if (!server.listen()) {
        flushAll(ClosingTextFlush);
        return 1;
    }
    const bool served = server.run(stopRequested, waitMask);
    flushAll(FinalFlush);
    return served ? 0 : 1;
}
