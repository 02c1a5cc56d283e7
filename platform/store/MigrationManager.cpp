#include "platform/store/MigrationManager.h"

#include "platform/core/Accessors.h"
#include "platform/store/EntityMigrationPolicy.h"
#include "platform/store/StoreError.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace platform {

namespace {
Error migrationError(const QString& description, const QString& reason = {})
{
    return StoreError::make(StoreError::Migration, description, reason);
}

// The reasons of misused mapping functions, as the exceptions of the store would carry them.
Error invalidArgument(const QString& reason)
{
    Error error = StoreError::make(StoreError::Migration, reason);
    error.setUserInfoValue(QStringLiteral("NSExceptionName"), QStringLiteral("NSInvalidArgumentException"));
    return error;
}

void removeStoreFiles(const QString& path)
{
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
        QFile::remove(path + suffix);
}
} // namespace

MigrationManager::MigrationManager(std::shared_ptr<const ManagedObjectModel> sourceModel,
                                   std::shared_ptr<const ManagedObjectModel> destinationModel)
    : m_sourceModel(std::move(sourceModel))
    , m_destinationModel(std::move(destinationModel))
{
}

MigrationManager::~MigrationManager()
{
    m_sourceContext.reset();
    m_destinationContext.reset();
}

const KeyValueAccessors* MigrationManager::accessors() const
{
    static const Accessors<MigrationManager> table = Accessors<MigrationManager>(Object::accessors())
                                                         .property(QStringLiteral("migrationProgress"), &MigrationManager::migrationProgress);
    return &table;
}

void MigrationManager::setProgress(double progress)
{
    progress = qBound(0.0, progress, 1.0);
    if (qFuzzyCompare(progress + 1, m_progress + 1))
        return;
    willChangeValueForKey(QStringLiteral("migrationProgress"));
    m_progress = progress;
    didChangeValueForKey(QStringLiteral("migrationProgress"));
}

bool MigrationManager::migrateStore(const QString& sourcePath, const QString& sourceType, const QVariantMap& sourceOptions,
                                    const MappingModel& mapping, const QString& destinationPath, const QString& destinationType,
                                    const QVariantMap& destinationOptions, Error* error)
{
    if (sourceType != PersistentStoreCoordinator::SQLiteStoreType || destinationType != PersistentStoreCoordinator::SQLiteStoreType) {
        setError(error, StoreError::make(StoreError::PersistentStoreInvalidType, QStringLiteral("Only SQLite stores can be migrated.")));
        return false;
    }
    if (QFileInfo::exists(destinationPath)) {
        Error failure = StoreError::make(StoreError::MigrationManagerDestinationStore,
                                         QStringLiteral("A file is already in the way of the migrated store."));
        failure.setFilePath(destinationPath);
        setError(error, failure);
        return false;
    }
    m_forward.clear();
    m_backward.clear();
    m_created.clear();
    m_createdSet.clear();
    m_relationshipResolutions.clear();
    m_usedKeys.clear();
    m_maxKeys.clear();
    m_progress = 0;
    const bool ok = run(sourcePath, sourceOptions, mapping, destinationPath, destinationOptions, error);
    m_current = nullptr;
    m_mapping = nullptr;
    m_forward.clear();
    m_backward.clear();
    m_created.clear();
    m_createdSet.clear();
    m_relationshipResolutions.clear();
    m_sourceContext.reset();
    m_destinationContext.reset();
    m_sourceCoordinator.reset();
    m_destinationCoordinator.reset();
    if (!ok)
        removeStoreFiles(destinationPath);
    else
        setProgress(1.0);
    return ok;
}

QList<ManagedObject*> MigrationManager::sourceInstances(const EntityMapping& mapping, Error* error)
{
    if (mapping.type == EntityMapping::Type::Add || mapping.sourceEntityName.isEmpty())
        return {};
    FetchRequest request(mapping.sourceEntityName);
    request.setIncludesSubentities(mapping.includesSubentities);
    if (!mapping.sourcePredicateFormat.isEmpty()) {
        PredicatePtr predicate = Predicate::predicateWithFormat(mapping.sourcePredicateFormat, {}, error);
        if (!predicate)
            return {};
        request.setPredicate(predicate);
    }
    request.setSortDescriptors({});
    QList<ManagedObject*> objects = m_sourceContext->executeFetchRequest(request, error);
    std::sort(objects.begin(), objects.end(),
              [](ManagedObject* a, ManagedObject* b) { return a->objectID().primaryKey() < b->objectID().primaryKey(); });
    return objects;
}

