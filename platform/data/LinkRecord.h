#pragma once

#include "platform/core/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace platform {

// A persistent reference to a file, standing in for alias files: the target's absolute path, its path
// relative to a base folder (the link file's folder for link files), and its identity (device, inode
// and birth time). Resolving tries the absolute path, then the relative path, then searches for the
// identity near the old location on the same file system, so a target moved or renamed within its file
// system is found again. A record can be kept as data (in user defaults) or as a link file of its own.
//
// The link file is a binary property list marked "CVLinkRecord".
class LinkRecord {
public:
    static inline const QString ErrorDomain = QStringLiteral("NSCocoaErrorDomain");
    static constexpr qint64 NoSuchFileError = 4;
    static constexpr qint64 ReadCorruptError = 259;
    // At most this many directory entries are looked at when searching for a moved target.
    static constexpr int SearchBudget = 50000;

    // A record of the file at targetPath; relativeToFolder (may be empty) is the base of the relative
    // path. Fails when the target does not exist.
    static std::optional<LinkRecord> create(const QString& targetPath, const QString& relativeToFolder = {},
                                            Error* error = nullptr);
    static std::optional<LinkRecord> fromData(const QByteArray& data, Error* error = nullptr);
    // Reads a link file; the record's base folder becomes the link file's folder.
    static std::optional<LinkRecord> readFromFile(const QString& linkPath, Error* error = nullptr);
    // Writes a link file to target at linkPath (relative path from linkPath's folder), atomically.
    static bool writeLink(const QString& targetPath, const QString& linkPath, Error* error = nullptr);
    // Whether the file at path is a link file (and not any other file that happens to be a property list).
    static bool isLinkFile(const QString& path);

    QByteArray data() const;
    // Writes this record as a link file; the relative path is made again from linkPath's folder.
    bool writeToFile(const QString& linkPath, Error* error = nullptr) const;

    // The target's current path, or empty with an error. stale becomes true when the target was found
    // other than at its recorded absolute path, so the caller may write the record again.
    QString resolve(bool* stale = nullptr, Error* error = nullptr) const;

    const QString& absolutePath() const { return m_absolutePath; }
    const QString& relativePath() const { return m_relativePath; }
    const QString& baseFolder() const { return m_baseFolder; }
    quint64 device() const { return m_device; }
    quint64 inode() const { return m_inode; }

private:
    LinkRecord() = default;
    bool matchesIdentity(const QString& path) const;
    QString searchByIdentity() const;

    QString m_absolutePath;
    QString m_relativePath;
    QString m_baseFolder;
    quint64 m_device = 0;
    quint64 m_inode = 0;
    qint64 m_birthTimeMsecs = 0; // 0 when the file system gives none
    bool m_isDirectory = false;
};

} // namespace platform
