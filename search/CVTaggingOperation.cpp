/*
 * Runs the background jobs that train a semantic map on tagged items and use it to propose tags
 * for others. Both jobs share one path: main calls performUpdate, which resolves item IDs in the
 * job's own context, indexes their text into term counts, and then trains or evaluates the map
 * with text rebuilt from those counts. Tags and map categories are linked through a dictionary
 * keyed by tag URI. Delegate calls and changes to the open library are made on the main thread,
 * with objects handed over by ID. Cancellation is polled between steps, and the end is announced
 * once for each job.
 */
#include "search/CVTaggingOperation.h"

#include "model/CVItem.h"
#include "model/CVLibraryManager.h"
#include "model/CVTag.h"
#include "platform/core/Format.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/semantic/SemanticMap.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/Predicate.h"
#include "search/CVFileTextExtractor.h"
#include "search/CVItemIndexExtensions.h"
#include "search/CVTagsDictionary.h"
#include "util/LogLine.h"

#include <QFileInfo>
#include <QUrl>

#include <exception>

using platform::ManagedObjectID;
using platform::formatString;
using platform::semantic::SemanticMap;
using platform::semantic::SemanticText;

// -- CVTaggingOperation

CVTaggingOperation::CVTaggingOperation()
{
    m_loggingEnabled = platform::UserDefaults::standardUserDefaults().boolForKey(CVTaggingLoggingEnabledKey);
    // Remembers which library the job was made for, so that isLibraryStillOpen can later tell it
    // from another one opened in the meantime.
    m_storePath = CVLibraryManager::sharedManager().libraryFilename();
}

CVTaggingOperation::~CVTaggingOperation() = default;

// Stored in lower case because indexItems lower-cases each word before looking it up.
void CVTaggingOperation::setStopWords(const QStringList& words)
{
    m_stopWords.clear();
    for (const QString& word : words)
        m_stopWords.insert(word.toLower());
}

std::shared_ptr<CVTaggingOperationDelegate> CVTaggingOperation::delegate() const
{
    // The job's thread and the main thread both use the delegate. Returning a shared pointer keeps
    // it alive for the caller after the lock is released.
    std::lock_guard lock(m_delegateMutex);
    return m_delegate;
}

void CVTaggingOperation::setDelegate(const std::shared_ptr<CVTaggingOperationDelegate>& delegate)
{
    std::lock_guard lock(m_delegateMutex);
    m_delegate = delegate;
}

void CVTaggingOperation::log(const QString& line) const
{
    if (m_loggingEnabled)
        util::logLine(line);
}

bool CVTaggingOperation::isLibraryStillOpen() const
{
    const CVLibraryManager& manager = CVLibraryManager::sharedManager();
    return manager.openManagedObjectContext() && manager.libraryFilename() == m_storePath;
}

// Runs call on the main thread while the job waits, and gives up the wait when the job is
// cancelled. Without a delegate the trip to the main thread is spared.
void CVTaggingOperation::tellDelegate(const std::function<void(CVTaggingOperationDelegate&)>& call)
{
    if (!delegate())
        return;
    // Captured by the block, so the operation outlives a call that is still queued when the wait
    // has been given up.
    std::shared_ptr<platform::Operation> self = shared_from_this();
    platform::MainThread::performAndWaitUnless(
        [this, self, call] {
            // Asked for again, because the delegate may have been replaced or cleared before the
            // main thread got here.
            if (std::shared_ptr<CVTaggingOperationDelegate> target = delegate())
                call(*target);
        },
        [this] { return isCancelled(); });
}

void CVTaggingOperation::tellItem(const CVItem* item, const std::function<void(CVTaggingOperationDelegate&, CVItem*)>& call)
{
    // The item belongs to the job's context and must not be used on the main thread. Only its ID
    // crosses over, and the main context supplies its own object for it.
    const ManagedObjectID id = item ? item->objectID() : ManagedObjectID();
    tellDelegate([id, call](CVTaggingOperationDelegate& target) {
        call(target, id.isNull() ? nullptr : liveMainContextObjectWithID<CVItem>(id));
    });
}

void CVTaggingOperation::announceEnd()
{
    // Both main and start call this; the atomic exchange lets only the first caller through.
    if (m_endAnnounced.exchange(true))
        return;
    // Always told and waited for, so the manager's list and the row let the job go exactly once.
    std::shared_ptr<platform::Operation> self = shared_from_this();
    platform::MainThread::performAndWait([this, self] {
        if (std::shared_ptr<CVTaggingOperationDelegate> target = delegate())
            target->taggingOperationDidEnd(this);
        platform::NotificationCenter::defaultCenter().postNotificationName(CVTaggingOperationDidEndNotification, this);
    });
}

