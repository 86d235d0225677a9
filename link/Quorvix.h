// The three functions that Tarnwick imports from the device's client library,
// libquorvix.so. The program links against the library, so the dynamic loader
// binds them at start; there is no code path of our own for a missing library.
#pragma once

#include <cstdint>

extern "C" {

// Opens a connection to the device named by `host`; `reserved` is always 0.
// Returns a nonzero handle, or 0 with errno holding the reason.
std::uint32_t ConnectA(const char* host, std::int32_t reserved);

// Ends the connection named by `handle`.
void Disconnect(std::uint32_t handle);

// Writes the calibration of one input range. Returns 0 on success, otherwise an
// error code that the program shows as an unsigned decimal number.
std::uint32_t ADC_SetRangeCal(std::uint32_t handle, std::int32_t range, double scale,
                              double offset);
}
