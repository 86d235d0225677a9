#include "SimPoller.h"

#include "SimOutput.h"
#include "Sockets.h"

#include <algorithm>
#include <atomic>
#include <winsock2.h>
#include <ws2tcpip.h>

namespace quorvix::sim {

namespace {

// Closing the console ends the process as soon as the handler returns: give
// the loop this long to stop and write its last lines first.
constexpr DWORD CloseGrace = 500;

std::atomic<bool> stopFlag{false};
// The wake-up pair: a byte sent on wakeSender makes wakeReceiver readable,
// which ends WSAPoll from any thread.
std::atomic<SOCKET> wakeSender{INVALID_SOCKET};
SOCKET wakeReceiver = INVALID_SOCKET;
// Set once the device has stopped, for a console that is being closed.
HANDLE stopped = nullptr;

BOOL WINAPI onConsoleControl(DWORD event) {
    stopFlag = true;
    SimPoller::wake();
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        ::WaitForSingleObject(stopped, CloseGrace);
    }
    return TRUE;
}

std::string codeText(int code) {
    return "Winsock error " + decimal(code);
}

// Connects two sockets over loopback: Winsock has no socketpair.
bool makeWakePair() {
    if (tarnwick::platform::startSockets().status != 0) {
        return false;
    }
    const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    SOCKET sender = INVALID_SOCKET;
    SOCKET receiver = INVALID_SOCKET;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(listener, 1) == 0 &&
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        sender = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (sender != INVALID_SOCKET &&
            ::connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            receiver = ::accept(listener, nullptr, nullptr);
        }
    }
    ::closesocket(listener);
    if (receiver == INVALID_SOCKET) {
        if (sender != INVALID_SOCKET) {
            ::closesocket(sender);
        }
        return false;
    }
    // Wake-ups are single bytes that must leave at once and never block the
    // thread that sends them.
    const BOOL on = TRUE;
    ::setsockopt(sender, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    u_long nonBlocking = 1;
    ::ioctlsocket(sender, FIONBIO, &nonBlocking);
    ::ioctlsocket(receiver, FIONBIO, &nonBlocking);
    wakeReceiver = receiver;
    wakeSender = sender;
    return true;
}

} // namespace

SimPoller::SimPoller() {
    stopped = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!makeWakePair()) {
        printError("cannot set up the wait: " + codeText(::WSAGetLastError()));
        return;
    }
    ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
    ready_ = true;
}

SimPoller::~SimPoller() {
    ::SetEvent(stopped);
}

bool SimPoller::stopRequested() const {
    return stopFlag;
}

void SimPoller::clear() {
    entries_.clear();
}

std::size_t SimPoller::add(SocketHandle socket, bool read, bool write) {
    entries_.push_back(
        {socket, static_cast<short>((read ? POLLRDNORM : 0) | (write ? POLLWRNORM : 0)), 0});
    return entries_.size() - 1;
}

void SimPoller::addOutput(const OutputStream&) {
    // The output's writer thread wakes the wait when all is written.
}

SimPoller::Result SimPoller::wait(std::optional<Clock::time_point> until) {
    // Reused from wait to wait: the loop allocates nothing once warm.
    static std::vector<WSAPOLLFD> polled;
    polled.clear();
    polled.push_back({wakeReceiver, POLLRDNORM, 0});
    for (const Entry& entry : entries_) {
        polled.push_back({static_cast<SOCKET>(entry.socket), entry.events, 0});
    }
    int timeout = -1;
    if (until) {
        // Rounded up: waking before the time only to wait again would spin.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            std::max(Clock::duration::zero(), *until - Clock::now()));
        timeout = static_cast<int>(std::min<long long>(left.count(), 1 << 30));
    }
    if (stopFlag) {
        return Result::Interrupted;
    }
    const int ready = ::WSAPoll(polled.data(), static_cast<ULONG>(polled.size()), timeout);
    if (ready == SOCKET_ERROR) {
        printError("poll failed: " + codeText(::WSAGetLastError()));
        return Result::Failed;
    }
    if (polled[0].revents != 0) {
        char drained[64];
        while (::recv(wakeReceiver, drained, sizeof drained, 0) > 0) {
        }
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        entries_[i].revents = polled[i + 1].revents;
    }
    return Result::Ready;
}

bool SimPoller::readable(std::size_t index) const {
    return (entries_[index].revents & (POLLRDNORM | POLLHUP | POLLERR)) != 0;
}

bool SimPoller::writable(std::size_t index) const {
    return (entries_[index].revents & POLLWRNORM) != 0;
}

void SimPoller::wake() {
    const SOCKET sender = wakeSender;
    if (sender != INVALID_SOCKET) {
        const char byte = 0;
        ::send(sender, &byte, 1, 0);
    }
}

} // namespace quorvix::sim
