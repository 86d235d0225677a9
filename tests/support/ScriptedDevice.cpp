#include "ScriptedDevice.h"

#include "QuorvixWire.h"
#include "Sockets.h"

#include <algorithm>
#include <stdexcept>
#include <vector>
#if defined(_WIN32)
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace tarnwick {

namespace wire = quorvix::wire;

namespace {

// The few calls that differ between Winsock and POSIX sockets.
#if defined(_WIN32)
using Native = SOCKET;
using Length = int;
constexpr Native NoSocket = INVALID_SOCKET;
Native openSocket() {
    return ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
}
Native acceptOne(Native listener) {
    return ::accept(listener, nullptr, nullptr);
}
void closeNative(Native socket) {
    closesocket(socket);
}
#else
using Native = int;
using Length = socklen_t;
constexpr Native NoSocket = -1;
// Not inherited by the devices that other fixtures start.
Native openSocket() {
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
}
Native acceptOne(Native listener) {
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}
void closeNative(Native socket) {
    ::close(socket);
}
#endif

Native native(std::uintptr_t socket) {
    return static_cast<Native>(socket);
}

// How often a wait looks whether the device is stopping.
constexpr long PollMs = 20;

bool sendAll(Native socket, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const auto n =
            ::send(socket, reinterpret_cast<const char*>(data), static_cast<int>(size), 0);
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

ScriptedDevice::ScriptedDevice(std::size_t replyBytes, Then then, int clients)
    : replyBytes_(replyBytes)
    , then_(then)
    , clients_(clients) {
#if defined(_WIN32)
    if (tarnwick::platform::startSockets().status != 0) {
        throw std::runtime_error("WSAStartup failed");
    }
#endif
    const Native listener = openSocket();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Length length = sizeof address;
    if (listener == NoSocket ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::listen(listener, 1) != 0) {
        if (listener != NoSocket) {
            closeNative(listener);
        }
        throw std::runtime_error("cannot listen on a loopback port");
    }
    listener_ = static_cast<std::uintptr_t>(listener);
    port_ = ntohs(address.sin_port);
    server_ = std::thread([this] { serve(); });
}

ScriptedDevice::~ScriptedDevice() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    server_.join();
    closeNative(native(listener_));
}

bool ScriptedDevice::waitUntilReplied(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return replied_; });
}

std::vector<std::uint32_t> ScriptedDevice::requestNumbers() {
    const std::lock_guard lock(mutex_);
    return numbers_;
}

bool ScriptedDevice::readable(std::uintptr_t socket) {
    for (;;) {
        {
            const std::lock_guard lock(mutex_);
            if (stopping_) {
                return false;
            }
        }
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(native(socket), &ready);
        timeval wait{0, PollMs * 1000};
        const int count =
            ::select(static_cast<int>(native(socket)) + 1, &ready, nullptr, nullptr, &wait);
        if (count != 0) {
            return count > 0;
        }
    }
}

void ScriptedDevice::closeSocket(std::uintptr_t socket, bool reset) {
    if (reset) {
        // No lingering: the close sends a reset instead of an orderly end.
        linger abort{};
        abort.l_onoff = 1;
        abort.l_linger = 0;
        ::setsockopt(native(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort),
                     sizeof abort);
    }
    closeNative(native(socket));
}

void ScriptedDevice::serve() {
    for (int served = 0; served < clients_ && serveOne(); ++served) {
    }
}

bool ScriptedDevice::serveOne() {
    if (!readable(listener_)) {
        return false;
    }
    const Native accepted = acceptOne(native(listener_));
    if (accepted == NoSocket) {
        return false;
    }
    const auto client = static_cast<std::uintptr_t>(accepted);

    const wire::Greeting greeting = wire::encodeGreeting();
    std::vector<std::uint8_t> request;
    bool asked = sendAll(accepted, greeting.data(), greeting.size());
    while (asked && request.size() < wire::RequestSize && readable(client)) {
        std::uint8_t buffer[wire::RequestSize];
        const auto n = ::recv(accepted, reinterpret_cast<char*>(buffer),
                              static_cast<int>(wire::RequestSize - request.size()), 0);
        if (n <= 0) {
            asked = false;
            break;
        }
        request.insert(request.end(), buffer, buffer + n);
    }
    wire::Request decoded;
    if (!asked || request.size() != wire::RequestSize ||
        wire::decodeRequest(request.data(), request.size(), decoded) != wire::DecodeResult::Ok) {
        closeSocket(client, false);
        const std::lock_guard lock(mutex_);
        return !stopping_;
    }

    // A proper answer to the request, or its start, as a device that fails in
    // the middle of it would send.
    // The number is kept before the reply goes, so a client that has its
    // answer finds it kept.
    {
        const std::lock_guard lock(mutex_);
        numbers_.push_back(decoded.number);
    }
    const wire::ReplyBytes reply = wire::encodeReply({decoded.number, wire::StatusOk});
    sendAll(accepted, reply.data(), std::min(replyBytes_, reply.size()));
    std::unique_lock lock(mutex_);
    replied_ = true;
    changed_.notify_all();
    if (then_ == Then::Hold) {
        changed_.wait(lock, [this] { return stopping_; });
    } else {
        changed_.wait_for(lock, EndDelay, [this] { return stopping_; });
    }
    const bool stopping = stopping_;
    lock.unlock();
    closeSocket(client, then_ == Then::Reset);
    return !stopping;
}

} // namespace tarnwick
