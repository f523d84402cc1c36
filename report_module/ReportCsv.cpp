/*
 * Turns a header and rows of text into CSV and writes them to disk, and makes file names out of
 * free text. The text is built completely in memory, field by field and line by line, before it
 * goes to the file.
 */
#include "report_module/ReportCsv.h"

#include <QSaveFile>

namespace report {

// Example: say "hi" holds quotes, so they are doubled and the whole is wrapped, giving "say
// ""hi""". An empty field stays empty, without quotes.
QString CsvField(const QString& text) {
    const bool quote = text.contains(u',') || text.contains(u'"') || text.contains(u'\n') ||
                       text.contains(u'\r') ||
                       (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    if (!quote)
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return u'"' + quoted + u'"';
}

QString CsvText(const QStringList& header, const std::vector<QStringList>& rows) {
    QString out;
    auto line = [&](const QStringList& fields) {
        QStringList quoted;
        for (const QString& field : fields)
            quoted << CsvField(field);
        out += quoted.join(u',') + QLatin1String("\r\n");
    };
    line(header);
    for (const QStringList& row : rows)
        line(row);
    return out;
}

// Example: "../x" first becomes ".._x", then loses its leading dots and ends as "_x". A name of
// nothing but dots and blanks becomes "Report".
QString SafeFileName(const QString& name) {
    QString safe;
    for (const QChar c : name) {
        const bool refused = c.unicode() < 0x20 || c == u'/' || c == u'\\' || c == u':' ||
                             c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' ||
                             c == u'|' || c.unicode() == 0x7F;
        safe += refused ? QChar(u'_') : c;
    }
    // No hidden files, no "." or "..", and no blanks at the ends that the desktop would hide.
    while (!safe.isEmpty() && (safe.front() == u'.' || safe.front().isSpace()))
        safe.remove(0, 1);
    while (!safe.isEmpty() && (safe.back() == u'.' || safe.back().isSpace()))
        safe.chop(1);
    if (safe.size() > 120)
        safe.truncate(120);
    return safe.isEmpty() ? QStringLiteral("Report") : safe;
}

bool WriteCsv(const QString& path, const QStringList& header, const std::vector<QStringList>& rows,
              QString& error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("Cannot write '%1': %2").arg(path, file.errorString());
        return false;
    }
    file.write(CsvText(header, rows).toUtf8());
    // The result of write() need not be checked: QSaveFile remembers a failed write, and commit()
    // then returns false and leaves an existing file untouched.
    if (!file.commit()) {
        error = QStringLiteral("Cannot write '%1': %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

}  // namespace report
