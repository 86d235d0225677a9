// A Quorvix.dll for the window tests to load until the device library runs on
// Windows: no device and no network, just the library's outward rules. A
// non-empty host connects (handle 1); an empty one fails with Winsock's
// WSAEADDRNOTAVAIL. A write succeeds on an open handle and answers "no
// connection" (60001) on handle 0.
#include <cstdint>
#include <windows.h>

namespace {

// Winsock's "The requested address is not valid in its context".
constexpr DWORD EmptyHostError = 10049;
// The library's code for a write without an open connection.
constexpr std::uint32_t NotConnected = 60001;

} // namespace

extern "C" {

std::uint32_t __cdecl ConnectA(const char* host, std::int32_t) {
    if (host == nullptr || *host == '\0') {
        SetLastError(EmptyHostError);
        return 0;
    }
    return 1;
}

void __cdecl Disconnect(std::uint32_t) {}

std::uint32_t __cdecl ADC_SetRangeCal(std::uint32_t handle, std::int32_t, double, double) {
    return handle == 0 ? NotConnected : 0;
}
}
