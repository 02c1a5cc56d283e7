// Damage and backups of CVLibraryManager: the backups of the store, and what happens when its file is found
// damaged (restoring the newest good backup, or recovering what can be read into a new store).

#include "model/CVLibraryManager.h"

#include "model/CVApplicationServices.h"
#include "model/CVApplicationTerminator.h"
#include "model/CVSyncService.h"
#include "platform/core/Clock.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/MainThread.h"
#include "platform/core/PropertyList.h"
#include "platform/core/Timer.h"
#include "platform/data/FileManager.h"
#include "platform/store/SqliteDatabase.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace {

// Copies the library store into a backup folder, tracks the copies in a property list, and swaps
// in a checked backup or a newly recovered store when the open one proves damaged. A damage report
// goes from scheduleDamageHandling through a timer to libraryDamageFound, which stops pending
// writes, asks the user, releases the store and only then repairs it. Both repairs first secure a
// usable replacement, then move the damaged file aside and remember its place in
// m_damagedStoreKeptAt. Once m_damaged is set, no further backup is made.
QString damageText(const char* text)
{
    return platform::localizedString(QString::fromUtf8(text));
}

// Reader and writer of the list share these keys, so they are its file format: with this one
// changed, entries written earlier would yield an empty name and be skipped by listedBackups.
const QString BackupFileKey = QStringLiteral("File");
const QString BackupDateKey = QStringLiteral("Date");
// SQLite finds the log and shared memory file by appending these suffixes to the full database
// file name. The log can hold committed changes the main file lacks, so it has to follow a moved
// store; left behind, it would lie beside whatever store takes the old name.
const QStringList StoreSidecarSuffixes{QStringLiteral("-wal"), QStringLiteral("-shm")};

QString storeBaseName(const QString& storePath)
{
    return HSExtensions::stringByDeletingPathExtension(QFileInfo(storePath).fileName());
}

// Short formats can contain slashes or colons and usually leave out the seconds. A caller that
// builds a file name from this has to sanitize it and make it unique, as makeBackup does.
QString shortDateAndTime(const QDateTime& date)
{
    const QLocale locale;
    const QDateTime local = date.toLocalTime();
    return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') + locale.toString(local.time(), QLocale::ShortFormat);
}

} // namespace

// -- Backups

QString CVLibraryManager::backupsListPath() const
{
    const QString folder = backupFolderPath();
    // An empty path means there is no backup folder; listedBackups then returns an empty list.
    return folder.isEmpty() ? QString() : QDir(folder).filePath(BackupsListName);
}

// Returns what the list records, including entries whose file has since gone; backups() filters
// those out.
QList<CVLibraryManager::Backup> CVLibraryManager::listedBackups() const
{
    QList<Backup> listed;
    const QString listPath = backupsListPath();
    if (listPath.isEmpty() || !QFileInfo::exists(listPath))
        return listed;
    // The list holds bare file names that are resolved against its own folder, so the entries stay
    // valid when the whole folder moves.
    const QString folder = QFileInfo(listPath).path();
    for (const QVariant& entry : platform::PropertyList::fromFile(listPath, nullptr, nullptr, 1 << 20).toList()) {
        const QVariantMap record = entry.toMap();
        const QString name = record.value(BackupFileKey).toString();
        // One name inside the backup folder, whatever the list says.
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        // A missing or unreadable date gives an invalid QDateTime and the entry still stays;
        // makeDailyBackup tests for that case.
        listed.append({QDir(folder).filePath(name), record.value(BackupDateKey).toDateTime()});
    }
    // Newest first is relied on elsewhere: makeDailyBackup looks at the first entry,
    // newestGoodBackup stops at the first that passes, and makeBackup drops entries from the end.
    // Equal dates keep their order in the file.
    std::stable_sort(listed.begin(), listed.end(), [](const Backup& a, const Backup& b) { return a.date > b.date; });
    return listed;
}

