/*
 * Reads a library property list into the open library, entity by entity, on the operation's own
 * thread and context. A run goes from groups and rules through folders, labels and tag bundles to
 * items, then saves once and only afterwards encrypts the items that asked for it. Paths of files
 * and directories made on the way are collected until that save, so a failed or cancelled import
 * can roll back its objects and delete what it put on disk. Delegate calls and notifications go
 * through the main thread while the operation waits. Cancelling counts as success inside the
 * import steps; it is told apart at the end by isCancelled().
 */
#include "exchange/CVLibraryImportOperation.h"

#include "content/EncryptedItemPlugIn/CVItemEncryption.h"
#include "exchange/CVLibraryExportOperation.h"
#include "exchange/CVLibraryImportNotifications.h"
#include "exchange/CVLibraryImportOperationDelegate.h"
#include "framework/HVNLogManager.h"
#include "model/CVFileChangeService.h"
#include "model/CVFolder.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryGroup.h"
#include "model/CVRootFolder.h"
#include "model/CVLibraryManager.h"
#include "model/CVLibraryObject.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/data/FileAttributes.h"
#include "platform/data/FileManager.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "util/LogLine.h"
#include "util/OutputStreamExtensions.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <exception>

using platform::formatString;
using platform::localizedString;

namespace {

// Keys of a record that the import checks or rewrites before the record is turned into an object.
const QString ImportIdentifierKey = QStringLiteral("identifier");
const QString ImportParentKey = QStringLiteral("parent");
const QString ImportNameKey = QStringLiteral("name");
const QString ImportFilenameKey = QStringLiteral("filename");
const QString ImportEncryptedFilenameKey = QStringLiteral("encryptedFilename");
// Folders nest at most this deep in a list: deeper (or circular) parent chains are refused.
constexpr int MaximumFolderDepth = 256;

// Names only the entity, so the user sees one message per kind of record; the identifier that
// failed goes to the log instead.
platform::Error importRecordError(const QString& entityName)
{
    return platform::Error::make(CVLibraryImportOperation::CVLibraryImportErrorDomain, CVLibraryImportOperation::CVLibraryImportRecordError,
                                 formatString(localizedString("Error importing record of type \"%@\""), entityName));
}

// A name from the list as one sanitised component; empty when nothing usable is left.
QString importOneComponent(const QVariant& value)
{
    // A number, list or missing value gives an empty string, which importFolder treats as a
    // refusal.
    if (value.typeId() != QMetaType::QString)
        return QString();
    // fileName() keeps what follows the last slash, so "../x/a.pdf" becomes "a.pdf". A value such
    // as "x/.." still leaves "..", which is why the dot names are tested afterwards.
    const QString name = HSExtensions::stringSanitizedForFileName(QFileInfo(value.toString()).fileName());
    return name == QLatin1String(".") || name == QLatin1String("..") ? QString() : name;
}

} // namespace

// Makes an operation owned by a shared pointer, which is required: tell() and main() call
// shared_from_this(). The delegate is held as a plain pointer and may be null.
std::shared_ptr<CVLibraryImportOperation> CVLibraryImportOperation::libraryImportOperationWithName(const QString& name,
                                                                                               const QVariantMap& libraryPropertyList,
                                                                                               CVLibraryImportOperationDelegate* delegate)
{
    auto operation = std::make_shared<CVLibraryImportOperation>();
    operation->m_name = name;
    operation->m_libraryPropertyList = libraryPropertyList;
    operation->m_delegate = delegate;
    return operation;
}

QString CVLibraryImportOperation::operationClassName() const
{
    return QStringLiteral("CVLibraryImportOperation");
}

// Does nothing when the log file could not be opened, so a missing log does not stop an import.
void CVLibraryImportOperation::log(const QString& line)
{
    if (m_logStream.isOpen())
        HSExtensions::writeLogLine(m_logStream, line);
}

