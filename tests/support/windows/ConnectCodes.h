// The reasons that Quorvix.dll leaves as the thread's last error (Winsock
// codes) when ConnectA fails, written out here and not taken from the
// library's own table, so that the tests check that table.
#pragma once

#include <winsock2.h>

namespace tarnwick {

inline constexpr int RefusedCode = WSAECONNREFUSED;
inline constexpr int NoGreetingCode = WSAETIMEDOUT;
inline constexpr int WrongProtocolCode = WSAEPROTONOSUPPORT;

} // namespace tarnwick
