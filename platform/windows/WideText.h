// UTF-8, which the core speaks, to and from the UTF-16 of Windows' wide calls.
// Only for code that calls Windows itself: the window front end, its tests and
// the command line's entry point.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick::platform {

std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);
// One argument of a wide command line: in quotes, a backslash doubled only
// before a quote, which CommandLineToArgvW and the C runtime's start-up undo.
std::wstring quotedArgument(const std::wstring& argument);

} // namespace tarnwick::platform
