// Opening a connection through the device library itself, for tests that need
// one to work with rather than to test.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwick {

// ConnectA(`host`, 0): the handle. Throws std::runtime_error naming the host
// and errno when no connection opens, so a test stops at the cause instead of
// failing later with a handle of 0.
std::uint32_t connectTo(const std::string& host);

} // namespace tarnwick
