/*
 * Runs one full-text query on one index through a platform search object, gathering the hits in a
 * single list that later passes extend. The factory turns away a null or closed index, a test the
 * constructor leaves to its caller.
 */
#include "search/CVIndexSearch.h"

#include "platform/fulltext/FullTextSearch.h"
#include "platform/fulltext/SearchIndex.h"

std::unique_ptr<CVIndexSearch> CVIndexSearch::indexSearchWithTerm(const QString& term,
                                                                  const std::shared_ptr<platform::SearchIndex>& index)
{
    if (!index || !index->isOpen())
        return nullptr;
    return std::make_unique<CVIndexSearch>(term, index);
}

CVIndexSearch::CVIndexSearch(const QString& term, const std::shared_ptr<platform::SearchIndex>& index)
    : m_term(term)
    , m_search(std::make_unique<platform::FullTextSearch>(index, term))
{
}

CVIndexSearch::~CVIndexSearch() = default;

bool CVIndexSearch::search()
{
    // Returning at either limit gives the caller a chance to use the hits or cancel between
    // passes.
    return m_search->findMatches(MaxMatchesPerPass, MaxSecondsPerPass, &m_found);
}

void CVIndexSearch::cancel()
{
    m_search->cancel();
}

QString CVIndexSearch::failure() const
{
    return m_search->failure();
}