void CVTaggingOperation::start()
{
    // When main finds the job already cancelled, it returns without releasing the context or
    // announcing the end. Doing both here covers that case, and after a full run the second
    // announcement has no effect.
    CVLibraryOperation::start();
    releaseManagedObjectContext();
    announceEnd();
}

void CVTaggingOperation::main()
{
    if (isCancelled())
        return;
    tellDelegate([this](CVTaggingOperationDelegate& target) { target.taggingOperationWillStart(this); });
    try {
        if (m_tagsMap && m_dictionary)
            performUpdate();
        else
            util::logLine(QStringLiteral("Unable to create the index for autotagging"));
    } catch (const std::exception& exception) {
        util::logLine(formatString(QStringLiteral("Exception when updating tag map: %@"), QString::fromUtf8(exception.what())));
    }
    // The context is released before the end is announced, so a listener that reacts to the end
    // finds the job done with the store.
    releaseManagedObjectContext();
    announceEnd();
}

QList<CVItem*> CVTaggingOperation::fetchItems()
{
    QList<CVItem*> items;
    platform::ManagedObjectContext* context = managedObjectContext();
    if (!context)
        return items;
    // Each ID is looked up on its own, so items deleted since the job was made simply drop out. A
    // cancelled job gets a partial list, which callers must not take for the whole.
    for (const ManagedObjectID& id : std::as_const(m_itemIDs)) {
        if (isCancelled())
            break;
        if (auto* item = dynamic_cast<CVItem*>(context->existingObjectWithID(id)); item && !item->isDeleted())
            items << item;
    }
    return items;
}

bool CVTaggingOperation::indexItems(const QList<CVItem*>& items)
{
    // Cancellation also returns true, so callers test isCancelled themselves after this method.
    if (isCancelled())
        return true;
    log(formatString(QStringLiteral("Indexing %lu items"), qulonglong(items.size())));
    tellDelegate([this](CVTaggingOperationDelegate& target) { target.taggingOperationDidStartIndexPhase(this); });
    for (CVItem* item : items) {
        if (isCancelled())
            break;
        // An item without a file gets no index entry. Its text is then empty in the later phases,
        // so it is neither trained on nor given tags, though its progress is still reported.
        if (item->fileExists()) {
            QString text;
            if (CVItemIndexExtensions::providesTextContentForIndexing(item)) {
                text = CVItemIndexExtensions::textContentForIndexing(item);
            } else {
                // A file whose kind holds no readable text is indexed empty: its file name still counts.
                const QString path = CVItemIndexExtensions::filenameForIndexing(item);
                if (CVFileTextExtractor::canExtractTextFromFile(path))
                    text = CVFileTextExtractor::textOfFile(path).value_or(QString());
            }
            // Maps each term to its place in terms, which keeps the order of first appearance. The
            // words "Red", "fox", "red" become (red, 2), (fox, 1).
            QHash<QString, int> positions;
            QVector<QPair<QString, int>> terms;
            for (const QString& word : SemanticText::breakWords(text)) {
                const QString term = word.toLower();
                // Single characters and stop words are left out before counting.
                if (term.size() < 2 || m_stopWords.contains(term))
                    continue;
                const auto found = positions.constFind(term);
                if (found != positions.cend()) {
                    ++terms[found.value()].second;
                } else {
                    positions.insert(term, int(terms.size()));
                    terms.append({term, 1});
                }
            }
            // Stored even when no term was found, since the lookup treats a missing entry as no
            // text at all and would leave out the file name as well.
            m_index.insert(item->identifier(), terms);
        }
        tellItem(item, [this](CVTaggingOperationDelegate& target, CVItem* mainItem) {
            target.taggingOperationDidFinishIndexForItem(this, mainItem);
        });
    }
    if (isCancelled())
        return true;
    log(formatString(QStringLiteral("Finished indexing %lu items"), qulonglong(items.size())));
    return true;
}

// Rebuilds text from the counts by repeating each term, so frequent words keep their weight. The
// terms (red, 2), (fox, 1) with the file name "my_file-1.pdf" give "red red fox my file 1 PDF".
QString CVTaggingOperation::textFromTerms(const QVector<QPair<QString, int>>& terms, const QString& filename, bool logging)
{
    QString text;
    for (const auto& [term, frequency] : terms) {
        // Checked before each term, not each repetition, so the text can pass the limit by one
        // term's repeats. The file name is added after the loop even when it stops early.
        if (text.size() > MaxTextLength) {
            if (logging)
                util::logLine(formatString(QStringLiteral("Breaking early when created term string because max length exceeded: %lu"),
                                           qulonglong(text.size())));
            break;
        }
        for (int i = 0; i < frequency; ++i) {
            text += term;
            text += u' ';
        }
    }
    const QFileInfo name(filename);
    text += name.completeBaseName();
    text += u' ';
    text += name.suffix().toUpper();
    // Splits names such as "my_file" into separate words. The replacement covers the whole text,
    // so terms holding these characters are split too.
    text.replace(u'_', u' ');
    text.replace(u'-', u' ');
    return text.trimmed();
}

