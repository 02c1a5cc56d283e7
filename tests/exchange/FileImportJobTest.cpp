/*
 * Runs real import jobs into a library on disk and checks the library, the sources and the
 * delegate's calls when files are copied, moved, linked or replaced, and when a job fails, is
 * cancelled or is killed. A test writes files outside the library, builds a job or a CVImportInfo
 * request, has the shared copy manager run it and waits on the main thread until it is finished. A
 * job that meets a conflict finishes too, without a closing call, and a copy of it that knows the
 * answer takes its place. Many checks compare the files in the library's folders with the items in
 * its store, since the two have to agree. The last test starts this same program again as a child
 * and kills it during an import.
 */
#include "exchange/CVDownloadService.h"
#include "exchange/CVFileCopyManager.h"
#include "exchange/CVFileImportJob.h"
#include "exchange/CVImportInfo.h"
#include "model/CVTag.h"
#include "model/CVFolder.h"
#include "model/CVImportGroup.h"
#include "model/CVItem.h"
#include "model/CVItemContentService.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVRecentImportsGroup.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVRootFolder.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/PropertyList.h"
#include "platform/data/ExtendedAttributes.h"
#include "platform/data/FileManager.h"
#include "platform/data/LinkRecord.h"
#include "platform/desktop/XdgFileAttributes.h"
#include "exchange/CVFileMetadataReader.h"
#include "util/FileManagerExtensions.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QFileInfo>
#include <QProcess>
#include <QCoreApplication>

#include <csignal>

#include <sys/stat.h>

namespace {

// Notes what a job reports and can step in: cancelAfter cancels the job from within the call for a
// finished file, and onStart runs a test's own step when the job has started. One recorder serves
// all jobs of a test, so its lists grow from run to run unless they are cleared.
class Recorder : public CVFileCopyJobDelegate {
public:
    void fileCopyJobDidFinishCopyingFile(CVFileCopyJob* job, const QString& path) override
    {
        finished << path;
        // Equality makes the cancel come once, at the file that brings the list to that length; 0
        // turns it off. Files of earlier runs count too.
        if (cancelAfter > 0 && finished.size() == cancelAfter)
            job->cancel();
    }
    void fileCopyJobDidEncounterErrorCopyingFile(CVFileCopyJob*, const platform::Error& error,
                                                 const std::shared_ptr<CVCopyFile>& node) override
    {
        // Keeps the bare file name in front of the reason, as in "second.txt: ...", so tests can
        // look for the file at the start and for the reason anywhere.
        errors << QFileInfo(node->filename()).fileName() + QStringLiteral(": ") + error.localizedDescription();
    }
    void fileCopyJobDidStart(CVFileCopyJob*) override
    {
        if (onStart)
            onStart();
    }
    void fileCopyJobDidCancel(CVFileCopyJob*) override { ended = QStringLiteral("cancelled"); }
    void fileCopyJobDidEnd(CVFileCopyJob*) override { ended = QStringLiteral("ended"); }
    QStringList finished;
    QStringList errors;
    // Stays empty when a job stops for a conflict, which is how a test tells such a stop from an
    // end or a cancel.
    QString ended;
    int cancelAfter = 0;
    // The walk over the sources is over when this runs and the copying is still to come, so a file
    // removed here is one the job expects and cannot copy.
    std::function<void()> onStart;
};

// Opens a new library for each test in its own temporary folder and closes and deletes it
// afterwards; the sources lie in a second folder.
class FileImportJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = test::makeTemporaryFolder(QStringLiteral("library"));
        outside = test::makeTemporaryFolder(QStringLiteral("outside"));
        // Both are in place before the load, which may have to ask something, as after a killed
        // run.
        manager.setAlertPresenter(&presenter);
        manager.setApplicationTerminator(&terminator);
        ASSERT_TRUE(manager.loadLibraryAtPath(root + QStringLiteral("/Archive/Archive.cvlibrary")));
    }
    void TearDown() override
    {
        // Jobs write to the library's store, so they are ended before it is saved and closed.
        CVFileCopyManager::sharedManager().cancelAllJobs();
        manager.saveAndCloseLibrary();
        manager.setAlertPresenter(nullptr);
        manager.setApplicationTerminator(nullptr);
        QDir(manager.librariesPath()).removeRecursively();
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVLibraryManager::CVLastLibraryLocationKey);
    }

    // Makes the folders in the name first and answers the full path. The default contents serve
    // tests that look at names alone.
    QString source(const QString& name, const QByteArray& contents = "content")
    {
        const QString path = outside + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).path());
        test::writeFile(path, contents);
        return path;
    }

    // Runs the job on the copy manager's queue to its end.
    void run(const std::shared_ptr<CVFileImportJob>& job)
    {
        job->setDelegate(recorder);
        CVFileCopyManager::sharedManager().addJob(job);
        // A finished job may have ended, been cancelled or stopped for a conflict, so callers look
        // at the recorder for the outcome. A time-out here ends this helper but not the test that
        // called it.
        ASSERT_TRUE(platform::MainThread::waitUntil([&] { return job->isFinished(); }, 20000));
    }

    static QStringList tree(const QString& folder)
    {
        // Hidden and special entries are listed too, so a forgotten partial copy shows in a plain
        // comparison.
        QStringList entries;
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << QDir(folder).relativeFilePath(it.next());
        entries.sort();
        return entries;
    }

    // Leaves out the welcome note a new library comes with, so tests count just what they put in.
    QList<CVItem*> items() const
    {
        QList<CVItem*> found;
        for (CVItem* item : manager.library()->libraryGroup()->items())
            if (item->identifier() != CVWelcomeNoteItemIdentifier)
                found << item;
        return found;
    }

    // Besides listing the names it checks every item: none may be a placeholder and each one's
    // file must exist. Comparing the result therefore says something about the files as well.
    QStringList itemNames() const
    {
        QStringList names;
        for (CVItem* item : items()) {
            EXPECT_FALSE(item->isPlaceholder()) << item->filename().toStdString();
            EXPECT_TRUE(QFileInfo::exists(item->absoluteFilename())) << item->absoluteFilename().toStdString();
            names << item->filename();
        }
        names.sort();
        return names;
    }

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter presenter;
    RecordingTerminator terminator;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    QString root;
    QString outside;
};

