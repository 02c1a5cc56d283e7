#pragma once

#include "model/CVGroupsEntityMigrationPolicy.h"

// Groups gain link identifiers: a destination group's "linkIdentifier" is its source group's "identifier".
// Relationships as the groups policy makes them.
class CVGroupVersion23EntityMigrationPolicy : public CVGroupsEntityMigrationPolicy {
public:
    bool createDestinationInstancesForSourceInstance(platform::ManagedObject* source,
        const platform::EntityMapping& mapping, platform::MigrationManager& manager,
        platform::Error* error) override;
};
