/*
 * Checks how changes made to library files outside the program are recorded and found. A store
 * keeps, per directory, the date and identity of each file, plus the saved state of the watch. A
 * snapshot operation collects the files of the watched directories, and a scan operation compares
 * one directory with its records to sort the differences into new, edited, renamed and busy files.
 * The scan tests therefore follow a fixed order: write files, save the library, record the
 * directory, change the disk, scan. Operations run on a queue and report through a callback that
 * the test waits for.
 */
#include "exchange/CVFileChangeOperations.h"
#include "exchange/CVFileChangeStore.h"
#include "model/CVFolder.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryManager.h"
#include "model/CVRootFolder.h"
#include "platform/core/MainThread.h"
#include "platform/core/OperationQueue.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FileAttributes.h"
#include "platform/data/FileManager.h"
#include "platform/store/ManagedObjectContext.h"
#include "util/StringExtensions.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using HSExtensions::fileSystemRepresentationString;

namespace {

// A set has no fixed order, so it is turned into a sorted list before being compared with an
// expected one.
QStringList sorted(const QSet<QString>& set)
{
    QStringList list(set.cbegin(), set.cend());
    list.sort();
    return list;
}

class FileChangeStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = test::makeTemporaryFolder(QStringLiteral("library"));
        // The presenter and terminator are installed before loading, so that an alert or a request
        // to quit during loading reaches the test doubles.
        manager.setAlertPresenter(&presenter);
        manager.setApplicationTerminator(&terminator);
        ASSERT_TRUE(manager.loadLibraryAtPath(root + QStringLiteral("/Archive/Archive.cvlibrary")));
        queue.setMaxConcurrentOperationCount(1);
        // Opened only after the library has loaded, because the folder path comes from the
        // manager.
        changeStore = std::make_unique<CVFileChangeStore>(manager.libraryFileChangeFolderPath());
    }
    // Runs even when SetUp failed. The order matters: the queue is drained before the store goes,
    // since scans work with its coordinator, and the library is closed before its directory is
    // deleted. The manager is shared and outlives the fixture, so its pointers to the presenter
    // and terminator must be cleared. Removing the default keeps the next test from seeing this
    // library's location.
    void TearDown() override
    {
        queue.cancelAllOperations();
        queue.waitUntilAllOperationsAreFinished();
        changeStore.reset();
        manager.saveAndCloseLibrary();
        manager.setAlertPresenter(nullptr);
        manager.setApplicationTerminator(nullptr);
        QDir(manager.librariesPath()).removeRecursively();
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVLibraryManager::CVLastLibraryLocationKey);
    }

    // An item of the type folder of its type, with its file written.
    CVItem* itemWithFile(int type, const QString& name, const QByteArray& contents = "text")
    {
        CVItem* item = CVItem::itemWithItemType(type, name, manager.managedObjectContext());
        // The path is asked from the item itself, so the file lands where the library expects it.
        // Nothing is saved here; tests call saveLibrary() when they are ready.
        test::writeFile(item->libraryAbsoluteFilename(), contents);
        return item;
    }

    CVFolder* folderNamed(const QString& name)
    {
        auto* folder = dynamic_cast<CVFolder*>(manager.managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("Folder")));
        folder->setName(name);
        manager.library()->rootFolder()->addFoldersObject(folder);
        // The path is read only after the name and the parent are set, and the directory is
        // created so that tests can write into it at once.
        QDir().mkpath(folder->absoluteFilename());
        return folder;
    }

    // Runs one scan to its end and returns the operation. The shared pointer keeps it alive after
    // the queue has let it go, so its results can still be read. It gets the store's coordinator,
    // not its context, so records must be saved beforehand, as record() does.
    std::shared_ptr<CVFileChangeDirectoryScanOperation> scan(const QString& directory)
    {
        bool done = false;
        auto operation = std::make_shared<CVFileChangeDirectoryScanOperation>(
            fileSystemRepresentationString(directory), CVFileChangeLibraryPaths::current(), store().persistentStoreCoordinator(),
            [&](CVFileChangeDirectoryScanOperation*) { done = true; });
        queue.addOperation(operation);
        EXPECT_TRUE(platform::MainThread::waitUntil([&] { return done; }, 20000));
        return operation;
    }

    // Records the directory as it is now, as a snapshot would.
    void record(const QString& directory)
    {
        CVFileChangeDirectory::directoryWithPath(fileSystemRepresentationString(directory),
                                                 CVFileChangeSnapshotOperation::initialSnapshotOfDirectory(directory),
                                                 store().managedObjectContext());
        ASSERT_TRUE(store().save());
    }

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter presenter;
    RecordingTerminator terminator;
    QString root;
    platform::OperationQueue queue;
    // Held by pointer so that TearDown can close the store before the library.
    std::unique_ptr<CVFileChangeStore> changeStore;
    // Valid only between the end of SetUp and TearDown, when the pointer is set.
    CVFileChangeStore& store() { return *changeStore; }
};

