// UTF-8, which the core speaks, to and from the UTF-16 of Windows' wide calls.
// Only for code that calls Windows itself: the window front end, its tests and
// the command line's entry point.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick::platform {

std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);

} // namespace tarnwick::platform
