// What this process holds of the system, to show that connections, lookups
// and Updates give back what they take: descriptors, threads, heap and
// resident memory.
#pragma once

#include <cstddef>

namespace tarnwick {

// The descriptors open in this process, as /proc/self/fd lists them (the one
// this count reads through included, so two counts compare like with like).
std::size_t openDescriptors();

// The threads of this process, as /proc/self/task lists them.
std::size_t runningThreads();

// Bytes the allocator has handed out and not yet taken back; under the
// address sanitizer, its own allocator's count, since it replaces malloc.
std::size_t heapBytesInUse();

// Has `threads` threads allocate at the same time, so that the allocator
// holds every arena that many threads at once can ask for. glibc gives a
// thread an arena of its own while fewer than eight per core exist and keeps
// each for the life of the process; the bookkeeping of every new one counts
// as heap in use. A heap count taken after this, around a batch that never
// runs more threads at once, moves by what the batch itself keeps, whatever
// the number of cores. Throws std::runtime_error when a thread cannot start.
void makeArenasFor(std::size_t threads);

// Resident memory of this process in bytes. Throws std::runtime_error when
// /proc/self/statm cannot be read.
std::size_t residentBytes();

// Resident memory of another process in KiB, from /proc/<pid>/status; 0 once
// the process has gone.
std::size_t residentKiBOf(long pid);

// True in a build with the address sanitizer, whose shadow memory and
// quarantine make resident memory say nothing about leaks.
bool addressSanitizerBuild();

} // namespace tarnwick
