/*
 * Plays the device's side of the wire on a thread of its own, which the constructor starts once
 * the port listens and the destructor stops and joins. For each client that thread sends the
 * greeting, gathers the request, keeps its number, sends the reply or a first part of it, and ends
 * the connection as told. The test's thread and the serving thread share the numbers and two flags
 * under one mutex, and one condition variable announces both flags. Waits on sockets run in short
 * slices, so the stop flag is seen between them.
 */
#include "ScriptedDevice.h"

#include "ClientSockets.h"
#include "LoopbackSocket.h"
#include "QuorvixWire.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

namespace tarnwick {

namespace wire = quorvix::wire;

namespace {

using Native = platform::Raw;

Native native(std::uintptr_t socket) {
    return static_cast<Native>(socket);
}

// How often a wait looks whether the device is stopping.
constexpr long PollMs = 20;

// send may take only part of the bytes, so the loop goes on from where the last call stopped.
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
    const Native listener = bindLoopbackPort(port_);
    if (listener == platform::InvalidRaw || ::listen(listener, 1) != 0) {
        if (listener != platform::InvalidRaw) {
            // A constructor that throws runs no destructor, so the socket is closed here.
            platform::close(listener);
        }
        throw std::runtime_error("cannot listen on a loopback port");
    }
    listener_ = static_cast<std::uintptr_t>(listener);
    server_ = std::thread([this] { serve(); });
}

ScriptedDevice::~ScriptedDevice() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // The join comes before the close, as the serving thread may still be waiting on the listener.
    server_.join();
    platform::close(native(listener_));
}

bool ScriptedDevice::waitUntilReplied(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // replied_ is never cleared, so with several clients this returns at once after the first
    // one's turn.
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
        const auto wait =
            platform::waitFor(native(socket), platform::Await::Readable,
                              platform::SteadyClock::now() + std::chrono::milliseconds(PollMs));
        // Each slice has its own deadline and a timeout only starts the next one, so a silent
        // client is waited for until the device stops. An outcome other than Ready or TimedOut
        // counts as not readable.
        if (wait != platform::Wait::TimedOut) {
            return wait == platform::Wait::Ready;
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
    platform::close(native(socket));
}

void ScriptedDevice::serve() {
    for (int served = 0; served < clients_ && serveOne(); ++served) {
    }
}

bool ScriptedDevice::serveOne() {
    if (!readable(listener_)) {
        return false;
    }
    const Native accepted = acceptTestConnection(native(listener_));
    if (accepted == platform::InvalidRaw) {
        return false;
    }
    const auto client = static_cast<std::uintptr_t>(accepted);

    const wire::Greeting greeting = wire::encodeGreeting();
    std::vector<std::uint8_t> request;
    bool asked = sendAll(accepted, greeting.data(), greeting.size());
    while (asked && request.size() < wire::RequestSize && readable(client)) {
        std::uint8_t buffer[wire::RequestSize];
        // The request may come in pieces. With 4 bytes already here, recv is asked for at most
        // RequestSize - 4, so it reads nothing past the request.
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
        // A client without a proper request still uses up one of clients_, but only a stop ends
        // the serving.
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
    // A replyBytes_ larger than the reply sends all of it, and 0 sends none.
    sendAll(accepted, reply.data(), std::min(replyBytes_, reply.size()));
    std::unique_lock lock(mutex_);
    replied_ = true;
    changed_.notify_all();
    if (then_ == Then::Hold) {
        changed_.wait(lock, [this] { return stopping_; });
    } else {
        // A stop cuts the delay short, so the destructor need not sit it out.
        changed_.wait_for(lock, EndDelay, [this] { return stopping_; });
    }
    // Copied while the lock is held, because the close below runs without it.
    const bool stopping = stopping_;
    lock.unlock();
    closeSocket(client, then_ == Then::Reset);
    return !stopping;
}

} // namespace tarnwick
