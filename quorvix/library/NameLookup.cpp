/*
 * Runs net::resolveName on a detached thread and brings its outcome back through a PendingLookup
 * that both threads hold by shared_ptr. runLookup turns a thrown error into a Failure and
 * publishes it under the mutex; lookUpBefore sleeps on the condition variable until `done` or the
 * deadline, then returns the addresses or throws the failure on the caller's own thread.
 */
#include "NameLookup.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace quorvix {

namespace {

// What the lookup thread and the waiting caller share; whichever lets go last
// frees it.
struct PendingLookup {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::vector<net::Endpoint> endpoints;
    net::Failure failure = net::Failure::Other;
};

void runLookup(const std::shared_ptr<PendingLookup>& pending, const std::string& name,
               std::uint16_t port) {
    std::vector<net::Endpoint> endpoints;
    std::optional<net::Failure> failure;
    try {
        endpoints = net::resolveName(name, port);
    } catch (const net::ConnectError& error) {
        failure = error.failure;
    } catch (const std::bad_alloc&) {
        failure = net::Failure::OutOfMemory;
    } catch (...) {
        // An exception that left the thread's function would end the whole process.
        failure = net::Failure::Other;
    }
    const std::lock_guard lock(pending->mutex);
    pending->endpoints = std::move(endpoints);
    if (failure) {
        pending->failure = *failure;
    }
    // Set under the same lock as the result, so a caller that sees `done` sees all of it.
    pending->done = true;
    pending->finished.notify_one();
}

} // namespace

std::vector<net::Endpoint> lookUpBefore(const std::string& name, std::uint16_t port,
                                        net::Clock::time_point deadline) {
    auto pending = std::make_shared<PendingLookup>();
    try {
        // std::thread copies its arguments, so `name` may die before the lookup ends.
        std::thread(runLookup, pending, name, port).detach();
    } catch (const std::system_error&) {
        // No thread to be had just now (a resource limit).
        throw net::ConnectError{net::Failure::LookupUnavailable};
    }
    std::unique_lock lock(pending->mutex);
    if (!pending->finished.wait_until(lock, deadline, [&] { return pending->done; })) {
        throw net::ConnectError{net::Failure::LookupUnavailable};
    }
    if (pending->endpoints.empty()) {
        throw net::ConnectError{pending->failure};
    }
    return std::move(pending->endpoints);
}

} // namespace quorvix
