#include "UserLocale.h"

#include "WideText.h"

#include <windows.h>

namespace tarnwick {

std::string userDecimalSymbol() {
    // Windows allows at most three characters and the terminator here.
    wchar_t symbol[4] = {};
    const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, symbol, 4);
    return length > 1
               ? platform::toUtf8(std::wstring_view(symbol, static_cast<std::size_t>(length - 1)))
               : std::string();
}

} // namespace tarnwick
