/*
 * Brings the content indexes and the file-text index in line with lists of changed and deleted
 * items, on a worker thread. start() wraps main(), which announces the start, runs indexItems()
 * and announces the end. indexItems() writes the documents of the changed items first, then
 * removes those of deleted ones and, on a full rebuild, sweeps out what is left over. Delegate and
 * observers are called on the main thread while the job waits. Cancellation is polled between
 * steps, so a cancelled job can leave part of its work in the indexes.
 */
#include "search/CVIndexUpdateOperation.h"

#include "model/CVItem.h"
#include "model/CVLibraryManager.h"
#include "platform/core/Format.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/fulltext/SearchIndex.h"
#include "platform/store/ManagedObjectContext.h"
#include "search/CVFileTextExtractor.h"
#include "search/CVFileTextFailures.h"
#include "search/CVIndexUpdateOperationDelegate.h"
#include "search/CVItemIndexExtensions.h"

#include <QUrl>

#include <QSet>

#include <cstdio>
#include <exception>

using platform::SearchIndex;

std::shared_ptr<CVIndexUpdateOperation> CVIndexUpdateOperation::indexUpdateOperationWithUpdatedItemIDs(
    const QList<platform::ManagedObjectID>& updatedItemIDs, const QList<platform::ManagedObjectID>& deletedItemIDs,
    const Indexes& indexes, bool fullRebuild)
{
    // The file-text index, the failure list and the deleted file URLs come in through setters.
    // While they are unset they stay null or empty, and the steps that use them are skipped.
    auto operation = std::make_shared<CVIndexUpdateOperation>();
    operation->m_updated = updatedItemIDs;
    operation->m_deleted = deletedItemIDs;
    operation->m_indexes = indexes;
    operation->m_fullRebuild = fullRebuild;
    return operation;
}

bool CVIndexUpdateOperation::indexesOpen() const
{
    // All five must be present and open, because indexItems() dereferences them without a further
    // null check. The file-text index is optional and does not count here.
    for (const auto& index : m_indexes) {
        if (!index || !index->isOpen())
            return false;
    }
    return true;
}

void CVIndexUpdateOperation::flushAll()
{
    for (const auto& index : m_indexes) {
        if (index)
            index->flush();
    }
    if (m_filesIndex)
        m_filesIndex->flush();
    if (m_failures)
        m_failures->save();
}

std::shared_ptr<CVIndexUpdateOperationDelegate> CVIndexUpdateOperation::delegate() const
{
    // Hands out a shared copy taken under the lock, so the delegate lives through a call even when
    // setDelegate() replaces it meanwhile.
    std::lock_guard lock(m_delegateMutex);
    return m_delegate;
}

void CVIndexUpdateOperation::setDelegate(const std::shared_ptr<CVIndexUpdateOperationDelegate>& delegate)
{
    std::lock_guard lock(m_delegateMutex);
    m_delegate = delegate;
}

void CVIndexUpdateOperation::tellDelegate(const std::function<void(CVIndexUpdateOperationDelegate&)>& call,
                                          bool abandonWhenCancelled)
{
    // The closure owns copies of self and call, so both are still valid if it runs after the job
    // has given up waiting.
    std::shared_ptr<platform::Operation> self = shared_from_this();
    const auto run = [this, self, call] {
        if (std::shared_ptr<CVIndexUpdateOperationDelegate> target = delegate())
            call(*target);
    };
    // The predicate lets a cancelled job stop waiting for a busy main thread.
    if (abandonWhenCancelled)
        platform::MainThread::performAndWaitUnless(run, [this] { return isCancelled(); });
    else
        platform::MainThread::performAndWait(run);
}

void CVIndexUpdateOperation::tellItem(const platform::ManagedObjectID& id, bool done)
{
    // Spares a round trip to the main thread for every item when nobody follows the job.
    if (!delegate())
        return;
    tellDelegate(
        [this, id, done](CVIndexUpdateOperationDelegate& target) {
            // Managed objects belong to their context, so the item is looked up again by ID in the
            // main context instead of passing on the worker's object. If it is gone there, the
            // call is dropped.
            platform::ManagedObjectContext* context = CVLibraryManager::sharedManager().openManagedObjectContext();
            auto* item = context ? dynamic_cast<CVItem*>(context->existingObjectWithID(id)) : nullptr;
            if (!item || item->isDeleted())
                return;
            if (done)
                target.indexUpdateOperationDidIndexItem(this, item);
            else
                target.indexUpdateOperationWillIndexItem(this, item);
        },
        true);
}