TEST_F(FileImportJobTest, ATreeIsCopiedOrMovedWithoutItsHiddenFilesIntoAnImportGroup)
{
    // Both rounds use the same library; the prefix "c" or "m" keeps the moved files from clashing
    // with those copied before.
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        const QString prefix = move ? QStringLiteral("m") : QStringLiteral("c");
        const QString single = source(prefix + QStringLiteral("-single.txt"));
        source(prefix + QStringLiteral("Project/a.txt"));
        source(prefix + QStringLiteral("Project/.git/config"));
        source(prefix + QStringLiteral("Project/Sub/b.txt"));
        const QString project = outside + QLatin1Char('/') + prefix + QStringLiteral("Project");

        auto job = CVFileImportJob::importJobForFiles({single, project}, manager.library()->libraryGroup(),
                                                      move ? CVFileImportJob::Move : CVFileImportJob::Copy);
        run(job);
        EXPECT_EQ(recorder->ended, QStringLiteral("ended"));
        // In a copy or move, items are made for files and not for folders: the single file,
        // "a.txt" and "b.txt". The two folders appear in the count of 5 below.
        EXPECT_EQ(job->importedItems().size(), 3);
        EXPECT_EQ(job->numberOfFilesCopied(), job->numberOfFilesToCopy());
        EXPECT_EQ(job->numberOfFilesToCopy(), 5u); // one file, the folder and its two files and subfolder
        CVFolder* folder = manager.library()->rootFolder()->folderWithName(prefix + QStringLiteral("Project"));
        ASSERT_TRUE(folder);
        // The missing ".git" shows that a hidden folder is skipped together with what is in it.
        EXPECT_EQ(tree(folder->absoluteFilename()),
                  (QStringList{QStringLiteral("Sub"), QStringLiteral("Sub/b.txt"), QStringLiteral("a.txt")}));
        ASSERT_FALSE(manager.library()->recentImportsGroup()->importGroups().isEmpty());
        // The hidden folder the copy skipped stays at its source; what was copied is gone when moved.
        EXPECT_TRUE(QFileInfo::exists(project + QStringLiteral("/.git/config")));
        // The same test serves both rounds: after a copy the original must exist, after a move it
        // must not.
        EXPECT_EQ(QFileInfo::exists(project + QStringLiteral("/a.txt")), !move);
        EXPECT_EQ(QFileInfo::exists(single), !move);
    }
    // "a.txt" and "b.txt" appear twice, once in each round's folder; items in different folders
    // may share a name.
    EXPECT_EQ(itemNames(), (QStringList{QStringLiteral("a.txt"), QStringLiteral("a.txt"), QStringLiteral("b.txt"),
                                        QStringLiteral("b.txt"), QStringLiteral("c-single.txt"),
                                        QStringLiteral("m-single.txt")}));
}

TEST_F(FileImportJobTest, ManyFilesInNestedFoldersAreAllCompletedInTheirFolders)
{
    // More files than one hand-over takes, in folders whose types are looked up ahead of the copying.
    for (int i = 0; i < 450; ++i)
        source(QStringLiteral("Big/%1/file%2.bin").arg(i < 150 ? QStringLiteral("a") : QStringLiteral("a/b")).arg(i),
               QByteArray(64, char('a' + i % 26)));
    auto job = CVFileImportJob::importJobForFiles({outside + QStringLiteral("/Big")}, manager.library()->libraryGroup(),
                                                  CVFileImportJob::Copy);
    run(job);
    EXPECT_EQ(recorder->ended, QStringLiteral("ended"));
    // The call for a finished file comes for files alone; the three folders made on the way add
    // nothing to the 450.
    EXPECT_EQ(recorder->finished.size(), 450);
    EXPECT_EQ(itemNames().size(), 450);
    CVFolder* big = manager.library()->rootFolder()->folderWithName(QStringLiteral("Big"));
    ASSERT_TRUE(big);
    CVFolder* a = big->folderWithName(QStringLiteral("a"));
    ASSERT_TRUE(a);
    CVFolder* b = a->folderWithName(QStringLiteral("b"));
    ASSERT_TRUE(b);
    // Files 0 to 149 were written to "a" and files 150 to 449 to "a/b", which gives 150 and 300.
    EXPECT_EQ(a->items().size(), 150);
    EXPECT_EQ(b->items().size(), 300);
    EXPECT_EQ(tree(b->absoluteFilename()).size(), 300) << "no partial file is left beside the copies";
    ASSERT_FALSE(manager.library()->recentImportsGroup()->importGroups().isEmpty());
    // The import group gathers all 450 items, whichever folder they lie in.
    EXPECT_EQ(manager.library()->recentImportsGroup()->importGroups().first()->items().size(), 450);
}

TEST_F(FileImportJobTest, ACancelHalfWayLeavesOnlyTheCompletedItems)
{
    QStringList files;
    for (int i = 0; i < 4; ++i)
        files << source(QStringLiteral("file%1.txt").arg(i), QByteArray(2000, 'x'));
    // The cancel is sent while the second file is being reported, so two files are complete and
    // two are still to come.
    recorder->cancelAfter = 2;
    auto job = CVFileImportJob::importJobForFiles(files, manager.library()->libraryGroup(), CVFileImportJob::Copy);
    run(job);
    EXPECT_EQ(recorder->ended, QStringLiteral("cancelled"));
    EXPECT_EQ(itemNames(), (QStringList{QStringLiteral("file0.txt"), QStringLiteral("file1.txt")}));
    // Files imported without a folder lie in the library's folder for their type, so the type of
    // one item leads to all of them.
    const QString documents = manager.libraryFolderPathForType(items().first()->itemType());
    // The folder on disk must hold the same two names as the store: no item without a file, no
    // file without an item.
    EXPECT_EQ(tree(documents), (QStringList{QStringLiteral("file0.txt"), QStringLiteral("file1.txt")}));
    EXPECT_EQ(job->importedItems().size(), 2);
}

