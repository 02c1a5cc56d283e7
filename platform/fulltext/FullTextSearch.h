#pragma once

#include "platform/fulltext/QueryTranslator.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <memory>
#include <optional>

namespace platform {

class SearchIndex;

// One query on one index, its matches handed out in passes, best-ranked first.
//
// The first pass evaluates the whole query in one statement (FTS5 ranks by BM25 only over the complete
// set of matches) and keeps the matching URLs; each pass then returns up to the number asked for. The
// evaluation is interrupted when the search is cancelled or the pass's time runs out; an interrupted
// evaluation starts again at the next pass with a time twice as long, so a very large index still
// delivers while a cancelled search stops at once. The query is translated before the index's lock is
// taken, so the lock is held only while SQLite evaluates it.
class FullTextSearch {
public:
    FullTextSearch(std::shared_ptr<SearchIndex> index, const QString& query);

    // Up to maxCount further matches, waiting at most maxSeconds; answers whether more may remain.
    bool findMatches(int maxCount, double maxSeconds, QStringList* urls);
    // Stops the search: a running pass returns as soon as it can, later ones at once.
    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }

    const QString& query() const { return m_query; }
    // Why the index could not evaluate the query (its own message); empty while it could. A failed search
    // has no matches, and says so here rather than look like one that found nothing.
    QString failure() const;

private:
    bool evaluate(double maxSeconds);

    std::shared_ptr<SearchIndex> m_index;
    QString m_query;
    std::atomic<bool> m_cancelled = false;
    std::optional<QueryTranslator::Result> m_translated;
    std::optional<QStringList> m_matches;
    qsizetype m_next = 0;
    double m_extraTime = 0;
    mutable std::mutex m_failureMutex;
    QString m_failure;
};

} // namespace platform
