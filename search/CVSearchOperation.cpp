#include "search/CVSearchOperation.h"

#include "model/CVItem.h"
#include "platform/fulltext/SearchIndex.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "search/CVIndexSearch.h"

#include <QUrl>

CVSearchOperation::CVSearchOperation(const QString& term, std::vector<std::shared_ptr<platform::SearchIndex>> indexes,
                                     std::function<void(const QList<platform::ManagedObjectID>&, bool)> deliver)
    : m_term(preparedTerm(term))
    , m_indexes(std::move(indexes))
    , m_deliver(std::move(deliver))
{
}

CVSearchOperation::~CVSearchOperation() = default;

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
    // The file leg's paths lead to items through their full paths.
    QHash<QString, platform::ManagedObjectID> itemsByFileURL;
    if (m_fileSearch != size_t(-1) && context) {
        for (platform::ManagedObject* object : context->executeFetchRequest(platform::FetchRequest(QStringLiteral("Item")))) {
            if (auto* item = dynamic_cast<CVItem*>(object); item && !item->absoluteFilename().isEmpty())
                itemsByFileURL.insert(QUrl::fromLocalFile(item->absoluteFilename()).toString(), item->objectID());
        }
    }
    const auto deliver = [&] {
        const QList<platform::ManagedObjectID> ids(found.begin(), found.end());
        const bool inProgress = m_inProgress;
        handOverObjectIDs({{QStringLiteral("items"), ids}}, [this, inProgress](const ObjectIDSets& sets) {
            if (!isCancelled())
                m_deliver(sets.value(QStringLiteral("items")), inProgress);
        });
    };
    if (m_searches.empty()) {
        deliver();
        return;
    }
    m_inProgress = true;
    std::vector<bool> finished(m_searches.size(), false);
    size_t remaining = m_searches.size();
    while (remaining > 0) {
        for (size_t i = 0; i < m_searches.size(); ++i) {
            if (finished[i])
                continue;
            if (isCancelled())
                return;
            const bool more = m_searches[i]->search();
            bool foundExisting = false;
            if (context && coordinator) {
                context->reset();
                for (const QString& uri : m_searches[i]->foundItemURIs()) {
                    const platform::ManagedObjectID id = i == m_fileSearch
                                                             ? itemsByFileURL.value(uri)
                                                             : coordinator->managedObjectIDForURIRepresentation(QUrl(uri));
                    if (id.isTemporaryID() || found.contains(id)) {
                        foundExisting = foundExisting || found.contains(id);
                        continue;
                    }
                    if (auto* item = dynamic_cast<CVItem*>(context->existingObjectWithID(id)); item && !item->isDeleted()) {
                        found.insert(id);
                        foundExisting = true;
                    }
                }
            }
            if (!more) {
                finished[i] = true;
                --remaining;
            }
            m_inProgress = remaining > 0;
            if (isCancelled())
                return;
            if (!more || foundExisting)
                deliver();
        }
    }
    m_inProgress = false;
}
