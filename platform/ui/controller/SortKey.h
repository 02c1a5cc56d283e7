#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

namespace platform {

// One key of an arrangement order: the key path read from each object, the direction, and how two
// values compare (negative, zero, positive; compareValues when none is given). Controllers sort by a
// list of them, first key first.
struct SortKey {
    using Comparator = std::function<int(const QVariant&, const QVariant&)>;

    QString keyPath;
    bool ascending = true;
    Comparator compare;

    // Null values first; numbers by value, strings literally, dates in time order, lists by size, other
    // values by their text.
    static int compareValues(const QVariant& a, const QVariant& b);
    // Strings ignoring case (then literally, so the order is total).
    static int caseInsensitiveCompare(const QVariant& a, const QVariant& b);
    // Orders a by the keys in turn.
    static int compareObjects(const QList<SortKey>& keys, const QVariant& a, const QVariant& b);

    int compareKeyValues(const QVariant& a, const QVariant& b) const
    {
        const int order = compare ? compare(a, b) : compareValues(a, b);
        return ascending ? order : -order;
    }
};

// Sorts objects stably by keys, reading every key value once per object.
QVariantList sortedObjects(const QVariantList& objects, const QList<SortKey>& keys);

} // namespace platform
