/*
 * Reads descriptors, threads and resident memory from Linux's /proc, and heap use from the
 * allocator in the build. AddressSanitizer puts its own allocator in place of glibc's, so the
 * macro set below picks whose count is asked.
 */
#include "ProcessResources.h"

#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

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
