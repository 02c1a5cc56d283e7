#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QVariantList>

namespace platform {
class ManagedObject;
class ManagedObjectContext;
}

// Object-store utilities. They must be called on the thread that uses the objects' context.
namespace HSExtensions {

// The string form of the object's ID URI: the program's key for a model object wherever one is
// remembered outside the store (open tabs, last viewed items, print jobs). Empty for no object.
QString URIRepresentationString(const platform::ManagedObject* object);

// Deletes every object of the collection from context (a value list holds platform::Object*; other
// values are passed over).
void deleteObjects(platform::ManagedObjectContext& context, const QList<platform::ManagedObject*>& objects);
void deleteObjects(platform::ManagedObjectContext& context, const QSet<platform::ManagedObject*>& objects);
void deleteObjects(platform::ManagedObjectContext& context, const QVariantList& objects);

} // namespace HSExtensions
