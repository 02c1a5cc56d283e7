#pragma once

#include "platform/core/Error.h"
#include "platform/data/FileAttributes.h"
#include "platform/data/FileWrapper.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// A snapshot of one item file (or a whole package) that travels in an item's sync record: its contents
// and the attributes the item shows (extension and its hidden flag, type and creator codes, creation and
// modification dates). It is archived as a keyed archive of a dictionary of those fields ("dataWrapper",
// "resourceData", "fileExtensionHidden", "originalFileExtension", "fileType", "creatorCode",
// "originalDateCreated", "originalDateModified"; archives written before these names, with "contents",
// "extension" and their like, still read); it is also the plaintext of an encrypted item file. An archive from
// outside is checked before anything is written: its size, its field types, and a contents tree of plain
// files and folders only (a link in it could point anywhere, so an archive with one is refused).
class CVDualForkFile {
public:
    // The largest archive accepted: what a record value may hold.
    static constexpr qint64 MaximumArchiveSize = qint64(64) * 1024 * 1024;

    static std::optional<CVDualForkFile> fromPath(const QString& path, platform::Error* error = nullptr);
    // The attributes of the regular file at path, with empty contents: what a caller that streams the
    // file's bytes itself archives around them.
    static std::optional<CVDualForkFile> attributesOfRegularFile(const QString& path, platform::Error* error = nullptr);
    // The largest archive of an encrypted item file's plaintext.
    static constexpr qint64 MaximumEncryptedArchiveSize = qint64(2047) * 1024 * 1024;

    static std::optional<CVDualForkFile> fromArchivedData(
        const QByteArray& data, platform::Error* error = nullptr, qint64 maximumSize = MaximumArchiveSize);
    QByteArray archivedData() const;

    // Writes the snapshot at path, replacing what is there, and gives it the snapshot's attributes.
    bool writeToPath(const QString& path, platform::Error* error = nullptr) const;

    const platform::FileWrapper& contents() const { return m_contents; }
    QString pathExtension() const { return m_extension; }
    bool extensionHidden() const { return m_extensionHidden; }
    std::optional<QDateTime> originalDateCreated() const { return m_created; }
    std::optional<QDateTime> originalDateModified() const { return m_modified; }

private:
    platform::FileWrapper m_contents;
    QString m_extension;
    bool m_extensionHidden = false;
    std::optional<quint32> m_typeCode;
    std::optional<quint32> m_creatorCode;
    std::optional<QDateTime> m_created;
    std::optional<QDateTime> m_modified;
};
