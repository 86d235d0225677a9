// Counting this process's open file descriptors, to show that sockets are
// closed again.
#pragma once

#include <cstddef>

namespace tarnwick {

// The descriptors open in this process, as /proc/self/fd lists them (the one
// this count reads through included, so two counts compare like with like).
std::size_t openDescriptors();

} // namespace tarnwick