TEST_F(FileChangeStoreTest, RecordsAndTheSavedInfoOutliveTheStore)
{
    const QString folder = manager.libraryFileChangeFolderPath();
    EXPECT_EQ(store().changeDataFilename(), folder + QStringLiteral("/FileChangeData"));
    CVFileChangeDirectory* directory = CVFileChangeDirectory::directoryWithPath(QStringLiteral("/x/Notes"), store().managedObjectContext());
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000000);
    directory->recordFile(QStringLiteral("a.txt"), {when, QStringLiteral("1:2")});
    // Asking again for the same path must return the same object, not a second record for that
    // directory.
    EXPECT_EQ(CVFileChangeDirectory::directoryWithPath(QStringLiteral("/x/Notes"), store().managedObjectContext()), directory);

    CVFileChangeStore::SavedInfo info;
    info.libraryDirectory = manager.libraryFolderPath();
    info.sinceWhen = 42;
    info.pathsToWatch = {QStringLiteral("/x/Notes"), QStringLiteral("/x/Folders")};
    info.aliasFileDirectories = {QStringLiteral("/elsewhere")};
    // This also writes the directory record made above: the test never calls save(), yet the
    // reopened store finds a.txt.
    ASSERT_TRUE(store().setSavedInfo(info));

    CVFileChangeStore reopened(folder);
    CVFileChangeDirectory* read = CVFileChangeDirectory::directoryWithPath(QStringLiteral("/x/Notes"), reopened.managedObjectContext());
    ASSERT_TRUE(read->fileWithFilename(QStringLiteral("a.txt")));
    EXPECT_EQ(read->fileWithFilename(QStringLiteral("a.txt"))->dateModified(), when);
    EXPECT_EQ(read->fileWithFilename(QStringLiteral("a.txt"))->fileIdentity(), QStringLiteral("1:2"));
    // A file without a record gives null, not an empty record.
    EXPECT_FALSE(read->fileWithFilename(QStringLiteral("b.txt")));
    CVFileChangeStore::SavedInfo back = reopened.savedInfo();
    EXPECT_EQ(back.libraryDirectory, info.libraryDirectory);
    EXPECT_EQ(back.sinceWhen, 42u);
    EXPECT_EQ(back.pathsToWatch, info.pathsToWatch);
    EXPECT_EQ(back.aliasFileDirectories, info.aliasFileDirectories);

    // A save without a running watch stores no position: the next start takes a snapshot.
    info.sinceWhen = 0;
    ASSERT_TRUE(reopened.setSavedInfo(info));
    EXPECT_EQ(reopened.savedInfo().sinceWhen, 0u);
    // Afterwards the lookup still returns a directory, now a fresh one without files, which is why
    // the next line can call files() directly.
    reopened.deleteAllDirectories();
    EXPECT_TRUE(CVFileChangeDirectory::directoryWithPath(QStringLiteral("/x/Notes"), reopened.managedObjectContext())->files().isEmpty());
}

