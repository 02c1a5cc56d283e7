#pragma once

#include "platform/store/EntityMigrationPolicy.h"

// Encrypted item files in the keyed-archive form: the payload the older model kept in the store
// ("encryptedData") is written into the item's file as a keyed archive with the item's object-ID URI and
// store UUID. A file that is already a keyed archive stays as it is; one that does not read as a
// property-list dictionary is never overwritten: the archive goes beside it under a unique name, which the
// item then names.
class CVEncryptedItemEntityMigrationPolicy : public platform::EntityMigrationPolicy {
public:
    bool createDestinationInstancesForSourceInstance(platform::ManagedObject* source,
        const platform::EntityMapping& mapping, platform::MigrationManager& manager,
        platform::Error* error) override;
};
