// The socket layer's part that reads the same on every system: the addresses,
// the connect with its deadline, and the loops of receives and sends. What the
// systems do differently sits behind the platform's ClientSockets.h.
#include "Socket.h"

#include "ClientSockets.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace quorvix::net {

namespace platform = tarnwick::platform;

// Socket::connect reads the byte buffer in place as a sockaddr, so the buffer must suit every
// address family in alignment as well as in size.
static_assert(sizeof(Endpoint::address) >= sizeof(sockaddr_storage));
static_assert(alignof(sockaddr_storage) <= 8);

namespace {

// Comes first in resolveName, numericEndpoint and Socket::connect, since on Windows the socket
// functions fail until Winsock has been started.
void requireSockets() {
    if (platform::startSockets().status != 0) {
        throw ConnectError{Failure::Other};
    }
}

platform::Raw rawOf(std::intptr_t handle) {
    return static_cast<platform::Raw>(handle);
}

// The count is 0 even when readExactly or sendAll had moved bytes before the error; their Closed,
// TimedOut and Done results carry the real count.
Transfer failed(int code) {
    return {Io::Failed, 0, platform::failureOf(code)};
}

[[noreturn]] void fail(int code) {
    throw ConnectError{platform::failureOf(code)};
}

void portText(std::uint16_t port, std::array<char, 8>& text) {
    // to_chars writes no terminator. The last byte is kept out of its reach, and the caller passes
    // a zero-filled array, so the text ends properly: 65535 takes five of the eight bytes.
    std::to_chars(text.data(), text.data() + text.size() - 1, port);
}

// ::ffff:0.0.0.0, the unspecified IPv4 address in IPv6 form.
bool isMappedUnspecified(const in6_addr& address) {
    // IN6_IS_ADDR_UNSPECIFIED matches only "::", so this form needs its own test. The IPv4 address
    // sits in the last four of the 16 bytes.
    return IN6_IS_ADDR_V4MAPPED(&address) &&
           std::all_of(address.s6_addr + 12, address.s6_addr + 16,
                       [](unsigned char byte) { return byte == 0; });
}

// The index of the interface that `zone` names: an interface name of this
// machine's ("eth0" on Linux, "ethernet_32768" on Windows), or its index. 0
// when there is no such interface.
std::uint32_t interfaceIndex(const std::string& zone) {
    std::uint32_t index = 0;
    const auto [end, error] = std::from_chars(zone.data(), zone.data() + zone.size(), index);
    // Only a zone that is a number from end to end counts as an index: "7" does, while "7a" stops
    // at the 'a' and is looked up as a name, as is a number too large for 32 bits.
    if (error != std::errc{} || end != zone.data() + zone.size()) {
        return ::if_nametoindex(zone.c_str());
    }
    // Asking for the index's name proves that such an interface exists; the name itself is not
    // used.
    if (char name[IF_NAMESIZE]; ::if_indextoname(index, name) == nullptr) {
        return 0;
    }
    return index;
}

} // namespace

std::vector<Endpoint> resolveName(const std::string& name, std::uint16_t port) {
    requireSockets();
    std::array<char, 8> service{};
    portText(port, service);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // The service is already a port in digits, so no service name is looked up.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* head = nullptr;
    const int status = ::getaddrinfo(name.c_str(), service.data(), &hints, &head);
    if (status != 0) {
        // getaddrinfo returns its own kind of code, which failureOf does not take; lookupFailure
        // translates it.
        throw ConnectError{platform::lookupFailure(status)};
    }
    std::vector<Endpoint> endpoints;
    // push_back can throw, and the list from getaddrinfo must be freed by hand on both ways out.
    try {
        for (const addrinfo* entry = head; entry != nullptr; entry = entry->ai_next) {
            // Copying a longer address would run past the end of the endpoint's buffer.
            if (entry->ai_addrlen > sizeof(Endpoint::address)) {
                continue;
            }
            Endpoint endpoint;
            std::memcpy(endpoint.address.data(), entry->ai_addr, entry->ai_addrlen);
            endpoint.size = static_cast<std::uint32_t>(entry->ai_addrlen);
            endpoints.push_back(endpoint);
        }
    } catch (...) {
        ::freeaddrinfo(head);
        throw;
    }
    ::freeaddrinfo(head);
    // Keeps a returned list from ever being empty; lookUpBefore takes an empty one as the sign of
    // a failure.
    if (endpoints.empty()) {
        throw ConnectError{Failure::UnknownName};
    }
    return endpoints;
}

