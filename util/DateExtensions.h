#pragma once

#include <QDateTime>

// Day tests and day bounds in the user's local calendar. No state; safe from any thread. The tests take
// the moment that counts as now, so callers and tests can fix it.
namespace HSExtensions {

// Whether date falls on the same local calendar day as now.
bool isToday(const QDateTime& date, const QDateTime& now = QDateTime::currentDateTime());
// Whether date falls on the local calendar day before now's, across month and year ends (the 31st of
// December is yesterday on the 1st of January).
bool isYesterday(const QDateTime& date, const QDateTime& now = QDateTime::currentDateTime());
// Whether date falls on the local calendar day after now's, across month and year ends.
bool isTomorrow(const QDateTime& date, const QDateTime& now = QDateTime::currentDateTime());

// Midnight at the start of date's local day, keeping date's fraction of a second (10:30:15.75 gives
// 00:00:00.75); on a day whose midnight a clock change skips, the day's first moment.
QDateTime startOfDay(const QDateTime& date);
// 23:59:59 of date's local day, keeping date's fraction of a second.
QDateTime endOfDay(const QDateTime& date);

} // namespace HSExtensions
