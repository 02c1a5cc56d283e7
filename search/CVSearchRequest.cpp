/*
 * Holds a library search's term, scopes and set of found items, and runs the search again whenever
 * one of the inputs changes. The setters lead to restartSearch, which queues a CVSearchOperation;
 * its item IDs come back through mergeItems, and its file paths go through match operations to
 * mergeFileItems. The search ends when both legs are done. m_generation ties these steps together:
 * each restart raises it, and results carrying an older number are dropped. Requests are owned by
 * tables in this code, not by their callers, and their identifier and scopes can be archived.
 */
#include "search/CVSearchRequest.h"

#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "model/CVItem.h"
#include "model/CVItemGroup.h"
#include "model/CVLabel.h"
#include "model/CVLibraryManager.h"
#include "model/CVTag.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/fulltext/SearchIndex.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "platform/store/ManagedObjectContext.h"
#include "search/CVIndexManager.h"
#include "search/CVIndexUpdateOperation.h"
#include "search/CVSearchFilenameMatchOperation.h"
#include "search/CVSearchOperation.h"

#include "platform/data/ArchiveCoding.h"
#include "platform/data/Coder.h"
#include "platform/data/KeyedArchiveRegistry.h"
#include "platform/data/KeyedArchiver.h"
#include "platform/data/KeyedUnarchiver.h"

#include <QHash>

#include <cstdio>
#include <mutex>

namespace {

// The table shares ownership of its requests, so inserting another one under an identifier already
// in use releases the one that was there.
QHash<QString, std::shared_ptr<CVSearchRequest>>& registry()
{
    static QHash<QString, std::shared_ptr<CVSearchRequest>> requests;
    return requests;
}

// Requests without an identifier: kept alive like registered ones, so that no pointer handed out dangles.
QList<std::shared_ptr<CVSearchRequest>>& unregistered()
{
    static QList<std::shared_ptr<CVSearchRequest>> requests;
    return requests;
}

} // namespace

CVSearchRequest* CVSearchRequest::searchRequestWithIdentifier(const QString& identifier)
{
    // An unknown identifier yields an empty shared pointer, and so a null result.
    return registry().value(identifier).get();
}

CVSearchRequest* CVSearchRequest::requestWithIdentifier(const QString& identifier)
{
    std::shared_ptr<CVSearchRequest> request(new CVSearchRequest(identifier));
    if (!identifier.isEmpty())
        registry().insert(identifier, request);
    else
        unregistered().append(request);
    return request.get();
}

// Moves the request to the table entry that fits its new identifier. The local shared pointer
// keeps the request alive between leaving one place and entering the next; without it, erasing the
// entry could destroy the object while this method runs.
void CVSearchRequest::setSearchIdentifier(const QString& identifier)
{
    if (identifier == m_identifier)
        return;
    std::shared_ptr<CVSearchRequest> self;
    // The entry must also point to this object, since another request may have been registered
    // under the same identifier in the meantime.
    if (const auto found = registry().constFind(m_identifier); found != registry().cend() && found->get() == this) {
        self = *found;
        registry().erase(found);
    } else {
        for (qsizetype i = 0; i < unregistered().size(); ++i) {
            if (unregistered().at(i).get() == this) {
                self = unregistered().takeAt(i);
                break;
            }
        }
    }
    m_identifier = identifier;
    // A request found in neither table just takes the new identifier and is not registered by this
    // call.
    if (!self)
        return;
    if (identifier.isEmpty())
        unregistered().append(self);
    else
        registry().insert(identifier, self); // a request registered there before goes
}

