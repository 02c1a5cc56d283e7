/*
 * Turns notices from the main context, import jobs, editors and library switches into training and
 * tagging jobs that run one after another. Most handlers only collect item IDs in two pending
 * sets, and the next save of the main context empties both sets into jobs, training before
 * proposing. A job is listed in m_updateOperations from the moment it is queued until its end
 * notice arrives or the library changes, and that list decides both job order and when map files
 * may be removed. The map and dictionary belong together: they are opened, rebuilt and dropped as
 * a pair.
 */
#include "shell/CVTagsManager.h"

#include "content/CVPlugInEditor.h"
#include "content/WebArchivePlugIn/CVWebArchiveEditor.h"
#include "exchange/CVFileCopyJob.h"
#include "exchange/CVFileImportJob.h"
#include "model/CVBackgroundJobService.h"
#include "model/CVGroup.h"
#include "model/CVGroupPasteboard.h"
#include "model/CVItem.h"
#include "model/CVLibraryManager.h"
#include "model/CVTag.h"
#include "platform/binding/UserDefaultsController.h"
#include "platform/core/Format.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FileManager.h"
#include "platform/semantic/SemanticMap.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "search/CVIndexManager.h"
#include "search/CVTaggingOperation.h"
#include "search/CVTagsDictionary.h"
#include "util/LogLine.h"
#include "web/CVDownloadJob.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

using platform::ManagedObjectContext;
using platform::ManagedObjectID;
using platform::Notification;
using platform::formatString;
using platform::semantic::SemanticMap;
using platform::semantic::SemanticText;

namespace {

// Reads the list stored under a key of the notice. A missing key gives an empty list, and entries
// that are not managed objects are dropped, so callers need no null checks.
QList<platform::ManagedObject*> tagsChangedObjects(const Notification& notification, const QString& key)
{
    QList<platform::ManagedObject*> list;
    for (const QVariant& value : notification.userInfo.value(key).toList())
        if (auto* object = dynamic_cast<platform::ManagedObject*>(platform::toObject(value)))
            list << object;
    return list;
}

// Asks the library manager on each call instead of keeping a pointer, so a library switch cannot
// leave a stale context here. Callers treat null as no open library.
ManagedObjectContext* mainContext() { return CVLibraryManager::sharedManager().openManagedObjectContext(); }

// Writes a map and its dictionary with the log lines of a failed save; safe on any thread.
bool writeTagsFiles(const std::shared_ptr<SemanticMap>& map, const std::shared_ptr<CVTagsDictionary>& dictionary,
                    const QString& mapPath, const QString& dictionaryPath)
{
    // With no map open or no paths set this answers false without logging, as there is nothing to
    // write.
    if (!map || !dictionary || mapPath.isEmpty() || dictionaryPath.isEmpty())
        return false;
    platform::Error error;
    bool written = true;
    if (!map->write(mapPath, &error)) {
        util::logLine(formatString(QStringLiteral("Unable to save map file to %@: %ld"), mapPath, qlonglong(error.code())));
        written = false;
    }
    // Tried even when the map could not be written; either failure alone makes the result false.
    if (!dictionary->writeToFile(dictionaryPath, &error)) {
        util::logLine(formatString(QStringLiteral("Unable to save tags dictionary to: %@"), dictionaryPath));
        written = false;
    }
    return written;
}

} // namespace

// The instance is built on the first call, and building it registers the observers and opens the
// map, so that call can already queue a training job.
CVTagsManager* CVTagsManager::sharedManager()
{
    static CVTagsManager manager;
    return &manager;
}

