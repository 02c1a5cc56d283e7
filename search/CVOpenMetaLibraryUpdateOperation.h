#pragma once

#include "model/CVLibraryOperation.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class CVOpenMetaLibraryUpdateOperationDelegate;

// Exports the tags of every item of the library into the tag attributes of its file, once per library:
// each file's list is read and the item's tag names appended (the store drops case-insensitive duplicates),
// so tags other programs put on a file stay. Finished without being cancelled, it sets
// "CVOpenMetaUpdatedForLibrary" in the store's metadata on the main thread (saved with the library).
//
// Its start and end are posted on the main thread with the job as object
// (CVOpenMetaUpdateLibraryOperationWillStartNotification, ...DidEndNotification; the activity window adds
// and removes its row on them), the end also for a job cancelled before it ran. Its delegate follows it
// item by item. Log lines: "Starting update of OpenMeta tags for %@", "Cancelled ..." or "Finished ...".
// Linked files outside the library and files that refuse attributes are skipped, one log line per cause.
class CVOpenMetaLibraryUpdateOperation : public CVLibraryOperation {
public:
    static inline const QString CVOpenMetaUpdateLibraryOperationWillStartNotification =
        QStringLiteral("CVOpenMetaUpdateLibraryOperationWillStartNotification");
    static inline const QString CVOpenMetaUpdateLibraryOperationDidEndNotification =
        QStringLiteral("CVOpenMetaUpdateLibraryOperationDidEndNotification");
    static inline const QString CVOpenMetaUpdatedForLibraryMetadataKey = QStringLiteral("CVOpenMetaUpdatedForLibrary");

    CVOpenMetaLibraryUpdateOperation();

    // The job keeps its delegate alive; set it on the main thread before the job starts or while it runs.
    std::shared_ptr<CVOpenMetaLibraryUpdateOperationDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<CVOpenMetaLibraryUpdateOperationDelegate>& delegate);
    // The library folder whose files may be written (read on the main thread when the job is made).
    void setLibraryFolder(const QString& folder) { m_libraryFolder = folder; }
    int updatedItemCount() const { return m_updated; }

    void start() override;
    void main() override;
    QString operationClassName() const override { return QStringLiteral("CVOpenMetaLibraryUpdateOperation"); }

private:
    void tellDelegate(const std::function<void(CVOpenMetaLibraryUpdateOperationDelegate&)>& call, bool abandonWhenCancelled);
    void tellItem(const platform::ManagedObjectID& id, bool done);
    void announceStart();
    void announceEnd();
    void updateItems();

    mutable std::mutex m_delegateMutex;
    std::shared_ptr<CVOpenMetaLibraryUpdateOperationDelegate> m_delegate;
    QString m_libraryFolder;
    QString m_storePath;
    int m_updated = 0;
    std::atomic<bool> m_startAnnounced{false};
    std::atomic<bool> m_endAnnounced{false};
};
