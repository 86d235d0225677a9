// The reasons that libquorvix.so leaves in errno when ConnectA fails, written
// out here and not taken from the library's own table, so that the tests
// check that table.
#pragma once

#include <cerrno>

namespace tarnwick {

inline constexpr int RefusedCode = ECONNREFUSED;
inline constexpr int NoGreetingCode = ETIMEDOUT;
inline constexpr int WrongProtocolCode = EPROTO;

} // namespace tarnwick