CVSearchRequest::CVSearchRequest(const QString& identifier)
    : m_identifier(identifier)
{
    CVLibraryManager::sharedManager().addOperationQueue(&m_queue);
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, CVActiveLibraryWillChangeNotification, nullptr, [this](const platform::Notification&) {
        // The higher generation makes results already on their way from the old library fall
        // through the checks in the merge methods. The found items are objects of the library
        // being left, so they go before it changes.
        ++m_generation;
        m_pendingIDs.clear();
        m_queue.cancelAllOperations();
        m_searching = false;
        m_refreshing = false;
        m_refreshFound.clear();
        clearFoundItems();
    });
    // The file-content leg follows the files: once an index update changed file texts (a file changed on
    // disk, was saved by the program, or left with its item), a search of contents looks again.
    center.addObserver(this, CVIndexUpdateOperation::CVIndexUpdateOperationDidEndNotification, nullptr,
                       [this](const platform::Notification& n) {
                           const auto* job = dynamic_cast<const CVIndexUpdateOperation*>(n.object);
                           // An update that did not touch file texts, an empty term, or a search
                           // without contents cannot change what the file leg finds, so none of
                           // these starts a refresh.
                           if (job && job->changedFileTexts() && !m_term.isEmpty() && (m_contentScope == 0 || searchContents()))
                               refreshSearch();
                       });
    // Saves of whichever context is the library's main context at the time.
    center.addObserver(this, platform::ManagedObjectContext::DidSaveNotification, nullptr,
                       [this](const platform::Notification& n) { pruneFoundItems(n); });
}

CVSearchRequest::~CVSearchRequest()
{
    // The order matters: first nothing new may call into this object, neither notifications nor
    // postponed merges; then the operations, whose callbacks capture this, are cancelled and
    // waited for. Only an idle queue is taken from the library manager.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    platform::MainThread::cancelPendingCalls(this);
    m_queue.cancelAllOperations();
    m_queue.waitUntilAllOperationsAreFinished();
    CVLibraryManager::sharedManager().removeOperationQueue(&m_queue);
}

void CVSearchRequest::setGroupScope(int scope)
{
    if (scope == m_groupScope)
        return;
    m_groupScope = scope;
    restartSearch();
}

void CVSearchRequest::setContentScope(int scope)
{
    if (scope == m_contentScope)
        return;
    m_contentScope = scope;
    // Scope 0 means all content, and the field toggles are kept off with it, so that they mean
    // something only under scope 1.
    if (scope == 0) {
        for (bool& toggle : m_toggles)
            toggle = false;
    }
    restartSearch();
}

// Changes scope and toggles together, so that a click that alters several of them costs one
// restart instead of one per setter. Under scope 0 the given toggles are ignored: scope 0 with the
// name toggle on stores all five as off. If nothing differs from the stored state, the running
// search goes on.
void CVSearchRequest::setContentScopeAndToggles(int scope, const std::array<bool, 5>& toggles)
{
    bool changed = scope != m_contentScope;
    m_contentScope = scope;
    for (int i = 0; i < 5; ++i) {
        const bool on = scope != 0 && toggles[size_t(i)];
        changed = changed || m_toggles[i] != on;
        m_toggles[i] = on;
    }
    if (changed)
        restartSearch();
}

// The index must lie in 0 to 4: name, label, tags, comments, contents. It is not checked here.
void CVSearchRequest::setToggle(int which, bool on)
{
    if (m_toggles[which] == on)
        return;
    m_toggles[which] = on;
    restartSearch();
}

void CVSearchRequest::setSelectedGroups(const QList<CVGroup*>& groups)
{
    m_selectedGroups = groups;
    restartSearch();
}

void CVSearchRequest::setSearchTerm(const QString& term)
{
    if (term == m_term)
        return;
    m_term = term;
    // The search restarts before the term notification goes out, so observers that ask the request
    // then see the state of the new search. An empty term also restarts, which cancels the search,
    // but it leaves the find pasteboard as it was.
    restartSearch();
    platform::NotificationCenter::defaultCenter().postNotificationName(CVSearchRequestTermDidChangeNotification, this);
    // Find fields elsewhere pick the term up.
    if (!term.isEmpty()) {
        platform::Pasteboard& find = platform::Pasteboard::pasteboardWithName(platform::Pasteboard::FindPboard);
        find.declareTypes({platform::PasteboardType::String}, nullptr);
        find.setString(term, platform::PasteboardType::String);
    }
}

void CVSearchRequest::clearFoundItems()
{
    if (m_foundItems.isEmpty())
        return;
    // The list is built before the set is emptied, because the notifications before and after the
    // change must both name the items that leave.
    QVariantList removed;
    for (CVItem* item : std::as_const(m_foundItems))
        removed << platform::fromObject(item);
    willChangeValueForKey(QStringLiteral("foundItems"), platform::SetMutationKind::Minus, removed);
    m_foundItems.clear();
    didChangeValueForKey(QStringLiteral("foundItems"), platform::SetMutationKind::Minus, removed);
}

