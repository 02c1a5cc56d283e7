#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace platform {

// The attributes of one file as the program reads and sets them. Reading fills every field it can;
// setting changes only the fields that hold a value. Creation date, hidden extension, type and creator
// codes, busy and invisible have no settable Linux counterpart: they live in user extended attributes
// (the names below), so they round-trip wherever the file system keeps those, and a file without
// them reads its birth time (else its modification time) as creation date.
//
// Attributes Linux cannot set are kept in "user.corvale.*" extended attributes: creation date, extension
// hidden, HFS type and creator, busy, invisible.
struct FileAttributes {
    enum class Type { Unknown, Regular, Directory, SymbolicLink, Other };

    static inline const QString CreationDateAttribute = QStringLiteral("user.corvale.creation-date");
    static inline const QString ExtensionHiddenAttribute = QStringLiteral("user.corvale.extension-hidden");
    static inline const QString TypeCodeAttribute = QStringLiteral("user.corvale.hfs-type");
    static inline const QString CreatorCodeAttribute = QStringLiteral("user.corvale.hfs-creator");
    static inline const QString BusyAttribute = QStringLiteral("user.corvale.busy");
    static inline const QString InvisibleAttribute = QStringLiteral("user.corvale.invisible");

    // Read only.
    Type type = Type::Unknown;
    quint64 device = 0;
    quint64 inode = 0;
    std::optional<quint64> size;
    std::optional<bool> package;

    // Read and set.
    std::optional<QDateTime> modificationDate;
    std::optional<QDateTime> creationDate;
    std::optional<bool> extensionHidden;
    std::optional<quint32> hfsTypeCode;
    std::optional<quint32> hfsCreatorCode;
    std::optional<bool> busy;
    std::optional<bool> invisible;
    std::optional<quint32> posixPermissions;

    bool isDirectory() const { return type == Type::Directory; }
    bool isSymbolicLink() const { return type == Type::SymbolicLink; }

    // The attribute dictionary under the platform's keys ("NSFileSize", "NSFileModificationDate",
    // "NSFileCreationDate", "NSFileExtensionHidden", "NSFileHFSTypeCode", ...), holding the fields that
    // have values; fromMap reads the settable ones back.
    QVariantMap toMap() const;
    static FileAttributes fromMap(const QVariantMap& map);

    // A four-character code ('PDF ') as the number the attributes hold, and back.
    static quint32 codeFromString(const QString& code);
    static QString stringFromCode(quint32 code);

    bool operator==(const FileAttributes&) const = default;
};

} // namespace platform
