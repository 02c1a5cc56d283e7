#include "model/CVApplicationServices.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "platform/core/Clock.h"
#include "platform/core/ManualClock.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/SqliteDatabase.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <sqlite3.h>
#include <sys/mount.h>

namespace {

// Opens a restored library again as the application's library switch does.
class ReopeningApplication : public CVApplicationServices {
public:
    // Reports no crash, so the test of an unclean shutdown rests on the lock file it leaves and
    // not on this answer.
    bool appDidCrashLastTime() const override { return false; }
    bool reopenLibrary(const QString& path) override
    {
        // Counted before the attempt, so a refused reopen is seen as well. The number alone
        // therefore does not mean that a library is open, and waiting tests also ask for
        // manager.library().
        ++reopenRequests;
        // The steps run left to right and stop at the first failure: without a manager, or when
        // the close is refused, the load is not tried and the caller gets false.
        return manager && manager->saveAndCloseLibrary() && manager->loadLibraryAtPath(path);
    }
    CVLibraryManager* manager = nullptr;
    int reopenRequests = 0;
};

QByteArray digestOf(const QString& path)
{
    // Hashes the whole content, so equal digests mean that the store is the same byte for byte,
    // and a failed comparison prints a short value instead of a library.
    return QCryptographicHash::hash(test::readFile(path), QCryptographicHash::Sha256);
}

// Together with the long names given in makeLibrary, enough rows to spread the items over many
// pages: names of at least 107 characters make over 128,000 characters, more than 31 pages of 4096
// bytes. damageLibrary insists on more than 10 leaf pages.
constexpr int LibraryItemCount = 1200;
// Must equal the page size the store is written with, because page numbers are turned into byte
// offsets with it.
constexpr qsizetype LibraryPageSize = 4096;

// GarbageInTheMiddle and ZeroedTail leave the first page alone, so the store still opens and only
// a check of its pages finds them. The other four make loadLibraryAtPath fail at once. A new kind
// belongs in the table of the group it falls into.
enum class LibraryDamage { GarbageInTheMiddle, ZeroedTail, Truncated, BadHeader, TextFile, Empty };

// Asks SQLite itself where the item rows lie, through the dbstat virtual table, which exists only
// in SQLite builds that enable it. When the file does not open or the statement is not valid, the
// list stays empty and the assertion in damageLibrary stops the test there.
QList<qint64> leafPagesOfItems(const QString& path)
{
    QList<qint64> pages;
    platform::SqliteDatabase db;
    // Read-only, so that looking up the pages does not alter the file about to be damaged.
    if (!db.open(path, platform::SqliteDatabase::OpenMode::ReadOnly))
        return pages;
    // Sorted by page number, because damageLibrary takes the middle entry and relies on the last
    // one being the highest page.
    platform::SqliteStatement statement =
        db.prepare(QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'Z_Item' AND pagetype = 'leaf' ORDER BY pageno"));
    while (statement.isValid() && statement.step() == SQLITE_ROW)
        pages << statement.int64(0);
    return pages;
}

// Rewrites a closed store in place. The file has to be sound when this is called, since the leaf
// pages are looked up through SQLite before a byte is changed; a second call on a file already
// damaged would find no usable page list. It returns void because the fatal assertion needs a
// function without a result.
void damageLibrary(const QString& path, LibraryDamage kind)
{
    QByteArray bytes = test::readFile(path);
    const QList<qint64> leaves = leafPagesOfItems(path);
    // With more than 10 leaves, one ruined page costs only a small part of the items, which the
    // recovery test counts on when it expects over half of them back.
    ASSERT_GT(leaves.size(), 10);
    switch (kind) {
    case LibraryDamage::GarbageInTheMiddle: {
        // SQLite numbers pages from 1, so page 5 starts at byte (5 - 1) * 4096 = 16384. Exactly
        // one leaf is overwritten, and the pages around it stay readable.
        const qsizetype start = (leaves.at(leaves.size() / 2) - 1) * LibraryPageSize;
        quint32 noise = 777;
        for (qsizetype i = start; i < start + LibraryPageSize; ++i) {
            // A fixed seed and unsigned arithmetic that wraps at 32 bits give the same noise on
            // every run. From 777 the first value is 2732865806; shifted right by 16 that is
            // 41700, whose low byte, 228, is the first one written.
            noise = noise * 1103515245u + 12345u;
            bytes[i] = char(noise >> 16);
        }
        break;
    }
    case LibraryDamage::ZeroedTail:
        // Starts one page before the last item leaf: with leaf 90 the offset is 88 * 4096, the
        // start of page 89, so pages 89, 90 and whatever follows become zero while the length of
        // the file stays the same.
        for (qsizetype i = (leaves.last() - 2) * LibraryPageSize; i < bytes.size(); ++i)
            bytes[i] = 0;
        break;
    case LibraryDamage::Truncated:
        // The first page survives, but the file is now shorter than the page count its header
        // records.
        bytes.truncate(bytes.size() / 2);
        break;
    case LibraryDamage::BadHeader:
        // The first 16 bytes of an SQLite database are its signature. Without it SQLite refuses
        // the file, although all the pages behind it are intact.
        bytes.replace(0, 16, QByteArray(16, '#'));
        break;
    case LibraryDamage::TextFile:
        bytes = "This is not a library.\n";
        break;
    case LibraryDamage::Empty:
        bytes.clear();
        break;
    }
    test::writeFile(path, bytes);
}

class DamagedLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = test::makeTemporaryFolder();
        // The backups and the remembered library location outlive a manager, so both are removed
        // first; otherwise a test could be offered a backup that an earlier one made.
        QDir(CVLibraryManager::sharedManager().librariesPath()).removeRecursively();
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVLibraryManager::CVLastLibraryLocationKey);
        application.manager = &manager;
        manager.setAlertPresenter(&presenter);
        manager.setApplicationTerminator(&terminator);
        manager.setApplicationServices(&application);
        // The folder is not made here; the first load in makeLibrary creates the library at this
        // path. The base name, Archive, is also the name the damage alert quotes and the one the
        // lock file beside it carries.
        store = root + QStringLiteral("/Archive/Archive.cvlibrary");
    }
    void TearDown() override
    {
        // The fixture's members are destroyed after this, so the global clock must stop pointing
        // at the manual one before it goes.
        platform::Clock::setCurrent(nullptr);
        QDir(CVLibraryManager::sharedManager().librariesPath()).removeRecursively();
    }

    // A library of named items, closed cleanly (which leaves a backup of it).
    void makeLibrary()
    {
        ASSERT_TRUE(manager.loadLibraryAtPath(store));
        platform::ManagedObjectContext* context = manager.managedObjectContext();
        for (int i = 0; i < LibraryItemCount; ++i) {
            auto* item = dynamic_cast<CVItem*>(context->insertNewObjectForEntityForName(QStringLiteral("Item")));
            ASSERT_TRUE(item);
            // The padding makes each row long, which spreads the items over enough leaf pages for
            // damageLibrary.
            item->setPrimitiveValueForKey(QString(QStringLiteral("Item %1 ").arg(i) + QString(100, QLatin1Char('x'))), QStringLiteral("name"));
            manager.library()->libraryGroup()->addItemsObject(item);
        }
        ASSERT_TRUE(manager.saveLibrary());
        // Counted from the saved library instead of taken from LibraryItemCount, so later
        // comparisons hold for whatever the store really contains.
        createdCount = itemCount();
        ASSERT_TRUE(manager.saveAndCloseLibrary());
        // Drops anything shown while building, so that a test sees only the alerts its own damage
        // causes.
        presenter.alerts.clear();
    }
    int itemCount()
    {
        // With no open context the result is -1, which cannot be mistaken for an open library
        // without items.
        platform::ManagedObjectContext* context = manager.openManagedObjectContext();
        return context ? context->countForFetchRequest(platform::FetchRequest(QStringLiteral("Item"))) : -1;
    }
    bool alertShown(const QString& message) const
    {
        return std::any_of(presenter.alerts.begin(), presenter.alerts.end(),
                           [&](const CVAlertPresenter::Alert& alert) { return alert.messageText == message; });
    }
    // The pointer goes into the presenter's list, so it is good only until that list is cleared or
    // another alert is added. Null means no such alert was shown.
    const CVAlertPresenter::Alert* alertNamed(const QString& message) const
    {
        for (const CVAlertPresenter::Alert& alert : presenter.alerts)
            if (alert.messageText == message)
                return &alert;
        return nullptr;
    }
    // Without a backup the damage alert loses its "Restore Backup" button and the others move up:
    // "Recover" becomes the first answer and "Quit" the second.
    void removeBackups()
    {
        for (const CVLibraryManager::Backup& backup : manager.backups())
            QFile::remove(backup.path);
    }

    QString root;
    QString store;
    // The number of items a complete restore must bring back.
    int createdCount = 0;
    // Outlives the manager, whose timers may run on it.
    std::unique_ptr<platform::ManualClock> clock;
    // These three are declared before the manager, which holds pointers to them, and so are
    // destroyed after it.
    ScriptedAlertPresenter presenter;
    RecordingTerminator terminator;
    ReopeningApplication application;
    CVLibraryManager manager;
};

