/*
 * Migrates an SQLite store from one model version to the next by filling a new file and leaving
 * the source read-only. migrateStore() resets the state, lets run() open both stores and then
 * clears up, deleting the new file if anything failed. run() picks one of two routes: copyRows()
 * moves table rows straight across when copiesRowsAsTheyAre() finds nothing to convert; otherwise
 * migrateObjects() drives the entity policies in two passes, instances first and relationships
 * second. The policies call back into insertDestinationInstance(), associateSourceInstance() and
 * evaluate(), which share the source-to-destination tables kept here. Both routes end in finish(),
 * which reserves the keys used, carries the metadata over and saves.
 */
#include "platform/store/MigrationManager.h"

#include "platform/core/Accessors.h"
#include "platform/store/AttributeDescription.h"
#include "platform/store/EntityMigrationPolicy.h"
#include "platform/store/RelationshipDescription.h"
#include "platform/store/SqlSchema.h"
#include "platform/store/SqliteStatement.h"
#include "platform/store/StoreError.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <mutex>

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

// Takes SQLite's side files along with the database itself, since a leftover write-ahead log or
// journal could be picked up by a later store at the same path. A file that does not exist just
// fails to be removed, which is ignored.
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
    // The contexts go before the coordinators they work on, whatever order the members are
    // declared in.
    m_sourceContext.reset();
    m_destinationContext.reset();
}

const KeyValueAccessors* MigrationManager::accessors() const
{
    // Built on the first call and shared by every instance. It extends the table of Object, so the
    // keys known there keep working, and adds a getter for the progress.
    static const Accessors<MigrationManager> table = Accessors<MigrationManager>(Object::accessors())
                                                         .property(QStringLiteral("migrationProgress"), &MigrationManager::migrationProgress);
    return &table;
}

void MigrationManager::setProgress(double progress)
{
    // Values outside 0 to 1 are clamped before the comparison, so a repeated overshoot counts as
    // no change.
    progress = qBound(0.0, progress, 1.0);
    // qFuzzyCompare() compares relative to the smaller operand and is of no use when one of them
    // is 0. Adding 1 to both sides keeps the test meaningful at the start, where m_progress is 0.
    // An unchanged value sends no notification.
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
    // This test comes before anything is opened. The cleanup after a failed run deletes whatever
    // is at destinationPath, so a file that was there beforehand must lead to a return here and
    // not reach that cleanup.
    if (QFileInfo::exists(destinationPath)) {
        Error failure = StoreError::make(StoreError::MigrationManagerDestinationStore,
                                         QStringLiteral("A file is already in the way of the migrated store."));
        failure.setFilePath(destinationPath);
        setError(error, failure);
        return false;
    }
    // A manager can be used for several migrations in turn, so whatever an earlier one left is
    // dropped first. The key tables matter most: stale entries would make keys look taken or
    // reserve too many.
    m_forward.clear();
    m_backward.clear();
    m_created.clear();
    m_createdSet.clear();
    m_relationshipResolutions.clear();
    m_usedKeys.clear();
    m_maxKeys.clear();
    // Assigned directly and not through setProgress(), so observers get no change notice for the
    // reset.
    m_progress = 0;
    m_copiedRows = false;
    const bool ok = run(sourcePath, sourceOptions, mapping, destinationPath, destinationOptions, error);
    // These two point into the caller's mapping model, which need not outlive this call. The
    // tables cleared next hold plain pointers to managed objects and cached pointers into the same
    // model, so they are emptied before the contexts go, and the contexts before their
    // coordinators.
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
    // Runs after the coordinators are released, so that this manager no longer holds the new store
    // open when its files are deleted.
    if (!ok)
        removeStoreFiles(destinationPath);
    else
        setProgress(1.0);
    return ok;
}

