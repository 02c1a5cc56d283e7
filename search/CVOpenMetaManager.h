#pragma once

#include "platform/core/OperationQueue.h"
#include "search/CVOpenMetaUpdateOperation.h"

#include <QHash>
#include <QSet>

#include <memory>
#include <vector>

class CVItem;
class CVTag;

namespace platform {
class FunctionObserver;
class ManagedObject;
struct Notification;
} // namespace platform

// Mirrors item tags into the tag attributes of the item files (CVOpenMetaStore) while
// "CVExportOpenMetaTags" is on. Tag changes in the main context (renamed tags, items added to or taken out
// of tags, deleted tags) become one CVOpenMetaUpdateOperation per change notice, with one entry per file;
// once per library a CVOpenMetaLibraryUpdateOperation exports every item, and the store's metadata
// remembers it ("CVOpenMetaUpdatedForLibrary"). Switching the setting on exports the library again;
// switching it off cancels the queued jobs. Both kinds of job share one serial queue.
//
// Between two saves a tag may change in several notices; each is compared with what the previous notice
// left (the saved state only at the first), so an item added and taken out again before a save loses
// the name on its file again.
//
// A file whose modification date was just set and that carries no tags gets its item's tags back.
// Files that refused a write are remembered for the run and not tried again from those notices.
class CVOpenMetaManager {
public:
    static inline const QString CVExportOpenMetaTagsKey = QStringLiteral("CVExportOpenMetaTags");

    static CVOpenMetaManager* sharedManager();
    CVOpenMetaManager();
    ~CVOpenMetaManager();
    CVOpenMetaManager(const CVOpenMetaManager&) = delete;
    CVOpenMetaManager& operator=(const CVOpenMetaManager&) = delete;

    platform::OperationQueue& operationQueue() { return m_queue; }
    // Queues a library-wide export while the setting is on and the library was never exported.
    void checkUpdateAllItems();
    void updateAllItems();

private:
    struct TagState {
        QString name;
        QSet<CVItem*> items;
    };

    void exportSettingDidChange();
    void managedObjectContextObjectsDidChange(const platform::Notification& notification);
    void contextDidSave(const platform::Notification& notification);
    void itemDateModifiedDidChange(const platform::Notification& notification);
    void activeLibraryWillChange();
    TagState previousState(CVTag* tag) const;
    bool isExporting() const;

    platform::OperationQueue m_queue;
    std::vector<std::unique_ptr<platform::FunctionObserver>> m_settingsObservers;
    QHash<CVTag*, TagState> m_tagStates;
    QSet<QString> m_refusedPaths;
};
