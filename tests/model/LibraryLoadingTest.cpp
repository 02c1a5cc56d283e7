/*
 * Drives CVLibraryManager through the life of a library: loading, locking, repairing, timed and
 * explicit saves, failing saves, closing and moving. The tests work on real folders and SQLite
 * stores and read the results back from disk, the known libraries and the user defaults. Alerts,
 * termination and the crash question are answered by fixture members that configure() lends to a
 * manager, and the timer tests add a ManualClock that must be current before their manager is
 * made. The Libraries folder, the defaults and the shared services belong to the whole process, so
 * they are cleared or reset around the tests.
 */
#include "model/CVApplicationServices.h"
#include "model/CVBackgroundJobService.h"
#include "model/CVFolder.h"
#include "model/CVItem.h"
#include "model/CVItemTypeGroup.h"
#include "model/CVKnownLibraries.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVRootFolder.h"
#include "model/CVTrashFolder.h"
#include "model/CVSyncService.h"
#include "model/CVSystemTagBundle.h"
#include "model/CVTag.h"
#include "platform/core/Clock.h"
#include "platform/core/ManualClock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Timer.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/LinkRecord.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/SqliteDatabase.h"
#include "platform/store/StoreError.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/StandardErrorCapture.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <sqlite3.h>

namespace {

class FakeApplication : public CVApplicationServices {
public:
    bool appDidCrashLastTime() const override { return crashed; }
    bool crashed = false;
};

// Counts the cancel requests a failing save sends; the other answers keep sync out of the way.
class RecordingSync : public CVSyncService {
public:
    void cancelSync() override { ++cancels; }
    bool syncEnabledForLibraryAtPath(const QString&) override { return false; }
    void enableSync(bool, const QString&) override {}
    int cancels = 0;
};

class RecordingJobs : public CVBackgroundJobService {
public:
    QList<std::shared_ptr<platform::Operation>> jobs() const override { return {}; }
    void cancelAllJobs() override { ++cancels; }
    int cancels = 0;
};

QString readText(const QString& path)
{
    return QString::fromUtf8(test::readFile(path));
}

// A library fixture: the manager under test (a local one unless a test needs the process's), its alert
// presenter, terminator and application answers, and a clean Libraries folder and settings.
class LibraryLoadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = test::makeTemporaryFolder();
        // The Libraries folder and the defaults outlive a test. A last location, an upgrade flag
        // or a link left by an earlier one could change what the load does and how many known
        // libraries are counted.
        QDir(CVLibraryManager::sharedManager().librariesPath()).removeRecursively();
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVLibraryManager::CVLastLibraryLocationKey);
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVLibraryManager::CVLibraryUpgradeGroupsOnStartupKey);
        configure(manager);
    }
    void TearDown() override
    {
        // The program's data folder is shared by every test of the run: leave it as it was found.
        QDir(CVLibraryManager::sharedManager().librariesPath()).removeRecursively();
    }

    // Lends fixture members by pointer, so a manager given to it must not outlive the fixture.
    // Tests that make a manager of their own call this before loading.
    void configure(CVLibraryManager& target)
    {
        target.setAlertPresenter(&presenter);
        target.setApplicationTerminator(&terminator);
        target.setApplicationServices(&application);
    }

    // The store lies in a folder of its own name: with the defaults,
    // root/Archive/Archive.cvlibrary. The parent argument lets two libraries of one name exist in
    // different places.
    QString storePath(const QString& name = QStringLiteral("Archive"), const QString& parent = QString()) const
    {
        const QString folder = (parent.isEmpty() ? root : parent) + QLatin1Char('/') + name;
        return folder + QLatin1Char('/') + name + QStringLiteral(".cvlibrary");
    }

    // Made anew at each call, so a check does not lean on an object made before the load or rename
    // it looks at.
    CVKnownLibraries known() const { return CVKnownLibraries(manager.librariesPath()); }

    QString root;
    ScriptedAlertPresenter presenter;
    RecordingTerminator terminator;
    FakeApplication application;
    // Declared last and so destroyed first, while the presenter, terminator and application it
    // points to still exist.
    CVLibraryManager manager;
};

} // namespace

TEST_F(LibraryLoadingTest, ANewPathBecomesAFolderTreeAStoreARootObjectAndAKnownLibrary)
{
    const QString store = storePath();
    const QString folder = QFileInfo(store).path();
    ASSERT_TRUE(manager.loadLibraryAtPath(store));
    EXPECT_TRUE(presenter.alerts.isEmpty());
    EXPECT_EQ(terminator.requests, 0);

    for (const QString& path : manager.allLibraryFolderPaths().mid(0, 9))
        EXPECT_TRUE(QFileInfo(path).isDir()) << qPrintable(path);
    EXPECT_TRUE(QFileInfo(store).isFile());
    ASSERT_TRUE(manager.library());
    EXPECT_EQ(manager.library()->entity()->name(), QStringLiteral("Library"));
    EXPECT_FALSE(manager.library()->objectID().isTemporaryID()) << "the load saved the new root object";
    EXPECT_EQ(manager.library()->groups().size(), 10) << "with the system groups of a new library";
    EXPECT_EQ(manager.library()->ratingGroups().size(), 6);
    EXPECT_EQ(manager.library()->tagBundles().size(), 7);
    EXPECT_EQ(manager.library()->name(), QStringLiteral("Archive"));
    // The system tag bundles of a new library were computed by the load.
    EXPECT_EQ(manager.library()->librarySystemTagBundle()->tags(), QList<CVGroup*>{manager.library()->libraryGroup()});
    EXPECT_EQ(manager.library()->kindSystemTagBundle()->tags().size(), 7);
    // The welcome note lies in this library's own Notes folder.
    const QString note = folder + QStringLiteral("/Notes/Welcome to Corvale.cvnote");
    EXPECT_TRUE(QFileInfo(note + QStringLiteral("/TXT.rtf")).isFile());
    CVItem* welcome = manager.library()->itemWithIdentifier(CVWelcomeNoteItemIdentifier);
    ASSERT_TRUE(welcome);
    EXPECT_EQ(welcome->absoluteFilename(), note);
    EXPECT_EQ(manager.library()->libraryGroup()->items(), QList<CVItem*>{welcome});

    // The lock file: the store path, a space and the date, and held while open.
    const QString lock = readText(folder + QStringLiteral("/Archive.lock"));
    EXPECT_TRUE(lock.startsWith(store + QLatin1Char(' '))) << qPrintable(lock);
    EXPECT_TRUE(manager.lockFileIsHeldByRunningProcess());

    // Known: one link file named after the store file, mapped from the store UUID.
    const QStringList links = known().aliasFilePaths();
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(QFileInfo(links.first()).fileName(), QStringLiteral("Archive.cvlibrary"));
    EXPECT_EQ(CVKnownLibraries::resolvedLibraryPath(links.first()), store);
    const QString uuid = manager.persistentStore()->identifier();
    // The list keeps the link's file name alone, not a path, so its readers have to put
    // librariesPath() in front.
    EXPECT_EQ(known().entries(), (QVariantMap{{uuid, QStringLiteral("Archive.cvlibrary")}}));
    // The last location is stored as link data in the defaults; it has to resolve to the store
    // just opened.
    const auto last = platform::LinkRecord::fromData(
        platform::UserDefaults::standardUserDefaults().dataForKey(CVLibraryManager::CVLastLibraryLocationKey));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->resolve(), store);

    // Closing removes the lock and lets the store go; the store file stays a single file.
    ASSERT_TRUE(manager.saveAndCloseLibrary());
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Archive.lock")));
    EXPECT_FALSE(manager.openPersistentStoreCoordinator());
    EXPECT_FALSE(manager.library());
    EXPECT_FALSE(manager.managedObjectContext()) << "closed until the next load, not opened again on demand";
    EXPECT_FALSE(manager.openPersistentStoreCoordinator());
    // SQLite keeps a -wal file next to a database in write-ahead mode and removes it when the last
    // connection closes cleanly; one left here would mean the store was not let go.
    EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral("-wal")));
}