// Gives the source objects a mapping works on, in ascending primary key order. An empty list can
// mean "nothing to migrate" or "failed", so the caller has to look at the error and not at the
// list.
QList<ManagedObject*> MigrationManager::sourceInstances(const EntityMapping& mapping, Error* error)
{
    // An "add" mapping has no source side, so it has no instances to walk. Its policy can still
    // create objects in its begin and end calls.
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
    // The fetch asks for no order of its own. Sorting by key makes the order of creation, and with
    // it the order of m_created, the same from run to run.
    std::sort(objects.begin(), objects.end(),
              [](ManagedObject* a, ManagedObject* b) { return a->objectID().primaryKey() < b->objectID().primaryKey(); });
    return objects;
}

// Opens the source, then the destination, then a context on each, and only then chooses the route,
// because the choice compares the schemas of both coordinators. On failure it returns at once and
// leaves the half-made state to migrateStore().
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
    // Both stores are opened without the automatic migration option: this code is the migration,
    // and opening a store must not ask for another one inside it.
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
    // The caller's options may be those of an ordinary open. Read-only has to go because the new
    // file is about to be written.
    writeOptions.remove(PersistentStoreCoordinator::MigratePersistentStoresAutomaticallyOption);
    writeOptions.remove(PersistentStoreCoordinator::ReadOnlyOption);
    // The new store is created under the source's identifier, so the migrated store keeps the
    // identity of the one it replaces. finish() relies on this when it takes the UUID from the
    // destination.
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
    // The route is fixed once here. If copyRows() then fails, the migration fails; there is no
    // second attempt through objects.
    m_copiedRows = copiesRowsAsTheyAre(mapping);
    if (m_copiedRows) {
        if (!copyRows(mapping, error))
            return false;
    } else if (!migrateObjects(mapping, error)) {
        return false;
    }
    return finish(sourceMetadata, destination, error);
}

