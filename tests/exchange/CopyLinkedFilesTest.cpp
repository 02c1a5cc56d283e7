/*
 * Checks the replacing of linked library items by real copies, with the originals optionally sent
 * to the trash. Files are created outside a temporary library and imported as links; then either
 * the shared panel runs the copy as a sheet, or the operation runs on a queue of its own with a
 * recording delegate. Afterwards the tests look at the item, the library folder, the outside
 * folder and the trash, as an original may go only when its copy is complete. Panel, library
 * manager and trash are shared between tests, so the fixture waits for running work and cleans up
 * in a fixed order.
 */
#include "exchange/CVCopyLinkedFilesOperation.h"
#include "exchange/CVCopyLinkedFilesPanel.h"
#include "exchange/CVFileCopyManager.h"
#include "exchange/CVFileImportJob.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/LinkRecord.h"
#include "platform/data/Trash.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/panel/ScriptedPresenter.h"
#include "platform/ui/window/Window.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Follows an operation run without the sheet; optionally cancels it as an item is about to be copied.
class Recorder : public CVCopyLinkedFilesOperationDelegate {
public:
    // Called before the item is copied, so a cancel from here arrives while this item is already
    // under way.
    void copyLinkedFilesOperationWillCopyItemWithName(CVCopyLinkedFilesOperation* operation, const QString& name) override
    {
        started << name;
        // The current name has just been added, so the count starts at 1: with cancelAtItem = 2
        // the cancel comes in the call for the second item, and the default 0 never matches.
        if (started.size() == cancelAtItem)
            operation->cancel();
    }
    void copyLinkedFilesOperationDidCopyItem(CVCopyLinkedFilesOperation*) override { ++copied; }
    void copyLinkedFilesOperationDidEncounterError(CVCopyLinkedFilesOperation*, const platform::Error& error,
                                                   const QString& name) override
    {
        errors << name + QStringLiteral(": ") + error.localizedDescription();
    }
    void copyLinkedFilesOperationDidCancel(CVCopyLinkedFilesOperation*) override { ended = QStringLiteral("cancelled"); }
    void copyLinkedFilesOperationDidEnd(CVCopyLinkedFilesOperation*) override { ended = QStringLiteral("ended"); }

    QStringList started;
    QStringList errors;
    // Empty until the operation reports one of its two endings, which tells a cancelled run from a
    // completed one.
    QString ended;
    int copied = 0;
    int cancelAtItem = 0;
};

class CopyLinkedFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = test::makeTemporaryFolder(QStringLiteral("library"));
        outside = test::makeTemporaryFolder(QStringLiteral("outside"));
        manager.setAlertPresenter(&alerts);
        manager.setApplicationTerminator(&terminator);
        ASSERT_TRUE(manager.loadLibraryAtPath(root + QStringLiteral("/Archive/Archive.cvlibrary")));
        auto scripted = std::make_unique<platform::ScriptedPresenter>();
        // Taken before the move, which leaves scripted empty; the installed presenter owns the
        // object from then on.
        presenter = scripted.get();
        previousPresenter = platform::Presenter::install(std::move(scripted));
    }
    void TearDown() override
    {
        // Running copies and imports work on the library's items, so they have to be over before
        // the library is closed. The alert presenter stays set until after the closing, which may
        // still need it.
        CVCopyLinkedFilesPanel::sharedPanel().queue().waitUntilAllOperationsAreFinished();
        CVFileCopyManager::sharedManager().cancelAllJobs();
        manager.saveAndCloseLibrary();
        manager.setAlertPresenter(nullptr);
        manager.setApplicationTerminator(nullptr);
        platform::Presenter::install(std::move(previousPresenter));
        QDir(manager.librariesPath()).removeRecursively();
        // Emptied after each test, because trashedNames() is compared with exact lists and counts.
        QDir(platform::Trash::homeTrash()).removeRecursively();
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVLibraryManager::CVLastLibraryLocationKey);
    }

    // Linked items of new files outside the library, in the order of names.
    QList<CVItem*> linkedItems(const QStringList& names)
    {
        // The result is in the order of names, not of the library group, so tests can pair
        // items[i] with names[i]. Names have to be new to the library: a second item with the same
        // name would shift the pairs.
        QStringList paths;
        for (const QString& name : names) {
            paths << outside + QLatin1Char('/') + name;
            test::writeFile(paths.last(), "contents of " + name.toUtf8());
        }
        auto job = CVFileImportJob::importJobForFiles(paths, manager.library()->libraryGroup(), CVFileImportJob::Link);
        CVFileCopyManager::sharedManager().addJob(job);
        // Waiting through the main thread helper lets work handed to the main thread go on; the
        // time limit ends a job that hangs.
        EXPECT_TRUE(platform::MainThread::waitUntil([&] { return job->isFinished(); }, 20000));
        QList<CVItem*> found;
        for (const QString& name : names)
            for (CVItem* item : manager.library()->libraryGroup()->items())
                if (item->filename() == name)
                    found << item;
        // A failed EXPECT does not stop the test, so a caller that indexes the list should assert
        // its size first.
        EXPECT_EQ(found.size(), names.size());
        for (CVItem* item : found)
            EXPECT_TRUE(platform::LinkRecord::isLinkFile(item->libraryAbsoluteFilename()));
        return found;
    }

    // The operation takes object IDs rather than item pointers; the order of the items is kept and
    // is the order of copying.
    static QList<platform::ManagedObjectID> idsOf(const QList<CVItem*>& items)
    {
        QList<platform::ManagedObjectID> ids;
        for (CVItem* item : items)
            ids << item->objectID();
        return ids;
    }

    // Runs the operation without the panel, so no sheet or alert is involved. A failed ASSERT
    // leaves only this function, not the test that called it.
    void run(const std::shared_ptr<CVCopyLinkedFilesOperation>& operation)
    {
        platform::OperationQueue queue;
        queue.addOperation(operation);
        ASSERT_TRUE(platform::MainThread::waitUntil([&] { return operation->isFinished(); }, 20000));
    }

    // Runs the shared sheet on the items without a parent window; answers its return code.
    qint64 runSheet(const QList<CVItem*>& items, bool removeOriginals)
    {
        // Stands for "no answer yet". The tests expect 1 from a sheet that ran to its end, even
        // with failed items, and 0 from a cancelled one. The callback writes to this local
        // variable, so the function has to wait for it before returning.
        qint64 code = -1;
        CVCopyLinkedFilesPanel::sharedPanel().showSheetToCopyItems(items, removeOriginals, nullptr,
                                                                   [&code](qint64 returnCode) { code = returnCode; });
        EXPECT_TRUE(test::runUntil([&] { return code != -1; }, 20000));
        return code;
    }

    // Hidden files the copy left in the library's folders.
    QStringList leftovers() const
    {
        QStringList found;
        // Hidden files are listed too, as temporary copies may have names that begin with a dot,
        // and subfolders are searched because copies are made beside the items.
        QDirIterator it(manager.libraryFolderPath(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QLatin1String(".cvtmpfile")) || path.endsWith(QLatin1String(".partial")))
                found << path;
        }
        return found;
    }

    static QStringList trashedNames()
    {
        // A trash folder keeps the files themselves in "files", apart from the records about them.
        // The list comes sorted by name, so an expected list must be sorted as well.
        return QDir(platform::Trash::homeTrash() + QStringLiteral("/files")).entryList(QDir::Files, QDir::Name);
    }

    // Replaces the file at path by a Unix socket, which no copy can take.
    static void makeSocketAt(const QString& path)
    {
        // The path must be free, since bind() fails on a name that exists.
        QFile::remove(path);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray encoded = QFile::encodeName(path);
        // Strictly less, because the length leaves out the closing zero byte; the zeroed address
        // supplies it when at least one byte remains.
        ASSERT_LT(size_t(encoded.size()), sizeof(address.sun_path));
        std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
        // Binding creates the socket file at the path, and the file stays there after the
        // descriptor is closed.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
    }

    // Checks both sides of the change: the library file is now a real file with the original's
    // contents, and the item no longer counts as an alias, its path being the library path itself.
    static void expectOrdinaryCopy(CVItem* item, const QByteArray& contents)
    {
        SCOPED_TRACE(item->filename().toStdString());
        const QString path = item->libraryAbsoluteFilename();
        EXPECT_FALSE(platform::LinkRecord::isLinkFile(path));
        EXPECT_EQ(test::readFile(path), contents);
        EXPECT_FALSE(item->isAlias());
        EXPECT_EQ(item->absoluteFilename(), path);
    }

    // The one manager of the process, so everything set on it here has to be undone in TearDown().
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter alerts;
    RecordingTerminator terminator;
    // Not owned; usable from the end of SetUp() until TearDown() installs the earlier presenter
    // again.
    platform::ScriptedPresenter* presenter = nullptr;
    std::unique_ptr<platform::Presenter> previousPresenter;
    QString root;
    QString outside;
};