// Runs the call on the main thread and returns only when it is done, so callers may capture locals
// by reference, as encryptItem does with its answer. The delegate is tested there, at the moment
// of the call, and a null one makes this a no-op.
void CVLibraryImportOperation::tell(const std::function<void(CVLibraryImportOperationDelegate&)>& call)
{
    // This extra reference keeps the operation alive until the main thread has finished with it.
    std::shared_ptr<platform::Operation> self = shared_from_this();
    platform::MainThread::performAndWait([this, self, call] {
        if (m_delegate)
            call(*m_delegate);
    });
}

// Logs before telling the delegate, so the error is on record even when no delegate is set.
void CVLibraryImportOperation::reportError(const platform::Error& error)
{
    log(formatString(QStringLiteral("Encountered error: %@"), error.description()));
    tell([this, error](CVLibraryImportOperationDelegate& d) { d.libraryImportOperationDidEncounterError(this, error); });
}

// Drives the whole run and settles its outcome. Failures inside are passed back as a bool with an
// error, and standard exceptions are caught, so the closing block on the main thread follows in
// these cases too.
void CVLibraryImportOperation::main()
{
    m_begun = true;
    // An operation named "Old" writes to "Old Import.log". The file is opened for appending, so
    // later imports under the same name add to it.
    m_logStream.setFileName(QDir(HVNLogManager::sharedManager().applicationLogDirectory())
                                .filePath(formatString(QStringLiteral("%@ Import"), m_name) + QStringLiteral(".log")));
    m_logStream.open(QIODevice::WriteOnly | QIODevice::Append);
    platform::ManagedObjectContext* context = managedObjectContext();
    bool exception = false;
    try {
        platform::Error error;
        bool imported = performImport(&error);
        // performImport also returns true when it was cancelled midway, so the cancel test is
        // needed here to keep a half-read list from being saved.
        if (imported && !isCancelled() && context) {
            platform::Error saveError;
            // A failed save is treated like a failed import: imported turns false and the branches
            // below roll back, delete files and report this error.
            if (!context->save(&saveError)) {
                imported = false;
                error = saveError;
            } else {
                // Encryption saves each item as it replaces its file, so it follows the import's save.
                m_madeFiles.clear();
                // From here on the files belong to saved objects. With both lists empty, an
                // undoFiles() caused by a cancel or exception during encryption has nothing to
                // delete, which keeps saved items from losing their files.
                m_madeFolders.clear();
                // A failure here leaves imported true, because the saved records are to stay; so
                // the outcome is set and the error reported on the spot instead of in the branch
                // for failed imports below.
                if (!encryptItems(&error)) {
                    m_outcome = Outcome::Failed;
                    reportError(error);
                }
            }
        }
        if (!imported || isCancelled()) {
            // Nothing of an import that did not end stays: its objects are dropped, its files removed.
            if (context)
                context->rollback();
            // Rollback only drops objects; files already copied into the library folder have to be
            // removed separately.
            undoFiles();
        }
        // A cancelled import does not come here unless a step also failed, since cancelling alone
        // leaves imported true.
        if (!imported) {
            m_outcome = Outcome::Failed;
            reportError(error);
        }
        removeFileOnCompletion();
    } catch (const std::exception& raised) {
        // Keeps the run from being counted as cancelled below, so that an exception ends as Failed
        // even if a cancel was also requested.
        exception = true;
        if (context)
            context->rollback();
        undoFiles();
        log(QString::fromUtf8(raised.what()));
        m_outcome = Outcome::Failed;
        reportError(platform::Error::make(CVLibraryImportErrorDomain, CVLibraryImportExceptionError, QString::fromUtf8(raised.what())));
    }
    // Cancelled takes precedence over a failure returned by a step, but not over an exception.
    // Ended is set only if nothing else has claimed the outcome.
    const bool cancelled = isCancelled() && !exception;
    if (cancelled) {
        log(formatString(QStringLiteral("*** Import cancelled for %@"), m_name));
        m_outcome = Outcome::Cancelled;
    } else if (m_outcome.load() == Outcome::None) {
        m_outcome = Outcome::Ended;
    }
    // The library is refreshed first, then file checks resume, then the delegate hears of the end,
    // and the notification comes last. Observers of either therefore find the refresh already
    // requested and the checks running again.
    std::shared_ptr<platform::Operation> self = shared_from_this();
    platform::MainThread::performAndWait([this, self, cancelled] {
        CVLibraryManager::sharedManager().refreshLibrary();
        // The flag is set only once performImport has suspended the checks, so each suspension is
        // matched by one release even when the run breaks off before reaching it.
        if (m_suspended) {
            m_suspended = false;
            CVFileChangeService::shared().unsuspendFileChangeChecks();
        }
        // The delegate gets one closing call: cancel or end. A failed import also closes with the
        // end call, after its error was reported separately.
        if (m_delegate) {
            if (cancelled)
                m_delegate->libraryImportOperationDidCancel(this);
            else
                m_delegate->libraryImportOperationDidEnd(this);
        }
        platform::NotificationCenter::defaultCenter().postNotificationName(
            CVLibraryImportNotifications::CVLibraryImportOperationDidEndNotification, this);
    });
    // The password is kept for the length of one run, so that a single answer can serve all items
    // to be encrypted.
    m_encryptionPassword.clear();
    log(formatString(QStringLiteral("*** Finishing Import for %@"), m_name));
    m_logStream.close();
    releaseManagedObjectContext();
}

