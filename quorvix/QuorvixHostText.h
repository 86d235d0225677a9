// The host text of ConnectA and of quorvix-sim's --listen, split into its host
// and port without touching the network: `A.B.C.D`, `name`, `HOST:PORT`,
// `[IPv6]` or `[IPv6]:PORT`. The text is taken exactly as given: no trimming,
// so a stray space makes it malformed instead of turning into a name lookup.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvix {

struct HostText {
    std::string host;                  // name or address, without brackets
    std::optional<std::uint16_t> port; // absent when the text names none
    bool ipv6Literal = false;          // written in brackets
};

namespace detail {

inline bool isAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Names as the resolver takes them: dot-separated labels of letters, digits,
// '-' and '_', each 1 to 63 characters, 253 in all, one trailing dot allowed.
inline bool isHostName(std::string_view name) {
    if (!name.empty() && name.back() == '.') {
        name.remove_suffix(1);
    }
    if (name.empty() || name.size() > 253) {
        return false;
    }
    std::size_t label = 0;
    for (char c : name) {
        if (c == '.') {
            if (label == 0) {
                return false;
            }
            label = 0;
        } else if (isAsciiAlnum(c) || c == '-' || c == '_') {
            if (++label > 63) {
                return false;
            }
        } else {
            return false;
        }
    }
    return label != 0;
}

// Hex digits, colons and dots (embedded IPv4), and a zone such as "%lo" after
// '%'. Whether it really is an address is left to the numeric conversion.
inline bool isIpv6LiteralText(std::string_view text) {
    // Longer than any address with an interface name after it.
    if (text.empty() || text.size() > 100) {
        return false;
    }
    const auto zone = text.find('%');
    const std::string_view address = text.substr(0, zone);
    for (char c : address) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex && c != ':' && c != '.') {
            return false;
        }
    }
    if (zone != std::string_view::npos) {
        const std::string_view name = text.substr(zone + 1);
        if (name.empty()) {
            return false;
        }
        for (char c : name) {
            if (!isAsciiAlnum(c) && c != '-' && c != '_' && c != '.') {
                return false;
            }
        }
    }
    return true;
}

// Decimal digits only (no sign, no space), 0..65535. The caller decides
// whether 0 is acceptable.
inline std::optional<std::uint16_t> parsePort(std::string_view text) {
    if (text.empty() || text.size() > 5) {
        return std::nullopt;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

} // namespace detail

// Returns nothing when the text is malformed.
inline std::optional<HostText> parseHostText(std::string_view text) {
    HostText result;
    std::string_view portText;
    bool hasPort = false;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view inner = text.substr(1, close - 1);
        if (!detail::isIpv6LiteralText(inner)) {
            return std::nullopt;
        }
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                return std::nullopt;
            }
            portText = rest.substr(1);
            hasPort = true;
        }
        result.host = std::string(inner);
        result.ipv6Literal = true;
    } else {
        const auto colon = text.find(':');
        std::string_view host = text;
        if (colon != std::string_view::npos) {
            // A second colon means an IPv6 address without brackets, which
            // cannot be told apart from a port.
            if (text.find(':', colon + 1) != std::string_view::npos) {
                return std::nullopt;
            }
            host = text.substr(0, colon);
            portText = text.substr(colon + 1);
            hasPort = true;
        }
        if (!detail::isHostName(host)) {
            return std::nullopt;
        }
        result.host = std::string(host);
    }
    if (hasPort) {
        result.port = detail::parsePort(portText);
        if (!result.port) {
            return std::nullopt;
        }
    }
    return result;
}

} // namespace quorvix