bool MigrationManager::run(const QString& sourcePath, const QVariantMap& sourceOptions, const MappingModel& mapping,
                           const QString& destinationPath, const QVariantMap& destinationOptions, Error* error)
{
    m_mapping = &mapping;
    m_sourceCoordinator = std::make_shared<PersistentStoreCoordinator>(m_sourceModel);
    QVariantMap readOptions = sourceOptions;
    readOptions.insert(PersistentStoreCoordinator::ReadOnlyOption, true);
    // The source is read by many small statements: holding its shared lock for the whole migration spares
    // each of them taking and dropping the lock (and checking the file) again.
    QVariantMap pragmas = readOptions.value(PersistentStoreCoordinator::SQLitePragmasOption).toMap();
    pragmas.insert(QStringLiteral("locking_mode"), QStringLiteral("EXCLUSIVE"));
    readOptions.insert(PersistentStoreCoordinator::SQLitePragmasOption, pragmas);
    readOptions.remove(PersistentStoreCoordinator::MigratePersistentStoresAutomaticallyOption);
    Error sourceError;
    PersistentStore* source = m_sourceCoordinator->addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, sourcePath,
                                                                      readOptions, &sourceError);
    if (!source) {
        Error failure = StoreError::make(StoreError::MigrationManagerSourceStore, QStringLiteral("The store to migrate could not be opened."),
                                         sourceError.localizedDescription());
        failure.setUnderlyingError(sourceError);
        failure.setFilePath(sourcePath);
        setError(error, failure);
        return false;
    }
    const QVariantMap sourceMetadata = m_sourceCoordinator->metadataForPersistentStore(source);
    m_destinationCoordinator = std::make_shared<PersistentStoreCoordinator>(m_destinationModel);
    QVariantMap writeOptions = destinationOptions;
    writeOptions.remove(PersistentStoreCoordinator::MigratePersistentStoresAutomaticallyOption);
    writeOptions.remove(PersistentStoreCoordinator::ReadOnlyOption);
    writeOptions.insert(PersistentStoreCoordinator::StoreUUIDOnCreationOption, source->identifier());
    PersistentStore* destination = m_destinationCoordinator->addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {},
                                                                                destinationPath, writeOptions, error);
    if (!destination)
        return false;
    m_sourceContext = std::make_unique<ManagedObjectContext>(m_sourceCoordinator);
    m_destinationContext = std::make_unique<ManagedObjectContext>(m_destinationCoordinator);
    // Instances are copied as plain objects: an entity's class may build related objects when inserted
    // or read files when fetched, which a copy of the store must not do.
    m_sourceContext->setUsesEntityClasses(false);
    m_destinationContext->setUsesEntityClasses(false);

    QHash<QString, std::shared_ptr<EntityMigrationPolicy>> policies;
    QHash<QString, QList<ManagedObject*>> instances;
    qint64 total = 0;
    for (const EntityMapping& entityMapping : mapping.entityMappings()) {
        std::unique_ptr<EntityMigrationPolicy> policy = EntityMigrationPolicy::create(entityMapping.entityMigrationPolicyClassName);
        if (!policy) {
            setError(error, migrationError(QStringLiteral("The migration could not be performed."),
                                           QStringLiteral("The entity migration policy \"%1\" of \"%2\" is not known.")
                                               .arg(entityMapping.entityMigrationPolicyClassName, entityMapping.name)));
            return false;
        }
        policies.insert(entityMapping.name, std::move(policy));
        Error fetchError;
        instances.insert(entityMapping.name, sourceInstances(entityMapping, &fetchError));
        if (!fetchError.isNull()) {
            setError(error, fetchError);
            return false;
        }
        total += instances.value(entityMapping.name).size();
    }
    const double steps = double(qMax<qint64>(1, total * 2));
    qint64 done = 0;

    for (const EntityMapping& entityMapping : mapping.entityMappings()) {
        m_current = &entityMapping;
        EntityMigrationPolicy& policy = *policies.value(entityMapping.name);
        if (!policy.beginEntityMapping(entityMapping, *this, error))
            return false;
        for (ManagedObject* object : instances.value(entityMapping.name)) {
            Error failure;
            if (!policy.createDestinationInstancesForSourceInstance(object, entityMapping, *this, &failure)) {
                setError(error, failure.isNull() ? migrationError(QStringLiteral("The migration could not be performed.")) : failure);
                return false;
            }
            setProgress(double(++done) / steps);
        }
        if (!policy.endInstanceCreationForEntityMapping(entityMapping, *this, error))
            return false;
    }
    for (const EntityMapping& entityMapping : mapping.entityMappings()) {
        m_current = &entityMapping;
        EntityMigrationPolicy& policy = *policies.value(entityMapping.name);
        for (ManagedObject* object : m_created.value(entityMapping.name)) {
            Error failure;
            if (!policy.createRelationshipsForDestinationInstance(object, entityMapping, *this, &failure)) {
                setError(error, failure.isNull() ? migrationError(QStringLiteral("The migration could not be performed.")) : failure);
                return false;
            }
        }
        done += instances.value(entityMapping.name).size();
        setProgress(double(done) / steps);
        if (!policy.endRelationshipCreationForEntityMapping(entityMapping, *this, error)
            || !policy.endEntityMapping(entityMapping, *this, error))
            return false;
    }
    m_current = nullptr;

    for (auto it = m_maxKeys.constBegin(); it != m_maxKeys.constEnd(); ++it) {
        const EntityDescription* root = m_destinationModel->entityNamed(it.key());
        if (root && !m_destinationCoordinator->reservePrimaryKeys(root, it.value(), error))
            return false;
    }
    QVariantMap metadata = sourceMetadata;
    for (const QString& key : {PersistentStoreCoordinator::StoreUUIDKey, PersistentStoreCoordinator::StoreTypeKey,
                               PersistentStoreCoordinator::StoreModelVersionHashesKey,
                               PersistentStoreCoordinator::StoreModelVersionIdentifiersKey})
        metadata.insert(key, m_destinationCoordinator->metadataForPersistentStore(destination).value(key));
    m_destinationCoordinator->setMetadata(metadata, destination);
    Error saveError;
    if (!m_destinationContext->save(&saveError)) {
        Error failure = migrationError(QStringLiteral("The migrated store could not be saved."), saveError.localizedDescription());
        failure.setUnderlyingError(saveError);
        setError(error, failure);
        return false;
    }
    return true;
}

