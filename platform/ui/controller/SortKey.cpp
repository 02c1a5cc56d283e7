/*
 * Orders objects by values read along key paths. sortedObjects copies those values into a table,
 * sorts a list of indices against it and gathers the objects in that order, while compareObjects
 * reads the values afresh for a single pair. In both, the first key that differs settles a pair,
 * and compareValues decides for a key that has no comparator of its own.
 */
#include "platform/ui/controller/SortKey.h"

#include "platform/core/VariantValues.h"
#include "platform/core/KeyValueCoding.h"
#include "platform/ui/binding/BindingMarker.h"

#include <QDateTime>

#include <algorithm>
#include <numeric>
#include <vector>

namespace platform {

namespace {

template <class T>
int threeWay(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

int SortKey::compareValues(const QVariant& a, const QVariant& b)
{
    const bool aNull = isNullValue(a);
    const bool bNull = isNullValue(b);
    // Two nulls tie and a lone null comes first; a descending key negates this result, so its
    // nulls come last.
    if (aNull || bNull)
        return aNull == bNull ? 0 : (aNull ? -1 : 1);
    if (isNumberValue(a) && isNumberValue(b)) {
        // Two integers are compared as 64-bit integers because a double is exact only up to 2^53:
        // 9007199254740993 and 9007199254740992 would tie as doubles. One floating-point side
        // turns both into doubles, so 3 against 2.5 gives 1.
        const bool integral = a.metaType().id() != QMetaType::Double && a.metaType().id() != QMetaType::Float
                              && b.metaType().id() != QMetaType::Double && b.metaType().id() != QMetaType::Float;
        return integral ? threeWay(a.toLongLong(), b.toLongLong()) : threeWay(a.toDouble(), b.toDouble());
    }
    const int ta = a.metaType().id();
    const int tb = b.metaType().id();
    if (ta == QMetaType::QString && tb == QMetaType::QString)
        return threeWay(QString::compare(a.toString(), b.toString()), 0);
    if (ta == QMetaType::QDateTime && tb == QMetaType::QDateTime)
        return threeWay(a.toDateTime(), b.toDateTime());
    if (isCollection(a) && isCollection(b))
        return threeWay(a.toList().size(), b.toList().size());
    return threeWay(QString::compare(a.toString(), b.toString()), 0);
}

int SortKey::caseInsensitiveCompare(const QVariant& a, const QVariant& b)
{
    if (a.metaType().id() == QMetaType::QString && b.metaType().id() == QMetaType::QString) {
        const int order = QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive);
        // "apple" and "Apple" tie without case, so compareValues decides and puts "Apple" first,
        // its capital having the lower code.
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    return compareValues(a, b);
}

int SortKey::compareObjects(const QList<SortKey>& keys, const QVariant& a, const QVariant& b)
{
    for (const SortKey& key : keys) {
        const int order = key.compareKeyValues(valueForKeyPath(a, key.keyPath), valueForKeyPath(b, key.keyPath));
        if (order != 0)
            return order;
    }
    return 0;
}

QVariantList sortedObjects(const QVariantList& objects, const QList<SortKey>& keys)
{
    if (keys.isEmpty() || objects.size() < 2)
        return objects;
    const qsizetype count = objects.size();
    const qsizetype keyCount = keys.size();
    // Key values are read once per object: reading through key-value coding costs far more than comparing.
    std::vector<QVariant> values(static_cast<size_t>(count * keyCount));
    // Rows are objects and columns are keys: with 2 keys, the second value of object 3 sits at 3 *
    // 2 + 1 = 7.
    for (qsizetype i = 0; i < count; ++i)
        for (qsizetype k = 0; k < keyCount; ++k)
            values[size_t(i * keyCount + k)] = valueForKeyPath(objects.at(i), keys.at(k).keyPath);
    std::vector<qsizetype> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // One key of plain strings, the common case of a list sorted by name, compares them directly.
    bool allStrings = keyCount == 1 && !keys.first().compare;
    for (qsizetype i = 0; allStrings && i < count; ++i)
        allStrings = values[size_t(i)].metaType().id() == QMetaType::QString;
    if (allStrings) {
        std::vector<QString> strings(static_cast<size_t>(count));
        for (qsizetype i = 0; i < count; ++i)
            strings[size_t(i)] = values[size_t(i)].toString();
        const bool ascending = keys.first().ascending;
        std::stable_sort(order.begin(), order.end(), [&](qsizetype x, qsizetype y) {
            const int result = QString::compare(strings[size_t(x)], strings[size_t(y)]);
            // Descending turns the test round instead of reversing the result list, so equal
            // strings answer false both ways and keep their input order.
            return ascending ? result < 0 : result > 0;
        });
    } else {
        std::stable_sort(order.begin(), order.end(), [&](qsizetype x, qsizetype y) {
            for (qsizetype k = 0; k < keyCount; ++k) {
                const int result = keys.at(k).compareKeyValues(values[size_t(x * keyCount + k)],
                                                                values[size_t(y * keyCount + k)]);
                if (result != 0)
                    return result < 0;
            }
            // A tie on every key must answer false, or the strict ordering std::stable_sort
            // requires would be broken.
            return false;
        });
    }
    QVariantList sorted;
    sorted.reserve(count);
    for (qsizetype index : order)
        sorted.append(objects.at(index));
    return sorted;
}

} // namespace platform
