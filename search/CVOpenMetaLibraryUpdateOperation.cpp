/*
 * Each item's tag names are merged into its file's tag list, with progress reported on the main
 * thread. The start method wraps main, and main puts updateItems between announceStart and
 * announceEnd; two atomic flags let each announcement go out once, however many paths reach it.
 * Delegate calls, the lookup of items for them and the final mark in the store run on the main
 * thread, and apart from the end announcement the job stops waiting for them once it is cancelled.
 */
#include "search/CVOpenMetaLibraryUpdateOperation.h"

#include "exchange/CVOpenMetaStore.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVTag.h"
#include "platform/core/Format.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "search/CVOpenMetaLibraryUpdateOperationDelegate.h"
#include "search/CVTagFileSkips.h"
#include "util/LogLine.h"

#include <QFileInfo>

#include <exception>

CVOpenMetaLibraryUpdateOperation::CVOpenMetaLibraryUpdateOperation()
{
    m_libraryFolder = CVLibraryManager::sharedManager().libraryFolderPath();
    // Identifies the library this job belongs to: the final mark is set only if the same one is
    // still open then.
    m_storePath = CVLibraryManager::sharedManager().libraryFilename();
}

// Answers a shared pointer copied under the lock, so the delegate stays alive for the caller even
// if another thread replaces it meanwhile.
std::shared_ptr<CVOpenMetaLibraryUpdateOperationDelegate> CVOpenMetaLibraryUpdateOperation::delegate() const
{
    std::lock_guard lock(m_delegateMutex);
    return m_delegate;
}

void CVOpenMetaLibraryUpdateOperation::setDelegate(const std::shared_ptr<CVOpenMetaLibraryUpdateOperationDelegate>& delegate)
{
    std::lock_guard lock(m_delegateMutex);
    m_delegate = delegate;
}

void CVOpenMetaLibraryUpdateOperation::tellDelegate(
    const std::function<void(CVOpenMetaLibraryUpdateOperationDelegate&)>& call, bool abandonWhenCancelled)
{
    if (!delegate())
        return;
    std::shared_ptr<platform::Operation> self = shared_from_this();
    // The block holds the job through self and has its own copy of the call, so neither depends on
    // this stack frame if the wait is abandoned. The delegate is fetched again inside because it
    // may have been replaced or cleared by then.
    const auto run = [this, self, call] {
        if (std::shared_ptr<CVOpenMetaLibraryUpdateOperationDelegate> target = delegate())
            call(*target);
    };
    if (abandonWhenCancelled)
        platform::MainThread::performAndWaitUnless(run, [this] { return isCancelled(); });
    else
        platform::MainThread::performAndWait(run);
}

// Sends the ID across instead of the item, which belongs to the job's context; the main thread
// finds its own instance. The delegate gets a null item when no library is open or the item is
// deleted.
void CVOpenMetaLibraryUpdateOperation::tellItem(const platform::ManagedObjectID& id, bool done)
{
    tellDelegate(
        [this, id, done](CVOpenMetaLibraryUpdateOperationDelegate& target) {
            platform::ManagedObjectContext* context = CVLibraryManager::sharedManager().openManagedObjectContext();
            auto* item = context ? dynamic_cast<CVItem*>(context->existingObjectWithID(id)) : nullptr;
            if (item && item->isDeleted())
                item = nullptr;
            if (done)
                target.openMetaLibraryUpdateOperationDidUpdateItem(this, item);
            else
                target.openMetaLibraryUpdateOperationWillUpdateItem(this, item);
        },
        true);
}

void CVOpenMetaLibraryUpdateOperation::announceStart()
{
    if (m_startAnnounced.exchange(true))
        return;
    // A cancelled job stops waiting for its start: whoever cancels it may be waiting for the job on the
    // main thread, perhaps from inside a handler of this very announcement.
    std::shared_ptr<platform::Operation> self = shared_from_this();
    platform::MainThread::performAndWaitUnless(
        [this, self] {
            platform::NotificationCenter::defaultCenter().postNotificationName(CVOpenMetaUpdateLibraryOperationWillStartNotification, this);
            if (std::shared_ptr<CVOpenMetaLibraryUpdateOperationDelegate> target = delegate())
                target->openMetaLibraryUpdateOperationWillStart(this);
        },
        [this] { return isCancelled(); });
}

void CVOpenMetaLibraryUpdateOperation::announceEnd()
{
    // Both main and start come here; whichever is first posts the end, and the other returns.
    if (m_endAnnounced.exchange(true))
        return;
    // Always told and waited for, so the row goes and nothing of the job outlives it.
    std::shared_ptr<platform::Operation> self = shared_from_this();
    platform::MainThread::performAndWait([this, self] {
        platform::NotificationCenter::defaultCenter().postNotificationName(CVOpenMetaUpdateLibraryOperationDidEndNotification, this);
        if (std::shared_ptr<CVOpenMetaLibraryUpdateOperationDelegate> target = delegate())
            target->openMetaLibraryUpdateOperationDidEnd(this);
    });
}