void CVSearchRequest::refreshSearch()
{
    // A refresh over one still running keeps what the first of them showed until the last one ends.
    restartSearch(true);
}

// Records a hit for the refresh in progress, whether or not the item is already shown. Outside a
// refresh there is nothing to compare with later, so nothing is recorded.
void CVSearchRequest::noteFound(CVItem* item)
{
    if (m_refreshing)
        m_refreshFound.insert(item);
}

// Drops whatever the previous search still has under way and starts anew with the current term and
// scopes. With keepingResults the items shown stay until the new search ends, when those not found
// again are removed; otherwise they go at once. An empty term starts nothing and posts only the
// cancel notification.
void CVSearchRequest::restartSearch(bool keepingResults)
{
    ++m_generation;
    m_pendingIDs.clear();
    m_indexLegDelivered = false;
    m_queue.cancelAllOperations();
    m_searching = false;
    m_refreshFound.clear();
    m_refreshing = keepingResults && !m_term.isEmpty();
    if (!m_refreshing)
        clearFoundItems();
    m_termProblem = platform::QueryTranslator::Problem::None;
    auto& center = platform::NotificationCenter::defaultCenter();
    if (m_term.isEmpty()) {
        center.postNotificationName(CVSearchRequestDidCancelNotification, this);
        return;
    }
    // A term too long or nested too deeply finds nothing, at once, and says why.
    m_termProblem = platform::QueryTranslator::problemWithQuery(CVSearchOperation::preparedTerm(m_term));
    center.postNotificationName(CVSearchRequestDidStartNotification, this);
    // The start notification has already gone out, so a rejected term still posts results and end:
    // an observer that shows activity between start and end is released. Items kept for a refresh
    // are cleared too. The check used the prepared term, so the "*" added to a single plain word
    // counts towards the length.
    if (m_termProblem != platform::QueryTranslator::Problem::None) {
        m_refreshing = false;
        clearFoundItems();
        center.postNotificationName(CVSearchRequestDidFindResultsNotification, this);
        center.postNotificationName(CVSearchRequestDidEndNotification, this);
        return;
    }

    // The search operation flushes the indexes on its own thread: the main thread never waits for an index.
    CVIndexManager* indexes = m_indexManager ? m_indexManager : CVIndexManager::sharedManager();
    // This list may stay empty, for example without an index manager. The operation is queued all
    // the same: it then delivers once with inProgress false, which is what ends the index leg.
    std::vector<std::shared_ptr<platform::SearchIndex>> chosen;
    if (indexes) {
        const bool all = m_contentScope == 0;
        const std::pair<bool, std::shared_ptr<platform::SearchIndex>> order[] = {
            {all || searchName(), indexes->nameIndex()},         {all || searchTags(), indexes->tagsIndex()},
            {all || searchLabel(), indexes->labelIndex()},       {all || searchComments(), indexes->commentsIndex()},
            {all || searchContents(), indexes->contentIndex()},
        };
        for (const auto& [on, index] : order) {
            if (on && index)
                chosen.push_back(index);
        }
    }
    // The callbacks keep this number by value and compare it with m_generation when they arrive,
    // which is how late results of an earlier search are told apart.
    const quint64 generation = m_generation;
    m_searching = true;
    m_indexLegDone = false;
    // The file leg counts as done unless it is set up below; otherwise a search without contents
    // would wait for it and never end. These flags are set before the operation is queued, as its
    // callbacks depend on them.
    m_fileLegDone = true;
    auto operation = std::make_shared<CVSearchOperation>(
        m_term, chosen, [this, generation](const QList<platform::ManagedObjectID>& ids, bool inProgress, const QString& failure) {
            // The operation repeats its failure text with every later delivery; the test for None
            // lets only the first one of a search be logged. Items from the indexes that did work
            // are still merged.
            if (!failure.isEmpty() && generation == m_generation && m_termProblem == platform::QueryTranslator::Problem::None) {
                // Never shown as "nothing found": the search field says the search failed.
                m_termProblem = platform::QueryTranslator::Problem::Failed;
                std::fprintf(stderr, "%s\n", qPrintable(platform::formatString(QStringLiteral("Unable to search the indexes: %@"), failure)));
            }
            mergeItems(ids, inProgress, generation);
        });
    // The file-content leg searches the text inside the files when contents are searched; each batch of
    // files found is matched to items by a match operation of its own on this request's queue.
    if (indexes && indexes->filesIndex() && (m_contentScope == 0 || searchContents())) {
        m_fileLegDone = false;
        const std::function<bool(CVItem*)> inScope = groupPredicate();
        platform::OperationQueue* queue = &m_queue;
        // This handler runs on the search operation's thread, so it only queues work and leaves
        // the request's results alone. The group predicate was built beforehand on the calling
        // thread. As the match operations share the request's queue, a restart cancels them along
        // with the search. Each batch holds all paths found so far, and the context string marks
        // the last one.
        operation->setFilesIndex(indexes->filesIndex(), [this, queue, inScope, generation](const QSet<QString>& paths, bool finished) {
            queue->addOperation(CVSearchFilenameMatchOperation::matchOperationWithFilenames(
                paths, inScope,
                [this, generation](CVSearchFilenameMatchOperation& match, const QSet<CVItem*>& items) {
                    mergeFileItems(items, match.contextInfo() == FinishedGatheringContext, generation);
                },
                finished ? FinishedGatheringContext : GatheringProgressContext));
        });
    }
    m_queue.addOperation(operation);
}