// Replaces the whole list with the one passed in, so a caller has to start from listedBackups() to
// keep the earlier entries.
bool CVLibraryManager::writeBackupsList(const QList<Backup>& list) const
{
    QVariantList entries;
    for (const Backup& backup : list)
        entries.append(QVariantMap{{BackupFileKey, QFileInfo(backup.path).fileName()}, {BackupDateKey, backup.date}});
    platform::Error error;
    if (!platform::PropertyList::writeToFile(entries, backupsListPath(), platform::PropertyListFormat::Xml, true, &error)) {
        util::logLine(platform::formatString(QStringLiteral("Unable to write the list of backups %@: %@"), backupsListPath(),
                                             error.localizedDescription()));
        return false;
    }
    return true;
}

// Keeps the newest-first order and leaves the list file untouched: a backup deleted by hand is no
// longer offered, though its entry remains until makeBackup drops it.
QList<CVLibraryManager::Backup> CVLibraryManager::backups() const
{
    QList<Backup> existing;
    for (const Backup& backup : listedBackups())
        if (QFileInfo(backup.path).isFile())
            existing.append(backup);
    return existing;
}

bool CVLibraryManager::makeBackup(platform::Error* error)
{
    const QString storePath = libraryFilename();
    const QString folder = backupFolderPath();
    // A copy of a damaged store would take one of the KeptBackupCount places and could push out an
    // older, good backup.
    if (storePath.isEmpty() || folder.isEmpty() || m_damaged) {
        platform::setError(error, platform::Error::make(CVLibraryManagerErrorDomain, CVLibrarySaveErrorCode,
                                                        damageText("The library could not be backed up.")));
        return false;
    }
    // The extension is added after sanitizing so that its dot is kept, and the finished name is
    // then made unique, so a second backup in the same minute does not land on the first.
    const QString name = HSExtensions::makeFilenameUniqueInDirectory(
        HSExtensions::stringSanitizedForFileName(storeBaseName(storePath) + QLatin1Char(' ') + shortDateAndTime(platform::Clock::current().now()))
            + QLatin1Char('.') + CVLibraryFileType,
        folder);
    const QString path = QDir(folder).filePath(name);
    // The open store is copied through its own connection (consistent while others write); a closed one
    // from its file.
    bool copied = false;
    // No coordinator, or one without stores, counts as a closed library.
    const auto coordinator = openPersistentStoreCoordinator();
    const QList<platform::PersistentStore*> stores = coordinator ? coordinator->persistentStores() : QList<platform::PersistentStore*>();
    if (!stores.isEmpty())
        copied = coordinator->copyPersistentStore(stores.first(), path, error);
    else
        copied = platform::SqliteDatabase::backupFile(storePath, path, error);
    if (!copied) {
        util::logLine(platform::formatString(QStringLiteral("Unable to back up the library %@ to %@"), storePath, path));
        return false;
    }
    // The unfiltered list is used, so entries whose file is gone count towards the limit too and
    // leave as they age.
    QList<Backup> list = listedBackups();
    list.prepend({path, platform::Clock::current().now()});
    // The new entry normally stays in front; it moves back only if an existing one has a later
    // date, for example after the clock was set back.
    std::stable_sort(list.begin(), list.end(), [](const Backup& a, const Backup& b) { return a.date > b.date; });
    // Only files of the list go, never anything else the folder holds.
    while (list.size() > KeptBackupCount) {
        // The last entry is the oldest. It leaves the list even when its file is missing or the
        // path test fails; the file is deleted only if both tests pass.
        const Backup old = list.takeLast();
        if (QFileInfo(old.path).isFile() && isPathInsideLibraryFolder(old.path))
            platform::FileManager::defaultManager().removeItem(old.path, nullptr);
    }
    // Written after the deletions: if the program stops in between, the list names files that no
    // longer exist, which backups() ignores.
    writeBackupsList(list);
    util::logLine(platform::formatString(QStringLiteral("Backed up the library to %@"), path));
    return true;
}

