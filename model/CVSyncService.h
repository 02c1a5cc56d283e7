#pragma once

#include <QString>

// What the model layer and the libraries window need of synchronisation: cancelling a running sync and
// each library's sync flag. The sync manager takes this place when it exists (setShared); until then
// CVSyncServiceStandIn answers, which keeps the flag in the store's metadata and never runs a sync.
class CVSyncService {
public:
    // Store-metadata key of the sync flag, and the user-info key of the status notification.
    static inline const QString CVISyncEnabledKey = QStringLiteral("CViSyncEnabled");
    // Posted on the main thread after a library's flag changed; object: null, userInfo: the store path
    // under StorePathKey and the flag under CVISyncEnabledKey.
    static inline const QString CVLibrarySyncStatusChangedNotification = QStringLiteral("CVLibrarySyncStatusChangedNotification");
    static inline const QString StorePathKey = QStringLiteral("CVLibraryStorePath");

    virtual ~CVSyncService() = default;

    // The service in place: the one set, or the stand-in.
    static CVSyncService& shared();
    // Puts service in place (null puts the stand-in back). Not owned; keep it alive while it is set.
    static void setShared(CVSyncService* service);

    // Cancels the running sync, if any, and returns at once.
    virtual void cancelSync() = 0;
    // The flag stored in that store's metadata (read from the file); false for an empty path or when the
    // key is absent.
    virtual bool syncEnabledForLibraryAtPath(const QString& storePath) = 0;
    // Stores the flag for the library at storePath (the open one or another) and posts
    // CVLibrarySyncStatusChangedNotification.
    virtual void enableSync(bool enabled, const QString& storePath) = 0;
};