CVTagsManager::CVTagsManager()
{
    // Jobs share one map object, so only one may run at a time.
    m_queue.setMaxConcurrentOperationCount(1);
    // The library manager is handed the address of a member, so the destructor has to take it
    // back.
    CVLibraryManager::sharedManager().addOperationQueue(&m_queue);
    auto& center = platform::NotificationCenter::defaultCenter();
    // Only the open library's main context counts; it is looked up at each notice, so a library opened
    // after a switch is followed at once.
    center.addObserver(this, ManagedObjectContext::ObjectsDidChangeNotification, nullptr,
                       [this](const Notification& n) { managedObjectContentObjectsDidChange(n); });
    center.addObserver(this, ManagedObjectContext::DidSaveNotification, nullptr,
                       [this](const Notification& n) { managedObjectContentDidSave(n); });
    center.addObserver(this, CVIndexManager::CVActiveLibraryWillChangeNotification, nullptr,
                       [this](const Notification&) { activeLibraryWillChange(); });
    center.addObserver(this, CVIndexManager::CVActiveLibraryDidChangeNotification, nullptr,
                       [this](const Notification&) { activeLibraryDidChange(); });
    // The notice is posted for copy jobs in general; the handler keeps only those that are
    // CVFileImportJob.
    center.addObserver(this, CVFileCopyJob::CVFileCopyJobDidEndNotification, nullptr,
                       [this](const Notification& n) { fileImportJobDidEnd(n); });
    center.addObserver(this, CVIndexManager::CVItemsAutomaticallyImportedNotification, nullptr,
                       [this](const Notification& n) { itemsAutomaticallyImported(n); });
    for (const QString& name : {CVDownloadJob::CVWebLinkImportDidEndNotification, CVGroupPasteboard::CVItemsImportedFromPasteboardNotification})
        center.addObserver(this, name, nullptr, [this](const Notification& n) { importGroupDidEnd(n); });
    for (const QString& name : {CVItemContentsDidChangeNotification, CVWebArchiveDidFinishLoadingNotification})
        center.addObserver(this, name, nullptr, [this](const Notification& n) { itemContentsDidChange(n); });
    center.addObserver(this, CVIndexManager::CVLibraryImportOperationDidEndNotification, nullptr,
                       [this](const Notification&) { updateAllItems(); });
    center.addObserver(this, CVTaggingOperation::CVTaggingOperationDidEndNotification, nullptr,
                       [this](const Notification& n) { taggingOperationDidEnd(n); });
    platform::UserDefaultsController* values = &platform::UserDefaultsController::sharedUserDefaultsController();
    // The observer lives as long as its entry in m_settingsObservers; dropping the entry ends the
    // observation.
    m_settingsObservers.push_back(std::make_unique<platform::FunctionObserver>(
        values, platform::UserDefaultsController::keyPathForKey(AutoTaggingEnabledKey), platform::ObservingOptions{},
        [this](const QString&, platform::Object*, const platform::KeyValueChange&) { enabledSettingDidChange(); }));
    // Comes last so that the end notice of a job queued while opening already finds its observer.
    openTagsMap();
}

CVTagsManager::~CVTagsManager()
{
    // Observers go first so that no notice reaches a half-destroyed manager. Cancelling comes
    // before waiting to keep the wait short, and the queue is deregistered only once it is idle.
    m_settingsObservers.clear();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    m_queue.cancelAllOperations();
    m_queue.waitUntilAllOperationsAreFinished();
    CVLibraryManager::sharedManager().removeOperationQueue(&m_queue);
}

QStringList CVTagsManager::stopWordsForLanguage(const QString& language)
{
    // Read once, on the first call, and kept for the life of the process. If the resource cannot
    // be opened, the empty result is kept as well.
    static const QVariantMap lists = [] {
        // The list lives in the static shell library, whose resources are linked only when asked for.
        Q_INIT_RESOURCE(stopwords);
        QFile file(QStringLiteral(":/Stopwords.plist"));
        if (!file.open(QIODevice::ReadOnly))
            return QVariantMap();
        return platform::PropertyList::fromData(file.readAll()).toMap();
    }();
    return lists.value(language).toStringList();
}

QStringList CVTagsManager::stopWords()
{
    // Cuts the locale name at the first underscore: "de_AT" gives "de", and a name without one,
    // such as "C", is used whole.
    return stopWordsForLanguage(QLocale().name().section(u'_', 0, 0));
}

bool CVTagsManager::isEnabled() const
{
    return platform::UserDefaults::standardUserDefaults().boolForKey(AutoTaggingEnabledKey);
}

// -- The map

