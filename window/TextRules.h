// The few texts that the window side derives rather than states. All text is
// UTF-8; each front end converts at its edge.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// The application title from the executable's path: the file name without its
// folder, cut before its first ".", first character as it stands and the rest in
// lower case. "/opt/AB.CD.EXE" gives "Ab". Only ASCII letters change case;
// others keep theirs. On Windows "\" separates folders as well as "/".
std::string applicationTitle(std::string_view executablePath);

// The text of the error box: the message with every byte that does not print
// escaped (printableText), then with "." appended when it is not empty and its
// last character comes after "." in code order, so that a message already
// ending in ".", a space or other punctuation stays as it is.
std::string errorBoxText(std::string_view message);

// The decimal separator for entry texts from a locale's decimal symbol: that
// symbol when it is one character, otherwise ".".
std::string decimalSeparatorFrom(std::string_view decimalSymbol);

} // namespace tarnwick
