/*
 * Turns the command line into a SimOptions, or into a one-line reason why it cannot be used, and
 * builds the help text. parseOptions walks the arguments once from left to right, splits each into
 * an option and its value, and hands the value to a small parser that gives nullopt for bad text.
 * The first bad argument ends the walk, and the options gathered so far are discarded. Nothing is
 * printed here and no state outlives a call, so acting on help or on an error is left to the
 * caller.
 */
#include "SimOptions.h"

#include "QuorvixHostText.h"

#include <charconv>
#include <string>

namespace quorvix::sim {

namespace {

// {codes} is a slot that usageText() fills, so this text is not fit to print as it stands. The 20
// ms delays and the default host are typed out by hand and must be changed together with the
// constants in SimServer.cpp and the default in SimOptions.
constexpr std::string_view Usage =
    "Usage: quorvix-sim [OPTION]...\n"
    "Simulated Quorvix analog input device: serves the calibration protocol of\n"
    "libquorvix.so over TCP and prints one line per write request it answers:\n"
    "  range=R scale=HEX16 offset=HEX16 result=CODE\n"
    "\n"
    "  --listen HOST[:PORT]   address to listen on (default 127.0.0.1:47201);\n"
    "                         HOST is A.B.C.D, a name or [IPv6]; PORT 0 picks a\n"
    "                         free port\n"
    "  --fail RANGE=CODE      answer CODE (0 to 4294967295) to writes of RANGE\n"
    "                         ({codes}) and do not store them; repeatable\n"
    "  --delay-ms N           delay the greeting and every reply by N ms\n"
    "  --close-after N        answer N write requests per connection, then close\n"
    "                         it when the next one arrives, without answering\n"
    "  --fault MODE           misbehave on purpose: no-greeting, bad-version,\n"
    "                         garbage-reply, oversized-reply, late-duplicate\n"
    "                         (the reply to each connection's first write is\n"
    "                         sent again 20 ms later, or half the delay when\n"
    "                         that is longer), reply-with-greeting (a reply\n"
    "                         numbered 1, status 0, that nothing asked for,\n"
    "                         sent with the greeting) or\n"
    "                         reply-after-greeting (the same, 20 ms after the\n"
    "                         greeting)\n"
    "  --print-stored         on exit, print each range's stored calibration to\n"
    "                         standard error: stored range=R scale=HEX16 offset=HEX16\n"
    "  --decimal              print each value's shortest decimal beside its bits:\n"
    "                         scale=3feffe5c91d14e3c (0.9998)\n"
    "  --help                 show this text and exit\n"
    "\n"
    "The first line on standard output is \"listening on HOST:PORT\" with the\n"
    "real port. A write to a range outside {codes} is answered with 61002.\n"
    "A write is stored, printed and answered at once, when its answer is due;\n"
    "while nobody reads standard output, answers wait and no line is lost.\n"
    "\n"
    "Clients: as many at once as the descriptor limit allows, less 16 (the soft\n"
    "limit is raised to the hard one at start; see ulimit -n). A connection\n"
    "beyond that is closed at once, and one line on standard error says so.\n"
    "\n"
    "SIGINT or SIGTERM ends the program.\n";

// Decimal digits only: no sign, no space, no leading '+'.
std::optional<std::uint32_t> parseUnsigned(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Too large a number is an error, not a wrapped value: 4294967295 passes, while 4294967296
    // makes from_chars report out of range. Leading zeros do no harm, so "007" gives 7.
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Matches the exact spelling, case included. Fault::None has no word here, so it comes only from
// leaving --fault out. A new mode also has to be added to Usage and to the list in parseOptions'
// error message.
std::optional<Fault> parseFault(std::string_view text) {
    if (text == "no-greeting") {
        return Fault::NoGreeting;
    }
    if (text == "bad-version") {
        return Fault::BadVersion;
    }
    if (text == "garbage-reply") {
        return Fault::GarbageReply;
    }
    if (text == "oversized-reply") {
        return Fault::OversizedReply;
    }
    if (text == "late-duplicate") {
        return Fault::LateDuplicate;
    }
    if (text == "reply-with-greeting") {
        return Fault::ReplyWithGreeting;
    }
    if (text == "reply-after-greeting") {
        return Fault::ReplyAfterGreeting;
    }
    return std::nullopt;
}

// Gives, for example, "bad value 'x' for --close-after: expected a count, 0 to 4294967295".
std::string badValue(std::string_view option, std::string_view value, std::string_view expected) {
    std::string message = "bad value '";
    message += value;
    message += "' for ";
    message += option;
    message += ": expected ";
    message += expected;
    return message;
}

// "0 to 7": the device's range codes.
std::string rangeCodes() {
    return "0 to " + std::to_string(wire::RangeCount - 1);
}

} // namespace

std::string usageText() {
    std::string text(Usage);
    const std::string_view slot = "{codes}";
    // Each search starts again from the front, which ends only because the inserted text does not
    // itself contain the slot.
    for (std::size_t at = text.find(slot); at != std::string::npos; at = text.find(slot)) {
        text.replace(at, slot.size(), rangeCodes());
    }
    return text;
}

// A repeated option overrides its earlier value, except that --fail adds up across different
// ranges. --help does not stop the parsing, so a bad argument after it still makes the whole
// result an error.
ParsedOptions parseOptions(std::span<const std::string_view> args) {
    SimOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view option = args[i];
        if (option == "--help") {
            options.help = true;
            continue;
        }
        if (option == "--print-stored") {
            options.printStored = true;
            continue;
        }
        if (option == "--decimal") {
            options.decimal = true;
            continue;
        }
        // Both "--option value" and "--option=value".
        std::optional<std::string_view> value;
        // Only the first '=' splits, so "--fail=3=5" becomes "--fail" with the value "3=5".
        // "--fault=" has an empty value, which is not the same as none: the next argument is not
        // taken in its place.
        if (const auto equals = option.find('=');
            option.starts_with("--") && equals != option.npos) {
            value = option.substr(equals + 1);
            option = option.substr(0, equals);
        }
        // Checked before a value is looked for, so an unknown option at the end is called unknown
        // rather than short of a value. The flags above match only when bare, so "--help=1" ends
        // up here as unknown too.
        const bool known = option == "--listen" || option == "--fail" || option == "--delay-ms" ||
                           option == "--close-after" || option == "--fault";
        if (!known) {
            return {std::nullopt, "unknown option '" + std::string(args[i]) + "'"};
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                return {std::nullopt, "option " + std::string(option) + " needs a value"};
            }
            // Steps over the value so that the loop does not read it as an option. It is taken
            // whatever it looks like, even when it starts with "--".
            value = args[++i];
        }

