/*
 * Reads the database of another library and gathers its records into one property list, keeping a
 * log and telling a delegate how it goes. main runs checkVersion, openLibrary and exportEntities
 * in this order and stops at the first that fails; openLibrary sets up the model and context that
 * exportEntities fetches with. The results collect in m_libraryPropertyList, which stays after the
 * run, while the database objects are released before main returns. Delegate calls go through
 * tell, which holds the operation until they return, so the list does not change under a delegate
 * reading it.
 */
#include "exchange/CVLibraryExportOperation.h"

#include "exchange/CVLibraryExportOperationDelegate.h"
#include "framework/HVNLogManager.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryManager.h"
#include "model/CVLibraryModel.h"
#include "model/CVLibraryObject.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/MainThread.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ManagedObjectModel.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "util/ApplicationExtensions.h"
#include "util/OutputStreamExtensions.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

using platform::formatString;
using platform::localizedString;

namespace {

// The record key holding an item's file path, which exportEntities reads and may rewrite.
const QString ExportAbsoluteFilenameKey = QStringLiteral("absoluteFilename");

// The components of path below prefix, or none when path does not lie inside it.
std::optional<QStringList> exportComponentsBelow(const QString& path, const QString& prefix)
{
    // An empty prefix, as when no library folder is known, counts as not containing the path.
    if (prefix.isEmpty() || !HSExtensions::pathHasPrefix(path, prefix))
        return std::nullopt;
    // Both are cleaned so that the length fits: prefix "/a/Lib/" becomes "/a/Lib", and
    // "/a/Lib/Files/x.txt" leaves "/Files/x.txt", split into "Files" and "x.txt". A path equal to
    // the prefix gives an empty list, which is not the same as none.
    const QString rest = QDir::cleanPath(path).mid(QDir::cleanPath(prefix).size());
    return rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

} // namespace

// The operation must be owned by a shared pointer, as it is here, because tell calls
// shared_from_this. A null delegate is accepted; its calls are then skipped.
std::shared_ptr<CVLibraryExportOperation> CVLibraryExportOperation::libraryExportOperationWithName(const QString& name, const QString& libraryPath,
                                                                                               CVLibraryExportOperationDelegate* delegate)
{
    auto operation = std::make_shared<CVLibraryExportOperation>();
    operation->m_name = name;
    operation->m_libraryPath = libraryPath;
    operation->m_delegate = delegate;
    return operation;
}

// The context goes before the coordinator it was built on, whatever order the members are declared
// in.
CVLibraryExportOperation::~CVLibraryExportOperation()
{
    m_managedObjectContext.reset();
    m_persistentStoreCoordinator.reset();
}

// Without an open log file the line is dropped, so a log that cannot be written does not stop the
// export.
void CVLibraryExportOperation::log(const QString& line)
{
    if (m_logStream.isOpen())
        HSExtensions::writeLogLine(m_logStream, line);
}

// self keeps the operation alive while the delegate runs, even if the delegate gives up its own
// reference. m_delegate is tested inside the block, on the main thread, so a delegate cleared
// there while the operation was waiting is not called.
void CVLibraryExportOperation::tell(const std::function<void(CVLibraryExportOperationDelegate&)>& call)
{
    std::shared_ptr<platform::Operation> self = shared_from_this();
    platform::MainThread::performAndWait([this, self, call] {
        if (m_delegate)
            call(*m_delegate);
    });
}

// Reporting does not end the run: main still sends an ending call afterwards.
void CVLibraryExportOperation::reportError(const platform::Error& error)
{
    log(formatString(QStringLiteral("Encountered error: %@"), error.description()));
    tell([this, error](CVLibraryExportOperationDelegate& d) { d.libraryExportOperationDidEncounterError(this, error); });
}

// A failed step gives the error call and then the end call, or the cancel call if the operation
// was cancelled as well. An exception gives the error call and then the cancel call, so the end
// call alone does not mean success.
void CVLibraryExportOperation::main()
{
    m_logStream.setFileName(QDir(HVNLogManager::sharedManager().applicationLogDirectory())
                                .filePath(formatString(QStringLiteral("%@ Export"), m_name) + QStringLiteral(".log")));
    // Append keeps the lines of earlier runs for the same name: "Home" writes to "Home Export.log"
    // each time.
    m_logStream.open(QIODevice::WriteOnly | QIODevice::Append);
    log(formatString(QStringLiteral("*** Starting Export for %@"), m_libraryPath));
    tell([this](CVLibraryExportOperationDelegate& d) { d.libraryExportOperationDidStart(this); });
    // Emptied so that nothing of an earlier run remains. The location goes in before the first
    // step and is there even when the version is refused.
    m_libraryPropertyList.clear();
    m_libraryPropertyList.insert(CVLastLibraryLocationKey, m_libraryPath);
    try {
        platform::Error error;
        if (!checkVersion(&error) || !openLibrary(&error) || !exportEntities(&error))
            reportError(error);
        // exportEntities answers true when cancelled, so cancellation is told apart here and is
        // not reported as an error.
        if (isCancelled()) {
            log(formatString(QStringLiteral("*** Export cancelled for %@"), m_libraryPath));
            tell([this](CVLibraryExportOperationDelegate& d) { d.libraryExportOperationDidCancel(this); });
        } else {
            tell([this](CVLibraryExportOperationDelegate& d) { d.libraryExportOperationDidEnd(this); });
        }
    } catch (const std::exception& exception) {
        log(QString::fromUtf8(exception.what()));
        // Set before the delegate is told, so the flag already holds during those calls.
        m_raisedException = true;
        reportError(platform::Error::make(CVLibraryExportErrorDomain, CVLibraryExportExceptionError, QString::fromUtf8(exception.what())));
        tell([this](CVLibraryExportOperationDelegate& d) { d.libraryExportOperationDidCancel(this); });
    }
    // The other library is let go as soon as its records are gathered.
    m_managedObjectContext.reset();
    m_persistentStoreCoordinator.reset();
    log(formatString(QStringLiteral("*** Finishing Export for %@"), m_libraryPath));
    m_logStream.close();
}

// Only the store's metadata is read, so a library that is too old is refused before openLibrary
// attaches its store.
bool CVLibraryExportOperation::checkVersion(platform::Error* error)
{
    log(QStringLiteral("Checking version of library to export."));
    platform::Error metadataError;
    const QVariantMap metadata = platform::PersistentStoreCoordinator::metadataForPersistentStoreOfType(
        platform::PersistentStoreCoordinator::SQLiteStoreType, m_libraryPath, &metadataError);
    // An error from reading is passed on as it is; empty metadata without an error gets the
    // version message.
    if (metadata.isEmpty()) {
        if (metadataError.isNull())
            metadataError = platform::Error::make(CVLibraryExportErrorDomain, CVLibraryExportVersionError,
                                                  formatString(localizedString("Library version must be version %@ or later."),
                                                               HSExtensions::majorVersionString()));
        platform::setError(error, metadataError);
        return false;
    }
    const QVariant version = metadata.value(CVLibraryVersionKey);
    log(formatString(QStringLiteral("Version is %@"), version.toString()));
    bool isNumber = false;
    const qint64 number = version.toLongLong(&isNumber);
    // A missing version gives an invalid value that does not convert, so it is refused like a text
    // or a number up to LastRefusedLibraryVersion.
    if (!isNumber || number <= LastRefusedLibraryVersion) {
        platform::setError(error, platform::Error::make(CVLibraryExportErrorDomain, CVLibraryExportVersionError,
                                                        formatString(localizedString("Library version must be version %@ or later."),
                                                                     HSExtensions::majorVersionString())));
        return false;
    }
    // Stored as the converted number, whatever type the metadata held.
    m_libraryPropertyList.insert(CVLibraryVersionKey, number);
    return true;
}

bool CVLibraryExportOperation::openLibrary(platform::Error* error)
{
    log(QStringLiteral("Opening library."));
    // exportEntities walks the entities of this same model, so it must stay set until the export
    // is over.
    m_managedObjectModel = CVLibraryModel::currentModel(error);
    if (!m_managedObjectModel)
        return false;
    m_persistentStoreCoordinator = std::make_shared<platform::PersistentStoreCoordinator>(m_managedObjectModel);
    // The other library is only read: its store opens read-only and nothing of it is ever saved.
    const QVariantMap options{{platform::PersistentStoreCoordinator::ReadOnlyOption, true},
                              {platform::PersistentStoreCoordinator::SQLitePragmasOption,
                               QVariantMap{{QStringLiteral("synchronous"), QStringLiteral("NORMAL")}}}};
    if (!m_persistentStoreCoordinator->addPersistentStore(platform::PersistentStoreCoordinator::SQLiteStoreType, QString(), m_libraryPath,
                                                          options, error)) {
        // Dropped so that no coordinator without a store stays behind; the context has not been
        // made yet.
        m_persistentStoreCoordinator.reset();
        return false;
    }
    m_managedObjectContext = std::make_unique<platform::ManagedObjectContext>(m_persistentStoreCoordinator);
    return true;
}

// Builds a map from entity name to a map from identifier to record, with one fetch for each
// entity. On cancellation it answers true and leaves the entities finished so far in the list.
bool CVLibraryExportOperation::exportEntities(platform::Error* error)
{
    QVariantMap entities;
    // Put in while still empty, so the key exists even when the first fetch fails.
    m_libraryPropertyList.insert(CVLibraryEntitiesKey, entities);
    const QString openFolder = CVLibraryManager::sharedManager().libraryFolderPath();
    const QString exportedFolder = QFileInfo(m_libraryPath).absolutePath();
    for (const platform::EntityDescription* entity : m_managedObjectModel->entities()) {
        // Cancellation is noticed between entities only; a fetch and its records are finished
        // first.
        if (isCancelled())
            return true;
        if (entity->userInfo().value(CVExcludeFromPropertyListKey).toString() == QLatin1String("YES"))
            continue;
        const QString entityName = entity->name();
        log(formatString(QStringLiteral("Exporting %@ entity"), entityName));
        platform::FetchRequest request(entityName);
        // Each entity is fetched under its own name, so objects of a subentity would otherwise be
        // exported a second time under the parent.
        request.setIncludesSubentities(false);
        // The values come with the fetch and are not loaded object by object when the records are
        // built.
        request.setReturnsObjectsAsFaults(false);
        platform::Error fetchError;
        const QList<platform::ManagedObject*> objects = m_managedObjectContext->executeFetchRequest(request, &fetchError);
        if (!fetchError.isNull()) {
            platform::setError(error, fetchError);
            return false;
        }
        log(formatString(QStringLiteral("Exporting %lu records for %@ entity"), qulonglong(objects.size()), entityName));
        const bool items = entityName == QLatin1String("Item") || entityName == QLatin1String("Note");
        QVariantMap records;
        for (platform::ManagedObject* object : objects) {
            // Objects of another class are passed over, so there can be fewer records than the
            // number logged above.
            auto* libraryObject = dynamic_cast<CVLibraryObject*>(object);
            if (!libraryObject)
                continue;
            log(formatString(QStringLiteral("Exporting record for %@ entity with identifier"), entityName));
            QVariantMap record = libraryObject->propertyListRepresentation();
            if (items) {
                // A file inside the library open here (the other library is a copy of it) is read from
                // the exported library's folder; a linked file elsewhere keeps its path.
                const QString path = record.value(ExportAbsoluteFilenameKey).toString();
                if (const std::optional<QStringList> below = exportComponentsBelow(path, openFolder)) {
                    // With "/data/Open" open and "/backup/Old" exported, "/data/Open/Files/a.txt"
                    // becomes "/backup/Old/Files/a.txt". The split keeps the empty part before the
                    // first slash, and the join makes it the leading slash again.
                    QStringList components = exportedFolder.split(QLatin1Char('/'));
                    components << *below;
                    record.insert(ExportAbsoluteFilenameKey, components.join(QLatin1Char('/')));
                }
            }
            // Records are keyed by identifier, so a second object with the same identifier
            // replaces the first.
            records.insert(libraryObject->identifier(), record);
        }
        entities.insert(entityName, records);
        // The list holds a copy of the map, not a reference, so the grown map has to be inserted
        // again after each entity.
        m_libraryPropertyList.insert(CVLibraryEntitiesKey, entities);
        // Lets go of this entity's objects before the next fetch, so memory does not grow with the
        // whole library. The pointers in objects must not be used after this.
        m_managedObjectContext->reset();
    }
    return true;
}
