#pragma once

#include "model/CVSyncService.h"

// What stands in for the sync manager until it exists: no sync ever runs, and each library's flag lives
// in its store's metadata, as the sync manager keeps it. Enabling for the open library writes the flag
// into the open store (saved at once, without alerts); for another library into its store file.
// Disabling also removes that library's fast-sync file.
class CVSyncServiceStandIn : public CVSyncService {
public:
    void cancelSync() override;
    bool syncEnabledForLibraryAtPath(const QString& storePath) override;
    void enableSync(bool enabled, const QString& storePath) override;
};
