/*
 * Upgrades a library's store on disk so that it either finishes or the library returns to its
 * former state. begin() renames the store to its old path, each migrate() writes a new temporary
 * file from the current one, and commit() renames the last of these to the store's name. Changes
 * to other files in the library folder are recorded in a journal before they are made, and a
 * rollback undoes them from it in reverse. recoverInterruptedUpgrade() needs no object: it judges
 * from the files left on disk whether a stopped upgrade had committed, then finishes it or rolls
 * it back.
 */
#include "model/CVLibraryUpgrade.h"

#include "model/CVLibraryManager.h"
#include "platform/core/Format.h"
#include "platform/core/Object.h"
#include "platform/core/Uuid.h"
#include "platform/data/FileManager.h"
#include "platform/store/MigrationManager.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/SqliteDatabase.h"
#include "platform/store/StoreError.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The innermost live upgrade. Each one keeps its predecessor in m_previous and puts it back when
// destroyed, so nested upgrades must end in reverse order of their making.
CVLibraryUpgrade* currentStep = nullptr;

const QString JournalFileName = QStringLiteral("journal");

bool exists(const QString& path)
{
    // QFileInfo::exists() follows links and answers false for a link whose target is gone; the
    // second test makes such a link count as an occupied path.
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

void removeStoreFiles(const QString& path)
{
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    QFile::remove(path + QStringLiteral("-journal"));
    // The main file goes last. Recovery looks for the old store's main file, so a removal stopped
    // halfway is still noticed and completed at the next recovery.
    QFile::remove(path);
}

bool renamePath(const QString& from, const QString& to, platform::Error* error)
{
    // rename(2) replaces a file already at the destination in one step, so the store's name never
    // stands for a half-written file. Both paths must be on one file system, which holds for
    // siblings of the store.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    // errno is copied at once because the calls that build the message may change it.
    const int code = errno;
    platform::Error failure = platform::Error::make(QStringLiteral("NSPOSIXErrorDomain"), code,
        platform::formatString(QStringLiteral("“%@” couldn’t be moved."), QFileInfo(from).fileName()),
        QString::fromLocal8Bit(std::strerror(code)));
    failure.setFilePath(from);
    platform::setError(error, failure);
    return false;
}

void removeMigratingFiles(const QString& storePath)
{
    const QFileInfo info(storePath);
    // The trailing wildcard takes in the side files too: for a store "L", both "L.migrating-x" and
    // "L.migrating-x-wal" match. QDir::Hidden is needed for a store whose name begins with a dot.
    for (const QFileInfo& stale :
        QDir(info.absolutePath())
            .entryInfoList({ info.fileName() + QStringLiteral(".migrating-*") }, QDir::Files | QDir::Hidden))
        QFile::remove(stale.absoluteFilePath());
}

} // namespace

CVLibraryUpgrade::CVLibraryUpgrade(CVLibraryManager& manager, const QString& storePath)
    : m_manager(manager)
    , m_storePath(storePath)
    , m_libraryFolder(QFileInfo(storePath).absolutePath())
    , m_previous(currentStep)
{
    currentStep = this;
}

CVLibraryUpgrade::~CVLibraryUpgrade()
{
    // Does nothing after a commit or when nothing was begun. On every other way out of the scope,
    // an early return included, it puts the library back.
    rollBack();
    currentStep = m_previous;
}

CVLibraryUpgrade* CVLibraryUpgrade::current()
{
    return currentStep;
}