// Works in two passes over the mappings. Relationships wait for the second pass because a
// destination object can only point at another one that has been created, and the mapping that
// creates it may come later in the list. Every policy is created and every source instance fetched
// before the first object is made, so an unknown policy or a bad predicate stops the run early.
bool MigrationManager::migrateObjects(const MappingModel& mapping, Error* error)
{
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
        // Policies and instances are filed under the mapping's name, as are the association
        // tables, so names must be unique within a mapping model. A second mapping of the same
        // name would replace the first one's entries.
        policies.insert(entityMapping.name, std::move(policy));
        Error fetchError;
        instances.insert(entityMapping.name, sourceInstances(entityMapping, &fetchError));
        if (!fetchError.isNull()) {
            setError(error, fetchError);
            return false;
        }
        total += instances.value(entityMapping.name).size();
    }
    // Each source instance counts twice, once per pass. With mappings of 3 and 1 instances there
    // are 8 steps: the first pass ends at 4/8, the second reports 7/8 after the first mapping and
    // 8/8 after the other. The minimum of 1 avoids dividing by zero when there are no instances.
    const double steps = double(qMax<qint64>(1, total * 2));
    qint64 done = 0;

    for (const EntityMapping& entityMapping : mapping.entityMappings()) {
        m_current = &entityMapping;
        // The reference stays valid after the temporary shared pointer is gone because the hash
        // keeps its own share until this method returns.
        EntityMigrationPolicy& policy = *policies.value(entityMapping.name);
        if (!policy.beginEntityMapping(entityMapping, *this, error))
            return false;
        for (ManagedObject* object : instances.value(entityMapping.name)) {
            Error failure;
            if (!policy.createDestinationInstancesForSourceInstance(object, entityMapping, *this, &failure)) {
                // A policy may return false without filling in the error, so a general one is
                // supplied and the caller does not get a failure with no reason.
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
        // Walks what was created, not the source instances, so objects without a source get their
        // relationships too. value() returns a copy of the list: an object associated while this
        // loop runs is recorded but not visited by it.
        for (ManagedObject* object : m_created.value(entityMapping.name)) {
            Error failure;
            if (!policy.createRelationshipsForDestinationInstance(object, entityMapping, *this, &failure)) {
                setError(error, failure.isNull() ? migrationError(QStringLiteral("The migration could not be performed.")) : failure);
                return false;
            }
        }
        // Advances by the number of source instances and not by the objects created. A policy may
        // make none or several per source, and counting those would miss or overshoot the planned
        // total.
        done += instances.value(entityMapping.name).size();
        setProgress(double(done) / steps);
        // The order is part of the contract with the policies: relationships are closed first,
        // then the mapping as a whole, and the second call is skipped when the first fails.
        if (!policy.endRelationshipCreationForEntityMapping(entityMapping, *this, error)
            || !policy.endEntityMapping(entityMapping, *this, error))
            return false;
    }
    m_current = nullptr;
    return true;
}

// Shared end of both routes. After a row copy this class has inserted nothing into the destination
// context, but the save still runs, following the new metadata.
bool MigrationManager::finish(const QVariantMap& sourceMetadata, PersistentStore* destination, Error* error)
{
    // Keys were set by hand, either kept in insertDestinationInstance() or copied with the rows,
    // so the coordinator is told the highest one for each root entity before the save. The table
    // is keyed by root because entities below the same root share one range of keys.
    for (auto it = m_maxKeys.constBegin(); it != m_maxKeys.constEnd(); ++it) {
        const EntityDescription* root = m_destinationModel->entityNamed(it.key());
        if (root && !m_destinationCoordinator->reservePrimaryKeys(root, it.value(), error))
            return false;
    }
    // Starts from the source's metadata so that entries an application added survive. The four
    // keys below describe the store file itself and must come from the destination: with the
    // source's version hashes the new store would claim to be of the old model.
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

// Decides whether every row can be moved without looking at its values. It answers true only when
// each test passes for each mapping, so a doubtful case falls back to migrateObjects(), which is
// slower but general. A new feature of mappings or properties that changes values or selects rows
// needs a test here, or copyRows() would ignore it.
bool MigrationManager::copiesRowsAsTheyAre(const MappingModel& mapping) const
{
    const SqlSchema& sourceSchema = m_sourceCoordinator->schema();
    const SqlSchema& destinationSchema = m_destinationCoordinator->schema();
    QSet<QString> mappedEntities;
    for (const EntityMapping& each : mapping.entityMappings()) {
        // A policy, a predicate or included subentities would alter or select rows, while
        // copyRows() takes precisely the rows whose Z_ENT is the mapped entity.
        if (each.type != EntityMapping::Type::Copy || !each.entityMigrationPolicyClassName.isEmpty()
            || !each.sourcePredicateFormat.isEmpty() || each.includesSubentities)
            return false;
        const EntityDescription* source = m_sourceModel->entityNamed(each.sourceEntityName);
        const EntityDescription* destination = m_destinationModel->entityNamed(each.destinationEntityName);
        // Names must match because object references are copied as bare keys, which mean something
        // only below the same root entity. An entity mapped twice is refused since its rows would
        // be inserted twice under the same keys.
        if (!source || !destination || source->name() != destination->name() || source->isAbstract() != destination->isAbstract()
            || source->rootEntity()->name() != destination->rootEntity()->name() || mappedEntities.contains(source->name()))
            return false;
        mappedEntities.insert(source->name());
        QSet<QString> mapped;
        for (const PropertyMapping& attribute : each.attributeMappings) {
            const AttributeDescription* from = source->attributeNamed(attribute.name);
            const AttributeDescription* to = destination->attributeNamed(attribute.name);
            // The stored value is copied untouched, so it must be read from the same key and mean
            // the same in both models. Going from optional to required is refused because a stored
            // null would break the new rule; the opposite direction is fine.
            if (!attribute.valueExpression || attribute.sourceKey != attribute.name || !from || !to || from->isTransient()
                || to->isTransient() || from->attributeType() != to->attributeType()
                || from->valueTransformerName() != to->valueTransformerName() || from->allowedClassNames() != to->allowedClassNames()
                || (from->isOptional() && !to->isOptional()))
                return false;
            mapped.insert(attribute.name);
        }
        for (const PropertyMapping& relationship : each.relationshipMappings) {
            // Only the namesake's destination instances, as a copy mapping writes it.
            const ExpressionPtr& expression = relationship.valueExpression;
            // Argument 0 is the manager, 1 the relationship name and 2 the source objects. For
            // "folder" the accepted form has the constant "folder" at 1 and the key path
            // "$source.folder" at 2. Any other expression might select different objects and needs
            // evaluating.
            if (!expression || expression->expressionType() != Expression::Type::Function
                || expression->function() != MappingModel::DestinationInstancesFunction || expression->arguments().size() != 3)
                return false;
            const ExpressionPtr& name = expression->arguments().at(1);
            const ExpressionPtr& sources = expression->arguments().at(2);
            if (name->expressionType() != Expression::Type::ConstantValue || name->constantValue().toString() != relationship.name
                || sources->expressionType() != Expression::Type::KeyPath
                || sources->keyPath() != QStringLiteral("$source.") + relationship.name)
                return false;
            // The count limits tested further down treat a maximum of 0 as unlimited. With a
            // destination maximum of 5, a source maximum of 3 passes, while 8 or 0 is refused
            // because existing rows might hold more than 5.
            const RelationshipDescription* from = source->relationshipNamed(relationship.name);
            const RelationshipDescription* to = destination->relationshipNamed(relationship.name);
            // The storage kind must agree as well: a column is copied to a column and a join table
            // to a join table, with no step that turns one into the other.
            if (!from || !to || from->isTransient() || to->isTransient() || from->isToMany() != to->isToMany()
                || from->isOrdered() != to->isOrdered()
                || from->destinationEntity()->name() != to->destinationEntity()->name()
                || sourceSchema.storageFor(from).kind != destinationSchema.storageFor(to).kind)
                return false;
            // Nothing the copied rows could fail that the source did not already ask.
            if ((from->isOptional() && !to->isOptional()) || to->minCount() > from->minCount()
                || (to->maxCount() > 0 && (from->maxCount() == 0 || from->maxCount() > to->maxCount())))
                return false;
            mapped.insert(relationship.name);
        }
        // What the destination adds starts empty, as a new object's would: no default, nothing required.
        for (const PropertyDescription* property : destination->properties()) {
            if (property->isTransient() || mapped.contains(property->name()))
                continue;
            // The cast to an attribute is reached only once the property is known not to be a
            // relationship. A default value rules the copy out because the INSERT leaves the new
            // column unset and nothing would fill it in.
            if (property->isRelationship() || !property->isOptional()
                || static_cast<const AttributeDescription*>(property)->defaultValue().isValid())
                return false;
        }
    }
    // Rows of an entity left out would be dropped, and what named them would name nothing.
    for (const EntityDescription* entity : m_sourceModel->entities()) {
        if (!entity->isAbstract() && !mappedEntities.contains(entity->name()))
            return false;
    }
    return true;
}

// Copies the tables through the two coordinators' databases, past the contexts. It depends on
// copiesRowsAsTheyAre() having said yes: entities and relationships are looked up here without
// null checks. Primary keys stay as they are, so the references in columns and join rows need no
// translation.
bool MigrationManager::copyRows(const MappingModel& mapping, Error* error)
{
    PersistentStoreCoordinator& from = *m_sourceCoordinator;
    PersistentStoreCoordinator& to = *m_destinationCoordinator;
    // Takes both mutexes in one step, which avoids a deadlock with code that locks them in the
    // other order. They are held until the copy ends because the databases are used directly.
    std::scoped_lock lock(from.m_mutex, to.m_mutex);
    // The switch to the write-ahead log comes before BEGIN, as SQLite does not change into that
    // mode inside a transaction.
    if (to.refuseWrite(error) || !to.ensureWriteAheadLog(error))
        return false;
    SqliteDatabase& in = from.m_db;
    SqliteDatabase& out = to.m_db;
    // Always returns false, so a caller can report and fail in one expression. It reads the
    // connection's last error and must therefore run before another statement on that connection
    // replaces it.
    const auto failed = [&](const SqliteDatabase& db, const QString& reason) {
        Error failure = migrationError(QStringLiteral("The migration could not be performed."), reason);
        failure.setUnderlyingError(db.lastError(StoreError::Migration, reason));
        setError(error, failure);
        return false;
    };
    // One read of the source and one write of the new store, so that the copy is of one state of the source.
    if (!in.exec(QStringLiteral("BEGIN"), error))
        return false;
    if (!out.exec(QStringLiteral("BEGIN"), error)) {
        in.exec(QStringLiteral("ROLLBACK"), nullptr);
        return false;
    }
    // Streams one SELECT into one INSERT, a row at a time, so the table is not held in memory. The
    // first "columns" results fill the placeholders in order, so both statements must list their
    // columns alike.
    const auto copy = [&](const QString& select, const QString& insert, int columns) -> bool {
        SqliteStatement reader = in.prepare(select, error);
        SqliteStatement writer = out.prepare(insert, error);
        if (!reader.isValid() || !writer.isValid())
            return false;
        int rc;
        while ((rc = reader.step()) == SQLITE_ROW) {
            // SQLite refuses new bindings on a statement that has been stepped and not reset.
            writer.reset();
            // Handing over the SQLite value itself keeps its storage type, so nulls, blobs and
            // numbers arrive unconverted. Result columns count from 0 and parameters from 1, hence
            // the i + 1.
            for (int i = 0; i < columns; ++i)
                sqlite3_bind_value(writer.handle(), i + 1, sqlite3_column_value(reader.handle(), i));
            if (!writer.execute())
                return failed(out, QStringLiteral("A copied row could not be written."));
        }
        // The loop also ends when reading fails, so only SQLITE_DONE counts as success. Otherwise
        // a truncated copy would pass for a complete one.
        return rc == SQLITE_DONE || failed(in, QStringLiteral("The store to migrate could not be read."));
    };
    const QList<EntityMapping>& mappings = mapping.entityMappings();
    // Each mapping counts once for its rows and once for its join tables, and the commit is one
    // more. Three mappings give 7 steps: rows end at 3/7, joins at 6/7 and the commit reaches 7/7.
    const double steps = double(mappings.size() * 2 + 1);
    int done = 0;
    bool ok = true;
    for (const EntityMapping& each : mappings) {
        const EntityDescription* source = m_sourceModel->entityNamed(each.sourceEntityName);
        const EntityDescription* destination = m_destinationModel->entityNamed(each.destinationEntityName);
        setProgress(double(++done) / steps);
        // An abstract entity has no rows of its own. The step was already counted above, so the
        // progress stays in line.
        if (source->isAbstract())
            continue;
        const SqlSchema::EntityTable& sourceTable = from.m_schema.entityTable(source);
        const SqlSchema::EntityTable& destinationTable = to.m_schema.entityTable(destination);
        // The three lists grow together. Z_ENT is written as the destination's number, since an
        // entity may be numbered differently in the two models, and Z_OPT starts again at 1. For
        // entity number 5 with one copied column the values are (?, 5, 1, ?): two placeholders for
        // the two columns read, Z_PK and that one.
        QStringList read{QStringLiteral("Z_PK")};
        QStringList written{QStringLiteral("Z_PK"), QStringLiteral("Z_ENT"), QStringLiteral("Z_OPT")};
        QStringList marks{QStringLiteral("?"), QString::number(destination->entityNumber()), QStringLiteral("1")};
        const auto& properties = destination->properties();
        // The columns list runs parallel to the entity's properties, so the same index serves
        // both. The source position is looked up by name because adding or removing a property
        // shifts it.
        for (size_t i = 0; i < properties.size(); ++i) {
            const QString& column = destinationTable.columns[i];
            const int sourceIndex = source->indexOfProperty(properties[i]->name());
            // Skips what has no column of its own on either side, such as a relationship kept in a
            // join table, and what is new in the destination, which stays null.
            if (column.isEmpty() || sourceIndex < 0 || sourceTable.columns[size_t(sourceIndex)].isEmpty())
                continue;
            read << SqlSchema::quote(sourceTable.columns[size_t(sourceIndex)]);
            written << SqlSchema::quote(column);
            marks << QStringLiteral("?");
        }
        // Filters by Z_ENT because entities with a common root can share a table, and each has its
        // own mapping and its own pass.
        ok = copy(QStringLiteral("SELECT ") + read.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                      + SqlSchema::quote(sourceTable.table) + QStringLiteral(" WHERE Z_ENT = ") + QString::number(source->entityNumber())
                      + QStringLiteral(" ORDER BY Z_PK"),
                  QStringLiteral("INSERT INTO ") + SqlSchema::quote(destinationTable.table) + QStringLiteral(" (")
                      + written.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", "))
                      + QLatin1Char(')'),
                  int(read.size()));
        if (!ok)
            break;
        // MAX yields one row even for an empty table, so getting no row here is a real failure.
        // Its null then reads as 0, which leaves the highest key unchanged.
        SqliteStatement last = out.prepare(QStringLiteral("SELECT MAX(Z_PK) FROM ") + SqlSchema::quote(destinationTable.table), error);
        if (!last.isValid() || last.step() != SQLITE_ROW) {
            ok = last.isValid() && failed(out, QStringLiteral("The copied rows could not be counted."));
            break;
        }
        const QString root = destination->rootEntity()->name();
        // Several entities may lead to the same root, so the maximum is merged and not
        // overwritten.
        m_maxKeys[root] = qMax(m_maxKeys.value(root), last.int64(0));
    }
    // The join rows, each table once, from the side that keeps it.
    QSet<QString> joined;
    // A failure above leaves ok false and skips this loop, and a failure inside breaks the inner
    // loop and then stops this one, so both cases reach the common rollback below.
    for (auto each = mappings.cbegin(); ok && each != mappings.cend(); ++each) {
        const EntityDescription* source = m_sourceModel->entityNamed(each->sourceEntityName);
        const EntityDescription* destination = m_destinationModel->entityNamed(each->destinationEntityName);
        setProgress(double(++done) / steps);
        for (const PropertyMapping& relationship : each->relationshipMappings) {
            const SqlSchema::RelationshipStorage& storage = to.m_schema.storageFor(destination->relationshipNamed(relationship.name));
            // Both directions of a many-to-many relationship may name the same table. Remembering
            // the destination's table name makes the first mapping that reaches it copy the rows
            // and later ones pass over it.
            if (storage.kind != SqlSchema::RelationshipKind::Join || joined.contains(storage.table))
                continue;
            joined.insert(storage.table);
            const SqlSchema::RelationshipStorage& sourceStorage = from.m_schema.storageFor(source->relationshipNamed(relationship.name));
            // The table names are looked up separately for each side because they can differ
            // between the models. OR IGNORE drops a pair that would break a uniqueness rule
            // instead of failing the copy.
            ok = copy(QStringLiteral("SELECT Z_SRC, Z_DST, Z_ORDER FROM ") + SqlSchema::quote(sourceStorage.table),
                      QStringLiteral("INSERT OR IGNORE INTO ") + SqlSchema::quote(storage.table)
                          + QStringLiteral(" (Z_SRC, Z_DST, Z_ORDER) VALUES (?, ?, ?)"),
                      3);
            if (!ok)
                break;
        }
    }
    // The source transaction only read, so rolling it back loses nothing and simply ends it, on
    // success and on failure alike.
    in.exec(QStringLiteral("ROLLBACK"), nullptr);
    if (!ok) {
        out.exec(QStringLiteral("ROLLBACK"), nullptr);
        return false;
    }
    // A COMMIT that fails can leave the transaction open, so it is rolled back explicitly before
    // the error is returned.
    if (!out.exec(QStringLiteral("COMMIT"), error)) {
        out.exec(QStringLiteral("ROLLBACK"), nullptr);
        return false;
    }
    setProgress(double(++done) / steps);
    return true;
}