// The two messages tell the moments apart: this one names a library found damaged once its store
// has opened, the next one a load that was refused.
const QString damagedMessage = QStringLiteral("The library \"Archive\" is damaged.");
const QString unableMessage = QStringLiteral("Unable to load the library.");

const struct OpenDamageCase {
    const char* name;
    LibraryDamage kind;
} foundAfterOpening[] = {{"garbage in the middle", LibraryDamage::GarbageInTheMiddle}, {"zeroed tail", LibraryDamage::ZeroedTail}};

} // namespace

TEST_F(DamagedLibraryTest, DamageFoundOnceTheLibraryIsOpenStopsEverySaveAsksAndLeavesTheFileAsItWas)
{
    for (const OpenDamageCase& row : foundAfterOpening) {
        SCOPED_TRACE(row.name);
        QDir(root).removeRecursively();
        makeLibrary();
        removeBackups();
        damageLibrary(store, row.kind);
        const QByteArray damaged = digestOf(store);
        // Reset for each row, so that the single request expected below belongs to this kind of
        // damage.
        terminator.requests = 0;
        presenter.answers = {CVAlertPresenter::FirstButtonReturn + 1}; // "Quit" (no backup: "Recover", "Quit")
        // The store opens (its header and metadata are sound); the check beside it finds the damage.
        manager.loadLibraryAtPath(store);
        // The check runs beside the open library, so the alert appears only while the event loop
        // turns; the result of the load says nothing about the damage.
        ASSERT_TRUE(test::runUntil([&] { return alertShown(damagedMessage); }, 30000));
        const CVAlertPresenter::Alert* alert = alertNamed(damagedMessage);
        EXPECT_EQ(alert->buttons, (QStringList{QStringLiteral("Recover"), QStringLiteral("Quit")}));
        EXPECT_TRUE(manager.libraryIsDamaged());
        EXPECT_FALSE(manager.saveLibrary());
        EXPECT_EQ(terminator.requests, 1);
        EXPECT_EQ(digestOf(store), damaged) << "nothing was written to the damaged file";
        // SQLite in write-ahead mode puts new pages into this log first, so an unchanged digest of
        // the main file alone would not prove that no save got through.
        EXPECT_FALSE(QFile::exists(store + QStringLiteral("-wal")));
        // Told once, however many saves were refused.
        EXPECT_EQ(std::count_if(presenter.alerts.begin(), presenter.alerts.end(),
                                [](const CVAlertPresenter::Alert& shown) { return shown.messageText == damagedMessage; }),
                  1);
        presenter.alerts.clear();
    }
}

