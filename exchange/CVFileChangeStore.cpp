/*
 * Keeps, in a SQLite-backed object store, what was last seen of each watched directory: one record
 * per directory, and under it one record per file with its date and disk identity. The store opens
 * lazily: asking for a context or the saved info goes through the coordinator, which needs the
 * model and the folder first. Directory and file records are changed in the one long-lived context
 * and reach the disk only when save() runs, while the watcher's own state travels separately as a
 * property list in the store's metadata. Contexts for reading share the coordinator but not the
 * unsaved changes.
 */
#include "exchange/CVFileChangeStore.h"

#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/PropertyList.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ManagedObjectModel.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/Predicate.h"
#include "util/LogLine.h"

#include <QDir>

#include <exception>

namespace {

// These two names must match the entity names in ModelJson, since inserts and fetches find the
// entities by them.
const QString DirectoryEntity = QStringLiteral("FileChangeDirectory");
const QString FileEntity = QStringLiteral("FileChangeFile");

// The model of the change store: a directory record per watched directory, a file record per file seen.
const char* const ModelJson = R"({
  "name": "FileChanges", "versionIdentifier": "1",
  "entities": [
    { "name": "FileChangeDirectory", "class": "CVFileChangeDirectory",
      "attributes": [ { "name": "path", "type": "string", "optional": true, "indexed": true } ],
      "relationships": [ { "name": "files", "destination": "FileChangeFile", "inverse": "parent",
                           "toMany": true, "deleteRule": "cascade", "optional": true } ] },
    { "name": "FileChangeFile", "class": "CVFileChangeFile",
      "attributes": [ { "name": "filename", "type": "string", "optional": true },
                      { "name": "dateModified", "type": "date", "optional": true },
                      { "name": "fileIdentity", "type": "string", "optional": true } ],
      "relationships": [ { "name": "parent", "destination": "FileChangeDirectory", "inverse": "files",
                           "toMany": false, "deleteRule": "nullify", "optional": true } ] }
  ] })";

} // namespace

// -- CVFileChangeFile

CVFileChangeFile* CVFileChangeFile::fileWithFilename(const QString& filename, const QDateTime& dateModified,
                                                     platform::ManagedObjectContext* context)
{
    // The new record belongs to no directory and has no identity yet; the callers below add it to
    // a directory's "files" relationship and set the identity themselves.
    auto* file = dynamic_cast<CVFileChangeFile*>(context->insertNewObjectForEntityForName(FileEntity));
    if (!file)
        return nullptr;
    file->setFilename(filename);
    file->setDateModified(dateModified);
    return file;
}

QString CVFileChangeFile::filename() const { return valueForKey(QStringLiteral("filename")).toString(); }
void CVFileChangeFile::setFilename(const QString& filename) { setValueForKey(filename, QStringLiteral("filename")); }
QDateTime CVFileChangeFile::dateModified() const { return valueForKey(QStringLiteral("dateModified")).toDateTime(); }
void CVFileChangeFile::setDateModified(const QDateTime& date)
{
    // An invalid date is stored as a null value, which reads back as an invalid QDateTime.
    setValueForKey(date.isValid() ? QVariant(date) : QVariant(), QStringLiteral("dateModified"));
}
QString CVFileChangeFile::fileIdentity() const { return valueForKey(QStringLiteral("fileIdentity")).toString(); }
void CVFileChangeFile::setFileIdentity(const QString& identity)
{
    // An empty identity is stored as null and reads back as an empty string, so recordFile finds
    // it equal to an empty state and does not write it again.
    setValueForKey(identity.isEmpty() ? QVariant() : QVariant(identity), QStringLiteral("fileIdentity"));
}

// -- CVFileChangeDirectory

CVFileChangeDirectory* CVFileChangeDirectory::directoryWithPath(const QString& path,
                                                                platform::ManagedObjectContext* context)
{
    platform::FetchRequest request(DirectoryEntity, platform::Predicate::predicateWithFormat(
                                                        QStringLiteral("path == %@"), {path}));
    request.setFetchLimit(1);
    const QList<platform::ManagedObject*> found = context->executeFetchRequest(request);
    if (!found.isEmpty())
        if (auto* directory = dynamic_cast<CVFileChangeDirectory*>(found.first()))
            return directory;
    auto* directory = dynamic_cast<CVFileChangeDirectory*>(context->insertNewObjectForEntityForName(DirectoryEntity));
    directory->setPath(path);
    return directory;
}

