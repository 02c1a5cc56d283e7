/*
 * Exports items and groups of a real library to folders on disk through the shared export panel,
 * and checks the files, alerts and counters that result. Each test writes source files outside the
 * library, imports them with the ordinary import job and then runs an export whose alerts a
 * scripted presenter answers in advance. The sheet ends with 1 when the export was carried through
 * and with 0 when the user stopped it. The library manager, copy manager, panel and presenter are
 * shared by the whole process, so setup puts the test's own parts in and teardown takes them out
 * again once the panel's queue has run empty.
 */
#include "exchange/CVFileCopyManager.h"
#include "exchange/CVFileExportJob.h"
#include "exchange/CVFileExportPanel.h"
#include "exchange/CVFileImportJob.h"
#include "model/CVFolder.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVRootFolder.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/panel/ScriptedPresenter.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstring>

#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Keeps three temporary folders apart: root holds the library, outside the files to import, and
// out the targets of the exports.
class FileExportJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = test::makeTemporaryFolder(QStringLiteral("library"));
        outside = test::makeTemporaryFolder(QStringLiteral("outside"));
        out = test::makeTemporaryFolder(QStringLiteral("export"));
        // Both go in before the library is loaded, so a question or a quit request raised while it
        // opens reaches the script.
        manager.setAlertPresenter(&alerts);
        manager.setApplicationTerminator(&terminator);
        ASSERT_TRUE(manager.loadLibraryAtPath(root + QStringLiteral("/Archive/Archive.cvlibrary")));
        auto scripted = std::make_unique<platform::ScriptedPresenter>();
        // A plain pointer is kept because install takes over the ownership; the tests still need
        // the object to queue answers and read what was shown.
        presenter = scripted.get();
        previousPresenter = platform::Presenter::install(std::move(scripted));
    }
    void TearDown() override
    {
        // Exports read the files and items of the library, so the panel's queue has to run empty
        // before the library closes.
        CVFileExportPanel::sharedExportPanel().operationQueue().waitUntilAllOperationsAreFinished();
        CVFileCopyManager::sharedManager().cancelAllJobs();
        manager.saveAndCloseLibrary();
        manager.setAlertPresenter(nullptr);
        manager.setApplicationTerminator(nullptr);
        // The scripted presenter comes back from install and is destroyed here, so presenter must
        // not be used after this line.
        platform::Presenter::install(std::move(previousPresenter));
        QDir(manager.librariesPath()).removeRecursively();
        // The stored location would otherwise lead a later run to a library that has just been
        // deleted.
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVLibraryManager::CVLastLibraryLocationKey);
    }

    // Imports the paths (relative to the outside folder) into the library group and answers the items
    // made, in the order of their file names.
    QList<CVItem*> import(const QStringList& names)
    {
        QStringList paths;
        for (const QString& name : names)
            paths << outside + QLatin1Char('/') + name;
        auto job = CVFileImportJob::importJobForFiles(paths, manager.library()->libraryGroup(), CVFileImportJob::Copy);
        CVFileCopyManager::sharedManager().addJob(job);
        // A fatal ASSERT cannot stand in a function that returns a value, so a time-out is
        // recorded here and the function goes on.
        EXPECT_TRUE(platform::MainThread::waitUntil([&] { return job->isFinished(); }, 20000));
        QList<CVItem*> items = job->importedItems();
        // The order lets a test pick a file by index: of a.txt, b.txt and c.txt, at(1) is b.txt.
        std::sort(items.begin(), items.end(), [](CVItem* a, CVItem* b) { return a->filename() < b->filename(); });
        return items;
    }

    // Makes the folders in the name first, so "Project/Sub/b.txt" needs no step of its own, and
    // answers the full path.
    QString source(const QString& name, const QByteArray& contents)
    {
        const QString path = outside + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).path());
        test::writeFile(path, contents);
        return path;
    }

    // Runs the shared sheet on the job without a parent window; answers its return code.
    qint64 runSheet(const std::shared_ptr<CVFileExportJob>& job)
    {
        // Stands for "no answer yet"; the codes the sheet gives in these tests are 0 and 1.
        qint64 code = -1;
        CVFileExportPanel::sharedExportPanel().showSheetForExportJob(job, nullptr, [&code](qint64 returnCode) { code = returnCode; });
        EXPECT_TRUE(test::runUntil([&] { return code != -1; }, 20000));
        // Waits for the operation itself as well as for the return code, so the files and counters
        // the caller reads no longer change.
        CVFileExportPanel::sharedExportPanel().operationQueue().waitUntilAllOperationsAreFinished();
        return code;
    }

    // Answers the relative path of everything below the folder, hidden and special files included,
    // so a leftover shows in a plain comparison. A folder is an entry of its own, and capitals
    // sort before small letters: "Sub", "Sub/b.txt", "a.txt".
    static QStringList tree(const QString& folder)
    {
        QStringList entries;
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << QDir(folder).relativeFilePath(it.next());
        entries.sort();
        return entries;
    }

    // Texts of the alerts shown since the presenter was last cleared, in the order they came up.
    QStringList alertMessages() const
    {
        QStringList messages;
        for (const auto& shown : presenter->presentations())
            messages << shown.messageText;
        return messages;
    }

    // Replaces the file at path by a Unix socket, which no copy can take.
    static void makeSocketAt(const QString& path)
    {
        // bind creates the socket's file itself and fails when the name is taken.
        QFile::remove(path);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray encoded = QFile::encodeName(path);
        // The path field is a short fixed array. Strictly less leaves one byte for the closing
        // zero, which the zeroed struct already holds.
        ASSERT_LT(size_t(encoded.size()), sizeof(address.sun_path));
        std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
        // The file bind makes stays after the descriptor is closed, so the path then names
        // something that exists but is no regular file.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
    }

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter alerts;
    RecordingTerminator terminator;
    platform::ScriptedPresenter* presenter = nullptr;
    std::unique_ptr<platform::Presenter> previousPresenter;
    QString root;
    QString outside;
    QString out;
};

