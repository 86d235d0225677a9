// Text from outside (an entry, a file name, a host) shown in a message: on a
// terminal, in an error box. A control character in it would act instead of
// show (an escape sequence repaints the terminal, a NUL ends the message, a
// lone CR overwrites the line), so such bytes are shown escaped.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// `text` with every byte that does not print spelled out: \t, \n and \r by
// name, other C0 controls, DEL and bytes that are not part of well-formed
// UTF-8 as \xNN, and the C1 controls (U+0080 to U+009F) as \u0080 to \u009f.
// Printable text, UTF-8 included, is returned unchanged.
std::string printableText(std::string_view text);

// The length of the well-formed UTF-8 sequence at the start of `text`, whose
// first byte is not ASCII; 0 when it is not one.
std::size_t utf8SequenceLength(std::string_view text);

} // namespace tarnwick