TEST_F(DamagedLibraryTest, RestoringTheBackupAfterDamageWasFoundOpensTheLibraryAgainWithItsItemsAndKeepsTheDamagedFile)
{
    makeLibrary();
    ASSERT_EQ(manager.backups().size(), 1) << "a clean close made a backup";
    // Only the store is damaged. Its backup lies in the backup folder and stays sound.
    damageLibrary(store, LibraryDamage::GarbageInTheMiddle);
    const QByteArray damaged = digestOf(store);
    presenter.answers = {CVAlertPresenter::FirstButtonReturn}; // "Restore Backup"
    manager.loadLibraryAtPath(store);
    // Both conditions are needed: the request is counted before the old library closes and the
    // restored one loads.
    ASSERT_TRUE(test::runUntil([&] { return application.reopenRequests == 1 && manager.library(); }, 30000));
    const CVAlertPresenter::Alert* alert = alertNamed(damagedMessage);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->buttons, (QStringList{QStringLiteral("Restore Backup"), QStringLiteral("Recover"), QStringLiteral("Quit")}));
    EXPECT_EQ(terminator.requests, 0);
    EXPECT_EQ(itemCount(), createdCount);
    EXPECT_FALSE(manager.libraryIsDamaged());
    ASSERT_FALSE(manager.damagedStoreKeptAt().isEmpty());
    // The restored copy now has the store's old path, so the damaged bytes are looked for at the
    // place the manager reports.
    EXPECT_EQ(digestOf(manager.damagedStoreKeptAt()), damaged);
    EXPECT_TRUE(manager.damagedStoreKeptAt().startsWith(manager.backupFolderPath()));
    EXPECT_TRUE(manager.saveLibrary());
}