// Creates a destination object and, where possible, gives it the primary key of its source. A null
// source, as with an "add" mapping, is allowed and leaves the key to the context.
ManagedObject* MigrationManager::insertDestinationInstance(const EntityMapping& mapping, ManagedObject* source, Error* error)
{
    ManagedObject* destination = m_destinationContext->insertNewObjectForEntityForName(mapping.destinationEntityName, error);
    if (!destination)
        return nullptr;
    if (source && source->entity()->rootEntity()->name() == destination->entity()->rootEntity()->name()) {
        const QString root = destination->entity()->rootEntity()->name();
        const qint64 key = source->objectID().primaryKey();
        // A key can be kept once per root entity. If two mappings each make an object from source
        // key 7, the first gets 7 and the second keeps the key handling of an ordinary insert.
        // Only kept keys are recorded, so m_maxKeys holds the highest of those.
        if (key > 0 && !m_usedKeys[root].contains(key) && m_destinationContext->assignPrimaryKey(destination, key)) {
            m_usedKeys[root].insert(key);
            m_maxKeys[root] = qMax(m_maxKeys.value(root), key);
        }
    }
    return destination;
}

// Records which object came from which, in both directions. The lookups by mapping name and the
// second pass of migrateObjects() read these tables, so an object a policy creates but does not
// associate gets no relationships there. Repeated calls with the same pair change nothing.
void MigrationManager::associateSourceInstance(ManagedObject* source, ManagedObject* destination, const EntityMapping& mapping)
{
    if (!destination)
        return;
    // Without a source there is no pair to record, but the object still joins m_created below so
    // that its relationships are set.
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

// Joins the destination objects of each source in the order given. An unknown mapping name or a
// source that produced nothing adds nothing and is no error, so a caller cannot tell the two
// apart. A source listed twice contributes twice.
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

// Works out, for a source relationship name, which property mapping uses it and which entity
// mappings could have produced its target objects. It returns true with a null resolution->mapping
// when no property mapping asks for that name, which the caller turns into a null result. The
// pointers stored refer into the mapping model and last only as long as it does.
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
        // Two destination relationships fed from the same source relationship cannot be told apart
        // by name alone, so this is an error and not a choice of the first.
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
    // A mapping qualifies when both its entities are, or descend from, the targets of the
    // relationship in their own models. This way a relationship to a parent entity also finds
    // objects made by the mappings of its subentities.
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
    // The mapping being migrated is not a parameter; it comes from m_current, set by
    // migrateObjects() or for the length of a call by evaluate(). Outside those there is nothing
    // to resolve the name against.
    const EntityMapping* mapping = m_current;
    if (!mapping) {
        setError(error, invalidArgument(QStringLiteral("No entity mapping is being migrated.")));
        return false;
    }
    // What a relationship name resolves to within an entity mapping is the same for every instance:
    // resolved once per migration.
    const auto cacheKey = qMakePair(mapping, name);
    // The key holds the address of the mapping, which is stable while the mapping model lives. A
    // failed resolution is not stored. migrateStore() empties the cache, since another model could
    // later occupy the same address.
    auto cached = m_relationshipResolutions.constFind(cacheKey);
    if (cached == m_relationshipResolutions.constEnd()) {
        RelationshipResolution resolution;
        if (!resolveRelationship(*mapping, name, &resolution, error))
            return false;
        cached = m_relationshipResolutions.insert(cacheKey, resolution);
    }
    const PropertyMapping* found = cached->mapping;
    // Leaves the result null. Once a property mapping is found the result is a list, even for a
    // to-one relationship or with no objects in it.
    if (!found)
        return true;
    const QList<const EntityMapping*>& candidates = cached->candidates;
    QList<ManagedObject*> sources;
    // A to-many relationship arrives as a list and a to-one as a single object. Anything that is
    // not a managed object, a null included, is left out, so an unset relationship gives an empty
    // answer.
    if (sourceInstances.metaType().id() == QMetaType::QVariantList) {
        for (const QVariant& value : sourceInstances.toList()) {
            if (auto* object = dynamic_cast<ManagedObject*>(toObject(value)))
                sources << object;
        }
    } else if (auto* object = dynamic_cast<ManagedObject*>(toObject(sourceInstances))) {
        sources << object;
    }
    QVariantList answer;
    // Each source may have at most one destination across all candidates. If one mapping made D1
    // from it and another made D2, the call fails; if only the first made one, D1 is taken. A
    // source without any is skipped, so the answer can be shorter than the input.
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

// Computes the value of one property mapping. Calls on $manager are carried out here, because they
// need the mapping in progress and can report an error; other expressions go to the general
// evaluator with the variables bound.
bool MigrationManager::evaluate(const ExpressionPtr& expression, ManagedObject* source, ManagedObject* destination,
                                const EntityMapping& mapping, QVariant* value, Error* error)
{
    if (expression->expressionType() == Expression::Type::Function && !expression->arguments().isEmpty()
        && expression->arguments().first()->expressionType() == Expression::Type::Variable
        && expression->arguments().first()->variable() == QLatin1String("manager")) {
        QVariantList arguments;
        // Starts at 1 to leave out the manager, so the indexes below are one lower than in the
        // expression: the relationship name is argument 1 there and arguments.value(0) here. The
        // recursion lets an argument be a manager call itself.
        for (qsizetype i = 1; i < expression->arguments().size(); ++i) {
            QVariant argument;
            if (!evaluate(expression->arguments().at(i), source, destination, mapping, &argument, error))
                return false;
            arguments << argument;
        }
        const QString& function = expression->function();
        if (function == MappingModel::DestinationInstancesFunction) {
            // The caller may pass a mapping other than the one in progress, so m_current is
            // swapped for the call and put back on success and on failure.
            const EntityMapping* saved = m_current;
            m_current = &mapping;
            const bool ok = destinationInstancesForSourceRelationshipNamed(arguments.value(0).toString(), arguments.value(1), value, error);
            m_current = saved;
            return ok;
        }
        if (function == QLatin1String("destinationInstancesForEntityMappingNamed:sourceInstances:")) {
            QList<ManagedObject*> sources;
            // A single object is wrapped in a list so that both forms of the argument take the
            // same path.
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
        // Reached only for functions called on $manager. Failing here makes a misspelt name in a
        // mapping stop the migration instead of yielding an empty value.
        setError(error, invalidArgument(QStringLiteral("The migration manager has no function %1.").arg(function)));
        return false;
    }
    // These are the variables an expression can name, so "$source.name" reads from the source
    // object. The source is also the object evaluated against, which lets a key path without a
    // variable start from it.
    QVariantMap bindings{{QStringLiteral("source"), fromObject(source)},
                         {QStringLiteral("destination"), fromObject(destination)},
                         {QStringLiteral("manager"), fromObject(this)},
                         {QStringLiteral("entityMapping"), mapping.name}};
    *value = expression->expressionValueWithObject(fromObject(source), &bindings);
    return true;
}

} // namespace platform