void CVOpenMetaLibraryUpdateOperation::start()
{
    CVLibraryOperation::start();
    // A job cancelled early leaves main before announcing anything, so the context is released and
    // the end announced here as well.
    releaseManagedObjectContext();
    announceEnd();
}

void CVOpenMetaLibraryUpdateOperation::main()
{
    if (isCancelled())
        return;
    announceStart();
    // An exception ends the update but not the bookkeeping: the context must still be released and
    // the end announced.
    try {
        updateItems();
    } catch (const std::exception& exception) {
        util::logLine(platform::formatString(QStringLiteral("Exception updating OpenMeta tags: %@"),
                                             QString::fromUtf8(exception.what())));
    }
    releaseManagedObjectContext();
    announceEnd();
}

void CVOpenMetaLibraryUpdateOperation::updateItems()
{
    m_updated = 0;
    CVLibrary* library = threadedLibrary();
    CVLibraryGroup* group = library ? library->libraryGroup() : nullptr;
    if (!group)
        return;
    const QList<CVItem*> items = group->items();
    if (!isCancelled())
        util::logLine(platform::formatString(QStringLiteral("Starting update of OpenMeta tags for %@"), m_storePath));
    const int count = int(items.size());
    // The count covers all items of the group, with or without a file, matching the pair of calls
    // made for each one below.
    tellDelegate([this, count](CVOpenMetaLibraryUpdateOperationDelegate& target) {
        target.openMetaLibraryUpdateOperationWillUpdateItems(this, count);
    }, true);
    CVTagFileSkips skips;
    for (CVItem* item : items) {
        // Leaves only the loop, so the skipped files are still logged before the cancelled line.
        if (isCancelled())
            break;
        const platform::ManagedObjectID id = item->objectID();
        tellItem(id, false);
        const QString path = item->absoluteFilename();
        if (!path.isEmpty() && QFileInfo::exists(path)) {
            if (CVTagFileSkips::isOutsideLibrary(path, m_libraryFolder)) {
                skips.note(CVTagFileSkips::Cause::OutsideLibrary, path);
            } else {
                platform::Error error;
                const std::optional<QStringList> tags = CVOpenMetaStore::tagsForPath(path, &error);
                // A missing list without an error counts as an untagged file. With an error the
                // file is left alone, since writing then would replace tags that couldn't be read.
                if (!tags && !error.isNull()) {
                    util::logLine(platform::formatString(QStringLiteral("Cannot get Open Meta tags for %@: %@"), path,
                                                         error.description()));
                } else {
                    // The file's own tags go first: a file with "Red" and an item tagged "red" and
                    // "Blue" give Red, red, Blue, and the store deals with the duplicate.
                    QStringList list = tags.value_or(QStringList());
                    for (const CVTag* tag : item->tags())
                        list << tag->name();
                    if (!CVOpenMetaStore::setTags(list, path, &error) && !skips.noteFailure(path, error))
                        util::logLine(platform::formatString(QStringLiteral("Error updated tags for %@: %@"), path,
                                                             error.description()));
                }
            }
        }
        // Counts items gone through, including those whose file was missing or skipped.
        ++m_updated;
        tellItem(id, true);
    }
    skips.log(operationClassName());
    if (isCancelled()) {
        util::logLine(platform::formatString(QStringLiteral("Cancelled update of OpenMeta tags for %@"), m_storePath));
        return;
    }
    std::shared_ptr<platform::Operation> self = shared_from_this();
    platform::MainThread::performAndWaitUnless(
        [this, self] {
            CVLibraryManager& manager = CVLibraryManager::sharedManager();
            platform::PersistentStore* store = manager.persistentStore();
            auto coordinator = manager.openPersistentStoreCoordinator();
            // By now the library may have been closed or switched, and the mark must not land in
            // another store.
            if (!store || !coordinator || manager.libraryFilename() != m_storePath)
                return;
            // The metadata is set as a whole, so the existing entries are read first and kept.
            QVariantMap metadata = coordinator->metadataForPersistentStore(store);
            metadata.insert(CVOpenMetaUpdatedForLibraryMetadataKey, true);
            coordinator->setMetadata(metadata, store);
        },
        [this] { return isCancelled(); });
    util::logLine(platform::formatString(QStringLiteral("Finished update of OpenMeta tags for %@"), m_storePath));
}