// Both legs call this when they finish, in either order; the later call gets through. Clearing
// m_searching keeps the end from being posted twice for one search.
void CVSearchRequest::endIfBothLegsAreDone()
{
    if (!m_searching || !m_indexLegDone || !m_fileLegDone)
        return;
    m_searching = false;
    if (m_refreshing) {
        m_refreshing = false;
        // Items the refresh did not meet again leave now. If A, B and C were shown and the refresh
        // found B, C and D, then D was added while merging and A is removed here. They are
        // gathered first, as removing them inside the loop would change the set being walked.
        QList<CVItem*> leaving;
        for (CVItem* item : std::as_const(m_foundItems)) {
            if (!m_refreshFound.contains(item))
                leaving << item;
        }
        m_refreshFound.clear();
        removeFoundItems(leaving);
    }
    platform::NotificationCenter::defaultCenter().postNotificationName(CVSearchRequestDidEndNotification, this);
}

// Merges one batch from the file leg. Batches repeat earlier paths, so only items not yet shown
// are added and announced. The results notification is posted even for a batch that adds nothing,
// and the finished flag is handled last, so that the end comes after the final items.
void CVSearchRequest::mergeFileItems(const QSet<CVItem*>& items, bool finished, quint64 generation)
{
    if (generation != m_generation)
        return;
    // The match operation applied the group scope; its items are of the main context.
    QVariantList added;
    QList<CVItem*> newItems;
    for (CVItem* item : items) {
        noteFound(item);
        if (!m_foundItems.contains(item)) {
            newItems << item;
            added << platform::fromObject(item);
        }
    }
    if (!newItems.isEmpty()) {
        willChangeValueForKey(QStringLiteral("foundItems"), platform::SetMutationKind::Union, added);
        for (CVItem* item : std::as_const(newItems))
            m_foundItems.insert(item);
        didChangeValueForKey(QStringLiteral("foundItems"), platform::SetMutationKind::Union, added);
    }
    platform::NotificationCenter::defaultCenter().postNotificationName(CVSearchRequestDidFindResultsNotification, this);
    if (finished) {
        m_fileLegDone = true;
        endIfBothLegsAreDone();
    }
}

// The short wording, with an empty string when there is no problem; descriptionForProblem gives
// the full sentence for the same cases.
QString CVSearchRequest::messageForProblem(platform::QueryTranslator::Problem problem)
{
    switch (problem) {
    case platform::QueryTranslator::Problem::None:
        break;
    case platform::QueryTranslator::Problem::TooLong:
        return platform::localizedString("Too long");
    case platform::QueryTranslator::Problem::TooDeep:
        return platform::localizedString("Nested too deeply");
    case platform::QueryTranslator::Problem::Failed:
        return platform::localizedString("Search failed");
    }
    return QString();
}