TEST_F(LibraryLoadingTest, KnownLibrariesAreFoundAgainAndKeptApartByStore)
{
    const QString first = storePath();
    // The same store file name in another parent folder, so the two can be told apart by the store
    // UUID but not by the file name their links are named after.
    const QString second = storePath(QStringLiteral("Archive"), root + QStringLiteral("/elsewhere"));
    ASSERT_TRUE(manager.loadLibraryAtPath(first));
    const QString firstUUID = manager.persistentStore()->identifier();
    ASSERT_TRUE(manager.saveAndCloseLibrary());
    ASSERT_TRUE(manager.loadLibraryAtPath(second));
    const QString secondUUID = manager.persistentStore()->identifier();
    ASSERT_TRUE(manager.saveAndCloseLibrary());
    // The third load of two stores: the counts of links and entries below have to stay at two.
    ASSERT_TRUE(manager.loadLibraryAtPath(first)) << "switching back";

    // Two stores of one name: two link files, each UUID mapped to its own; the first is not registered twice.
    const QStringList links = known().aliasFilePaths();
    ASSERT_EQ(links.size(), 2);
    const QVariantMap entries = known().entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_NE(entries.value(firstUUID), entries.value(secondUUID));
    EXPECT_EQ(CVKnownLibraries::resolvedLibraryPath(QDir(manager.librariesPath()).filePath(entries.value(firstUUID).toString())), first);
    EXPECT_EQ(CVKnownLibraries::resolvedLibraryPath(QDir(manager.librariesPath()).filePath(entries.value(secondUUID).toString())), second);
    EXPECT_EQ(manager.persistentStore()->identifier(), firstUUID) << "the same store again";
}

TEST_F(LibraryLoadingTest, AnUnreadableLibrariesListIsKeptAsideNotOverwritten)
{
    const QString librariesFile = manager.librariesFilePath();
    QDir().mkpath(manager.librariesPath());
    // A property list cut off in the middle: it exists but cannot be parsed.
    test::writeFile(librariesFile, "<plist><dict><key>broken");
    {
        // The load reports the unreadable list on standard error; the capture takes the report for
        // the check and ends with the block.
        test::StandardErrorCapture capture;
        ASSERT_TRUE(manager.loadLibraryAtPath(storePath()));
        EXPECT_TRUE(capture.text().contains("Libraries.plist")) << capture.text().constData();
    }
    const QString aside = librariesFile + QStringLiteral(".unreadable");
    EXPECT_EQ(test::readFile(aside), QByteArray("<plist><dict><key>broken"));
    // A new list was begun after the old one was put aside, so it holds just the library loaded
    // now.
    EXPECT_EQ(known().entries().size(), 1);
    EXPECT_EQ(known().aliasFilePaths().size(), 1) << "the kept file is no link";

    // Renaming and removing go through the same list.
    const QString uuid = manager.persistentStore()->identifier();
    // The link file and the entry for the UUID change together; if the entry were left behind, the
    // next lookup by UUID would name a file that no longer exists.
    const QString renamed = known().renameAliasFile(known().aliasFilePaths().first(), QStringLiteral("Attic.cvlibrary"), uuid);
    EXPECT_EQ(QFileInfo(renamed).fileName(), QStringLiteral("Attic.cvlibrary"));
    EXPECT_EQ(known().aliasFileNameForStoreUUID(uuid), QStringLiteral("Attic.cvlibrary"));
    EXPECT_EQ(CVKnownLibraries::storeUUIDForLibraryAtPath(storePath()), uuid);
    EXPECT_TRUE(known().removeEntryForStoreUUID(uuid));
    EXPECT_TRUE(known().entries().isEmpty());
}

TEST_F(LibraryLoadingTest, ALibrariesFolderThatCannotBeWrittenDoesNotStopTheLoad)
{
    const QString libraries = manager.librariesPath();
    QDir().mkpath(QFileInfo(libraries).path());
    // A plain file stands where the folder should be, so neither links nor the list can be
    // written.
    test::writeFile(libraries, "in the way");
    const bool loaded = manager.loadLibraryAtPath(storePath());
    // Removed before the checks, with the result kept in loaded: TearDown() removes a folder at
    // this path, not a file, and later tests need the path free.
    QFile::remove(libraries);
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(manager.library());
    EXPECT_TRUE(presenter.alerts.isEmpty());
    EXPECT_TRUE(presenter.errors.isEmpty());
    EXPECT_TRUE(manager.lockFileIsHeldByRunningProcess()) << "the load went on to the lock file";
}

