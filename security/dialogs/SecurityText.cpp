/*
 * Turns string table ids into Qt strings; an argument replaces the first "%s" only, and text
 * without one stays unchanged.
 */
#include "SecurityText.h"

#include "core/StringTable.h"

QString SecurityText(int id) {
    return QString::fromStdString(LoadString(id));
}

QString SecurityText(int id, const std::string& argument) {
    std::string text = LoadString(id);
    if (const size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, argument);
    return QString::fromStdString(text);
}
