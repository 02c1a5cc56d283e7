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
// passes; after each pass the items that still exist are handed to the request on the main thread, each
// delivery carrying the items found since the one before (so the request holds all found so far).
//
// It flushes the indexes it searches before its first pass, on its own thread: starting a search never
// makes the main thread wait for an index that a job or another search holds.
//
// It runs as a library operation, so closing the library cancels it and waits for it: a search started
// before a library switch delivers nothing afterwards.
//
// Passes are of 500 matches or 5 s; item texts come from CVItemIndexExtensions (bookmark and e-mail text for
// the Content index). When contents are searched, the "Files Index" is searched in the same passes: its
// hits name files, and after each pass that found more (and after the last) the paths found so far go to
// the file batch handler, which has them matched to items (CVSearchFilenameMatchOperation). The index leg's
// own deliveries carry items of the five field indexes only, and it is "in progress" while one of those
// still runs. Nothing here reads an item's file or builds a path: a search reads the indexes and the store.
class CVSearchOperation : public CVLibraryOperation {
public:
    // The indexes to search, in the order Name, Tags, Label, Comments, Content (closed ones left out).
    // deliver gets the items found so far, whether the index leg goes on, and why an index could not run
    // the query (empty while every one could).
    using Delivery = std::function<void(const QList<platform::ManagedObjectID>&, bool inProgress, const QString& failure)>;
    CVSearchOperation(const QString& term, std::vector<std::shared_ptr<platform::SearchIndex>> indexes, Delivery deliver);
    ~CVSearchOperation() override;

    // The file-content leg: matches in this index name files by URL; onBatch gets the local paths found so
    // far, on the operation's thread, with whether that search is over.
    using FileBatchHandler = std::function<void(const QSet<QString>& paths, bool finished)>;
    void setFilesIndex(const std::shared_ptr<platform::SearchIndex>& index, FileBatchHandler onBatch)
    {
        m_filesIndex = index;
        m_onFileBatch = std::move(onBatch);
    }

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
    FileBatchHandler m_onFileBatch;
    size_t m_fileSearch = size_t(-1);
    Delivery m_deliver;
    QString m_failure;
    std::vector<std::unique_ptr<CVIndexSearch>> m_searches;
    std::mutex m_searchesMutex;
    std::atomic<bool> m_inProgress = false;
};
