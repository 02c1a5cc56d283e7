#pragma once

#include "platform/core/Error.h"
#include "platform/store/EntityMapping.h"

#include <QString>

#include <functional>
#include <memory>

namespace platform {

class ManagedObject;
class MigrationManager;

// What a migration does for the instances of one entity mapping. The default creates one destination
// instance per source instance with the attribute mappings applied, and sets the relationships from the
// relationship mappings; subclasses (named by the mapping's "policy") call the default and then rewrite.
// A false answer with an error fails the whole migration.
class EntityMigrationPolicy {
public:
    virtual ~EntityMigrationPolicy() = default;

    virtual bool beginEntityMapping(const EntityMapping& mapping, MigrationManager& manager, Error* error);
    virtual bool createDestinationInstancesForSourceInstance(ManagedObject* source, const EntityMapping& mapping,
                                                             MigrationManager& manager, Error* error);
    virtual bool endInstanceCreationForEntityMapping(const EntityMapping& mapping, MigrationManager& manager, Error* error);
    virtual bool createRelationshipsForDestinationInstance(ManagedObject* destination, const EntityMapping& mapping,
                                                           MigrationManager& manager, Error* error);
    virtual bool endRelationshipCreationForEntityMapping(const EntityMapping& mapping, MigrationManager& manager, Error* error);
    virtual bool endEntityMapping(const EntityMapping& mapping, MigrationManager& manager, Error* error);

    using Factory = std::function<std::unique_ptr<EntityMigrationPolicy>()>;
    static void registerPolicy(const QString& className, Factory factory);
    template <class T>
    static void registerPolicy(const QString& className)
    {
        registerPolicy(className, [] { return std::unique_ptr<EntityMigrationPolicy>(new T); });
    }
    // The registered policy, the default one for an empty name, null for an unknown name.
    static std::unique_ptr<EntityMigrationPolicy> create(const QString& className);
};

} // namespace platform
