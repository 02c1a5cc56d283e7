/*
 * Turns tag changes and library events into writes of tag lists on item files. Change notices from
 * the open library's main context are compared with the last known state of each tag, and the
 * differences go as per-file entries to a serial queue that does the file work. Switching the
 * setting on, or opening a library without the export mark in its metadata, queues a whole export
 * instead. Date notices take a shorter path and write at once, without the queue. The remembered
 * tag states belong to one library and one stretch between saves, so saves and library switches
 * clear them.
 */
#include "search/CVOpenMetaManager.h"

#include "exchange/CVOpenMetaStore.h"
#include "model/CVItem.h"
#include "model/CVLibraryManager.h"
#include "model/CVTag.h"
#include "platform/binding/UserDefaultsController.h"
#include "platform/core/Format.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "search/CVIndexManager.h"
#include "search/CVOpenMetaLibraryUpdateOperation.h"
#include "search/CVTagFileSkips.h"
#include "util/LogLine.h"

#include <QFileInfo>

using platform::ManagedObjectContext;

namespace {

// Unwraps one object list of a change notice. A missing key yields an empty list, and values that
// are not managed objects are dropped, so callers can loop without checks.
QList<platform::ManagedObject*> openMetaChangedObjects(const platform::Notification& notification, const QString& key)
{
    QList<platform::ManagedObject*> list;
    for (const QVariant& value : notification.userInfo.value(key).toList()) {
        if (auto* object = dynamic_cast<platform::ManagedObject*>(platform::toObject(value)))
            list << object;
    }
    return list;
}

QStringList openMetaTagNames(const CVItem* item)
{
    QStringList names;
    for (const CVTag* tag : item->tags())
        names << tag->name();
    return names;
}

} // namespace

// Built at the first call, which also registers the observers and may queue an export.
CVOpenMetaManager* CVOpenMetaManager::sharedManager()
{
    static CVOpenMetaManager manager;
    return &manager;
}

CVOpenMetaManager::CVOpenMetaManager()
{
    // Each job reads a file's list, changes it and writes it back. Two jobs at once on the same
    // file could overwrite each other's result, so they run one after another in the order they
    // were queued.
    m_queue.setMaxConcurrentOperationCount(1);
    CVLibraryManager::sharedManager().addOperationQueue(&m_queue);
    auto& center = platform::NotificationCenter::defaultCenter();
    // Only the open library's main context counts; it is looked up at each notice, so the context of a
    // library opened after a switch is followed at once.
    center.addObserver(this, ManagedObjectContext::ObjectsDidChangeNotification, nullptr,
                       [this](const platform::Notification& n) { managedObjectContextObjectsDidChange(n); });
    center.addObserver(this, ManagedObjectContext::DidSaveNotification, nullptr,
                       [this](const platform::Notification& n) { contextDidSave(n); });
    center.addObserver(this, CVIndexManager::CVActiveLibraryWillChangeNotification, nullptr,
                       [this](const platform::Notification&) { activeLibraryWillChange(); });
    center.addObserver(this, CVItem::CVItemDateModifiedDidChangeNotification, nullptr,
                       [this](const platform::Notification& n) { itemDateModifiedDidChange(n); });
    platform::UserDefaultsController* values = &platform::UserDefaultsController::sharedUserDefaultsController();
    m_settingsObservers.push_back(std::make_unique<platform::FunctionObserver>(
        values, platform::UserDefaultsController::keyPathForKey(CVExportOpenMetaTagsKey), platform::ObservingOptions{},
        [this](const QString&, platform::Object*, const platform::KeyValueChange&) { exportSettingDidChange(); }));
    // The setting may already be on and a library open by now, and neither would send a notice, so
    // the check is made once here.
    checkUpdateAllItems();
}

// The order matters: observers go first so that no notice can queue new work, then jobs are
// cancelled and waited for, and only then is the queue taken off the library manager, which holds
// a pointer to it.
CVOpenMetaManager::~CVOpenMetaManager()
{
    m_settingsObservers.clear();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    m_queue.cancelAllOperations();
    m_queue.waitUntilAllOperationsAreFinished();
    CVLibraryManager::sharedManager().removeOperationQueue(&m_queue);
}

bool CVOpenMetaManager::isExporting() const
{
    return platform::UserDefaults::standardUserDefaults().boolForKey(CVExportOpenMetaTagsKey);
}