bool CVLibraryUpgrade::begin(platform::Error* error)
{
    if (m_begun)
        return true;
    // The store as one whole file, so that moving the file moves all of it.
    if (platform::SqliteDatabase::logSize(m_storePath) > 0) {
        // SQLite copies the write-ahead log into the main file when the last connection closes.
        // Without this, removing the log below would lose transactions that exist only there.
        platform::SqliteDatabase db;
        if (!db.open(m_storePath, platform::SqliteDatabase::OpenMode::ReadWrite, error))
            return false;
        db.close();
    }
    QFile::remove(m_storePath + QStringLiteral("-wal"));
    QFile::remove(m_storePath + QStringLiteral("-shm"));
    removeMigratingFiles(m_storePath);
    // An earlier attempt's journal must not survive, or a rollback of this upgrade would replay
    // its entries as well.
    removeJournal(m_storePath);
    if (!QDir().mkpath(journalFolderPath(m_storePath))) {
        platform::setError(error,
            platform::StoreError::make(
                platform::StoreError::Migration, QStringLiteral("The upgrade could not keep its journal.")));
        return false;
    }
    // The journal folder exists before the store is moved. If the process stops between the two,
    // recovery finds the store in place with a journal beside it and just removes the journal.
    const QString oldPath = oldStorePath(m_storePath);
    if (!renamePath(m_storePath, oldPath, error)) {
        util::logLine(
            platform::formatString(QStringLiteral("Unable to move %@ to %@"), m_storePath, oldPath));
        removeJournal(m_storePath);
        return false;
    }
    // Set only after the rename has succeeded, so a failed begin() leaves rollBack() nothing to
    // do.
    m_begun = true;
    m_currentPath = oldPath;
    return true;
}

// Steps can be chained: the first reads ".old" and writes file A, the second reads A, writes B and
// removes A, and commit() gives B the store's name. The old store stays on disk throughout, as the
// source for a rollback.
bool CVLibraryUpgrade::migrate(std::shared_ptr<const platform::ManagedObjectModel> source,
    std::shared_ptr<const platform::ManagedObjectModel> destination, const platform::MappingModel& mapping,
    const QVariantMap& options, const QVariantMap& metadataChanges,
    const std::function<void(double)>& progress, platform::Error* error)
{
    using platform::PersistentStoreCoordinator;
    if (!m_begun && !begin(error))
        return false;
    // The fresh UUID keeps a step's output apart from its input, which may itself be a
    // ".migrating-" file.
    const QString migratingPath
        = m_storePath + QStringLiteral(".migrating-") + platform::Uuid::createString();
    platform::MigrationManager manager(std::move(source), std::move(destination));
    // The observer holds references to manager and progress. Declared after manager, it is
    // destroyed before it on any early exit.
    std::unique_ptr<platform::FunctionObserver> observer;
    if (progress)
        observer = std::make_unique<platform::FunctionObserver>(&manager, QStringLiteral("migrationProgress"),
            platform::ObservingOption::New,
            [&](const QString&, platform::Object*, const platform::KeyValueChange&) {
                progress(manager.migrationProgress());
            });
    bool ok = manager.migrateStore(m_currentPath, PersistentStoreCoordinator::SQLiteStoreType, options,
        mapping, migratingPath, PersistentStoreCoordinator::SQLiteStoreType, options, error);
    observer.reset();
    if (ok) {
        QVariantMap metadata = PersistentStoreCoordinator::metadataForPersistentStoreOfType(
            PersistentStoreCoordinator::SQLiteStoreType, migratingPath, error);
        // A null value removes its key, any other replaces or adds one: changes {a: null, b: 2} on
        // {a: 1, c: 3} give {b: 2, c: 3}.
        for (auto it = metadataChanges.constBegin(); it != metadataChanges.constEnd(); ++it) {
            if (it.value().isNull())
                metadata.remove(it.key());
            else
                metadata.insert(it.key(), it.value());
        }
        ok = !metadata.isEmpty()
            && PersistentStoreCoordinator::setMetadataForPersistentStoreOfType(
                metadata, PersistentStoreCoordinator::SQLiteStoreType, migratingPath, error);
    }
    if (!ok) {
        // Only this step's output goes. m_currentPath still names the step's input, and the
        // upgrade stays open until it is committed or rolled back.
        removeStoreFiles(migratingPath);
        return false;
    }
    QFile::remove(migratingPath + QStringLiteral("-wal"));
    QFile::remove(migratingPath + QStringLiteral("-shm"));
    // The step before's file was only ever a step on the way (never ".old", the store as it was).
    if (m_currentPath != oldStorePath(m_storePath))
        removeStoreFiles(m_currentPath);
    m_currentPath = migratingPath;
    return true;
}

bool CVLibraryUpgrade::commit(platform::Error* error)
{
    // With nothing begun, or once a commit or rollback has ended the upgrade, this answers true
    // and touches no file.
    if (!m_begun || m_finished)
        return true;
    if (m_currentPath == oldStorePath(m_storePath)) {
        rollBack(); // nothing was migrated: the store as it was goes back
        return true;
    }
    // The commit: the upgraded file takes the store's name.
    if (!renamePath(m_currentPath, m_storePath, error))
        return false;
    // From here the upgraded store counts, so the destructor must not roll back. Had the rename
    // failed, the flag would still be false and the destructor would restore the old store.
    m_finished = true;
    removeStoreFiles(oldStorePath(m_storePath));
    removeJournal(m_storePath);
    return true;
}

