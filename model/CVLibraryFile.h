#pragma once

#include "platform/core/Object.h"
#include "platform/data/LinkRecord.h"

#include <QString>

#include <memory>
#include <optional>

// One known library, as the libraries window lists it: made from a link file in the Libraries folder
// (the usual case), or from a store path the user just chose or created. Its path is where the link
// resolves now; name, directory and trash state follow from it. The sync flag mirrors the sync
// service's flag for the store and follows its status notifications.
//
// It also names a new library's store from the folder the user chose (the start-up choice, the libraries
// window's New and the predecessor import use it).
class CVLibraryFile : public platform::Object {
public:
    static std::unique_ptr<CVLibraryFile> libraryFileWithAliasFilePath(const QString& aliasFilePath);
    static std::unique_ptr<CVLibraryFile> libraryFileWithLibraryFilePath(const QString& libraryFilePath);
    // The store path of a new library in the folder the user chose: the folder's name made safe for a
    // file name, and inside it the store file named after it. Empty when no name is left.
    static QString libraryFilePathForLibraryFolder(const QString& folder);

    ~CVLibraryFile() override;

    // The store file's path: the link's target now, or the store path the row was made from.
    QString path() const;
    // The store file's name without its extension.
    QString name() const;
    // The library folder: the store file's folder.
    QString directoryPath() const;
    bool isInTrash() const;
    // Whether this row's library is the store file at storePath (the same path, or the same file reached
    // another way).
    bool isLibraryAtPath(const QString& storePath) const;

    bool syncEnabled() const { return m_syncEnabled; }
    // A different value is stored and handed to the sync service for path().
    void setSyncEnabled(bool enabled);
    bool isCurrent() const { return m_isCurrent; }
    void setIsCurrent(bool current);

    QString aliasFilePath() const { return m_aliasFilePath; }
    // Points the row at another link file (after a rename); the link is read again from it.
    void setAliasFilePath(const QString& path);
    bool hasAliasFile() const { return m_aliasFile.has_value(); }
    // A row made from a store path follows its library with this after a rename.
    QString libraryFilePath() const { return m_libraryFilePath; }
    void setLibraryFilePath(const QString& path);

    // Sync status notification handler: takes the flag for this row's store from userInfo.
    void librarySyncPreferencesChanged(const QVariantMap& userInfo);

    QString className() const override { return QStringLiteral("CVLibraryFile"); }
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

protected:
    const platform::KeyValueAccessors* accessors() const override;

private:
    CVLibraryFile() = default;
    void startObservingSyncStatus();

    std::optional<platform::LinkRecord> m_aliasFile;
    // Where the link resolved last: asked again only once nothing is there any more, since finding a
    // moved library searches the disk and the list asks for paths on every sort, filter and draw.
    mutable QString m_resolvedPath;
    QString m_aliasFilePath;
    QString m_libraryFilePath;
    bool m_isCurrent = false;
    bool m_syncEnabled = false;
};