// Two facts are varied for an old lock file: whether a running program holds it, and whether the
// last run crashed. The table shows that the hold alone leads to the question; with no holder the
// file is replaced, crash or not.
TEST_F(LibraryLoadingTest, TheLockFileLeftBehind)
{
    enum class Held { No, ByRunningProgram };
    struct Case {
        const char* name;
        bool crashed;
        Held held;
        // Button codes for the presenter: 1000 is the first button, Quit, and 1001 the second,
        // Continue. An empty list goes with the rows in which nothing is asked.
        QList<int> answers;
        bool asked;
        bool loads;
    } cases[] = {
        {"after a crash: removed without a question", true, Held::No, {}, false, true},
        {"after a crash, but held by a running program: asked", true, Held::ByRunningProgram, {1001}, true, true},
        {"no crash, held by nobody (a killed run): opened without a question", false, Held::No, {}, false, true},
        {"no crash, held by a running program, Continue", false, Held::ByRunningProgram, {1001}, true, true},
        {"no crash, held by a running program, Quit", false, Held::ByRunningProgram, {1000}, true, false},
    };
    int index = 0;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ++index;
        // The rows share one fixture, so alerts, answers and the terminator's count start afresh;
        // a library for each row, Lock1 to Lock5, keeps their files apart.
        presenter.alerts.clear();
        presenter.answers = row.answers;
        terminator.requests = 0;
        application.crashed = row.crashed;
        const QString store = storePath(QStringLiteral("Lock%1").arg(index));
        const QString folder = QFileInfo(store).path();
        const QString lockPath = folder + QLatin1Char('/') + QFileInfo(store).completeBaseName() + QStringLiteral(".lock");
        test::makeTree(folder, {});
        test::writeFile(lockPath, "old lock");
        int holder = -1;
        if (row.held == Held::ByRunningProgram) {
            // flock() locks belong to the open file description, so this descriptor conflicts with
            // another one opened on the file even in the same process. A shared lock is enough to
            // refuse an exclusive one.
            holder = ::open(QFile::encodeName(lockPath).constData(), O_RDONLY);
            ASSERT_EQ(::flock(holder, LOCK_SH), 0);
        }
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        const bool loaded = manager.loadLibraryAtPath(store);
        // Lets the lock go once the load has returned, so the close further down meets no foreign
        // holder.
        if (holder >= 0)
            ::close(holder);

        EXPECT_EQ(loaded, row.loads);
        ASSERT_EQ(presenter.alerts.size(), row.asked ? 1 : 0);
        if (row.asked) {
            EXPECT_EQ(presenter.alerts.first().messageText, QStringLiteral("The library \"%1\" may be already in use.").arg(QFileInfo(store).completeBaseName()));
            EXPECT_EQ(presenter.alerts.first().buttons, (QStringList{QStringLiteral("Quit"), QStringLiteral("Continue")}));
        }
        EXPECT_EQ(terminator.requests, row.loads ? 0 : 1);
        if (row.loads) {
            EXPECT_TRUE(readText(lockPath).startsWith(store + QLatin1Char(' ') + today))
                << "a fresh lock with the current date: " << qPrintable(readText(lockPath));
            ASSERT_TRUE(manager.saveAndCloseLibrary());
        } else {
            // After Quit the old lock must be left as it was, since another program holds it, and
            // no store may have been made.
            EXPECT_EQ(readText(lockPath), QStringLiteral("old lock")) << "nothing opened";
            EXPECT_FALSE(QFileInfo::exists(store));
        }
    }
}

TEST_F(LibraryLoadingTest, AFileInPlaceOfATypeFolderStopsTheLoadBeforeAnyStoreIsMade)
{
    const QString store = storePath();
    const QString notes = QFileInfo(store).path() + QStringLiteral("/Notes");
    test::makeTree(QFileInfo(store).path(), {});
    // The load needs a folder at this path and finds a file. The checks below fix the order: the
    // type folders come before the store, the root object and the entry among the known libraries,
    // so a load stopped here leaves none of them.
    test::writeFile(notes, "not a folder");
    EXPECT_FALSE(manager.loadLibraryAtPath(store));
    ASSERT_EQ(presenter.alerts.size(), 1);
    EXPECT_EQ(presenter.alerts.first().messageText,
              QStringLiteral("Corvale cannot create its folder for storing note because a file already exists in that location."));
    EXPECT_TRUE(presenter.alerts.first().informativeText.contains(notes));
    EXPECT_EQ(terminator.requests, 1);
    EXPECT_FALSE(QFileInfo::exists(store));
    EXPECT_FALSE(manager.library());
    EXPECT_TRUE(known().aliasFilePaths().isEmpty());
}

// The damage is made through the model: a movie is in the library group, but the movies group that
// should list it is deleted and the library saved like that. The next load has to make the group
// again, put the movie into it and save, without being asked.
TEST_F(LibraryLoadingTest, ADamagedStoreIsRepairedAtLoadAndTheRepairIsSaved)
{
    const QString store = storePath();
    ASSERT_TRUE(manager.loadLibraryAtPath(store));
    platform::ManagedObjectContext* context = manager.managedObjectContext();
    auto* movie = dynamic_cast<CVItem*>(context->insertNewObjectForEntityForName(QStringLiteral("Item")));
    ASSERT_TRUE(movie);
    movie->setItemType(CVMovieItemType);
    manager.library()->libraryGroup()->addItemsObject(movie);
    CVItemTypeGroup* movies = manager.library()->moviesGroup();
    manager.library()->removeGroupsObject(movies);
    context->deleteObject(movies);
    ASSERT_TRUE(manager.saveAndCloseLibrary());

    int groupsChanged = 0;
    // Observed from here on, after the damage was done, so the count covers the load alone. The
    // observer refers to a local variable and has to be removed before the test ends.
    platform::NotificationCenter::defaultCenter().addObserver(this, CVLibrary::CVLibraryGroupsDidChangeNotification, nullptr,
                                                              [&](const platform::Notification&) { ++groupsChanged; });
    ASSERT_TRUE(manager.loadLibraryAtPath(store));
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    CVLibrary* library = manager.library();
    CVItemTypeGroup* remade = library->moviesGroup();
    ASSERT_TRUE(remade);
    EXPECT_FALSE(remade->objectID().isTemporaryID()) << "the load saved its repair";
    EXPECT_EQ(remade->identifier(), CVMovieItemTypeGroupIdentifier);
    ASSERT_EQ(remade->items().size(), 1);
    EXPECT_EQ(remade->items().first()->itemType(), CVMovieItemType);
    EXPECT_TRUE(library->groups().contains(remade));
    EXPECT_EQ(groupsChanged, 2) << "for the addition and at the end of the repair";
    EXPECT_EQ(known().aliasFilePaths().size(), 1);
}