void CVLibraryUpgrade::rollBack()
{
    if (!m_begun || m_finished)
        return;
    // Set before the work, so a rollback is tried once per object. If the last rename fails, the
    // old store and the journal stay on disk for recoverInterruptedUpgrade().
    m_finished = true;
    removeMigratingFiles(m_storePath);
    // The journal is undone while the store still has its old name. That name marks the upgrade as
    // unfinished, so if the process stops here the next recovery replays the journal.
    rollBackJournal(m_storePath);
    removeStoreFiles(m_storePath);
    QFile::remove(oldStorePath(m_storePath) + QStringLiteral("-wal"));
    QFile::remove(oldStorePath(m_storePath) + QStringLiteral("-shm"));
    platform::Error error;
    if (renamePath(oldStorePath(m_storePath), m_storePath, &error))
        removeJournal(m_storePath);
    else
        util::logLine(platform::formatString(
            QStringLiteral("Unable to move %@ to %@"), oldStorePath(m_storePath), m_storePath));
}

// Tells three states apart: no old store means nothing is pending, old and current store together
// mean committed, the old store alone means interrupted. It must run before anything creates a
// file at storePath, since that would read as a commit.
void CVLibraryUpgrade::recoverInterruptedUpgrade(const QString& storePath)
{
    const QString oldPath = oldStorePath(storePath);
    if (!QFileInfo(oldPath).isFile()) {
        // An upgrade that committed and removed its old store may have been stopped before its journal went.
        if (QFileInfo(journalFolderPath(storePath)).isDir() && QFileInfo(storePath).isFile())
            removeJournal(storePath);
        return;
    }
    removeMigratingFiles(storePath);
    if (QFileInfo(storePath).isFile()) {
        // Committed: the upgraded store is in place; what it replaced goes.
        removeStoreFiles(oldPath);
        removeJournal(storePath);
        return;
    }
    util::logLine(
        platform::formatString(QStringLiteral("Rolling back the interrupted upgrade of %@"), storePath));
    rollBackJournal(storePath);
    removeStoreFiles(storePath);
    QFile::remove(oldPath + QStringLiteral("-wal"));
    QFile::remove(oldPath + QStringLiteral("-shm"));
    platform::Error error;
    if (renamePath(oldPath, storePath, &error))
        removeJournal(storePath);
    else
        util::logLine(platform::formatString(QStringLiteral("Unable to move %@ to %@"), oldPath, storePath));
}