// The limits shown are taken from the query translator's own constants, so the text follows them
// when they change.
QString CVSearchRequest::descriptionForProblem(platform::QueryTranslator::Problem problem)
{
    switch (problem) {
    case platform::QueryTranslator::Problem::None:
        break;
    case platform::QueryTranslator::Problem::TooLong:
        return platform::formatString(platform::localizedString("The search text is too long: search for at most %@ characters."),
                                      QString::number(platform::QueryTranslator::MaxQueryLength));
    case platform::QueryTranslator::Problem::TooDeep:
        return platform::formatString(platform::localizedString("The search text nests parentheses too deeply: use at most %@ levels."),
                                      QString::number(platform::QueryTranslator::MaxNestingDepth));
    case platform::QueryTranslator::Problem::Failed:
        return platform::localizedString("The search could not be run, so nothing is shown for it: try other words.");
    }
    return QString();
}

// Turns the selected groups into a test for a single item; an empty function means that nothing is
// filtered, and callers must check for that before calling it. An item passes if it matches any
// one of the selections. The sets are copied into the returned function, so a later change of
// selection does not affect a predicate already handed out.
std::function<bool(CVItem*)> CVSearchRequest::groupPredicate() const
{
    // The whole library is its library group and its trash, which hold every item between them: nothing
    // is filtered, so an item that lost its place in both is still found.
    if (m_groupScope != 1)
        return {};
    QSet<const CVGroup*> groups;
    QSet<const CVFolder*> folders;
    QSet<const CVTag*> tags;
    QSet<const CVLabel*> labels;
    for (CVGroup* group : m_selectedGroups) {
        if (!group || group->isDeleted())
            continue;
        // A folder stands for everything below it: its subfolders and the groups inside it are
        // added here, because the test later compares an item only with its own folder and groups
        // and does not climb the tree.
        if (auto* folder = dynamic_cast<CVFolder*>(group)) {
            folders.insert(folder);
            for (CVFolder* subfolder : folder->allSubfolders())
                folders.insert(subfolder);
            for (CVItemGroup* inside : folder->allGroups())
                groups.insert(inside);
        } else if (auto* tag = dynamic_cast<CVTag*>(group)) {
            tags.insert(tag);
        } else if (auto* label = dynamic_cast<CVLabel*>(group)) {
            labels.insert(label);
        } else {
            groups.insert(group);
        }
    }
    // With nothing selected, or only null or deleted groups, no filter is applied and the whole
    // library is searched.
    if (groups.isEmpty() && folders.isEmpty() && tags.isEmpty() && labels.isEmpty())
        return {};
    return [groups, folders, tags, labels](CVItem* item) {
        if (!groups.isEmpty()) {
            for (CVItemGroup* group : item->groups()) {
                if (groups.contains(group))
                    return true;
            }
        }
        if (!folders.isEmpty() && folders.contains(item->folder()))
            return true;
        if (!tags.isEmpty()) {
            for (CVTag* tag : item->tags()) {
                if (tags.contains(tag))
                    return true;
            }
        }
        return !labels.isEmpty() && labels.contains(item->label());
    };
}

// Every removal of single items goes through here, so that the change of foundItems is announced
// before and after with the same list. An empty list announces nothing.
void CVSearchRequest::removeFoundItems(const QList<CVItem*>& items)
{
    if (items.isEmpty())
        return;
    QVariantList removed;
    for (CVItem* item : items)
        removed << platform::fromObject(item);
    willChangeValueForKey(QStringLiteral("foundItems"), platform::SetMutationKind::Minus, removed);
    for (CVItem* item : items)
        m_foundItems.remove(item);
    didChangeValueForKey(QStringLiteral("foundItems"), platform::SetMutationKind::Minus, removed);
}