TEST_F(LibraryLoadingTest, ClosingDropsTheItemNotificationsStillQueuedForTheClosedLibrary)
{
    ASSERT_TRUE(manager.loadLibraryAtPath(storePath()));
    test::runFor(20); // what the load queued
    int posted = 0;
    platform::NotificationCenter::defaultCenter().addObserver(this, CVGroup::CVGroupItemsDidChangeNotification, nullptr,
                                                              [&](const platform::Notification&) { ++posted; });
    platform::ManagedObjectContext* context = manager.managedObjectContext();
    const auto addItem = [&] {
        auto* item = dynamic_cast<CVItem*>(context->insertNewObjectForEntityForName(QStringLiteral("Item")));
        manager.library()->libraryGroup()->addItemsObject(item);
    };
    // The first round proves that an added item does lead to a notification; without it, the
    // unchanged count after the close would prove nothing.
    addItem();
    test::runFor(20);
    EXPECT_EQ(posted, 1) << "while open, the pass delivers it";

    // Closed in the same pass as the change: its group and items are gone, and so is the notification.
    addItem();
    ASSERT_TRUE(manager.saveAndCloseLibrary());
    // The event loop runs once more after the close: a notification still queued would be
    // delivered here, for a group that is gone.
    test::runFor(20);
    EXPECT_EQ(posted, 1);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(LibraryLoadingTest, CleaningUpDeletesTagsWithoutItemsAndPlaceholderItemsWithoutSaving)
{
    ASSERT_TRUE(manager.loadLibraryAtPath(storePath()));
    platform::ManagedObjectContext* context = manager.managedObjectContext();
    const auto insert = [&](const QString& entity) { return context->insertNewObjectForEntityForName(entity); };
    auto* kept = dynamic_cast<CVTag*>(insert(QStringLiteral("Tag")));
    auto* emptied = dynamic_cast<CVTag*>(insert(QStringLiteral("Tag")));
    auto* keptItem = dynamic_cast<CVItem*>(insert(QStringLiteral("Item")));
    auto* lastItem = dynamic_cast<CVItem*>(insert(QStringLiteral("Item")));
    // Both tags start with one item and are saved like that, so emptied loses its item by a
    // deletion and was not merely made without one.
    kept->addItemsObject(keptItem);
    emptied->addItemsObject(lastItem);
    platform::ManagedObject* placeholder = insert(QStringLiteral("Item"));
    placeholder->setValueForKey(true, QStringLiteral("isPlaceholder"));
    ASSERT_TRUE(manager.saveLibrary());
    context->deleteObject(lastItem);
    ASSERT_TRUE(manager.saveLibrary());

    manager.cleanupTags();
    manager.cleanupPlaceholderItems();
    EXPECT_TRUE(emptied->isDeleted()) << "its last item was deleted";
    EXPECT_FALSE(kept->isDeleted());
    EXPECT_TRUE(placeholder->isDeleted());
    EXPECT_FALSE(keptItem->isDeleted());
    EXPECT_FALSE(manager.library()->itemWithIdentifier(CVWelcomeNoteItemIdentifier)->isDeleted());
    EXPECT_TRUE(context->hasChanges()) << "the caller saves";
}

TEST_F(LibraryLoadingTest, TheGroupUpgradeSettingIsConsumedByTheNextLoad)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setBool(true, CVLibraryManager::CVLibraryUpgradeGroupsOnStartupKey);
    ASSERT_TRUE(manager.loadLibraryAtPath(storePath()));
    // The setting is switched off and not removed, so both the key and its value are checked.
    EXPECT_TRUE(defaults.hasKey(CVLibraryManager::CVLibraryUpgradeGroupsOnStartupKey));
    EXPECT_FALSE(defaults.boolForKey(CVLibraryManager::CVLibraryUpgradeGroupsOnStartupKey));
}

namespace {

// The fixture with a manual clock made before (and so gone after) the manager whose timers use it.
class LibraryTimerTest : public LibraryLoadingTest {
protected:
    void SetUp() override
    {
        // The base sets up first, then the clock, then the manager: a manager made before
        // setCurrent() would not have its timers on this clock. The base fixture's own manager is
        // older than the clock setting, so these tests load through timed instead.
        LibraryLoadingTest::SetUp();
        platform::Clock::setCurrent(&clock);
        timed = std::make_unique<CVLibraryManager>();
        configure(*timed);
    }
    void TearDown() override
    {
        LibraryLoadingTest::TearDown();
        // The manager goes while its clock is still the current one. The time zone is put back as
        // well, for the test that changes it.
        timed.reset();
        platform::Clock::setCurrent(nullptr);
        ::unsetenv("TZ");
        ::tzset();
    }
    // Moving the clock makes timers due; the short run of the event loop afterwards lets them fire
    // and lets pending changes be processed.
    void advance(double seconds)
    {
        clock.advanceSeconds(seconds);
        test::runFor(20);
    }
    // Counts the saves of one context. The observer is registered under the fixture's address, so
    // a test that calls this has to remove it at its end.
    void countSaves(platform::ManagedObjectContext* context)
    {
        platform::NotificationCenter::defaultCenter().addObserver(this, platform::ManagedObjectContext::DidSaveNotification, context,
                                                                  [this](const platform::Notification&) { ++savesSeen; });
    }

    // Two seconds before midnight, so an advance of a few seconds reaches the next day.
    platform::ManualClock clock{QDateTime(QDate(2026, 3, 10), QTime(23, 59, 58))};
    std::unique_ptr<CVLibraryManager> timed;
    int savesSeen = 0;
};

} // namespace

