/*
 * Keeps each document's text in an SQLite table and its terms in an external-content FTS5 table,
 * so every change has to reach both under the same row ID. The first write opens a transaction
 * that stays open until flush or close commits it, and lookups on the same connection already see
 * the pending rows. One mutex guards the connection together with m_open, which setUp sets as its
 * last step and close clears. Two temporary vocabulary tables over the inverted index supply term
 * counts and wildcard expansion.
 */
#include "platform/fulltext/SearchIndex.h"

#include "platform/fulltext/QueryTranslator.h"

#include <QFile>

#include <sqlite3.h>

namespace platform {

namespace {

// Codes used in this domain: 1 an old file could not be removed, 2 no file at the path, 3 an
// operation failed (with SQLite's own message while the connection is open), 4 a file without a
// matching index.
const QString ErrorDomain = QStringLiteral("CVSearchIndexErrorDomain");

// The text is kept once, in "documents"; the FTS5 table indexes it as external content, so it stores only
// the inverted index. The stored text is what a replacement or removal must hand FTS5 to take the old
// terms out again. Diacritics and case are folded, so "cafe", "Café" and "CAFÉ" are one term.
const char* const Schema[] = {
    "CREATE TABLE index_info (key TEXT PRIMARY KEY, value)",
    "CREATE TABLE documents (id INTEGER PRIMARY KEY, url TEXT NOT NULL UNIQUE, body TEXT NOT NULL)",
    "CREATE VIRTUAL TABLE text_index USING fts5(body, content='documents', content_rowid='id', "
    "tokenize='unicode61 remove_diacritics 2')",
};

// Views of the inverted index: every term, and every occurrence of a term in a document.
const char* const Vocabulary[] = {
    "CREATE VIRTUAL TABLE IF NOT EXISTS temp.index_terms USING fts5vocab(main, text_index, row)",
    "CREATE VIRTUAL TABLE IF NOT EXISTS temp.index_term_instances USING fts5vocab(main, text_index, instance)",
};

// A LIKE pattern that matches the core literally, with '\' as the escape character.
QString likeEscaped(const QString& core)
{
    QString escaped;
    escaped.reserve(core.size() + 4);
    for (QChar c : core) {
        // The backslash needs escaping too, or a core ending in one would turn the "%" appended
        // after it into a literal. As an example, 50%_a becomes 50\%\_a.
        if (c == u'%' || c == u'_' || c == u'\\')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

} // namespace

std::shared_ptr<SearchIndex> SearchIndex::create(const QString& path, const QString& name, Error* error)
{
    if (QFile::exists(path)) {
        // SQLite pairs a log or journal with a database by file name, so one left from the old
        // index could be applied to the new file.
        for (const QString& file : QStringList{path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm"),
                                    path + QStringLiteral("-journal")}) {
            if (QFile::exists(file) && !QFile::remove(file)) {
                setError(error, Error::make(ErrorDomain, 1, QStringLiteral("The index file could not be replaced."), file));
                return nullptr;
            }
        }
    }
    // The constructor is private, which rules out std::make_shared.
    std::shared_ptr<SearchIndex> index(new SearchIndex);
    index->m_path = path;
    index->m_name = name;
    if (!index->m_db.open(path, SqliteDatabase::OpenMode::Create, error) || !index->setUp(true, error))
        return nullptr;
    return index;
}

std::shared_ptr<SearchIndex> SearchIndex::open(const QString& path, Error* error)
{
    if (!QFile::exists(path)) {
        setError(error, Error::make(ErrorDomain, 2, QStringLiteral("The index file does not exist."), path));
        return nullptr;
    }
    std::shared_ptr<SearchIndex> index(new SearchIndex);
    index->m_path = path;
    if (!index->m_db.open(path, SqliteDatabase::OpenMode::ReadWrite, error) || !index->setUp(false, error))
        return nullptr;
    return index;
}

std::shared_ptr<SearchIndex> SearchIndex::createInMemory(const QString& name, int minTermLength,
                                                         const QSet<QString>& stopWords)
{
    std::shared_ptr<SearchIndex> index(new SearchIndex);
    index->m_name = name;
    index->m_minTermLength = minTermLength;
    // Folded like the index's terms, so termFrequencies can compare directly: a stop word "Café"
    // is kept as "cafe".
    for (const QString& word : stopWords)
        index->m_stopWords.insert(QueryTranslator::foldedTerm(word));
    // m_path stays empty here, which is how setUp and compact recognise an index without a file.
    if (!index->m_db.open(QStringLiteral(":memory:"), SqliteDatabase::OpenMode::Create) || !index->setUp(true, nullptr))
        return nullptr;
    return index;
}

SearchIndex::~SearchIndex()
{
    // Commits writes that nobody flushed; after an explicit close, or when setUp never finished,
    // it does nothing.
    close();
}

// Returns false in every case, so callers can report and leave in one expression; in "ok ||
// fail(...)" it runs only when ok is false.
bool SearchIndex::fail(Error* error, const QString& what) const
{
    setError(error, Error::make(ErrorDomain, 3, what, m_db.isOpen() ? m_db.errorMessage() : QString()));
    return false;
}

// Needs m_db open and m_path already assigned. Any early return leaves m_open false, so later
// reads and writes refuse to run.
bool SearchIndex::setUp(bool create, Error* error)
{
    if (!m_path.isEmpty()) {
        // One writer and searches on the same connection: the log keeps flushes cheap, and a crash loses
        // at most what was not flushed.
        m_db.setPragma(QStringLiteral("journal_mode"), QStringLiteral("WAL"));
        m_db.setPragma(QStringLiteral("synchronous"), QStringLiteral("NORMAL"));
    }
    if (create) {
        for (const char* sql : Schema) {
            if (!m_db.exec(QString::fromLatin1(sql), error))
                return false;
        }
        // The value column has no declared type, so the name is stored as text and the version as
        // an integer.
        SqliteStatement info = m_db.prepare(QStringLiteral("INSERT INTO index_info (key, value) VALUES (?1, ?2)"), error);
        if (!info.isValid())
            return false;
        info.bindText(1, QStringLiteral("name"));
        info.bindText(2, m_name);
        info.execute();
        // SQLite rejects new bindings on a statement that has been stepped but not reset.
        info.reset();
        info.bindText(1, QStringLiteral("version"));
        info.bindInt64(2, FormatVersion);
        info.execute();
    } else {
        SqliteStatement info = m_db.prepare(QStringLiteral("SELECT key, value FROM index_info"), nullptr);
        // Stays 0 when the table or its version row is missing, so an unrelated database fails the
        // comparison with FormatVersion below.
        qint64 version = 0;
        while (info.isValid() && info.step() == SQLITE_ROW) {
            if (info.text(0) == QLatin1String("name"))
                m_name = info.text(1);
            else if (info.text(0) == QLatin1String("version"))
                version = info.int64(1);
        }
        if (version != FormatVersion || !m_db.tableExists(QStringLiteral("documents"))) {
            setError(error, Error::make(ErrorDomain, 4, QStringLiteral("The file holds no search index of this version."), m_path));
            m_db.close();
            return false;
        }
    }
    // These tables live in the connection's temp schema and vanish with it, so they are made at
    // each opening, for new and existing files alike.
    for (const char* sql : Vocabulary) {
        if (!m_db.exec(QString::fromLatin1(sql), error))
            return false;
    }
    m_open = true;
    return true;
}

bool SearchIndex::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_open;
}

// The caller must hold m_mutex. SQLite does not nest BEGIN, hence the early return. IMMEDIATE
// takes the write lock at once, so a conflict with another connection shows up here rather than
// halfway through a document's statements.
bool SearchIndex::beginWrite(Error* error)
{
    if (m_inTransaction)
        return true;
    if (!m_db.exec(QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    m_inTransaction = true;
    return true;
}

bool SearchIndex::addDocument(const QString& url, const QString& text, Error* error)
{
    std::lock_guard lock(m_mutex);
    if (!m_open)
        return fail(error, QStringLiteral("The index is closed."));
    if (!beginWrite(error))
        return false;
    // Normalised before the comparison below, so a text that differs from the stored one only in
    // composed against decomposed letters counts as unchanged and causes no index work.
    const QString body = QueryTranslator::normalizedText(text);
    SqliteStatement* find = m_db.cached(QStringLiteral("SELECT id, body FROM documents WHERE url = ?1"), error);
    if (!find)
        return false;
    find->bindText(1, url);
    if (find->step() == SQLITE_ROW) {
        // Both values are read before the reset, which ends the row. The reset itself matters
        // because an unfinished cached statement would make a later VACUUM fail.
        const qint64 id = find->int64(0);
        const QString old = find->text(1);
        find->reset();
        if (old == body)
            return true;
        // Inserting into the column named after the table itself gives FTS5 a command: 'delete'
        // tokenises the body passed in and takes those terms out for that row ID. It must be
        // exactly the text indexed before, or stale entries stay behind.
        SqliteStatement* remove = m_db.cached(
            QStringLiteral("INSERT INTO text_index (text_index, rowid, body) VALUES ('delete', ?1, ?2)"), error);
        SqliteStatement* update = m_db.cached(QStringLiteral("UPDATE documents SET body = ?2 WHERE id = ?1"), error);
        SqliteStatement* add = m_db.cached(QStringLiteral("INSERT INTO text_index (rowid, body) VALUES (?1, ?2)"), error);
        if (!remove || !update || !add)
            return false;
        remove->bindInt64(1, id);
        remove->bindText(2, old);
        update->bindInt64(1, id);
        update->bindText(2, body);
        add->bindInt64(1, id);
        add->bindText(2, body);
        // The old terms leave before the new ones enter under the same ID, so a replaced document
        // keeps its ID and its place in documentURLs. The chain stops at the first failure, while
        // the resets below run either way because the statements are reused.
        const bool ok = remove->execute() && update->execute() && add->execute();
        remove->reset();
        update->reset();
        add->reset();
        return ok || fail(error, QStringLiteral("The document could not be replaced."));
    }
    find->reset();
    SqliteStatement* insert = m_db.cached(QStringLiteral("INSERT INTO documents (url, body) VALUES (?1, ?2)"), error);
    SqliteStatement* add = m_db.cached(QStringLiteral("INSERT INTO text_index (rowid, body) VALUES (?1, ?2)"), error);
    if (!insert || !add)
        return false;
    insert->bindText(1, url);
    insert->bindText(2, body);
    if (!insert->execute()) {
        insert->reset();
        return fail(error, QStringLiteral("The document could not be added."));
    }
    insert->reset();
    // The id column is an alias of the row ID, and content_rowid ties the FTS5 row to it. It is
    // read before the next insert runs, as that could change the connection's last row ID.
    add->bindInt64(1, m_db.lastInsertRowId());
    add->bindText(2, body);
    const bool ok = add->execute();
    add->reset();
    return ok || fail(error, QStringLiteral("The document could not be added."));
}

bool SearchIndex::removeDocument(const QString& url, Error* error)
{
    std::lock_guard lock(m_mutex);
    if (!m_open)
        return fail(error, QStringLiteral("The index is closed."));
    SqliteStatement* find = m_db.cached(QStringLiteral("SELECT id, body FROM documents WHERE url = ?1"), error);
    if (!find)
        return false;
    find->bindText(1, url);
    if (find->step() != SQLITE_ROW) {
        find->reset();
        return true;
    }
    const qint64 id = find->int64(0);
    const QString old = find->text(1);
    find->reset();
    // Begun only after the lookup, so removing an unknown URL opens no transaction.
    if (!beginWrite(error))
        return false;
    SqliteStatement* remove = m_db.cached(
        QStringLiteral("INSERT INTO text_index (text_index, rowid, body) VALUES ('delete', ?1, ?2)"), error);
    SqliteStatement* drop = m_db.cached(QStringLiteral("DELETE FROM documents WHERE id = ?1"), error);
    if (!remove || !drop)
        return false;
    remove->bindInt64(1, id);
    remove->bindText(2, old);
    drop->bindInt64(1, id);
    const bool ok = remove->execute() && drop->execute();
    remove->reset();
    drop->reset();
    return ok || fail(error, QStringLiteral("The document could not be removed."));
}

bool SearchIndex::flush(Error* error)
{
    std::lock_guard lock(m_mutex);
    if (!m_open)
        return fail(error, QStringLiteral("The index is closed."));
    if (!m_inTransaction)
        return true;
    // If the commit fails, m_inTransaction stays true and a later flush tries again.
    if (!m_db.exec(QStringLiteral("COMMIT"), error))
        return false;
    m_inTransaction = false;
    return true;
}

bool SearchIndex::compact(Error* error)
{
    // flush locks the non-recursive mutex itself, so it has to run before the lock below. VACUUM
    // also cannot run inside a transaction.
    if (!flush(error))
        return false;
    std::lock_guard lock(m_mutex);
    if (!m_db.exec(QStringLiteral("INSERT INTO text_index (text_index) VALUES ('optimize')"), error))
        return false;
    if (!m_path.isEmpty()) {
        // In WAL mode the rewritten database goes to the log first; the checkpoint then copies it
        // into the main file and cuts the log to zero bytes. Document IDs survive because id is an
        // explicit INTEGER PRIMARY KEY.
        return m_db.exec(QStringLiteral("VACUUM"), error)
               && m_db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), error);
    }
    return true;
}

void SearchIndex::close()
{
    std::lock_guard lock(m_mutex);
    if (!m_open)
        return;
    if (m_inTransaction)
        m_db.exec(QStringLiteral("COMMIT"));
    m_inTransaction = false;
    // Cleared under the lock, so an addDocument or flush waiting for the mutex finds the index
    // closed and backs out.
    m_open = false;
    m_db.close();
}

qint64 SearchIndex::documentCount() const
{
    std::lock_guard lock(m_mutex);
    if (!m_open)
        return 0;
    SqliteStatement* count = m_db.cached(QStringLiteral("SELECT count(*) FROM documents"));
    // 0 also stands for a query that could not run, so it does not prove that the index is empty.
    const qint64 n = count && count->step() == SQLITE_ROW ? count->int64(0) : 0;
    if (count)
        count->reset();
    return n;
}

qint64 SearchIndex::documentID(const QString& url) const
{
    std::lock_guard lock(m_mutex);
    if (!m_open)
        return 0;
    SqliteStatement* find = m_db.cached(QStringLiteral("SELECT id FROM documents WHERE url = ?1"));
    if (!find)
        return 0;
    find->bindText(1, url);
    // 0 can mean "none" because SQLite numbers rows from 1 here. Without AUTOINCREMENT, the ID of
    // a removed last document can go to the next one added, so an ID holds only while its document
    // stays.
    const qint64 id = find->step() == SQLITE_ROW ? find->int64(0) : 0;
    find->reset();
    return id;
}

QString SearchIndex::documentURL(qint64 documentID) const
{
    std::lock_guard lock(m_mutex);
    if (!m_open)
        return {};
    SqliteStatement* find = m_db.cached(QStringLiteral("SELECT url FROM documents WHERE id = ?1"));
    if (!find)
        return {};
    find->bindInt64(1, documentID);
    const QString url = find->step() == SQLITE_ROW ? find->text(0) : QString();
    find->reset();
    return url;
}

QStringList SearchIndex::documentURLs() const
{
    std::lock_guard lock(m_mutex);
    QStringList urls;
    if (!m_open)
        return urls;
    SqliteStatement all = m_db.prepare(QStringLiteral("SELECT url FROM documents ORDER BY id"));
    while (all.isValid() && all.step() == SQLITE_ROW)
        urls << all.text(0);
    return urls;
}

QHash<QString, int> SearchIndex::termFrequencies(const QString& url) const
{
    std::lock_guard lock(m_mutex);
    QHash<QString, int> terms;
    if (!m_open)
        return terms;
    // The instance table has one row per occurrence, so counting rows by term gives the frequency:
    // "red fox red" yields red 2 and fox 1. For an unknown URL the subquery is NULL, which equals
    // no document, and the result is empty.
    SqliteStatement query = m_db.prepare(QStringLiteral(
        "SELECT term, count(*) FROM temp.index_term_instances WHERE doc = (SELECT id FROM documents WHERE url = ?1) "
        "GROUP BY term"));
    if (!query.isValid())
        return terms;
    query.bindText(1, url);
    while (query.step() == SQLITE_ROW) {
        const QString term = query.text(0);
        // Short terms and stop words are dropped only from this result; they remain indexed and
        // searchable. The default minimum of 1 drops nothing by length.
        if (term.size() < m_minTermLength || m_stopWords.contains(term))
            continue;
        terms.insert(term, int(query.int64(1)));
    }
    return terms;
}

void SearchIndex::performWhileLocked(const std::function<void()>& work) const
{
    std::lock_guard lock(m_mutex);
    work();
}

QStringList SearchIndex::termsMatching(const QString& core, bool anyEnd) const
{
    std::lock_guard lock(m_mutex);
    // The work sits in a separate method for callers that already hold the mutex, which would
    // deadlock if they locked it again.
    return termsMatchingLocked(core, anyEnd);
}

// The caller must hold m_mutex and pass a folded core: LIKE ignores case only for ASCII letters
// and never ignores diacritics, so "CAFÉ" would miss the term "cafe".
QStringList SearchIndex::termsMatchingLocked(const QString& core, bool anyEnd) const
{
    QStringList terms;
    // An empty core would become the pattern "%" and return the whole vocabulary.
    if (!m_open || core.isEmpty())
        return terms;
    SqliteStatement* query = m_db.cached(QStringLiteral("SELECT term FROM temp.index_terms WHERE term LIKE ?1 ESCAPE '\\'"));
    if (!query)
        return terms;
    // For the core "phone" the pattern %phone finds "phone" and "telephone"; with anyEnd, %phone%
    // finds "phones" as well. The leading "%" rules out an index lookup, so the whole vocabulary
    // is scanned.
    const QString pattern = u'%' + likeEscaped(core) + (anyEnd ? QStringLiteral("%") : QString());
    query->bindText(1, pattern);
    while (query->step() == SQLITE_ROW)
        terms << query->text(0);
    query->reset();
    return terms;
}

} // namespace platform
