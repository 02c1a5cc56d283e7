#pragma once

#include "exchange/CVFileChangeStore.h"
#include "model/CVLibraryOperation.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Where the library's watched directories lie, read on the main thread when an operation is made, so
// that the operation's thread reads no manager state.
struct CVFileChangeLibraryPaths {
    QString libraryFolder;
    QStringList typeFolders; // note, document, image, movie, sound, bookmark, web page
    QString rootFolder;      // "Folders"
    QString importsFolder;
    QString trashFolder;
    // Of the open library; empty strings when none is open.
    static CVFileChangeLibraryPaths current();
};

// What the watcher records of a file: its modification date and its identity on disk. False when the
// attributes cannot be read.
bool CVFileChangeStateOfFile(const QString& path, CVFileChangeDirectory::FileState* state);

// Records every watched directory at once: the watch list computed from the library in the operation's
// own context, and for each directory the state of every file in it (hidden entries and directories left
// out; packages count as files). The result goes to the main thread without waiting; a cancelled
// snapshot delivers nothing.
class CVFileChangeSnapshotOperation : public CVLibraryOperation {
public:
    using Completion = std::function<void(CVFileChangeSnapshotOperation*)>;
    CVFileChangeSnapshotOperation(const CVFileChangeLibraryPaths& paths, Completion completion);

    const QHash<QString, CVFileChangeDirectory::FilesDictionary>& pathInformation() const { return m_pathInformation; }
    const QStringList& pathsToWatch() const { return m_pathsToWatch; }
    const QSet<QString>& aliasFileDirectories() const { return m_aliasFileDirectories; }

    void main() override;
    QString operationClassName() const override { return QStringLiteral("CVFileChangeSnapshotOperation"); }

    // The state of every file of directory, as the snapshot records it.
    static CVFileChangeDirectory::FilesDictionary initialSnapshotOfDirectory(const QString& directory);

private:
    CVFileChangeLibraryPaths m_paths;
    Completion m_completion;
    QHash<QString, CVFileChangeDirectory::FilesDictionary> m_pathInformation;
    QStringList m_pathsToWatch;
    QSet<QString> m_aliasFileDirectories;
};

// Compares one watched directory with the library and with its record in the change store (read through
// a context of its own on the store's coordinator, never saved). The result is handed to the main thread,
// which the operation waits for:
// - itemObjectIDs: items whose files have a new modification date (or none recorded);
// - pathInformation: the new state of each file to record;
// - filesToImport / foldersToImport: names of new files and sub-directories inside the library;
// - renamedItems: an item whose file is gone and a new file of the same identity took its place (a rename
//   made outside the program), to the new name;
// - busyFiles: new files still being written (marked busy, or open for writing), neither recorded nor
//   imported, so that a later scan takes them when they are complete.
// Outside the library (linked items' directories) only items are refreshed.
class CVFileChangeDirectoryScanOperation : public CVLibraryOperation {
public:
    using Completion = std::function<void(CVFileChangeDirectoryScanOperation*)>;
    CVFileChangeDirectoryScanOperation(const QString& directory, const CVFileChangeLibraryPaths& paths,
                                       std::shared_ptr<platform::PersistentStoreCoordinator> changeStore,
                                       Completion completion);

    const QString& directoryToScan() const { return m_directory; }
    const QSet<platform::ManagedObjectID>& itemObjectIDs() const { return m_itemObjectIDs; }
    const QHash<QString, CVFileChangeDirectory::FilesDictionary>& pathInformation() const { return m_pathInformation; }
    const QSet<QString>& filesToImport() const { return m_filesToImport; }
    const QSet<QString>& foldersToImport() const { return m_foldersToImport; }
    const QHash<platform::ManagedObjectID, QString>& renamedItems() const { return m_renamedItems; }
    const QSet<QString>& busyFiles() const { return m_busyFiles; }

    void main() override;
    QString operationClassName() const override { return QStringLiteral("CVFileChangeDirectoryScanOperation"); }

    // Whether a new file at path may become an item: no lock files, autosaved copies, temporary files,
    // hidden files, links that lead nowhere, encrypted item files or files in the trash.
    bool shouldAutoImportFileAtPath(const QString& path) const;
    // The name a file manager gives a folder it makes: such a folder is imported once renamed.
    static QString untitledFolderName();

private:
    void scanForUpdatesAtPath(const QString& directory);

    QString m_directory;
    CVFileChangeLibraryPaths m_paths;
    std::shared_ptr<platform::PersistentStoreCoordinator> m_changeStore;
    Completion m_completion;
    QSet<platform::ManagedObjectID> m_itemObjectIDs;
    QHash<QString, CVFileChangeDirectory::FilesDictionary> m_pathInformation;
    QSet<QString> m_filesToImport;
    QSet<QString> m_foldersToImport;
    QHash<platform::ManagedObjectID, QString> m_renamedItems;
    QSet<QString> m_busyFiles;
};