bool CVLibraryUpgrade::appendToJournal(const QVariantMap& entry)
{
    QFile journal(QDir(journalFolderPath(m_storePath)).filePath(JournalFileName));
    if (!journal.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // One JSON object per line. Compact output escapes line breaks inside strings, so a newline
    // byte only ever separates entries.
    const QByteArray line
        = QJsonDocument(QJsonObject::fromVariantMap(entry)).toJson(QJsonDocument::Compact) + '\n';
    // Written through to the kernel before the change it describes, so a killed process leaves it behind.
    return journal.write(line) == line.size() && journal.flush();
}

bool CVLibraryUpgrade::moveItem(
    const QString& sourcePath, const QString& destinationPath, platform::Error* error)
{
    // A rollback skips paths outside the library folder, so a move it could not undo is refused
    // here.
    if (!HSExtensions::isPathInsideFolder(sourcePath, m_libraryFolder)
        || !HSExtensions::isPathInsideFolder(destinationPath, m_libraryFolder)) {
        platform::setError(error,
            platform::StoreError::make(platform::StoreError::Migration,
                QStringLiteral("The file lies outside the library folder.")));
        return false;
    }
    // The entry comes before the move. If the move then fails, the entry is harmless, because the
    // rollback moves back only when the destination exists and the source does not.
    if (!appendToJournal({ { QStringLiteral("op"), QStringLiteral("move") },
            { QStringLiteral("from"), sourcePath }, { QStringLiteral("to"), destinationPath } })) {
        platform::setError(error,
            platform::StoreError::make(
                platform::StoreError::Migration, QStringLiteral("The upgrade could not keep its journal.")));
        return false;
    }
    return platform::FileManager::defaultManager().moveItem(sourcePath, destinationPath, error);
}

// To be called before a file is written; on false the write could not be undone. A path not yet in
// use is recorded as "create", an existing one is copied into the journal folder and recorded as
// "replace".
bool CVLibraryUpgrade::willWriteFile(const QString& path)
{
    if (!HSExtensions::isPathInsideFolder(path, m_libraryFolder))
        return false;
    if (!exists(path))
        return appendToJournal(
            { { QStringLiteral("op"), QStringLiteral("create") }, { QStringLiteral("path"), path } });
    // Each call takes a new number, so a file written twice has two copies. Undone newest first,
    // the earliest copy is put back last and its content stands.
    const QString saved = QString::number(++m_savedFiles);
    const QString savedPath = QDir(journalFolderPath(m_storePath)).filePath(saved);
    QFile::remove(savedPath);
    if (!platform::FileManager::defaultManager().copyItem(path, savedPath))
        return false;
    // Recorded only once the copy is complete, so a "replace" entry never names a partial one.
    return appendToJournal({ { QStringLiteral("op"), QStringLiteral("replace") },
        { QStringLiteral("path"), path }, { QStringLiteral("saved"), saved } });
}

void CVLibraryUpgrade::rollBackJournal(const QString& storePath)
{
    const QString folder = journalFolderPath(storePath);
    const QString libraryFolder = QFileInfo(storePath).absolutePath();
    QFile journal(QDir(folder).filePath(JournalFileName));
    // No journal means no file change was recorded, so there is nothing to undo.
    if (!journal.open(QIODevice::ReadOnly))
        return;
    QList<QVariantMap> entries;
    for (const QByteArray& line : journal.readAll().split('\n')) {
        const QJsonDocument document = QJsonDocument::fromJson(line);
        // A line cut short by a killed process does not parse and is skipped; its change had not
        // been made yet. Prepending reverses the order, which matters: after "move X to Y" and
        // "create X", the new X must go before Y can return to X.
        if (document.isObject())
            entries.prepend(document.object().toVariantMap());
    }
    // Newest first; only paths inside the library folder are touched, whatever the journal says.
    const auto inside = [&](const QString& path) {
        return !path.isEmpty() && HSExtensions::isPathInsideFolder(path, libraryFolder);
    };
    platform::FileManager& files = platform::FileManager::defaultManager();
    for (const QVariantMap& entry : entries) {
        const QString op = entry.value(QStringLiteral("op")).toString();
        if (op == QLatin1String("move")) {
            const QString from = entry.value(QStringLiteral("from")).toString();
            const QString to = entry.value(QStringLiteral("to")).toString();
            // Skips a move that never happened or was already undone, so the journal can be
            // replayed after an interrupted rollback.
            if (inside(from) && inside(to) && exists(to) && !exists(from) && !files.moveItem(to, from))
                util::logLine(
                    platform::formatString(QStringLiteral("Unable to move %@ back to %@"), to, from));
        } else if (op == QLatin1String("create")) {
            const QString path = entry.value(QStringLiteral("path")).toString();
            if (inside(path) && exists(path))
                files.removeItem(path);
        } else if (op == QLatin1String("replace")) {
            const QString path = entry.value(QStringLiteral("path")).toString();
            // Only the last path component is used, so the copy is looked for in the journal
            // folder alone: "../a/7" becomes "7".
            const QString saved = QDir(folder).filePath(
                QFileInfo(entry.value(QStringLiteral("saved")).toString()).fileName());
            // A missing copy means an earlier replay has already put it back, so the file at path
            // is left alone.
            if (inside(path) && QFileInfo(saved).isFile()) {
                if (exists(path))
                    files.removeItem(path);
                if (!files.moveItem(saved, path))
                    util::logLine(platform::formatString(QStringLiteral("Unable to put back %@"), path));
            }
        }
    }
}

void CVLibraryUpgrade::removeJournal(const QString& storePath)
{
    // The saved copies go with the journal, so this may run only when no rollback can need them
    // any more: before an upgrade begins, after a commit or after a completed rollback.
    QDir(journalFolderPath(storePath)).removeRecursively();
}
