#pragma once

#include "model/CVLibraryOperation.h"
#include "platform/store/ManagedObjectID.h"

#include <QList>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class CVFileTextFailures;
class CVIndexUpdateOperationDelegate;

namespace platform {
class SearchIndex;
}

// A background update of the content indexes: adds or replaces the documents of the items to update
// (their name, label, tags, comments and, for bookmarks and e-mail messages, their text) and removes those
// of the deleted items, their file texts included. A full rebuild also removes every document of an item it was not given, so
// documents of items that no longer exist go. Flushes every index it writes, the file-content one too,
// after every 1,001 items and at its end.
//
// Its start and end are posted on the main thread with the job as object; a job cancelled before it ran
// still posts its end. Its delegate (the activity row) follows it item by item.
class CVIndexUpdateOperation : public CVLibraryOperation {
public:
    static inline const QString CVIndexUpdateOperationDidStartNotification =
        QStringLiteral("CVIndexUpdateOperationDidStartNotification");
    static inline const QString CVIndexUpdateOperationDidEndNotification =
        QStringLiteral("CVIndexUpdateOperationDidEndNotification");

    // In the order Name, Label, Tags, Comments, Content.
    using Indexes = std::array<std::shared_ptr<platform::SearchIndex>, 5>;

    static std::shared_ptr<CVIndexUpdateOperation> indexUpdateOperationWithUpdatedItemIDs(
        const QList<platform::ManagedObjectID>& updatedItemIDs, const QList<platform::ManagedObjectID>& deletedItemIDs,
        const Indexes& indexes, bool fullRebuild = false);

    // The file-content index, whose documents are the item files' URLs; null leaves file texts out.
    void setFilesIndex(const std::shared_ptr<platform::SearchIndex>& index) { m_filesIndex = index; }
    // The files whose text failed before: skipped until they change; new failures are added (and logged
    // once). Written at the job's end.
    void setFileTextFailures(const std::shared_ptr<CVFileTextFailures>& failures) { m_failures = failures; }
    // File-content documents to remove: the file URLs of deleted items.
    void setDeletedFileURLs(const QList<QString>& urls) { m_deletedFileURLs = urls; }

    const QList<platform::ManagedObjectID>& updatedItemIDs() const { return m_updated; }
    const QList<platform::ManagedObjectID>& deletedItemIDs() const { return m_deleted; }
    int indexedItemCount() const { return m_indexedCount; }
    // Whether the job added or removed a file text: searches of file contents then look again.
    bool changedFileTexts() const { return m_changedFileTexts; }
    bool isFullRebuild() const { return m_fullRebuild; }

    // The job keeps its delegate alive; set it on the main thread before the job starts or while it runs.
    std::shared_ptr<CVIndexUpdateOperationDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<CVIndexUpdateOperationDelegate>& delegate);

    void start() override;
    void main() override;
    QString operationClassName() const override { return QStringLiteral("CVIndexUpdateOperation"); }

    static constexpr int FlushInterval = 1000;

private:
    // On the job's thread: runs call with the delegate on the main thread and waits. Per-item calls are
    // abandoned once the job is cancelled; the start and end are always told.
    void tellDelegate(const std::function<void(CVIndexUpdateOperationDelegate&)>& call, bool abandonWhenCancelled);
    void tellItem(const platform::ManagedObjectID& id, bool done);
    void announceStart();
    void announceEnd();
    void indexItems();
    void indexFileText(const QString& path, const QString& fileURL);
    bool indexesOpen() const;
    void flushAll();

    QList<platform::ManagedObjectID> m_updated;
    QList<platform::ManagedObjectID> m_deleted;
    Indexes m_indexes;
    std::shared_ptr<platform::SearchIndex> m_filesIndex;
    std::shared_ptr<CVFileTextFailures> m_failures;
    QList<QString> m_deletedFileURLs;
    bool m_fullRebuild = false;
    int m_indexedCount = 0;
    mutable std::mutex m_delegateMutex;
    std::shared_ptr<CVIndexUpdateOperationDelegate> m_delegate;
    std::atomic<bool> m_endAnnounced{false};
    std::atomic<bool> m_changedFileTexts{false};
};