// Runs the steps in a fixed order and stops at the first that fails, leaving the error for main()
// to report. It saves nothing itself. Folders come before items, and within folders a parent comes
// before its children. Between steps a cancel returns true, meaning "no error", not "complete".
bool CVLibraryImportOperation::performImport(platform::Error* error)
{
    log(formatString(QStringLiteral("*** Starting Import for %@"), m_name));
    std::shared_ptr<platform::Operation> self = shared_from_this();
    // The start is announced before the library is checked, so the end notification posted by
    // main() has a matching start even when no library is open.
    platform::MainThread::performAndWait([this, self] {
        CVFileChangeService::shared().suspendFileChangeChecks();
        m_suspended = true;
        if (m_delegate)
            m_delegate->libraryImportOperationDidStart(this);
        platform::NotificationCenter::defaultCenter().postNotificationName(
            CVLibraryImportNotifications::CVLibraryImportOperationDidStartNotification, this);
    });
    if (!managedObjectContext() || !threadedLibrary()) {
        platform::setError(error, platform::Error::make(CVLibraryImportErrorDomain, CVLibraryImportExceptionError,
                                                        localizedString("No library is open.")));
        return false;
    }
    // Item files are read only from inside the source folder, whatever a record names.
    CVItem::ImportSourceScope scope(m_sourceFolder);
    // Announces the next kind of record under its localized title; one title can cover several
    // entities, as the first two steps show.
    const auto step = [this](const QString& type) {
        tell([this, type](CVLibraryImportOperationDelegate& d) { d.libraryImportOperationWillImportRecordsOfType(this, type); });
    };
    step(localizedString("Groups"));
    if (!importRecordsForEntityName(QStringLiteral("ItemGroup"), error) || !importRecordsForEntityName(QStringLiteral("SmartGroup"), error))
        return false;
    if (isCancelled())
        return true;
    step(localizedString("Smart Groups"));
    if (!importRecordsForEntityName(QStringLiteral("RuleSet"), error) || !importRecordsForEntityName(QStringLiteral("RuleGroupSetting"), error)
        || !importRecordsForEntityName(QStringLiteral("RuleValue"), error))
        return false;
    if (isCancelled())
        return true;
    step(localizedString("Folders"));
    if (!importFolders(error))
        return false;
    if (isCancelled())
        return true;
    step(localizedString("Labels"));
    if (!importRecordsForEntityName(QStringLiteral("Label"), error))
        return false;
    if (isCancelled())
        return true;
    step(localizedString("Tag Bundles"));
    if (!importRecordsForEntityName(QStringLiteral("TagBundle"), error))
        return false;
    if (isCancelled())
        return true;
    return importItems(error);
}

