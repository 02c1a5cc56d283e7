#include "model/CVLibrary.h"

#include "model/CVLibraryConstants.h"
#include "model/CVLibraryManager.h"
#include "platform/core/Format.h"
#include "platform/core/PropertyList.h"
#include "platform/store/ManagedObjectContext.h"
#include "util/LogLine.h"

#include <QUrl>

CVLibrary::CVLibrary() = default;
CVLibrary::~CVLibrary() = default;

QString CVLibrary::defaultIdentifier() const
{
    return CVLibraryIdentifier;
}

bool CVLibrary::canDeleteForSync() const
{
    return false;
}

QList<platform::ManagedObject*> CVLibrary::selectedGroups() const
{
    return selectedObjects(CVSelectedGroupsMetadataKey);
}

QList<platform::ManagedObject*> CVLibrary::selectedItems() const
{
    return selectedObjects(CVSelectedItemsMetadataKey);
}

void CVLibrary::setSelectedGroups(const QList<platform::ManagedObject*>& groups)
{
    setSelectedObjects(groups, CVSelectedGroupsMetadataKey, QStringLiteral("Unable to save selected groups to %@"));
}

void CVLibrary::setSelectedItems(const QList<platform::ManagedObject*>& items)
{
    setSelectedObjects(items, CVSelectedItemsMetadataKey, QStringLiteral("Unable to save selected items to %@"));
}

QList<platform::ManagedObject*> CVLibrary::selectedObjects(const QString& key) const
{
    QList<platform::ManagedObject*> result;
    platform::ManagedObjectContext* context = managedObjectContext();
    if (!context || !context->persistentStoreCoordinator())
        return result;
    const QString path = CVLibraryManager::sharedManager().libraryLastViewedFilePath();
    const QVariantMap stored = platform::PropertyList::fromFile(path).toMap();
    for (const QVariant& entry : stored.value(key).toList()) {
        if (entry.typeId() != QMetaType::QString)
            continue;
        const QUrl uri(entry.toString());
        if (!uri.isValid())
            continue;
        const platform::ManagedObjectID id = context->persistentStoreCoordinator()->managedObjectIDForURIRepresentation(uri);
        if (id.isNull())
            continue;
        if (platform::ManagedObject* object = context->objectRegisteredForID(id); object && !object->isDeleted())
            result.append(object);
    }
    return result;
}

void CVLibrary::setSelectedObjects(const QList<platform::ManagedObject*>& objects, const QString& key,
                                   const QString& failureTemplate)
{
    QVariantList uris;
    for (const platform::ManagedObject* object : objects)
        if (object)
            uris.append(object->objectID().URIRepresentationString());
    const QString path = CVLibraryManager::sharedManager().libraryLastViewedFilePath();
    if (path.isEmpty())
        return;
    QVariantMap stored = platform::PropertyList::fromFile(path).toMap();
    stored.insert(key, uris);
    // Written atomically, so a crash mid-write never leaves a truncated selection file.
    if (!platform::PropertyList::writeToFile(stored, path, platform::PropertyListFormat::Xml, true))
        util::logLine(platform::formatString(failureTemplate, path));
}