// The mark is read from the store's own metadata, so it belongs to the library and not to the
// user's settings. A missing mark reads as false and starts the export. Without an open store or
// coordinator nothing happens.
void CVOpenMetaManager::checkUpdateAllItems()
{
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    platform::PersistentStore* store = manager.persistentStore();
    auto coordinator = manager.openPersistentStoreCoordinator();
    if (!isExporting() || !store || !coordinator)
        return;
    const QVariantMap metadata = coordinator->metadataForPersistentStore(store);
    if (!metadata.value(CVOpenMetaLibraryUpdateOperation::CVOpenMetaUpdatedForLibraryMetadataKey).toBool())
        updateAllItems();
}

// Checks neither the setting nor the export mark; callers decide that. Clearing the refused paths
// gives those files another chance at later date notices.
void CVOpenMetaManager::updateAllItems()
{
    if (!CVLibraryManager::sharedManager().openManagedObjectContext())
        return;
    m_refusedPaths.clear();
    m_queue.addOperation(std::make_shared<CVOpenMetaLibraryUpdateOperation>());
}

// Tag changes made while the setting is off queue nothing, so switching it on needs the whole
// library again rather than only later changes.
void CVOpenMetaManager::exportSettingDidChange()
{
    if (isExporting())
        updateAllItems();
    else
        m_queue.cancelAllOperations();
}

// The states are keyed by tag pointers of the library being left. Kept longer, they could be
// matched with unrelated objects at the same addresses.
void CVOpenMetaManager::activeLibraryWillChange()
{
    m_tagStates.clear();
    m_refusedPaths.clear();
}

void CVOpenMetaManager::contextDidSave(const platform::Notification& notification)
{
    // After a save the committed values are the right base for comparison again, so the remembered
    // states can go. The null test keeps a notice without an object from matching when no library
    // is open.
    if (notification.object && notification.object == CVLibraryManager::sharedManager().openManagedObjectContext())
        m_tagStates.clear();
}

// What the tag looked like before the current notice: the remembered state if there is one,
// otherwise the committed values. A tag without committed values gives an empty name and no items,
// so all its present items count as added.
CVOpenMetaManager::TagState CVOpenMetaManager::previousState(CVTag* tag) const
{
    if (const auto it = m_tagStates.constFind(tag); it != m_tagStates.cend())
        return *it;
    TagState state;
    const QVariantMap committed = tag->committedValuesForKeys({QStringLiteral("name"), QStringLiteral("items")});
    state.name = committed.value(QStringLiteral("name")).toString();
    for (const QVariant& value : committed.value(QStringLiteral("items")).toList()) {
        if (auto* item = dynamic_cast<CVItem*>(platform::toObject(value)))
            state.items.insert(item);
    }
    return state;
}

