#include "DeviceConnect.h"

#include "NameLookup.h"
#include "QuorvixHostText.h"
#include "QuorvixWire.h"

#include <vector>

namespace quorvix {

namespace {

using net::ConnectError;
using net::Failure;

bool isResourceFailure(Failure failure) {
    return failure == Failure::ProcessOutOfFiles || failure == Failure::SystemOutOfFiles ||
           failure == Failure::OutOfMemory;
}

void awaitGreeting(net::Socket& socket, std::chrono::milliseconds timeout) {
    const auto deadline = net::Clock::now() + timeout;
    wire::Greeting greeting{};
    const net::Transfer read = socket.readExactly(greeting, deadline);
    switch (read.status) {
    case net::Io::Done:
        break;
    case net::Io::Closed:
        throw ConnectError{Failure::Reset};
    case net::Io::TimedOut:
        throw ConnectError{Failure::TimedOut};
    case net::Io::Failed:
        throw ConnectError{read.failure};
    }
    std::uint32_t version = 0;
    if (wire::decodeGreeting(greeting.data(), greeting.size(), version) != wire::DecodeResult::Ok ||
        version != wire::ProtocolVersion) {
        throw ConnectError{Failure::NotTheDevice};
    }
}

} // namespace

net::Socket connectDevice(const char* host, const ConnectTimeouts& timeouts) {
    // The connect deadline counts from the call, so a slow name lookup eats
    // into it instead of adding to it.
    const auto deadline = net::Clock::now() + timeouts.connect;
    if (host == nullptr) {
        throw ConnectError{Failure::Malformed};
    }
    const auto text = parseHostText(host);
    if (!text || (text->port && *text->port == 0)) {
        throw ConnectError{Failure::Malformed};
    }
    const std::uint16_t port = text->port.value_or(wire::DefaultPort);
    // Numeric addresses need no lookup, and so no thread.
    const std::vector<net::Endpoint> endpoints =
        text->ipv4Literal || text->ipv6Literal
            ? std::vector{net::numericEndpoint(text->host, text->ipv6Literal, port)}
            : lookUpBefore(text->host, port, deadline);

    Failure lastFailure = Failure::UnknownName;
    for (const net::Endpoint& endpoint : endpoints) {
        net::Socket socket;
        try {
            socket = net::Socket::connect(endpoint, deadline);
        } catch (const ConnectError& error) {
            if (isResourceFailure(error.failure)) {
                throw;
            }
            lastFailure = error.failure;
            continue;
        }
        // The device answered the connection; its greeting decides, and a
        // bad one is no reason to try another address.
        awaitGreeting(socket, timeouts.greeting);
        socket.blockWithTimeOut(timeouts.reply);
        return socket;
    }
    throw ConnectError{lastFailure};
}

} // namespace quorvix