void CVLibraryManager::makeDailyBackup()
{
    const auto coordinator = openPersistentStoreCoordinator();
    // Only a store known to be sound is copied: the check after opening has to have passed (or the full
    // check at opening run), and nothing may have found damage since.
    if (!coordinator || m_damaged || coordinator->isDamaged() || coordinator->isCheckingIntegrity())
        return;
    // Only backups whose file exists count, so deleting the newest by hand makes the next older
    // one decide whether a new one is due.
    const QList<Backup> existing = backups();
    const QDateTime now = platform::Clock::current().now();
    // A date in the future gives a negative difference, which is below the interval too: a backup
    // dated 100 seconds ahead yields -100. The extra comparison with now keeps such a date from
    // holding off backups until the clock catches up.
    if (!existing.isEmpty() && existing.first().date.isValid() && existing.first().date.secsTo(now) < BackupIntervalSeconds
        && existing.first().date <= now)
        return;
    makeBackup(nullptr);
}

// Runs the full check from the newest backup to the oldest and stops at the first that passes.
// askAboutDamage and restoreNewestBackup each call it, so a backup that became unusable while the
// question was open is passed over at the restore.
std::optional<CVLibraryManager::Backup> CVLibraryManager::newestGoodBackup() const
{
    for (const Backup& backup : backups()) {
        platform::Error error;
        if (platform::SqliteDatabase::checkFile(backup.path, platform::SqliteDatabase::Check::Full, &error))
            return backup;
        util::logLine(platform::formatString(QStringLiteral("The backup %@ cannot be used: %@"), backup.path, error.localizedFailureReason()));
    }
    return std::nullopt;
}

// -- Damaged stores

QString CVLibraryManager::moveDamagedStoreAside(platform::Error* error)
{
    const QString storePath = libraryFilename();
    const QString folder = backupFolderPath();
    // A fixed format independent of the locale, with dots in the time (14.03.09) because colons
    // are not allowed in file names everywhere.
    const QString stamp = platform::Clock::current().now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    const QString name = HSExtensions::makeFilenameUniqueInDirectory(
        HSExtensions::stringSanitizedForFileName(storeBaseName(storePath) + QStringLiteral(" damaged ") + stamp) + QLatin1Char('.')
            + CVLibraryFileType,
        folder);
    const QString aside = QDir(folder).filePath(name);
    platform::FileManager& files = platform::FileManager::defaultManager();
    // The main file moves first; if that fails, the log stays beside it, and the empty result
    // tells both repairs to stop.
    if (!files.moveItem(storePath, aside, error))
        return QString();
    // Its log goes with it, so the pair stays readable as it was.
    for (const QString& suffix : StoreSidecarSuffixes)
        if (QFileInfo::exists(storePath + suffix))
            files.moveItem(storePath + suffix, aside + suffix, nullptr);
    util::logLine(platform::formatString(QStringLiteral("The damaged library file %@ was kept at %@"), storePath, aside));
    return aside;
}

bool CVLibraryManager::restoreNewestBackup(platform::Error* error)
{
    // The backup is chosen before the store is touched, so without a usable one the damaged file
    // stays where it is.
    const std::optional<Backup> backup = newestGoodBackup();
    if (!backup) {
        platform::setError(error, platform::Error::make(CVLibraryManagerErrorDomain, CVLibrarySaveErrorCode,
                                                        damageText("The library could not be restored."),
                                                        damageText("There is no backup of the library that can be used.")));
        return false;
    }
    const QString storePath = libraryFilename();
    platform::Error failure;
    const QString aside = moveDamagedStoreAside(&failure);
    if (aside.isEmpty()) {
        platform::setError(error, platform::Error::make(CVLibraryManagerErrorDomain, CVLibrarySaveErrorCode,
                                                        damageText("The library could not be restored."), failure.localizedDescription()));
        return false;
    }
    // The backup is copied, not moved, and so remains in the list for another restore. If the copy
    // fails, the damaged file and its sidecars are moved back to their old names.
    if (!platform::SqliteDatabase::backupFile(backup->path, storePath, &failure)) {
        platform::FileManager::defaultManager().moveItem(aside, storePath, nullptr);
        for (const QString& suffix : StoreSidecarSuffixes)
            if (QFileInfo::exists(aside + suffix))
                platform::FileManager::defaultManager().moveItem(aside + suffix, storePath + suffix, nullptr);
        platform::setError(error, platform::Error::make(CVLibraryManagerErrorDomain, CVLibrarySaveErrorCode,
                                                        damageText("The library could not be restored."), failure.localizedFailureReason()));
        return false;
    }
    m_damagedStoreKeptAt = aside;
    util::logLine(platform::formatString(QStringLiteral("The library %@ was restored from the backup %@"), storePath, backup->path));
    return true;
}

