/*
 * Changes files on disk inside an open library and checks that the file-change manager brings the
 * library's items into line with them. The library manager and the watcher are single objects for
 * the whole process, so the fixture opens a new library for each test and puts back what it
 * changed on them. A test typically copies a file in from a folder outside the library, waits for
 * the expected item, then calls settle() and counts again to catch a late duplicate. Scans run in
 * their own time, so every expectation about them goes through test::runUntil() with a time limit.
 * close() and open() can be used in the middle of a test, after which folder pointers have to be
 * looked up again.
 */
#include "shell/CVFileChangeManager.h"

#include "exchange/CVFileChangeStore.h"
#include "exchange/CVFileCopyManager.h"
#include "exchange/CVFileImportJob.h"
#include "model/CVFolder.h"
#include "model/CVImportGroup.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVRecentImportsGroup.h"
#include "model/CVRootFolder.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/data/FileAttributes.h"
#include "platform/data/FileManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/app/Application.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A library watched by the one file-change manager, on a real inotify watch.
class FileChangeManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = test::makeTemporaryFolder(QStringLiteral("library"));
        outside = test::makeTemporaryFolder(QStringLiteral("outside"));
        libraryPath = root + QStringLiteral("/Archive/Archive.cvlibrary");
        // The presenter, the terminator and the auto-import setting are in place before open(), so
        // that loading the library already runs with them.
        manager.setAlertPresenter(&presenter);
        manager.setApplicationTerminator(&terminator);
        platform::UserDefaults::standardUserDefaults().setBool(true, CVFileChangeManager::AutoImportFilesKey);
        open();
        work = folderNamed(QStringLiteral("Work"));
        ASSERT_TRUE(manager.saveLibrary());
        // Creating the Work folder causes scans of its own. Waiting for them here keeps them from
        // being mixed up with what a test does next.
        settle();
    }
    void TearDown() override
    {
        // The library is closed while the presenter and terminator are still installed, as closing
        // also saves. Both are members of the fixture and end with it, while the manager lives on,
        // so its pointers to them are cleared next. The files are deleted only once the library is
        // closed.
        close();
        manager.setAlertPresenter(nullptr);
        manager.setApplicationTerminator(nullptr);
        QDir(manager.librariesPath()).removeRecursively();
        // The standard settings outlive the test too; a remembered library location would point to
        // a folder that has just been deleted.
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVLibraryManager::CVLastLibraryLocationKey);
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVFileChangeManager::AutoImportFilesKey);
    }

    void open()
    {
        ASSERT_TRUE(manager.loadLibraryAtPath(libraryPath));
        watcher = CVFileChangeManager::sharedManager();
        // The manager is made once per process: each test's library is taken up as after a switch.
        watcher->activeLibraryWillSwitch();
        watcher->activeLibraryDidSwitch();
        // Both conditions are needed: the watch must be running, and the scan that comes with
        // taking up a library must have ended, before a test changes anything on disk.
        ASSERT_TRUE(test::runUntil([&] { return watcher->isWatching() && !watcher->isBusy(); }, 30000));
    }
    void close()
    {
        // Copy jobs are stopped first and the watcher lets go of the library next, so that neither
        // is still working on it when it is saved and closed.
        CVFileCopyManager::sharedManager().cancelAllJobs();
        watcher->activeLibraryWillSwitch();
        manager.saveAndCloseLibrary();
    }

    CVFolder* folderNamed(const QString& name)
    {
        // The new folder is created in the library's context rather than with new, and callers do
        // not delete it. Name and parent are set before absoluteFilename() is asked for, since the
        // directory's place depends on both.
        auto* folder = dynamic_cast<CVFolder*>(manager.managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("Folder")));
        folder->setName(name);
        manager.library()->rootFolder()->addFoldersObject(folder);
        QDir().mkpath(folder->absoluteFilename());
        return folder;
    }

    // Waits until the watcher has taken in what is on disk: the latency passed and every scan it caused ran.
    void settle()
    {
        // The count is read before the marker file is written, otherwise a quick scan could be
        // missed. The marker guarantees that there is something to scan, without which the wait
        // would run to its limit whenever nothing else had changed. It is written into Work, so
        // this needs an open library, a current work pointer and a watch on that directory.
        const quint64 before = watcher->completedScanCount();
        test::writeFile(work->absoluteFilename() + QStringLiteral("/.settle"), QByteArray::number(before));
        ASSERT_TRUE(test::runUntil([&] { return watcher->completedScanCount() > before && !watcher->isBusy(); }, 30000));
    }

    QList<CVItem*> itemsNamed(const QString& name) const
    {
        // Returns every match instead of the first, so that tests can tell one item from two for
        // the same file. Items already deleted but still listed are left out.
        QList<CVItem*> found;
        for (CVItem* item : manager.library()->libraryGroup()->items())
            if (item->filename() == name && !item->isDeleted())
                found << item;
        return found;
    }

    // Answers false when the time runs out, so callers have to check the result before they use
    // itemsNamed().first().
    bool waitForItem(const QString& name) { return test::runUntil([&] { return !itemsNamed(name).isEmpty(); }, 30000); }

    QString source(const QString& name, const QByteArray& contents = "content")
    {
        // Written outside the library, where creating it does not concern the watcher; the test's
        // own copy into the library is then the one event under test.
        const QString path = outside + QLatin1Char('/') + name;
        test::writeFile(path, contents);
        return path;
    }

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter presenter;
    RecordingTerminator terminator;
    // Set by open() and not owned; the same object serves every test in the process.
    CVFileChangeManager* watcher = nullptr;
    // Belongs to the open library. After close() it must not be used until it has been looked up
    // again in the reopened one.
    CVFolder* work = nullptr;
    QString root;
    QString outside;
    QString libraryPath;
};