TEST_F(DamagedLibraryTest, RecoveringAfterDamageWasFoundKeepsWhatReadsAndSaysHowMuch)
{
    makeLibrary();
    // Makes "Recover" the first button, which the first answer below relies on.
    removeBackups();
    damageLibrary(store, LibraryDamage::GarbageInTheMiddle);
    presenter.answers = {CVAlertPresenter::FirstButtonReturn, CVAlertPresenter::FirstButtonReturn}; // "Recover", then "OK"
    manager.loadLibraryAtPath(store);
    ASSERT_TRUE(test::runUntil([&] { return application.reopenRequests == 1 && manager.library(); }, 30000));
    const CVAlertPresenter::Alert* told = alertNamed(QStringLiteral("The library was recovered."));
    ASSERT_TRUE(told);
    EXPECT_TRUE(told->informativeText.contains(QStringLiteral("records could be read"))) << told->informativeText.toStdString();
    EXPECT_TRUE(told->informativeText.contains(manager.damagedStoreKeptAt()));
    // One leaf of more than ten was ruined, so some items must be missing but most must survive:
    // of 1200, anything from 601 to 1199 passes.
    EXPECT_GT(itemCount(), createdCount / 2);
    EXPECT_LT(itemCount(), createdCount);
    // The rebuilt store has to be a sound database as a whole, not merely one that opens.
    EXPECT_TRUE(platform::SqliteDatabase::checkFile(store, platform::SqliteDatabase::Check::Full));
    EXPECT_TRUE(manager.saveLibrary());
}