// Builds the new store beside the damaged one and swaps the two only once it is finished. The two
// result pointers may be null and are written only on success.
bool CVLibraryManager::recoverDamagedStore(qint64* rowsRecovered, bool* complete, platform::Error* error)
{
    const QString storePath = libraryFilename();
    // Wraps the cause in the library's own error, preferring its failure reason to its
    // description, and returns false so that callers can return its result directly.
    const auto failed = [&](const platform::Error& underlying) {
        platform::Error failure = platform::Error::make(CVLibraryManagerErrorDomain, CVLibrarySaveErrorCode,
                                                        damageText("The library could not be recovered."),
                                                        underlying.localizedFailureReason().isEmpty() ? underlying.localizedDescription()
                                                                                                     : underlying.localizedFailureReason());
        platform::setError(error, failure);
        return false;
    };
    platform::Error failure;
    const auto model = managedObjectModel(&failure);
    if (!model)
        return failed(failure);
    const QString recovered = storePath + QStringLiteral(".recovered");
    // Remains of an interrupted attempt are removed first; an old log under this name would
    // otherwise be paired with the new file.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(recovered + suffix);
    platform::PersistentStoreCoordinator::RecoveryResult result;
    // Reads the damaged file at its usual path, so this has to come before the file is moved
    // aside; a failure here leaves it in place.
    if (!platform::PersistentStoreCoordinator::recoverStore(model, storePath, recovered, &result, &failure))
        return failed(failure);
    const QString aside = moveDamagedStoreAside(&failure);
    if (aside.isEmpty()) {
        QFile::remove(recovered);
        return failed(failure);
    }
    if (!platform::FileManager::defaultManager().moveItem(recovered, storePath, &failure)) {
        platform::FileManager::defaultManager().moveItem(aside, storePath, nullptr);
        QFile::remove(recovered);
        return failed(failure);
    }
    m_damagedStoreKeptAt = aside;
    if (rowsRecovered)
        *rowsRecovered = result.rowsRecovered;
    if (complete)
        *complete = result.complete;
    util::logLine(platform::formatString(QStringLiteral("The library %@ was recovered from its damaged file: %lld records read%@"), storePath,
                                         result.rowsRecovered, result.complete ? QString() : QStringLiteral(", parts of it unreadable")));
    return true;
}

CVLibraryManager::DamageAnswer CVLibraryManager::askAboutDamage(const QString& messageText, const QString& problem,
                                                                const QString& declineTitle)
{
    // The full check runs before the question, so restoring is offered only when a backup has just
    // passed it.
    const std::optional<Backup> backup = newestGoodBackup();
    QString offer;
    QStringList buttons;
    if (backup) {
        offer = platform::formatString(damageText("Corvale can put the backup of the library made %@ in its place, or recover what can "
                                                  "still be read of it into a new library file. The damaged file is kept in the "
                                                  "library's Support folder either way."),
                                       shortDateAndTime(backup->date));
        buttons << damageText("Restore Backup");
    } else {
        offer = damageText("There is no backup of the library. Corvale can recover what can still be read of it into a new library "
                           "file; the damaged file is kept in the library's Support folder.");
    }
    buttons << damageText("Recover") << declineTitle;
    const int answer = runModalAlert({messageText, problem.isEmpty() ? offer : problem + QStringLiteral("\n\n") + offer, buttons});
    // Answers count up from this value in button order. With a backup, first is Restore, first + 1
    // Recover and first + 2 the decline button; without one, Recover moves up to first. Any other
    // value counts as declining.
    const int first = CVAlertPresenter::FirstButtonReturn;
    if (backup && answer == first)
        return DamageAnswer::RestoreBackup;
    if (answer == first + (backup ? 1 : 0))
        return DamageAnswer::Recover;
    return DamageAnswer::Decline;
}

