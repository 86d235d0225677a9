#include "Outcomes.h"

#include "QuorvixCodes.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>

namespace tarnwick {

namespace {

// "Error " + unsigned decimal code + source; formatted without the C locale so a
// user's locale cannot group or otherwise change the digits.
std::string errorStatus(std::uint32_t code, std::string_view source) {
    char digits[10];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), code).ptr;
    std::string text = "Error ";
    text.append(digits, end);
    text += source;
    return text;
}

// The kind of a library result, given whether an earlier call on the same
// connection already failed (QuorvixCodes.h says which codes sent the request).
WriteKind kindOf(std::uint32_t result, ResultCodes codes, bool connectionFailedBefore) {
    if (result != 0 && codes == ResultCodes::Unknown) {
        return WriteKind::Failed;
    }
    switch (result) {
    case 0:
        return WriteKind::Written;
    case quorvix::ErrorNoConnection:
    case quorvix::ErrorBadRange:
        return WriteKind::NotSent;
    case quorvix::ErrorConnectionLost:
        return connectionFailedBefore ? WriteKind::NotSent : WriteKind::Unconfirmed;
    case quorvix::ErrorTimeout:
    case quorvix::ErrorBadReply:
        return WriteKind::Unconfirmed;
    default:
        return WriteKind::Refused;
    }
}

bool endsTheConnection(WriteKind kind) {
    return kind == WriteKind::Unconfirmed || kind == WriteKind::NotSent;
}

bool leavesTheDeviceUnknown(WriteKind kind) {
    return endsTheConnection(kind) || kind == WriteKind::Failed;
}

} // namespace

const char* kindText(WriteKind kind) {
    switch (kind) {
    case WriteKind::Written:
        return "written";
    case WriteKind::Refused:
        return "refused";
    case WriteKind::Unconfirmed:
        return "unconfirmed";
    case WriteKind::NotSent:
        return "not sent";
    case WriteKind::Failed:
        return "failed";
    }
    return "unknown";
}

const char* kindName(WriteKind kind) {
    return kind == WriteKind::NotSent ? "not-sent" : kindText(kind);
}

const char* codeMeaning(std::uint32_t code) {
    switch (code) {
    case quorvix::ErrorNoConnection:
        return "no connection";
    case quorvix::ErrorBadRange:
        return "no such range";
    case quorvix::ErrorConnectionLost:
        return "the connection was lost";
    case quorvix::ErrorTimeout:
        return "no answer in time";
    case quorvix::ErrorBadReply:
        return "not an answer from the device";
    case quorvix::ErrorUnpassableStatus:
        return "the device's own status, one among the library's codes";
    default:
        return "the device's own status";
    }
}

const char* resultMeaning(const RangeWrite& write) {
    return write.kind == WriteKind::Failed
               ? "the device library's own code, unknown here: the range may hold the new "
                 "value or the old one"
               : codeMeaning(write.result);
}

void UpdateOutcome::record(const RangeValues& values, std::uint32_t result, ResultCodes codes) {
    const bool failedBefore = std::any_of(writes.begin(), writes.end(), [](const RangeWrite& w) {
        return endsTheConnection(w.kind);
    });
    writes.push_back({values, result, kindOf(result, codes, failedBefore)});
}

bool UpdateOutcome::mustWriteAgain() const {
    return std::any_of(writes.begin(), writes.end(),
                       [](const RangeWrite& w) { return leavesTheDeviceUnknown(w.kind); });
}

std::size_t UpdateOutcome::count(WriteKind kind) const {
    return static_cast<std::size_t>(std::count_if(
        writes.begin(), writes.end(), [kind](const RangeWrite& w) { return w.kind == kind; }));
}

std::uint32_t UpdateOutcome::firstError() const {
    for (const RangeWrite& write : writes) {
        if (write.result != 0) {
            return write.result;
        }
    }
    return 0;
}

std::string applicationStatus() {
    return "Tarnwick";
}

std::string statusText(const ConnectOutcome& outcome) {
    return outcome.connected() ? applicationStatus()
                               : errorStatus(outcome.lastError, " from Connect.");
}

std::string statusText(const UpdateOutcome& outcome) {
    const std::uint32_t first = outcome.firstError();
    return first == 0 ? applicationStatus() : errorStatus(first, " from ADC_SetRangeCal.");
}

} // namespace tarnwick
