#pragma once

#include "platform/store/EntityMigrationPolicy.h"

// Bookmark files in the current format: each bookmark item's file is read and written back in the current
// bookmark format, keeping its modification date, and the item takes the new file's size. A missing or
// unreadable file is logged; the item migrates all the same.
class CVItemVersion23EntityMigrationPolicy : public platform::EntityMigrationPolicy {
public:
    bool createDestinationInstancesForSourceInstance(platform::ManagedObject* source,
        const platform::EntityMapping& mapping, platform::MigrationManager& manager,
        platform::Error* error) override;
};
