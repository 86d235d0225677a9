/*
 * Checks three text rules on tables of given and expected strings: the title taken from a
 * program's path, the text of an error box and the choice of decimal separator. The strings are
 * compared byte for byte, so characters beyond ASCII must come out as the same UTF-8 bytes.
 */
#include "TextRules.h"

#include <gtest/gtest.h>
#include <string>

namespace tarnwick {
namespace {

// The texts are std::string because one case holds a NUL, which would cut a plain C string short.
struct TextCase {
    const char* name;
    std::string given;
    std::string expected;
};

// The folder goes first, then everything from the first dot, and last the letters after the first
// are lowered: AB.CD.EXE becomes AB, then Ab. Cutting at the dot before removing the folder would
// break on /opt/v1.2.
TEST(TextRules, TitleComesFromTheExecutableName) {
    const TextCase cases[] = {
        {"the program", "/usr/local/bin/Tarnwick", "Tarnwick"},
        {"first letter kept as it is", "/opt/tarnwick", "tarnwick"},
        {"rest lowered, cut at the first dot", "/opt/AB.CD.EXE", "Ab"},
        {"dots in the folder do not count", "/opt/v1.2/MyTool", "Mytool"},
        {"nothing before the dot", "/opt/.hidden", ""},
        {"not only ASCII", "/opt/\u00c9CHELLE", "\u00c9chelle"},
        {"only ASCII letters change case", "/opt/X\u00c9Y", "X\u00c9y"},
        {"no folder", "TARNWICK.EXE", "Tarnwick"},
#ifdef _WIN32
        {"Windows folders", "C:\\Program Files\\Tarnwick\\TARNWICK.EXE", "Tarnwick"},
        {"either separator", "C:\\tools/v1.0\\Cal.exe", "Cal"},
#else
        {"a backslash is part of a Linux name", "/opt/A\\B", "A\\b"},
#endif
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(applicationTitle(c.given), c.expected);
    }
}

// Among these cases a last character from space (0x20) to full stop (0x2E) gets no stop added, and
// a slash (0x2F) or above does. Escaping can change which character is last: a line end becomes a
// backslash and n, so a stop follows.
TEST(TextRules, ErrorBoxEndsAMessageWithAFullStop) {
    const TextCase cases[] = {
        {"conversion", "'abc ' is not a valid floating point value",
         "'abc ' is not a valid floating point value."},
        {"overflow", "Floating point overflow", "Floating point overflow."},
        {"already a full stop", "Done.", "Done."},
        {"ends in a space", "Done ", "Done "},
        {"ends in a hyphen (0x2D)", "a-", "a-"},
        {"ends in a comma (0x2C)", "a,", "a,"},
        {"ends in a slash (0x2F)", "a/", "a/."},
        {"ends in a digit", "Error 7", "Error 7."},
        {"ends in a quote (0x27)", "'x'", "'x'"},
        {"ends beyond ASCII", "\u00b1", "\u00b1."},
        {"empty", "", ""},
        // Escaped first, so that the rule sees what the box shows.
        {"a NUL, which would end the box's text", std::string("'1.\0' is not", 12),
         "'1.\\x00' is not."},
        {"an escape sequence", "'\x1b[2J1' is not", "'\\x1b[2J1' is not."},
        {"a line end last", "bad\r\n", "bad\\r\\n."},
        {"a file name that is not UTF-8", "caf\xe9.csv: cannot be read",
         "caf\\xe9.csv: cannot be read."},
        {"ends in a byte that is not UTF-8", "caf\xe9", "caf\\xe9."},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorBoxText(c.given), c.expected);
    }
}

// Length counts in characters, not bytes, so a four-byte one is accepted. The doubled Arabic
// separator proves that the fallback is a point and not the first character, which the case of
// point and comma could not tell apart.
TEST(TextRules, DecimalSeparatorIsOneCharacterOrAPoint) {
    const TextCase cases[] = {
        {"point", ".", "."},
        {"comma", ",", ","},
        {"Arabic decimal separator", "\u066b", "\xd9\xab"},
        {"one character beyond 16 bits", "\U0001d7d9", "\xf0\x9d\x9f\x99"},
        {"two characters", ".,", "."},
        {"two characters beyond ASCII", "\u066b\u066b", "."},
        {"none", "", "."},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decimalSeparatorFrom(c.given), c.expected);
    }
}

} // namespace
} // namespace tarnwick