TEST_F(DamagedLibraryTest, AStoreThatDoesNotOpenIsRefusedUntouchedOrReplacedByItsBackup)
{
    const struct {
        const char* name;
        LibraryDamage kind;
    } refused[] = {{"truncated", LibraryDamage::Truncated},
                   {"bad header", LibraryDamage::BadHeader},
                   {"a text file", LibraryDamage::TextFile},
                   {"empty", LibraryDamage::Empty}};
    makeLibrary();
    // Every round starts again from these bytes, because damageLibrary needs a readable database
    // to find its pages.
    const QByteArray sound = test::readFile(store);
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        test::writeFile(store, sound);
        damageLibrary(store, row.kind);
        const QByteArray damaged = digestOf(store);

        // "Cancel": nothing opens, and the file is as it was.
        presenter.alerts.clear();
        // Buttons are answered by position. A backup exists here, so "Cancel" is third, at
        // FirstButtonReturn + 2.
        presenter.answers = {CVAlertPresenter::FirstButtonReturn + 2};
        EXPECT_FALSE(manager.loadLibraryAtPath(store));
        const CVAlertPresenter::Alert* alert = alertNamed(unableMessage);
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->buttons, (QStringList{QStringLiteral("Restore Backup"), QStringLiteral("Recover"), QStringLiteral("Cancel")}));
        EXPECT_FALSE(manager.library());
        EXPECT_EQ(digestOf(store), damaged);

        // "Restore Backup": the backup takes its place and opens.
        presenter.answers = {CVAlertPresenter::FirstButtonReturn};
        // The damage is still in place after "Cancel", so the same load asks again and this time
        // gets the other answer.
        ASSERT_TRUE(manager.loadLibraryAtPath(store));
        EXPECT_EQ(itemCount(), createdCount);
        EXPECT_EQ(digestOf(manager.damagedStoreKeptAt()), damaged);
        // The next round overwrites the store, so it must be closed by then, and the following
        // load must start with no library open.
        ASSERT_TRUE(manager.saveAndCloseLibrary());
    }
    // Recovery of a file nothing can be read of says so and opens nothing.
    damageLibrary(store, LibraryDamage::BadHeader);
    presenter.errors.clear();
    // The backup is still there, so "Recover" is the second button.
    presenter.answers = {CVAlertPresenter::FirstButtonReturn + 1};
    EXPECT_FALSE(manager.loadLibraryAtPath(store));
    ASSERT_EQ(presenter.errors.size(), 1);
    EXPECT_EQ(presenter.errors.first().localizedDescription(), QStringLiteral("The library could not be recovered."));
}

TEST_F(DamagedLibraryTest, AfterAnUncleanShutdownDamageIsFoundBeforeTheLibraryOpens)
{
    makeLibrary();
    damageLibrary(store, LibraryDamage::GarbageInTheMiddle);
    const QByteArray damaged = digestOf(store);
    // A lock file nobody holds: the last run did not quit.
    test::writeFile(root + QStringLiteral("/Archive/Archive.lock"), QByteArray("left behind"));
    presenter.answers = {CVAlertPresenter::FirstButtonReturn + 2}; // "Cancel"
    // The same damage lets the load go ahead after a clean close. With the stale lock present the
    // check comes first, and the load itself returns false.
    EXPECT_FALSE(manager.loadLibraryAtPath(store));
    ASSERT_TRUE(alertNamed(unableMessage));
    EXPECT_FALSE(manager.library());
    EXPECT_EQ(digestOf(store), damaged);
}