TEST_F(LibraryTimerTest, SmartGroupsAreUpdatedJustAfterEachLocalMidnightAndFiveSecondsAfterALoad)
{
    ASSERT_TRUE(timed->loadLibraryAtPath(storePath()));
    ASSERT_TRUE(timed->smartGroupTimer());
    const QDateTime midnight(QDate(2026, 3, 11), QTime(0, 0));
    EXPECT_EQ(timed->smartGroupTimer()->fireDate(), midnight.addSecs(1)) << "not 23:59:59, which leaves today a day old";
    EXPECT_EQ(timed->smartGroupUpdateCount(), 0);

    // From 23:59:58 three seconds lead to 00:00:01 on the 11th, exactly the fire date; the timer
    // is then set for 00:00:01 on the 12th. The five seconds after the load have not passed yet,
    // so the count is one.
    advance(3.0);
    EXPECT_EQ(timed->smartGroupUpdateCount(), 1) << "the first day's update";
    EXPECT_EQ(timed->smartGroupTimer()->fireDate(), midnight.addDays(1).addSecs(1));
    advance(2.0);
    EXPECT_EQ(timed->smartGroupUpdateCount(), 2) << "the five-second update after the load";

    // The clock set back two days: the daily update follows the new date at once, and "today" having
    // moved, the groups are judged again.
    clock.setNow(QDateTime(QDate(2026, 3, 9), QTime(12, 0)));
    test::runFor(20);
    // Noon on the 9th makes the next midnight that of the 10th. Had the old fire date on the 12th
    // been kept, the daily update would have been missing on the days in between.
    EXPECT_EQ(timed->smartGroupTimer()->fireDate(), QDateTime(QDate(2026, 3, 10), QTime(0, 0, 1)));
    EXPECT_EQ(timed->smartGroupUpdateCount(), 3);
    // Moved within the day: nothing to judge again.
    clock.setNow(QDateTime(QDate(2026, 3, 9), QTime(15, 0)));
    test::runFor(20);
    EXPECT_EQ(timed->smartGroupUpdateCount(), 3);

    // Moved forward over several midnights: one update, then the next midnight from the new date.
    clock.setNow(QDateTime(QDate(2026, 3, 13), QTime(8, 0)));
    test::runFor(20);
    // From the 9th to the 13th four midnights are passed over, but the groups are judged once, for
    // the new date.
    EXPECT_EQ(timed->smartGroupUpdateCount(), 4);
    EXPECT_EQ(timed->smartGroupTimer()->fireDate(), QDateTime(QDate(2026, 3, 14), QTime(0, 0, 1)));
}

TEST_F(LibraryTimerTest, ATimeZoneChangeMovesTheDailyUpdateToTheNewLocalMidnight)
{
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    // 20:00 UTC is 05:00 of the next day in a zone nine hours ahead, so changing the zone alone
    // changes the local date. In TZ values the sign is reversed: JST-9 lies east of UTC.
    clock.setNow(QDateTime(QDate(2026, 3, 10), QTime(20, 0), Qt::UTC));
    ASSERT_TRUE(timed->loadLibraryAtPath(storePath()));
    EXPECT_EQ(timed->smartGroupTimer()->fireDate(), QDateTime(QDate(2026, 3, 11), QTime(0, 0, 1), Qt::UTC));

    // Takes the five-second update after the load out of the way, so the one counted at the end is
    // due to the zone.
    advance(5.0);
    const int updates = timed->smartGroupUpdateCount();
    ::setenv("TZ", "JST-9", 1); // 05:00 on the 11th there
    ::tzset();
    // Setting TZ sends the manager no signal, so it has to notice the new zone at its regular
    // check.
    advance(CVLibraryManager::TimeCheckInterval);
    // It is the 11th in the new zone, so the next midnight begins the 12th there; 00:00:01 at nine
    // hours ahead is 15:00:01 UTC on the 11th.
    EXPECT_EQ(timed->smartGroupTimer()->fireDate(), QDateTime(QDate(2026, 3, 11), QTime(15, 0, 1), Qt::UTC))
        << "midnight of the 12th in the new zone";
    EXPECT_EQ(timed->smartGroupUpdateCount(), updates + 1) << "today moved with the zone: the groups are judged again";
}

