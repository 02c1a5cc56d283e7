/*
 * Reads and writes values by key or dotted key path across objects, maps and lists held in
 * QVariants. A path is read one key at a time, each result becoming the target for the rest, until
 * it ends or an "@" operator takes over the remainder. Operators call back into the path reader
 * for each list element that needs it. A write reads its way to the last container and then sets
 * one key there.
 */
#include "platform/core/KeyValueCoding.h"

#include "platform/core/VariantValues.h"
#include "platform/core/Object.h"

#include <QVariantList>
#include <QVariantMap>

#include <cstdio>

namespace platform {

namespace {

QVariantList elementValues(const QVariantList& list, const QString& rest)
{
    QVariantList values;
    values.reserve(list.size());
    for (const QVariant& element : list) {
        // Missing and null values are left out, so sums, averages and extremes cover only elements
        // that have a value.
        QVariant value = rest.isEmpty() ? element : valueForKeyPath(element, rest);
        if (value.isValid() && !value.isNull())
            values.append(value);
    }
    return values;
}

void appendDistinct(QVariantList& into, const QVariant& value)
{
    // Each check searches the whole result, so the cost grows with the square of the number of
    // distinct values; the first occurrence keeps its place.
    if (!into.contains(value))
        into.append(value);
}

QVariant applyOperator(const QString& op, const QVariantList& list, const QString& rest)
{
    // This counts the elements themselves and ignores the rest of the path, so it can exceed the
    // number of values @avg divides by.
    if (op == QLatin1String("@count"))
        return qint64(list.size());

    if (op == QLatin1String("@sum") || op == QLatin1String("@avg")) {
        const QVariantList values = elementValues(list, rest);
        bool integral = true;
        qint64 integerSum = 0;
        double sum = 0;
        // Both sums run side by side because a later value may turn out not to be integral. The
        // values 1 and 2 sum to the integer 3, 1 and 2.5 to 3.5; the integer sum avoids a double's
        // loss of precision above 2^53.
        for (const QVariant& value : values) {
            integral = integral && isIntegralValue(value);
            integerSum += value.toLongLong();
            sum += value.toDouble();
        }
        if (op == QLatin1String("@sum"))
            return integral ? QVariant(integerSum) : QVariant(sum);
        // The average is a double even for integers, and 0.0 for no values, which also avoids
        // dividing by zero.
        return values.isEmpty() ? QVariant(0.0) : QVariant(sum / double(values.size()));
    }

    if (op == QLatin1String("@min") || op == QLatin1String("@max")) {
        const bool wantMin = op == QLatin1String("@min");
        QVariant best;
        for (const QVariant& value : elementValues(list, rest)) {
            if (!best.isValid()) {
                best = value;
                continue;
            }
            const QPartialOrdering order = QVariant::compare(value, best);
            // Ties and values that can't be ordered keep the earlier best. With no values, the
            // result is an invalid QVariant.
            if ((wantMin && order == QPartialOrdering::Less) || (!wantMin && order == QPartialOrdering::Greater))
                best = value;
        }
        return best;
    }

    if (op == QLatin1String("@unionOfObjects"))
        return elementValues(list, rest);
    if (op == QLatin1String("@distinctUnionOfObjects")) {
        QVariantList result;
        for (const QVariant& value : elementValues(list, rest))
            appendDistinct(result, value);
        return result;
    }
    if (op == QLatin1String("@unionOfArrays") || op == QLatin1String("@distinctUnionOfArrays")
        || op == QLatin1String("@distinctUnionOfSets")) {
        // The set form works just like the distinct array form: [[1, 2], [2, 3]] gives 1, 2, 3,
        // while @unionOfArrays gives 1, 2, 2, 3.
        const bool distinct = op != QLatin1String("@unionOfArrays");
        QVariantList result;
        for (const QVariant& element : list) {
            const QVariant inner = rest.isEmpty() ? element : valueForKeyPath(element, rest);
            for (const QVariant& value : inner.toList()) {
                // Only invalid values are skipped here; unlike in elementValues, typed nulls stay.
                if (!value.isValid())
                    continue;
                if (distinct)
                    appendDistinct(result, value);
                else
                    result.append(value);
            }
        }
        return result;
    }

    std::fprintf(stderr, "Unsupported key-value coding operator %s\n", qPrintable(op));
    return {};
}

} // namespace

bool isCollection(const QVariant& value)
{
    const int type = value.metaType().id();
    return type == QMetaType::QVariantList || type == QMetaType::QStringList;
}

QVariant valueForKey(const QVariant& target, const QString& key)
{
    // This comes before the lookups, so a map entry named "self" can't be reached by key.
    if (key == QLatin1String("self"))
        return target;
    if (Object* object = toObject(target))
        return object->valueForKey(key);
    if (target.metaType().id() == QMetaType::QVariantMap)
        return target.toMap().value(key);
    if (target.metaType().id() == QMetaType::QVariantHash)
        return target.toHash().value(key);
    if (isCollection(target)) {
        const QVariantList list = target.toList();
        QVariantList values;
        values.reserve(list.size());
        for (const QVariant& element : list)
            values.append(valueForKey(element, key));
        return values;
    }
    return {};
}

QVariant valueForKeyPath(const QVariant& target, const QString& keyPath)
{
    const qsizetype dot = keyPath.indexOf(QLatin1Char('.'));
    const QString first = dot < 0 ? keyPath : keyPath.left(dot);
    const QString rest = dot < 0 ? QString() : keyPath.mid(dot + 1);

    if (first.startsWith(QLatin1Char('@')))
        return applyOperator(first, target.toList(), rest);

    const QVariant value = valueForKey(target, first);
    if (rest.isEmpty())
        return value;
    return valueForKeyPath(value, rest);
}

void setValueForKey(const QVariant& target, const QVariant& value, const QString& key)
{
    if (Object* object = toObject(target)) {
        object->setValueForKey(value, key);
        return;
    }
    // A list passes the same value on to each of its elements. Maps have no branch, so a write to
    // one changes nothing.
    if (isCollection(target)) {
        const QVariantList list = target.toList();
        for (const QVariant& element : list)
            setValueForKey(element, value, key);
    }
}

void setValueForKeyPath(const QVariant& target, const QVariant& value, const QString& keyPath)
{
    // The split is at the last dot, since only the final key is written: "a.b.c" reads "a.b" and
    // sets "c" on the result. If that result is a list, its elements are set one by one.
    const qsizetype dot = keyPath.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        setValueForKey(target, value, keyPath);
        return;
    }
    setValueForKey(valueForKeyPath(target, keyPath.left(dot)), value, keyPath.mid(dot + 1));
}

} // namespace platform
