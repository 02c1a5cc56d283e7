#pragma once

#include <QSet>

// Small set utilities. No state; safe from any thread.
namespace HSExtensions {

// The members of objects (pointers) that are instances of Kind or of a class derived from it.
template <class Kind, class T>
QSet<T*> objectsOfKindOfClass(const QSet<T*>& objects)
{
    QSet<T*> result;
    for (T* object : objects) {
        if (dynamic_cast<const Kind*>(object))
            result.insert(object);
    }
    return result;
}

} // namespace HSExtensions
