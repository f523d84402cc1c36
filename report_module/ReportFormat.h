#pragma once

#include <QString>

#include <optional>

#include "report_module/ReportDefinition.h"

// Writing database values the way a report shows them. Fixed patterns, not the desktop's
// locale, so that a report reads the same on every machine and in every export.
namespace report {

// The value as a number: SQLite gives numbers as text. Nothing for empty or non-numeric text.
std::optional<double> ToNumber(const QString& text);

// Integer "1234", number "12.5" with the format's decimals, percent "75.0 %" (the value is
// already in per cent), duration "h:mm:ss" of seconds, date "2023-11-12", datetime
// "2023-11-12 23:30", time "23:30:00". A value that does not fit its format is shown as it is.
QString FormatValue(const QString& text, const ValueFormat& format);
QString FormatNumber(double value, const ValueFormat& format);

// Replaces each "{name}" whose name `lookup` knows; other braces stay as they are.
template <typename Lookup>
QString FillPlaceholders(const QString& text, Lookup lookup) {
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(u'{', i);
        const qsizetype close = open < 0 ? -1 : text.indexOf(u'}', open + 1);
        if (open < 0 || close < 0) {
            out += text.mid(i);
            break;
        }
        out += text.mid(i, open - i);
        const std::optional<QString> value = lookup(text.mid(open + 1, close - open - 1));
        if (value) {
            out += *value;
            i = close + 1;
        } else {
            out += u'{';
            i = open + 1;
        }
    }
    return out;
}

}  // namespace report
