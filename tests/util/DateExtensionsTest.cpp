/*
 * Checks the tests for today, yesterday and tomorrow and the helpers that move a date to the start
 * or end of its day. Each day test compares a date with a given "now", so the tables can cover
 * month ends, year ends and a leap day without waiting for them. The day bounds are also tried in
 * zones where the clocks change, which means switching the time zone of the whole process and
 * putting it back at the end.
 */
#include "util/DateExtensions.h"

#include "tests/util/QStringPrinter.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace HSExtensions;

namespace {

// Builds a date in the process's local zone. The default hour is noon, well away from both ends of
// the day.
QDateTime local(int y, int mo, int d, int h = 12, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

} // namespace

TEST(DateExtensions, DayTestsAcrossMonthAndYearEnds)
{
    struct Row {
        QDateTime date;
        QDateTime now;
        bool today, yesterday, tomorrow;
        const char* what;
    };
    // Calendar days count, not elapsed hours: the first row is almost 24 hours apart and still
    // today, while the second is two minutes apart and already yesterday.
    const Row rows[] = {
        { local(2009, 3, 10, 0, 0), local(2009, 3, 10, 23, 59), true, false, false, "same day, both ends" },
        { local(2009, 3, 9, 23, 59), local(2009, 3, 10, 0, 1), false, true, false, "the day before" },
        { local(2009, 2, 28, 18), local(2009, 3, 1, 9), false, true, false, "last of February on the first of March" },
        { local(2008, 2, 29, 18), local(2008, 3, 1, 9), false, true, false, "leap day" },
        { local(2008, 12, 31, 23), local(2009, 1, 1, 0, 30), false, true, false, "new year's eve" },
        { local(2009, 4, 1, 9), local(2009, 3, 31, 22), false, false, true, "first of next month" },
        { local(2010, 1, 1, 0), local(2009, 12, 31, 23), false, false, true, "next year" },
        { local(2009, 2, 10), local(2009, 3, 10), false, false, false, "same day number, other month" },
        { local(2008, 3, 9), local(2009, 3, 10), false, false, false, "same day number minus one, other year" },
        { local(2009, 3, 8), local(2009, 3, 10), false, false, false, "two days back" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(isToday(row.date, row.now), row.today);
        EXPECT_EQ(isYesterday(row.date, row.now), row.yesterday);
        EXPECT_EQ(isTomorrow(row.date, row.now), row.tomorrow);
    }
    EXPECT_TRUE(isToday(QDateTime::currentDateTime()));
    // An invalid date belongs to no day, so the answer is false and not an error.
    EXPECT_FALSE(isToday(QDateTime()));
    EXPECT_FALSE(isYesterday(QDateTime()));
    // A date given in UTC counts by its local day.
    const QDateTime now = local(2009, 3, 10, 12);
    // In a zone 13 hours ahead of UTC, local noon on the 10th is 23:00 on the 9th in UTC, so the
    // date has to be converted to local time before its day is compared.
    EXPECT_TRUE(isToday(now.toUTC(), now));
}

TEST(DateExtensions, DayBoundsKeepTheFraction)
{
    const QDateTime date = local(2009, 3, 10, 10, 30, 15, 750);
    // Only hour, minute and second are replaced; the 750 milliseconds stay in both bounds.
    EXPECT_EQ(startOfDay(date), local(2009, 3, 10, 0, 0, 0, 750));
    EXPECT_EQ(endOfDay(date), local(2009, 3, 10, 23, 59, 59, 750));
    EXPECT_EQ(startOfDay(local(2009, 12, 31, 23, 59, 59)), local(2009, 12, 31, 0, 0, 0));
    EXPECT_EQ(endOfDay(local(2009, 12, 31, 0, 0, 0)), local(2009, 12, 31, 23, 59, 59));
    EXPECT_FALSE(startOfDay(QDateTime()).isValid());
}

TEST(DateExtensions, DayBoundsOnClockChangeDays)
{
    // A zone whose clocks skipped midnight (Sao Paulo, 2018-11-04 00:00 -> 01:00) and one with a
    // 25-hour day (Berlin, 2009-10-25).
    const QByteArray savedZone = qgetenv("TZ");
    struct Row {
        const char* zone;
        QDate day;
        int expectedStartHour;
        qint64 expectedSpanSeconds;
    };
    // The spans are one second short of the day's real length: from 01:00:00 to 23:59:59 is 23 *
    // 3600 - 1 = 82799 seconds. In the last row the clocks change after midnight, so the day is
    // shorter but still starts at hour 0.
    const Row rows[] = {
        { "America/Sao_Paulo", QDate(2018, 11, 4), 1, 23 * 3600 - 1 },
        { "Europe/Berlin", QDate(2009, 10, 25), 0, 25 * 3600 - 1 },
        { "Europe/Berlin", QDate(2009, 3, 29), 0, 23 * 3600 - 1 },
    };
    for (const Row& row : rows) {
        // The zone must be switched before the dates below are built, since they are in local
        // time; tzset makes the C library read the changed variable.
        qputenv("TZ", row.zone);
        tzset();
        SCOPED_TRACE(row.zone);
        const QDateTime noon(row.day, QTime(12, 0, 0, 250));
        const QDateTime start = startOfDay(noon);
        const QDateTime end = endOfDay(noon);
        EXPECT_EQ(start.date(), row.day);
        EXPECT_EQ(start.time(), QTime(row.expectedStartHour, 0, 0, 250));
        EXPECT_EQ(end.date(), row.day);
        EXPECT_EQ(end.time(), QTime(23, 59, 59, 250));
        // secsTo counts elapsed seconds, so a bound worked out by adding a fixed 24 hours would
        // show up here.
        EXPECT_EQ(start.secsTo(end), row.expectedSpanSeconds);
    }
    // A null value means TZ was not set at all. Setting it to an empty text would not be the same,
    // as that selects UTC.
    if (savedZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedZone);
    tzset();
}
