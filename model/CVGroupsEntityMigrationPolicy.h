#pragma once

#include "platform/store/EntityMigrationPolicy.h"

// Puts notes back into their groups: after the default relationships of a destination group, the notes among
// its source group's items (item type 1) are added as the instances the "NoteToNote" mapping made of them.
class CVGroupsEntityMigrationPolicy : public platform::EntityMigrationPolicy {
public:
    bool createRelationshipsForDestinationInstance(platform::ManagedObject* destination,
        const platform::EntityMapping& mapping, platform::MigrationManager& manager,
        platform::Error* error) override;
};
