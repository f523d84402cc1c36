/*
 * Turns database values into the text a call list shows: durations, phone numbers and times. Both
 * time functions build a date with ToDateTime and write it with Show in the system's locale; they
 * differ only in the time zone given to the value.
 */
#include "lists/ZelListFormat.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <cstdio>

#include "direction/DirectionRules.h"

namespace list_format {

std::string Duration(uint32_t seconds) {
    if (seconds == 0)
        return {};
    char text[32];
    // 3599 gives "59:59", 3600 gives "1:00:00" and 3725 gives "1:02:05".
    if (seconds < 3600) {
        std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(seconds / 60),
                      static_cast<int>(seconds % 60));
    } else {
        std::snprintf(text, sizeof text, "%d:%02d:%02d", static_cast<int>(seconds / 3600),
                      static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    }
    return text;
}

std::string PhoneNumber(const std::string& text, const std::string& dialOutPrefix) {
    NumberPlanParts parts;
    if (!ParseNumberPlan(text, dialOutPrefix, parts))
        return text;
    std::string shown;
    if (!parts.areaCode.empty())
        shown = "(" + parts.areaCode + ") ";
    const std::string& local = parts.localNumber;
    // "5551234" becomes "555-1234". The size is tested because substr throws when it starts past
    // the end.
    shown += local.substr(0, 3) + "-" + (local.size() > 3 ? local.substr(3) : std::string());
    return shown;
}

namespace {

QDateTime ToDateTime(const SQL_TIMESTAMP_STRUCT& value, Qt::TimeSpec zone) {
    const QDate date(value.year, value.month, value.day);
    const QTime time(value.hour, value.minute, value.second);
    return QDateTime(date, time, zone);
}

std::string Show(const QDateTime& moment) {
    // A zeroed timestamp has month 0, which makes no valid date, and so shows as empty.
    if (!moment.isValid())
        return {};
    const QLocale locale = QLocale::system();
    return (locale.toString(moment.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
            locale.toString(moment.time(), QLocale::ShortFormat))
        .toStdString();
}

}  // namespace

std::string CallTime(const SQL_TIMESTAMP_STRUCT& value) {
    return Show(ToDateTime(value, Qt::LocalTime));
}

std::string FileTime(const SQL_TIMESTAMP_STRUCT& utc) {
    // Marking the value as UTC first is what makes toLocalTime shift it.
    return Show(ToDateTime(utc, Qt::UTC).toLocalTime());
}

}  // namespace list_format