bool CVTagsManager::openTagsMap()
{
    CVLibraryManager& library = CVLibraryManager::sharedManager();
    const QString mapPath = library.autoTaggingMapFilePath();
    // Without an open library the current state stays as it is. The master switch is not asked
    // here: a map may be open while tagging is off, but updateAllItems then queues nothing.
    if (mapPath.isEmpty() || !library.openManagedObjectContext())
        return false;
    m_mapPath = mapPath;
    m_dictionaryPath = library.autoTaggingTagsDictionaryFilePath();
    std::shared_ptr<SemanticMap> map;
    if (QFileInfo::exists(m_mapPath)) {
        platform::Error error;
        // A failed load leaves the map null, and the code goes on as if no file existed: it starts
        // an empty map below, which a later save writes to the same path.
        map = SemanticMap::load(m_mapPath, &error);
        if (!map)
            util::logLine(formatString(QStringLiteral("Rebuilding the tag map, which cannot be read: %@"), error.description()));
    }
    if (map) {
        m_tagsMap = std::move(map);
        auto dictionary = std::make_shared<CVTagsDictionary>();
        // A dictionary naming categories the map never handed out belongs to another map.
        if (!dictionary->readFromFile(m_dictionaryPath) || dictionary->highestCategory() > m_tagsMap->categoryCount()) {
            m_tagsDictionary.reset();
            // This removes the map file and calls openTagsMap again; with the file gone, the
            // second pass takes the path for a new map below.
            return createNewTagsMap();
        }
        m_tagsDictionary = std::move(dictionary);
        // Can only be asked after m_tagsMap is set, because the check reads the category count
        // from it.
        if (tagsMapNeedsRebuild())
            return createNewTagsMap();
        return true;
    }
    // Both members must be set before updateAllItems, which hands them to the training job.
    m_tagsMap = std::make_shared<SemanticMap>();
    m_tagsDictionary = std::make_shared<CVTagsDictionary>();
    SemanticText stops;
    for (const QString& word : stopWords())
        stops.addWord(word.toLower());
    // Set before any training is queued, so the first texts already meet the stop words. Only a
    // new map gets them here; a loaded map is used as read.
    m_tagsMap->setStopWords(stops);
    updateAllItems();
    return true;
}

// With 10 tags, 20 categories are still accepted and 21 cause a rebuild; with no tags, a single
// category is enough. A failed count answers false, so a fetch error never throws a trained map
// away.
bool CVTagsManager::tagsMapNeedsRebuild() const
{
    ManagedObjectContext* context = mainContext();
    if (!m_tagsMap || !context)
        return false;
    platform::FetchRequest request(QStringLiteral("Tag"));
    platform::Error error;
    const qint64 tags = context->countForFetchRequest(request, &error);
    return error.isNull() && qint64(m_tagsMap->categoryCount()) > 2 * tags;
}

// Only the map file is removed. The old dictionary file may stay, because openTagsMap does not
// read it when there is no map file, and the next save replaces it.
bool CVTagsManager::createNewTagsMap()
{
    m_tagsMap.reset();
    m_tagsDictionary.reset();
    if (!m_mapPath.isEmpty())
        platform::FileManager::defaultManager().removeItem(m_mapPath);
    return openTagsMap();
}

// Nothing is written, so unsaved training is lost unless saveUpdatedFiles ran before. The paths
// are kept, as closeAndRemoveMap still needs them.
void CVTagsManager::closeTagsMap()
{
    m_tagsMap.reset();
    m_tagsDictionary.reset();
}

void CVTagsManager::closeAndRemoveMap()
{
    closeTagsMap();
    platform::FileManager& files = platform::FileManager::defaultManager();
    for (const QString& path : {m_mapPath, m_dictionaryPath})
        if (!path.isEmpty() && QFileInfo::exists(path))
            files.removeItem(path);
}

// Answers false when no map is open. Training jobs do not come through here; they write through
// the saver set in prepared.
bool CVTagsManager::saveUpdatedFiles()
{
    return writeTagsFiles(m_tagsMap, m_tagsDictionary, m_mapPath, m_dictionaryPath);
}

// -- Jobs

std::shared_ptr<CVTaggingOperation> CVTagsManager::prepared(const std::shared_ptr<CVTaggingOperation>& operation)
{
    // Gives the job the dictionary that belongs to the map it was made with. Call this before
    // addUpdateOperation, since the job may start as soon as it is queued.
    operation->setTagsDictionary(m_tagsDictionary);
    operation->setStopWords(stopWords());
    if (auto* training = dynamic_cast<CVTagMapUpdateOperation*>(operation.get())) {
        // The files of the library the job was made for, written from the job's thread.
        training->setSaver([dictionary = m_tagsDictionary, mapPath = m_mapPath, dictionaryPath = m_dictionaryPath](
                               const std::shared_ptr<SemanticMap>& map) {
            // Uses only the captured copies. The members belong to the main thread and may be
            // cleared or name another library by the time the job saves.
            return writeTagsFiles(map, dictionary, mapPath, dictionaryPath);
        });
    }
    return operation;
}

