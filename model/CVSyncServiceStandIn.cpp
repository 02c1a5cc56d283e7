/*
 * Keeps one on/off sync flag per library in the metadata of its store and hands out the
 * process-wide sync service. Callers come in through shared(), which returns the service installed
 * by setShared() or, failing that, a built-in instance. Reading and writing the flag fork in the
 * same way: the open library goes through the manager's live coordinator, another path through the
 * store file on disk. A write ends with a notification that carries the path and the new flag.
 */
#include "model/CVSyncServiceStandIn.h"

#include "model/CVLibraryManager.h"
#include "platform/core/NotificationCenter.h"
#include "platform/data/FileManager.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "util/LogLine.h"

#include <QFileInfo>

#include <atomic>

namespace {

// Not owned here: the caller of setShared() must keep the service alive while it is installed.
// Passing null brings the built-in instance back.
std::atomic<CVSyncService*> installedService = nullptr;

} // namespace

CVSyncService& CVSyncService::shared()
{
    if (CVSyncService* service = installedService.load())
        return *service;
    // Built on the first call that finds nothing installed; the language runs this initialisation
    // once even when threads race for it.
    static CVSyncServiceStandIn standIn;
    return standIn;
}

void CVSyncService::setShared(CVSyncService* service)
{
    installedService.store(service);
}

void CVSyncServiceStandIn::cancelSync()
{
}

bool CVSyncServiceStandIn::syncEnabledForLibraryAtPath(const QString& storePath)
{
    if (storePath.isEmpty())
        return false;
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    if (storePath == manager.libraryFilename()) {
        // If the coordinator or the store is missing, control falls through to the file check
        // below. A store without the key yields an invalid QVariant, which reads as false.
        if (auto coordinator = manager.openPersistentStoreCoordinator())
            if (platform::PersistentStore* store = manager.persistentStore())
                return coordinator->metadataForPersistentStore(store).value(CVISyncEnabledKey).toBool();
    }
    if (!QFileInfo::exists(storePath))
        return false;
    return platform::PersistentStoreCoordinator::metadataForPersistentStoreOfType(
               platform::PersistentStoreCoordinator::SQLiteStoreType, storePath)
        .value(CVISyncEnabledKey)
        .toBool();
}

void CVSyncServiceStandIn::enableSync(bool enabled, const QString& storePath)
{
    if (storePath.isEmpty())
        return;
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    // The store pointer stays null both for another library and for an open one without a
    // coordinator, so the single test below picks the branch.
    auto coordinator = storePath == manager.libraryFilename() ? manager.openPersistentStoreCoordinator() : nullptr;
    platform::PersistentStore* store = coordinator ? manager.persistentStore() : nullptr;
    if (store) {
        // The whole map is read, changed and handed back so that the other metadata entries are
        // kept.
        QVariantMap metadata = coordinator->metadataForPersistentStore(store);
        metadata.insert(CVISyncEnabledKey, enabled);
        coordinator->setMetadata(metadata, store);
        manager.saveLibraryMetadata();
    } else {
        platform::Error error;
        QVariantMap metadata = platform::PersistentStoreCoordinator::metadataForPersistentStoreOfType(
            platform::PersistentStoreCoordinator::SQLiteStoreType, storePath, &error);
        metadata.insert(CVISyncEnabledKey, enabled);
        if (!platform::PersistentStoreCoordinator::setMetadataForPersistentStoreOfType(
                metadata, platform::PersistentStoreCoordinator::SQLiteStoreType, storePath, &error))
            util::logLine(QStringLiteral("Unable to set sync metadata"));
    }
    if (!enabled) {
        const QString fastSync = manager.fastSyncFilePathForLibraryFileAtPath(storePath);
        if (QFileInfo::exists(fastSync))
            platform::FileManager::defaultManager().removeItem(fastSync, nullptr);
    }
    // The sender is null, so observers have to tell libraries apart by the path in the user info.
    platform::NotificationCenter::defaultCenter().postNotificationName(
        CVLibrarySyncStatusChangedNotification, nullptr, {{StorePathKey, storePath}, {CVISyncEnabledKey, enabled}});
}