void CVIndexUpdateOperation::announceStart()
{
    std::shared_ptr<platform::Operation> self = shared_from_this();
    platform::MainThread::performAndWait([this, self] {
        // The delegate is read after the post, so one that an observer sets in answer to this
        // notification still hears of the start.
        platform::NotificationCenter::defaultCenter().postNotificationName(CVIndexUpdateOperationDidStartNotification, this);
        if (std::shared_ptr<CVIndexUpdateOperationDelegate> target = delegate())
            target->indexUpdateOperationWillStart(this);
    });
}

void CVIndexUpdateOperation::announceEnd()
{
    // Both start() and main() call this; the atomic exchange lets the first call through and turns
    // the others into no-ops.
    if (m_endAnnounced.exchange(true))
        return;
    std::shared_ptr<platform::Operation> self = shared_from_this();
    platform::MainThread::performAndWait([this, self] {
        // The reverse of the order at the start: the delegate hears the end before an observer can
        // detach it.
        if (std::shared_ptr<CVIndexUpdateOperationDelegate> target = delegate())
            target->indexUpdateOperationDidEnd(this);
        platform::NotificationCenter::defaultCenter().postNotificationName(CVIndexUpdateOperationDidEndNotification, this);
    });
}

void CVIndexUpdateOperation::start()
{
    // A job cancelled before it ran never reaches main(): its end is told all the same, before it
    // finishes (and, should the cancel come in between, right after).
    if (isCancelled())
        announceEnd();
    CVLibraryOperation::start();
    announceEnd();
}

void CVIndexUpdateOperation::main()
{
    if (!isCancelled()) {
        announceStart();
        // An exception is logged and goes no further, so the end is still announced. Documents
        // written before it stay, but the rest of the items and the closing flush are skipped.
        try {
            indexItems();
        } catch (const std::exception& exception) {
            std::fprintf(stderr, "%s\n",
                         qPrintable(platform::formatString(QStringLiteral("Ignored exception when indexing items: %@"),
                                                           QString::fromUtf8(exception.what()))));
        }
    }
    announceEnd();
}

// Has three outcomes for a file it tries. Text replaces the document and clears an earlier
// failure; no text without a reason only drops the document; no text with a reason also logs the
// file and records it, so that the early return above the extraction skips it next time.
void CVIndexUpdateOperation::indexFileText(const QString& path, const QString& fileURL)
{
    // A file that failed before is not tried again until it changes; it has no text in the index.
    m_changedFileTexts = true;
    if (m_failures && m_failures->isKnownFailure(path)) {
        m_filesIndex->removeDocument(fileURL);
        return;
    }
    const CVFileTextExtractor::Extraction extraction = CVFileTextExtractor::extractText(path);
    if (extraction.text) {
        m_filesIndex->addDocument(fileURL, *extraction.text);
        if (m_failures)
            m_failures->forget(path);
        return;
    }
    m_filesIndex->removeDocument(fileURL);
    if (extraction.failure.isEmpty())
        return;
    std::fprintf(stderr, "%s\n",
                 qPrintable(platform::formatString(QStringLiteral("Skipping text of file %@: %@"), path, extraction.failure)));
    if (m_failures)
        m_failures->recordFailure(path);
}

