#pragma once

#include "platform/core/Error.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace platform {

// What the two property-list codecs share: the kinds of value they write, how dates count from the
// reference date, and the errors they report.
class PropertyListValues {
public:
    enum class Kind { Invalid, String, SignedInteger, UnsignedInteger, Real, Boolean, Date, Data, Array, Dictionary, Uid };

    // The kind a QVariant is written as (other integer types count as integers, QStringList as an array,
    // QVariantHash as a dictionary); Invalid for anything a property list cannot hold.
    static Kind kindOf(const QVariant& value);
    // The entries of a dictionary value (QVariantMap or QVariantHash), sorted by key.
    static QVariantMap dictionaryOf(const QVariant& value);
    static QVariantList arrayOf(const QVariant& value);
    // What copies of one array or dictionary share (their elements' storage), so a writer can tell a
    // container met again, as readers share it, from an equal one; null for anything else and for empty
    // containers. Valid while a copy of the value is kept.
    static const void* sharedContents(const QVariant& value);

    // Seconds since 2001-01-01 00:00:00 UTC, as both forms store dates.
    static double secondsSinceReferenceDate(const QDateTime& date);
    static QDateTime dateFromReferenceSeconds(double seconds, bool* ok);

    static Error corrupt(const QString& reason);
    static Error invalidForWriting(const QString& reason);
};

} // namespace platform
