#pragma once

#include <QString>
#include <QVariant>

namespace platform {

// Key-value coding over any value: an Object* answers through its accessors, a QVariantMap by its
// entries, and a list answers the list of its elements' values (setting on a list sets every element).
// Key paths take the collection operators @count, @sum, @avg, @min, @max, @unionOfObjects,
// @distinctUnionOfObjects, @unionOfArrays, @distinctUnionOfArrays, @distinctUnionOfSets, and "self".
QVariant valueForKey(const QVariant& target, const QString& key);
QVariant valueForKeyPath(const QVariant& target, const QString& keyPath);
void setValueForKey(const QVariant& target, const QVariant& value, const QString& key);
void setValueForKeyPath(const QVariant& target, const QVariant& value, const QString& keyPath);

// Whether value is a list (QVariantList or QStringList) for key-value coding's purposes.
bool isCollection(const QVariant& value);

} // namespace platform
