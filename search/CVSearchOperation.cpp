#include "search/CVSearchOperation.h"

#include "model/CVItem.h"
#include "platform/fulltext/SearchIndex.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/Predicate.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "search/CVIndexSearch.h"

#include <QUrl>

#include <utility>

CVSearchOperation::CVSearchOperation(const QString& term, std::vector<std::shared_ptr<platform::SearchIndex>> indexes,
                                     Delivery deliver)
    : m_term(preparedTerm(term))
    , m_indexes(std::move(indexes))
    , m_deliver(std::move(deliver))
{
}

CVSearchOperation::~CVSearchOperation() = default;

namespace {

// Object IDs per existence query: the store binds each one.
constexpr qsizetype IDsPerQuery = 900;

} // namespace

QString CVSearchOperation::preparedTerm(const QString& term)
{
    for (QChar c : term) {
        if (c == u'"' || c == u'|' || c == u'&' || c == u'!' || c == u'*' || c == u' ')
            return term;
    }
    return term + u'*';
}

void CVSearchOperation::cancel()
{
    {
        std::lock_guard lock(m_searchesMutex);
        for (const auto& search : m_searches)
            search->cancel();
    }
    CVLibraryOperation::cancel();
}

void CVSearchOperation::main()
{
    // The searches are made before cancel() can see them: making one asks its index whether it is open,
    // which waits for whoever holds that index, and cancel() on the main thread must never wait with it.
    std::vector<std::unique_ptr<CVIndexSearch>> searches;
    size_t fileSearch = size_t(-1);
    for (const auto& index : m_indexes) {
        if (auto search = CVIndexSearch::indexSearchWithTerm(m_term, index))
            searches.push_back(std::move(search));
    }
    if (auto search = CVIndexSearch::indexSearchWithTerm(m_term, m_filesIndex)) {
        fileSearch = searches.size();
        searches.push_back(std::move(search));
    }
    {
        std::lock_guard lock(m_searchesMutex);
        m_searches = std::move(searches);
        m_fileSearch = fileSearch;
    }
    if (isCancelled())
        return;
    // Updates written but not yet flushed are searched too. The flush waits for whatever holds an index,
    // here rather than on the main thread.
    for (const auto& index : m_indexes) {
        if (index)
            index->flush();
    }
    if (m_filesIndex)
        m_filesIndex->flush();
    platform::ManagedObjectContext* context = managedObjectContext();
    auto coordinator = persistentStoreCoordinator();
    QSet<platform::ManagedObjectID> found;
    // Each delivery hands over what the earlier ones did not: the request keeps all it was given, so it
    // ends with every item found, and the main thread never walks the same items twice.
    QList<platform::ManagedObjectID> undelivered;
    const auto deliver = [&] {
        const QList<platform::ManagedObjectID> ids = std::exchange(undelivered, {});
        const bool inProgress = m_inProgress;
        const QString failure = m_failure;
        handOverObjectIDs({{QStringLiteral("items"), ids}}, [this, inProgress, failure](const ObjectIDSets& sets) {
            if (!isCancelled())
                m_deliver(sets.value(QStringLiteral("items")), inProgress, failure);
        });
    };
    // The field indexes still running; the file search runs beside them and is not counted.
    const size_t fieldSearches = m_searches.size() - (m_fileSearch != size_t(-1) ? 1 : 0);
    size_t fieldsRemaining = fieldSearches;
    m_inProgress = fieldsRemaining > 0;
    // No field index at all: the index leg is over at once (the file search may still run).
    if (fieldSearches == 0)
        deliver();
    // A file-content index that closed meanwhile has nothing to find: that leg is over too.
    if (m_fileSearch == size_t(-1) && m_onFileBatch && !isCancelled())
        m_onFileBatch({}, true);
    if (m_searches.empty())
        return;
    QSet<QString> filePaths;
    qsizetype fileURLsSeen = 0;
    std::vector<bool> finished(m_searches.size(), false);
    std::vector<qsizetype> urisSeen(m_searches.size(), 0);
    std::vector<bool> anyFound(m_searches.size(), false);
    size_t remaining = m_searches.size();
    while (remaining > 0) {
        for (size_t i = 0; i < m_searches.size(); ++i) {
            if (finished[i])
                continue;
            if (isCancelled())
                return;
            const bool more = m_searches[i]->search();
            if (m_failure.isEmpty())
                m_failure = m_searches[i]->failure();
            if (i == m_fileSearch) {
                const QStringList& urls = m_searches[i]->foundItemURIs();
                const bool grew = urls.size() > fileURLsSeen;
                for (; fileURLsSeen < urls.size(); ++fileURLsSeen) {
                    if (const QUrl url(urls.at(fileURLsSeen)); url.isLocalFile())
                        filePaths.insert(url.toLocalFile());
                }
                if (!more) {
                    finished[i] = true;
                    --remaining;
                }
                if (isCancelled())
                    return;
                if ((grew || !more) && m_onFileBatch)
                    m_onFileBatch(filePaths, !more);
                continue;
            }
            // The URLs this pass added, as IDs not found yet, asked of the store in one query each batch.
            bool foundExisting = false;
            if (context && coordinator) {
                const QStringList& uris = m_searches[i]->foundItemURIs();
                QVariantList wanted;
                for (qsizetype& seen = urisSeen[i]; seen < uris.size(); ++seen) {
                    const platform::ManagedObjectID id = coordinator->managedObjectIDForURIRepresentation(QUrl(uris.at(seen)));
                    if (id.isNull() || id.isTemporaryID())
                        continue;
                    if (found.contains(id))
                        foundExisting = true;
                    else
                        wanted << QVariant::fromValue(id);
                }
                for (qsizetype start = 0; start < wanted.size(); start += IDsPerQuery) {
                    platform::FetchRequest request(
                        QStringLiteral("Item"),
                        platform::Predicate::predicateWithFormat(QStringLiteral("self IN %@"), {QVariant(wanted.mid(start, IDsPerQuery))}));
                    for (const platform::ManagedObjectID& id : context->executeFetchRequestForObjectIDs(request)) {
                        if (!found.contains(id)) {
                            found.insert(id);
                            undelivered << id;
                        }
                        foundExisting = true;
                    }
                }
                anyFound[i] = anyFound[i] || foundExisting;
                foundExisting = anyFound[i];
            }
            if (!more) {
                finished[i] = true;
                --remaining;
                --fieldsRemaining;
            }
            m_inProgress = fieldsRemaining > 0;
            if (isCancelled())
                return;
            if (!more || foundExisting)
                deliver();
        }
    }
    m_inProgress = false;
}