TEST_F(LibraryTimerTest, AutosaveFollowsTheFirstChangeByHalfASecond)
{
    ASSERT_TRUE(timed->loadLibraryAtPath(storePath()));
    platform::ManagedObjectContext* context = timed->managedObjectContext();
    countSaves(context);
    // What the load changed after its own save (the computed groups of a new library) is saved by now.
    test::runFor(20);
    // Lets an autosave armed by the load run out, so the timer and the counter start from nothing.
    advance(CVLibraryManager::AutosaveDelay);
    ASSERT_FALSE(timed->saveTimer());
    ASSERT_FALSE(context->hasChanges());
    savesSeen = 0;

    // Two changes 0.3 s apart: one save, 0.5 s after the first.
    platform::ManagedObject* item = context->insertNewObjectForEntityForName(QStringLiteral("Item"));
    // Gives the context a turn of the event loop to report the change, after which the timer must
    // be armed.
    test::runFor(20);
    ASSERT_TRUE(timed->saveTimer());
    advance(0.3);
    item->setValueForKey(QStringLiteral("Second"), QStringLiteral("name"));
    test::runFor(20);
    EXPECT_EQ(savesSeen, 0);
    // 0.3 and 0.2 seconds reach half a second after the first change. A timer started again by the
    // second change would not be due before 0.8 seconds, and the count would still be zero.
    advance(0.2);
    EXPECT_EQ(savesSeen, 1);
    EXPECT_FALSE(timed->saveTimer());
    advance(1.0);
    EXPECT_EQ(savesSeen, 1) << "no change, no save";

    // An explicit save 0.2 s after a change takes the pending autosave with it.
    item->setValueForKey(QStringLiteral("Third"), QStringLiteral("name"));
    test::runFor(20);
    advance(0.2);
    ASSERT_TRUE(timed->saveLibrary());
    EXPECT_EQ(savesSeen, 2);
    // Runs well past the moment at which the pending autosave would have fired, 0.3 seconds from
    // here.
    advance(1.0);
    EXPECT_EQ(savesSeen, 2);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// A change made over several turns holds the autosave: nothing is saved until the last hold is let go,
// then one save comes half a second later; an explicit save is never held.
TEST_F(LibraryTimerTest, AHeldAutosaveComesAfterTheLastHoldIsLetGo)
{
    ASSERT_TRUE(timed->loadLibraryAtPath(storePath()));
    platform::ManagedObjectContext* context = timed->managedObjectContext();
    countSaves(context);
    test::runFor(20);
    advance(CVLibraryManager::AutosaveDelay);
    ASSERT_FALSE(context->hasChanges());
    savesSeen = 0;

    // Holds are counted: two of them need two releases. The three delays that follow would
    // otherwise be ample for a save.
    timed->holdAutosave();
    timed->holdAutosave();
    platform::ManagedObject* item = context->insertNewObjectForEntityForName(QStringLiteral("Item"));
    test::runFor(20);
    advance(CVLibraryManager::AutosaveDelay * 3);
    EXPECT_EQ(savesSeen, 0);
    timed->releaseAutosave();
    advance(CVLibraryManager::AutosaveDelay * 3);
    EXPECT_EQ(savesSeen, 0) << "one hold is left";
    timed->releaseAutosave();
    // The last release saves nothing by itself; it starts the usual delay.
    EXPECT_EQ(savesSeen, 0);
    advance(CVLibraryManager::AutosaveDelay);
    EXPECT_EQ(savesSeen, 1);
    EXPECT_FALSE(context->hasChanges());
    // A release too many holds nothing later.
    timed->releaseAutosave();
    item->setValueForKey(QStringLiteral("Later"), QStringLiteral("name"));
    test::runFor(20);
    advance(CVLibraryManager::AutosaveDelay);
    EXPECT_EQ(savesSeen, 2);

    timed->holdAutosave();
    item->setValueForKey(QStringLiteral("Explicit"), QStringLiteral("name"));
    test::runFor(20);
    // saveLibrary() goes through although a hold is in force; the hold concerns the timer alone.
    ASSERT_TRUE(timed->saveLibrary());
    EXPECT_EQ(savesSeen, 3);
    timed->releaseAutosave();
    advance(CVLibraryManager::AutosaveDelay * 2);
    EXPECT_EQ(savesSeen, 3) << "nothing left to save";
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(LibraryLoadingTest, AFailedSaveStopsTheBackgroundWorkShowsTheAlertAndEndsTheProgram)
{
    // These live in this function while the setters are process-wide, so the services are set back
    // to null at the end.
    RecordingSync sync;
    RecordingJobs copies, downloads;
    CVSyncService::setShared(&sync);
    CVBackgroundJobService::setShared(CVBackgroundJobService::Kind::FileCopies, &copies);
    CVBackgroundJobService::setShared(CVBackgroundJobService::Kind::Downloads, &downloads);

    const QString store = storePath();
    ASSERT_TRUE(manager.loadLibraryAtPath(store));
    const QString lock = manager.libraryLockFilePath();
    {
        // The disk refuses every new item.
        platform::SqliteDatabase database;
        ASSERT_TRUE(database.open(store, platform::SqliteDatabase::OpenMode::ReadWrite));
        // A second connection puts a trigger into the store that aborts an insert into Z_Item. The
        // failure thus comes from SQLite in the middle of a real save, and stays until the trigger
        // is dropped.
        ASSERT_TRUE(database.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Z_Item BEGIN SELECT RAISE(ABORT, 'disk says no'); END")));
    }
    manager.managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("Item"));
    // While the alert is up, a change arms no autosave and a save asked for shows no second alert.
    bool savedWhileShown = true;
    // Both flags start as true, the value the test rejects, so the checks also fail if the
    // callback is not run.
    bool timerWhileShown = true;
    presenter.answers = {CVAlertPresenter::FirstButtonReturn + 2}; // "Quit"
    presenter.whileShown = [&](const CVAlertPresenter::Alert&) {
        manager.managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("Item"));
        // Has the insert processed at once; this is what would arm an autosave if the manager
        // still allowed one.
        manager.managedObjectContext()->processPendingChanges();
        timerWhileShown = manager.saveTimer() != nullptr;
        savedWhileShown = manager.saveLibrary();
    };
    {
        test::StandardErrorCapture capture;
        EXPECT_FALSE(manager.saveLibrary());
    }
    presenter.whileShown = nullptr;
    EXPECT_FALSE(timerWhileShown);
    EXPECT_FALSE(savedWhileShown);
    // saveLibrary() was called again from inside the alert; a single alert shows that the inner
    // call returned false without asking.
    ASSERT_EQ(presenter.alerts.size(), 1);
    EXPECT_FALSE(presenter.alerts.first().messageText.isEmpty());
    EXPECT_FALSE(presenter.alerts.first().informativeText.isEmpty());
    EXPECT_EQ(presenter.alerts.first().buttons, (QStringList{QStringLiteral("Retry"), QStringLiteral("Save Elsewhere"), QStringLiteral("Quit")}));
    EXPECT_EQ(terminator.requests, 1);
    // Sync may be cancelled more than once on the way down, so its count has a lower limit; the
    // two job services are cancelled exactly once.
    EXPECT_GE(sync.cancels, 1);
    EXPECT_EQ(copies.cancels, 1);
    EXPECT_EQ(downloads.cancels, 1);
    EXPECT_FALSE(manager.openPersistentStoreCoordinator());
    EXPECT_FALSE(manager.library());
    EXPECT_FALSE(manager.managedObjectContext()) << "nothing writes into the store again";

    // The quit sequence that follows finds nothing to save and shows nothing again; the lock stays.
    EXPECT_FALSE(manager.saveAndCloseLibrary());
    EXPECT_EQ(presenter.alerts.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(lock));

    CVSyncService::setShared(nullptr);
    CVBackgroundJobService::setShared(CVBackgroundJobService::Kind::FileCopies, nullptr);
    CVBackgroundJobService::setShared(CVBackgroundJobService::Kind::Downloads, nullptr);
}

TEST(LibrarySaveFailureTest, SeveralValidationErrorsAreLoggedInDetailAndAnErrorWithoutTextsGetsTheGeneralOnes)
{
    // This error carries a description, a reason and a list of details, while bare has a domain
    // and a code alone, so its alert has to fall back to the general texts.
    platform::Error several = platform::StoreError::make(platform::StoreError::ValidationMultipleErrors,
                                                         QStringLiteral("Multiple validation errors occurred."));
    several.setLocalizedFailureReason(QStringLiteral("Two objects are incomplete."));
    several.setUserInfoValue(platform::StoreError::DetailedErrorsKey,
                             QVariantList{QStringLiteral("\"name\" is a required value."), QStringLiteral("Too few items in \"groups\".")});
    platform::Error bare(CVLibraryManager::CVLibraryManagerErrorDomain, CVLibraryManager::CVLibrarySaveErrorCode);
    struct Case {
        const char* name;
        // A reference, so the errors must be declared before the table and outlive it.
        const platform::Error& error;
        bool detailed;
        QString message;
        QString informative;
    } cases[] = {
        {"several validation errors", several, true, QStringLiteral("Multiple validation errors occurred."),
         QStringLiteral("Two objects are incomplete.")},
        {"no description, no reason", bare, false, QStringLiteral("An error occurred saving the library."),
         QStringLiteral("An unknown error occurred.")},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        test::StandardErrorCapture capture;
        CVLibraryManager::logSaveFailure(row.error);
        const QByteArray logged = capture.text();
        EXPECT_EQ(logged.contains("Detailed Errors: "), row.detailed) << logged.constData();
        EXPECT_EQ(logged.contains("Too few items in"), row.detailed);
        const CVAlertPresenter::Alert alert = CVLibraryManager::saveFailureAlert(row.error);
        EXPECT_EQ(alert.messageText, row.message);
        EXPECT_EQ(alert.informativeText, row.informative);
        EXPECT_EQ(alert.buttons, (QStringList{QStringLiteral("Retry"), QStringLiteral("Save Elsewhere"), QStringLiteral("Quit")}));
    }
}

TEST_F(LibraryLoadingTest, RetryAfterAFailedSaveSavesOnceTheDiskTakesItAndNothingEnds)
{
    const QString store = storePath();
    ASSERT_TRUE(manager.loadLibraryAtPath(store));
    platform::SqliteDatabase database;
    ASSERT_TRUE(database.open(store, platform::SqliteDatabase::OpenMode::ReadWrite));
    // The disk refuses every new item until room is made.
    ASSERT_TRUE(database.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Z_Item BEGIN SELECT RAISE(ABORT, 'disk says no'); END")));
    // Counts rows through the test's own connection, so it sees what was committed and not what
    // the context holds in memory. -1 stands for a query that gave no row.
    const auto storedItems = [&] {
        platform::SqliteStatement count = database.prepare(QStringLiteral("SELECT count(*) FROM Z_Item"));
        return count.step() == SQLITE_ROW ? count.int64(0) : -1;
    };
    const qint64 before = storedItems();
    CVItem* item = CVItem::itemWithItemType(CVDocumentItemType, QStringLiteral("kept.txt"), manager.managedObjectContext());
    ASSERT_TRUE(item);
    presenter.answers = {CVAlertPresenter::FirstButtonReturn, CVAlertPresenter::FirstButtonReturn}; // "Retry" twice
    // The presenter has recorded an alert by the time it calls this, so a size of two means that
    // the second alert is up. The sequence: save fails, first alert, Retry fails, second alert,
    // trigger dropped, Retry succeeds.
    presenter.whileShown = [&](const CVAlertPresenter::Alert&) {
        if (presenter.alerts.size() == 2)
            database.exec(QStringLiteral("DROP TRIGGER refuse")); // room made while the second alert is up
    };
    {
        test::StandardErrorCapture capture;
        EXPECT_TRUE(manager.saveLibrary()) << "the second retry saved";
    }
    presenter.whileShown = nullptr;
    ASSERT_EQ(presenter.alerts.size(), 2) << "the first retry failed again and asked again";
    EXPECT_EQ(presenter.alerts.first().buttons, (QStringList{QStringLiteral("Retry"), QStringLiteral("Save Elsewhere"), QStringLiteral("Quit")}));
    EXPECT_EQ(terminator.requests, 0);
    EXPECT_EQ(storedItems(), before + 1);
    database.close();
    ASSERT_TRUE(manager.managedObjectContext()) << "the library stays open";
    EXPECT_FALSE(manager.managedObjectContext()->hasChanges());
    // Saving works as before afterwards.
    item->setComments(QStringLiteral("kept after a retry"));
    EXPECT_TRUE(manager.saveLibrary());
    EXPECT_EQ(presenter.alerts.size(), 2);
    ASSERT_TRUE(manager.saveAndCloseLibrary());
}

// On a full disk "Save Elsewhere" saves a copy of the library, its unsaved changes with it, in a folder the
// user chooses; no folder chosen, or a copy that cannot be made, asks again. The copy is the library the
// next start opens.
TEST_F(LibraryLoadingTest, SaveElsewhereAfterASaveFailedOnAFullDiskKeepsTheChangesInACopyThatOpensNext)
{
    test::SmallDisk disk;
    // Without the means to mount a small disk the test is skipped, not failed.
    if (!disk.mounted())
        GTEST_SKIP() << disk.failure().toStdString();
    const QString store = storePath(QStringLiteral("Full"), disk.path());
    ASSERT_TRUE(manager.loadLibraryAtPath(store));
    const QString lock = manager.libraryLockFilePath();
    const QString uuid = manager.persistentStore()->identifier();
    // Filled after the load, so the library could be made normally and it is the save below that
    // runs out of room.
    disk.fill();
    // A change larger than any room the store's log still has.
    CVItem* item = CVItem::itemWithItemType(CVDocumentItemType, QStringLiteral("kept.txt"), manager.managedObjectContext());
    ASSERT_TRUE(item);
    // Kept as a copy, since the item is gone with its context by the time the saved library is
    // looked at.
    const QString identifier = item->identifier();
    const QString comments = QStringLiteral("kept ") + QString(2 * 1024 * 1024, QLatin1Char('k'));
    item->setComments(comments);

    const QString onFullDisk = disk.path() + QStringLiteral("/Elsewhere on the same disk");
    ASSERT_TRUE(QDir().mkpath(onFullDisk));
    const QString elsewhere = test::makeTemporaryFolder(QStringLiteral("elsewhere"));
    const int saveElsewhere = CVAlertPresenter::FirstButtonReturn + 1;
    // Answers and folders are used up side by side: the first alert leads to no folder, the second
    // to one on the full disk, the third to a folder with room. Hence three alerts and three
    // folder requests.
    presenter.answers = {saveElsewhere, saveElsewhere, saveElsewhere};
    presenter.folders = {QString(), onFullDisk, elsewhere}; // none chosen, one without room, one with room
    {
        test::StandardErrorCapture capture;
        // False although the changes were saved in the copy: the open library itself was not
        // saved, and it is closed.
        EXPECT_FALSE(manager.saveLibrary());
    }
    ASSERT_EQ(presenter.alerts.size(), 3);
    EXPECT_EQ(presenter.alerts.first().buttons,
              (QStringList{QStringLiteral("Retry"), QStringLiteral("Save Elsewhere"), QStringLiteral("Quit")}));
    EXPECT_EQ(presenter.alerts.at(1).messageText, presenter.alerts.at(0).messageText) << "no folder chosen: asked again";
    EXPECT_EQ(presenter.alerts.at(2).messageText, QStringLiteral("The library could not be saved in the folder you chose."));
    EXPECT_EQ(presenter.folderMessages.size(), 3);
    EXPECT_TRUE(QDir(onFullDisk).isEmpty()) << "the copy that failed was taken away";
    EXPECT_EQ(terminator.requests, 1) << "the program ends, as after Quit";
    EXPECT_FALSE(manager.managedObjectContext());
    // This differs from Quit after a failed save, where the lock file stays.
    EXPECT_FALSE(QFileInfo::exists(lock)) << "the library left behind is not in use";

    // The copy: the library's files, and the store with the change.
    const QString copy = elsewhere + QStringLiteral("/Full/Full.cvlibrary");
    ASSERT_TRUE(QFileInfo(copy).isFile());
    EXPECT_TRUE(QFileInfo(elsewhere + QStringLiteral("/Full/Notes/Welcome to Corvale.cvnote/TXT.rtf")).isFile());
    // The library's link among the known libraries leads to the copy; the one left behind keeps its own.
    EXPECT_EQ(CVKnownLibraries::resolvedLibraryPath(QDir(manager.librariesPath()).filePath(known().entries().value(uuid).toString())),
              copy);
    const auto last = platform::LinkRecord::fromData(
        platform::UserDefaults::standardUserDefaults().dataForKey(CVLibraryManager::CVLastLibraryLocationKey));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->resolve(), copy);

    disk.makeRoom();
    // A fresh manager plays the next start of the program, so nothing the first one held in memory
    // can hide a gap in the copy.
    CVLibraryManager next;
    configure(next);
    ASSERT_TRUE(next.loadLibraryAtPath(copy));
    CVItem* kept = next.library()->itemWithIdentifier(identifier);
    ASSERT_TRUE(kept) << "the unsaved item is in the copy";
    EXPECT_EQ(kept->comments(), comments);
    EXPECT_EQ(next.persistentStore()->identifier(), uuid);
    ASSERT_TRUE(next.saveAndCloseLibrary());
}

TEST_F(LibraryLoadingTest, AMovedLibraryFindsItsItemsAndFoldersAtTheNewPlace)
{
    ASSERT_TRUE(manager.loadLibraryAtPath(storePath()));
    CVLibrary* library = manager.library();
    auto* folder = dynamic_cast<CVFolder*>(manager.managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("Folder")));
    library->rootFolder()->addFoldersObject(folder);
    folder->setName(QStringLiteral("Projects"));
    // The file is written before the item is made, which refers to it by name in the type folder;
    // moveToFolder() then takes it to Folders/Projects.
    test::writeFile(manager.libraryFolderPathForType(CVDocumentItemType) + QStringLiteral("/plan.txt"), "plan");
    CVItem* item = CVItem::itemWithItemType(CVDocumentItemType, QStringLiteral("plan.txt"), manager.managedObjectContext());
    library->libraryGroup()->addItemsObject(item);
    ASSERT_TRUE(item->moveToFolder(folder));
    ASSERT_TRUE(manager.saveAndCloseLibrary());

    // The libraries window's rename moves the whole folder.
    const QString moved = root + QStringLiteral("/Moved");
    // Just the folder is renamed: Archive becomes Moved while the store file is still called
    // Archive.cvlibrary. Paths stored before the close now point to a folder that is gone.
    ASSERT_TRUE(QDir().rename(QFileInfo(storePath()).path(), moved));
    ASSERT_TRUE(manager.loadLibraryAtPath(moved + QStringLiteral("/Archive.cvlibrary")));
    EXPECT_FALSE(manager.updateItemFilenames()) << "the repair ran and was consumed";
    library = manager.library();
    // Look-ups by the new paths, which read the stored paths, find what was there.
    const QString note = moved + QStringLiteral("/Notes/Welcome to Corvale.cvnote");
    CVItem* welcome = library->itemWithFilename(note);
    ASSERT_TRUE(welcome);
    // Reads the stored value itself instead of asking the accessor, since it is the stored path
    // that had to be rewritten.
    EXPECT_EQ(welcome->primitiveValueForKey(QStringLiteral("absoluteFilename")).toString(), note);
    const QString projects = moved + QStringLiteral("/Folders/Projects");
    CVFolder* found = library->rootFolder()->folderWithPath(projects);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->items().size(), 1);
    EXPECT_EQ(found->items().first()->primitiveValueForKey(QStringLiteral("absoluteFilename")).toString(),
              projects + QStringLiteral("/plan.txt"));
    EXPECT_EQ(library->trashFolder()->absoluteFilename(), moved + QStringLiteral("/Trash"));
    ASSERT_TRUE(manager.saveAndCloseLibrary());
}

