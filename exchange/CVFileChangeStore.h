#pragma once

#include "platform/core/Error.h"
#include "platform/store/ManagedObject.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace platform {
class ManagedObjectContext;
class ManagedObjectModel;
class PersistentStore;
class PersistentStoreCoordinator;
} // namespace platform

// One file the watcher has seen in a watched directory: its name, its modification date when last
// recorded, and its identity on disk ("device:inode"), which follows the file through a rename.
class CVFileChangeFile : public platform::ManagedObject {
public:
    // Inserts a record with the name and date.
    static CVFileChangeFile* fileWithFilename(const QString& filename, const QDateTime& dateModified,
                                              platform::ManagedObjectContext* context);
    QString filename() const;
    void setFilename(const QString& filename);
    QDateTime dateModified() const;
    void setDateModified(const QDateTime& date);
    QString fileIdentity() const;
    void setFileIdentity(const QString& identity);
};

// A watched directory with one record per file seen in it. Paths and names are not unique in the store:
// every lookup takes the first match.
class CVFileChangeDirectory : public platform::ManagedObject {
public:
    // What is recorded of one file: its modification date and its identity on disk.
    struct FileState {
        QDateTime dateModified;
        QString identity;
        bool operator==(const FileState&) const = default;
    };
    using FilesDictionary = QHash<QString, FileState>;

    // The first record of path; one is inserted when there is none. Never null.
    static CVFileChangeDirectory* directoryWithPath(const QString& path, platform::ManagedObjectContext* context);
    // Inserts a new record for path (without looking for one) with a file record per entry.
    static CVFileChangeDirectory* directoryWithPath(const QString& path, const FilesDictionary& files,
                                                    platform::ManagedObjectContext* context);
    QString path() const;
    void setPath(const QString& path);
    QList<CVFileChangeFile*> files() const;
    // The first record of the file named filename, or null.
    CVFileChangeFile* fileWithFilename(const QString& filename) const;
    // Sets the record of filename to state, inserting it when missing.
    void recordFile(const QString& filename, const FileState& state);
};

// The change store of a library: "FileChangeData" in the support folder "File Changes", opened on first
// use, with the watcher's saved state in its metadata. Main thread, except that an operation may make a
// read-only context of its own on the coordinator.
class CVFileChangeStore {
public:
    static inline const QString CVFileChangeDataFilename = QStringLiteral("FileChangeData");
    static inline const QString CVFileChangeManagerErrorDomain = QStringLiteral("CVFileChangeManager");
    static constexpr int CVFileChangeSaveError = 10000;
    static inline const QString CVFileChangeSavedInfoDataKey = QStringLiteral("CVFileChangeSavedInfoData");
    static inline const QString CVLibraryVersionKey = QStringLiteral("LibraryVersion");
    static constexpr int CVLibraryVersion = 245;
    static inline const QString CVFileChangeLibraryDirectoryKey = QStringLiteral("LibraryDirectory");
    static inline const QString CVFileChangeSinceWhenKey = QStringLiteral("SinceWhen");
    static inline const QString CVFileChangePathsToWatchKey = QStringLiteral("PathsToWatch");
    static inline const QString CVFileChangeAliasFileDirectoriesKey = QStringLiteral("AliasFileDirectories");

    // The watcher's state as saved: sinceWhen is 0 when no watch ran at the save.
    struct SavedInfo {
        QString libraryDirectory;
        quint64 sinceWhen = 0;
        QStringList pathsToWatch;
        QSet<QString> aliasFileDirectories;
        bool hasAliasFileDirectories = false;
    };

    // A store at folder/"FileChangeData"; the folder is made (with its parents) when the store opens.
    explicit CVFileChangeStore(const QString& folder);
    ~CVFileChangeStore();
    CVFileChangeStore(const CVFileChangeStore&) = delete;
    CVFileChangeStore& operator=(const CVFileChangeStore&) = delete;

    static std::shared_ptr<const platform::ManagedObjectModel> managedObjectModel();

    QString changeDataFilename() const;
    // Made on first use; a store that cannot be added is logged and the coordinator stays without one.
    std::shared_ptr<platform::PersistentStoreCoordinator> persistentStoreCoordinator();
    platform::PersistentStore* persistentStore();
    // The main thread's context: no undo manager, the in-memory object winning property by property.
    platform::ManagedObjectContext* managedObjectContext();
    // A fresh read-only context on the coordinator for another thread; null without a coordinator.
    std::unique_ptr<platform::ManagedObjectContext> makeReadingContext();

    // Saves the pending changes; failures are logged and answer false (error set when given).
    bool save(platform::Error* error = nullptr);

    // The saved info in the store's metadata (an empty one when none or unreadable), and writing it
    // (then saving).
    SavedInfo savedInfo();
    bool setSavedInfo(const SavedInfo& info);

    // Every directory record and its file records go.
    void deleteAllDirectories();

private:
    QString m_folder;
    std::shared_ptr<platform::PersistentStoreCoordinator> m_coordinator;
    std::unique_ptr<platform::ManagedObjectContext> m_context;
    bool m_triedOpen = false;
};
