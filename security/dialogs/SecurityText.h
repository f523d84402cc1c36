#pragma once

#include <QString>
#include <string>

// Texts of the security dialogs from the string table, with "%s" filled in.
QString SecurityText(int id);
QString SecurityText(int id, const std::string& argument);

inline QString ProductCaption() {
    return QStringLiteral("Sonnex");
}
