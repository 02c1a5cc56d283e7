#pragma once

#include "platform/core/Error.h"
#include "platform/store/SqliteDatabase.h"
#include "shell/CVItemThumbnail.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// One connection to the thumbnail cache's SQLite file (table "Thumbnail", one row per item identifier,
// "synchronous" NORMAL, write-ahead log). The cache keeps two: one the main thread reads through and
// one its save queue writes through. A file that cannot be opened as a store is logged, deleted and
// made again once. Not thread-safe: each owner serialises its calls.
class CVThumbnailsCacheStore {
public:
    static constexpr int MaximumEntries = 400;

    bool open(const QString& path);
    void close();
    bool isOpen() const { return m_database.isOpen(); }

    std::optional<CVItemThumbnail> thumbnailForIdentifier(const QString& identifier);
    bool hasThumbnailForIdentifier(const QString& identifier);
    qint64 count();

    // Inserts or replaces the entry's image, file date and web flag (its last-access date is kept).
    bool saveThumbnail(const CVItemThumbnail& thumbnail, platform::Error* error = nullptr);
    bool setLastAccessDate(const QString& identifier, const QDateTime& date);
    bool setFileModificationDate(const QString& identifier, const QDateTime& date);
    bool deleteThumbnails(const QSet<QString>& identifiers);
    // Deletes the least recently read entries beyond MaximumEntries (never-read entries count as the
    // oldest), sparing the ones named in keep; answers the identifiers deleted.
    QStringList prune(const QSet<QString>& keep);

    bool begin();
    bool commit(platform::Error* error = nullptr);
    void rollback();

private:
    platform::SqliteDatabase m_database;
};
