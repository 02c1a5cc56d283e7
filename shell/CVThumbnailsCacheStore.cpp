/*
 * Keeps item thumbnails in an SQLite database, one row per item identifier. open has to succeed
 * first; the lookups and saveThumbnail give an empty or false answer while the store is closed.
 * Looking up a thumbnail does not record the access: callers do that with setLastAccessDate, and
 * prune uses those dates to choose what goes once the table exceeds MaximumEntries. begin, commit
 * and rollback group several calls into one transaction.
 */
#include "shell/CVThumbnailsCacheStore.h"

#include "util/LogLine.h"

#include <QFile>

#include <sqlite3.h>

namespace {

// Dates are stored as milliseconds since the epoch and an invalid date as NULL; dateFromColumn
// reverses both, so the two must change together.
QVariant dateValue(const QDateTime& date)
{
    return date.isValid() ? QVariant(date.toMSecsSinceEpoch()) : QVariant();
}

QDateTime dateFromColumn(const platform::SqliteStatement& statement, int column)
{
    return statement.isNull(column) ? QDateTime() : QDateTime::fromMSecsSinceEpoch(statement.int64(column));
}

const QString Schema = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS Thumbnail (Z_PK INTEGER PRIMARY KEY, itemIdentifier TEXT NOT NULL UNIQUE, "
    "iconData BLOB, isWebThumbnail INTEGER NOT NULL DEFAULT 0, fileModificationDate INTEGER, "
    "lastAccessDate INTEGER)");

} // namespace

bool CVThumbnailsCacheStore::open(const QString& path)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        platform::Error error;
        if (m_database.open(path, platform::SqliteDatabase::OpenMode::Create, &error) &&
            m_database.setPragma(QStringLiteral("journal_mode"), QStringLiteral("WAL")) &&
            m_database.setPragma(QStringLiteral("synchronous"), QStringLiteral("NORMAL")) &&
            m_database.exec(QStringLiteral("PRAGMA busy_timeout = 5000")) && m_database.exec(Schema, &error))
            return true;
        if (attempt == 0)
            util::logLine(QStringLiteral("Error adding persistent store for change data file: %1")
                              .arg(error.isNull() ? m_database.errorMessage() : error.localizedDescription()));
        m_database.close();
        if (attempt == 0)
            for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
                QFile::remove(path + suffix);
    }
    return false;
}

void CVThumbnailsCacheStore::close()
{
    m_database.close();
}

std::optional<CVItemThumbnail> CVThumbnailsCacheStore::thumbnailForIdentifier(const QString& identifier)
{
    if (!isOpen())
        return std::nullopt;
    platform::SqliteStatement* statement = m_database.cached(QStringLiteral(
        "SELECT iconData, isWebThumbnail, fileModificationDate, lastAccessDate FROM Thumbnail WHERE itemIdentifier = ?"));
    if (!statement)
        return std::nullopt;
    statement->bindText(1, identifier);
    if (statement->step() != SQLITE_ROW) {
        // Cached statements are used again, so this one is reset on both ways out; left on a row,
        // it would keep its read transaction open.
        statement->reset();
        return std::nullopt;
    }
    CVItemThumbnail thumbnail;
    thumbnail.itemIdentifier = identifier;
    thumbnail.iconData = statement->blob(0);
    thumbnail.isWebThumbnail = statement->int64(1) != 0;
    thumbnail.fileModificationDate = dateFromColumn(*statement, 2);
    thumbnail.lastAccessDate = dateFromColumn(*statement, 3);
    statement->reset();
    return thumbnail;
}

bool CVThumbnailsCacheStore::hasThumbnailForIdentifier(const QString& identifier)
{
    if (!isOpen())
        return false;
    platform::SqliteStatement* statement =
        m_database.cached(QStringLiteral("SELECT 1 FROM Thumbnail WHERE itemIdentifier = ?"));
    if (!statement)
        return false;
    statement->bindText(1, identifier);
    const bool found = statement->step() == SQLITE_ROW;
    statement->reset();
    return found;
}

qint64 CVThumbnailsCacheStore::count()
{
    if (!isOpen())
        return 0;
    platform::SqliteStatement* statement = m_database.cached(QStringLiteral("SELECT COUNT(*) FROM Thumbnail"));
    if (!statement || statement->step() != SQLITE_ROW)
        return 0;
    const qint64 n = statement->int64(0);
    statement->reset();
    return n;
}

