/*
 * Gives access to the calling thread's last-error value and turns a system error code into one
 * line of UTF-8 text.
 */
#include "SystemError.h"

#include "WideText.h"

#include <string_view>
#include <windows.h>

namespace tarnwick::platform {

void clearLastError() {
    SetLastError(0);
}

std::uint32_t readLastError() {
    return GetLastError();
}

std::string systemErrorText(std::uint32_t code) {
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in `text`. On failure the length is
    // 0, which ends as "unknown error" below.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&text),
        0, nullptr);
    std::wstring_view words(text, length);
    // One line, without the line end and full stop Windows puts at the end.
    while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' ||
                              words.back() == L' ' || words.back() == L'.')) {
        words.remove_suffix(1);
    }
    std::string result = words.empty() ? "unknown error" : toUtf8(words);
    // Freed only after the conversion, because `words` points into this buffer.
    LocalFree(text);
    return result;
}

} // namespace tarnwick::platform