TEST_F(DamagedLibraryTest, ACleanCloseBacksUpAtMostOnceADayAndTheTwoNewestAreKept)
{
    // Installed before the library is made, so the first backup already carries the manual time
    // and the intervals below are exact.
    clock = std::make_unique<platform::ManualClock>(QDateTime(QDate(2026, 5, 4), QTime(10, 0)));
    platform::Clock::setCurrent(clock.get());
    makeLibrary();
    ASSERT_EQ(manager.backups().size(), 1);
    const QString first = manager.backups().first().path;
    EXPECT_TRUE(platform::SqliteDatabase::checkFile(first, platform::SqliteDatabase::Check::Full));

    const auto openAndClose = [&] {
        ASSERT_TRUE(manager.loadLibraryAtPath(store));
        // Only a store whose check after opening has passed is backed up; a close during the check skips it.
        if (const auto coordinator = manager.openPersistentStoreCoordinator())
            coordinator->waitForIntegrityCheck();
        ASSERT_TRUE(manager.saveAndCloseLibrary());
    };
    // From ten to eleven o'clock, too soon for a second backup.
    clock->advanceSeconds(3600);
    openAndClose();
    EXPECT_EQ(manager.backups().size(), 1) << "not again the same day";
    // Each full interval allows one more backup: the count goes from 1 to 2, and the next round
    // makes a third, at which the first is dropped.
    clock->advanceSeconds(CVLibraryManager::BackupIntervalSeconds);
    openAndClose();
    EXPECT_EQ(manager.backups().size(), 2);
    clock->advanceSeconds(CVLibraryManager::BackupIntervalSeconds);
    openAndClose();
    const QList<CVLibraryManager::Backup> kept = manager.backups();
    ASSERT_EQ(kept.size(), CVLibraryManager::KeptBackupCount);
    EXPECT_FALSE(QFile::exists(first)) << "the oldest goes";
    // The list runs from the newest to the oldest.
    EXPECT_GT(kept.first().date, kept.last().date);
    // A file of the user's in the backup folder is never taken for one of them, nor removed.
    const QString own = QDir(manager.backupFolderPath()).filePath(QStringLiteral("mine.cvlibrary"));
    test::writeFile(own, QByteArray("mine"));
    // Another backup falls due, so old ones are cleared out once more with the user's own file
    // lying among them.
    clock->advanceSeconds(CVLibraryManager::BackupIntervalSeconds);
    openAndClose();
    EXPECT_TRUE(QFile::exists(own));
}

