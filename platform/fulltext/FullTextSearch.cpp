/*
 * Evaluates one translated query as a single SQL statement and deals the resulting URLs out in
 * slices. findMatches calls evaluate until m_matches is set, then only moves m_next through that
 * list. evaluate answers true once the outcome is settled, even as a failure, and false when the
 * search was cancelled, the index is closed or time ran out.
 */
#include "platform/fulltext/FullTextSearch.h"

#include "platform/fulltext/QueryTranslator.h"
#include "platform/fulltext/SearchIndex.h"

#include <QElapsedTimer>

#include <sqlite3.h>

namespace platform {

namespace {

struct Interruption {
    const std::atomic<bool>* cancelled;
    QElapsedTimer timer;
    qint64 limitMs;
};

// A nonzero answer makes SQLite end the running step with SQLITE_INTERRUPT.
int checkInterruption(void* context)
{
    auto* interruption = static_cast<Interruption*>(context);
    return (*interruption->cancelled || interruption->timer.elapsed() > interruption->limitMs) ? 1 : 0;
}

} // namespace

FullTextSearch::FullTextSearch(std::shared_ptr<SearchIndex> index, const QString& query)
    : m_index(std::move(index))
    , m_query(query)
{
}

bool FullTextSearch::evaluate(double maxSeconds)
{
    // The query is built before the index's lock is taken, once for all passes: only the expansion of a
    // word with a leading "*" looks into the index, under the lock for that one lookup. A refused query
    // finds nothing without touching the index at all.
    if (!m_translated) {
        m_translated = QueryTranslator::translate(m_query, [this](const QString& core, bool anyEnd) {
            return m_cancelled ? QStringList() : m_index->termsMatching(core, anyEnd);
        });
        // After a cancel the expander returns no terms, so the translation may be incomplete and
        // must not be used.
        if (m_cancelled)
            return false;
    }
    const QueryTranslator::Result& translated = *m_translated;
    if (translated.kind == QueryTranslator::Kind::Nothing) {
        m_matches = QStringList();
        return true;
    }
    std::lock_guard lock(m_index->m_mutex);
    if (!m_index->m_open)
        return false;
    QString sql;
    switch (translated.kind) {
    case QueryTranslator::Kind::Nothing:
        break;
    case QueryTranslator::Kind::All:
        sql = QStringLiteral("SELECT url FROM documents ORDER BY id");
        break;
    case QueryTranslator::Kind::Expression:
        // FTS5 gives better matches a lower rank, so ascending order puts the best first.
        sql = QStringLiteral("SELECT d.url FROM text_index AS f JOIN documents AS d ON d.id = f.rowid "
                             "WHERE text_index MATCH ?1 ORDER BY f.rank");
        break;
    case QueryTranslator::Kind::Complement:
        sql = QStringLiteral("SELECT url FROM documents WHERE id NOT IN "
                             "(SELECT rowid FROM text_index WHERE text_index MATCH ?1) ORDER BY id");
        break;
    }
    SqliteStatement statement = m_index->m_db.prepare(sql);
    // Returns true with an empty list so that later passes do not retry; a blank message is
    // replaced because an empty m_failure means no failure.
    const auto fail = [this](const QString& message) {
        std::lock_guard failureLock(m_failureMutex);
        m_failure = message.isEmpty() ? QStringLiteral("unknown error") : message;
        m_matches = QStringList();
        return true;
    };
    if (!statement.isValid())
        return fail(QString::fromUtf8(sqlite3_errmsg(m_index->m_db.handle())));
    if (translated.kind == QueryTranslator::Kind::Expression || translated.kind == QueryTranslator::Kind::Complement)
        statement.bindText(1, translated.expression);

    // With maxSeconds 1, passes that keep running out get 1, 3 and then 7 seconds, as m_extraTime
    // goes from 0 to 2 to 6.
    Interruption interruption{&m_cancelled, {}, qint64((maxSeconds + m_extraTime) * 1000)};
    interruption.timer.start();
    sqlite3* db = m_index->m_db.handle();
    sqlite3_progress_handler(db, 1000, checkInterruption, &interruption);
    QStringList urls;
    int rc;
    while ((rc = statement.step()) == SQLITE_ROW)
        urls << statement.text(0);
    // The handler's context is a local variable, so it must be unregistered before this function
    // returns.
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    // The URLs gathered so far are dropped and m_matches stays unset, so the next pass starts
    // over.
    if (rc == SQLITE_INTERRUPT) {
        m_extraTime = 2 * (maxSeconds + m_extraTime);
        return false;
    }
    // A malformed expression should not arise from the translator; should the index refuse one all the
    // same (or fail otherwise), the search fails and says why.
    if (rc != SQLITE_DONE)
        return fail(QString::fromUtf8(sqlite3_errmsg(db)));
    m_matches = urls;
    return true;
}

QString FullTextSearch::failure() const
{
    // A mutex of its own lets the message be read while an evaluation holds the index's lock.
    std::lock_guard lock(m_failureMutex);
    return m_failure;
}

bool FullTextSearch::findMatches(int maxCount, double maxSeconds, QStringList* urls)
{
    if (m_cancelled || !m_index)
        return false;
    if (!m_matches) {
        // Running out of time answers true with nothing appended, so the caller asks again; a
        // cancel or a closed index answers false.
        if (!evaluate(maxSeconds))
            return !m_cancelled && m_index->isOpen();
    }
    // With 25 matches and maxCount 10, three passes give 10, 10 and 5 and answer true, true,
    // false.
    const qsizetype count = std::min<qsizetype>(maxCount, m_matches->size() - m_next);
    if (urls) {
        for (qsizetype i = 0; i < count; ++i)
            urls->append(m_matches->at(m_next + i));
    }
    m_next += count;
    return m_next < m_matches->size();
}

} // namespace platform