// Notes the file or directory of a newly made object for undoFiles(). It must be called right
// after the object is made: whatever fails before that leaves a file nobody will remove. Objects
// that are neither item nor folder are ignored, as are paths outside the library folder.
void CVLibraryImportOperation::rememberMade(platform::ManagedObject* object)
{
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    if (auto* item = dynamic_cast<CVItem*>(object)) {
        const QString path = item->absoluteFilename();
        if (!path.isEmpty() && QFileInfo::exists(path) && manager.isPathInsideLibraryFolder(path))
            m_madeFiles << path;
    } else if (auto* folder = dynamic_cast<CVFolder*>(object)) {
        const QString path = folder->absoluteFilename();
        if (!path.isEmpty() && QFileInfo(path).isDir() && manager.isPathInsideLibraryFolder(path))
            m_madeFolders << path;
    }
}

// Removes from disk what rememberMade() noted. Files go first, because a directory is removed only
// when empty. A file that cannot be removed is logged and the rest go on. The lists end up empty,
// so a second call removes nothing.
void CVLibraryImportOperation::undoFiles()
{
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    platform::FileManager& files = platform::FileManager::defaultManager();
    for (const QString& path : std::as_const(m_madeFiles)) {
        platform::Error error;
        if (manager.isPathInsideLibraryFolder(path) && QFileInfo(path).exists() && !files.removeItem(path, &error))
            log(formatString(QStringLiteral("Unable to remove the copy \"%@\": %@"), path, error.description()));
    }
    // Deepest first: a folder made by the import holds only what the import put there.
    QStringList folders = m_madeFolders;
    // A directory's path is longer than that of any directory containing it, so sorting by length
    // is enough: "/L/a/b" with 6 characters goes before "/L/a" with 4, which is empty by then.
    std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& path : std::as_const(folders)) {
        // A directory that still holds something is left in place, so contents that did not come
        // from this import survive.
        if (manager.isPathInsideLibraryFolder(path) && QDir(path).isEmpty())
            QDir().rmdir(path);
    }
    manager.forgetCheckedFolders();
    m_madeFiles.clear();
    m_madeFolders.clear();
}

// Handles the entities without directories or item files. An entity missing from the list yields
// an empty map, so the loop does not run and the step succeeds. Refused records set the error and
// stop the step; a cancel stops it with true.
bool CVLibraryImportOperation::importRecordsForEntityName(const QString& entityName, platform::Error* error)
{
    log(formatString(QStringLiteral("Importing entity %@"), entityName));
    const QVariantMap records = m_libraryPropertyList.value(CVLibraryExportOperation::CVLibraryEntitiesKey).toMap().value(entityName).toMap();
    platform::ManagedObjectContext* context = managedObjectContext();
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        if (isCancelled())
            return true;
        const QString identifier = it.key();
        QVariantMap record = it.value().toMap();
        // A record is made only as the entity it is listed under, under the identifier it is listed by.
        if (it.value().typeId() != QMetaType::QVariantMap || identifier.isEmpty()
            || record.value(CVLibraryObject::CVPropertyListEntityNameKey).toString() != entityName) {
            log(formatString(QStringLiteral("Error importing %@ with identifier %@"), entityName, identifier));
            platform::setError(error, importRecordError(entityName));
            return false;
        }
        // The key of the map wins over any identifier inside the record, so the object is made
        // under the same identifier that is looked up next.
        record.insert(ImportIdentifierKey, identifier);
        // An object already in the library is left as it is, not updated. Importing the same list
        // twice therefore adds nothing the second time.
        if (CVLibraryObject::libraryObjectForEntityName(entityName, context, identifier)) {
            log(formatString(QStringLiteral("Skipping %@ with identifier %@ as it already exists."), entityName, identifier));
            tell([this](CVLibraryImportOperationDelegate& d) { d.libraryImportOperationDidImportRecord(this); });
            continue;
        }
        log(formatString(QStringLiteral("Importing %@ with identifier %@"), entityName, identifier));
        platform::Error recordError;
        CVLibraryObject* object = CVLibraryObject::recordFromPropertyListRepresentation(record, context, &recordError);
        if (!object) {
            log(formatString(QStringLiteral("Error importing %@ with identifier %@"), entityName, identifier));
            platform::Error failed = importRecordError(entityName);
            platform::setError(error, failed);
            return false;
        }
        rememberMade(object);
    }
    return true;
}

