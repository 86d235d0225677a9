// The few texts that the window side derives rather than states.
#pragma once

#include <QString>
#include <string>

namespace tarnwick {

// The application title from the executable's path: the file name without its
// folder, cut before its first ".", first character as it stands and the rest in
// lower case. "/opt/AB.CD.EXE" gives "Ab".
QString applicationTitle(const QString& executablePath);

// The text of the error box: the message, with "." appended when it is not empty
// and its last character comes after "." in code order, so that a message
// already ending in ".", a space or other punctuation stays as it is.
QString errorBoxText(const QString& message);

// The decimal separator for entry texts, UTF-8, from a locale's decimal point:
// that point when it is one character, otherwise ".".
std::string decimalSeparatorFrom(const QString& decimalPoint);

} // namespace tarnwick