QString CVTaggingOperation::textContentFromIndexForItem(const CVItem* item) const
{
    const auto found = m_index.constFind(item->identifier());
    // An empty string tells both jobs to pass over the item.
    if (found == m_index.cend())
        return QString();
    return textFromTerms(found.value(), item->filename(), m_loggingEnabled);
}

// -- CVTagMapUpdateOperation

std::shared_ptr<CVTagMapUpdateOperation> CVTagMapUpdateOperation::tagMapUpdateOperationForMap(
    const std::shared_ptr<SemanticMap>& map, const QSet<ManagedObjectID>& itemIDs)
{
    auto job = std::make_shared<CVTagMapUpdateOperation>();
    job->setTagsMap(map);
    job->setItemIDs(itemIDs);
    return job;
}

std::shared_ptr<CVTagMapUpdateOperation> CVTagMapUpdateOperation::updateAllItemsOperationWithMap(const std::shared_ptr<SemanticMap>& map)
{
    auto job = std::make_shared<CVTagMapUpdateOperation>();
    job->setTagsMap(map);
    // The IDs are not collected here but in itemsToUpdate, when the job runs, so items added while
    // it was queued are included.
    job->m_allItems = true;
    return job;
}

QList<CVItem*> CVTagMapUpdateOperation::itemsToUpdate()
{
    if (m_allItems) {
        platform::ManagedObjectContext* context = managedObjectContext();
        if (!context)
            return {};
        platform::FetchRequest request(QStringLiteral("Item"));
        request.setIncludesSubentities(true);
        // Fetches only IDs; fetchItems then loads the objects one by one and can stop between them
        // when cancelled.
        request.setResultType(platform::FetchRequest::ResultType::ManagedObjectID);
        platform::Error error;
        const QList<ManagedObjectID> ids = context->executeFetchRequestForObjectIDs(request, &error);
        if (!error.isNull())
            util::logLine(formatString(QStringLiteral("Error opening persistent store for tags update operation on background thread: %@"),
                                       error.description()));
        setItemIDs(QSet<ManagedObjectID>(ids.cbegin(), ids.cend()));
    }
    QList<CVItem*> items;
    // An item without tags has nothing to teach the map.
    for (CVItem* item : fetchItems())
        if (!item->tags().isEmpty())
            items << item;
    return items;
}

// Returns false only when compiling fails. Cancellation, a missing saver or a saver that reports
// failure still returns true, and m_saves counts just the successful saves.
bool CVTagMapUpdateOperation::compileAndSave(const char* failure)
{
    platform::Error error;
    if (!tagsMap()->compile(&error)) {
        util::logLine(formatString(QString::fromLatin1(failure), qlonglong(error.code())));
        return false;
    }
    if (!isCancelled() && m_saver) {
        if (m_saver(tagsMap()))
            ++m_saves;
    }
    return true;
}