// Goes through the folders in identifier order, which says nothing about nesting; importFolder
// pulls in missing parents itself. If "A" lies in "B", handling "A" makes "B" first, and when the
// loop gets to "B" it is found to exist.
bool CVLibraryImportOperation::importFolders(platform::Error* error)
{
    log(QStringLiteral("Importing folders"));
    const QVariantMap folders = m_libraryPropertyList.value(CVLibraryExportOperation::CVLibraryEntitiesKey).toMap().value(QStringLiteral("Folder")).toMap();
    for (auto it = folders.cbegin(); it != folders.cend(); ++it) {
        if (isCancelled())
            return true;
        QVariantMap record = it.value().toMap();
        // Here the record's own identifier must equal its key, since parents are looked up by key
        // while folders are made by the identifier in the record.
        if (record.value(CVLibraryObject::CVPropertyListEntityNameKey).toString() != QLatin1String("Folder")
            || record.value(ImportIdentifierKey).toString() != it.key() || !importFolder(record, folders, 0, error)) {
            log(formatString(QStringLiteral("Error importing folder with identifier %@"), it.key()));
            platform::setError(error, importRecordError(QStringLiteral("Folder")));
            return false;
        }
    }
    return true;
}

// Makes one folder, first making its parent by recursion if that is only in the list. Returns true
// if the folder already exists. A plain false is enough on failure, because importFolders sets the
// error.
bool CVLibraryImportOperation::importFolder(const QVariantMap& given, const QVariantMap& folders, int depth, platform::Error* error)
{
    QVariantMap record = given;
    const QString identifier = record.value(ImportIdentifierKey).toString();
    log(formatString(QStringLiteral("Importing folder with identifier %@"), identifier));
    platform::ManagedObjectContext* context = managedObjectContext();
    // With "A" in "B" and "B" in "A", neither is ever made, so the recursion goes A at 0, B at 1,
    // A at 2 and on, until depth 257 is refused. The limit is what ends such a circle.
    if (identifier.isEmpty() || depth > MaximumFolderDepth)
        return false;
    if (CVLibraryObject::libraryObjectForEntityName(QStringLiteral("Folder"), context, identifier))
        return true;
    const QVariant parentValue = record.value(ImportParentKey);
    if (parentValue.typeId() != QMetaType::QString || parentValue.toString().isEmpty())
        return false;
    const QString parentIdentifier = parentValue.toString();
    auto* parent = dynamic_cast<CVFolder*>(CVLibraryObject::libraryObjectForEntityName(QStringLiteral("Folder"), context, parentIdentifier));
    // "RootFolder" stands for the top of the open library, when no folder bears that identifier.
    // The root's real identifier is written into the record further down.
    if (!parent && parentIdentifier == QLatin1String("RootFolder")) {
        if (CVLibrary* library = threadedLibrary())
            parent = library->rootFolder();
    }
    if (!parent) {
        const QVariantMap parentRecord = folders.value(parentIdentifier).toMap();
        if (parentRecord.isEmpty() || parentRecord.value(ImportIdentifierKey).toString() != parentIdentifier
            || !importFolder(parentRecord, folders, depth + 1, error))
            return false;
        // Fetched again because importFolder returns only whether it succeeded, not the folder it
        // made.
        parent = dynamic_cast<CVFolder*>(CVLibraryObject::libraryObjectForEntityName(QStringLiteral("Folder"), context, parentIdentifier));
        if (!parent)
            return false;
    }
    // The folder's directory is made under its parent's, named by one sanitised component that nothing
    // there bears yet.
    const QString name = importOneComponent(record.value(ImportNameKey));
    if (name.isEmpty() || parent->absoluteFilename().isEmpty())
        return false;
    // The record is a local copy, so the changed name and parent do not reach the list that
    // further folders are looked up in.
    record.insert(ImportNameKey, HSExtensions::makeFilenameUniqueInDirectory(name, parent->absoluteFilename()));
    record.insert(ImportParentKey, parent->identifier());
    CVLibraryObject* folder = CVLibraryObject::recordFromPropertyListRepresentation(record, context);
    if (!folder)
        return false;
    rememberMade(folder);
    return true;
}

