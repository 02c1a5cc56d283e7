#pragma once

#include "platform/core/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The libraries the program has opened: one link file per library in the Libraries folder (a persistent
// reference to the store file, relative to that folder, found again after the library moves), and
// "Libraries.plist" beside them, a dictionary from a library's store UUID to the file name of its link
// file. The loader registers every library it opens; the libraries window renames and removes them; links
// into another library look it up by store UUID.
//
// "Libraries.plist" is written whole and atomically. A file that cannot be read as a dictionary is never
// overwritten: it is kept aside as "Libraries.plist.unreadable" (numbered when that name is taken) and
// the list starts again from what the change brings.
class CVKnownLibraries {
public:
    static inline const QString LibrariesFileName = QStringLiteral("Libraries.plist");
    static inline const QString UnreadableExtension = QStringLiteral("unreadable");

    // librariesFolder: the Libraries folder of the program's data folder (CVLibraryManager::librariesPath).
    explicit CVKnownLibraries(const QString& librariesFolder);

    QString librariesFolder() const { return m_folder; }
    QString librariesFilePath() const;

    // The store-UUID-to-link-file-name dictionary; empty when the file is missing or unreadable.
    QVariantMap entries() const;
    // The link file name registered for the store UUID, or empty.
    QString aliasFileNameForStoreUUID(const QString& storeUUID) const;
    // Sets (or, with an empty name, removes) the entry of storeUUID and writes the file.
    bool setAliasFileNameForStoreUUID(const QString& aliasFileName, const QString& storeUUID,
                                      platform::Error* error = nullptr);
    bool removeEntryForStoreUUID(const QString& storeUUID, platform::Error* error = nullptr);

    // Every link file of the folder, sorted by name ("Libraries.plist" and kept-aside files are not).
    QStringList aliasFilePaths() const;
    // The store path a link file resolves to now, or empty.
    static QString resolvedLibraryPath(const QString& aliasFilePath);
    // The first link file, in name order, that resolves to storePath; empty when none does.
    QString aliasFilePathForLibrary(const QString& storePath) const;

    // Makes storePath known: finds its link file, or writes a new one named after the store file
    // (sanitised, made unique in the folder), and maps storeUUID to it. linkData receives the link record
    // as data, for the "LastLibraryLocation" setting. Answers the link file's path; empty with an error
    // when the store file does not exist or the folder cannot be written.
    QString registerLibrary(const QString& storePath, const QString& storeUUID, QByteArray* linkData = nullptr,
                            platform::Error* error = nullptr);
    // Renames a link file after its library was renamed: the new store file name made unique in the
    // folder; the entry of storeUUID follows. The record itself still resolves, by identity. Answers the
    // new path, or empty with an error.
    QString renameAliasFile(const QString& aliasFilePath, const QString& newStoreFileName, const QString& storeUUID,
                            platform::Error* error = nullptr);

    // The store UUID in the metadata of the store file at storePath; empty with an error when unreadable.
    static QString storeUUIDForLibraryAtPath(const QString& storePath, platform::Error* error = nullptr);

private:
    // The dictionary for a change: an unreadable file is kept aside first.
    QVariantMap entriesForChange() const;
    bool writeEntries(const QVariantMap& entries, platform::Error* error) const;

    QString m_folder;
};
