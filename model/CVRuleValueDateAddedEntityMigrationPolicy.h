#pragma once

#include "platform/store/EntityMigrationPolicy.h"

// Rule key rename: a rule on "dateImported" becomes one on "dateAdded".
class CVRuleValueDateAddedEntityMigrationPolicy : public platform::EntityMigrationPolicy {
public:
    bool createDestinationInstancesForSourceInstance(platform::ManagedObject* source,
        const platform::EntityMapping& mapping, platform::MigrationManager& manager,
        platform::Error* error) override;
};