// The full successful run with removal of the originals, followed by a reload to see that the
// changed paths were stored.
TEST_F(CopyLinkedFilesTest, LinkedItemsBecomeCopiesInTheSavedLibraryBeforeTheirOriginalsGoToTheTrash)
{
    const QStringList names{QStringLiteral("One.txt"), QStringLiteral("Two.txt"), QStringLiteral("Three.txt")};
    const QList<CVItem*> items = linkedItems(names);
    ASSERT_EQ(items.size(), 3);

    CVCopyLinkedFilesPanel& panel = CVCopyLinkedFilesPanel::sharedPanel();
    EXPECT_EQ(runSheet(items, true), 1);
    EXPECT_EQ(panel.numberToCopy(), 3u);
    EXPECT_EQ(panel.numberCopied(), 3u);
    EXPECT_EQ(panel.progress()->doubleValue(), 3.0);
    // The message of the last item stays in place after the end, so it can be read without
    // catching the sheet at work.
    EXPECT_EQ(panel.messageText(), QStringLiteral("Copying \"Three.txt\"..."));
    // No error alert came up. The sheet itself is not recorded either, as it ran without a parent
    // window.
    EXPECT_TRUE(presenter->presentations().isEmpty());

    for (int index = 0; index < names.size(); ++index) {
        expectOrdinaryCopy(items[index], "contents of " + names[index].toUtf8());
        EXPECT_FALSE(QFileInfo::exists(outside + QLatin1Char('/') + names[index]));
    }
    // The trash is listed by name, so the order of copying One, Two, Three has to become One,
    // Three, Two.
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(trashedNames(), sorted);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();

    // The store already holds the items at their copies: a reopened library finds them in its folder.
    const QString storePath = root + QStringLiteral("/Archive/Archive.cvlibrary");
    // From here on the test goes by names alone, since the item pointers belong to the library
    // being closed.
    manager.saveAndCloseLibrary();
    ASSERT_TRUE(manager.loadLibraryAtPath(storePath));
    int found = 0;
    for (CVItem* item : manager.library()->libraryGroup()->items()) {
        if (!names.contains(item->filename()))
            continue;
        ++found;
        EXPECT_EQ(item->absoluteFilename(), item->libraryAbsoluteFilename());
        EXPECT_TRUE(QFileInfo::exists(item->absoluteFilename()));
    }
    // Without the count, a reopened library that had lost the items would pass the loop above
    // unnoticed.
    EXPECT_EQ(found, 3);
}