void CVTagsManager::addUpdateOperation(const std::shared_ptr<CVTaggingOperation>& operation)
{
    if (!operation)
        return;
    // Chains each job to the last one listed: with A and B waiting, C depends on B, which depends
    // on A. This must precede the append, or the job would depend on itself.
    if (!m_updateOperations.isEmpty())
        operation->addDependency(m_updateOperations.last());
    m_updateOperations.append(operation);
    // Posted when the job is queued, not when it begins to run. The job is already listed by then,
    // so observers see it in updateOperations, and its end notice will find it.
    platform::NotificationCenter::defaultCenter().postNotificationName(CVTaggingOperation::CVTaggingOperationWillStartNotification,
                                                                       operation.get());
    m_queue.addOperation(operation);
}

// Matches by address; a job that is not listed changes nothing.
void CVTagsManager::removeUpdateOperation(CVTaggingOperation* operation)
{
    m_updateOperations.removeIf([operation](const std::shared_ptr<CVTaggingOperation>& job) { return job.get() == operation; });
}

// Used for a new map and after a library import. It does nothing while tagging is off or no map is
// open.
void CVTagsManager::updateAllItems()
{
    if (!isEnabled() || !m_tagsMap)
        return;
    addUpdateOperation(prepared(CVTagMapUpdateOperation::updateAllItemsOperationWithMap(m_tagsMap)));
}

// An empty set queues no job, so a save without tag changes costs nothing.
void CVTagsManager::updateItemsWithIDs(const QSet<ManagedObjectID>& ids)
{
    if (!isEnabled() || !m_tagsMap || ids.isEmpty())
        return;
    addUpdateOperation(prepared(CVTagMapUpdateOperation::tagMapUpdateOperationForMap(m_tagsMap, ids)));
}

void CVTagsManager::autoTagItemsWithIDs(const QSet<ManagedObjectID>& ids)
{
    if (!isEnabled() || !m_tagsMap || ids.isEmpty())
        return;
    addUpdateOperation(prepared(CVAutoTagItemsOperation::autoTagItemsOperationForItemIDs(ids, m_tagsMap)));
}

void CVTagsManager::autoTagItems(const QList<CVItem*>& items)
{
    if (!isEnabled())
        return;
    ManagedObjectContext* context = mainContext();
    QList<platform::ManagedObject*> objects;
    // Items of another context are left out, as permanentIDs asks the main context for their IDs.
    for (CVItem* item : items)
        if (item && !item->isDeleted() && item->managedObjectContext() == context)
            objects << item;
    const QSet<ManagedObjectID> ids = permanentIDs(objects);
    // With unsaved changes the IDs wait for managedObjectContentDidSave. With none there may be no
    // save to wait for, so the job is queued at once.
    if (context && context->hasChanges())
        m_itemIDsToAutoTag.unite(ids);
    else
        autoTagItemsWithIDs(ids);
}

// An unsaved object has a temporary ID that changes on save, which would make IDs collected
// beforehand useless. The objects must be non-null and belong to the main context.
QSet<ManagedObjectID> CVTagsManager::permanentIDs(const QList<platform::ManagedObject*>& objects) const
{
    QSet<ManagedObjectID> ids;
    ManagedObjectContext* context = mainContext();
    if (!context)
        return ids;
    QList<platform::ManagedObject*> temporary;
    for (platform::ManagedObject* object : objects)
        if (object->objectID().isTemporaryID())
            temporary << object;
    if (!temporary.isEmpty())
        context->obtainPermanentIDsForObjects(temporary);
    // Checks again, because the request may not have succeeded for every object; those still
    // temporary are left out.
    for (platform::ManagedObject* object : objects)
        if (!object->objectID().isTemporaryID())
            ids.insert(object->objectID());
    return ids;
}

// -- Triggers