TEST_F(FileChangeManagerTest, FilesCopiedIntoTheLibraryBecomeItemsWhereTheyBelong)
{
    // Into a folder's directory: an item of that folder, in an automatic import group.
    ASSERT_TRUE(QFile::copy(source(QStringLiteral("notes.txt")), work->absoluteFilename() + QStringLiteral("/notes.txt")));
    ASSERT_TRUE(waitForItem(QStringLiteral("notes.txt")));
    CVItem* item = itemsNamed(QStringLiteral("notes.txt")).first();
    EXPECT_EQ(item->folder(), work);
    bool inImportGroup = false;
    // Searches all import groups instead of assuming a position, and asks that the same group both
    // contains the item and has the expected data type.
    for (CVImportGroup* group : manager.library()->recentImportsGroup()->importGroups())
        inImportGroup = inImportGroup || (group->items().contains(item) && group->dataType() == 13);
    EXPECT_TRUE(inImportGroup);

    // Straight into "Folders": moved into the type folder of its type and imported there, without a folder.
    ASSERT_TRUE(QFile::copy(source(QStringLiteral("loose.txt")), manager.rootFolderPath() + QStringLiteral("/loose.txt")));
    ASSERT_TRUE(waitForItem(QStringLiteral("loose.txt")));
    CVItem* loose = itemsNamed(QStringLiteral("loose.txt")).first();
    EXPECT_EQ(loose->folder(), nullptr);
    EXPECT_TRUE(QFileInfo::exists(loose->libraryAbsoluteFilename()));
    // Together with the line above this shows a move and not a copy: the file exists at the item's
    // new place and is gone from the old one.
    EXPECT_FALSE(QFileInfo::exists(manager.rootFolderPath() + QStringLiteral("/loose.txt")));

    // A new directory in a folder becomes a sub-folder, and its files its items.
    test::makeTree(work->absoluteFilename(), {QStringLiteral("Project/plan.txt")});
    // Waits for the file inside the new directory, as its item can only be placed once the
    // sub-folder exists.
    ASSERT_TRUE(waitForItem(QStringLiteral("plan.txt")));
    CVFolder* project = work->folderWithName(QStringLiteral("Project"));
    ASSERT_TRUE(project);
    EXPECT_EQ(itemsNamed(QStringLiteral("plan.txt")).first()->folder(), project);
    // One more complete round of scanning before counting: files that already have an item must
    // not be imported again when their directory is scanned anew.
    settle();
    EXPECT_EQ(itemsNamed(QStringLiteral("notes.txt")).size(), 1);
    EXPECT_EQ(itemsNamed(QStringLiteral("plan.txt")).size(), 1);
}

