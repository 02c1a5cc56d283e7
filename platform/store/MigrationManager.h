#pragma once

#include "platform/core/Error.h"
#include "platform/core/Object.h"
#include "platform/store/MappingModel.h"
#include "platform/store/ManagedObjectContext.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>

namespace platform {

// Migrates a store file from a source model to a destination model through a mapping model, into a new
// file. The source is only read; on any failure the new file is removed and the source stays as it was.
// Objects keep their primary keys (and the store its UUID and metadata), so object-ID URIs written by the
// program stay valid for every entity that keeps its name. migrationProgress (observable) runs from 0 to 1.
class MigrationManager : public Object {
public:
    MigrationManager(std::shared_ptr<const ManagedObjectModel> sourceModel,
                     std::shared_ptr<const ManagedObjectModel> destinationModel);
    ~MigrationManager() override;

    bool migrateStore(const QString& sourcePath, const QString& sourceType, const QVariantMap& sourceOptions,
                      const MappingModel& mapping, const QString& destinationPath, const QString& destinationType,
                      const QVariantMap& destinationOptions, Error* error = nullptr);

    double migrationProgress() const { return m_progress; }
    // Whether the last migration copied its rows table by table (every entity mapping a plain copy)
    // rather than object by object.
    bool copiedRowsAsTheyAre() const { return m_copiedRows; }
    const ManagedObjectModel& sourceModel() const { return *m_sourceModel; }
    const ManagedObjectModel& destinationModel() const { return *m_destinationModel; }
    ManagedObjectContext* sourceContext() const { return m_sourceContext.get(); }
    ManagedObjectContext* destinationContext() const { return m_destinationContext.get(); }
    const MappingModel* mappingModel() const { return m_mapping; }
    const EntityMapping* currentEntityMapping() const { return m_current; }
    QVariantMap userInfo() const { return m_userInfo; }
    void setUserInfo(const QVariantMap& userInfo) { m_userInfo = userInfo; }

    // Look-ups for policies.
    QList<ManagedObject*> destinationInstancesForEntityMappingNamed(const QString& mappingName,
                                                                    const QList<ManagedObject*>& sourceInstances) const;
    QList<ManagedObject*> sourceInstancesForEntityMappingNamed(const QString& mappingName,
                                                               const QList<ManagedObject*>& destinationInstances) const;
    void associateSourceInstance(ManagedObject* source, ManagedObject* destination, const EntityMapping& mapping);
    // A new destination instance of the mapping's destination entity (keeping the source's primary key).
    ManagedObject* insertDestinationInstance(const EntityMapping& mapping, ManagedObject* source, Error* error = nullptr);

    // The relationship function of mapping models: the destination instances made from sourceInstances
    // (one object or a list) for the relationship of that name. Misuse fails the migration with the
    // reason as the error's description.
    bool destinationInstancesForSourceRelationshipNamed(const QString& name, const QVariant& sourceInstances,
                                                        QVariant* result, Error* error);

    // Evaluates a value expression with $source, $destination, $manager and $entityMapping bound;
    // FUNCTION($manager, ...) calls the manager's functions.
    bool evaluate(const ExpressionPtr& expression, ManagedObject* source, ManagedObject* destination,
                  const EntityMapping& mapping, QVariant* value, Error* error);

    QString className() const override { return QStringLiteral("NSMigrationManager"); }

protected:
    const KeyValueAccessors* accessors() const override;

private:
    bool run(const QString& sourcePath, const QVariantMap& sourceOptions, const MappingModel& mapping,
             const QString& destinationPath, const QVariantMap& destinationOptions, Error* error);
    void setProgress(double progress);
    QList<ManagedObject*> sourceInstances(const EntityMapping& mapping, Error* error);
    // Whether every entity mapping of the step copies its entity's rows as they are (no policy, no
    // predicate, each property from its namesake of the same type and storage, nothing stricter to
    // validate): the rows are then copied table by table instead of object by object.
    bool copiesRowsAsTheyAre(const MappingModel& mapping) const;
    bool copyRows(const MappingModel& mapping, Error* error);
    bool migrateObjects(const MappingModel& mapping, Error* error);
    bool finish(const QVariantMap& sourceMetadata, PersistentStore* destination, Error* error);

    std::shared_ptr<const ManagedObjectModel> m_sourceModel;
    std::shared_ptr<const ManagedObjectModel> m_destinationModel;
    std::shared_ptr<PersistentStoreCoordinator> m_sourceCoordinator;
    std::shared_ptr<PersistentStoreCoordinator> m_destinationCoordinator;
    std::unique_ptr<ManagedObjectContext> m_sourceContext;
    std::unique_ptr<ManagedObjectContext> m_destinationContext;
    const MappingModel* m_mapping = nullptr;
    bool m_copiedRows = false;
    const EntityMapping* m_current = nullptr;
    QHash<QString, QHash<ManagedObject*, QList<ManagedObject*>>> m_forward;
    QHash<QString, QHash<ManagedObject*, QList<ManagedObject*>>> m_backward;
    QHash<QString, QList<ManagedObject*>> m_created;
    QHash<QString, QSet<ManagedObject*>> m_createdSet;
    struct RelationshipResolution {
        const PropertyMapping* mapping = nullptr; // null: no mapping calls the function with that name
        QList<const EntityMapping*> candidates;
    };
    bool resolveRelationship(const EntityMapping& mapping, const QString& name, RelationshipResolution* resolution, Error* error) const;
    QHash<QPair<const EntityMapping*, QString>, RelationshipResolution> m_relationshipResolutions;
    QHash<QString, QSet<qint64>> m_usedKeys;
    QHash<QString, qint64> m_maxKeys;
    QVariantMap m_userInfo;
    double m_progress = 0;
};

} // namespace platform