void CVTagsManager::managedObjectContentObjectsDidChange(const Notification& notification)
{
    ManagedObjectContext* context = mainContext();
    // Notices from background contexts are ignored here, and the sets are touched only on the main
    // thread.
    if (!platform::MainThread::isMainThread() || !context || notification.object != context)
        return;
    QSet<CVItem*> taken;
    QList<platform::ManagedObject*> changed = tagsChangedObjects(notification, ManagedObjectContext::InsertedObjectsKey);
    // Copied before the updated tags are added, so that new tags can be told apart in the loop.
    const QList<platform::ManagedObject*> inserted = changed;
    changed += tagsChangedObjects(notification, ManagedObjectContext::UpdatedObjectsKey);
    for (platform::ManagedObject* object : std::as_const(changed)) {
        auto* tag = dynamic_cast<CVTag*>(object);
        if (!tag || tag->isDeleted())
            continue;
        const QList<CVItem*> current = tag->items();
        // A new tag has no saved members to compare with, so all its items count as newly tagged.
        if (inserted.contains(object)) {
            for (CVItem* item : current)
                taken.insert(item);
            continue;
        }
        // Compares with the last saved members. If a tag was saved with items 1 and 2 and now
        // holds 2 and 3, then 3 was gained and 1 lost; both are taken and 2 is not.
        QSet<CVItem*> committed;
        for (const QVariant& value : tag->committedValuesForKeys({QStringLiteral("items")}).value(QStringLiteral("items")).toList())
            if (auto* item = dynamic_cast<CVItem*>(platform::toObject(value)))
                committed.insert(item);
        const QSet<CVItem*> now(current.cbegin(), current.cend());
        for (CVItem* item : now)
            if (!committed.contains(item))
                taken.insert(item);
        for (CVItem* item : std::as_const(committed))
            if (!item->isDeleted() && !now.contains(item))
                taken.insert(item);
    }
    if (taken.isEmpty())
        return;
    // Items a running file import is making are taken when their job ends.
    QSet<ManagedObjectID> importing;
    QSet<CVItem*> importingItems;
    for (const std::shared_ptr<platform::Operation>& job : CVBackgroundJobService::shared(CVBackgroundJobService::Kind::FileCopies).jobs()) {
        // Finished imports no longer hold items back. Items are matched by ID and by pointer, and
        // either match excludes them.
        if (const auto* import = dynamic_cast<const CVFileImportJob*>(job.get()); import && !import->isFinished()) {
            importing.unite(import->createdItemIDs());
            for (CVItem* item : import->importedItems())
                importingItems.insert(item);
        }
    }
    // Items a proposing job is adding to tags are not trained on what it proposed, even when a save falls
    // between its steps and its end.
    QSet<ManagedObjectID> proposed;
    for (const std::shared_ptr<CVTaggingOperation>& job : std::as_const(m_updateOperations))
        if (const auto* tagging = dynamic_cast<const CVAutoTagItemsOperation*>(job.get()))
            for (const QSet<ManagedObjectID>& ids : tagging->tagItemsDict())
                proposed.unite(ids);
    QList<platform::ManagedObject*> objects;
    for (CVItem* item : std::as_const(taken))
        if (!item->isDeleted() && !item->isPlaceholder() && !importingItems.contains(item) && !importing.contains(item->objectID())
            && !proposed.contains(item->objectID()))
            objects << item;
    // Added to what earlier notices collected, so many edits before one save still give a single
    // training job.
    m_itemIDsToUpdate.unite(permanentIDs(objects));
}

void CVTagsManager::managedObjectContentDidSave(const Notification& notification)
{
    if (!platform::MainThread::isMainThread() || !mainContext() || notification.object != mainContext())
        return;
    // The sets are emptied before any job is queued, so IDs collected while the jobs are being
    // announced wait for the next save. IDs taken while tagging is off are dropped.
    const QSet<ManagedObjectID> toUpdate = std::exchange(m_itemIDsToUpdate, {});
    const QSet<ManagedObjectID> toTag = std::exchange(m_itemIDsToAutoTag, {});
    // Training is queued first and the proposing job depends on it, so proposals use the fresh
    // training. A save after retagging three items and importing two gives a job for the three,
    // then one for the two.
    updateItemsWithIDs(toUpdate);
    autoTagItemsWithIDs(toTag);
}

void CVTagsManager::fileImportJobDidEnd(const Notification& notification)
{
    const auto* import = dynamic_cast<const CVFileImportJob*>(notification.object);
    if (!import || !isEnabled() || import->importedItems().isEmpty())
        return;
    QList<platform::ManagedObject*> objects;
    for (CVItem* item : import->importedItems())
        if (item && !item->isDeleted() && item->managedObjectContext() == mainContext())
            objects << item;
    const QSet<ManagedObjectID> ids = permanentIDs(objects);
    // Change notices skipped these items while the import ran, so their tags are picked up for
    // training here. Nothing is queued yet; both sets wait for the next save.
    m_itemIDsToUpdate.unite(ids);
    if (platform::UserDefaults::standardUserDefaults().boolForKey(AutoTagImportedItemsKey))
        m_itemIDsToAutoTag.unite(ids);
}

