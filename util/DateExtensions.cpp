#include "util/DateExtensions.h"

namespace HSExtensions {

namespace {

qint64 daysFromNowTo(const QDateTime& date, const QDateTime& now)
{
    return now.toLocalTime().date().daysTo(date.toLocalTime().date());
}

} // namespace

bool isToday(const QDateTime& date, const QDateTime& now)
{
    return date.isValid() && now.isValid() && daysFromNowTo(date, now) == 0;
}

bool isYesterday(const QDateTime& date, const QDateTime& now)
{
    // Whole calendar days, not day numbers within one month: comparing day numbers would never find
    // yesterday on the first of a month.
    return date.isValid() && now.isValid() && daysFromNowTo(date, now) == -1;
}

bool isTomorrow(const QDateTime& date, const QDateTime& now)
{
    return date.isValid() && now.isValid() && daysFromNowTo(date, now) == 1;
}

QDateTime startOfDay(const QDateTime& date)
{
    if (!date.isValid())
        return {};
    const QDateTime local = date.toLocalTime();
    return local.date().startOfDay().addMSecs(local.time().msec());
}

QDateTime endOfDay(const QDateTime& date)
{
    if (!date.isValid())
        return {};
    const QDateTime local = date.toLocalTime();
    return local.date().addDays(1).startOfDay().addMSecs(qint64(local.time().msec()) - 1000);
}

} // namespace HSExtensions
