#pragma once

#include "platform/core/Object.h"

#include <QSet>
#include <QVariantList>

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

// The same for objects as they travel in values (the inserted and updated objects of a change
// notification): the elements holding a platform::Object* of kind Kind, in their order.
template <class Kind>
QVariantList objectsOfKindOfClass(const QVariantList& objects)
{
    QVariantList result;
    for (const QVariant& value : objects) {
        if (dynamic_cast<const Kind*>(platform::toObject(value)))
            result.append(value);
    }
    return result;
}

} // namespace HSExtensions