TEST_F(FileChangeManagerTest, AFileWrittenSlowlyBecomesOneItemOnceItIsComplete)
{
    QFile file(work->absoluteFilename() + QStringLiteral("/recording.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'a'));
    // QFile buffers what is written. The flush puts the first half on disk, so the scan finds a
    // real but unfinished file.
    file.flush();
    settle(); // the directory was scanned while the file is held open for writing
    EXPECT_TRUE(itemsNamed(QStringLiteral("recording.bin")).isEmpty());
    file.write(QByteArray(4096, 'b'));
    // Closing the file ends the writing, and only from here on may an item appear.
    file.close();
    ASSERT_TRUE(waitForItem(QStringLiteral("recording.bin")));
    // An import of the first half that was merely delayed would show up during this wait as a
    // second item.
    settle();
    EXPECT_EQ(itemsNamed(QStringLiteral("recording.bin")).size(), 1);
}

TEST_F(FileChangeManagerTest, AFileRenamedOutsideTheProgramKeepsItsItem)
{
    ASSERT_TRUE(QFile::copy(source(QStringLiteral("draft.txt")), work->absoluteFilename() + QStringLiteral("/draft.txt")));
    ASSERT_TRUE(waitForItem(QStringLiteral("draft.txt")));
    CVItem* item = itemsNamed(QStringLiteral("draft.txt")).first();
    // Counted before the rename, because an unchanged total afterwards rules out both an extra
    // item for the new name and a lost one for the old.
    const int before = manager.library()->libraryGroup()->items().size();
    ASSERT_TRUE(QFile::rename(work->absoluteFilename() + QStringLiteral("/draft.txt"), work->absoluteFilename() + QStringLiteral("/final.txt")));
    // Watches the item found under the old name, not any item with the new one, so deleting and
    // importing again would not satisfy it.
    ASSERT_TRUE(test::runUntil([&] { return item->filename() == QLatin1String("final.txt"); }, 30000));
    settle();
    EXPECT_EQ(manager.library()->libraryGroup()->items().size(), before);
    EXPECT_EQ(itemsNamed(QStringLiteral("final.txt")), QList<CVItem*>{item});
    EXPECT_EQ(item->libraryAbsoluteFilename(), work->absoluteFilename() + QStringLiteral("/final.txt"));
}

TEST_F(FileChangeManagerTest, TheProgramsOwnImportRaisesNoSecondImport)
{
    // The job puts the file into Work itself, and on disk that looks like a file copied in by
    // anyone else. The watcher has to recognise that an item for it already exists.
    auto job = CVFileImportJob::importJobForFiles({source(QStringLiteral("imported.txt"))}, work, CVFileImportJob::Copy);
    CVFileCopyManager::sharedManager().addJob(job);
    ASSERT_TRUE(test::runUntil([&] { return job->isFinished(); }, 30000));
    settle();
    // The second round covers a scan that was only set off during the first.
    settle();
    EXPECT_EQ(itemsNamed(QStringLiteral("imported.txt")).size(), 1);
    // Counting items is not enough, since an automatic import could also leave a group behind. The
    // library is new for this test, so the right number of such groups is zero.
    int automatic = 0;
    for (CVImportGroup* group : manager.library()->recentImportsGroup()->importGroups())
        automatic += group->dataType() == 13 ? 1 : 0;
    EXPECT_EQ(automatic, 0);
}

TEST_F(FileChangeManagerTest, ChangesMadeWhileTheLibraryWasClosedAreFoundAtTheNextOpen)
{
    // The path is kept as text because the folder object cannot be used once the library is
    // closed.
    const QString folderPath = work->absoluteFilename();
    close();
    ASSERT_TRUE(QFile::copy(source(QStringLiteral("while away.txt")), folderPath + QStringLiteral("/while away.txt")));
    open();
    // The reopened library has its own folder objects, so Work is fetched again by name.
    work = manager.library()->rootFolder()->folderWithName(QStringLiteral("Work"));
    ASSERT_TRUE(work);
    ASSERT_TRUE(waitForItem(QStringLiteral("while away.txt")));
    EXPECT_EQ(itemsNamed(QStringLiteral("while away.txt")).first()->folder(), work);
}

TEST_F(FileChangeManagerTest, EverySuspensionNeedsItsResumeAndWhatChangedMeanwhileIsFoundThen)
{
    // Suspensions add up. Two calls need two resumes: after the first one is still open, so
    // nothing is watched, and after the second watching starts again. The file copied in between
    // caused no event, so it has to be found by a scan at that point.
    watcher->suspendFileChangeChecks(); // a bulk import
    watcher->suspendFileChangeChecks(); // the sync session, at the same time
    EXPECT_FALSE(watcher->isWatching());
    ASSERT_TRUE(QFile::copy(source(QStringLiteral("meanwhile.txt")), work->absoluteFilename() + QStringLiteral("/meanwhile.txt")));
    watcher->unsuspendFileChangeChecks();
    EXPECT_TRUE(watcher->isSuspended());
    EXPECT_FALSE(watcher->isWatching());
    watcher->unsuspendFileChangeChecks();
    EXPECT_FALSE(watcher->isSuspended());
    ASSERT_TRUE(waitForItem(QStringLiteral("meanwhile.txt")));
    // A resume without a suspension changes nothing.
    watcher->unsuspendFileChangeChecks();
    // The extra resume must not upset the balance: watching goes on as before.
    EXPECT_TRUE(watcher->isWatching());
}

} // namespace

namespace {

TEST_F(FileChangeManagerTest, AnItemFileEditedOutsideTheProgramIsRefreshed)
{
    ASSERT_TRUE(QFile::copy(source(QStringLiteral("edited.txt"), "first"), work->absoluteFilename() + QStringLiteral("/edited.txt")));
    ASSERT_TRUE(waitForItem(QStringLiteral("edited.txt")));
    CVItem* item = itemsNamed(QStringLiteral("edited.txt")).first();
    // Saved and settled before the observer is added, so that notifications from the import itself
    // are not counted as a refresh.
    ASSERT_TRUE(manager.saveLibrary());
    settle();
    int refreshed = 0;
    platform::NotificationCenter::defaultCenter().addObserver(this, CVItem::CVItemAttributesDidChangeNotification, item,
                                                              [&](const platform::Notification&) { ++refreshed; });
    // A later modification date, as an editor's save gives it.
    platform::FileAttributes later;
    // Two minutes ahead, so the date differs clearly from the import's even when only whole
    // seconds are compared, as they are below.
    later.modificationDate = QDateTime::currentDateTimeUtc().addSecs(120);
    // The date is set after the contents, because writing the file would replace it with the
    // current time.
    test::writeFile(item->libraryAbsoluteFilename(), "second, longer");
    ASSERT_TRUE(platform::FileManager::defaultManager().setAttributes(later, item->libraryAbsoluteFilename()));
    // The item's attributes follow the file, which marks its text for the indexes.
    ASSERT_TRUE(test::runUntil([&] { return refreshed > 0; }, 30000));
    // The observer's function refers to the local counter, so it is removed before the test ends.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(item->fileAttributes().value(QStringLiteral("NSFileModificationDate")).toDateTime().toSecsSinceEpoch(),
              later.modificationDate->toSecsSinceEpoch());
    EXPECT_EQ(itemsNamed(QStringLiteral("edited.txt")).size(), 1);
}

} // namespace

namespace {

TEST_F(FileChangeManagerTest, OutOfWatchesTheFoldersAreScannedWhenTheProgramBecomesActive)
{
    // The limit is changed while the library is closed, so that the watches set up by the next
    // open() are already bound by it.
    close();
    watcher->setWatchLimit(3); // the first type folders only
    open();
    work = manager.library()->rootFolder()->folderWithName(QStringLiteral("Work"));
    ASSERT_TRUE(work);
    ASSERT_TRUE(QFile::copy(source(QStringLiteral("unwatched.txt")), work->absoluteFilename() + QStringLiteral("/unwatched.txt")));
    // Posted by hand in place of a real activation. No event comes from the unwatched directory,
    // so this is what has to cause the scan. settle() would not help here, as it waits for an
    // event from Work itself.
    platform::NotificationCenter::defaultCenter().postNotificationName(platform::Application::DidBecomeActiveNotification);
    const bool found = waitForItem(QStringLiteral("unwatched.txt"));
    // The limit is put back before the result is checked, because the watcher outlives this test
    // and later ones need all their folders watched.
    watcher->setWatchLimit(-1);
    EXPECT_TRUE(found);
}

} // namespace