// Takes the password from the keychain, then from the delegate, and keeps it for the following
// items. Returns false only when the encryption itself fails; having no password is not an error.
bool CVLibraryImportOperation::encryptItem(CVItem* item, const QString& identifier, platform::Error* error)
{
    if (m_encryptionPassword.isEmpty()) {
        const auto* coordinator = managedObjectContext()->persistentStoreCoordinator();
        // The keychain entry is named after the first store's identifier, or after an empty string
        // when there is no store.
        const QString store = coordinator && !coordinator->persistentStores().isEmpty() ? coordinator->persistentStores().first()->identifier() : QString();
        if (std::optional<QString> stored = CVItemEncryption::CVGetGenericPasswordFromKeychain(
                CVItemEncryption::keychainServiceName(store), CVItemEncryption::keychainAccountName()))
            m_encryptionPassword = *stored;
    }
    if (m_encryptionPassword.isEmpty()) {
        std::optional<QString> answer;
        tell([this, &answer](CVLibraryImportOperationDelegate& d) { answer = d.libraryImportOperationNeedsEncryptionPassword(this); });
        if (answer && !answer->isEmpty())
            m_encryptionPassword = *answer;
    }
    // Without a password the item stays as it came; the next item asks again.
    if (m_encryptionPassword.isEmpty())
        return true;
    platform::Error failure;
    if (!CVItemEncryption::encryptFileWithPassword(item, m_encryptionPassword, &failure)) {
        log(formatString(QStringLiteral("Error encrypting item with identifier %@"), identifier));
        platform::setError(error, platform::Error::make(CVLibraryImportErrorDomain, CVLibraryImportEncryptionError,
                                                        formatString(localizedString("Error encrypting item with name \"%@\": %@"), item->name(),
                                                                     failure.localizedDescription())));
        return false;
    }
    return true;
}

// Encrypts the collected items one after the other, after main() has saved them. At the first
// failure it stops and removes the items still unencrypted from there on; the error then makes
// main() set the outcome to Failed.
bool CVLibraryImportOperation::encryptItems(platform::Error* error)
{
    platform::ManagedObjectContext* context = managedObjectContext();
    for (qsizetype i = 0; i < m_toEncrypt.size(); ++i) {
        CVItem* item = m_toEncrypt.at(i);
        if (encryptItem(item, item->identifier(), error))
            continue;
        // No item asked to be encrypted stays readable: those not encrypted go, with their files.
        for (qsizetype j = i; j < m_toEncrypt.size(); ++j) {
            CVItem* left = m_toEncrypt.at(j);
            if (left->isEncrypted())
                continue;
            const QString path = left->absoluteFilename();
            if (!path.isEmpty() && CVLibraryManager::sharedManager().isPathInsideLibraryFolder(path))
                platform::FileManager::defaultManager().removeItem(path);
            context->deleteObject(left);
        }
        // The items are already in the store, so deleting them needs a save of its own. If that
        // fails it is only logged, and the caller still gets the encryption error.
        platform::Error saveError;
        if (!context->save(&saveError))
            log(saveError.description());
        m_toEncrypt.clear();
        return false;
    }
    m_toEncrypt.clear();
    return true;
}