// Since no lookup is made, calling this for a path that already has a record leaves two of them,
// and the lookup above, which fetches one match without a sort order, may then return either. It
// fits a path known to have no record.
CVFileChangeDirectory* CVFileChangeDirectory::directoryWithPath(const QString& path, const FilesDictionary& files,
                                                                platform::ManagedObjectContext* context)
{
    auto* directory = dynamic_cast<CVFileChangeDirectory*>(context->insertNewObjectForEntityForName(DirectoryEntity));
    directory->setPath(path);
    QList<platform::ManagedObject*> records;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        CVFileChangeFile* file = CVFileChangeFile::fileWithFilename(it.key(), it->dateModified, context);
        file->setFileIdentity(it->identity);
        records << file;
    }
    // The file records are collected first and joined to the directory in one call; the inverse
    // "parent" is declared in the model.
    directory->addObjects(records, QStringLiteral("files"));
    return directory;
}

QString CVFileChangeDirectory::path() const { return valueForKey(QStringLiteral("path")).toString(); }
void CVFileChangeDirectory::setPath(const QString& path) { setValueForKey(path, QStringLiteral("path")); }

// Records deleted in the context but still held by the relationship are skipped, so that lookups
// by name cannot return a record that is about to go.
QList<CVFileChangeFile*> CVFileChangeDirectory::files() const
{
    QList<CVFileChangeFile*> files;
    for (platform::ManagedObject* object : objectsForKey(QStringLiteral("files")))
        if (auto* file = dynamic_cast<CVFileChangeFile*>(object); file && !file->isDeleted())
            files << file;
    return files;
}

CVFileChangeFile* CVFileChangeDirectory::fileWithFilename(const QString& filename) const
{
    // The records of one directory are few and held by the relationship; a fetch would miss records not
    // yet saved.
    for (CVFileChangeFile* file : files())
        if (file->filename() == filename)
            return file;
    return nullptr;
}

// Records are matched by name only, not by identity. If "a.txt" is recorded with identity "1:42"
// and this is called for "b.txt" with the same identity, a second record is inserted and the one
// for "a.txt" stays. Existing values are written only when they differ, so an unchanged file does
// not mark its record as changed.
void CVFileChangeDirectory::recordFile(const QString& filename, const FileState& state)
{
    CVFileChangeFile* file = fileWithFilename(filename);
    if (!file) {
        file = CVFileChangeFile::fileWithFilename(filename, state.dateModified, managedObjectContext());
        addObject(file, QStringLiteral("files"));
    } else if (file->dateModified() != state.dateModified) {
        file->setDateModified(state.dateModified);
    }
    // This also serves the record just inserted, whose identity is still empty at this point.
    if (file->fileIdentity() != state.identity)
        file->setFileIdentity(state.identity);
}

// -- CVFileChangeStore

CVFileChangeStore::CVFileChangeStore(const QString& folder)
    : m_folder(folder)
{
}

CVFileChangeStore::~CVFileChangeStore()
{
    // The context works on the coordinator, so it goes first. The second reset drops only this
    // store's reference: an operation that holds the shared pointer keeps the coordinator alive.
    m_context.reset();
    m_coordinator.reset();
}

std::shared_ptr<const platform::ManagedObjectModel> CVFileChangeStore::managedObjectModel()
{
    // The model is loaded once per process and shared by every store; a failed load is kept too,
    // so later calls return null without trying again.
    static const std::shared_ptr<const platform::ManagedObjectModel> model = [] {
        // The registered names are the "class" strings of ModelJson. They tie the entities to
        // these C++ classes, which the dynamic_casts in this file rely on.
        platform::ManagedObject::registerClass<CVFileChangeDirectory>(QStringLiteral("CVFileChangeDirectory"));
        platform::ManagedObject::registerClass<CVFileChangeFile>(QStringLiteral("CVFileChangeFile"));
        platform::Error error;
        auto loaded = platform::ManagedObjectModel::modelFromJson(QByteArray(ModelJson), &error);
        if (!loaded)
            util::logLine(platform::formatString("Unable to load the file change model: %@", error.localizedDescription()));
        return loaded;
    }();
    return model;
}

