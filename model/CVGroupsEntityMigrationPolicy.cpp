/*
 * Reconnects migrated groups with migrated notes in the relationship pass, which relies on the
 * "NoteToNote" mapping having made its instances by then.
 */
#include "model/CVGroupsEntityMigrationPolicy.h"

#include "platform/store/ManagedObject.h"
#include "platform/store/MigrationManager.h"

bool CVGroupsEntityMigrationPolicy::createRelationshipsForDestinationInstance(
    platform::ManagedObject* destination, const platform::EntityMapping& mapping,
    platform::MigrationManager& manager, platform::Error* error)
{
    if (!platform::EntityMigrationPolicy::createRelationshipsForDestinationInstance(
            destination, mapping, manager, error))
        return false;
    // value(0) gives null for an empty list, so a destination without a source is tested below
    // instead of indexing out of range.
    platform::ManagedObject* source
        = manager.sourceInstancesForEntityMappingNamed(mapping.name, { destination }).value(0);
    const QString items = QStringLiteral("items");
    // Entities without an items relationship on both sides keep just the default relationships,
    // and that counts as success.
    if (!source || !source->entity()->relationshipNamed(items)
        || !destination->entity()->relationshipNamed(items))
        return true;
    QList<platform::ManagedObject*> notes;
    for (platform::ManagedObject* item : source->objectsForKey(items)) {
        if (item->valueForKey(QStringLiteral("itemType")).toInt() == 1)
            notes << item;
    }
    const QList<platform::ManagedObject*> made
        = manager.destinationInstancesForEntityMappingNamed(QStringLiteral("NoteToNote"), notes);
    if (!made.isEmpty())
        destination->addObjects(made, items);
    return true;
}