ManagedObject* MigrationManager::insertDestinationInstance(const EntityMapping& mapping, ManagedObject* source, Error* error)
{
    ManagedObject* destination = m_destinationContext->insertNewObjectForEntityForName(mapping.destinationEntityName, error);
    if (!destination)
        return nullptr;
    if (source && source->entity()->rootEntity()->name() == destination->entity()->rootEntity()->name()) {
        const QString root = destination->entity()->rootEntity()->name();
        const qint64 key = source->objectID().primaryKey();
        if (key > 0 && !m_usedKeys[root].contains(key) && m_destinationContext->assignPrimaryKey(destination, key)) {
            m_usedKeys[root].insert(key);
            m_maxKeys[root] = qMax(m_maxKeys.value(root), key);
        }
    }
    return destination;
}

void MigrationManager::associateSourceInstance(ManagedObject* source, ManagedObject* destination, const EntityMapping& mapping)
{
    if (!destination)
        return;
    if (source) {
        QList<ManagedObject*>& forward = m_forward[mapping.name][source];
        if (!forward.contains(destination))
            forward << destination;
        QList<ManagedObject*>& backward = m_backward[mapping.name][destination];
        if (!backward.contains(source))
            backward << source;
    }
    // Kept in order of creation; the set answers "already there" without walking the list.
    if (!m_createdSet[mapping.name].contains(destination)) {
        m_createdSet[mapping.name].insert(destination);
        m_created[mapping.name] << destination;
    }
}

