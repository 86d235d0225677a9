/*
 * Turns a host into a list of numeric address texts through getaddrinfo. hostAddresses starts the
 * sockets, asks the resolver and walks its list; addressText turns each entry into text, and an
 * empty text marks one to leave out. Failures end in an empty list, not an exception.
 */
#include "HostAddresses.h"

#include "SocketTypes.h"
#include "Sockets.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace tarnwick {

namespace {

std::string ipv4Text(const in_addr& address) {
    std::array<char, INET_ADDRSTRLEN> text{};
    return ::inet_ntop(AF_INET, &address, text.data(), text.size()) ? text.data() : "";
}

std::string addressText(const addrinfo& entry) {
    // The length is checked before the copy, and memcpy avoids reading the generic address through
    // a pointer of another type.
    if (entry.ai_family == AF_INET && entry.ai_addrlen >= sizeof(sockaddr_in)) {
        sockaddr_in in{};
        std::memcpy(&in, entry.ai_addr, sizeof in);
        return ipv4Text(in.sin_addr);
    }
    if (entry.ai_family != AF_INET6 || entry.ai_addrlen < sizeof(sockaddr_in6)) {
        return {};
    }
    sockaddr_in6 in6{};
    std::memcpy(&in6, entry.ai_addr, sizeof in6);
    if (IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr)) {
        in_addr in{};
        // The IPv4 address is the last four of the sixteen bytes: ::ffff:7f00:1 ends in 7f 00 00
        // 01, giving 127.0.0.1.
        std::memcpy(&in, &in6.sin6_addr.s6_addr[12], sizeof in);
        return ipv4Text(in);
    }
    std::array<char, INET6_ADDRSTRLEN> text{};
    if (!::inet_ntop(AF_INET6, &in6.sin6_addr, text.data(), text.size())) {
        return {};
    }
    const std::string address = text.data();
    return in6.sin6_scope_id == 0 ? address : address + "%" + std::to_string(in6.sin6_scope_id);
}

struct AddressesFree {
    void operator()(addrinfo* head) const { ::freeaddrinfo(head); }
};

} // namespace

std::vector<std::string> hostAddresses(const std::string& host, bool lookUp) {
    if (platform::startSockets().status != 0) {
        return {};
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = lookUp ? 0 : AI_NUMERICHOST;
    addrinfo* head = nullptr;
    // On failure there is no list to free, so ownership is taken after this check.
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &head) != 0) {
        return {};
    }
    const std::unique_ptr<addrinfo, AddressesFree> held(head);
    std::vector<std::string> addresses;
    for (const addrinfo* entry = head; entry != nullptr; entry = entry->ai_next) {
        std::string text = addressText(*entry);
        // Keeps the resolver's order and the first of equal texts.
        if (!text.empty() &&
            std::find(addresses.begin(), addresses.end(), text) == addresses.end()) {
            addresses.push_back(std::move(text));
        }
    }
    return addresses;
}

} // namespace tarnwick
