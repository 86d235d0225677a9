// The host text of ConnectA and of quorvix-sim's --listen, split into its host
// and port without touching the network: `A.B.C.D`, `name`, `HOST:PORT`,
// `[IPv6]` or `[IPv6]:PORT`, an IPv6 address optionally with a zone
// (`[fe80::1%eth0]`). The text is taken exactly as given: no trimming, so a
// stray space makes it malformed instead of turning into a name lookup.
//
// An IPv4 address is four decimal parts 0 to 255 without leading zeros and
// nothing else. The system's legacy parser would read `192.168.001.010` as
// octal (192.168.1.8) and `127.1`, `2130706433` or `0x7f.1` as 127.0.0.1; a
// technician who types such a text must not reach a device other than the one
// meant, so every such text is malformed here and never looked up. The same
// holds for IPv4 written inside an IPv6 address (`[::ffff:192.168.1.10]`,
// `[64:ff9b::192.168.1.10]`): some systems' IPv6 conversion takes padded parts
// there and reads them as decimal, others refuse them, so the text is checked
// here and means the same on every platform.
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
    bool ipv6Literal = false;          // written in brackets; `host` keeps any "%zone"
    bool ipv4Literal = false;          // a dotted IPv4 address: no lookup needed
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

inline bool isDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

// Exactly four parts of 1 to 3 decimal digits, each 0 to 255 and written
// without leading zeros.
inline bool isDottedQuad(std::string_view text) {
    int parts = 0;
    while (true) {
        const auto dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part.front() == '0')) {
            return false;
        }
        int value = 0;
        for (char c : part) {
            if (!isDecimalDigit(c)) {
                return false;
            }
            value = value * 10 + (c - '0');
        }
        if (value > 255 || ++parts > 4) {
            return false;
        }
        if (dot == std::string_view::npos) {
            return parts == 4;
        }
        text.remove_prefix(dot + 1);
    }
}

// Hex digits, colons and dots, and a zone such as "%lo" after '%'. Dots belong
// only to an embedded IPv4 address after the last colon, written as a plain
// dotted quad. Whether it really is an address is left to the numeric
// conversion.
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
    if (const auto dot = address.find('.'); dot != std::string_view::npos) {
        const auto colon = address.rfind(':');
        if (colon == std::string_view::npos || colon > dot ||
            !isDottedQuad(address.substr(colon + 1))) {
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

// Whether every dot-separated part is a number as C writes it (decimal, octal
// with a leading 0, hexadecimal after 0x): the forms the legacy IPv4 parser
// turns into an address before any name lookup.
inline bool isLegacyNumericAddress(std::string_view text) {
    if (!text.empty() && text.back() == '.') {
        text.remove_suffix(1);
    }
    while (true) {
        const auto dot = text.find('.');
        std::string_view part = text.substr(0, dot);
        if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
            part.remove_prefix(2);
            for (char c : part) {
                const bool hex =
                    isDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
                if (!hex) {
                    return false;
                }
            }
        } else {
            if (part.empty()) {
                return false;
            }
            for (char c : part) {
                if (!isDecimalDigit(c)) {
                    return false;
                }
            }
        }
        if (dot == std::string_view::npos) {
            return true;
        }
        text.remove_prefix(dot + 1);
    }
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
        if (host.find_first_not_of("0123456789.") == std::string_view::npos) {
            if (!detail::isDottedQuad(host)) {
                return std::nullopt;
            }
            result.ipv4Literal = true;
        } else if (!detail::isHostName(host) || detail::isLegacyNumericAddress(host)) {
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
