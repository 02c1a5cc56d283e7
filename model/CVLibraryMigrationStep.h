#pragma once

#include "platform/core/Error.h"
#include "platform/store/ManagedObjectModel.h"
#include "platform/store/MappingModel.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class CVLibraryManager;

// One link of the library's version chain, done so that a failure or a killed process never leaves a
// library that looks different from before.
//
// The store file is moved aside to "<store>.old" and migrated from there into a new file beside it, which
// then takes the store's name in one rename (with the step's metadata already written into it: that
// rename is the step's commit). Every file the entity migration policies move, create or rewrite in the
// library folder is first written into a journal ("<store>.old-files"), so a roll-back puts each one back.
// Only after the commit do ".old" and the journal go. A process killed anywhere in between leaves ".old"
// behind, and recoverInterruptedStep (run before every open) finishes a committed step or rolls back one
// that was not. The store is made a single file before it is moved, and a write-ahead log left beside a
// restored store is removed, so no stale log is ever replayed into it.
//
// The step and its policies run on the main thread. While a step runs, current() answers it, so the
// policies find the library folder (through libraryManager()) and record their file changes.
class CVLibraryMigrationStep {
public:
    CVLibraryMigrationStep(CVLibraryManager& manager, const QString& storePath);
    ~CVLibraryMigrationStep();
    CVLibraryMigrationStep(const CVLibraryMigrationStep&) = delete;
    CVLibraryMigrationStep& operator=(const CVLibraryMigrationStep&) = delete;

    static CVLibraryMigrationStep* current();
    CVLibraryManager& libraryManager() const { return m_manager; }
    const QString& storePath() const { return m_storePath; }

    static QString oldStorePath(const QString& storePath) { return storePath + QStringLiteral(".old"); }
    static QString journalFolderPath(const QString& storePath) { return storePath + QStringLiteral(".old-files"); }

    // Migrates the store file from source to destination through mapping. metadataChanges are set into
    // the migrated store's metadata (a null value removes the key) before it takes the store's place.
    // progress is told the migration's progress (0 to 1). On failure the store and every journalled file
    // are as they were, and error says why.
    bool migrate(std::shared_ptr<const platform::ManagedObjectModel> source,
                 std::shared_ptr<const platform::ManagedObjectModel> destination, const platform::MappingModel& mapping,
                 const QVariantMap& options, const QVariantMap& metadataChanges,
                 const std::function<void(double)>& progress, platform::Error* error);

    // -- For the policies. Paths must lie inside the library folder.
    // Moves a file, journalled first; false with the move's error.
    bool moveItem(const QString& sourcePath, const QString& destinationPath, platform::Error* error);
    // Keeps what lies at path (or that nothing does) before a policy writes there; false when it cannot be
    // kept, and then the policy must not write.
    bool willWriteFile(const QString& path);

    // Before a store is opened: a step interrupted by the end of the process is finished (it had
    // committed) or rolled back (it had not). Nothing happens when no ".old" lies beside the store.
    static void recoverInterruptedStep(const QString& storePath);

private:
    bool appendToJournal(const QVariantMap& entry);
    void rollBack();
    static void rollBackJournal(const QString& storePath);
    static void removeJournal(const QString& storePath);

    CVLibraryManager& m_manager;
    QString m_storePath;
    QString m_libraryFolder;
    int m_savedFiles = 0;
    CVLibraryMigrationStep* m_previous = nullptr;
};
