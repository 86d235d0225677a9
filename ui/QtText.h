// The core's UTF-8 texts as Qt's strings, at the Qt front end's edge.
#pragma once

#include <QString>
#include <string_view>

namespace tarnwick {

inline QString toQString(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

} // namespace tarnwick
