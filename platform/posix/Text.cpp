/*
 * Returns the text unchanged, as no conversion is needed here.
 */
#include "Text.h"

namespace tarnwick::platform {

std::string narrowSystemText(const std::string& utf8) {
    return utf8;
}

} // namespace tarnwick::platform