TEST_F(LibraryLoadingTest, CacheFoldersAreMarkedAsExcludedFromBackups)
{
    ASSERT_TRUE(manager.loadLibraryAtPath(storePath()));
    for (const QString& path : {manager.libraryImportsFolderPath(), manager.libraryCacheFolderPath(), manager.tempFolderPath()}) {
        const QByteArray tag = test::readFile(path + QLatin1Char('/') + CVLibraryManager::CacheDirectoryTagName);
        // Backup programs that honour cache directory tags look at how the file begins, so other
        // text may follow the signature.
        EXPECT_TRUE(tag.startsWith("Signature: 8a477f597d28d172789f06886806bc55")) << qPrintable(path);
    }
    ASSERT_TRUE(manager.saveAndCloseLibrary());
}

TEST_F(LibraryLoadingTest, ABookmarkFromALinkIsWrittenIntoItsFolderUnderAUniqueName)
{
    ASSERT_TRUE(manager.loadLibraryAtPath(storePath()));
    CVLibrary* library = manager.library();
    auto* folder = dynamic_cast<CVFolder*>(manager.managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("Folder")));
    library->rootFolder()->addFoldersObject(folder);
    folder->setName(QStringLiteral("Reading"));
    const QUrl url(QStringLiteral("https://example.org/a/page"));
    // With an empty name the bookmark takes the host of the URL, example.org. The second call
    // finds that file present and gets a number, placed before the extension.
    CVItem* first = CVItem::bookmarkItemWithName(QString(), url, folder);
    CVItem* second = CVItem::bookmarkItemWithName(QString(), url, folder);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->filename(), QStringLiteral("example.org.webloc"));
    EXPECT_EQ(second->filename(), QStringLiteral("example.org 1.webloc"));
    EXPECT_EQ(first->itemType(), CVBookmarkItemType);
    EXPECT_TRUE(first->extensionHidden());
    EXPECT_EQ(first->folder(), folder);
    EXPECT_TRUE(library->libraryGroup()->items().contains(first));
    EXPECT_EQ(first->primitiveValueForKey(QStringLiteral("absoluteFilename")).toString(),
              folder->absoluteFilename() + QStringLiteral("/example.org.webloc"));
    const QVariantMap bookmark = platform::PropertyList::fromFile(first->absoluteFilename()).toMap();
    EXPECT_EQ(bookmark.value(QStringLiteral("URL")).toString(), url.toString());
    // The name in the file is the host without the .webloc extension, and it was written even
    // though no name was passed in.
    EXPECT_EQ(bookmark.value(QStringLiteral("public.url-name")).toString(), QStringLiteral("example.org"));
    ASSERT_TRUE(manager.saveAndCloseLibrary());
}
