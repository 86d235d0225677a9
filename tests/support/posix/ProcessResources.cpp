#include "ProcessResources.h"

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <mutex>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNWICK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TARNWICK_ASAN 1
#endif
#ifdef TARNWICK_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace tarnwick {

namespace {

std::size_t entriesOf(const char* directory) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory)) {
        ++count;
    }
    return count;
}

} // namespace

// The listing itself holds a descriptor open and is counted too, so compare two calls and do not
// take one figure as exact.
std::size_t openDescriptors() {
    return entriesOf("/proc/self/fd");
}

std::size_t runningThreads() {
    return entriesOf("/proc/self/task");
}

std::size_t heapBytesInUse() {
#ifdef TARNWICK_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return ::mallinfo2().uordblks;
#endif
}

namespace {

// The threads of makeArenasFor: each holds an allocation until all have one,
// so that none hands its arena on to the next.
struct ArenaGate {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t holding = 0;
    bool release = false;
};

void* allocateAndHold(void* argument) {
    auto& gate = *static_cast<ArenaGate*>(argument);
    // Kept through a volatile, so that the allocation is really made.
    void* volatile held = std::malloc(64);
    std::unique_lock lock(gate.mutex);
    ++gate.holding;
    gate.changed.notify_all();
    gate.changed.wait(lock, [&] { return gate.release; });
    lock.unlock();
    std::free(held);
    return nullptr;
}

} // namespace

void makeArenasFor(std::size_t threads) {
    ArenaGate gate;
    // Default stacks, as the threads measured after this have: glibc keeps a
    // cache of freed stacks, each with an allocation of its own, and stacks
    // of another size would leave that cache to be churned by the batch.
    std::vector<pthread_t> started;
    started.reserve(threads);
    while (started.size() < threads) {
        pthread_t thread;
        if (::pthread_create(&thread, nullptr, allocateAndHold, &gate) != 0) {
            break;
        }
        started.push_back(thread);
    }
    {
        std::unique_lock lock(gate.mutex);
        gate.changed.wait(lock, [&] { return gate.holding == started.size(); });
        gate.release = true;
        gate.changed.notify_all();
    }
    for (const pthread_t thread : started) {
        ::pthread_join(thread, nullptr);
    }
    if (started.size() != threads) {
        throw std::runtime_error("started " + std::to_string(started.size()) + " of " +
                                 std::to_string(threads) + " threads");
    }
}

std::size_t residentBytes() {
    // The second field: resident pages.
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    if (!(statm >> pages >> resident)) {
        throw std::runtime_error("cannot read /proc/self/statm");
    }
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

std::size_t residentKiBOf(long pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    // Goes word by word, so after "VmRSS:" the next word is the figure. A process that is gone, or
    // a zombie without that line, runs the loop out and gives 0.
    while (status >> key) {
        if (key == "VmRSS:") {
            std::size_t kib = 0;
            status >> kib;
            return kib;
        }
    }
    return 0;
}

bool addressSanitizerBuild() {
#ifdef TARNWICK_ASAN
    return true;
#else
    return false;
#endif
}

} // namespace tarnwick
