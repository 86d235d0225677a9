// The codes that ADC_SetRangeCal returns besides the device's own statuses.
// The library returns them, and the program reads them to tell a range the
// device refused from one whose fate is unknown or that never went out.
#pragma once

#include <cstdint>

namespace quorvix {

// Error codes of ADC_SetRangeCal. They start at a large base so they are not
// mistaken for the device's own small statuses or for errno values.
// The handle is 0 or names no open connection, or Disconnect closed it while
// the call waited for its turn. Returned without traffic.
inline constexpr std::uint32_t ErrorNoConnection = 60001;
// The range is outside 0..wire::RangeCount - 1. Returned at once, no
// traffic.
inline constexpr std::uint32_t ErrorBadRange = 60002;
// The connection is lost: the device closed it before replying, or reset it
// (also in the middle of a reply), sending failed, Disconnect closed it in
// the middle of the call (also in the middle of a reply), or an earlier call
// already found the stream broken. Once returned, every later call on the
// handle returns it at once, without traffic, until Disconnect.
inline constexpr std::uint32_t ErrorConnectionLost = 60003;
// The device did not answer within ReplyTimeoutMs. The stream is then out of
// step, so the connection is closed (later calls: ErrorConnectionLost).
inline constexpr std::uint32_t ErrorTimeout = 60004;
// The reply was not a reply (wrong magic, or cut short by the device closing
// the connection), it answered another request (one that came late or twice,
// or one sent before this request was), or more bytes came with it than one
// reply. The connection is closed, as above.
inline constexpr std::uint32_t ErrorBadReply = 60005;
// The device refused the write with a status equal to one of these codes,
// which the library cannot pass on unchanged without being misread: the
// request was answered and not stored, and the connection stays good.
inline constexpr std::uint32_t ErrorUnpassableStatus = 60006;

// The library's codes are FirstCode to LastCode. A device status among them
// is returned as ErrorUnpassableStatus; any other passes on unchanged.
inline constexpr std::uint32_t FirstCode = ErrorNoConnection;
inline constexpr std::uint32_t LastCode = ErrorUnpassableStatus;

constexpr bool isLibraryCode(std::uint32_t code) {
    return code >= FirstCode && code <= LastCode;
}

// What each code says of the request: ErrorNoConnection and ErrorBadRange send
// nothing; ErrorTimeout and ErrorBadReply come after the request went out, so
// the device may have taken it; ErrorConnectionLost may come after the request
// went out when it is the first failure on the connection, and never does
// after an earlier failure; ErrorUnpassableStatus is the device's refusal.

} // namespace quorvix