        if (option == "--listen") {
            const auto text = parseHostText(*value);
            if (!text) {
                return {std::nullopt, badValue(option, *value, "HOST[:PORT]")};
            }
            options.listenHost = text->host;
            // Only a missing port becomes the default; an explicit 0 is kept and means any free
            // port.
            options.listenPort = text->port.value_or(wire::DefaultPort);
        } else if (option == "--fail") {
            const auto equals = value->find('=');
            // Without an '=', this takes the whole text as the range, and the missing code then
            // rejects it below. "3=" fails as well, because its code is empty.
            const auto range = parseUnsigned(value->substr(0, equals));
            const auto code =
                equals == value->npos ? std::nullopt : parseUnsigned(value->substr(equals + 1));
            // This bound is what keeps the index into failures valid, so it has to come before the
            // assignment.
            if (!range || *range >= static_cast<std::uint32_t>(wire::RangeCount) || !code) {
                return {std::nullopt,
                        badValue(option, *value,
                                 "RANGE=CODE, RANGE " + rangeCodes() + ", CODE 0 to 4294967295")};
            }
            // A code of 0 still counts as set: "3=0" answers writes of range 3 with 0 but does not
            // store them.
            options.failures[*range] = *code;
        } else if (option == "--delay-ms") {
            const auto delay = parseUnsigned(*value);
            if (!delay) {
                return {std::nullopt, badValue(option, *value, "milliseconds, 0 to 4294967295")};
            }
            options.delayMs = *delay;
        } else if (option == "--close-after") {
            const auto count = parseUnsigned(*value);
            if (!count) {
                return {std::nullopt, badValue(option, *value, "a count, 0 to 4294967295")};
            }
            // 0 differs from unset: it closes each connection at its first write request, while
            // unset sets no limit.
            options.closeAfter = *count;
        } else {
            // Only --fault can get here, because of the check of known names. An option added
            // there needs its own branch above, or its value would be read as a fault mode.
            const auto fault = parseFault(*value);
            if (!fault) {
                return {std::nullopt,
                        badValue(option, *value,
                                 "no-greeting, bad-version, garbage-reply, oversized-reply, "
                                 "late-duplicate, reply-with-greeting or "
                                 "reply-after-greeting")};
            }
            options.fault = *fault;
        }
    }
    return {options, {}};
}

} // namespace quorvix::sim