QList<ManagedObject*> MigrationManager::destinationInstancesForEntityMappingNamed(const QString& mappingName,
                                                                                 const QList<ManagedObject*>& sourceInstances) const
{
    QList<ManagedObject*> result;
    const auto table = m_forward.constFind(mappingName);
    if (table == m_forward.constEnd())
        return result;
    for (ManagedObject* source : sourceInstances) {
        const auto made = table->constFind(source);
        if (made != table->constEnd())
            result += *made;
    }
    return result;
}

QList<ManagedObject*> MigrationManager::sourceInstancesForEntityMappingNamed(const QString& mappingName,
                                                                            const QList<ManagedObject*>& destinationInstances) const
{
    QList<ManagedObject*> result;
    const auto table = m_backward.constFind(mappingName);
    if (table == m_backward.constEnd())
        return result;
    for (ManagedObject* destination : destinationInstances) {
        const auto made = table->constFind(destination);
        if (made != table->constEnd())
            result += *made;
    }
    return result;
}

bool MigrationManager::resolveRelationship(const EntityMapping& mapping, const QString& name, RelationshipResolution* resolution,
                                           Error* error) const
{
    const EntityDescription* sourceEntity = m_sourceModel->entityNamed(mapping.sourceEntityName);
    const EntityDescription* destinationEntity = m_destinationModel->entityNamed(mapping.destinationEntityName);
    if (name.isEmpty()) {
        setError(error, invalidArgument(QStringLiteral("Property mapping in %1 missing required source relationship name argument to "
                                                       "destinationInstancesForSourceRelationshipNamed:sourceInstances:")
                                            .arg(mapping.name)));
        return false;
    }
    const RelationshipDescription* sourceRelationship = sourceEntity ? sourceEntity->relationshipNamed(name) : nullptr;
    if (!sourceRelationship) {
        setError(error, invalidArgument(QStringLiteral("Can't find relationship for name (%1) for entity (%2) in source model.")
                                            .arg(name, mapping.sourceEntityName)));
        return false;
    }
    const PropertyMapping* found = nullptr;
    for (const PropertyMapping& property : mapping.relationshipMappings) {
        const ExpressionPtr& expression = property.valueExpression;
        if (!expression || expression->expressionType() != Expression::Type::Function
            || expression->function() != MappingModel::DestinationInstancesFunction || expression->arguments().size() != 3)
            continue;
        const ExpressionPtr& first = expression->arguments().at(1);
        if (first->expressionType() != Expression::Type::ConstantValue || first->constantValue().toString() != name)
            continue;
        if (found) {
            setError(error, invalidArgument(QStringLiteral("More than one property mapping (%1, %2) in %3 calls "
                                                           "destinationInstancesForSourceRelationshipNamed:sourceInstances: with the same "
                                                           "source relationship name %4, can't determine the correct destination relationship")
                                                .arg(found->name, property.name, mapping.name, name)));
            return false;
        }
        found = &property;
    }
    resolution->mapping = found;
    if (!found)
        return true;
    const RelationshipDescription* destinationRelationship =
        destinationEntity ? destinationEntity->relationshipNamed(found->name) : nullptr;
    if (!destinationRelationship) {
        setError(error, invalidArgument(QStringLiteral("Can't find relationship for name (%1) for entity (%2) in destination model.")
                                            .arg(found->name, mapping.destinationEntityName)));
        return false;
    }
    QList<const EntityMapping*>& candidates = resolution->candidates;
    for (const EntityMapping& each : m_mapping->entityMappings()) {
        const EntityDescription* eachSource = m_sourceModel->entityNamed(each.sourceEntityName);
        const EntityDescription* eachDestination = m_destinationModel->entityNamed(each.destinationEntityName);
        if (eachSource && eachDestination && eachSource->isKindOfEntity(sourceRelationship->destinationEntity())
            && eachDestination->isKindOfEntity(destinationRelationship->destinationEntity()))
            candidates << &each;
    }
    return true;
}

