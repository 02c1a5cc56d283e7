#pragma once

#include "platform/core/OperationQueue.h"

#include <QSet>

#include <memory>
#include <vector>

class CVItem;

namespace platform {
class FunctionObserver;
struct Notification;
} // namespace platform

// Keeps the comment of every item file (user.xdg.comment) equal to the item's tag comment while
// "CVExportTagsToSpotlightComments" is on; "CVPrefixExportedTags" and "CVExportedTagsPrefix" choose its
// form. Any change of the three settings cancels the queued jobs, waits for the running one and, while
// exporting, rewrites every item's comment; switched off, nothing more is written (comments stay).
//
// Items whose tags changed, items of a renamed tag and new items with tags are collected from the main
// context's change notices and written by one CVMetadataUpdateOperation after each save. Jobs run one at a
// time, so a later job never finds its file rewritten by an earlier one that read before it. A library
// switch cancels the queued jobs, waits for the running one and drops what was collected.
class CVMetadataManager {
public:
    static inline const QString CVExportTagsToSpotlightCommentsKey = QStringLiteral("CVExportTagsToSpotlightComments");
    static inline const QString CVPrefixExportedTagsKey = QStringLiteral("CVPrefixExportedTags");
    static inline const QString CVExportedTagsPrefixKey = QStringLiteral("CVExportedTagsPrefix");

    static CVMetadataManager* sharedManager();
    CVMetadataManager();
    ~CVMetadataManager();
    CVMetadataManager(const CVMetadataManager&) = delete;
    CVMetadataManager& operator=(const CVMetadataManager&) = delete;

    platform::OperationQueue& operationQueue() { return m_queue; }
    bool isExporting() const { return m_observing; }
    // Queues a job over every item of the open library.
    void updateAllItems();

private:
    void settingsDidChange();
    void startObserving();
    void stopObserving();
    void objectsDidChange(const platform::Notification& notification);
    void contextDidSave(const platform::Notification& notification);
    void activeLibraryWillChange();
    void cancelJobs();

    platform::OperationQueue m_queue;
    QSet<CVItem*> m_itemsToUpdate;
    std::vector<std::unique_ptr<platform::FunctionObserver>> m_settingsObservers;
    bool m_observing = false;
};