void CVTagMapUpdateOperation::performUpdate()
{
    const QList<CVItem*> items = itemsToUpdate();
    const int count = int(items.size());
    tellDelegate([this, count](CVTaggingOperationDelegate& target) { target.taggingOperationWillProcessItems(this, count); });
    if (!indexItems(items) || isCancelled())
        return;
    tellDelegate([this](CVTaggingOperationDelegate& target) { target.tagMapUpdateOperationDidStartMapUpdatePhase(this); });
    const std::shared_ptr<SemanticMap> map = tagsMap();
    // Training has to be started before text is added, here and again after each compile.
    map->startTraining();
    log(formatString(QStringLiteral("Updating map for %lu items"), qulonglong(count)));
    qint64 bytes = 0;
    for (CVItem* item : items) {
        if (isCancelled())
            break;
        const QString text = textContentFromIndexForItem(item);
        if (!text.isEmpty()) {
            SemanticText words;
            words.addWords(text, QString(), SemanticText::KeepAcronyms);
            const QList<CVTag*> tags = item->tags();
            for (CVTag* tag : tags) {
                if (isCancelled())
                    return;
                const QString uri = tag->objectID().URIRepresentationString();
                // The dictionary answers 0 for a tag it does not know. The new category is
                // recorded at once, so the next item with the same tag trains that category
                // instead of adding another.
                quint32 category = tagsDictionary()->categoryForTag(uri);
                if (category == 0) {
                    category = map->addCategory();
                    tagsDictionary()->setCategoryForTag(category, uri);
                }
                platform::Error error;
                if (!map->addText(words, category, &error))
                    util::logLine(formatString(QStringLiteral("Error adding text to map: %ld"), qlonglong(error.code())));
            }
            // The text is added once per tag, so it counts that many times: 2000 characters with 3
            // tags add 6000. The figure is in string characters and serves only to decide when to
            // compile.
            bytes += qint64(text.size()) * tags.size();
            if (bytes >= CompileInterval) {
                log(QStringLiteral("Compiling map because max bytes exceeded"));
                // Compiling and saving at intervals limits how much training is lost if the job is
                // cancelled later.
                if (!compileAndSave("Unable to compile tags map during tag map update."))
                    return;
                map->startTraining();
                bytes = 0;
            }
        }
        // Counts items passed through, including those without text.
        ++m_trained;
        tellItem(item, [this](CVTaggingOperationDelegate& target, CVItem* mainItem) {
            target.tagMapUpdateOperationDidFinishUpdateForItem(this, mainItem);
        });
    }
    // A cancelled job leaves the files alone: whoever cancelled it drops or removes this map.
    if (isCancelled())
        return;
    // A map without categories has learned nothing, so it is neither compiled nor saved.
    if (map->categoryCount() > 0 && !compileAndSave("Unable to compile the map: %ld"))
        return;
    log(formatString(QStringLiteral("Finished updating %lu items"), qulonglong(m_trained)));
}

// -- CVAutoTagItemsOperation

std::shared_ptr<CVAutoTagItemsOperation> CVAutoTagItemsOperation::autoTagItemsOperationForItemIDs(
    const QSet<ManagedObjectID>& itemIDs, const std::shared_ptr<SemanticMap>& map)
{
    auto job = std::make_shared<CVAutoTagItemsOperation>();
    job->setTagsMap(map);
    job->setItemIDs(itemIDs);
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    // Both limits are read when the job is made, so later changes to the settings do not affect
    // it.
    job->m_maxTags = int(defaults.integerForKey(MaxAutoTagsCountKey));
    job->m_minScoreFactor = defaults.doubleForKey(AutoTagMinScoreFactorKey);
    return job;
}

QHash<ManagedObjectID, QSet<ManagedObjectID>> CVAutoTagItemsOperation::tagItemsDict() const
{
    std::lock_guard lock(m_resultMutex);
    return m_tagItems;
}

// The threshold is an even share of the score among the tags in use, scaled by factor. With 50
// tags, a factor of 2 gives 0.04, and a factor of 0 or less counts as 1 and gives 0.02.
double CVAutoTagItemsOperation::minimumScore(double factor, qint64 tagsWithItems)
{
    if (tagsWithItems <= 0)
        return 1.0;
    return (factor > 0 ? factor : 1.0) / double(tagsWithItems);
}

// Unlike the map update, this keeps untagged items, since they can receive proposals too.
QList<CVItem*> CVAutoTagItemsOperation::itemsToUpdate() { return fetchItems(); }