bool MigrationManager::destinationInstancesForSourceRelationshipNamed(const QString& name, const QVariant& sourceInstances,
                                                                      QVariant* result, Error* error)
{
    *result = QVariant();
    const EntityMapping* mapping = m_current;
    if (!mapping) {
        setError(error, invalidArgument(QStringLiteral("No entity mapping is being migrated.")));
        return false;
    }
    // What a relationship name resolves to within an entity mapping is the same for every instance:
    // resolved once per migration.
    const auto cacheKey = qMakePair(mapping, name);
    auto cached = m_relationshipResolutions.constFind(cacheKey);
    if (cached == m_relationshipResolutions.constEnd()) {
        RelationshipResolution resolution;
        if (!resolveRelationship(*mapping, name, &resolution, error))
            return false;
        cached = m_relationshipResolutions.insert(cacheKey, resolution);
    }
    const PropertyMapping* found = cached->mapping;
    if (!found)
        return true;
    const QList<const EntityMapping*>& candidates = cached->candidates;
    QList<ManagedObject*> sources;
    if (sourceInstances.metaType().id() == QMetaType::QVariantList) {
        for (const QVariant& value : sourceInstances.toList()) {
            if (auto* object = dynamic_cast<ManagedObject*>(toObject(value)))
                sources << object;
        }
    } else if (auto* object = dynamic_cast<ManagedObject*>(toObject(sourceInstances))) {
        sources << object;
    }
    QVariantList answer;
    for (ManagedObject* source : sources) {
        ManagedObject* chosen = nullptr;
        for (const EntityMapping* candidate : candidates) {
            const QList<ManagedObject*> made = destinationInstancesForEntityMappingNamed(candidate->name, {source});
            if (made.size() > 1 || (made.size() == 1 && chosen)) {
                setError(error, invalidArgument(QStringLiteral("More than one destination instance found for source instance of type (%1) "
                                                               "for relationship mapping (%2).")
                                                    .arg(source->entity()->name(), found->name)));
                return false;
            }
            if (made.size() == 1)
                chosen = made.first();
        }
        if (chosen)
            answer << fromObject(chosen);
    }
    *result = answer;
    return true;
}

bool MigrationManager::evaluate(const ExpressionPtr& expression, ManagedObject* source, ManagedObject* destination,
                                const EntityMapping& mapping, QVariant* value, Error* error)
{
    if (expression->expressionType() == Expression::Type::Function && !expression->arguments().isEmpty()
        && expression->arguments().first()->expressionType() == Expression::Type::Variable
        && expression->arguments().first()->variable() == QLatin1String("manager")) {
        QVariantList arguments;
        for (qsizetype i = 1; i < expression->arguments().size(); ++i) {
            QVariant argument;
            if (!evaluate(expression->arguments().at(i), source, destination, mapping, &argument, error))
                return false;
            arguments << argument;
        }
        const QString& function = expression->function();
        if (function == MappingModel::DestinationInstancesFunction) {
            const EntityMapping* saved = m_current;
            m_current = &mapping;
            const bool ok = destinationInstancesForSourceRelationshipNamed(arguments.value(0).toString(), arguments.value(1), value, error);
            m_current = saved;
            return ok;
        }
        if (function == QLatin1String("destinationInstancesForEntityMappingNamed:sourceInstances:")) {
            QList<ManagedObject*> sources;
            for (const QVariant& each : arguments.value(1).metaType().id() == QMetaType::QVariantList ? arguments.value(1).toList()
                                                                                                       : QVariantList{arguments.value(1)}) {
                if (auto* object = dynamic_cast<ManagedObject*>(toObject(each)))
                    sources << object;
            }
            QVariantList list;
            for (ManagedObject* object : destinationInstancesForEntityMappingNamed(arguments.value(0).toString(), sources))
                list << fromObject(object);
            *value = list;
            return true;
        }
        setError(error, invalidArgument(QStringLiteral("The migration manager has no function %1.").arg(function)));
        return false;
    }
    QVariantMap bindings{{QStringLiteral("source"), fromObject(source)},
                         {QStringLiteral("destination"), fromObject(destination)},
                         {QStringLiteral("manager"), fromObject(this)},
                         {QStringLiteral("entityMapping"), mapping.name}};
    *value = expression->expressionValueWithObject(fromObject(source), &bindings);
    return true;
}

} // namespace platform
