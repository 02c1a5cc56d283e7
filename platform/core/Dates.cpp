/*
 * Turns a QDateTime into text, into a count of seconds or into another date, with no state kept
 * between calls. Apart from the conversions to and from seconds, the public methods first move
 * their argument to local time, so day boundaries and clock fields are those of the user's zone.
 * Styled text is built from a date half and a time half, made by separate helpers and then joined.
 */
#include "platform/core/Dates.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace platform {

namespace {

// The sign is written separately because the hours and minutes come from the absolute offset:
// -12600 seconds is 210 minutes, which gives "-0330".
QString offsetText(const QDateTime& local)
{
    const int offset = local.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return QStringLiteral("%1%2%3")
        .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// A date pattern without its day of the week: the long style names the day of the month, the full
// style adds the weekday.
QString withoutWeekday(QString pattern)
{
    // Three or four d's stand for the weekday, so a lone "d" or "dd" survives: "dddd, MMMM d,
    // yyyy" becomes "MMMM d, yyyy".
    static const QRegularExpression weekday(QStringLiteral("d{3,4}[,.]?\\s*"));
    pattern.remove(weekday);
    // Where the weekday comes last, its removal leaves a separator behind, as in "yyyy MMMM d, ".
    static const QRegularExpression trailing(QStringLiteral("[,\\s]+$"));
    pattern.remove(trailing);
    return pattern.trimmed();
}

// A time pattern without its seconds: the short style gives hours and minutes (some locales' short
// form, the C locale's among them, counts seconds too).
QString withoutSeconds(QString pattern)
{
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    return pattern.remove(seconds);
}

QString datePart(const QDateTime& date, Dates::Style style, const QLocale& locale)
{
    switch (style) {
    case Dates::Style::None:
        return {};
    case Dates::Style::Short:
        return locale.toString(date.date(), locale.dateFormat(QLocale::ShortFormat));
    case Dates::Style::Medium:
        // English gets a fixed pattern with a short month name; other languages share the short
        // style's pattern here.
        if (locale.language() == QLocale::English)
            return locale.toString(date.date(), QStringLiteral("MMM d, yyyy"));
        return locale.toString(date.date(), locale.dateFormat(QLocale::ShortFormat));
    case Dates::Style::Long:
        if (locale.language() == QLocale::English)
            return locale.toString(date.date(), QStringLiteral("MMMM d, yyyy"));
        return locale.toString(date.date(), withoutWeekday(locale.dateFormat(QLocale::LongFormat)));
    case Dates::Style::Full:
        return locale.toString(date.date(), locale.dateFormat(QLocale::LongFormat));
    }
    return {};
}

QString timePart(const QDateTime& date, Dates::Style style, const QLocale& locale)
{
    switch (style) {
    case Dates::Style::None:
        return {};
    case Dates::Style::Short:
        return locale.toString(date.time(), withoutSeconds(locale.timeFormat(QLocale::ShortFormat)));
    case Dates::Style::Medium: {
        QString pattern = locale.timeFormat(QLocale::ShortFormat);
        // Seconds are added only if the pattern has none: "h:mm AP" becomes "h:mm:ss AP", while
        // "HH:mm:ss" would otherwise end up with them twice.
        if (!pattern.contains(QLatin1Char('s')))
            pattern.replace(QLatin1String("mm"), QLatin1String("mm:ss"));
        return locale.toString(date.time(), pattern);
    }
    case Dates::Style::Long:
    case Dates::Style::Full:
        // The whole QDateTime is passed, not just its time, because a long pattern can name the
        // time zone.
        return locale.toString(date, locale.timeFormat(QLocale::LongFormat));
    }
    return {};
}

} // namespace

QString Dates::defaultDescription(const QDateTime& date)
{
    if (!date.isValid())
        return QStringLiteral("(null)");
    const QDateTime local = date.toLocalTime();
    // The offset is taken from the converted date itself, so a summer date shows summer time even
    // when printed in winter.
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + offsetText(local);
}

QString Dates::fileNameStamp(const QDateTime& date)
{
    // There are no colons, which Windows forbids in file names, and the fields run from year to
    // second so that names sort by local time.
    return date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
}

QDateTime Dates::referenceDate()
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
}

double Dates::timeIntervalSinceReferenceDate(const QDateTime& date)
{
    // The count has millisecond resolution, and msecsTo gives 0 for an invalid date, the same
    // result as for the reference date itself.
    return double(referenceDate().msecsTo(date)) / 1000.0;
}

QDateTime Dates::dateWithTimeIntervalSinceReferenceDate(double seconds)
{
    // Rounding keeps a product that lands just below a whole millisecond from losing one. The
    // result is in UTC.
    return referenceDate().addMSecs(qint64(std::llround(seconds * 1000.0)));
}

QString Dates::format(const QDateTime& date, Style dateStyle, Style timeStyle, const QLocale& locale)
{
    const QDateTime local = date.toLocalTime();
    const QString d = datePart(local, dateStyle, locale);
    const QString t = timePart(local, timeStyle, locale);
    // A part with style None is empty, so it is dropped along with the separating space; two such
    // parts give an empty string.
    if (d.isEmpty())
        return t;
    if (t.isEmpty())
        return d;
    return d + QStringLiteral(" ") + t;
}

QDateTime Dates::startOfDay(const QDateTime& date)
{
    // QDate::startOfDay finds the first moment that exists on that day, which is later than 00:00
    // where a clock change skips midnight.
    return date.toLocalTime().date().startOfDay();
}

QDateTime Dates::endOfDay(const QDateTime& date)
{
    // Counting back from the next day's start stays right on days of 23 or 25 hours.
    return startOfNextDay(date).addSecs(-1);
}

QDateTime Dates::startOfNextDay(const QDateTime& date)
{
    return date.toLocalTime().date().addDays(1).startOfDay();
}

QDateTime Dates::addingDays(const QDateTime& date, int days)
{
    return date.toLocalTime().addDays(days);
}

QDateTime Dates::addingWeeks(const QDateTime& date, int weeks)
{
    // Widening before the multiplication keeps a large week count from overflowing int.
    return date.toLocalTime().addDays(qint64(weeks) * 7);
}

QDateTime Dates::addingMonths(const QDateTime& date, int months)
{
    // A day the target month lacks becomes that month's last day, so January 31 plus one month is
    // the end of February, and two single steps can differ from one step of two.
    return date.toLocalTime().addMonths(months);
}

QDateTime Dates::addingYears(const QDateTime& date, int years)
{
    return date.toLocalTime().addYears(years);
}

qint64 Dates::calendarDaysBetween(const QDateTime& a, const QDateTime& b)
{
    // Dates are compared without their times: 23:59 to 00:01 the next day counts as 1, and the
    // result is negative when b is earlier.
    return a.toLocalTime().date().daysTo(b.toLocalTime().date());
}

bool Dates::isSameDay(const QDateTime& a, const QDateTime& b)
{
    return a.toLocalTime().date() == b.toLocalTime().date();
}

} // namespace platform