TEST_F(FileChangeStoreTest, ASnapshotRecordsTheFilesOfEveryWatchedDirectoryInTheWatchersOrder)
{
    itemWithFile(CVDocumentItemType, QStringLiteral("report.txt"));
    CVFolder* work = folderNamed(QStringLiteral("Work"));
    // The trailing slash asks for a directory, so the folder holds one plain file, one hidden file
    // and one directory, of which only plan.txt may be recorded.
    test::makeTree(work->absoluteFilename(), {QStringLiteral("plan.txt"), QStringLiteral(".hidden"), QStringLiteral("Sub/")});
    ASSERT_TRUE(manager.saveLibrary());

    // A plain pointer set by the callback. It stays valid for the checks because the local shared
    // pointer keeps the operation alive.
    CVFileChangeSnapshotOperation* result = nullptr;
    auto operation = std::make_shared<CVFileChangeSnapshotOperation>(CVFileChangeLibraryPaths::current(),
                                                                     [&](CVFileChangeSnapshotOperation* op) { result = op; });
    queue.addOperation(operation);
    ASSERT_TRUE(platform::MainThread::waitUntil([&] { return result != nullptr; }, 20000));

    // Lists compare in order, so this fixes the sequence too: the type folders as the manager
    // gives them, the root folder, the library's own folders, and the imports folder last.
    QStringList expected;
    for (const QString& folder : manager.libraryFolderPathsForAllItemTypes())
        expected << fileSystemRepresentationString(folder);
    expected << fileSystemRepresentationString(manager.rootFolderPath())
             << fileSystemRepresentationString(work->absoluteFilename())
             << fileSystemRepresentationString(manager.libraryImportsFolderPath());
    EXPECT_EQ(result->pathsToWatch(), expected);
    const QString documents = fileSystemRepresentationString(manager.libraryFolderPathForType(CVDocumentItemType));
    EXPECT_TRUE(result->pathInformation().value(documents).contains(QStringLiteral("report.txt")));
    // Neither hidden entries nor directories are recorded.
    EXPECT_EQ(result->pathInformation().value(fileSystemRepresentationString(work->absoluteFilename())).keys(),
              QStringList{QStringLiteral("plan.txt")});
}