QString CVFileChangeStore::changeDataFilename() const
{
    // Although const, this touches the disk: SQLite creates a missing database file but not a
    // missing folder, so the folder has to exist before the store is added.
    QDir().mkpath(m_folder);
    return QDir(m_folder).filePath(CVFileChangeDataFilename);
}

std::shared_ptr<platform::PersistentStoreCoordinator> CVFileChangeStore::persistentStoreCoordinator()
{
    if (m_triedOpen)
        return m_coordinator;
    // Set before anything can fail, so opening is tried once per object: after a failure later
    // calls get the same result, null or a coordinator without a store, and the error is logged
    // once.
    m_triedOpen = true;
    // With an empty folder, QDir would yield the bare name "FileChangeData", and the store would
    // land in the process's current directory.
    if (m_folder.isEmpty())
        return nullptr;
    std::shared_ptr<const platform::ManagedObjectModel> model = managedObjectModel();
    if (!model)
        return nullptr;
    m_coordinator = std::make_shared<platform::PersistentStoreCoordinator>(model);
    // With "synchronous" at NORMAL, SQLite syncs to disk less often than with FULL, which makes
    // saves cheaper but guards the latest ones less against a power loss.
    const QVariantMap options{
        {platform::PersistentStoreCoordinator::SQLitePragmasOption, QVariantMap{{QStringLiteral("synchronous"), QStringLiteral("NORMAL")}}},
        {platform::PersistentStoreCoordinator::MigratePersistentStoresAutomaticallyOption, true},
    };
    platform::Error error;
    if (!m_coordinator->addPersistentStore(platform::PersistentStoreCoordinator::SQLiteStoreType, QString(),
                                           changeDataFilename(), options, &error))
        util::logLine(platform::formatString("Error adding persistent store for change data file: %@", error.description()));
    return m_coordinator;
}

platform::PersistentStore* CVFileChangeStore::persistentStore()
{
    std::shared_ptr<platform::PersistentStoreCoordinator> coordinator = persistentStoreCoordinator();
    if (!coordinator)
        return nullptr;
    const QList<platform::PersistentStore*> stores = coordinator->persistentStores();
    return stores.isEmpty() ? nullptr : stores.first();
}

// Null only when there is no coordinator, that is, with an empty folder or no model. If just
// adding the store failed, a context is still returned, so a non-null result does not prove that a
// store is open; persistentStore() tells that.
platform::ManagedObjectContext* CVFileChangeStore::managedObjectContext()
{
    if (!m_context) {
        std::shared_ptr<platform::PersistentStoreCoordinator> coordinator = persistentStoreCoordinator();
        if (!coordinator)
            return nullptr;
        m_context = std::make_unique<platform::ManagedObjectContext>(coordinator);
        m_context->setUndoManager(nullptr);
        m_context->setMergePolicy(platform::MergePolicy::MergeByPropertyObjectTrump);
    }
    return m_context.get();
}

// Each call makes a new context that the caller owns. It gets no merge policy, unlike the main
// one, because it is not meant to be saved.
std::unique_ptr<platform::ManagedObjectContext> CVFileChangeStore::makeReadingContext()
{
    std::shared_ptr<platform::PersistentStoreCoordinator> coordinator = persistentStoreCoordinator();
    if (!coordinator)
        return nullptr;
    auto context = std::make_unique<platform::ManagedObjectContext>(coordinator);
    context->setUndoManager(nullptr);
    return context;
}

