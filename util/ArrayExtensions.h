#pragma once

#include <QList>

// Small list utilities. No state; safe from any thread.
namespace HSExtensions {

// The element at index 0; a default value (nil, an invalid QVariant) for an empty list.
template <class T>
T firstObject(const QList<T>& array)
{
    return array.isEmpty() ? T {} : array.first();
}

// The elements of array in their order, without every element equal to one of other's (each
// occurrence goes).
template <class T>
QList<T> arrayByRemovingObjectsFromArray(const QList<T>& array, const QList<T>& other)
{
    QList<T> result;
    result.reserve(array.size());
    for (const T& element : array) {
        if (!other.contains(element))
            result.append(element);
    }
    return result;
}

} // namespace HSExtensions