TEST_F(FileExportJobTest, AFolderGroupLeavesAsItsTreeAndAnyOtherGroupFlatUnderFreeNames)
{
    source(QStringLiteral("Project/a.txt"), "project a");
    // The import leaves hidden files out, so this one does not reach the library and has no share
    // in the count of 4 below.
    source(QStringLiteral("Project/.hidden"), "hidden");
    source(QStringLiteral("Project/Sub/b.txt"), "sub b");
    // A second "a.txt" from another folder, which can only clash when a group is exported flat.
    source(QStringLiteral("Other/a.txt"), "other a");
    import({QStringLiteral("Project"), QStringLiteral("Other")});
    CVFolder* project = manager.library()->rootFolder()->folderWithName(QStringLiteral("Project"));
    ASSERT_TRUE(project);

    // The folder the caller names need not exist yet; the tree lands in it, hidden files left out.
    const QString projectExport = out + QStringLiteral("/Project export");
    auto folderJob = CVFileExportJob::exportJobForGroup(project, projectExport);
    EXPECT_EQ(runSheet(folderJob), 1);
    EXPECT_EQ(tree(projectExport), (QStringList{QStringLiteral("Sub"), QStringLiteral("Sub/b.txt"), QStringLiteral("a.txt")}));
    EXPECT_EQ(test::readFile(projectExport + QStringLiteral("/Sub/b.txt")), "sub b");
    // The two counters meet once the whole tree has been dealt with.
    EXPECT_EQ(folderJob->numberOfFilesCopied(), folderJob->numberOfFilesToCopy());
    EXPECT_EQ(folderJob->numberOfFilesExported(), 4u); // the folder itself, its two files and its subfolder

    // The library group's files share one folder: two "a.txt" and one already there never replace one
    // another; the note arrives as an "rtfd" package.
    const QString all = out + QStringLiteral("/All");
    QDir().mkpath(all);
    test::writeFile(all + QStringLiteral("/a.txt"), "was there");
    EXPECT_EQ(runSheet(CVFileExportJob::exportJobForGroup(manager.library()->libraryGroup(), all)), 1);
    QStringList names = QDir(all).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    // The note of the new library is found by its suffix and taken out of the list, so the
    // remaining names can be compared exactly.
    QStringList notes = names.filter(QStringLiteral(".rtfd"));
    EXPECT_EQ(notes.size(), 1) << names.join(u',').toStdString();
    for (const QString& note : notes)
        names.removeAll(note);
    // "a.txt" belongs to the file that was there, so the two that arrive are numbered from 1: "a
    // 1.txt" and "a 2.txt".
    EXPECT_EQ(names, (QStringList{QStringLiteral("a 1.txt"), QStringLiteral("a 2.txt"), QStringLiteral("a.txt"),
                                  QStringLiteral("b.txt")}));
    EXPECT_EQ(test::readFile(all + QStringLiteral("/a.txt")), "was there");
    // Which of the two files gets which number is left open, so their contents are sorted before
    // they are compared.
    QStringList copied{test::readFile(all + QStringLiteral("/a 1.txt")), test::readFile(all + QStringLiteral("/a 2.txt"))};
    copied.sort();
    EXPECT_EQ(copied, (QStringList{QStringLiteral("other a"), QStringLiteral("project a")}));
    EXPECT_TRUE(presenter->presentations().isEmpty()) << "a group export asks nothing";
}

