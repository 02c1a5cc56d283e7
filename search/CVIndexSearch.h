#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace platform {
class FullTextSearch;
class SearchIndex;
} // namespace platform

// One query on one content index, run in passes of at most 500 matches or 5 seconds; collects the URLs of
// the matching documents (URIs of item object IDs) over all passes, in the order found.
class CVIndexSearch {
public:
    static constexpr int MaxMatchesPerPass = 500;
    static constexpr double MaxSecondsPerPass = 5.0;

    // Null when the index is closed (or null).
    static std::unique_ptr<CVIndexSearch> indexSearchWithTerm(const QString& term,
                                                              const std::shared_ptr<platform::SearchIndex>& index);
    CVIndexSearch(const QString& term, const std::shared_ptr<platform::SearchIndex>& index);
    ~CVIndexSearch();

    // One pass; whether more matches may remain.
    bool search();
    void cancel();

    const QString& searchTerm() const { return m_term; }
    const QStringList& foundItemURIs() const { return m_found; }
    // Why the index could not run the query; empty while it could.
    QString failure() const;

private:
    QString m_term;
    std::unique_ptr<platform::FullTextSearch> m_search;
    QStringList m_found;
};
