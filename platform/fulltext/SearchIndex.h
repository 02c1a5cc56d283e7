#pragma once

#include "platform/core/Error.h"
#include "platform/store/SqliteDatabase.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

namespace platform {

class FullTextSearch;

// A full-text index of documents named by URL: an inverted index with positions (phrases and proximity)
// and no limit on the terms of a document, kept in one SQLite file (FTS5) or in memory.
//
// Writes gather in one transaction until `flush`; searches on the same index see them at once. All
// methods may be called from any thread: one mutex serialises the connection. After `close` every call
// fails quietly, so a job or search still holding the index cannot touch the closed file.
//
// The text is kept once, in a "documents" table that the FTS5 table indexes as external content; text is put
// in NFC with case and diacritics folded.
class SearchIndex {
public:
    // A new index at path under name; an existing file there is replaced.
    static std::shared_ptr<SearchIndex> create(const QString& path, const QString& name, Error* error = nullptr);
    // An existing index file, writable; null when the file is missing or holds no index of ours.
    static std::shared_ptr<SearchIndex> open(const QString& path, Error* error = nullptr);
    // An index that lives in memory only. Terms shorter than minTermLength and the stop words are left out
    // of `termFrequencies`.
    static std::shared_ptr<SearchIndex> createInMemory(const QString& name, int minTermLength = 2,
                                                       const QSet<QString>& stopWords = {});

    ~SearchIndex();
    SearchIndex(const SearchIndex&) = delete;
    SearchIndex& operator=(const SearchIndex&) = delete;

    QString name() const { return m_name; }
    QString path() const { return m_path; }
    bool isOpen() const;

    // Adds the document with its text, replacing an earlier version of it.
    bool addDocument(const QString& url, const QString& text, Error* error = nullptr);
    // Removes the document; true also when it was not there.
    bool removeDocument(const QString& url, Error* error = nullptr);
    // Writes the changes gathered since the last flush to the file.
    bool flush(Error* error = nullptr);
    // Merges the index's segments and gives back unused space (after a flush).
    bool compact(Error* error = nullptr);
    // Flushes and closes; later calls fail.
    void close();

    qint64 documentCount() const;
    // The document's ID, 0 when the index does not hold it; and the URL of an ID, empty when none.
    qint64 documentID(const QString& url) const;
    QString documentURL(qint64 documentID) const;
    // The URLs of every document, in the order they were first added.
    QStringList documentURLs() const;
    // The terms of one document with how often each occurs in it.
    QHash<QString, int> termFrequencies(const QString& url) const;

    // Index terms containing core (anywhere, or only at their end), as the query translator expands a
    // word with a leading "*".
    QStringList termsMatching(const QString& core, bool anyEnd) const;

    // Runs work while holding the index's lock, as a long write or search holds it: a seam for tests of
    // who waits for the index. Work must not call the index.
    void performWhileLocked(const std::function<void()>& work) const;

    static constexpr int FormatVersion = 1;

private:
    friend class FullTextSearch;
    SearchIndex() = default;
    bool setUp(bool create, Error* error);
    bool beginWrite(Error* error);
    bool fail(Error* error, const QString& what) const;
    QStringList termsMatchingLocked(const QString& core, bool anyEnd) const;

    mutable std::mutex m_mutex;
    mutable SqliteDatabase m_db;
    QString m_path;
    QString m_name;
    bool m_open = false;
    bool m_inTransaction = false;
    int m_minTermLength = 1;
    QSet<QString> m_stopWords;
};

} // namespace platform
