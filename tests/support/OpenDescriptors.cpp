/*
 * Counts one directory entry per descriptor, and throws std::filesystem::filesystem_error where
 * /proc/self/fd cannot be opened.
 */
#include "OpenDescriptors.h"

#include <filesystem>

namespace tarnwick {

std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

} // namespace tarnwick