bool CVFileChangeStore::save(platform::Error* error)
{
    // Without a context nothing can have been changed through this store, so there is nothing to
    // save and that counts as success.
    if (!m_context)
        return true;
    platform::Error failure;
    bool saved = false;
    // An exception from either call is turned into an ordinary failure with the code
    // CVFileChangeSaveError, so callers need to check only the result. The error is gathered in a
    // local variable so that it is logged even when the caller passes no error pointer.
    try {
        m_context->processPendingChanges();
        saved = m_context->save(&failure);
    } catch (const std::exception& exception) {
        const QString reason = QString::fromUtf8(exception.what());
        failure = platform::Error::make(CVFileChangeManagerErrorDomain, CVFileChangeSaveError,
                                        platform::localizedString("An error occurred saving file change data"), reason);
        util::logLine(platform::formatString("Exception saving file change data: %@", reason));
    }
    if (saved)
        return true;
    util::logLine(platform::formatString("%@\n%@", failure.description(), failure.localizedFailureReason()));
    if (error)
        *error = failure;
    return false;
}

CVFileChangeStore::SavedInfo CVFileChangeStore::savedInfo()
{
    SavedInfo info;
    platform::PersistentStore* store = persistentStore();
    if (!store)
        return info;
    // m_coordinator can be used directly here because a non-null store implies that it was made.
    const QByteArray data = m_coordinator->metadataForPersistentStore(store).value(CVFileChangeSavedInfoDataKey).toByteArray();
    if (data.isEmpty())
        return info;
    const QVariantMap saved = platform::PropertyList::fromData(data).toMap();
    info.libraryDirectory = saved.value(CVFileChangeLibraryDirectoryKey).toString();
    info.sinceWhen = saved.value(CVFileChangeSinceWhenKey).toULongLong();
    info.pathsToWatch = saved.value(CVFileChangePathsToWatchKey).toStringList();
    // The flag tells a missing key from an empty list: both give an empty set, but only the list
    // sets the flag.
    if (saved.contains(CVFileChangeAliasFileDirectoriesKey)) {
        info.hasAliasFileDirectories = true;
        for (const QString& directory : saved.value(CVFileChangeAliasFileDirectoriesKey).toStringList())
            info.aliasFileDirectories.insert(directory);
    }
    return info;
}

bool CVFileChangeStore::setSavedInfo(const SavedInfo& info)
{
    platform::PersistentStore* store = persistentStore();
    // The context is asked for only to make sure it exists: save() reports success at once without
    // one, and the new metadata would then count as saved though no save had run.
    if (!store || !managedObjectContext())
        return false;
    QVariantMap saved{{CVFileChangeLibraryDirectoryKey, info.libraryDirectory},
                      {CVFileChangePathsToWatchKey, info.pathsToWatch}};
    // Zero is left out, and savedInfo() reads the missing key back as 0.
    if (info.sinceWhen != 0)
        saved.insert(CVFileChangeSinceWhenKey, QVariant::fromValue<qulonglong>(info.sinceWhen));
    // A QSet has no fixed order, so sorting gives the same list for the same directories. The key
    // is written even for an empty set; info.hasAliasFileDirectories is not consulted and reads
    // back as true after this.
    QStringList aliases(info.aliasFileDirectories.cbegin(), info.aliasFileDirectories.cend());
    aliases.sort();
    saved.insert(CVFileChangeAliasFileDirectoriesKey, aliases);
    // The existing metadata is read, extended and set as a whole, so that entries under other keys
    // survive.
    QVariantMap metadata = m_coordinator->metadataForPersistentStore(store);
    metadata.insert(CVFileChangeSavedInfoDataKey, platform::PropertyList::toData(saved, platform::PropertyListFormat::Binary));
    metadata.insert(CVLibraryVersionKey, CVLibraryVersion);
    m_coordinator->setMetadata(metadata, store);
    return save();
}

void CVFileChangeStore::deleteAllDirectories()
{
    platform::ManagedObjectContext* context = managedObjectContext();
    if (!context)
        return;
    // Only directories are deleted here; their file records follow through the cascade rule in
    // ModelJson. The saved info in the metadata is left as it was.
    for (platform::ManagedObject* directory : context->executeFetchRequest(platform::FetchRequest(DirectoryEntity)))
        context->deleteObject(directory);
    save();
}