void CVIndexUpdateOperation::indexItems()
{
    if (!indexesOpen()) {
        cancel();
        return;
    }
    platform::ManagedObjectContext* context = managedObjectContext();
    if (!context)
        return;
    // Positions in m_indexes; they must keep the order documented for Indexes.
    enum { Name, Label, Tags, Comments, Content };
    // Both sets shield documents from the removals further down: given holds the URIs of the
    // listed items, givenFiles the URLs of the files handled in this run.
    QSet<QString> given;
    QSet<QString> givenFiles;
    int sinceFlush = 0;
    const int count = int(m_updated.size());
    if (delegate())
        tellDelegate([this, count](CVIndexUpdateOperationDelegate& d) { d.indexUpdateOperationWillIndexItems(this, count); }, true);
    for (const platform::ManagedObjectID& id : std::as_const(m_updated)) {
        // The indexes can be closed while the job runs. Cancelling makes the next test leave the
        // loop and tells other holders of the job that it did not complete.
        if (!indexesOpen())
            cancel();
        if (isCancelled())
            return;
        tellItem(id, false);
        const QString url = id.URIRepresentationString();
        given.insert(url);
        auto* item = dynamic_cast<CVItem*>(context->existingObjectWithID(id));
        if (!item || item->isDeleted())
            continue;
        // A document one index refuses is logged, and the item's other fields are still added.
        // Empty text is written too, so that a cleared comment replaces the old one.
        const auto add = [&](int index, const QString& text) {
            if (!isCancelled() && !m_indexes[index]->addDocument(url, text)) {
                std::fprintf(stderr, "%s\n", qPrintable(platform::formatString(QStringLiteral("Problem adding %@ to the index"),
                                                                          item->absoluteFilename())));
            }
        };
        add(Name, item->name());
        add(Tags, item->tagsString());
        add(Label, item->labelName());
        add(Comments, item->comments());
        if (CVItemIndexExtensions::customContentIndexingRequired(item)) {
            // An item that needs custom content but provides none, such as a note whose file is an
            // e-mail message, gets an empty document.
            add(Content, CVItemIndexExtensions::providesTextContentForIndexing(item)
                             ? CVItemIndexExtensions::textContentForIndexing(item)
                             : QString());
        }
        const QString path = item->absoluteFilename();
        if (m_filesIndex && !path.isEmpty() && CVFileTextExtractor::canExtractTextFromFile(path)) {
            const QString fileURL = QUrl::fromLocalFile(path).toString();
            givenFiles.insert(fileURL);
            indexFileText(path, fileURL);
        }
        ++m_indexedCount;
        // The count is raised before the comparison, so 2,500 indexed items flush here at 1,001
        // and 2,002, and the closing flush covers the other 498. Skipped items do not count.
        if (++sinceFlush > FlushInterval) {
            flushAll();
            sinceFlush = 0;
        }
        tellItem(id, true);
    }
    if (!m_deleted.isEmpty() && delegate())
        tellDelegate([this](CVIndexUpdateOperationDelegate& d) { d.indexUpdateOperationWillRemoveDeletedItems(this); }, true);
    for (const platform::ManagedObjectID& id : std::as_const(m_deleted)) {
        if (!indexesOpen())
            cancel();
        if (isCancelled())
            return;
        const QString url = id.URIRepresentationString();
        for (const auto& index : m_indexes)
            index->removeDocument(url);
    }
    for (const QString& fileURL : std::as_const(m_deletedFileURLs)) {
        if (isCancelled() || !m_filesIndex)
            break;
        // A file another item still has (a copy in the trash, a shared link target) stays.
        if (givenFiles.contains(fileURL))
            continue;
        m_filesIndex->removeDocument(fileURL);
        m_changedFileTexts = true;
        // Failures are kept by local path, the index by URL, hence the conversion back.
        if (m_failures)
            m_failures->forget(QUrl(fileURL).toLocalFile());
    }
    if (m_fullRebuild) {
        // Documents of items that no longer exist.
        for (const auto& index : m_indexes) {
            for (const QString& url : index->documentURLs()) {
                if (isCancelled())
                    return;
                if (!given.contains(url))
                    index->removeDocument(url);
            }
        }
        if (m_filesIndex) {
            for (const QString& url : m_filesIndex->documentURLs()) {
                // Also drops the texts of files that an item no longer points to or whose text can
                // no longer be extracted, since neither enters givenFiles.
                if (!givenFiles.contains(url))
                    m_filesIndex->removeDocument(url);
            }
        }
    }
    if (!isCancelled())
        flushAll();
}