TEST_F(FileImportJobTest, ACancelInATreeLeavesOnlyTheFoldersTheImportWentInto)
{
    source(QStringLiteral("Tree/a/first.txt"));
    source(QStringLiteral("Tree/b/second.txt"));
    source(QStringLiteral("Tree/b/c/third.txt"));
    auto job = CVFileImportJob::importJobForFiles({outside + QStringLiteral("/Tree")}, manager.library()->libraryGroup(),
                                                  CVFileImportJob::Copy);
    // Every folder of the tree is made before its files; the cancel comes while the first one is copied.
    CVFileImportJob* raw = job.get();
    // Takes the place of the step that copies one file. It cancels first and then copies all the
    // same, so the job is left with a finished copy that it has to take back. It captures a plain
    // pointer, because a shared one held by the job's own function would keep the job alive for
    // good.
    job->setCopyPrimitive([raw](CVCopyFile& node, const QString& destination, platform::Error* error) {
        raw->cancel();
        return node.copyToDestination(destination, error);
    });
    run(job);
    EXPECT_EQ(recorder->ended, QStringLiteral("cancelled"));
    // The one file that was copied gets no item, as the cancel came before it was completed.
    EXPECT_TRUE(itemNames().isEmpty());
    CVFolder* top = manager.library()->rootFolder()->folderWithName(QStringLiteral("Tree"));
    ASSERT_TRUE(top);
    QStringList folders;
    for (CVFolder* folder : top->allSubfolders())
        folders << folder->name();
    // The walk takes the folders in the order the directory lists them: the first one stays, empty.
    ASSERT_EQ(folders.size(), 1) << folders.join(QLatin1Char(' ')).toStdString();
    // Either folder may be listed first. When it is "b", the size of 1 above also shows that its
    // subfolder "c" was not left behind.
    EXPECT_TRUE(folders.first() == QStringLiteral("a") || folders.first() == QStringLiteral("b"));
    EXPECT_EQ(tree(top->absoluteFilename()), folders);
    // The top folder and the one subfolder the import went into.
    EXPECT_EQ(job->importedFolders().size(), 2);
}

TEST_F(FileImportJobTest, AMoveWhoseSecondFileFailsKeepsTheFirstItemAndEveryOriginal)
{
    const QStringList files{source(QStringLiteral("first.txt")), source(QStringLiteral("second.txt")),
                            source(QStringLiteral("third.txt"))};
    // The second file goes away after the job has looked at it: its copy fails.
    recorder->onStart = [&] { QFile::remove(files.at(1)); };
    // A move, so that the test can show when originals are deleted: not before every file has been
    // copied.
    auto job = CVFileImportJob::importJobForFiles(files, manager.library()->libraryGroup(), CVFileImportJob::Move);
    run(job);
    // A copy that fails also ends the job through the cancelled call; the error itself comes in a
    // call of its own.
    EXPECT_EQ(recorder->ended, QStringLiteral("cancelled"));
    ASSERT_EQ(recorder->errors.size(), 1);
    EXPECT_TRUE(recorder->errors.first().startsWith(QStringLiteral("second.txt")));
    EXPECT_EQ(itemNames(), QStringList{QStringLiteral("first.txt")});
    // Neither the failed file nor the third one has left anything in the library's folder.
    EXPECT_EQ(tree(manager.libraryFolderPathForType(items().first()->itemType())), QStringList{QStringLiteral("first.txt")});
    EXPECT_TRUE(QFileInfo::exists(files.at(0))) << "a failed move deletes no original";
    // The third file was not reached. The first one is now in two places, at its source and in the
    // library.
    EXPECT_TRUE(QFileInfo::exists(files.at(2)));
    ASSERT_FALSE(manager.library()->recentImportsGroup()->importGroups().isEmpty());
    // What was imported before the failure keeps its import group.
    EXPECT_EQ(manager.library()->recentImportsGroup()->importGroups().first()->items().size(), 1);
}

// A folder's files are copied two at a time, some ahead of their turn: a file whose copy fails still stops
// the import at that file, the copies made ahead of it go again, and going on imports the rest.
TEST_F(FileImportJobTest, AFailedFileInAFolderStopsTheImportWithNoCopyAheadLeftBehind)
{
    // The names run from "f00.txt" to "f39.txt" and each file holds its own number, so the last
    // loop can tell from a name what the file must contain.
    for (int i = 0; i < 40; ++i)
        source(QStringLiteral("Tree/f%1.txt").arg(i, 2, 10, QLatin1Char('0')), QByteArray::number(i));
    const QString failing = outside + QStringLiteral("/Tree/f05.txt");
    // Gone once the walk has seen it: its copy fails.
    recorder->onStart = [&] { QFile::remove(failing); };
    auto job = CVFileImportJob::importJobForFiles({outside + QStringLiteral("/Tree")}, manager.library()->libraryGroup(),
                                                  CVFileImportJob::Copy);
    run(job);
    EXPECT_EQ(recorder->ended, QStringLiteral("cancelled"));
    ASSERT_EQ(recorder->errors.size(), 1);
    EXPECT_TRUE(recorder->errors.first().startsWith(QStringLiteral("f05.txt"))) << recorder->errors.first().toStdString();
    CVFolder* folder = manager.library()->rootFolder()->folderWithName(QStringLiteral("Tree"));
    ASSERT_TRUE(folder);
    // What lies in the folder is exactly what has an item: the files before the failed one.
    const QStringList before = itemNames();
    // 39 of the 40 files can be copied. How many of them come before the failing one depends on
    // the order of the directory, so there is an upper limit and no exact number.
    EXPECT_LT(before.size(), 39);
    // A copy made ahead of its turn and not taken back would be a file without an item and make
    // the two lists differ.
    EXPECT_EQ(tree(folder->absoluteFilename()), before);

    recorder->onStart = nullptr;
    recorder->ended.clear();
    // Going on is done by a copy of the stopped job, which takes its place in the manager. It gets
    // its delegate before that, as it may start at once.
    auto rerun = std::static_pointer_cast<CVFileImportJob>(job->copy());
    rerun->setDelegate(recorder);
    CVFileCopyManager::sharedManager().replaceJob(job.get(), rerun);
    ASSERT_TRUE(platform::MainThread::waitUntil([&] { return rerun->isFinished(); }, 20000));
    EXPECT_EQ(recorder->ended, QStringLiteral("ended"));
    const QStringList all = itemNames();
    // All files but "f05.txt", each of them once: the rerun does not import again what the first
    // run brought in, and the failed file does not stop it a second time.
    EXPECT_EQ(all.size(), 39);
    EXPECT_FALSE(all.contains(QStringLiteral("f05.txt")));
    EXPECT_EQ(tree(folder->absoluteFilename()), all);
    // Several copies run at once, so each file's contents are checked against its name: "f07.txt"
    // must hold "7".
    for (CVItem* item : items())
        EXPECT_EQ(test::readFile(item->absoluteFilename()),
                  QByteArray::number(item->filename().mid(1, 2).toInt())) << item->filename().toStdString();
}

