#pragma once

#include "model/CVLibraryOperation.h"

#include <QSet>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

namespace platform {
class SearchIndex;
}
class CVIndexSearch;
class CVSearchRequest;

// The index leg of a search request: one index search per chosen content index, run in interleaved
// passes; after each pass the items that still exist are handed to the request on the main thread, every
// delivery carrying all items found so far.
//
// It flushes the indexes it searches before its first pass, on its own thread: starting a search never
// makes the main thread wait for an index that a job or another search holds.
//
// It runs as a library operation, so closing the library cancels it and waits for it: a search started
// before a library switch delivers nothing afterwards.
//
// Passes are of 500 matches or 5 s; item texts come from CVItemIndexExtensions (bookmark and e-mail text for
// the Content index). When contents are searched, the hits of the "Files Index" are matched to items by their
// full paths.
class CVSearchOperation : public CVLibraryOperation {
public:
    // The indexes to search, in the order Name, Tags, Label, Comments, Content (closed ones left out).
    CVSearchOperation(const QString& term, std::vector<std::shared_ptr<platform::SearchIndex>> indexes,
                      std::function<void(const QList<platform::ManagedObjectID>&, bool inProgress)> deliver);
    ~CVSearchOperation() override;

    // The file-content leg: matches in this index name files, which are matched to items by file name.
    void setFilesIndex(const std::shared_ptr<platform::SearchIndex>& index) { m_filesIndex = index; }

    // The term as searched: a single plain word gets "*" appended, so it also finds the words it begins.
    static QString preparedTerm(const QString& term);

    void main() override;
    void cancel() override;
    bool searchInProgress() const { return m_inProgress; }
    QString operationClassName() const override { return QStringLiteral("CVSearchOperation"); }

private:
    QString m_term;
    std::vector<std::shared_ptr<platform::SearchIndex>> m_indexes;
    std::shared_ptr<platform::SearchIndex> m_filesIndex;
    size_t m_fileSearch = size_t(-1);
    std::function<void(const QList<platform::ManagedObjectID>&, bool)> m_deliver;
    std::vector<std::unique_ptr<CVIndexSearch>> m_searches;
    std::mutex m_searchesMutex;
    std::atomic<bool> m_inProgress = false;
};