TEST_F(FileExportJobTest, ItemsGoFlatIntoTheFolderAndANameClashIsAsked)
{
    source(QStringLiteral("one.txt"), "1");
    source(QStringLiteral("two.txt"), "2");
    source(QStringLiteral("three.txt"), "3");
    const QList<CVItem*> items = import({QStringLiteral("one.txt"), QStringLiteral("two.txt"), QStringLiteral("three.txt")});
    ASSERT_EQ(items.size(), 3);

    // One answer to the clash over "two.txt" and what has to follow from it.
    struct Case {
        const char* name;
        qint64 answer;
        qint64 code;
        QByteArray second; // what "two.txt" holds afterwards
        QStringList exported;
        // The job's total afterwards. Declining the replacement takes the file out of the job, so
        // it falls from 3 to 2; after a stop it is still 3.
        quint64 total;
    };
    const QStringList everything{QStringLiteral("one.txt"), QStringLiteral("three.txt"), QStringLiteral("two.txt")};
    // In the stop case not even "one.txt" arrives, although its name is free: the question is
    // asked before the first file is copied.
    const QList<Case> cases{
        {"replace", platform::Alert::FirstButtonReturn, 1, "2", everything, 3},
        {"don't replace", platform::Alert::ThirdButtonReturn, 1, "old", everything, 2},
        {"stop", platform::Alert::SecondButtonReturn, 0, "old", {QStringLiteral("two.txt")}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case, so the files of one case cannot clash with those of the next.
        const QString folder = out + QLatin1Char('/') + QString::fromLatin1(c.name);
        QDir().mkpath(folder);
        test::writeFile(folder + QStringLiteral("/two.txt"), "old");
        // Drops the alerts of the case before, since each case expects exactly one message.
        presenter->clear();
        presenter->answerAlert(c.answer);
        auto job = CVFileExportJob::exportJobForItems(items, folder);
        EXPECT_EQ(runSheet(job), c.code);
        EXPECT_EQ(alertMessages(), QStringList{QStringLiteral("A file named \"two.txt\" already exists.")});
        EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), c.exported);
        EXPECT_EQ(test::readFile(folder + QStringLiteral("/two.txt")), c.second);
        // The total is read from the panel's current job, which need not be the object handed to
        // the sheet.
        auto last = CVFileExportPanel::sharedExportPanel().exportJob();
        ASSERT_TRUE(last);
        EXPECT_EQ(last->numberOfFilesToCopy(), c.total);
    }
}

TEST_F(FileExportJobTest, ApplyToAllReplacesEveryClashOfTheSameKindAfterOneAnswer)
{
    source(QStringLiteral("one.txt"), "1");
    source(QStringLiteral("two.txt"), "2");
    const QList<CVItem*> items = import({QStringLiteral("one.txt"), QStringLiteral("two.txt")});
    test::writeFile(out + QStringLiteral("/one.txt"), "old");
    test::writeFile(out + QStringLiteral("/two.txt"), "old");
    // The second argument ticks "apply to all". Two files clash but one alert is expected, so the
    // first answer has to serve for both.
    presenter->answerAlert(platform::Alert::FirstButtonReturn, true);
    EXPECT_EQ(runSheet(CVFileExportJob::exportJobForItems(items, out)), 1);
    ASSERT_EQ(presenter->presentations().size(), 1);
    EXPECT_EQ(test::readFile(out + QStringLiteral("/one.txt")), "1");
    EXPECT_EQ(test::readFile(out + QStringLiteral("/two.txt")), "2");
}

