#include "TextRules.h"

#include <QFileInfo>

namespace tarnwick {

QString applicationTitle(const QString& executablePath) {
    QString name = QFileInfo(executablePath).fileName();
    if (const auto dot = name.indexOf(u'.'); dot >= 0) {
        name.truncate(dot);
    }
    if (name.isEmpty()) {
        return name;
    }
    return name.first(1) + name.sliced(1).toLower();
}

QString errorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back() > u'.') {
        return message + u'.';
    }
    return message;
}

std::string decimalSeparatorFrom(const QString& decimalPoint) {
    // Counted in characters, not UTF-16 units, so a separator outside the
    // basic plane still counts as one.
    if (decimalPoint.toUcs4().size() == 1) {
        return decimalPoint.toStdString();
    }
    return ".";
}

} // namespace tarnwick