// The middle one of three items fails, which shows that the copying carries on after an error and
// that the items before and after it are not affected.
TEST_F(CopyLinkedFilesTest, AnItemWhoseOriginalIsMissingOrCannotBeCopiedKeepsItsLinkAndIsReported)
{
    struct Case {
        const char* what;
        std::function<void(const QString& original)> spoil;
    };
    const Case cases[] = {
        {"missing", [](const QString& original) { QFile::remove(original); }},
        {"a socket", [](const QString& original) { makeSocketAt(original); }},
    };
    // The rounds share one library, so the number is put before the names: 1a.txt and 2a.txt do
    // not clash. It also tells the two cases apart further down.
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString prefix = QString::number(++round);
        const QStringList names{prefix + QStringLiteral("a.txt"), prefix + QStringLiteral("b.txt"),
                                prefix + QStringLiteral("c.txt")};
        const QList<CVItem*> items = linkedItems(names);
        ASSERT_EQ(items.size(), 3);
        // Read before the copy is tried, so that the link file can later be compared byte for
        // byte.
        const QByteArray link = test::readFile(items[1]->libraryAbsoluteFilename());
        // Comes after the import, which needs an ordinary file to link to.
        c.spoil(outside + QLatin1Char('/') + names[1]);
        // Presentations add up over the rounds; clearing them lets the check below expect exactly
        // one.
        presenter->clear();
        presenter->answerAlert(platform::Alert::FirstButtonReturn); // Continue

        EXPECT_EQ(runSheet(items, true), 1);
        ASSERT_EQ(presenter->presentations().size(), 1);
        EXPECT_EQ(presenter->presentations().at(0).messageText,
                  QStringLiteral("An error occurred while copying \"%1\" into the library.").arg(names[1]));
        EXPECT_EQ(presenter->presentations().at(0).buttonTitles, (QStringList{QStringLiteral("Continue"), QStringLiteral("Cancel")}));
        EXPECT_FALSE(presenter->presentations().at(0).informativeText.isEmpty());

        // The failed item keeps its very link file, nothing beside it; the others were copied and only
        // their originals went.
        EXPECT_EQ(test::readFile(items[1]->libraryAbsoluteFilename()), link);
        EXPECT_TRUE(items[1]->isAlias());
        expectOrdinaryCopy(items[0], "contents of " + names[0].toUtf8());
        expectOrdinaryCopy(items[2], "contents of " + names[2].toUtf8());
        // In round 1 the original had been removed by the test itself, so it does not exist; in
        // round 2 the socket must still be in its place, since a file that was not copied may not
        // be removed.
        EXPECT_EQ(QFileInfo::exists(outside + QLatin1Char('/') + names[1]), round == 2);
        EXPECT_FALSE(QFileInfo::exists(outside + QLatin1Char('/') + names[0]));
        // Looks for single names, as the trash still holds the files from the round before.
        EXPECT_TRUE(trashedNames().contains(names[2]));
        EXPECT_FALSE(trashedNames().contains(names[1]));
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
    }
}

// Runs the operation directly, because the recorder can cancel at an exact item, which would be a
// matter of timing with the sheet.
TEST_F(CopyLinkedFilesTest, CancelStopsBeforeTheNextItemAndSendsNothingToTheTrash)
{
    const QStringList names{QStringLiteral("1.txt"), QStringLiteral("2.txt"), QStringLiteral("3.txt"),
                            QStringLiteral("4.txt"), QStringLiteral("5.txt")};
    const QList<CVItem*> items = linkedItems(names);
    ASSERT_EQ(items.size(), 5);
    Recorder recorder;
    recorder.cancelAtItem = 2;
    auto operation = CVCopyLinkedFilesOperation::copyLinkedFilesOperationWithItemIDs(idsOf(items), &recorder);
    // Removal is switched on, so an empty trash at the end is the effect of the cancel and not of
    // the option.
    operation->setRemoveOriginals(true);
    run(operation);

    EXPECT_EQ(recorder.ended, QStringLiteral("cancelled"));
    EXPECT_EQ(recorder.started, (QStringList{names[0], names[1]}));
    // The item under way when the cancel came is completed, the rest stay linked, every original stays.
    expectOrdinaryCopy(items[0], "contents of 1.txt");
    expectOrdinaryCopy(items[1], "contents of 2.txt");
    for (int index = 2; index < 5; ++index)
        EXPECT_TRUE(platform::LinkRecord::isLinkFile(items[index]->libraryAbsoluteFilename()));
    for (const QString& name : names)
        EXPECT_TRUE(QFileInfo::exists(outside + QLatin1Char('/') + name));
    EXPECT_TRUE(trashedNames().isEmpty());
    EXPECT_TRUE(leftovers().isEmpty());
}

// The first item fails and the alert is answered with Cancel, so nothing has been copied yet when
// the run ends: the return code is 0 and all three items are still links.
TEST_F(CopyLinkedFilesTest, CancelInTheErrorAlertEndsTheSheetWithZeroAndLeavesTheRestLinked)
{
    const QStringList names{QStringLiteral("x.txt"), QStringLiteral("y.txt"), QStringLiteral("z.txt")};
    const QList<CVItem*> items = linkedItems(names);
    ASSERT_EQ(items.size(), 3);
    QFile::remove(outside + QStringLiteral("/x.txt"));
    presenter->answerAlert(platform::Alert::SecondButtonReturn); // Cancel

    EXPECT_EQ(runSheet(items, false), 0);
    EXPECT_EQ(presenter->presentations().size(), 1);
    for (CVItem* item : items)
        EXPECT_TRUE(platform::LinkRecord::isLinkFile(item->libraryAbsoluteFilename()));
    // The panel is shared with tests that copy files, so the count must belong to this run and not
    // carry over from an earlier one.
    EXPECT_EQ(CVCopyLinkedFilesPanel::sharedPanel().numberCopied(), 0u);
}