TEST_F(FileImportJobTest, LinkedFilesAndFoldersAreItemsWhoseLinksLeadToThemWhereTheyAre)
{
    const QString paper = source(QStringLiteral("Paper.txt"));
    source(QStringLiteral("Project/a.txt"));
    const QString project = outside + QStringLiteral("/Project");
    auto job = CVFileImportJob::importJobForFiles({paper, project}, manager.library()->libraryGroup(), CVFileImportJob::Link);
    run(job);
    EXPECT_EQ(recorder->ended, QStringLiteral("ended"));
    // The linked folder is a single item. It is not walked, so "a.txt" gets no item of its own.
    EXPECT_EQ(itemNames(), (QStringList{QStringLiteral("Paper.txt"), QStringLiteral("Project")}));
    for (CVItem* item : items()) {
        SCOPED_TRACE(item->filename().toStdString());
        // An alias has two paths: the library's own one names the small link file, and the
        // absolute one leads to the original outside.
        EXPECT_TRUE(platform::LinkRecord::isLinkFile(item->libraryAbsoluteFilename()));
        EXPECT_TRUE(item->isAlias());
        EXPECT_EQ(item->absoluteFilename(), item->filename() == QStringLiteral("Project") ? project : paper);
    }
    // Nothing of the folder was copied, and the originals stay.
    EXPECT_TRUE(manager.library()->rootFolder()->folders().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(project + QStringLiteral("/a.txt")));
}

TEST_F(FileImportJobTest, CommentsKeywordsAndTagAttributesOfFilesReachTheirItemsByTheSettings)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    // The order matters, as the loop below picks these keys by index.
    const QStringList keys{CVFileMetadataReader::ImportCommentsKey, CVFileMetadataReader::ImportKeywordsKey,
                           CVFileMetadataReader::ImportTagAttributesKey, QStringLiteral("CVPrefixExportedTags")};
    // The defaults are shared by the whole process, so they are removed on every way out of the
    // test. The reference stays valid because keys is declared first and destroyed last.
    struct Restore {
        const QStringList& keys;
        ~Restore()
        {
            for (const QString& key : keys)
                platform::UserDefaults::standardUserDefaults().removeObjectForKey(key);
        }
    } restore{keys};
    // Three settings and what the item must then have; the file carries the same metadata in every
    // case.
    struct Case {
        bool comments, keywords, tagAttributes;
        QStringList tags;
        QString itemComments;
    };
    const QList<Case> cases{
        {false, false, false, {}, {}},
        {true, false, false, {QStringLiteral("Alpha"), QStringLiteral("Beta")}, QStringLiteral("Notes here")},
        {false, true, false, {QStringLiteral("Gamma"), QStringLiteral("Delta")}, {}},
        // The desktop's tags count as tag attributes too; a name given twice is one tag.
        {false, false, true, {QStringLiteral("Epsilon"), QStringLiteral("Gamma"), QStringLiteral("Delta")}, {}},
        {true, true, true,
         {QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma"), QStringLiteral("Delta"),
          QStringLiteral("Epsilon")},
         QStringLiteral("Notes here")},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index);
        const QString path = source(QStringLiteral("meta%1.txt").arg(index++));
        // One comment holds both kinds of data. Between the markers stand the tags, whose "@" is
        // cut off, and the text before them, "Notes here", becomes the item's comment.
        HSExtensions::setComment(QStringLiteral("Notes here ###begin_tags###@Alpha;@Beta###end_tags###"), path);
        ASSERT_TRUE(platform::XdgFileAttributes::setKeywords(path, {QStringLiteral("Gamma"), QStringLiteral("Delta")}));
        // "gamma" differs from the keyword "Gamma" by case alone. The two are expected to become
        // one tag, spelled as in the keyword.
        const QByteArray list = platform::PropertyList::toData(
            QVariantList{QStringLiteral("Epsilon"), QStringLiteral("gamma")}, platform::PropertyListFormat::Binary);
        ASSERT_TRUE(platform::ExtendedAttributes::setValue(path, CVFileMetadataReader::TagListAttribute, list));
        // All settings are written anew before each job, so nothing carries over from the case
        // before; the fourth is on in every case.
        defaults.setBool(c.comments, keys.at(0));
        defaults.setBool(c.keywords, keys.at(1));
        defaults.setBool(c.tagAttributes, keys.at(2));
        defaults.setBool(true, keys.at(3));
        auto job = CVFileImportJob::importJobForFiles({path}, manager.library()->libraryGroup(), CVFileImportJob::Copy);
        run(job);
        ASSERT_EQ(job->importedItems().size(), 1);
        CVItem* item = job->importedItems().first();
        QStringList tags;
        for (CVTag* tag : item->tags())
            tags << tag->name();
        // Both lists are sorted, since the order of an item's tags is no part of the rule.
        tags.sort();
        QStringList expected = c.tags;
        expected.sort();
        EXPECT_EQ(tags, expected);
        EXPECT_EQ(item->comments(), c.itemComments);
    }
}

TEST_F(FileImportJobTest, PathsThatCannotBeImportedAreLeftOutWithAMessage)
{
    const QString kept = source(QStringLiteral("kept.txt"));
    const QString fifo = outside + QStringLiteral("/pipe");
    // A pipe exists, yet it is neither a file nor a folder. A plain open for reading would wait
    // for a writer, so its kind matters before any copying.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    auto job = CVFileImportJob::importJobForFiles({outside + QStringLiteral("/gone.txt"), fifo, kept},
                                                  manager.library()->libraryGroup(), CVFileImportJob::Copy);
    run(job);
    // Paths refused at the start do not stop the job, unlike a file whose copy fails later: the
    // third path is still imported and the job ends normally.
    EXPECT_EQ(recorder->ended, QStringLiteral("ended"));
    EXPECT_EQ(itemNames(), QStringList{QStringLiteral("kept.txt")});
    ASSERT_EQ(recorder->errors.size(), 2);
    // The errors come in the order the paths were given: the missing file, then the pipe.
    EXPECT_TRUE(recorder->errors.at(0).contains(QStringLiteral("no longer exists")));
    EXPECT_TRUE(recorder->errors.at(1).contains(QStringLiteral("not a file or folder")));
}

