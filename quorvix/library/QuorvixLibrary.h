// libquorvix.so (Quorvix.dll on Windows): the client library of the Quorvix
// analog input device.
//
// ConnectA reads the host text, looks a name up on a thread of its own (so the
// connect deadline bounds the lookup too), opens a TCP connection and waits
// for the device's greeting, so a handle it returns stands for a device that
// has really answered. ADC_SetRangeCal sends one numbered write request over
// that connection and waits for the device's reply, which must carry the same
// number and come alone: one send and one receive. Each connection numbers its
// requests from a start taken from the system's random source when it opens,
// so no device can name a request before it is sent.
// Disconnect closes the connection and forgets the handle. Every wait has its
// own time-out below, so no call blocks for long; callers set none of their
// own.
//
// Inside, a socket layer (Socket.h, over the system's primitives of the
// platform's ClientSockets.h) is the only code
// that calls the system; connecting and greeting (DeviceConnect), the bounded
// name lookup (NameLookup), one connection's exchange (Connection) and the
// handle table (HandleTable) sit above it, and this header's functions on top.
//
// Threads: every function may be called from any thread, at any time, on any
// handle. Calls on one handle are served one at a time, in the order they get
// to it; calls on different handles run side by side. Disconnect may run while
// other threads use the handle: once it has returned, nothing more is sent on
// that connection. A call that was waiting for its turn then returns
// ErrorNoConnection without sending; a call in the middle of its exchange
// returns ErrorConnectionLost at once (its write may or may not have reached
// the device).
//
// Nothing here formats or parses numbers through the C locale: the library
// runs inside programs that call setlocale(LC_ALL, "").
#pragma once

#include "QuorvixCodes.h"

#include <cstdint>

#if defined(_WIN32)
// Quorvix.dll: cdecl, exported under the plain names that QuorvixLibrary.def
// lists, as the device's own DLL does.
#define QUORVIX_EXPORT
#define QUORVIX_CALL __cdecl
#elif defined(QUORVIX_BUILDING_LIBRARY)
#define QUORVIX_EXPORT __attribute__((visibility("default")))
#define QUORVIX_CALL
#else
#define QUORVIX_EXPORT
#define QUORVIX_CALL
#endif

namespace quorvix {

// Time-outs, in milliseconds.
// From the call of ConnectA to an open TCP connection: the name lookup and
// every address that a name resolves to, together.
inline constexpr int ConnectTimeoutMs = 3000;
// From an open connection to the device's complete greeting.
inline constexpr int GreetingTimeoutMs = 3000;
// From sending a write request to the device's complete reply.
inline constexpr int ReplyTimeoutMs = 2000;

} // namespace quorvix

extern "C" {

// Opens a connection to the device named by `host` and waits for its
// greeting. `reserved` is ignored.
//
// Host text, taken exactly as given (no trimming): "A.B.C.D", a host name,
// "HOST:PORT", "[IPv6]" or "[IPv6]:PORT", where PORT is 1 to 65535 in decimal
// digits only. Without a port, the device's default port 47201.
//   A.B.C.D is four decimal parts 0 to 255 without leading zeros. Any other
//   text of digits and dots ("192.168.001.010", "127.1", "2130706433",
//   "192.168.1.256"), and the hexadecimal and octal forms of old ("0x7f.1"),
//   are malformed and never looked up: read as octal or as decimal, a padded
//   part names two different devices.
//   An IPv6 address may carry a zone, an interface name or index after '%'
//   ("[fe80::1%eth0]:47201"); a link-local address needs one.
// Numeric addresses are used as they are; a name is looked up, and each
// address it resolves to is tried in turn. ConnectA returns within
// ConnectTimeoutMs + GreetingTimeoutMs, whatever the name service does.
//
// Return value: a nonzero handle, not reused while it is open. On failure 0,
// with the reason where the system keeps a thread's last error: errno here,
// and on Windows GetLastError, with the Winsock code given second:
//   EINVAL, WSAEINVAL (10022)  `host` is null, empty or malformed (spaces, a
//                 bad port, a padded address, a link-local address without
//                 its zone, ...)
//   ENXIO, WSAHOST_NOT_FOUND (11001)  the name, or the interface that a zone
//                 names, is not known
//   EAGAIN, WSATRY_AGAIN (11002)  the name could not be looked up now: the
//                 name service failed for the moment or did not answer within
//                 ConnectTimeoutMs (the code the resolver gives when its own
//                 time-outs run out)
//   ECONNREFUSED, WSAECONNREFUSED (10061)  nothing listens at the address
//   ETIMEDOUT, WSAETIMEDOUT (10060)  no connection or no greeting within its
//                 time-out
//   EHOSTUNREACH, WSAEHOSTUNREACH (10065)  the host cannot be reached
//   ENETUNREACH, WSAENETUNREACH (10051)  the network cannot be reached, or the
//                 address family is not available on this machine
//   ECONNRESET, WSAECONNRESET (10054)  the device closed or reset the
//                 connection before greeting
//   EPROTO, WSAEPROTONOSUPPORT (10043)  the greeting was not a Quorvix
//                 greeting of protocol version 2
//   EMFILE, ENFILE, ENOMEM; WSAEMFILE (10024), WSAENOBUFS (10055)  out of
//                 file descriptors (sockets) or memory
//   EIO, WSASYSCALLFAILURE (10107)  any other failure reported by the system
// On success the last error is unspecified.
QUORVIX_EXPORT std::uint32_t QUORVIX_CALL ConnectA(const char* host, std::int32_t reserved);

// Closes the connection named by `handle` and forgets the handle. A handle of
// 0, an unknown handle or one already disconnected is ignored. Returns at once,
// also while other threads are inside ADC_SetRangeCal on the handle: nothing is
// sent on the connection afterwards (see the threads paragraph above).
QUORVIX_EXPORT void QUORVIX_CALL Disconnect(std::uint32_t handle);

// Writes the calibration of input range `range` (0 to wire::RangeCount - 1):
// `scale` and
// `offset` travel as their exact 64-bit patterns.
//
// Return value: 0 on success; the device's own nonzero status, unchanged
// unless it is one of the quorvix::Error* codes (then ErrorUnpassableStatus);
// or one of those codes. Blocks at most ReplyTimeoutMs after
// its turn comes (plus the time to send 28 bytes).
QUORVIX_EXPORT std::uint32_t QUORVIX_CALL ADC_SetRangeCal(std::uint32_t handle, std::int32_t range,
                                                          double scale, double offset);

// A short English name of an ADC_SetRangeCal code, for logs and tests: the
// library's codes by meaning, 0 as success, anything else as a device status.
// The text is static.
QUORVIX_EXPORT const char* QUORVIX_CALL quorvix_strerror(std::uint32_t code);

// Says that this library is Tarnwick's stand-in, not the device maker's: a
// record names which one wrote the device. Looked up at run time, never
// imported, so that a program binds the device's own library alike.
QUORVIX_EXPORT const char* QUORVIX_CALL quorvix_stand_in();
}