// Goes through the question that comes before the copying: its wording for one or several items,
// its two buttons and its check box.
TEST_F(CopyLinkedFilesTest, TheConfirmationsCheckBoxDecidesWhetherTheOriginalsGoToTheTrash)
{
    struct Case {
        int count;
        qint64 answer;
        bool box;
        const char* message;
    };
    const Case cases[] = {
        {1, platform::Alert::FirstButtonReturn, true, "Are you sure you want to copy this item into the library folder?"},
        {2, platform::Alert::FirstButtonReturn, false, "Are you sure you want to copy these items into the library folder?"},
        {2, platform::Alert::SecondButtonReturn, true, "Are you sure you want to copy these items into the library folder?"},
    };
    // Serves all rounds, so each one has to end with no sheet attached before the next question is
    // shown.
    platform::Window window(QRectF(0, 0, 600, 400));
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(round);
        QStringList names;
        for (int index = 0; index < c.count; ++index)
            names << QStringLiteral("confirm-%1-%2.txt").arg(round).arg(index);
        ++round;
        const QList<CVItem*> items = linkedItems(names);
        presenter->clear();
        // Emptied in each round so that the number of trashed files at the end belongs to this
        // round alone.
        QDir(platform::Trash::homeTrash()).removeRecursively();
        // Queues the button together with the state of the check box, which has to be done before
        // the question is asked.
        presenter->answerAlert(c.answer, c.box);
        CVCopyLinkedFilesPanel& panel = CVCopyLinkedFilesPanel::sharedPanel();
        panel.confirmCopyingItems(items, &window);
        const bool continues = c.answer == platform::Alert::FirstButtonReturn;
        // The copy sheet follows on the same window and ends by itself.
        if (continues) {
            // Two presentations are expected, the question and then the copy sheet. The second
            // condition waits for that sheet to close, as its being recorded does not mean that
            // the copying is over.
            ASSERT_TRUE(test::runUntil([&] { return presenter->presentations().size() == 2 && !window.attachedSheet(); }, 20000));
        } else {
            // After a Cancel there is no event to wait for; the short run gives a sheet started by
            // mistake the time to appear.
            test::runFor(50);
        }
        ASSERT_GE(presenter->presentations().size(), 1);
        EXPECT_EQ(presenter->presentations().at(0).kind, platform::ScriptedPresenter::Presentation::Kind::AlertSheet);
        EXPECT_EQ(presenter->presentations().at(0).messageText, QString::fromUtf8(c.message));
        EXPECT_EQ(presenter->presentations().at(0).buttonTitles, (QStringList{QStringLiteral("Continue"), QStringLiteral("Cancel")}));
        // The operation leaves the queue once it has told its end.
        EXPECT_TRUE(test::runUntil([&] { return panel.queue().operationCount() == 0; }, 30000));
        if (continues)
            EXPECT_EQ(presenter->presentations().at(1).kind, platform::ScriptedPresenter::Presentation::Kind::Sheet);
        else
            EXPECT_EQ(presenter->presentations().size(), 1);
        for (int index = 0; index < c.count; ++index) {
            EXPECT_EQ(platform::LinkRecord::isLinkFile(items[index]->libraryAbsoluteFilename()), !continues);
            EXPECT_EQ(QFileInfo::exists(outside + QLatin1Char('/') + names[index]), !(continues && c.box));
        }
        // Round 0 copies one item with the box ticked: 1 file in the trash. Round 1 copies two
        // without it: 0, and the originals stay. Round 2 is cancelled: 0 although the box is
        // ticked, and the items remain links.
        EXPECT_EQ(trashedNames().size(), continues && c.box ? c.count : 0);
    }
}

} // namespace