TEST_F(FileImportJobTest, AConflictStopsTheJobAndItsCopyRunsWithTheAnswer)
{
    const QString paper = source(QStringLiteral("Paper.pdf"), "%PDF same");
    run(CVFileImportJob::importJobForFiles({paper}, manager.library()->libraryGroup(), CVFileImportJob::Copy));
    ASSERT_EQ(items().size(), 1);
    // Kept to be compared by address at the end, where the item left must be another object.
    CVItem* first = items().first();

    auto again = CVFileImportJob::importJobForFiles({paper}, manager.library()->libraryGroup(), CVFileImportJob::Copy);
    // The first import has set this, and only from an empty string can the check below tell that
    // the stop made no closing call.
    recorder->ended.clear();
    run(again);
    EXPECT_TRUE(again->isResolvingConflicts());
    EXPECT_TRUE(recorder->ended.isEmpty()) << "a stopped job waits for the answer";
    ASSERT_EQ(again->conflicts()->size(), 1);
    // The source is unchanged since the first import, so the conflict is of the kind for equal
    // contents.
    EXPECT_EQ(again->conflicts()->first()->conflictType(), quint64(CVFileCopyConflictSameContents));

    auto rerun = std::static_pointer_cast<CVFileImportJob>(again->copy());
    // The answer goes to the copy before it is queued. With no other choice made, the conflict is
    // settled by replacing the old item.
    rerun->resolveConflict(again->conflicts()->first());
    CVFileCopyManager::sharedManager().replaceJob(again.get(), rerun);
    ASSERT_TRUE(platform::MainThread::waitUntil([&] { return rerun->isFinished(); }, 20000));
    EXPECT_EQ(recorder->ended, QStringLiteral("ended"));
    // One item under the old name: the file was neither skipped nor added beside the old one under
    // a numbered name.
    ASSERT_EQ(items().size(), 1);
    EXPECT_NE(items().first(), first);
    EXPECT_EQ(itemNames(), QStringList{QStringLiteral("Paper.pdf")});
}

TEST_F(FileImportJobTest, AReplacedFolderIsAnnouncedAndHoldsOnlyTheNewContents)
{
    const QString project = outside + QStringLiteral("/Project");
    source(QStringLiteral("Project/old.txt"));
    run(CVFileImportJob::importJobForFiles({project}, manager.library()->libraryGroup(), CVFileImportJob::Copy));
    // The source now holds "new.txt" alone and the library's folder "old.txt" alone, so merging
    // the two would leave both and fail the test.
    QFile::remove(project + QStringLiteral("/old.txt"));
    source(QStringLiteral("Project/new.txt"));

    QStringList notices;
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    for (const QString& name : {CVFileImportJob::CVFileImportJobWillReplaceFolderNotification,
                                CVFileImportJob::CVFileImportJobDidRemoveFolderNotification})
        center.addObserver(this, name, nullptr, [&notices](const platform::Notification& notification) {
            notices << notification.name + QLatin1Char(' ') + notification.userInfo.value(QStringLiteral("filename")).toString();
        });
    auto again = CVFileImportJob::importJobForFiles({project}, manager.library()->libraryGroup(), CVFileImportJob::Copy);
    run(again);
    ASSERT_EQ(again->conflicts()->size(), 1);
    auto rerun = std::static_pointer_cast<CVFileImportJob>(again->copy());
    rerun->resolveConflict(again->conflicts()->first());
    CVFileCopyManager::sharedManager().replaceJob(again.get(), rerun);
    ASSERT_TRUE(platform::MainThread::waitUntil([&] { return rerun->isFinished(); }, 20000));
    // The lambda refers to the local list, so the observers have to go before the test returns.
    center.removeObserver(this);

    CVFolder* folder = manager.library()->rootFolder()->folderWithName(QStringLiteral("Project"));
    ASSERT_TRUE(folder);
    const QString directory = folder->absoluteFilename();
    // The first notice carries no file name, so nothing follows its space; the second one names
    // the folder. There are exactly two, so the run that stopped for the conflict announced
    // nothing.
    EXPECT_EQ(notices, (QStringList{CVFileImportJob::CVFileImportJobWillReplaceFolderNotification + QLatin1Char(' '),
                                    CVFileImportJob::CVFileImportJobDidRemoveFolderNotification + QLatin1Char(' ') + directory}));
    EXPECT_EQ(tree(directory), QStringList{QStringLiteral("new.txt")});
    EXPECT_EQ(itemNames(), QStringList{QStringLiteral("new.txt")});
}

