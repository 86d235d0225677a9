// How many system calls one ADC_SetRangeCal makes on a healthy connection.
// This program defines the C library's socket, poll and descriptor calls
// itself, so the library's calls land here first; each is counted for the
// calling thread and passed on to the C library unchanged.
#include "QuorvixLibrary.h"
#include "SimulatedDevice.h"

#include <cstdarg>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <map>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Gate for the tally. The wrappers below stand in for the whole program, test framework included,
// so recording stays off except around the one call being measured. Being per thread, it leaves
// out whatever other threads do meanwhile.
thread_local bool counting = false;
// Borrowed, not owned: it points at a map on the test's stack, so it must be cleared before that
// map goes out of scope.
thread_local std::map<std::string, int>* calls = nullptr;

// A name gets an entry only when its call is first made, going from 0 to 1. Calls that never
// happen leave no zero entries, which lets the test compare whole maps.
void count(const char* name) {
    if (counting && calls != nullptr) {
        counting = false; // the map may allocate; nothing of that is counted
        ++(*calls)[name];
        counting = true;
    }
}

// RTLD_NEXT searches the libraries loaded after this program, so it finds the definition that the
// wrapper hides; calling the function by its plain name would recurse into the wrapper. The cast
// is unchecked, so Function must match the real signature exactly.
template <typename Function> Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

// C linkage keeps the symbol name unmangled, as it must be to take the C library's place. The
// static looks the address up on the first call only. Nothing runs after the real call, so its
// errno reaches the caller intact; the other wrappers follow the same pattern.
ssize_t send(int fd, const void* data, size_t size, int flags) {
    count("send");
    static const auto real = next<ssize_t (*)(int, const void*, size_t, int)>("send");
    return real(fd, data, size, flags);
}

ssize_t sendto(int fd, const void* data, size_t size, int flags, const sockaddr* to,
               socklen_t length) {
    count("sendto");
    static const auto real =
        next<ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t)>("sendto");
    return real(fd, data, size, flags, to, length);
}

ssize_t sendmsg(int fd, const msghdr* message, int flags) {
    count("sendmsg");
    static const auto real = next<ssize_t (*)(int, const msghdr*, int)>("sendmsg");
    return real(fd, message, flags);
}

ssize_t recv(int fd, void* data, size_t size, int flags) {
    count("recv");
    static const auto real = next<ssize_t (*)(int, void*, size_t, int)>("recv");
    return real(fd, data, size, flags);
}

// With fortified headers, glibc can turn a recv into this checked variant. It is tallied as "recv"
// so that the expected counts hold in either kind of build, and room, the buffer's full size, is
// passed on for the check.
ssize_t __recv_chk(int fd, void* data, size_t size, size_t room, int flags) {
    count("recv");
    static const auto real = next<ssize_t (*)(int, void*, size_t, size_t, int)>("__recv_chk");
    return real(fd, data, size, room, flags);
}

ssize_t recvfrom(int fd, void* data, size_t size, int flags, sockaddr* from, socklen_t* length) {
    count("recvfrom");
    static const auto real =
        next<ssize_t (*)(int, void*, size_t, int, sockaddr*, socklen_t*)>("recvfrom");
    return real(fd, data, size, flags, from, length);
}

ssize_t recvmsg(int fd, msghdr* message, int flags) {
    count("recvmsg");
    static const auto real = next<ssize_t (*)(int, msghdr*, int)>("recvmsg");
    return real(fd, message, flags);
}

ssize_t read(int fd, void* data, size_t size) {
    count("read");
    static const auto real = next<ssize_t (*)(int, void*, size_t)>("read");
    return real(fd, data, size);
}

ssize_t write(int fd, const void* data, size_t size) {
    count("write");
    static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    return real(fd, data, size);
}

int setsockopt(int fd, int level, int name, const void* value, socklen_t length) {
    count("setsockopt");
    static const auto real = next<int (*)(int, int, int, const void*, socklen_t)>("setsockopt");
    return real(fd, level, name, value, length);
}

int getsockopt(int fd, int level, int name, void* value, socklen_t* length) {
    count("getsockopt");
    static const auto real = next<int (*)(int, int, int, void*, socklen_t*)>("getsockopt");
    return real(fd, level, name, value, length);
}

// The underscore in count_ keeps the parameter from hiding the count function called in the body.
int poll(pollfd* fds, nfds_t count_, int timeout) {
    count("poll");
    static const auto real = next<int (*)(pollfd*, nfds_t, int)>("poll");
    return real(fds, count_, timeout);
}

int ppoll(pollfd* fds, nfds_t count_, const timespec* timeout, const sigset_t* mask) {
    count("ppoll");
    static const auto real =
        next<int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*)>("ppoll");
    return real(fds, count_, timeout, mask);
}

int select(int fds, fd_set* in, fd_set* out, fd_set* error, timeval* timeout) {
    count("select");
    static const auto real = next<int (*)(int, fd_set*, fd_set*, fd_set*, timeval*)>("select");
    return real(fds, in, out, error, timeout);
}

// The command decides whether the third argument is an integer or a pointer, so it is carried on
// as a void* without being interpreted.
int fcntl(int fd, int command, ...) {
    count("fcntl");
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    static const auto real = next<int (*)(int, int, void*)>("fcntl");
    return real(fd, command, argument);
}

int ioctl(int fd, unsigned long request, ...) {
    count("ioctl");
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    static const auto real = next<int (*)(int, unsigned long, void*)>("ioctl");
    return real(fd, request, argument);
}
}

namespace {

using tarnwick::SimulatedDevice;

// Text for a failure message, in name order: two recv and one send give "recv x2 send x1 ".
std::string listed(const std::map<std::string, int>& made) {
    std::string text;
    for (const auto& [name, times] : made) {
        text += name + " x" + std::to_string(times) + " ";
    }
    return text;
}

// Connecting and disconnecting stay outside the measured stretch, so their calls don't count. Only
// functions wrapped above can show up in the tally.
TEST(SystemCalls, EachWriteIsOneSendAndOneReceive) {
    SimulatedDevice device;
    const std::uint32_t handle = ConnectA(device.hostText().c_str(), 0);
    ASSERT_NE(handle, 0u);
    for (std::int32_t range = 0; range < 8; ++range) {
        std::map<std::string, int> made;
        // The map is set before the gate opens and removed after it closes, with nothing but the
        // library call in between.
        calls = &made;
        counting = true;
        // The range doubles as the offset, so each write carries different values: range 3 sends
        // offset 3.0.
        const std::uint32_t status = ADC_SetRangeCal(handle, range, 1.25, range);
        // Closed before the checks, whose own output could otherwise be tallied.
        counting = false;
        calls = nullptr;

        EXPECT_EQ(status, 0u);
        const std::map<std::string, int> expected{{"send", 1}, {"recv", 1}};
        // Equality is exact: an extra poll, a second recv or a read in place of recv each fails
        // it.
        EXPECT_EQ(made, expected) << "range " << range << ": " << listed(made);
    }
    Disconnect(handle);
    // Confirms that the device printed a line for each of the eight writes.
    EXPECT_EQ(device.waitForWrites(8).size(), 8u);
}

} // namespace
