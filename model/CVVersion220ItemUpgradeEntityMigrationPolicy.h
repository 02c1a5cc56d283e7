#pragma once

#include "platform/store/EntityMigrationPolicy.h"

// Items gain link identifiers (their "identifier"), and documents whose file is a web page become web pages
// (item type 7); one not in a folder moves from Documents into Web Pages under a unique name, its "filename"
// and "absoluteFilename" following it. A failed move fails the step.
class CVVersion220ItemUpgradeEntityMigrationPolicy : public platform::EntityMigrationPolicy {
public:
    bool createDestinationInstancesForSourceInstance(platform::ManagedObject* source,
        const platform::EntityMapping& mapping, platform::MigrationManager& manager,
        platform::Error* error) override;
};