TEST_F(FileImportJobTest, AFolderReplacementThatFailsOrIsCancelledLeavesTheOldFolderWhole)
{
    // How the replacement of a folder is broken off. Both ways are tried with a copy and with a
    // move, as a move could also lose files at the source.
    struct Case {
        const char* name;
        int operation;
        bool failSecondCopy; // else cancelled once the first file is in
    };
    const Case cases[] = {
        {"Failed", CVFileImportJob::Copy, true},
        {"Cancelled", CVFileImportJob::Copy, false},
        {"MoveFailed", CVFileImportJob::Move, true},
        {"MoveCancelled", CVFileImportJob::Move, false},
    };
    // Maps each relative path to its bytes, with "/" standing for a folder, so one comparison
    // covers names, kinds and contents.
    const auto contentsOf = [](const QString& folder) {
        QMap<QString, QByteArray> contents;
        for (const QString& entry : tree(folder))
            contents.insert(entry, QFileInfo(folder + QLatin1Char('/') + entry).isDir() ? QByteArray("/") : test::readFile(folder + QLatin1Char('/') + entry));
        return contents;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        const QString project = outside + QLatin1Char('/') + name;
        source(name + QStringLiteral("/old.txt"), "old contents");
        source(name + QStringLiteral("/Sub/older.txt"), "older contents");
        run(CVFileImportJob::importJobForFiles({project}, manager.library()->libraryGroup(), CVFileImportJob::Copy));
        CVFolder* old = manager.library()->rootFolder()->folderWithName(name);
        ASSERT_TRUE(old);
        const QString directory = old->absoluteFilename();
        const QMap<QString, QByteArray> before = contentsOf(directory);
        // "old.txt", "Sub" and "Sub/older.txt".
        ASSERT_EQ(before.size(), 3);
        // The source is built anew with four other files, so any old contents found later can only
        // come from the library.
        QDir(project).removeRecursively();
        for (int i = 0; i < 4; ++i)
            source(name + QStringLiteral("/new%1.txt").arg(i), "new contents");

        auto again = CVFileImportJob::importJobForFiles({project}, manager.library()->libraryGroup(), c.operation);
        run(again);
        ASSERT_EQ(again->conflicts()->size(), 1);
        auto rerun = std::static_pointer_cast<CVFileImportJob>(again->copy());
        rerun->resolveConflict(again->conflicts()->first());
        int copies = 0;
        if (c.failSecondCopy) {
            // Lets the first copy through and fails the second with an input/output error, so the
            // job breaks off when part of the new folder already exists.
            rerun->setCopyPrimitive([&copies](CVCopyFile& node, const QString& destination, platform::Error* error) {
                if (++copies == 2) {
                    *error = platform::FileManager::errorForPosix(EIO, node.absoluteFilename(), false);
                    return false;
                }
                return node.copyToDestination(destination, error);
            });
        } else {
            // cancelAfter is compared with the length of this list. Without the clearing, the
            // files of earlier runs would count and 1 would not mean the rerun's first file.
            recorder->finished.clear();
            recorder->cancelAfter = 1;
        }
        recorder->ended.clear();
        CVFileCopyManager::sharedManager().replaceJob(again.get(), rerun);
        ASSERT_TRUE(platform::MainThread::waitUntil([&] { return rerun->isFinished(); }, 20000));
        // Turned off so that later imports with the same recorder run to their end.
        recorder->cancelAfter = 0;
        EXPECT_EQ(recorder->ended, QStringLiteral("cancelled"));

        // The old folder, its files byte for byte and its items, as they were.
        CVFolder* kept = manager.library()->rootFolder()->folderWithName(name);
        // The very same object, not just a folder of the same name, so whatever pointed to the old
        // folder before still does.
        ASSERT_EQ(kept, old);
        EXPECT_EQ(kept->absoluteFilename(), directory);
        EXPECT_EQ(contentsOf(directory), before);
        QStringList keptItems;
        for (CVItem* item : kept->allItemsInFolders())
            keptItems << item->filename();
        keptItems.sort();
        EXPECT_EQ(keptItems, (QStringList{QStringLiteral("old.txt"), QStringLiteral("older.txt")}));
        // Nothing of the source went.
        EXPECT_EQ(tree(project).size(), 4);
        // Looks in the parent folder, hidden names included, because a half-built replacement
        // would lie beside the old folder.
        EXPECT_TRUE(QDir(QFileInfo(directory).path()).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot)
                        .filter(QStringLiteral(".partial")).isEmpty());
    }

    // A replacement that completes takes the old folder's name and place, and leaves nothing beside it.
    const QString project = outside + QStringLiteral("/Failed");
    // The source "Failed" still holds the four new files from the first case, while the library's
    // folder of that name is still the old one, so the import meets the same conflict.
    auto again = CVFileImportJob::importJobForFiles({project}, manager.library()->libraryGroup(), CVFileImportJob::Copy);
    run(again);
    ASSERT_EQ(again->conflicts()->size(), 1);
    auto rerun = std::static_pointer_cast<CVFileImportJob>(again->copy());
    rerun->resolveConflict(again->conflicts()->first());
    CVFileCopyManager::sharedManager().replaceJob(again.get(), rerun);
    ASSERT_TRUE(platform::MainThread::waitUntil([&] { return rerun->isFinished(); }, 20000));
    CVFolder* replaced = manager.library()->rootFolder()->folderWithName(QStringLiteral("Failed"));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(tree(replaced->absoluteFilename()), (QStringList{QStringLiteral("new0.txt"), QStringLiteral("new1.txt"),
                                                                QStringLiteral("new2.txt"), QStringLiteral("new3.txt")}));
    QStringList replacedItems;
    for (CVItem* item : replaced->allItemsInFolders()) {
        EXPECT_FALSE(item->isPlaceholder());
        // Each item has to point into the folder's final place, not to where its file lay while
        // the replacement was built.
        EXPECT_EQ(QFileInfo(item->absoluteFilename()).path(), replaced->absoluteFilename());
        replacedItems << item->filename();
    }
    EXPECT_EQ(replacedItems.size(), 4);
    EXPECT_TRUE(QDir(QFileInfo(replaced->absoluteFilename()).path()).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot)
                    .filter(QStringLiteral(".partial")).isEmpty());
}

TEST_F(FileImportJobTest, ARequestsMetadataReachesTheItemsOfItsJob)
{
    const QString scan = source(QStringLiteral("scan-0042.pdf"), "%PDF scan");
    auto request = CVImportInfo::importInfoWithType(CVImportInfo::Files);
    request->setFilenames({scan});
    request->setTargetGroup(manager.library()->libraryGroup());
    // The default name is the file's name without its extension.
    EXPECT_EQ(request->singleItemName(), QStringLiteral("scan-0042"));
    QString typed = QStringLiteral("scan-0042");
    // Works on the string it is given: a name equal to the default comes back empty, so leaving
    // the field alone does not count as a rename.
    request->validateSingleItemName(typed);
    EXPECT_TRUE(typed.isEmpty()) << "the unchanged default stores no name";
    typed = QStringLiteral("Tax/Return 2025");
    // A slash would split the file name into two parts of a path, so it comes back as a dash.
    request->validateSingleItemName(typed);
    EXPECT_EQ(typed, QStringLiteral("Tax-Return 2025"));
    request->setSingleItemName(typed);
    request->setTagNames({QStringLiteral("taxes"), QStringLiteral("2025")});
    request->setComments(QStringLiteral("from the scanner"));
    request->setRating(3.0);
    request->performImport();
    // performImport has queued the job itself. The list is taken at once, as a job leaves it when
    // it ends.
    const auto jobs = CVFileCopyManager::sharedManager().copyJobs();
    ASSERT_EQ(jobs.size(), 1);
    auto job = std::static_pointer_cast<CVFileImportJob>(jobs.first());
    ASSERT_TRUE(platform::MainThread::waitUntil([&] { return job->isFinished(); }, 20000));
    // The typed name has no extension; the item's file gets that of its source.
    EXPECT_EQ(itemNames(), QStringList{QStringLiteral("Tax-Return 2025.pdf")});
    CVItem* item = items().first();
    EXPECT_EQ(item->comments(), QStringLiteral("from the scanner"));
    EXPECT_EQ(item->rating(), 3.0);
    QStringList tags;
    for (CVTag* tag : item->tags())
        tags << tag->name();
    tags.sort();
    EXPECT_EQ(tags, (QStringList{QStringLiteral("2025"), QStringLiteral("taxes")}));
}

