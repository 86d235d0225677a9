// What a simulated device holds under Wine, where it runs through
// device-leash: the test's end of the connection to the leash, a SOCKET, and
// the leash's answers to "memory".
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnwick {

class DeviceProcess {
protected:
    std::uintptr_t leash_ = ~std::uintptr_t{0};
    bool stopped_ = false;
    // How many answers to "memory" came, and the last.
    std::size_t memoryAnswers_ = 0;
    std::size_t memoryKiB_ = 0;
};

} // namespace tarnwick