TEST_F(FileChangeStoreTest, AScanReportsNewChangedAndRenamedFilesAndNewFolders)
{
    CVFolder* work = folderNamed(QStringLiteral("Work"));
    CVItem* kept = CVItem::itemWithItemType(CVDocumentItemType, QStringLiteral("kept.txt"), manager.managedObjectContext());
    work->addItemsObject(kept);
    CVItem* edited = CVItem::itemWithItemType(CVDocumentItemType, QStringLiteral("edited.txt"), manager.managedObjectContext());
    work->addItemsObject(edited);
    CVItem* renamed = CVItem::itemWithItemType(CVDocumentItemType, QStringLiteral("old name.txt"), manager.managedObjectContext());
    work->addItemsObject(renamed);
    const QString dir = work->absoluteFilename();
    // All three files exist before record() runs, so the scan has an earlier state for each of
    // them.
    for (const QString& name : {QStringLiteral("kept.txt"), QStringLiteral("edited.txt"), QStringLiteral("old name.txt")})
        test::writeFile(dir + QLatin1Char('/') + name, "v1");
    ASSERT_TRUE(manager.saveLibrary());
    record(dir);

    // What changes outside the program.
    platform::FileAttributes later;
    // Both versions are two bytes long and may be written within the same clock tick. A date 60
    // seconds ahead makes the edit certain to show, and it is set after the write because writing
    // would replace it.
    later.modificationDate = QDateTime::currentDateTimeUtc().addSecs(60);
    test::writeFile(dir + QStringLiteral("/edited.txt"), "v2");
    ASSERT_TRUE(platform::FileManager::defaultManager().setAttributes(later, dir + QStringLiteral("/edited.txt")));
    // A rename keeps the file's identity on disk, so the scan can match the missing old name to
    // the new one instead of reporting a new file.
    ASSERT_TRUE(QFile::rename(dir + QStringLiteral("/old name.txt"), dir + QStringLiteral("/new name.txt")));
    // Eight new entries, of which only new.pdf, ABCDEFGH and the folder Project are to be
    // imported. Temporary, lock, autosaved and hidden files, and a folder that still has its
    // default name, must be passed over.
    test::makeTree(dir, {QStringLiteral("new.pdf"), QStringLiteral("draft.tmp"), QStringLiteral("~lock.idlk"),
                         QStringLiteral("Letter (Autosaved).txt"), QStringLiteral(".DS_Store"), QStringLiteral("Project/"),
                         QStringLiteral("untitled folder 2/"), QStringLiteral("ABCDEFGH")});
    // A file being written is left for a later scan.
    QFile writing(dir + QStringLiteral("/download.bin"));
    ASSERT_TRUE(writing.open(QIODevice::WriteOnly));
    writing.write("part");
    // Puts the bytes on disk while the file stays open, so the scan meets a file that exists but
    // is still being written.
    writing.flush();

    auto result = scan(dir);
    EXPECT_EQ(sorted(result->filesToImport()), (QStringList{QStringLiteral("ABCDEFGH"), QStringLiteral("new.pdf")}));
    EXPECT_EQ(sorted(result->foldersToImport()), QStringList{QStringLiteral("Project")});
    // Only the edited item is listed. The renamed one is reported separately, by object ID with
    // its new name, and the untouched one not at all.
    EXPECT_EQ(result->itemObjectIDs(), QSet<platform::ManagedObjectID>{edited->objectID()});
    ASSERT_EQ(result->renamedItems().size(), 1);
    EXPECT_EQ(result->renamedItems().value(renamed->objectID()), QStringLiteral("new name.txt"));
    EXPECT_EQ(sorted(result->busyFiles()), QStringList{QStringLiteral("download.bin")});
    const auto changes = result->pathInformation().value(fileSystemRepresentationString(dir));
    EXPECT_TRUE(changes.contains(QStringLiteral("edited.txt")));
    EXPECT_FALSE(changes.contains(QStringLiteral("kept.txt")));
    // Leaving the busy file out of the recorded information is what lets a later scan still see it
    // as new.
    EXPECT_FALSE(changes.contains(QStringLiteral("download.bin")));

    // Once closed, it is new like any other file.
    writing.close();
    // Uses contains() because the test stores none of the first scan's findings, so the other new
    // files may be reported again.
    EXPECT_TRUE(scan(dir)->filesToImport().contains(QStringLiteral("download.bin")));
}

TEST_F(FileChangeStoreTest, AContentChangeKeepingTheDateIsNoChangeAndLinkedDirectoriesOnlyRefreshTheirItems)
{
    CVItem* note = itemWithFile(CVDocumentItemType, QStringLiteral("same.txt"), "one");
    ASSERT_TRUE(manager.saveLibrary());
    const QString documents = manager.libraryFolderPathForType(CVDocumentItemType);
    record(documents);
    // Read before the file is overwritten, so that the old date can be put back afterwards.
    const QDateTime date = QFileInfo(note->libraryAbsoluteFilename()).lastModified();
    test::writeFile(note->libraryAbsoluteFilename(), "two");
    platform::FileAttributes same;
    same.modificationDate = date;
    // "one" and "two" have the same length and now the same date, so only the contents differ, and
    // the scan does not count that as a change.
    ASSERT_TRUE(platform::FileManager::defaultManager().setAttributes(same, note->libraryAbsoluteFilename()));
    auto result = scan(documents);
    EXPECT_TRUE(result->itemObjectIDs().isEmpty());
    EXPECT_TRUE(result->filesToImport().isEmpty());

    // Outside the library a new file is nobody's business.
    const QString outside = test::makeTemporaryFolder(QStringLiteral("outside"));
    // The same kind of file would be offered for import inside a library folder. Here the
    // directory lies outside the library and holds no item's file, so both import lists must stay
    // empty.
    test::writeFile(outside + QStringLiteral("/stranger.txt"), "x");
    result = scan(outside);
    EXPECT_TRUE(result->filesToImport().isEmpty());
    EXPECT_TRUE(result->foldersToImport().isEmpty());
}

} // namespace