// Imports items and notes in one pass. New ones join the library group, and those marked for
// encryption are queued for encryptItems(). An invalid record ends the pass with false, a cancel
// ends it with the result so far.
bool CVLibraryImportOperation::importItems(platform::Error* error)
{
    const QVariantMap entities = m_libraryPropertyList.value(CVLibraryExportOperation::CVLibraryEntitiesKey).toMap();
    const QVariantMap items = entities.value(QStringLiteral("Item")).toMap();
    const QVariantMap notes = entities.value(QStringLiteral("Note")).toMap();
    const quint64 count = quint64(items.size() + notes.size());
    const QString type = localizedString("Items");
    tell([this, count, type](CVLibraryImportOperationDelegate& d) { d.libraryImportOperationWillImportRecords(this, count, type); });
    // Both kinds share one map by identifier; should an item and a note have the same one, the
    // note replaces the item.
    QVariantMap merged = items;
    for (auto it = notes.cbegin(); it != notes.cend(); ++it)
        merged.insert(it.key(), it.value());
    platform::ManagedObjectContext* context = managedObjectContext();
    QList<CVItem*> made;
    bool imported = true;
    for (auto it = merged.cbegin(); it != merged.cend() && imported; ++it) {
        if (isCancelled())
            break;
        const QString identifier = it.key();
        log(formatString(QStringLiteral("Importing Item with identifier %@"), identifier));
        QVariantMap record = it.value().toMap();
        const QString entityName = record.value(CVLibraryObject::CVPropertyListEntityNameKey).toString();
        if (it.value().typeId() != QMetaType::QVariantMap || identifier.isEmpty()
            || (entityName != QLatin1String("Item") && entityName != QLatin1String("Note"))) {
            log(formatString(QStringLiteral("Error importing Item with identifier %@"), identifier));
            platform::setError(error, importRecordError(QStringLiteral("Item")));
            imported = false;
            break;
        }
        record.insert(ImportIdentifierKey, identifier);
        if (CVLibraryObject::libraryObjectForEntityName(entityName, context, identifier)) {
            log(formatString(QStringLiteral("Skipping item with identifier %@ as it already exists."), identifier));
        } else {
            // Names from the list are one sanitised component each, whatever the record says.
            for (const QString& key : {ImportFilenameKey, ImportEncryptedFilenameKey}) {
                if (record.contains(key))
                    record.insert(key, importOneComponent(record.value(key)));
            }
            // The name is taken out so that the object is made without it; only the two file name
            // keys go on, as single components.
            record.remove(ImportNameKey);
            auto* item = dynamic_cast<CVItem*>(CVLibraryObject::recordFromPropertyListRepresentation(record, context));
            if (!item) {
                log(formatString(QStringLiteral("Error importing Item with identifier %@"), identifier));
                platform::setError(error, importRecordError(QStringLiteral("Item")));
                imported = false;
                break;
            }
            rememberMade(item);
            made << item;
            // Queued rather than encrypted here, because encryption has to wait for the save. An
            // item that is already encrypted is not queued, whatever its record asks.
            if (record.value(CVEncryptItemOnImportKey).toBool() && !item->isEncrypted())
                m_toEncrypt << item;
            platform::Error attributesError;
            const std::optional<platform::FileAttributes> attributes =
                platform::FileManager::defaultManager().attributesOfItem(item->absoluteFilename(), &attributesError);
            // Attributes that cannot be read are simply not set; the item is kept and the error is
            // not passed on.
            if (attributes)
                item->setFileAttributes(attributes->toMap());
        }
        // Reached for skipped and new records alike, so the progress shown moves on for both.
        tell([this](CVLibraryImportOperationDelegate& d) { d.libraryImportOperationDidImportRecord(this); });
    }
    // Done even after a failure or cancel; main() then rolls the context back, and the group's
    // change goes with it.
    if (CVLibrary* library = threadedLibrary(); library && library->libraryGroup())
        library->libraryGroup()->addItems(made);
    return imported;
}

// Deletes the path the list itself names under CVRemoveFileOnCompletionKey. Without that entry, or
// without a known property list path to compare with, nothing is deleted. A failed removal is
// logged and does not change the outcome.
void CVLibraryImportOperation::removeFileOnCompletion()
{
    const QString path = m_libraryPropertyList.value(CVRemoveFileOnCompletionKey).toString();
    if (path.isEmpty() || m_propertyListPath.isEmpty())
        return;
    // Only the property list file itself, its folder or what lies inside that folder.
    const QString folder = QFileInfo(m_propertyListPath).absolutePath();
    // Cleaning both paths lets different spellings match: "/t/x/../x/l.plist" equals
    // "/t/x/l.plist". Any other path must pass the test against the list's folder, so one such as
    // "/t/y" is ignored.
    if (QDir::cleanPath(path) != QDir::cleanPath(m_propertyListPath) && !HSExtensions::isPathInsideFolder(path, folder))
        return;
    platform::Error error;
    if (!platform::FileManager::defaultManager().removeItem(path, &error)) {
        const QString line = formatString(QStringLiteral("Unable to remove original import path %@: %@"), path, error.description());
        log(line);
        util::logLine(line);
    }
}