void CVAutoTagItemsOperation::performUpdate()
{
    const QList<CVItem*> items = itemsToUpdate();
    const int count = int(items.size());
    tellDelegate([this, count](CVTaggingOperationDelegate& target) { target.taggingOperationWillProcessItems(this, count); });
    if (!indexItems(items) || isCancelled())
        return;
    tellDelegate([this](CVTaggingOperationDelegate& target) { target.autoTagItemsOperationDidStartTaggingPhase(this); });

    platform::ManagedObjectContext* context = managedObjectContext();
    if (!context)
        return;
    platform::Error error;
    platform::FetchRequest tagsWithItems(QStringLiteral("Tag"), platform::Predicate::predicateWithFormat(QStringLiteral("items.@count > 0")));
    const qint64 tagCount = context->countForFetchRequest(tagsWithItems, &error);
    // With fewer than two tags in use there is nothing to choose between, so no proposals are
    // made.
    if (!error.isNull() || tagCount < 2)
        return;
    const double minScore = minimumScore(m_minScoreFactor, tagCount);
    log(formatString(QStringLiteral("minScore = %lf for %lu tags"), minScore, qulonglong(tagCount)));
    const std::shared_ptr<SemanticMap> map = tagsMap();
    const auto coordinator = persistentStoreCoordinator();

    for (CVItem* item : items) {
        if (isCancelled())
            return;
        const QString text = textContentFromIndexForItem(item);
        if (!text.isEmpty()) {
            SemanticText words;
            words.addWords(text, QString(), SemanticText::KeepAcronyms);
            const QVector<SemanticMap::Result> results = map->evaluate(words, SemanticMap::MaxResults);
            if (results.isEmpty())
                log(QStringLiteral("Auto tagging result was nil"));
            QList<ManagedObjectID> proposals;
            for (const SemanticMap::Result& result : results) {
                // A category without a known tag is passed over; the map may hold categories that
                // the dictionary cannot name.
                const QString uri = tagsDictionary()->tagForCategory(result.category);
                if (uri.isEmpty() || !coordinator)
                    continue;
                const ManagedObjectID tagID = coordinator->managedObjectIDForURIRepresentation(QUrl(uri));
                auto* tag = tagID.isNull() ? nullptr : dynamic_cast<CVTag*>(context->existingObjectWithID(tagID));
                // Tags without items are left out here just as in the count behind minScore, so
                // the threshold and the proposals rest on the same kind of tag.
                if (!tag || tag->isDeleted() || tag->items().isEmpty())
                    continue;
                if (double(result.score) < minScore) {
                    log(formatString(QStringLiteral("Rejecting tag %@ with score: %lf"), tag->name(), double(result.score)));
                    continue;
                }
                log(formatString(QStringLiteral("Adding tag \"%@\" and score: %lf"), tag->name(), double(result.score)));
                proposals << tagID;
                // Rejected results do not count towards the limit; the proposals are the first
                // acceptable ones in the order the map returned them.
                if (proposals.size() >= m_maxTags)
                    break;
            }
            // Held only to the end of this block, so it is free again before tellItem waits for
            // the main thread. A delegate that calls tagItemsDict there would otherwise block on
            // it forever.
            std::lock_guard lock(m_resultMutex);
            // Grouped by tag rather than by item, because items are later added to one tag at a
            // time.
            for (const ManagedObjectID& tagID : std::as_const(proposals))
                m_tagItems[tagID].insert(item->objectID());
        }
        tellItem(item, [this](CVTaggingOperationDelegate& target, CVItem* mainItem) {
            target.autoTagItemsOperationDidTagItem(this, mainItem);
        });
    }
    // Proposals are applied only after all items were evaluated; a job cancelled before this point
    // changes no tags.
    if (!isCancelled())
        addItemsToTagsOnMainThread();
}

void CVAutoTagItemsOperation::addItemsToTagsOnMainThread()
{
    // In slices of at most ApplySliceSize items, one main-thread step each, so a large import's proposals
    // never hold the main thread for long.
    QList<QPair<ManagedObjectID, QList<ManagedObjectID>>> slices;
    // Works on a copy, so the result lock is not held while the main thread is busy.
    const QHash<ManagedObjectID, QSet<ManagedObjectID>> proposals = tagItemsDict();
    for (auto it = proposals.cbegin(); it != proposals.cend(); ++it) {
        const QList<ManagedObjectID> ids(it.value().cbegin(), it.value().cend());
        // The last slice takes what is left: with a slice size of 100, 250 items would make slices
        // of 100, 100 and 50.
        for (qsizetype start = 0; start < ids.size(); start += ApplySliceSize)
            slices.append({it.key(), ids.mid(start, ApplySliceSize)});
    }
    std::shared_ptr<platform::Operation> self = shared_from_this();
    for (const auto& slice : std::as_const(slices)) {
        // Stops between slices; items already added to their tags stay there.
        if (isCancelled())
            return;
        platform::MainThread::performAndWaitUnless(
            [this, self, slice] {
                // A job of a library closed meanwhile adds nothing to the one open now.
                if (isCancelled() || !isLibraryStillOpen())
                    return;
                // Resolved again in the main context, because the tag or its items may have been
                // deleted since the job evaluated them. A slice with nothing left is skipped.
                CVTag* tag = liveMainContextObjectWithID<CVTag>(slice.first);
                const QList<CVItem*> items = tag ? liveMainContextObjectsWithIDs<CVItem>(slice.second) : QList<CVItem*>();
                if (items.isEmpty())
                    return;
                tag->addItems(items);
                // The change notice goes out now, before the job's end is announced, so the manager knows
                // these items were tagged by proposals and does not train them on what it proposed.
                if (platform::ManagedObjectContext* context = CVLibraryManager::sharedManager().openManagedObjectContext())
                    context->processPendingChanges();
            },
            [this] { return isCancelled(); });
    }
}
