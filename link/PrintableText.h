// Text from outside (an entry, a file name, a host) shown in a message: on a
// terminal, in an error box. A control character in it would act instead of
// show (an escape sequence repaints the terminal, a NUL ends the message, a
// lone CR overwrites the line, a right-to-left override shows the rest of the
// line reversed, a line separator breaks it), so such bytes are shown escaped.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// `text` with every byte that does not print spelled out: \t, \n and \r by
// name, other C0 controls, DEL and bytes that are not part of well-formed
// UTF-8 as \xNN, and the characters of controlCharacter() as \uNNNN.
// Printable text, UTF-8 included, is returned unchanged.
std::string printableText(std::string_view text);

// The character that the well-formed UTF-8 sequence `sequence` encodes, when
// it changes how the text around it shows instead of showing itself: a C1
// control (U+0080 to U+009F, which some terminals obey), a bidirectional
// embedding, override or isolate (U+202A to U+202E, U+2066 to U+2069), or the
// line or paragraph separator (U+2028, U+2029); 0 for any other.
char32_t controlCharacter(std::string_view sequence);

// The length of the well-formed UTF-8 sequence at the start of `text`, whose
// first byte is not ASCII; 0 when it is not one.
std::size_t utf8SequenceLength(std::string_view text);

} // namespace tarnwick