Endpoint numericEndpoint(const std::string& address, bool ipv6, std::uint16_t port) {
    requireSockets();
    Endpoint endpoint;
    if (!ipv6) {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        // Ports travel high byte first: 47201 is 0xB861, stored as B8 61.
        in.sin_port = htons(port);
        // The unspecified address names no device: connecting to it would
        // reach whatever listens on this machine.
        if (::inet_pton(AF_INET, address.c_str(), &in.sin_addr) != 1 ||
            in.sin_addr.s_addr == htonl(INADDR_ANY)) {
            throw ConnectError{Failure::Malformed};
        }
        std::memcpy(endpoint.address.data(), &in, sizeof in);
        endpoint.size = sizeof in;
        return endpoint;
    }
    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(port);
    const auto percent = address.find('%');
    // inet_pton takes no zone, so "fe80::1%eth0" is split into "fe80::1" and "eth0". Without a
    // '%', find gives npos and substr keeps the whole text.
    const std::string bare = address.substr(0, percent);
    if (::inet_pton(AF_INET6, bare.c_str(), &in6.sin6_addr) != 1 ||
        IN6_IS_ADDR_UNSPECIFIED(&in6.sin6_addr) || isMappedUnspecified(in6.sin6_addr)) {
        throw ConnectError{Failure::Malformed};
    }
    if (percent != std::string::npos) {
        // The zone says which interface a link-local address lies behind. On
        // any other address the system ignores it, so it is accepted there as
        // well.
        const std::uint32_t index = interfaceIndex(address.substr(percent + 1));
        if (index == 0) {
            throw ConnectError{Failure::UnknownName};
        }
        in6.sin6_scope_id = index;
    }
    std::memcpy(endpoint.address.data(), &in6, sizeof in6);
    endpoint.size = sizeof in6;
    return endpoint;
}

std::uint32_t unpredictableNumber() {
    const auto number = platform::randomNumber();
    if (!number) {
        throw ConnectError{Failure::Other};
    }
    return *number;
}

Socket::~Socket() {
    close();
}

Socket::Socket(Socket&& other) noexcept
    : native_(other.native_) {
    // Leaves the source with nothing to close, so the handle has one owner.
    other.native_ = Invalid;
}

Socket& Socket::operator=(Socket&& other) noexcept {
    // On a self-move, close() would destroy the very socket that is to be kept.
    if (this != &other) {
        close();
        native_ = other.native_;
        other.native_ = Invalid;
    }
    return *this;
}

void Socket::close() {
    if (native_ != Invalid) {
        platform::close(rawOf(native_));
        // Makes a second close do nothing. The system may already have given the same number to
        // another socket, which must not be closed here.
        native_ = Invalid;
    }
}

Socket Socket::connect(const Endpoint& endpoint, Clock::time_point deadline) {
    requireSockets();
    const auto* address = reinterpret_cast<const sockaddr*>(endpoint.address.data());
    const platform::Raw raw = platform::openStream(address->sa_family);
    if (raw == platform::InvalidRaw) {
        fail(platform::lastError());
    }
    // From here on the Socket owns the raw handle, so every throw below closes it.
    Socket socket(static_cast<Native>(raw));
    if (::connect(raw, address, static_cast<platform::Length>(endpoint.size)) != 0) {
        // Read at once, before another system call can overwrite it.
        const int code = platform::lastError();
        if (!platform::connectPending(code)) {
            fail(code);
        }
        switch (platform::waitFor(raw, platform::Await::Connected, deadline)) {
        case platform::Wait::Ready:
            break;
        case platform::Wait::TimedOut:
            throw ConnectError{Failure::TimedOut};
        case platform::Wait::Failed:
            fail(platform::lastError());
        }
        // Readiness says only that the attempt has ended. SO_ERROR tells how: 0 for an open
        // connection, otherwise the error code, which is not found in lastError.
        int error = 0;
        platform::Length length = sizeof error;
        if (::getsockopt(raw, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) !=
            0) {
            fail(platform::lastError());
        }
        if (error != 0) {
            fail(error);
        }
    }
    // Without this, delayed acknowledgement holds every round trip back by
    // about 40 ms.
    const int on = 1;
    if (::setsockopt(raw, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
                     sizeof on) != 0) {
        fail(platform::lastError());
    }
    return socket;
}

