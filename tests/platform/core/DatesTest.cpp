/*
 * Checks date conversion, calendar arithmetic and text forms, and the shape of generated
 * identifiers. The calendar tests work in local time and compare dates rather than elapsed
 * seconds, while the reference date tests use UTC so that the expected numbers do not depend on
 * the machine's zone. The text tests name their locale, since the machine's own would change the
 * result.
 */
#include "platform/core/Dates.h"
#include "platform/core/Uuid.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using platform::Dates;

TEST(Dates, ReferenceDateSeconds)
{
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    EXPECT_EQ(Dates::timeIntervalSinceReferenceDate(reference), 0.0);
    EXPECT_EQ(Dates::timeIntervalSinceReferenceDate(reference.addSecs(-86400)), -86400.0);
    // The 250 milliseconds make the round trip fail if the interval is cut to whole seconds.
    const QDateTime later(QDate(2026, 12, 16), QTime(18, 44, 53, 250), QTimeZone::utc());
    const double seconds = Dates::timeIntervalSinceReferenceDate(later);
    EXPECT_EQ(Dates::dateWithTimeIntervalSinceReferenceDate(seconds), later);
}

TEST(Dates, CalendarArithmeticAcrossMonthAndYearEnds)
{
    struct Row {
        QDate from;
        QDate to;
        qint64 days;
    } rows[] = {
        { QDate(2026, 2, 28), QDate(2026, 3, 1), 1 },
        { QDate(2024, 2, 28), QDate(2024, 3, 1), 2 },
        { QDate(2026, 12, 31), QDate(2027, 1, 1), 1 },
        { QDate(2027, 1, 1), QDate(2026, 12, 31), -1 },
        { QDate(2026, 5, 1), QDate(2026, 5, 1), 0 },
    };
    for (const Row& row : rows) {
        // The times of day are chosen to mislead a count based on elapsed time. From 23:59:30 to
        // 00:00:10 the next day is only 40 seconds but counts as 1 day. In the row with equal
        // dates the second time is almost a day earlier, and the result is still 0.
        const QDateTime a(row.from, QTime(23, 59, 30));
        const QDateTime b(row.to, QTime(0, 0, 10));
        EXPECT_EQ(Dates::calendarDaysBetween(a, b), row.days) << qPrintable(row.from.toString());
    }

    const QDateTime noon(QDate(2026, 1, 31), QTime(12, 0));
    // A day that the target month lacks is pulled back to its last day: 31 January plus one month
    // gives 28 February, not a date in March.
    EXPECT_EQ(Dates::addingMonths(noon, 1).date(), QDate(2026, 2, 28));
    EXPECT_EQ(Dates::addingYears(QDateTime(QDate(2024, 2, 29), QTime(1, 0)), 1).date(), QDate(2025, 2, 28));
    EXPECT_EQ(Dates::addingWeeks(noon, -1).date(), QDate(2026, 1, 24));
    EXPECT_EQ(Dates::startOfDay(noon), QDateTime(QDate(2026, 1, 31), QTime(0, 0)));
    // The end of the day is its last whole second, so the final fraction of a second lies after
    // it. The start of the next day gives a bound without that gap.
    EXPECT_EQ(Dates::endOfDay(noon), QDateTime(QDate(2026, 1, 31), QTime(23, 59, 59)));
    EXPECT_EQ(Dates::startOfNextDay(noon), QDateTime(QDate(2026, 2, 1), QTime(0, 0)));
    EXPECT_TRUE(Dates::isSameDay(noon, Dates::startOfDay(noon)));
}

TEST(Dates, TextForms)
{
    const QDateTime local(QDate(2026, 3, 4), QTime(5, 6, 7));
    const QString description = Dates::defaultDescription(local);
    EXPECT_TRUE(description.startsWith(QStringLiteral("2026-03-04 05:06:07 "))) << qPrintable(description);
    // The 19 characters of date and time, a space and a five-character offset such as +0000 make
    // 25.
    EXPECT_EQ(description.size(), 25);
    EXPECT_EQ(Dates::fileNameStamp(local), QStringLiteral("2026-03-04-050607"));

    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(Dates::format(local, Dates::Style::Medium, Dates::Style::None, english), QStringLiteral("Mar 4, 2026"));
    EXPECT_EQ(Dates::format(local, Dates::Style::Long, Dates::Style::None, english), QStringLiteral("March 4, 2026"));
    // Only hour and minute are checked, which leaves the day-period marker and its spacing free.
    EXPECT_TRUE(Dates::format(local, Dates::Style::None, Dates::Style::Short, english).contains(QStringLiteral("5:06")));

    // The short time gives hours and minutes, also where the locale's short form counts seconds.
    EXPECT_EQ(Dates::format(local, Dates::Style::None, Dates::Style::Short, QLocale::c()), QStringLiteral("05:06"));
    EXPECT_EQ(Dates::format(local, Dates::Style::None, Dates::Style::Short, QLocale(QLocale::German, QLocale::Germany)),
              QStringLiteral("05:06"));
    // The long style names the month in words and no weekday in any language; the full style adds it.
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany),
                                  QLocale(QLocale::Japanese, QLocale::Japan), english}) {
        SCOPED_TRACE(locale.name().toStdString());
        const QString weekday = locale.dayName(local.date().dayOfWeek());
        const QString longForm = Dates::format(local, Dates::Style::Long, Dates::Style::None, locale);
        EXPECT_FALSE(longForm.contains(weekday)) << qPrintable(longForm);
        EXPECT_TRUE(longForm.contains(locale.monthName(3))) << qPrintable(longForm);
        EXPECT_TRUE(longForm.contains(QStringLiteral("2026"))) << qPrintable(longForm);
        // Taking the weekday out of a pattern such as "dddd, d MMMM yyyy" must not leave its comma
        // behind at either end.
        EXPECT_FALSE(longForm.startsWith(QLatin1Char(',')) || longForm.endsWith(QLatin1Char(','))) << qPrintable(longForm);
        EXPECT_TRUE(Dates::format(local, Dates::Style::Full, Dates::Style::None, locale).contains(weekday));
    }
}

TEST(Uuid, UpperCaseThirtySixCharacters)
{
    const QString a = platform::Uuid::createString();
    // 32 hexadecimal digits and four hyphens, without braces.
    EXPECT_EQ(a.size(), 36);
    EXPECT_EQ(a, a.toUpper());
    EXPECT_TRUE(platform::Uuid::isValidString(a));
    EXPECT_NE(a, platform::Uuid::createString());
    EXPECT_FALSE(platform::Uuid::isValidString(QStringLiteral("not-a-uuid")));
}