// Runs after a save. The thread test must come first: the notification may arrive on another
// thread, where m_foundItems must not be read.
void CVSearchRequest::pruneFoundItems(const platform::Notification& notification)
{
    // Operation contexts save on their own threads; only the main context's saves count.
    if (!platform::MainThread::isMainThread() || m_foundItems.isEmpty())
        return;
    platform::ManagedObjectContext* context = CVLibraryManager::sharedManager().openManagedObjectContext();
    if (!context || notification.object != context)
        return;
    QSet<CVItem*> deleted;
    for (const QVariant& value : notification.userInfo.value(platform::ManagedObjectContext::DeletedObjectsKey).toList()) {
        if (auto* item = dynamic_cast<CVItem*>(platform::toObject(value)))
            deleted.insert(item);
    }
    // Deleted items go, and so do items that no longer lie in the searched groups.
    const std::function<bool(CVItem*)> inScope = groupPredicate();
    QList<CVItem*> leaving;
    // The pointer comparison comes first, so an item named as deleted in the notification is asked
    // nothing further. An item can also leave without being deleted, for instance when its tag was
    // taken off while the search is limited to that tag.
    for (CVItem* item : std::as_const(m_foundItems)) {
        if (deleted.contains(item) || item->isDeleted() || item->managedObjectContext() != context
            || (inScope && !inScope(item)))
            leaving << item;
    }
    removeFoundItems(leaving);
}

// Appends a delivery to the pending IDs and merges a first slice right away. The last delivery
// sets only m_indexLegDelivered; the leg counts as done once the pending list has been worked off.
void CVSearchRequest::mergeItems(const QList<platform::ManagedObjectID>& ids, bool inProgress, quint64 generation)
{
    // Results of a search that was restarted, or of a library that was closed since, are dropped.
    if (generation != m_generation)
        return;
    m_pendingIDs += ids;
    if (!inProgress)
        m_indexLegDelivered = true;
    mergePendingItems(generation);
}

void CVSearchRequest::mergePendingItems(quint64 generation)
{
    if (generation != m_generation)
        return;
    // A large result goes into the results a slice per turn of the event loop, so that no step of the
    // main thread grows with the number of items found.
    const QList<platform::ManagedObjectID> slice = m_pendingIDs.mid(0, MergeSliceSize);
    // Removing the slice's own size also suits the last, shorter slice and an empty list. With IDs
    // for two and a half slices pending, three calls are needed: two full ones and one with the
    // remaining half.
    m_pendingIDs.remove(0, slice.size());
    QVariantList added;
    QList<CVItem*> newItems;
    platform::ManagedObjectContext* context = CVLibraryManager::sharedManager().openManagedObjectContext();
    const std::function<bool(CVItem*)> inScope = groupPredicate();
    // The operation has asked the store that these items exist: the main context takes them as they are
    // or as faults, read only when a row shows them; nothing is fetched here.
    for (const platform::ManagedObjectID& id : slice) {
        // Without an open context, every ID of the slice is skipped, yet the steps below still
        // run, so the search can reach its end.
        auto* item = context ? dynamic_cast<CVItem*>(context->objectWithID(id)) : nullptr;
        if (!item || item->isDeleted() || (inScope && !inScope(item)))
            continue;
        // Noted before the test for items already shown: during a refresh most hits may be on
        // screen already, and one left unrecorded would be removed when the refresh ends.
        noteFound(item);
        if (!m_foundItems.contains(item)) {
            newItems << item;
            added << platform::fromObject(item);
        }
    }
    if (!newItems.isEmpty()) {
        willChangeValueForKey(QStringLiteral("foundItems"), platform::SetMutationKind::Union, added);
        for (CVItem* item : std::as_const(newItems))
            m_foundItems.insert(item);
        didChangeValueForKey(QStringLiteral("foundItems"), platform::SetMutationKind::Union, added);
    }
    platform::NotificationCenter::defaultCenter().postNotificationName(CVSearchRequestDidFindResultsNotification, this);
    if (!m_pendingIDs.isEmpty()) {
        // A new delivery can arrive while a postponed merge is waiting and will merge a slice
        // itself; the flag keeps it from scheduling a second call beside the first.
        if (!m_mergeScheduled) {
            m_mergeScheduled = true;
            // Whatever is pending then belongs to the search running then (a restart empties it).
            platform::MainThread::performLater(
                [this] {
                    // Cleared before merging, since the merge must be able to schedule the next
                    // turn if IDs are left.
                    m_mergeScheduled = false;
                    if (!m_pendingIDs.isEmpty())
                        mergePendingItems(m_generation);
                },
                this);
        }
        return;
    }
    // Reached only with an empty pending list. More deliveries may still follow, so the leg ends
    // only if the last one has been received.
    if (m_indexLegDelivered) {
        m_indexLegDone = true;
        endIfBothLegsAreDone();
    }
}

