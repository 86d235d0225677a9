// The three functions that Tarnwick imports from the device's client library:
// Quorvix.dll on Windows, our stand-in libquorvix.so on Linux. The program links
// against the library, so the loader binds them by name at start; there is no
// code path of our own for a missing library.
#pragma once

#include <cstdint>

#ifdef _WIN32
// cdecl, as the device's DLL exports them, and called through the import table.
#define QUORVIX_IMPORT __declspec(dllimport)
#define QUORVIX_CALL __cdecl
#else
#define QUORVIX_IMPORT
#define QUORVIX_CALL
#endif

extern "C" {

// Opens a connection to the device named by `host`; `reserved` is always 0.
// Returns a nonzero handle, or 0 with the thread's last error (errno on Linux,
// GetLastError on Windows) holding the reason.
QUORVIX_IMPORT std::uint32_t QUORVIX_CALL ConnectA(const char* host, std::int32_t reserved);

// Ends the connection named by `handle`.
QUORVIX_IMPORT void QUORVIX_CALL Disconnect(std::uint32_t handle);

// Writes the calibration of one input range. Returns 0 on success, otherwise an
// error code that the program shows as an unsigned decimal number.
QUORVIX_IMPORT std::uint32_t QUORVIX_CALL ADC_SetRangeCal(std::uint32_t handle, std::int32_t range,
                                                          double scale, double offset);
}