TEST_F(DamagedLibraryTest, AStoreDeletedWhileOpenOrAFolderMadeReadOnlyEndsInAClearMessage)
{
    makeLibrary();
    const QByteArray sound = test::readFile(store);
    // Deleted while open: the next save fails and says why; nothing claims to be saved.
    ASSERT_TRUE(manager.loadLibraryAtPath(store));
    // Linux lets an open file be unlinked and keeps its handles working, so a write could seem to
    // succeed although no file would be left at the path.
    ASSERT_TRUE(QFile::remove(store));
    auto* item = dynamic_cast<CVItem*>(manager.managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("Item")));
    manager.library()->libraryGroup()->addItemsObject(item);
    presenter.alerts.clear();
    presenter.answers = {CVAlertPresenter::FirstButtonReturn + 2}; // "Quit"
    EXPECT_FALSE(manager.saveLibrary());
    ASSERT_FALSE(presenter.alerts.isEmpty());
    EXPECT_EQ(presenter.alerts.first().buttons.last(), QStringLiteral("Quit"));
    EXPECT_NE(presenter.alerts.first().informativeText, QStringLiteral("An unknown error occurred."));

    // Its log deleted while open: later saves are refused with the reason, and what was saved before stays.
    test::writeFile(store, sound);
    // The refused save did not end in a clean close. A lock left from it would make the next load
    // count as one after an unclean shutdown. Nothing happens if the file is not there.
    QFile::remove(root + QStringLiteral("/Archive/Archive.lock"));
    ASSERT_TRUE(manager.loadLibraryAtPath(store));
    const int itemsBefore = itemCount();
    auto* saved = dynamic_cast<CVItem*>(manager.managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("Item")));
    manager.library()->libraryGroup()->addItemsObject(saved);
    ASSERT_TRUE(manager.saveLibrary());
    // SQLite keeps committed pages in this log until they are copied into the main file, yet the
    // count after the next load must still include the item saved just before.
    ASSERT_TRUE(QFile::remove(store + QStringLiteral("-wal")));
    auto* refused = dynamic_cast<CVItem*>(manager.managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("Item")));
    manager.library()->libraryGroup()->addItemsObject(refused);
    presenter.alerts.clear();
    presenter.answers = {CVAlertPresenter::FirstButtonReturn + 2}; // "Quit"
    EXPECT_FALSE(manager.saveLibrary());
    ASSERT_FALSE(presenter.alerts.isEmpty());
    EXPECT_EQ(presenter.alerts.first().messageText, QStringLiteral("The store's log file was removed while the store was open."));
    QFile::remove(root + QStringLiteral("/Archive/Archive.lock"));
    ASSERT_TRUE(manager.loadLibraryAtPath(store));
    // If 1200 items were there before, 1201 are expected: one was saved and one refused.
    EXPECT_EQ(itemCount(), itemsBefore + 1) << "the saved item is there, the refused one is not";

    // A library on a disk mounted read-only does not open for writing.
    test::SmallDisk disk;
    // Skipping ends the test here, but the expectations above have already been checked.
    if (!disk.mounted())
        GTEST_SKIP() << disk.failure().toStdString();
    CVLibraryManager other;
    ScriptedAlertPresenter otherPresenter;
    RecordingTerminator otherTerminator;
    other.setAlertPresenter(&otherPresenter);
    other.setApplicationTerminator(&otherTerminator);
    const QString readOnlyStore = disk.path() + QStringLiteral("/Archive/Archive.cvlibrary");
    ASSERT_TRUE(other.loadLibraryAtPath(readOnlyStore));
    // Closed before the remount, because Linux refuses to make a file system read-only while a
    // file on it is open for writing.
    ASSERT_TRUE(other.saveAndCloseLibrary());
    const QByteArray before = digestOf(readOnlyStore);
    // A remount goes by the mount point alone, so the source and the type may be null.
    ASSERT_EQ(::mount(nullptr, QFile::encodeName(disk.path()).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    EXPECT_FALSE(other.loadLibraryAtPath(readOnlyStore));
    // Either way of telling the user is accepted, but a silent refusal is not.
    EXPECT_FALSE(otherPresenter.errors.isEmpty() && otherPresenter.alerts.isEmpty()) << "the refusal is told";
    EXPECT_EQ(digestOf(readOnlyStore), before);
}

TEST_F(DamagedLibraryTest, DamageFoundWhileACopyOfTheLibraryLoadsIsRepairedAndTheLoadGoesOn)
{
    makeLibrary();
    // A copy elsewhere: the load has its new place to save, so it waits for the check and meets the damage.
    const QString copyFolder = root + QStringLiteral("/Copy");
    // The target folder does not exist yet, so cp makes Copy itself the copy of Archive, and the
    // store lies directly inside it.
    ASSERT_EQ(std::system(QStringLiteral("cp -a '%1/Archive' '%2'").arg(root, copyFolder).toLocal8Bit().constData()), 0);
    const QString copy = copyFolder + QStringLiteral("/Archive.cvlibrary");
    damageLibrary(copy, LibraryDamage::GarbageInTheMiddle);
    const QByteArray damaged = digestOf(copy);
    presenter.answers = {CVAlertPresenter::FirstButtonReturn}; // "Restore Backup"
    // No waiting on the event loop is needed: the damage is met, answered and repaired before this
    // call returns.
    ASSERT_TRUE(manager.loadLibraryAtPath(copy));
    EXPECT_TRUE(alertShown(damagedMessage));
    // In the restore test the library was already open and had to be reopened by the application;
    // here the manager swaps in the backup by itself.
    EXPECT_EQ(application.reopenRequests, 0) << "the load itself went on";
    EXPECT_EQ(terminator.requests, 0);
    EXPECT_EQ(manager.libraryFilename(), copy);
    EXPECT_EQ(itemCount(), createdCount);
    EXPECT_EQ(digestOf(manager.damagedStoreKeptAt()), damaged);
    EXPECT_TRUE(manager.saveLibrary());
}