void CVOpenMetaManager::managedObjectContextObjectsDidChange(const platform::Notification& notification)
{
    // The tag states have no lock and are used on the main thread only. Notices from other
    // contexts are ignored here.
    if (!platform::MainThread::isMainThread() || !notification.object
        || notification.object != CVLibraryManager::sharedManager().openManagedObjectContext() || !isExporting())
        return;
    const QString libraryFolder = CVLibraryManager::sharedManager().libraryFolderPath();
    QHash<CVItem*, CVOpenMetaUpdateOperation::Entry> entries;
    QList<CVItem*> order;
    // Finds or makes the entry of an item's file, null when the file is missing or counts as
    // outside the library folder. The hash has no useful order, so the list beside it keeps the
    // order of first use. The pointer may become invalid at the next insertion, so callers use it
    // at once.
    const auto entryFor = [&](CVItem* item) -> CVOpenMetaUpdateOperation::Entry* {
        if (!item)
            return nullptr;
        if (auto it = entries.find(item); it != entries.end())
            return &*it;
        const QString path = item->absoluteFilename();
        if (path.isEmpty() || !QFileInfo::exists(path) || CVTagFileSkips::isOutsideLibrary(path, libraryFolder))
            return nullptr;
        order << item;
        CVOpenMetaUpdateOperation::Entry& entry = entries[item];
        entry.filename = path;
        return &entry;
    };
    // Adding and removing cancel each other for the same name, so the last call wins and no name
    // stands in both sets of an entry.
    const auto add = [&](CVItem* item, const QString& name) {
        if (name.isEmpty() || item->isDeleted())
            return;
        if (CVOpenMetaUpdateOperation::Entry* entry = entryFor(item)) {
            entry->namesToRemove.remove(name);
            entry->namesToAdd.insert(name);
        }
    };
    const auto remove = [&](CVItem* item, const QString& name) {
        if (name.isEmpty())
            return;
        if (CVOpenMetaUpdateOperation::Entry* entry = entryFor(item)) {
            entry->namesToAdd.remove(name);
            entry->namesToRemove.insert(name);
        }
    };

    QList<platform::ManagedObject*> changed = openMetaChangedObjects(notification, ManagedObjectContext::InsertedObjectsKey);
    changed += openMetaChangedObjects(notification, ManagedObjectContext::UpdatedObjectsKey);
    for (platform::ManagedObject* object : std::as_const(changed)) {
        auto* tag = dynamic_cast<CVTag*>(object);
        if (!tag || tag->isDeleted())
            continue;
        const TagState before = previousState(tag);
        TagState now{tag->name(), {}};
        for (CVItem* item : tag->items())
            now.items.insert(item);
        // A renamed tag changes every item it still has. If "Work" with item A becomes "Job" while
        // B joins, A's file loses "Work" and gains "Job", and B's file only gains "Job".
        if (now.name != before.name) {
            for (CVItem* item : std::as_const(now.items)) {
                if (before.items.contains(item))
                    remove(item, before.name);
                add(item, now.name);
            }
        }
        // Items that left the tag lose both the old and the new name, which covers a rename in the
        // same notice. Without a rename both are one name and the set keeps it once.
        for (CVItem* item : std::as_const(before.items)) {
            if (!now.items.contains(item) && !item->isDeleted()) {
                remove(item, before.name);
                remove(item, now.name);
            }
        }
        // After a rename this repeats some additions from above; the set absorbs them.
        for (CVItem* item : std::as_const(now.items)) {
            if (!before.items.contains(item))
                add(item, now.name);
        }
        // The next notice before a save must start from here. Compared with the committed values,
        // an item added now and taken out then would show no difference, and its file would keep
        // the name.
        m_tagStates.insert(tag, now);
    }
    for (platform::ManagedObject* object : openMetaChangedObjects(notification, ManagedObjectContext::DeletedObjectsKey)) {
        auto* tag = dynamic_cast<CVTag*>(object);
        if (!tag)
            continue;
        // The items come from the earlier state, since a deleted tag may no longer list them.
        const TagState before = previousState(tag);
        for (CVItem* item : before.items) {
            if (!item->isDeleted())
                remove(item, before.name);
        }
        // The key must not outlive the tag object.
        m_tagStates.remove(tag);
    }
    QList<CVOpenMetaUpdateOperation::Entry> list;
    for (CVItem* item : std::as_const(order)) {
        const CVOpenMetaUpdateOperation::Entry& entry = entries[item];
        if (!entry.namesToAdd.isEmpty() || !entry.namesToRemove.isEmpty())
            list << entry;
    }
    // Entries carry plain paths and names, so the job needs no managed objects on its own thread.
    if (!list.isEmpty())
        m_queue.addOperation(CVOpenMetaUpdateOperation::openMetaOperationForItems(list));
}

// Restores lost tags on one file, directly on the main thread. It acts only when the file has no
// tags and the item has some, so a list already on the file is never replaced here.
void CVOpenMetaManager::itemDateModifiedDidChange(const platform::Notification& notification)
{
    auto* item = dynamic_cast<CVItem*>(notification.object);
    if (!platform::MainThread::isMainThread() || !item || item->isDeleted() || !isExporting()
        || item->managedObjectContext() != CVLibraryManager::sharedManager().openManagedObjectContext())
        return;
    const QString path = item->absoluteFilename();
    // Refused paths are tested before the file system is asked, which keeps repeated notices for
    // such files cheap.
    if (path.isEmpty() || m_refusedPaths.contains(path) || !QFileInfo::exists(path)
        || CVTagFileSkips::isOutsideLibrary(path, CVLibraryManager::sharedManager().libraryFolderPath()))
        return;
    platform::Error error;
    const std::optional<QStringList> tags = CVOpenMetaStore::tagsForPath(path, &error);
    // After a failed read it is unknown whether the file has tags, so nothing is written.
    if (!error.isNull()) {
        util::logLine(platform::formatString(QStringLiteral("Cannot get OpenMeta tags for %@: %@"), path, error.description()));
        return;
    }
    const QStringList names = openMetaTagNames(item);
    if ((tags && !tags->isEmpty()) || names.isEmpty())
        return;
    if (!CVOpenMetaStore::setTags(names, path, &error)) {
        CVTagFileSkips skips;
        // A failure counted as a refusal puts the path on the list and is logged through the
        // skips. Another error is logged directly, and the file is tried again at its next notice.
        if (skips.noteFailure(path, error)) {
            m_refusedPaths.insert(path);
            skips.log(QStringLiteral("CVOpenMetaManager"));
        } else {
            util::logLine(platform::formatString(QStringLiteral("Error updated tags for %@: %@"), path, error.description()));
        }
    }
}
