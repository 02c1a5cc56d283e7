/*
 * Extends the groups migration by one attribute: once the base class has made the destination
 * group, its identifier is copied over as a link identifier.
 */
#include "model/CVGroupVersion23EntityMigrationPolicy.h"

#include "platform/store/ManagedObject.h"
#include "platform/store/MigrationManager.h"

bool CVGroupVersion23EntityMigrationPolicy::createDestinationInstancesForSourceInstance(
    platform::ManagedObject* source, const platform::EntityMapping& mapping,
    platform::MigrationManager& manager, platform::Error* error)
{
    // The base call comes first, since the lookup below finds only destinations that already
    // exist.
    if (!CVGroupsEntityMigrationPolicy::createDestinationInstancesForSourceInstance(
            source, mapping, manager, error))
        return false;
    for (platform::ManagedObject* destination :
        manager.destinationInstancesForEntityMappingNamed(mapping.name, { source }))
        destination->setValueForKey(
            source->valueForKey(QStringLiteral("identifier")), QStringLiteral("linkIdentifier"));
    return true;
}