TEST_F(FileExportJobTest, AFileThatCannotBeCopiedIsReportedAndNeverCountedAsExported)
{
    for (const QString& name : {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")})
        source(name, name.toUtf8());
    const QList<CVItem*> items = import({QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")});
    ASSERT_EQ(items.size(), 3);
    // Replaces the library's own file of the middle item, so there is one file before the failure
    // and one after it.
    makeSocketAt(items.at(1)->absoluteFilename());

    int ends = 0;
    // Registered after the import, whose own end would otherwise be counted.
    const quint64 observer = platform::NotificationCenter::defaultCenter().addObserver(
        this, CVFileCopyJob::CVFileCopyJobDidEndNotification, nullptr, [&ends](const platform::Notification&) { ++ends; });

    // Stop: the sheet ends with 0 and the export never ends as done.
    const QString stopped = out + QStringLiteral("/stopped");
    QDir().mkpath(stopped);
    presenter->answerAlert(platform::Alert::SecondButtonReturn);
    auto job = CVFileExportJob::exportJobForItems(items, stopped);
    EXPECT_EQ(runSheet(job), 0);
    EXPECT_EQ(alertMessages(), QStringList{QStringLiteral("An error occurred copying \"b.txt\"")});
    // "a.txt" was copied before the failure and stays; "c.txt" is not reached after the stop.
    EXPECT_EQ(QDir(stopped).entryList(QDir::Files, QDir::Name), QStringList{QStringLiteral("a.txt")});
    EXPECT_EQ(job->numberOfFilesExported(), 1u);
    EXPECT_EQ(ends, 0);

    // Continue: the rest follows, the failed file is not tried again and is not counted.
    const QString continued = out + QStringLiteral("/continued");
    QDir().mkpath(continued);
    presenter->clear();
    // The first button means "go on" in this alert, while in the alert for a name clash it means
    // "replace".
    presenter->answerAlert(platform::Alert::FirstButtonReturn);
    EXPECT_EQ(runSheet(CVFileExportJob::exportJobForItems(items, continued)), 1);
    EXPECT_EQ(alertMessages(), QStringList{QStringLiteral("An error occurred copying \"b.txt\"")});
    EXPECT_EQ(QDir(continued).entryList(QDir::Files, QDir::Name), (QStringList{QStringLiteral("a.txt"), QStringLiteral("c.txt")}));
    auto last = CVFileExportPanel::sharedExportPanel().exportJob();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->numberOfFilesExported(), 2u);
    // Copied counts each file dealt with, "b.txt" included, and so reaches 3; exported counts
    // those that arrived, which are 2.
    EXPECT_EQ(last->numberOfFilesCopied(), 3u);
    // The stopped export added nothing, so this one end belongs to the export that went on.
    EXPECT_EQ(ends, 1);
    // The lambda refers to the local counter, so the observer has to go before the test returns.
    platform::NotificationCenter::defaultCenter().removeObserverWithId(observer);
}

TEST_F(FileExportJobTest, AGroupExportNamesEachFileOnlyOnceItIsWholeAndAFailedOneLeavesNothing)
{
    // Each file is 64 KiB of its own letter, so a cut-off file or one holding another's data fails
    // the comparison below.
    for (const QString& name : {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")})
        source(name, QByteArray(64 * 1024, name.at(0).toLatin1()));
    const QList<CVItem*> items = import({QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")});
    ASSERT_EQ(items.size(), 3);

    // Every name the export gives arrives by a rename of a finished copy: none is ever created and then
    // written under its final name, where a failure or a kill would leave half a file.
    const QString all = out + QStringLiteral("/All");
    QDir().mkpath(all);
    // Set up before the export so that no event is missed. Without the non-blocking flag the read
    // loop would hang once the events run out.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // IN_CREATE reports a name made in this folder, IN_MOVED_TO one that arrives by rename. The
    // watch does not reach into subfolders.
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(all).constData(), IN_CREATE | IN_MOVED_TO), 0);
    EXPECT_EQ(runSheet(CVFileExportJob::exportJobForGroup(manager.library()->libraryGroup(), all)), 1);
    QStringList createdVisible;
    QStringList renamedInto;
    // Aligned because the records are read in place through a cast pointer.
    alignas(inotify_event) char buffer[64 * 1024];
    // One read can return several records, which the inner loop takes apart; when none are left,
    // read answers -1 and the outer loop ends.
    for (ssize_t length; (length = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // len is 0 when an event carries no name.
            const QString name = event->len ? QFile::decodeName(event->name) : QString();
            // Names with a leading dot are let through, so a hidden work copy may be created here
            // before it is renamed.
            if ((event->mask & IN_CREATE) && !name.startsWith(QLatin1Char('.')))
                createdVisible << name;
            if (event->mask & IN_MOVED_TO)
                renamedInto << name;
            // Records vary in length: len covers the name with its padding, so the next record
            // starts right after it.
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    EXPECT_TRUE(createdVisible.isEmpty()) << createdVisible.join(u',').toStdString();
    for (const QString& name : {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")}) {
        EXPECT_TRUE(renamedInto.contains(name)) << name.toStdString();
        EXPECT_EQ(test::readFile(all + QLatin1Char('/') + name), QString(64 * 1024, name.at(0)));
    }
    EXPECT_TRUE(QDir(all).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).filter(QStringLiteral(".partial")).isEmpty());

    // A file that cannot be copied leaves neither its name nor a partial copy; the user stops there.
    makeSocketAt(items.at(1)->absoluteFilename());
    const QString failed = out + QStringLiteral("/Failed");
    QDir().mkpath(failed);
    presenter->answerAlert(platform::Alert::SecondButtonReturn);
    EXPECT_EQ(runSheet(CVFileExportJob::exportJobForGroup(manager.library()->libraryGroup(), failed)), 0);
    EXPECT_TRUE(alertMessages().contains(QStringLiteral("An error occurred copying \"b.txt\""))) << alertMessages().join(u'|').toStdString();
    // How many files arrived before the stop depends on the order of the group, so just the failed
    // name and partial copies are looked for.
    const QStringList left = QDir(failed).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    EXPECT_FALSE(left.contains(QStringLiteral("b.txt")));
    EXPECT_TRUE(left.filter(QStringLiteral(".partial")).isEmpty()) << left.join(u',').toStdString();
}

} // namespace