// Receives first and waits only when nothing is there. The deadline is a fixed point in time, so a
// peer that sends byte by byte does not extend it with each piece. If 5 of 8 bytes come first, the
// next receive asks for 3 at offset 5.
Transfer Socket::readExactly(std::span<std::uint8_t> data, Clock::time_point deadline) {
    const platform::Raw raw = rawOf(native_);
    std::size_t got = 0;
    while (got < data.size()) {
        const long n = platform::receive(raw, data.data() + got, data.size() - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) {
            return {Io::Closed, got};
        }
        const int code = platform::lastError();
        if (platform::interrupted(code)) {
            continue;
        }
        if (!platform::wouldBlock(code)) {
            return failed(code);
        }
        switch (platform::waitFor(raw, platform::Await::Readable, deadline)) {
        case platform::Wait::Ready:
            break;
        case platform::Wait::TimedOut:
            return {Io::TimedOut, got};
        case platform::Wait::Failed:
            return failed(platform::lastError());
        }
    }
    return {Io::Done, got};
}

// Changes how waiting works from here on: a time-out then shows up as an error code of the send or
// receive itself, which sendAll and receiveSome test with timedOut, where readExactly tests
// wouldBlock and calls waitFor.
void Socket::blockWithTimeOut(std::chrono::milliseconds timeout) {
    if (!platform::blockWithTimeOut(rawOf(native_), timeout)) {
        fail(platform::lastError());
    }
}

// Continues after a partial send from the first unsent byte. The armed time-out applies to each
// send, not to their sum. TimedOut with a nonzero count means that part of the data is already on
// the stream.
Transfer Socket::sendAll(std::span<const std::uint8_t> data) {
    const platform::Raw raw = rawOf(native_);
    std::size_t sent = 0;
    while (sent < data.size()) {
        const long n = platform::send(raw, data.data() + sent, data.size() - sent);
        if (n >= 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        const int code = platform::lastError();
        if (platform::interrupted(code)) {
            continue;
        }
        if (platform::timedOut(code)) {
            return {Io::TimedOut, sent};
        }
        return failed(code);
    }
    return {Io::Done, sent};
}

// Returns what one receive delivers, which may be less than a whole message; only an interrupted
// call is repeated. The buffer needs room for at least one byte, because a result of 0 is read as
// the peer's close.
Transfer Socket::receiveSome(std::span<std::uint8_t> buffer) {
    for (;;) {
        const long n = platform::receive(rawOf(native_), buffer.data(), buffer.size());
        if (n > 0) {
            return {Io::Done, static_cast<std::size_t>(n)};
        }
        if (n == 0) {
            return {Io::Closed, 0};
        }
        const int code = platform::lastError();
        if (platform::timedOut(code)) {
            return {Io::TimedOut, 0};
        }
        if (!platform::interrupted(code)) {
            return failed(code);
        }
    }
}

// The deadline bounds the wait for something to arrive; the receive after it is still subject to
// the socket's own time-out.
Transfer Socket::receiveSomeBefore(std::span<std::uint8_t> buffer, Clock::time_point deadline) {
    switch (platform::waitFor(rawOf(native_), platform::Await::ReadableOrReset, deadline)) {
    case platform::Wait::Ready:
        break;
    case platform::Wait::TimedOut:
        return {Io::TimedOut, 0};
    case platform::Wait::Failed:
        return failed(platform::lastError());
    }
    return receiveSome(buffer);
}

void Socket::shutdown() {
    // Unlike close(), this leaves native_ and the handle in place, so the system cannot give its
    // number to another socket while a thread is still inside a call on it.
    if (native_ != Invalid) {
        platform::shutdownBoth(rawOf(native_));
    }
}

} // namespace quorvix::net
