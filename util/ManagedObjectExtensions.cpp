/*
 * Derives string keys from model objects and deletes collections of them. The three deletion
 * overloads differ only in how they reach the object pointers; each skips null ones and hands the
 * rest to the context one at a time.
 */
#include "util/ManagedObjectExtensions.h"

#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"

namespace HSExtensions {

QString URIRepresentationString(const platform::ManagedObject* object)
{
    return object ? object->objectID().URIRepresentationString() : QString();
}

void deleteObjects(platform::ManagedObjectContext& context, const QList<platform::ManagedObject*>& objects)
{
    for (platform::ManagedObject* object : objects) {
        if (object)
            context.deleteObject(object);
    }
}

void deleteObjects(platform::ManagedObjectContext& context, const QSet<platform::ManagedObject*>& objects)
{
    for (platform::ManagedObject* object : objects) {
        if (object)
            context.deleteObject(object);
    }
}

void deleteObjects(platform::ManagedObjectContext& context, const QVariantList& objects)
{
    for (const QVariant& value : objects) {
        // The cast gives null for a null pointer and for an object of another class, so neither
        // reaches the context.
        if (auto* object = dynamic_cast<platform::ManagedObject*>(platform::toObject(value)))
            context.deleteObject(object);
    }
}

} // namespace HSExtensions
