// The host text that ConnectA and quorvix-sim's --listen take. What it accepts
// must be what the text says: a bracketed IPv6 literal or a host name without
// colons, an optional port 0..65535 written at the end, and nothing dropped or
// added; writing the parsed parts out again and parsing that gives the same parts.
#include "FuzzCheck.h"
#include "QuorvixHostText.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using quorvix::HostText;
using quorvix::parseHostText;
using tarnwick::fuzz::check;

std::string written(const HostText& parts) {
    std::string text = parts.ipv6Literal ? "[" + parts.host + "]" : parts.host;
    if (parts.port) {
        char digits[8];
        const auto end = std::to_chars(std::begin(digits), std::end(digits), *parts.port).ptr;
        text += ':';
        text.append(digits, end);
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parts = parseHostText(text);
    if (!parts) {
        return 0;
    }
    check(!parts->host.empty(), "an accepted host text names a host");
    check(parts->ipv6Literal == text.starts_with('['), "brackets and only brackets mark IPv6");
    if (!parts->ipv6Literal) {
        check(parts->host.find(':') == std::string::npos, "a host name holds no colon");
        check(text.starts_with(parts->host), "the host name is the text's beginning");
    }
    check(text.find_first_of(" \t\r\n") == std::string_view::npos, "no white space is accepted");

    // What follows the host is nothing or ":PORT", PORT being decimal digits only.
    const std::size_t hostEnd = parts->ipv6Literal ? parts->host.size() + 2 : parts->host.size();
    check(hostEnd <= text.size(), "the host lies within the text");
    const std::string_view after = text.substr(hostEnd);
    if (parts->port) {
        check(after.size() >= 2 && after.size() <= 6 && after.front() == ':',
              "a port follows a colon");
        const std::string_view digits = after.substr(1);
        check(digits.find_first_not_of("0123456789") == std::string_view::npos,
              "a port is decimal digits only");
        unsigned value = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), value);
        check(value == *parts->port, "the port is the number written");
    } else {
        check(after.empty(), "nothing follows the host when there is no port");
    }

    const auto again = parseHostText(written(*parts));
    check(again && again->host == parts->host && again->port == parts->port &&
              again->ipv6Literal == parts->ipv6Literal,
          "the parts written out again parse to the same parts");
    return 0;
}
