#pragma once

#include "platform/core/Error.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// The tag list of a file kept in the extended attributes other tagging programs share, and the per-user
// backup of those attributes that gives the tags back to a file that lost them.
//
// The list is a binary property list of strings under three names, each beside a time stamp:
// "com.apple.metadata:kMDItemOMUserTags" (the copy desktop search reads), "org.openmetainfo:kMDItemOMUserTags"
// and the older "…:kOMUserTags"; "org.openmetainfo.time:<key>" holds the time each was written. On Linux
// every name lives in the "user." namespace ("user.org.openmetainfo:kMDItemOMUserTags"), and the list is also
// written, composed and comma-separated, to "user.xdg.tags", which the desktop's file managers and search
// tools read. Values are at most 4096 bytes encoded; attributes are never set through a symbolic link.
// Stored names are decomposed (NFD) with case-insensitive duplicates dropped, the first kept.
//
// A write refused for lack of permission answers the POSIX error; the store never asks for other rights.
//
// Backups: after each successful write of a tag list, one background worker writes an XML property list
// of the file's tag attributes ("omDict"), a link record of the file ("bu_alias"), its path ("bu_path")
// and the time ("bu_date") to <data home>/OpenMeta/backups.noindex/<year>/<month>/<name>__<hash>__<hash>.omback.
// Reading a file that has neither a tag time nor a rating time looks for its record in the last twelve
// month folders, newest first, and restores what is newer there, with the desktop tags beside the list
// when the file has none. "No Backups Please.txt" in the base
// folder switches backups off for the run.
//
// Every operation may be called from any thread.
class CVOpenMetaStore {
public:
    static inline const QString ErrorDomain = QStringLiteral("openmeta");
    static inline const QString ErrorInfoKey = QStringLiteral("info");
    enum { ParameterError = -1, CodingError = -2, TooBigError = -5 };
    static constexpr qint64 MaximumValueBytes = 4096;

    static inline const QString SpotlightPrefix = QStringLiteral("com.apple.metadata:");
    static inline const QString OpenMetaPrefix = QStringLiteral("org.openmetainfo:");
    static inline const QString OpenMetaTimePrefix = QStringLiteral("org.openmetainfo.time:");
    static inline const QString UserTagsKey = QStringLiteral("kMDItemOMUserTags");
    static inline const QString OldUserTagsKey = QStringLiteral("kOMUserTags");
    static inline const QString UserTagTimeKey = QStringLiteral("kMDItemOMUserTagTime");
    static inline const QString StarRatingKey = QStringLiteral("kMDItemStarRating");
    static inline const QString NoBackupsFileName = QStringLiteral("No Backups Please.txt");

    // Writes tags as the file's tag list (and its time stamps and desktop tags). False with an error in
    // the "openmeta" or POSIX domain when the last write fails.
    static bool setTags(const QStringList& tags, const QString& path, platform::Error* error = nullptr);
    // The file's tag list (possibly empty); none when it has none or it is not a list, with error set only
    // for a failure other than a missing attribute or a file system without attributes.
    static std::optional<QStringList> tagsForPath(const QString& path, platform::Error* error = nullptr);

    // Decomposed, without case-insensitive duplicates (the first of each kept, in place).
    static QStringList normalizedTags(const QStringList& tags);

    // The attribute of name ("org.openmetainfo:kOMUserTags") as the file system names it.
    static QString systemAttributeName(const QString& name) { return QStringLiteral("user.") + name; }
    // One attribute's decoded value; a null QVariant when it is missing.
    static QVariant attributeValue(const QString& path, const QString& name, platform::Error* error = nullptr);
    // Encodes and stores value under name (a null value removes it); no backup is requested.
    static bool setAttributeValue(const QString& path, const QString& name, const QVariant& value,
                                  platform::Error* error = nullptr);

    // -- Backups
    static QString backupBaseFolderPath();
    // The record's file name for the file at path.
    static QString backupFileName(const QString& path);
    // The ELF hash of the string's file-system bytes, each byte read as signed.
    static quint32 elfHash(const QString& string);
    // base/<year>/<month> of the calendar month monthsBefore months before now.
    static QString monthFolderPath(int monthsBefore);
    // Restores the file from its newest deciding record; true when a record was restored.
    static bool restoreFromBackup(const QString& path);
    // Queues a backup of path unless it is waiting already.
    static void requestBackup(const QString& path);
    // Blocks until every requested backup is written (tests, quit).
    static void waitForBackups();
    // Only for tests: the base folder is found again at the next request.
    static void resetBackupsForTesting();

    static platform::Error makeError(qint64 code, const QString& info);
};
