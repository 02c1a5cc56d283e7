/*
 * Lets the base policy create the destination rules, then rewrites the key string on those whose
 * whole key is "dateImported".
 */
#include "model/CVRuleValueDateAddedEntityMigrationPolicy.h"

#include "platform/store/ManagedObject.h"
#include "platform/store/MigrationManager.h"

bool CVRuleValueDateAddedEntityMigrationPolicy::createDestinationInstancesForSourceInstance(
    platform::ManagedObject* source, const platform::EntityMapping& mapping,
    platform::MigrationManager& manager, platform::Error* error)
{
    if (!platform::EntityMigrationPolicy::createDestinationInstancesForSourceInstance(
            source, mapping, manager, error))
        return false;
    const QString key = QStringLiteral("keyString");
    // The destinations exist only after the base step above has succeeded; rules with another key
    // keep it as copied, which makes the rename harmless to them.
    for (platform::ManagedObject* destination :
        manager.destinationInstancesForEntityMappingNamed(mapping.name, { source })) {
        if (destination->valueForKey(key).toString() == QLatin1String("dateImported"))
            destination->setValueForKey(QStringLiteral("dateAdded"), key);
    }
    return true;
}
