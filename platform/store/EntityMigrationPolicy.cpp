/*
 * Carries out the default migration steps for one entity mapping and makes policies from
 * registered class names. Instances are created, given their attributes and paired with their
 * source through the manager; the relationship step finds the source again through that pairing,
 * so it has to run after creation. The remaining steps only answer true and are there for
 * subclasses to override.
 */
#include "platform/store/EntityMigrationPolicy.h"

#include "platform/store/ManagedObject.h"
#include "platform/store/MigrationManager.h"

#include <QHash>

#include <mutex>

namespace platform {

namespace {
struct Registry {
    std::mutex mutex;
    QHash<QString, EntityMigrationPolicy::Factory> factories;
};

Registry& registry()
{
    // A local static is built on first use, so policies can be registered even from static
    // initialisers in other source files.
    static Registry instance;
    return instance;
}
} // namespace

void EntityMigrationPolicy::registerPolicy(const QString& className, Factory factory)
{
    std::lock_guard lock(registry().mutex);
    // Registering a name again replaces its earlier factory.
    registry().factories.insert(className, std::move(factory));
}

std::unique_ptr<EntityMigrationPolicy> EntityMigrationPolicy::create(const QString& className)
{
    if (className.isEmpty())
        return std::make_unique<EntityMigrationPolicy>();
    Factory factory;
    {
        // The factory is copied under the lock but called after it is released. A factory that
        // itself registers or creates a policy would otherwise deadlock on this non-recursive
        // mutex.
        std::lock_guard lock(registry().mutex);
        factory = registry().factories.value(className);
    }
    return factory ? factory() : nullptr;
}

bool EntityMigrationPolicy::beginEntityMapping(const EntityMapping&, MigrationManager&, Error*)
{
    return true;
}

bool EntityMigrationPolicy::createDestinationInstancesForSourceInstance(ManagedObject* source, const EntityMapping& mapping,
                                                                        MigrationManager& manager, Error* error)
{
    // Having nothing to create counts as success, so the migration goes on.
    if (mapping.type == EntityMapping::Type::Remove || mapping.destinationEntityName.isEmpty())
        return true;
    ManagedObject* destination = manager.insertDestinationInstance(mapping, source, error);
    if (!destination)
        return false;
    for (const PropertyMapping& attribute : mapping.attributeMappings) {
        if (!attribute.valueExpression)
            continue;
        QVariant value;
        // A plain "$source.<key>" is read directly without the evaluator. That needs a source, so
        // with a null one the expression is evaluated instead.
        if (!attribute.sourceKey.isEmpty() && source)
            value = source->valueForKey(attribute.sourceKey);
        else if (!manager.evaluate(attribute.valueExpression, source, destination, mapping, &value, error))
            return false;
        destination->setValueForKey(value, attribute.name);
    }
    // The pairing is recorded only once the attributes are set; a failed evaluation above returns
    // before it.
    manager.associateSourceInstance(source, destination, mapping);
    return true;
}

bool EntityMigrationPolicy::endInstanceCreationForEntityMapping(const EntityMapping&, MigrationManager&, Error*)
{
    return true;
}

bool EntityMigrationPolicy::createRelationshipsForDestinationInstance(ManagedObject* destination, const EntityMapping& mapping,
                                                                      MigrationManager& manager, Error* error)
{
    const QList<ManagedObject*> sources = manager.sourceInstancesForEntityMappingNamed(mapping.name, {destination});
    // value(0) gives null when no source is paired with this destination, and the expressions are
    // then evaluated with a null source.
    ManagedObject* source = sources.value(0);
    for (const PropertyMapping& relationship : mapping.relationshipMappings) {
        if (!relationship.valueExpression)
            continue;
        const RelationshipDescription* description = destination->entity()->relationshipNamed(relationship.name);
        // A name that is not a relationship of the destination entity is skipped without an error.
        if (!description)
            continue;
        QVariant value;
        if (!manager.evaluate(relationship.valueExpression, source, destination, mapping, &value, error))
            return false;
        // The result is brought to list form first: a single object becomes a list of one, an
        // invalid value an empty list. A to-many relationship takes the whole list; a to-one takes
        // the first element, or an invalid QVariant if there is none.
        QVariantList list = value.metaType().id() == QMetaType::QVariantList ? value.toList()
                            : (value.isValid() ? QVariantList{value} : QVariantList());
        if (description->isToMany())
            destination->setValueForKey(list, relationship.name);
        else
            destination->setValueForKey(list.value(0), relationship.name);
    }
    return true;
}

bool EntityMigrationPolicy::endRelationshipCreationForEntityMapping(const EntityMapping&, MigrationManager&, Error*)
{
    return true;
}

bool EntityMigrationPolicy::endEntityMapping(const EntityMapping&, MigrationManager&, Error*)
{
    return true;
}

} // namespace platform
