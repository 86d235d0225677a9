#include "TextRules.h"

#include "Files.h"
#include "PrintableText.h"

#include <algorithm>

namespace tarnwick {

namespace {

// The length of the UTF-8 character that starts with `lead`.
std::size_t characterLength(char lead) {
    const auto byte = static_cast<unsigned char>(lead);
    if (byte >= 0xf0) {
        return 4;
    }
    if (byte >= 0xe0) {
        return 3;
    }
    if (byte >= 0xc0) {
        return 2;
    }
    return 1;
}

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xc0) == 0x80;
}

} // namespace

std::string applicationTitle(std::string_view executablePath) {
    std::string_view name = executablePath;
    if (const auto folder = name.find_last_of(platform::folderSeparators()); folder != name.npos) {
        name.remove_prefix(folder + 1);
    }
    name = name.substr(0, name.find('.'));
    if (name.empty()) {
        return {};
    }
    const std::size_t first = std::min(characterLength(name.front()), name.size());
    std::string title(name);
    std::transform(title.begin() + static_cast<std::ptrdiff_t>(first), title.end(),
                   title.begin() + static_cast<std::ptrdiff_t>(first),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return title;
}

std::string errorBoxText(std::string_view message) {
    // An entry or a file name in the message may hold bytes that would act
    // instead of show: a NUL ends the box's text.
    std::string text = printableText(message);
    // Every byte of a character beyond ASCII lies above ".", as the character does.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') {
        text += '.';
    }
    return text;
}

std::string decimalSeparatorFrom(std::string_view decimalSymbol) {
    const auto characters = std::count_if(decimalSymbol.begin(), decimalSymbol.end(),
                                          [](char c) { return !isContinuationByte(c); });
    if (characters == 1) {
        return std::string(decimalSymbol);
    }
    return ".";
}

} // namespace tarnwick