bool CVThumbnailsCacheStore::saveThumbnail(const CVItemThumbnail& thumbnail, platform::Error* error)
{
    if (!isOpen())
        return false;
    // An existing row is updated in place. COALESCE keeps the old modification date when the new
    // one is NULL, and lastAccessDate is not in the list, so a new image does not change the
    // entry's turn in prune.
    platform::SqliteStatement* statement = m_database.cached(
        QStringLiteral("INSERT INTO Thumbnail (itemIdentifier, iconData, isWebThumbnail, fileModificationDate) "
                       "VALUES (?, ?, ?, ?) ON CONFLICT(itemIdentifier) DO UPDATE SET iconData = excluded.iconData, "
                       "isWebThumbnail = excluded.isWebThumbnail, "
                       "fileModificationDate = COALESCE(excluded.fileModificationDate, fileModificationDate)"),
        error);
    if (!statement)
        return false;
    statement->bindText(1, thumbnail.itemIdentifier);
    statement->bindBlob(2, thumbnail.iconData);
    statement->bindInt64(3, thumbnail.isWebThumbnail ? 1 : 0);
    statement->bind(4, dateValue(thumbnail.fileModificationDate));
    const bool done = statement->step() == SQLITE_DONE;
    if (!done && error)
        *error = m_database.lastError(1, statement->errorMessage());
    statement->reset();
    return done;
}

// An unknown identifier matches no row, yet the statement still completes and the result is true.
// An invalid date writes NULL, which puts the entry among the first that prune removes.
bool CVThumbnailsCacheStore::setLastAccessDate(const QString& identifier, const QDateTime& date)
{
    platform::SqliteStatement* statement =
        m_database.cached(QStringLiteral("UPDATE Thumbnail SET lastAccessDate = ? WHERE itemIdentifier = ?"));
    if (!statement)
        return false;
    statement->bind(1, dateValue(date));
    statement->bindText(2, identifier);
    const bool done = statement->step() == SQLITE_DONE;
    statement->reset();
    return done;
}

// Unlike in saveThumbnail, an invalid date here clears the stored one.
bool CVThumbnailsCacheStore::setFileModificationDate(const QString& identifier, const QDateTime& date)
{
    platform::SqliteStatement* statement =
        m_database.cached(QStringLiteral("UPDATE Thumbnail SET fileModificationDate = ? WHERE itemIdentifier = ?"));
    if (!statement)
        return false;
    statement->bind(1, dateValue(date));
    statement->bindText(2, identifier);
    const bool done = statement->step() == SQLITE_DONE;
    statement->reset();
    return done;
}

// Identifiers without a row are passed over. Outside a transaction each delete commits on its own,
// which is slow for large sets.
bool CVThumbnailsCacheStore::deleteThumbnails(const QSet<QString>& identifiers)
{
    platform::SqliteStatement* statement =
        m_database.cached(QStringLiteral("DELETE FROM Thumbnail WHERE itemIdentifier = ?"));
    if (!statement)
        return false;
    for (const QString& identifier : identifiers) {
        statement->bindText(1, identifier);
        statement->step();
        statement->reset();
    }
    return true;
}

// Deletes no more entries than exceed the limit and returns their identifiers. With three too many
// and the oldest one in keep, that one is skipped and the next three go. If keep covers too many,
// the table stays above the limit.
QStringList CVThumbnailsCacheStore::prune(const QSet<QString>& keep)
{
    QStringList deleted;
    const qint64 excess = count() - MaximumEntries;
    if (excess <= 0)
        return deleted;
    // Never-read entries first, then the least recently read.
    platform::SqliteStatement statement = m_database.prepare(QStringLiteral(
        "SELECT itemIdentifier FROM Thumbnail ORDER BY lastAccessDate IS NOT NULL, lastAccessDate, Z_PK"));
    while (deleted.size() < excess && statement.isValid() && statement.step() == SQLITE_ROW) {
        const QString identifier = statement.text(0);
        if (!keep.contains(identifier))
            deleted << identifier;
    }
    // The read statement is released before the deletes, so no open read runs on the table being
    // changed.
    statement = platform::SqliteStatement();
    deleteThumbnails(QSet<QString>(deleted.begin(), deleted.end()));
    return deleted;
}

// IMMEDIATE takes the write lock at once, so a database locked by another connection shows here,
// after a wait of up to five seconds, and not at the first write.
bool CVThumbnailsCacheStore::begin()
{
    return isOpen() && m_database.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

bool CVThumbnailsCacheStore::commit(platform::Error* error)
{
    return m_database.exec(QStringLiteral("COMMIT"), error);
}

void CVThumbnailsCacheStore::rollback()
{
    m_database.exec(QStringLiteral("ROLLBACK"));
}