TEST_F(FileImportJobTest, PromisedFilesAreMovedOutOfTheirImportsFolder)
{
    // The import token is the name of the subfolder, inside the library's imports folder, in which
    // the promised files arrive.
    const QString folder = manager.libraryImportsFolderPath() + QStringLiteral("/token-1");
    test::writeFile(folder + QStringLiteral("/arrived.txt"), "arrived");
    auto request = CVImportInfo::importInfoWithType(CVImportInfo::PromisedFiles);
    request->setImportToken(QStringLiteral("token-1"));
    // One name climbs out of the folder and one has arrived; "arrived.txt" alone is to become an
    // item.
    request->setExpectedFilenames({QStringLiteral("../../escape.txt"), QStringLiteral("arrived.txt")});
    request->setFileImportOperationType(CVFileImportJob::Copy);
    request->setTargetGroup(manager.library()->libraryGroup());
    // A request that is not ready can still be performed, and then imports what is there.
    EXPECT_FALSE(request->isReady());
    request->performImport();
    // A copy was asked for, but the request turns it into a move, so the files do not stay behind
    // in the imports folder.
    EXPECT_EQ(request->fileImportOperationType(), int(CVFileImportJob::Move));
    // The slash at the end of the prefix matters: without it a folder "token-10" would pass for
    // "token-1".
    for (const QString& path : request->filenames())
        EXPECT_TRUE(path.startsWith(folder + QLatin1Char('/'))) << path.toStdString();
    auto job = std::static_pointer_cast<CVFileImportJob>(CVFileCopyManager::sharedManager().copyJobs().first());
    ASSERT_TRUE(platform::MainThread::waitUntil([&] { return job->isFinished(); }, 20000));
    EXPECT_EQ(itemNames(), QStringList{QStringLiteral("arrived.txt")});
    // The token's folder goes as well, once its file has been moved out.
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(FileImportJobTest, OptionsGoStraightToItemsAlreadyMade)
{
    const QString path = manager.libraryFolderPathForType(2) + QStringLiteral("/clip.txt");
    // The file is written by hand, as no job runs here to bring it to the place where the item
    // looks for it.
    test::writeFile(path, "clip");
    CVItem* item = CVItem::itemWithItemType(2, QStringLiteral("clip.txt"), manager.managedObjectContext());
    manager.library()->libraryGroup()->addItemsObject(item);
    item->setComments(QStringLiteral("old"));
    item->setRating(2.0);
    auto request = CVImportInfo::importInfoWithType(CVImportInfo::Files);
    // A file that could well be imported, so the empty job list below shows that the created items
    // take precedence.
    request->setFilenames({source(QStringLiteral("never.txt"))});
    request->setCreatedItems({item});
    // The request is given no rating, which leaves its rating at 0.
    request->setComments(QStringLiteral("new"));
    request->performImport();
    EXPECT_TRUE(CVFileCopyManager::sharedManager().copyJobs().isEmpty()) << "no job for created items";
    // New comments go below the old ones after an empty line and do not replace them.
    EXPECT_EQ(item->comments(), QStringLiteral("old\n\nnew"));
    EXPECT_EQ(item->rating(), 2.0) << "a rating of 0 leaves the item's own";
}

TEST_F(FileImportJobTest, WebLinkRequestsReachTheDownloadsOnlyForWebPages)
{
    // Keeps the requests in the place of a real download service, so the test needs no network.
    struct Downloads : CVDownloadService {
        void startDownload(const std::shared_ptr<CVImportInfo>& request) override { requests << request; }
        QList<std::shared_ptr<CVImportInfo>> requests;
    } downloads;
    CVDownloadService::setShared(&downloads);
    // Declared after downloads and so destroyed first: the shared service is unset before the
    // object it points to goes.
    struct Restore {
        ~Restore() { CVDownloadService::setShared(nullptr); }
    } restore;
    // Two of the six get through, those with a web scheme and a host. Three others have a scheme
    // of another kind, and the last has no host.
    for (const char* link : {"https://example.org/paper.html", "http://example.net/", "file:///etc/passwd",
                             "javascript:alert(1)", "ftp://example.org/file", "https:///no-host"}) {
        auto request = CVImportInfo::importInfoWithType(CVImportInfo::WebLink);
        request->setWebContentURL(QUrl(QString::fromLatin1(link)));
        request->setWebLinkImportAction(CVImportInfo::WebArchive);
        request->setTargetGroup(manager.library()->libraryGroup());
        request->performImport();
    }
    ASSERT_EQ(downloads.requests.size(), 2);
    // The requests arrive in the order they were made, each with its address and chosen action
    // unchanged.
    EXPECT_EQ(downloads.requests.at(0)->webContentURL(), QUrl(QStringLiteral("https://example.org/paper.html")));
    EXPECT_EQ(downloads.requests.at(0)->webLinkImportAction(), int(CVImportInfo::WebArchive));
    // The default name comes from the last part of the path, without its extension.
    EXPECT_EQ(downloads.requests.at(0)->singleItemName(), QStringLiteral("paper"));
    EXPECT_EQ(downloads.requests.at(1)->singleItemName(), QStringLiteral("example.net")) << "a bare path names the host";
    // Neither the accepted links nor the refused ones may leave a job with the copy manager.
    EXPECT_TRUE(CVFileCopyManager::sharedManager().copyJobs().isEmpty());
}

// Run only as the child of the test below: imports (copies, or moves when asked) the files of the
// folder it is given into the library it is given, until it is killed.
TEST(FileImportJobChild, ImportsUntilKilled)
{
    // The parent sets this variable for the child. In an ordinary run it is missing and the test
    // is skipped.
    const QString store = qEnvironmentVariable("CORVALE_IMPORT_CHILD_STORE");
    if (store.isEmpty())
        GTEST_SKIP() << "run by KilledDuringAnImport";
    // The library is set up by hand, because the fixture would create and open one of its own.
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter presenter;
    manager.setAlertPresenter(&presenter);
    ASSERT_TRUE(manager.loadLibraryAtPath(store));
    QStringList files;
    for (const QString& name : QDir(qEnvironmentVariable("CORVALE_IMPORT_CHILD_SOURCE")).entryList(QDir::Files))
        files << qEnvironmentVariable("CORVALE_IMPORT_CHILD_SOURCE") + QLatin1Char('/') + name;
    // The operation travels as a number in the environment and is handed on as it is.
    auto job = CVFileImportJob::importJobForFiles(files, manager.library()->libraryGroup(),
                                                  qEnvironmentVariableIntValue("CORVALE_IMPORT_CHILD_OPERATION"));
    CVFileCopyManager::sharedManager().addJob(job);
    // The result is not looked at: the parent is expected to kill the program inside this wait.
    // The limit ends a child that nobody kills.
    platform::MainThread::waitUntil([&] { return job->isFinished(); }, 60000);
}

TEST_F(FileImportJobTest, KilledDuringAnImportTheReopenedLibraryHoldsOnlyWholeItems)
{
    // Killed while a copy is under way; while a move of 2,000 files copies them; and once the move has
    // begun to remove its originals.
    struct Case {
        const char* name;
        int operation;
        int files;
        qsizetype size;
        // Selects the moment of the kill: when the first original has vanished, or else when
        // enough files have appeared in the library.
        bool whileRemoving;
    };
    // The copy has 200 files of 512 KiB, 100 MiB in all; each move has 2000 files of 8 KiB, about
    // 16 MiB. Either way much is left to do when the kill comes.
    const Case cases[] = {
        {"copy", CVFileImportJob::Copy, 200, 512 * 1024, false},
        {"move", CVFileImportJob::Move, 2000, 8 * 1024, false},
        {"move-removing", CVFileImportJob::Move, 2000, 8 * 1024, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString many = outside + QLatin1Char('/') + QString::fromLatin1(c.name);
        const QByteArray contents(c.size, 'k');
        QStringList names;
        for (int i = 0; i < c.files; ++i) {
            // The case's name is part of the file's name, as in "copy-0007.bin", because all cases
            // end up in the same folder of the library.
            names << QStringLiteral("%1-%2.bin").arg(QString::fromLatin1(c.name)).arg(i, 4, 10, QLatin1Char('0'));
            source(QString::fromLatin1(c.name) + QLatin1Char('/') + names.last(), contents);
        }
        const QString store = manager.libraryFilename();
        // Where the files will lie depends on the type the library gives them, so the first one is
        // asked for its type.
        const QString documents = manager.libraryFolderPathForType(
            CVItemContentService::shared().itemTypeForFileAtPath(many + QLatin1Char('/') + names.first()));
        // Counts what is there already, hidden files included, so that the wait below reacts to
        // the child's files alone.
        const qsizetype before = QDir(documents).entryList(QDir::Files | QDir::Hidden).size();
        // The child is to open this same library, so it must be closed here first.
        ASSERT_TRUE(manager.saveAndCloseLibrary());

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CORVALE_IMPORT_CHILD_STORE"), store);
        environment.insert(QStringLiteral("CORVALE_IMPORT_CHILD_SOURCE"), many);
        environment.insert(QStringLiteral("CORVALE_IMPORT_CHILD_OPERATION"), QString::number(c.operation));
        child.setProcessEnvironment(environment);
        // Shows the child's error output in that of the test, while its ordinary output is kept by
        // the process object.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Starts this same program; the filter leaves the child's test as the only one it runs.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=FileImportJobChild.ImportsUntilKilled")});
        ASSERT_TRUE(child.waitForStarted());
        // Fewer sources than were written means the move has begun to delete. In the other cases
        // 20 new files in the library show that copying is well under way.
        if (c.whileRemoving)
            ASSERT_TRUE(platform::MainThread::waitUntil([&] { return QDir(many).entryList(QDir::Files).size() < c.files; }, 60000));
        else
            ASSERT_TRUE(platform::MainThread::waitUntil(
                [&] { return QDir(documents).entryList(QDir::Files | QDir::Hidden).size() >= before + 20; }, 30000));
        ::kill(pid_t(child.processId()), SIGKILL);
        // A kill of this kind cannot be caught, so the child had no chance to tidy up. The wait
        // makes sure it is gone before its library is opened again.
        child.waitForFinished();

        // The killed program's lock is still there: the user goes on.
        presenter.answers = {1001};
        ASSERT_TRUE(manager.loadLibraryAtPath(store));
        // The paths of all files that have an item, gathered once so that the two loops below need
        // just a lookup.
        QSet<QString> itemFiles;
        for (CVItem* item : items()) {
            EXPECT_FALSE(item->isPlaceholder());
            itemFiles.insert(item->absoluteFilename());
        }
        // Every file in the library is whole and has its item (the open finished the import the kill
        // cut short), and no partial copy is left.
        for (const QString& name : QDir(documents).entryList(QDir::Files | QDir::Hidden)) {
            // "move-" is also part of "move-removing-0000.bin", so the plain move has to run
            // before that case for this test to pick out its own files alone.
            if (!name.contains(QString::fromLatin1(c.name) + QLatin1Char('-')))
                continue; // a case before this one's
            // A file cut off by the kill would be shorter than the size all files of this case
            // were written with.
            EXPECT_EQ(QFileInfo(documents + QLatin1Char('/') + name).size(), c.size) << name.toStdString();
            EXPECT_TRUE(itemFiles.contains(documents + QLatin1Char('/') + name)) << name.toStdString();
        }
        // Nothing is lost: each file is at its source or in the library with its item; a copy keeps
        // every source.
        int lost = 0;
        for (const QString& name : std::as_const(names)) {
            // The size of a missing file is 0, so this one comparison covers both a source that is
            // gone and one that is not whole.
            const bool atSource = QFileInfo(many + QLatin1Char('/') + name).size() == c.size;
            const bool inLibrary = itemFiles.contains(documents + QLatin1Char('/') + name);
            // Being in both places is no loss: a moved file is there twice between its copy and
            // the removal of its original.
            if (!atSource && !inLibrary)
                ++lost;
        }
        EXPECT_EQ(lost, 0);
        // The plain move gets no check of its sources, as it was killed by the number of copies
        // and nothing is claimed about its originals.
        if (c.operation == CVFileImportJob::Copy)
            EXPECT_EQ(QDir(many).entryList(QDir::Files).size(), c.files);
        else if (c.whileRemoving)
            EXPECT_LT(QDir(many).entryList(QDir::Files).size(), c.files) << "the kill came while originals went";
    }
}

} // namespace
