/*
 * Turns the text of database values into the fixed forms a report prints, and reads numbers out of
 * such text. FormatValue chooses the path by kind: numeric kinds go through ToNumber and then
 * FormatNumber, date kinds through a cut of the usual timestamp or a chain of parses. Text that
 * fits none of these comes back unchanged. Nothing is kept between calls.
 */
#include "report_module/ReportFormat.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace report {

namespace {

bool IsTimestamp(const QString& text) {
    static const char pattern[] = "0000-00-00 00:00:00";
    if (text.size() != 19)
        return false;
    for (int i = 0; i < 19; ++i) {
        const bool digit = pattern[i] == '0';
        if (digit ? !text[i].isDigit() : text[i] != QLatin1Char(pattern[i]))
            return false;
    }
    return true;
}

}  // namespace

std::optional<double> ToNumber(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString FormatNumber(double value, const ValueFormat& format) {
    const QLocale c = QLocale::c();
    switch (format.kind) {
        case ValueFormat::Integer:
            // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
            return c.toString(std::llround(value));
        case ValueFormat::Number:
            return c.toString(value, 'f', format.decimals);
        case ValueFormat::Percent:
            return c.toString(value, 'f', format.decimals) + QStringLiteral(" %");
        case ValueFormat::Duration: {
            // The sign comes off first and goes back on at the end, so that division and remainder
            // work on a positive count: 3725 gives 1:02:05 and -65 gives -0:01:05. Hours are not
            // wrapped into days.
            const long long total = std::llround(std::fabs(value));
            const QString text = QStringLiteral("%1:%2:%3")
                                     .arg(total / 3600)
                                     .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
                                     .arg(total % 60, 2, 10, QLatin1Char('0'));
            return value < 0 ? u'-' + text : text;
        }
        default:
            // A number under a text or date format gets up to 12 significant digits, as the sum of
            // a plain text column does.
            return c.toString(value, 'g', 12);
    }
}

QString FormatValue(const QString& text, const ValueFormat& format) {
    switch (format.kind) {
        case ValueFormat::Text:
            return text;
        case ValueFormat::Integer:
        case ValueFormat::Number:
        case ValueFormat::Percent:
        case ValueFormat::Duration: {
            const std::optional<double> number = ToNumber(text);
            return number ? FormatNumber(*number, format) : text;
        }
        case ValueFormat::Date:
        case ValueFormat::DateTime:
        case ValueFormat::Time: {
            const QString trimmed = text.trimmed();
            // The database's own "yyyy-MM-dd HH:mm:ss" is cut, not parsed: a big list has a
            // hundred thousand of them.
            if (IsTimestamp(trimmed)) {
                if (format.kind == ValueFormat::Date)
                    return trimmed.left(10);
                if (format.kind == ValueFormat::DateTime)
                    return trimmed.left(10) + u' ' + trimmed.mid(11, 5);
                return trimmed.mid(11, 8);
            }
            QDateTime moment = QDateTime::fromString(trimmed, Qt::ISODate);
            if (!moment.isValid())
                moment = QDateTime::fromString(trimmed, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (!moment.isValid())
                moment = QDateTime(QDate::fromString(trimmed, Qt::ISODate), QTime(0, 0));
            // A time alone, such as "23:30:00", is no valid moment, so it gets a parse of its own.
            if (format.kind == ValueFormat::Time) {
                QTime time =
                    moment.isValid() ? moment.time() : QTime::fromString(trimmed, Qt::ISODate);
                return time.isValid() ? time.toString(QStringLiteral("HH:mm:ss")) : text;
            }
            if (!moment.isValid())
                return text;
            return moment.toString(format.kind == ValueFormat::Date
                                       ? QStringLiteral("yyyy-MM-dd")
                                       : QStringLiteral("yyyy-MM-dd HH:mm"));
        }
    }
    return text;
}

}  // namespace report
