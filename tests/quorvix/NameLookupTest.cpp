// Name lookups against a name server that never answers: ConnectA ends within
// its connect deadline whatever the resolver's own time-outs are, and lookups
// abandoned at their deadline leave nothing behind.
#include "NameLookup.h"

#include "PrivateNetwork.h"
#include "ProcessResources.h"
#include "QuorvixLibrary.h"
#include "QuorvixWire.h"
#include "SilentNameServer.h"

#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace tarnwick {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A name that no hosts file holds, so only the name server could answer.
constexpr const char* UnansweredName = "calibration-bench.test";

// Waits until the program runs `count` threads again; returns the count then.
std::size_t waitForThreads(std::size_t count, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (runningThreads() > count && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    return runningThreads();
}

TEST(NameLookup, ConnectEndsWithinItsDeadlineWhileTheNameServerIsSilent) {
    // The resolver's defaults: 5 s per try, 2 tries, 10 s in all.
    PrivateNetwork::setResolverOptions("");
    SilentNameServer server;

    const auto start = Clock::now();
    errno = 0;
    const std::uint32_t handle = ConnectA(UnansweredName, 0);
    const int error = errno;
    const auto took = Clock::now() - start;

    EXPECT_EQ(handle, 0u);
    // The same code the resolver gives when its own time-outs run out.
    EXPECT_EQ(error, EAGAIN);
    EXPECT_GE(server.queries(), 1u) << "the lookup never reached the name server";
    const auto deadline = std::chrono::milliseconds(quorvix::ConnectTimeoutMs);
    EXPECT_GE(took, deadline - 10ms);
    // Room for a loaded machine; the resolver alone would take 10 s.
    EXPECT_LT(took, deadline + 700ms);
}

TEST(NameLookup, AbandonedLookupsLeaveThreadsDescriptorsAndMemoryFlat) {
    // Each abandoned lookup lives on for the resolver's 1 s before it ends.
    PrivateNetwork::setResolverOptions("options timeout:1 attempts:1\n");
    SilentNameServer server;
    const std::size_t threadsAtRest = runningThreads();

    auto abandon = [](int lookups, std::size_t& mostThreads) {
        for (int i = 0; i < lookups; ++i) {
            try {
                quorvix::lookUpBefore(UnansweredName, quorvix::wire::DefaultPort,
                                      Clock::now() + 5ms);
                ADD_FAILURE() << "a silent name server answered";
            } catch (const quorvix::net::ConnectError& error) {
                EXPECT_EQ(error.failure, quorvix::net::Failure::LookupUnavailable);
            }
            mostThreads = std::max(mostThreads, runningThreads());
        }
    };
    constexpr int Lookups = 1000;
    // The first lookups load what the resolver keeps for the whole program.
    std::size_t mostThreads = 0;
    abandon(20, mostThreads);
    ASSERT_LE(waitForThreads(threadsAtRest, 5s), threadsAtRest);
    // The batch can never run more threads at once than all its lookups and
    // those at rest: with arenas for that many in place, the heap count below
    // holds the lookups' own leftovers only, on any number of cores.
    makeArenasFor(threadsAtRest + Lookups);
    const std::size_t descriptors = openDescriptors();
    const std::size_t heapBytes = heapBytesInUse();

    mostThreads = 0;
    abandon(Lookups, mostThreads);
    // The lookups really were left running, and then ended on their own. (A
    // lookup abandoned by an earlier test in this process may end meanwhile,
    // so fewer threads and descriptors than at rest are fine.)
    EXPECT_GT(mostThreads, threadsAtRest + 10);
    EXPECT_LE(waitForThreads(threadsAtRest, 5s), threadsAtRest);
    EXPECT_LE(openDescriptors(), descriptors);
    // A few pages of slack for the allocator's own bookkeeping; a leak of
    // even 32 bytes per lookup would exceed it.
    EXPECT_LE(heapBytesInUse(), heapBytes + 16 * 1024);
    EXPECT_GE(server.queries(), static_cast<std::size_t>(Lookups));
}

} // namespace
} // namespace tarnwick
