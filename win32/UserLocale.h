// Where the Windows build's decimal separator comes from: the user's regional
// settings.
#pragma once

#include <string>

namespace tarnwick {

// The current user's decimal symbol (LOCALE_SDECIMAL), UTF-8; empty if the
// system gives none.
std::string userDecimalSymbol();

} // namespace tarnwick