// Teaches the keyed archiver how to write and read a request. Both archiving methods call it
// first, and the once flag makes repeated calls harmless. The key strings are the stored format:
// writer and reader must use the same ones, or saved scopes are lost. The search term is not
// stored.
void CVSearchRequest::registerArchiveCoding()
{
    static std::once_flag once;
    std::call_once(once, [] {
        platform::KeyedArchiveRegistry::shared().registerCoding(platform::ArchiveCoding{
            QStringLiteral("CVSearchRequest"),
            {},
            QMetaType(),
            [](const QVariant& value, platform::Coder& coder) {
                const auto* request = dynamic_cast<const CVSearchRequest*>(platform::toObject(value));
                if (!request)
                    return;
                coder.encodeObject(request->m_identifier, QStringLiteral("searchIdentifier"));
                coder.encodeInt64(request->m_groupScope, QStringLiteral("groupScope"));
                coder.encodeInt64(request->m_contentScope, QStringLiteral("contentScope"));
                coder.encodeBool(request->m_toggles[0], QStringLiteral("searchName"));
                coder.encodeBool(request->m_toggles[1], QStringLiteral("searchLabel"));
                coder.encodeBool(request->m_toggles[2], QStringLiteral("searchTags"));
                coder.encodeBool(request->m_toggles[3], QStringLiteral("searchComments"));
                coder.encodeBool(request->m_toggles[4], QStringLiteral("searchContents"));
            },
            [](platform::Coder& coder) -> QVariant {
                const QVariant identifier = coder.decodeObject(QStringLiteral("searchIdentifier"));
                // A missing identifier or one that is not a string ends decoding before any
                // request is created, so a broken archive leaves no entry in the tables.
                if (coder.hasFailed() || identifier.metaType() != QMetaType::fromType<QString>())
                    return {};
                // Decoding registers the request as well, so it takes the place of one already
                // registered under that identifier.
                CVSearchRequest* request = requestWithIdentifier(identifier.toString());
                // Any stored value other than 1 is read as 0, so a stored 7 becomes scope 0. The
                // members are set directly instead of through the setters, as there is no term to
                // search for yet.
                request->m_groupScope = coder.decodeInt64(QStringLiteral("groupScope")) == 1 ? 1 : 0;
                request->m_contentScope = coder.decodeInt64(QStringLiteral("contentScope")) == 1 ? 1 : 0;
                const char* keys[] = {"searchName", "searchLabel", "searchTags", "searchComments", "searchContents"};
                // The keys stand in the order of the toggle indexes. Under scope 0 they all come
                // out as off, which keeps the rule the setters follow.
                for (int i = 0; i < 5; ++i)
                    request->m_toggles[i] = request->m_contentScope == 1 && coder.decodeBool(QString::fromLatin1(keys[i]));
                return platform::fromObject(request);
            }});
    });
}

QByteArray CVSearchRequest::archivedData() const
{
    registerArchiveCoding();
    // The cast only serves to wrap the object; the encoder reads it through a const pointer.
    return platform::KeyedArchiver::archivedDataWithRootObject(platform::fromObject(const_cast<CVSearchRequest*>(this)));
}

// The class list is widened by this one class for the call. The result is null if the root object
// is not a search request; otherwise the request belongs to the tables, and the caller must not
// delete it.
CVSearchRequest* CVSearchRequest::requestWithArchivedData(const QByteArray& data)
{
    registerArchiveCoding();
    const QVariant value = platform::KeyedUnarchiver::unarchiveObjectWithData(
        data, platform::KeyedUnarchiver::valueClasses() + QStringList{QStringLiteral("CVSearchRequest")});
    return dynamic_cast<CVSearchRequest*>(platform::toObject(value));
}