// Carries out the answer and shows its own errors, so the caller needs only the result: true means
// a replacement store is in place. The library has to be closed first, because its file is moved.
bool CVLibraryManager::repairDamagedStore(DamageAnswer answer)
{
    platform::Error error;
    if (answer == DamageAnswer::RestoreBackup) {
        if (restoreNewestBackup(&error))
            return true;
        presentError(error);
        return false;
    }
    if (answer == DamageAnswer::Recover) {
        qint64 rows = 0;
        bool complete = true;
        if (!recoverDamagedStore(&rows, &complete, &error)) {
            presentError(error);
            return false;
        }
        const QString what = complete
                                 ? damageText("Everything the library file held could be read.")
                                 : platform::formatString(damageText("%lld records could be read; what lay in the damaged parts of the file could not."), rows);
        runModalAlert({damageText("The library was recovered."),
                       what + QStringLiteral("\n\n") + platform::formatString(damageText("The damaged file was kept at %@."), m_damagedStoreKeptAt),
                       {damageText("OK")}});
        return true;
    }
    return false;
}

// The coordinator pointer serves only as an identity: libraryDamageFound compares it with the open
// one and never dereferences it, so a report that outlives its store does no harm.
void CVLibraryManager::scheduleDamageHandling(const platform::Error& error, const platform::PersistentStoreCoordinator* coordinator)
{
    // From any thread: the question waits for the event loop itself (a timer), never for a wait of the main
    // thread inside a save or a close, whose context it lets go.
    platform::MainThread::performLater(
        [this, error, coordinator] {
            // Several reports before the timer fires become one question, with the latest error.
            if (m_damageTimer)
                m_damageTimer->invalidate();
            m_damageTimer = platform::Timer::scheduledTimer(0, false, [this, error, coordinator](platform::Timer&) {
                libraryDamageFound(error, coordinator);
            });
        },
        this);
}

void CVLibraryManager::libraryDamageFound(const platform::Error& error, const platform::PersistentStoreCoordinator* coordinator)
{
    // Drops repeated reports and those about a store that is no longer the open one.
    if (m_damageHandled || !coordinator || openPersistentStoreCoordinator().get() != coordinator)
        return;
    // Both flags are set before the modal question, so a report arriving while it is open ends at
    // the test above, and makeBackup refuses from here on.
    m_damageHandled = true;
    m_damaged = true;
    if (m_saveTimer) {
        m_saveTimer->invalidate();
        m_saveTimer.reset();
    }
    CVSyncService::shared().cancelSync();
    const QString problem = error.localizedFailureReason().isEmpty() ? error.localizedDescription() : error.localizedFailureReason();
    util::logLine(platform::formatString(QStringLiteral("The library %@ is damaged (%@): nothing more is written to it."), libraryFilename(), problem));
    // The answer is only collected here; it is carried out after the store has been released.
    const DamageAnswer answer = askAboutDamage(
        platform::formatString(damageText("The library \"%@\" is damaged."), libraryDisplayName()),
        damageText("Corvale found damage in the library file and writes nothing more to it, so that no more of it is lost. Changes "
                   "made since the library was last saved cannot be kept."),
        damageText("Quit"));
    // The store closes without a write; the window may still show the objects until the program ends or
    // the library opens again.
    cancelBackgroundWork();
    // Has to come before the repair: an open SQLite connection could go on using the file after it
    // was renamed.
    releaseContextAndCoordinatorKeepingObjects();
    m_closedAfterDamage = true;
    const QString path = libraryFilename();
    // A declined question skips the repair, and a failed repair ends like a declined one, with the
    // request to quit below.
    const bool repaired = answer != DamageAnswer::Decline && repairDamagedStore(answer);
    // Found while the library loads: the load goes on with the store put in place.
    if (repaired && m_loading) {
        m_repairedDuringLoad = true;
        return;
    }
    if (repaired && m_applicationServices) {
        // Reopening waits until this call has returned. The services are tested again because they
        // may be gone by then, and a failed reopening ends the program.
        platform::MainThread::performLater(
            [this, path] {
                if (!m_applicationServices || !m_applicationServices->reopenLibrary(path)) {
                    if (m_terminator)
                        m_terminator->requestTermination();
                }
            },
            this);
        return;
    }
    // Reached when the user declines, when the repair fails, or when a repair outside a load has
    // no application services to reopen the library.
    if (m_terminator)
        m_terminator->requestTermination();
}
