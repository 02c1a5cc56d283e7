#pragma once

#include "platform/core/Error.h"
#include "platform/store/ManagedObjectModel.h"
#include "platform/store/MappingModel.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class CVLibraryManager;

// One upgrade of a library store through one or more steps of the version chain, done so that a failure
// or a killed process never leaves a library that looks different from before.
//
// begin moves the store file aside to "<store>.old". Each step migrates the file the previous step made
// (the first, ".old") into a new file beside it, with the step's metadata (its version) written into it.
// commit gives the last file the store's name in one rename; only then do ".old" and the journal go.
// Every file the entity migration policies move, create or rewrite in the library folder is first
// written into a journal ("<store>.old-files"), so a roll-back puts each one back. A process killed
// anywhere in between leaves ".old" behind, and recoverInterruptedUpgrade (run before every open) finishes
// an upgrade that had committed or rolls back one that had not. The store is made a single file before it
// is moved, and a write-ahead log beside a restored store is removed, so no stale log is replayed into it.
//
// An upgrade and its policies run on the main thread. While it runs, current() answers it, so the
// policies find the library folder (through libraryManager()) and record their file changes. An upgrade
// let go before it committed rolls back.
class CVLibraryUpgrade {
public:
    CVLibraryUpgrade(CVLibraryManager& manager, const QString& storePath);
    ~CVLibraryUpgrade();
    CVLibraryUpgrade(const CVLibraryUpgrade&) = delete;
    CVLibraryUpgrade& operator=(const CVLibraryUpgrade&) = delete;

    static CVLibraryUpgrade* current();
    CVLibraryManager& libraryManager() const { return m_manager; }
    QString libraryFolder() const { return m_libraryFolder; }
    const QString& storePath() const { return m_storePath; }
    bool hasBegun() const { return m_begun; }

    static QString oldStorePath(const QString& storePath) { return storePath + QStringLiteral(".old"); }
    static QString journalFolderPath(const QString& storePath)
    {
        return storePath + QStringLiteral(".old-files");
    }

    // Makes the store one whole file and moves it aside; false with the error (the store stays).
    bool begin(platform::Error* error);
    // One step: migrates the upgrade's current file from source to destination through mapping, into a
    // new file. metadataChanges are set into its metadata (a null value removes the key). progress is told
    // the step's progress (0 to 1). False with the error; the caller then rolls back.
    bool migrate(std::shared_ptr<const platform::ManagedObjectModel> source,
        std::shared_ptr<const platform::ManagedObjectModel> destination,
        const platform::MappingModel& mapping, const QVariantMap& options, const QVariantMap& metadataChanges,
        const std::function<void(double)>& progress, platform::Error* error);
    // Puts the upgraded file in the store's place; false with the error (the caller then rolls back).
    bool commit(platform::Error* error);
    // Puts the store and every journalled file back as they were before begin.
    void rollBack();

    // -- For the policies. Paths must lie inside the library folder.
    // Moves a file, journalled first; false with the move's error.
    bool moveItem(const QString& sourcePath, const QString& destinationPath, platform::Error* error);
    // Keeps what lies at path (or that nothing does) before a policy writes there; false when it cannot be
    // kept, and then the policy must not write.
    bool willWriteFile(const QString& path);

    // Before a store is opened: an upgrade interrupted by the end of the process is finished (it had
    // committed) or rolled back (it had not). Nothing happens when no ".old" lies beside the store.
    static void recoverInterruptedUpgrade(const QString& storePath);

private:
    bool appendToJournal(const QVariantMap& entry);
    static void rollBackJournal(const QString& storePath);
    static void removeJournal(const QString& storePath);

    CVLibraryManager& m_manager;
    QString m_storePath;
    QString m_libraryFolder;
    QString m_currentPath; // the file the next step reads: ".old", then each step's new file
    int m_savedFiles = 0;
    bool m_begun = false;
    bool m_finished = false;
    CVLibraryUpgrade* m_previous = nullptr;
};
