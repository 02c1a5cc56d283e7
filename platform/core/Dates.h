#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace platform {

// Calendar arithmetic in local time, the date and time styles the program shows, and the numeric and
// textual date forms its files use.
class Dates {
public:
    enum class Style { None, Short, Medium, Long, Full };

    // "YYYY-MM-DD HH:MM:SS ±HHMM" in local time, the form a date takes in log lines and descriptions.
    static QString defaultDescription(const QDateTime& date);
    // "yyyy-MM-dd-HHmmss", used in log file names.
    static QString fileNameStamp(const QDateTime& date);

    // Seconds since 2001-01-01 00:00:00 GMT, as stored dates count them.
    static double timeIntervalSinceReferenceDate(const QDateTime& date);
    static QDateTime dateWithTimeIntervalSinceReferenceDate(double seconds);
    static QDateTime referenceDate();

    static QString format(const QDateTime& date, Style dateStyle, Style timeStyle,
                          const QLocale& locale = QLocale());

    static QDateTime startOfDay(const QDateTime& date);
    static QDateTime endOfDay(const QDateTime& date); // the last second of the day
    static QDateTime startOfNextDay(const QDateTime& date);
    static QDateTime addingDays(const QDateTime& date, int days);
    static QDateTime addingWeeks(const QDateTime& date, int weeks);
    static QDateTime addingMonths(const QDateTime& date, int months);
    static QDateTime addingYears(const QDateTime& date, int years);
    // Calendar days from a to b in local time (0 on the same day, 1 for yesterday-to-today).
    static qint64 calendarDaysBetween(const QDateTime& a, const QDateTime& b);
    static bool isSameDay(const QDateTime& a, const QDateTime& b);
};

} // namespace platform