void CVTagsManager::itemsAutomaticallyImported(const Notification& notification)
{
    // Only the import setting is asked here; the master switch is checked in autoTagItemsWithIDs
    // when the save comes.
    if (!platform::UserDefaults::standardUserDefaults().boolForKey(AutoTagImportedItemsKey))
        return;
    QList<platform::ManagedObject*> objects;
    for (const QVariant& entry : notification.userInfo.value(QStringLiteral("items")).toList())
        if (auto* item = dynamic_cast<CVItem*>(platform::toObject(entry)))
            objects << item;
    // The notice may also carry an item as its object. An item named both ways counts once,
    // because the IDs end up in a set.
    if (auto* item = dynamic_cast<CVItem*>(notification.object))
        objects << item;
    objects.removeIf([](platform::ManagedObject* object) { return object->isDeleted() || object->managedObjectContext() != mainContext(); });
    m_itemIDsToAutoTag.unite(permanentIDs(objects));
}

void CVTagsManager::importGroupDidEnd(const Notification& notification)
{
    auto* group = dynamic_cast<CVGroup*>(notification.object);
    if (!group || group->isDeleted() || !platform::UserDefaults::standardUserDefaults().boolForKey(AutoTagImportedItemsKey))
        return;
    QList<platform::ManagedObject*> objects;
    // Takes the items the group holds when the notice arrives, and they wait for the next save.
    for (CVItem* item : group->items())
        if (!item->isDeleted() && item->managedObjectContext() == mainContext())
            objects << item;
    m_itemIDsToAutoTag.unite(permanentIDs(objects));
}

void CVTagsManager::itemContentsDidChange(const Notification& notification)
{
    auto* item = dynamic_cast<CVItem*>(notification.object);
    if (!item || !platform::UserDefaults::standardUserDefaults().boolForKey(AutoTagSavedItemsKey))
        return;
    // Goes through autoTagItems for its checks of the master switch, deletion and context, and for
    // its choice between now and the next save.
    autoTagItems({item});
}

void CVTagsManager::taggingOperationDidEnd(const Notification& notification)
{
    auto* job = dynamic_cast<CVTaggingOperation*>(notification.object);
    // A job of a library closed since is no longer listed: its end must not touch the open library's files.
    if (!job || std::none_of(m_updateOperations.cbegin(), m_updateOperations.cend(),
                             [job](const std::shared_ptr<CVTaggingOperation>& listed) { return listed.get() == job; }))
        return;
    // Has to happen before the test for an empty list below, or the last job would still count
    // itself.
    removeUpdateOperation(job);
    if (auto* tagging = dynamic_cast<CVAutoTagItemsOperation*>(job)) {
        // Items tagged by the proposals are not trained from them.
        const auto proposals = tagging->tagItemsDict();
        // If items 1, 2 and 3 wait for training and the job proposed one tag for 2 and another for
        // 3, only 1 stays.
        for (auto it = proposals.cbegin(); it != proposals.cend(); ++it)
            m_itemIDsToUpdate.subtract(it.value());
    }
    // Finishes the removal that enabledSettingDidChange put off while jobs were listed. If tagging
    // was switched on again in the meantime, the files stay.
    if (m_updateOperations.isEmpty() && !isEnabled())
        closeAndRemoveMap();
}

void CVTagsManager::enabledSettingDidChange()
{
    if (isEnabled()) {
        // If the files were removed when tagging was switched off, this starts an empty map and
        // queues training from all items.
        openTagsMap();
        return;
    }
    m_queue.cancelAllOperations();
    // Cancelled jobs stay listed until their end notices arrive, and a training job may still be
    // writing. With jobs listed, taggingOperationDidEnd removes the files after the last one.
    if (m_updateOperations.isEmpty())
        closeAndRemoveMap();
}

void CVTagsManager::activeLibraryWillChange()
{
    m_queue.cancelAllOperations();
    // Once the list is empty, late end notices from the old library's jobs match nothing and are
    // ignored.
    m_updateOperations.clear();
    // The collected IDs belong to the library being closed and must not reach a job of the next
    // one.
    m_itemIDsToUpdate.clear();
    m_itemIDsToAutoTag.clear();
    closeTagsMap();
    // With empty paths nothing can be saved or removed until openTagsMap sets those of the next
    // library.
    m_mapPath.clear();
    m_dictionaryPath.clear();
}

void CVTagsManager::activeLibraryDidChange()
{
    // If no library is open now, no map is opened and the update methods queue nothing.
    openTagsMap();
}
