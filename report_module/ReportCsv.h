#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// Writing report tables as CSV files (RFC 4180): UTF-8, CRLF line ends, a field quoted when it
// holds a comma, a quote, a line break or blanks at its ends, quotes inside doubled.
namespace report {

QString CsvField(const QString& text);
QString CsvText(const QStringList& header, const std::vector<QStringList>& rows);

// A file name made from report and table names: characters the file system or the desktop
// refuses become "_", and the name can never leave its folder.
QString SafeFileName(const QString& name);

// Writes the file whole or not at all.
bool WriteCsv(const QString& path, const QStringList& header, const std::vector<QStringList>& rows,
              QString& error);

}  // namespace report
