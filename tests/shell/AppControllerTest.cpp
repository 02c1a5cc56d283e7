#include "exchange/CVOpenMetaStore.h"
#include "search/CVOpenMetaManager.h"
#include "tests/shell/AppControllerFixture.h"
#include "tests/exchange/ZYMLibraryFixture.h"
#include "tests/shell/ShellPrinters.h"

#include "model/CVBackgroundJobQueueStandIn.h"
#include "model/CVBackgroundJobService.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryGroup.h"
#include "model/CVTag.h"
#include "platform/binding/ValueTransformer.h"
#include "platform/core/BlockOperation.h"
#include "platform/core/NotificationCenter.h"
#include "platform/data/FileManager.h"
#include "platform/ui/panel/Alert.h"
#include "shell/CVPrefsController.h"
#include "shell/CVDefaultPreferences.h"
#include "shell/CVLibraryController.h"
#include "shell/CVLibraryItemsController.h"
#include "shell/CVServicesProvider.h"
#include "shell/CVSoftwareUpdater.h"
#include "shell/CVZYMCustomLibraryImportPanel.h"
#include "platform/ui/window/Window.h"
#include "search/CVIndexManager.h"
#include "util/ApplicationExtensions.h"
#include "util/FileManagerExtensions.h"

#include <QThread>

#include <atomic>
#include <limits>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using platform::Application;
using platform::UserDefaults;

namespace {

// The process-wide store, not a copy: a value set here is what the controller reads, and it stays
// until it is overwritten or cleared. Tests that launch repeatedly with a fresh start in mind call
// clearSettings() between rounds.
UserDefaults& settings() { return UserDefaults::standardUserDefaults(); }

// Whether the index files of the library at path exist: "all", "none" or "some".
QString indexFilesExist(const QString& path)
{
    // Built from the folder that holds the library file, without asking the library manager, so it
    // also works before that library is open. A library at /a/Start.cvlibrary gives
    // /a/Support/Indexes.
    const QDir folder(QFileInfo(path).path() + QStringLiteral("/Support/Indexes"));
    // Each existing file adds 1 and each missing one 0. With the five names below, 0 gives "none",
    // 5 gives "all" and 1 to 4 give "some", so a half-made set cannot pass for either end state.
    int found = 0;
    const QStringList names{CVIndexManager::CVNameIndexName, CVIndexManager::CVLabelIndexName, CVIndexManager::CVTagsIndexName,
                            CVIndexManager::CVCommentsIndexName, CVIndexManager::CVContentIndexName};
    for (const QString& name : names)
        found += QFileInfo::exists(folder.filePath(CVIndexManager::indexFileName(name)));
    return found == 0 ? QStringLiteral("none") : found == names.size() ? QStringLiteral("all") : QStringLiteral("some");
}

// The recorded calls from the first one equal to from on.
QStringList callsFrom(const QString& from)
{
    const QStringList calls = CVStandInLog::calls();
    // indexOf() gives -1 for a call that was not recorded; the result is then an empty list, which
    // fails a comparison with expected calls instead of matching by accident. For a log of A, B,
    // A, asking from B returns B, A.
    const int start = int(calls.indexOf(from));
    return start < 0 ? QStringList() : calls.mid(start);
}

// Tags the first item of the open library (its welcome note), so a start-up has tags to ask about.
void tagAnItem()
{
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    // value(0) yields a null pointer for an empty list, which the assertion below catches. A
    // failed ASSERT leaves this helper but not the test that called it; the test goes on with the
    // failure recorded.
    CVItem* item = manager.library()->libraryGroup()->items().value(0);
    ASSERT_TRUE(item) << "the welcome note";
    CVTag::tagWithName(QStringLiteral("garden"), manager.managedObjectContext())->addItems({item});
    manager.managedObjectContext()->processPendingChanges();
    // The tag has to reach the store on disk, because a test switches away from this library and
    // later expects the reopened one to hold a tagged item.
    ASSERT_TRUE(manager.saveLibrary());
}

} // namespace

// Adds nothing of its own; it gives the suite its name, while the controller, the presenter and
// helpers such as launchOn() come from the fixture.
class AppControllerTest : public AppControllerFixture {};

TEST_F(AppControllerTest, StartUpBringsTheServicesUpInOrder)
{
    const QString path = newLibraryPath(QStringLiteral("Start"));
    // What holds at the moment a stand-in is asked, to place the real steps between them.
    QStringList observations;
    // Installed before the controller is made, so calls from its constructor would be seen too.
    // The lambda holds references to the local path and observations and reads the fixture's
    // controller and presenter at the time of the call.
    CVStandInLog::setListener([&](const QString& call) {
        // The indexes are opened after the updater and before the library window's controllers, in the folder
        // of the library just loaded.
        if (call == QLatin1String("CVSoftwareUpdater init") || call == QLatin1String("CVLibraryItemsController init"))
            observations << QStringLiteral("indexes at %1: %2").arg(call, indexFilesExist(path));
        // Three facts are sampled while the library window's controller is being made. Testing for
        // the presence of a key, not its value, tells a setting that was never stored from one
        // stored as 0.
        if (call == QLatin1String("CVLibraryController init")) {
            observations << QStringLiteral("settings upgraded: %1").arg(settings().hasKey(CVDefaultPreferences::BuildKey));
            observations << QStringLiteral("version stored: %1").arg(settings().hasKey(CVDefaultPreferences::VersionKey));
            observations << QStringLiteral("file manager guarded: %1")
                                .arg(platform::FileManager::defaultManager().delegate() == controller.get());
        }
        // By this call the version has been written and the alert for the unknown group link has
        // been shown, which places both steps before the hot keys are registered.
        if (call == QLatin1String("CVApplicationActions registerHotKeys")) {
            observations << QStringLiteral("version at the hot keys: %1").arg(settings().integerForKey(CVDefaultPreferences::VersionKey));
            observations << QStringLiteral("questions before the hot keys: %1").arg(presenter->presentations().size());
        }
    });
    controller = std::make_unique<RecordingAppController>();
    Application& app = Application::sharedApplication();
    // The library path arrives the way an opened document does, ahead of the end of launch. The
    // controller keeps it until then and opens it as the library of this run, as the check of
    // libraryFilename() further down confirms.
    controller->applicationOpenFiles(app, {path});
    // Two links before launch finishes: the later one replaces the earlier and is handled once.
    controller->applicationOpenURLs(app, {QUrl(QStringLiteral("x-corvale-item://a?1"))});
    controller->applicationOpenURLs(app, {QUrl(QStringLiteral("x-corvale-group://b?2"))});
    // The files and links handed over above are acted on during this call, so the checks that
    // follow need no waiting.
    controller->applicationDidFinishLaunching(app);

    const QStringList expected{
        QStringLiteral("HVNExceptionHandler sharedHandler"),
        QStringLiteral("HVNLogManager redirectStandardError"),
        QStringLiteral("HVNCrashReportController checkForCrash"),
        QStringLiteral("CVSoftwareUpdater init"),
        QStringLiteral("CVLibraryItemsController init"),
        QStringLiteral("CVLibraryController init"),
        QStringLiteral("CVWebPreferences setSharedURLCache 1048576 20971520 ") +
            QDir(HSExtensions::cacheFolder()).filePath(QStringLiteral("WebKitCache")),
        QStringLiteral("CVWebPreferences init Corvale"),
        QStringLiteral("CVWebPreferences setCacheModel 1"),
        QStringLiteral("CVWebPreferences setAutosaves 1"),
        QStringLiteral("CVServicesProvider setServicesProvider CVLibraryController"),
        QStringLiteral("CVLibraryController windowDidLoad"),
        QStringLiteral("CVShelfBrowsePanes init"),
        QStringLiteral("CVOpenRequests openGroupLink x-corvale-group://b?2"),
        QStringLiteral("CVApplicationActions registerHotKeys"),
        QStringLiteral("CVApplicationActions linkPrintService"),
        QStringLiteral("CVApplicationActions registerUserNotifications"),
    };
    // The whole list is compared, so an extra, missing or moved call fails. The replaced link a?1
    // appears nowhere in it, and the link b?2 is opened after the window has loaded.
    EXPECT_EQ(CVStandInLog::calls(), expected);
    // "ShowShelf" is on: the shelf's tab is on screen, closed, and has not taken the keyboard.
    ASSERT_TRUE(controller->shelfController());
    EXPECT_TRUE(controller->shelfController()->window()->isVisible());
    EXPECT_FALSE(controller->shelfController()->window()->tabOpen());
    EXPECT_FALSE(controller->shelfController()->window()->isKeyWindow());
    // The preferences window's controller exists from the shelf on, its window not made yet.
    ASSERT_TRUE(controller->prefsController());
    EXPECT_FALSE(controller->prefsController()->isWindowLoaded());
    // The lines come in the order of the calls that produced them: one at the updater, one at the
    // items controller, three at the window controller and two at the hot keys. The version is
    // absent at the window controller but reads 245 at the hot keys, so it is written between
    // those two.
    EXPECT_EQ(observations, (QStringList{
                                QStringLiteral("indexes at CVSoftwareUpdater init: none"),
                                QStringLiteral("indexes at CVLibraryItemsController init: all"),
                                QStringLiteral("settings upgraded: 1"),
                                QStringLiteral("version stored: 0"),
                                QStringLiteral("file manager guarded: 1"),
                                QStringLiteral("version at the hot keys: 245"),
                                QStringLiteral("questions before the hot keys: 1"),
                            }));
    // The group link names a library the program does not know. The new library holds no tagged item, so
    // nothing is asked about exporting tags.
    ASSERT_EQ(presenter->presentations().size(), 1);
    EXPECT_EQ(presenter->presentations()[0].messageText,
              QStringLiteral("The group link cannot be opened because its library cannot be found."));
    EXPECT_TRUE(controller->showWhatsNew());
    // The library named on the program was made, with its folder tree, and its window is shown.
    EXPECT_EQ(CVLibraryManager::sharedManager().libraryFilename(), path);
    EXPECT_TRUE(QFileInfo(QFileInfo(path).path() + QStringLiteral("/Notes")).isDir());
    EXPECT_TRUE(controller->libraryController()->window()->isVisible());
    EXPECT_EQ(controller->libraryController()->window()->title(), QStringLiteral("Corvale - Start"));
    EXPECT_TRUE(controller->filesToImport().isEmpty());
    // Both hand-over fields must be empty once launch is done; a link or file left in them would
    // show that it was kept but not consumed.
    EXPECT_FALSE(controller->appLinkToOpen().isValid());
    // The menus the items pane fills have it as their delegate; the source items follow "VisibleSource".
    EXPECT_EQ(controller->addToGroupMenu()->delegate(), controller->libraryController()->libraryItemsController());
    EXPECT_EQ(controller->ratingsMenu()->delegate(), controller->libraryController()->libraryItemsController());
    EXPECT_EQ(controller->showGroupsMenuItem()->state(), 1);
    // The setting is written first and the notification posted second, because the handler reads
    // the setting when it is told of the change. Value 1 checks the tags item and unchecks the
    // groups item, and the states are read at once, so the handling has to be synchronous.
    settings().setInteger(1, CVAppController::VisibleSourceKey);
    platform::NotificationCenter::defaultCenter().postNotificationName(CVAppController::CVLibrarySourceViewDidChangeNotification);
    EXPECT_EQ(controller->showGroupsMenuItem()->state(), 0);
    EXPECT_EQ(controller->showTagsMenuItem()->state(), 1);
    EXPECT_EQ(controller->softwareUpdater()->updateCheckInterval(), 86400.0);
    EXPECT_TRUE(controller->softwareUpdater()->automaticallyChecksForUpdates());
    // Automatic checks are scheduled from the end of start-up; without an address none is due.
    EXPECT_TRUE(controller->softwareUpdater()->automaticChecksStarted());
    EXPECT_FALSE(controller->softwareUpdater()->nextCheckDate().isValid());
    // The indexes stay open for the run.
    CVIndexManager* indexes = CVIndexManager::sharedManager();
    ASSERT_NE(indexes, nullptr);
    EXPECT_TRUE(indexes->isOpen());
}

// After launch nothing is held back: a link or file goes straight to the open requests. The
// contrast is with start-up, where two links sent before the end of launch shrink to the later
// one.
TEST_F(AppControllerTest, LinksAndFilesAfterLaunchAreHandledAtOnce)
{
    launchOn(newLibraryPath(QStringLiteral("Later")));
    // Drops the calls of the launch itself, so the list compared below holds just what the two
    // handlers cause.
    CVStandInLog::clear();
    Application& app = Application::sharedApplication();
    controller->applicationOpenURLs(app, {QUrl(QStringLiteral("x-corvale://new?kind=Bookmark")),
                                          QUrl(QStringLiteral("https://example.org/"))});
    controller->applicationOpenFiles(app, {QStringLiteral("/tmp/a.txt")});
    // Two entries for three inputs: the action link and the text file each lead to one call, while
    // the https link leaves no trace in the log. The text file goes to the import and is not
    // opened as a library.
    EXPECT_EQ(CVStandInLog::calls(), (QStringList{
                                         QStringLiteral("CVOpenRequests openActionLink x-corvale://new?kind=Bookmark"),
                                         QStringLiteral("CVOpenRequests importFilesDraggedOntoIcon /tmp/a.txt"),
                                     }));
}

TEST_F(AppControllerTest, HiddenLibraryWindowIsLoadedButNotShown)
{
    // Set before launchOn(), because the choice to show the window is made during launch.
    settings().setBool(true, CVAppController::CVHideLibraryWindowAtStartupKey);
    launchOn(newLibraryPath(QStringLiteral("Hidden")));
    // Hidden must not mean missing: the window is loaded so that the rest of the program can work
    // with it, and just its showing is left out.
    ASSERT_TRUE(controller->libraryController()->isWindowLoaded());
    EXPECT_FALSE(controller->libraryController()->window()->isVisible());
}

TEST_F(AppControllerTest, QuitTearsTheLibraryDownInOrder)
{
    const QString path = newLibraryPath(QStringLiteral("Quit"));
    launchOn(path);
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    // These paths are read while the library is open and kept as strings, since the checks after
    // the quit need them when the library has been torn down.
    const QString lockFile = manager.libraryLockFilePath();
    const QString imports = manager.libraryImportsFolderPath();
    const QString temporary = HSExtensions::temporaryDirectoryForApplication();
    // Stops the test before an empty path could turn the leftover file below into /leftover at the
    // root of the file system. The check after it masks the read bits for group and others and the
    // execute bit for others, so a folder of mode 0700 passes.
    ASSERT_FALSE(temporary.isEmpty());
    // Private to the user.
    EXPECT_EQ(QFileInfo(temporary).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());
    // A file inside makes the temporary folder non-empty, so the quit has to remove its contents
    // as well and cannot get by with deleting an empty folder.
    test::writeFile(temporary + QStringLiteral("/leftover"), "x");
    ASSERT_TRUE(QFileInfo::exists(lockFile));
    CVIndexManager* indexes = CVIndexManager::sharedManager();
    ASSERT_NE(indexes, nullptr);
    // Confirms the starting state; without it the 0 recorded when the window closes could come
    // from indexes that were never open.
    ASSERT_TRUE(indexes->isOpen());
    CVStandInLog::clear();
    // The indexes close after the file-change metadata is saved and before the library window closes.
    QStringList indexesOpen;
    CVStandInLog::setListener([&](const QString& call) {
        if (call == QLatin1String("CVLibraryController close"))
            indexesOpen << QStringLiteral("%1: %2").arg(call).arg(indexes->isOpen());
    });

    Application& app = Application::sharedApplication();
    // Quitting has two steps. This one may ask the user and decides; with no jobs running it
    // answers Now. The tear-down itself happens in applicationWillTerminate(), which the test has
    // to call as the application would.
    EXPECT_EQ(controller->applicationShouldTerminate(app), CVAppController::TerminateReply::Now);
    controller->applicationWillTerminate(app);
    // The listener refers to local variables, so it is removed before the checks and before those
    // variables go out of scope.
    CVStandInLog::setListener({});
    // The shelf's note is saved and open edits are committed while the window still exists;
    // closing it comes last. A library switch uses the same three calls in another order.
    EXPECT_EQ(CVStandInLog::calls(), (QStringList{
                                         QStringLiteral("CVShelfBrowsePanes saveNote"),
                                         QStringLiteral("CVLibraryItemsController commitEditing"),
                                         QStringLiteral("CVLibraryController close"),
                                     }));
    EXPECT_EQ(indexesOpen, (QStringList{QStringLiteral("CVLibraryController close: 0")}));

    // The lock file is gone, the store is one file again, and the temporary folders are removed.
    EXPECT_FALSE(QFileInfo::exists(lockFile));
    // SQLite keeps recent writes in a -wal file beside the store. Its absence after the quit shows
    // that the database was closed and its log merged into the main file.
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    EXPECT_FALSE(QFileInfo::exists(imports));
    EXPECT_FALSE(QFileInfo::exists(temporary));
}

// Follows one endless copy job through a declined quit, an accepted quit and the tear-down. Asking
// must leave the job running, and the cancel must have finished, including the job's own removal
// of its file, before the first clean-up call.
TEST_F(AppControllerTest, QuitWithRunningCopyJobsAsksThenCancelsThemBeforeTheCleanUp)
{
    const QString path = newLibraryPath(QStringLiteral("Jobs"));
    launchOn(path);
    // These jobs are plain operations: the stand-in queues take them in the copy and download managers' places.
    CVBackgroundJobService::setShared(CVBackgroundJobService::Kind::FileCopies, nullptr);
    CVBackgroundJobService::setShared(CVBackgroundJobService::Kind::Downloads, nullptr);
    auto* copies = dynamic_cast<CVBackgroundJobQueueStandIn*>(
        &CVBackgroundJobService::shared(CVBackgroundJobService::Kind::FileCopies));
    ASSERT_NE(copies, nullptr);
    // A copy job writing into the Documents folder; cancelled, it removes what it had only partly written.
    const QString partial = QFileInfo(path).path() + QStringLiteral("/Documents/Report.pdf");
    // Atomic because the job sets it on a worker thread while the test thread polls it. The job
    // loops until it is cancelled, so it cannot be running on the thread that waits for it here.
    std::atomic<bool> writing{false};
    // Declared before the closure is made so that the closure can reach its own operation by
    // reference and ask whether it was cancelled. The variable therefore has to outlive the run of
    // the job.
    std::shared_ptr<platform::BlockOperation> job;
    job = std::make_shared<platform::BlockOperation>([&writing, &job, partial]() {
        QFile file(partial);
        file.open(QIODevice::WriteOnly);
        file.write("partial");
        file.flush();
        // Set after the flush, so once the test sees true the partial file is already on disk and
        // the check that it still exists after asking is meaningful.
        writing = true;
        // Nothing but a cancel ends this loop. If the quit sequence stopped cancelling copy jobs,
        // the job would keep running and its file would stay.
        while (!job->isCancelled())
            QThread::msleep(1);
        file.close();
        QFile::remove(partial);
    });
    copies->addJob(job);
    ASSERT_TRUE(test::runUntil([&] { return writing.load(); }));

    Application& app = Application::sharedApplication();
    // Answers count from 1000 in the order of the buttons: with "Quit" and "Cancel", 1000 picks
    // the first and 1001 the second. Each is queued just before the call that asks for it.
    presenter->answerAlert(1001); // "Cancel"
    EXPECT_EQ(controller->applicationShouldTerminate(app), CVAppController::TerminateReply::Cancel);
    presenter->answerAlert(1000); // "Quit"
    EXPECT_EQ(controller->applicationShouldTerminate(app), CVAppController::TerminateReply::Now);
    const QList<platform::ScriptedPresenter::Presentation>& shown = presenter->presentations();
    // Two attempts to quit, one question each, give at least two presentations. The checks below
    // look at the last one, so others shown earlier do not disturb them.
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown.last().messageText, QStringLiteral("Files are being copied. Are you sure you want to quit?"));
    EXPECT_EQ(shown.last().informativeText, QStringLiteral("If you quit now, not all the files will be copied into the library."));
    EXPECT_EQ(shown.last().buttonTitles, (QStringList{QStringLiteral("Quit"), QStringLiteral("Cancel")}));
    // Asking does not stop the job ...
    EXPECT_FALSE(job->isCancelled());
    EXPECT_TRUE(QFileInfo::exists(partial));
    // ... the quit does, before anything is cleaned up.
    bool partialGoneAtCleanUp = false;
    // saveNote is the first call of the tear-down, so what holds at that moment held before any
    // clean-up. Both parts are needed: the job has ended, and its file is gone.
    CVStandInLog::setListener([&](const QString& call) {
        if (call == QLatin1String("CVShelfBrowsePanes saveNote"))
            partialGoneAtCleanUp = job->isFinished() && !QFileInfo::exists(partial);
    });
    controller->applicationWillTerminate(app);
    EXPECT_TRUE(partialGoneAtCleanUp);
    EXPECT_TRUE(copies->jobs().isEmpty());
}

// Covers two failures that end a launch at different depths: one before the library is opened, the
// other after it is loaded but before its window is made. Each asks a single question and then
// ends the program.
TEST_F(AppControllerTest, StartUpChecksThatEndTheProgram)
{
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    const QString libraries = manager.librariesPath();

    // The libraries folder cannot be made because a file stands there.
    QDir().mkpath(QFileInfo(libraries).path());
    // The folder is replaced by a plain file of the same name, so creating the folder must fail.
    // The parent was made first, as the file needs somewhere to stand.
    QDir(libraries).removeRecursively();
    test::writeFile(libraries, "not a folder");
    presenter->answerAlert(1000);
    launchOn(newLibraryPath(QStringLiteral("Blocked")));
    ASSERT_EQ(presenter->presentations().size(), 1);
    EXPECT_EQ(presenter->presentations()[0].messageText,
              QStringLiteral("Corvale cannot create its folder for storing libraries because a file already exists in that location."));
    EXPECT_EQ(presenter->presentations()[0].informativeText,
              QStringLiteral("To correct this problem, rename or move the file located at %1 and start Corvale again.").arg(libraries));
    EXPECT_EQ(presenter->presentations()[0].buttonTitles, QStringList{QStringLiteral("Quit")});
    // The test controller counts requests to terminate while the test process runs on, which lets
    // the state after the stopped launch be examined.
    EXPECT_EQ(controller->terminations, 1);
    // Still null, so the launch stopped before it made the activity controller.
    EXPECT_EQ(controller->activityController(), nullptr);
    // The file has to go, or the second half of the test would run into the same blocked libraries
    // folder.
    QFile::remove(libraries);

    // The indexes cannot be opened: the program asks to be started again, and nothing after it runs.
    presenter->clear();
    CVStandInLog::clear();
    const QString path = newLibraryPath(QStringLiteral("NoIndexes"));
    // The library of an earlier run, where a file now stands in place of the indexes folder.
    presenter->answerAlert(1001);
    launchOn(path);
    // The controller is destroyed before the library it works on is closed; the loops in later
    // tests keep the same order.
    controller.reset();
    const QString indexesFolder = manager.libraryIndexesFolderPath();
    closeLibrary();
    // Done after the library is closed, so nothing has the index files open when their folder is
    // swapped for a plain file that blocks it.
    ASSERT_TRUE(QDir(indexesFolder).removeRecursively());
    test::writeFile(indexesFolder, "in the way");
    // The complete first launch stored its own settings. Without this call the build key would
    // still be there and the check at the end, that the stopped launch did not write it, could not
    // pass.
    clearSettings();
    presenter->clear();
    CVStandInLog::clear();
    presenter->answerAlert(1000);
    launchOn(path);
    // The library is already the right one although start-up fails: loading it comes before
    // opening its indexes.
    EXPECT_EQ(manager.libraryFilename(), path);
    ASSERT_EQ(presenter->presentations().size(), 1);
    EXPECT_EQ(presenter->presentations()[0].messageText, QStringLiteral("Corvale needs to restart to rebuild its search indexes."));
    EXPECT_EQ(presenter->presentations()[0].informativeText, QStringLiteral("Relaunch Corvale to rebuild its indexes."));
    EXPECT_EQ(controller->terminations, 1);
    // Nothing runs after the indexes were asked for (the tag-attribute exporter would come next).
    EXPECT_EQ(callsFrom(QStringLiteral("CVSoftwareUpdater init")),
              (QStringList{QStringLiteral("CVSoftwareUpdater init"), QStringLiteral("terminate")}));
    // The settings upgrade and the window controller both come after the indexes, so a launch
    // stopped there leaves neither. A later launch therefore still finds the upgrade undone.
    EXPECT_FALSE(settings().hasKey(CVDefaultPreferences::BuildKey));
    EXPECT_EQ(controller->libraryController(), nullptr);
}

TEST_F(AppControllerTest, LibrarySwitchPostsItsNotificationsInOrder)
{
    const QString first = newLibraryPath(QStringLiteral("First"));
    const QString second = newLibraryPath(QStringLiteral("Second"));
    launchOn(first);
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    const QString firstLock = manager.libraryLockFilePath();
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    // Serves as an identity: its address names the observer for both registrations and lets one
    // removeObserver() call drop them together. Its value is not used.
    int dummy = 0;
    center.addObserver(&dummy, CVAppController::CVActiveLibraryWillChangeNotification, nullptr, [&](const platform::Notification&) {
        CVStandInLog::record(QStringLiteral("will change, open: ") + QFileInfo(manager.libraryFilename()).baseName());
    });
    center.addObserver(&dummy, CVAppController::CVActiveLibraryDidChangeNotification, nullptr, [&](const platform::Notification&) {
        CVStandInLog::record(QStringLiteral("did change, open: ") + QFileInfo(manager.libraryFilename()).baseName());
    });
    int controllerChanges = 0;
    // Registered after the launch, so the assignment of the first window's controller is not
    // counted and the total reflects the switch alone.
    platform::FunctionObserver observer(controller.get(), QStringLiteral("libraryController"), platform::ObservingOption::New,
                                        [&](const QString&, platform::Object*, const platform::KeyValueChange&) { ++controllerChanges; });
    settings().setBool(true, CVAppController::ShowShelfKey);
    CVStandInLog::clear();
    presenter->clear();

    EXPECT_TRUE(controller->switchToLibrary(second));
    // The callbacks refer to local variables and must not outlive them, and the notification
    // center is shared by the whole process.
    center.removeObserver(&dummy);
    // "Will change" comes after the old window has closed but while First is still the open
    // library; "did change" waits until the window for Second is loaded and services point at it.
    // The order differs from start-up, where the services provider is set before windowDidLoad, so
    // the two expected lists are not interchangeable.
    EXPECT_EQ(CVStandInLog::calls(), (QStringList{
                                         QStringLiteral("CVLibraryItemsController commitEditing"),
                                         QStringLiteral("CVLibraryController close"),
                                         QStringLiteral("CVShelfBrowsePanes saveNote"),
                                         QStringLiteral("will change, open: First"),
                                         QStringLiteral("CVLibraryItemsController init"),
                                         QStringLiteral("CVLibraryController init"),
                                         QStringLiteral("CVLibraryController windowDidLoad"),
                                         QStringLiteral("CVServicesProvider setServicesProvider CVLibraryController"),
                                         QStringLiteral("did change, open: Second"),
                                     }));
    // The shelf was put away with the first library and is back with the second.
    EXPECT_TRUE(controller->shelfController()->window()->isVisible());
    // Away and back: nil, then the new window's controller.
    EXPECT_EQ(controllerChanges, 2);
    // The lock follows the open library: the file of the first is removed and the second has its
    // own. A lock left behind would make the first library look in use later.
    EXPECT_FALSE(QFileInfo::exists(firstLock));
    EXPECT_TRUE(QFileInfo::exists(manager.libraryLockFilePath()));
    // The indexes moved with the library.
    EXPECT_EQ(indexFilesExist(second), QStringLiteral("all"));
    ASSERT_NE(CVIndexManager::sharedManager(), nullptr);
    EXPECT_TRUE(CVIndexManager::sharedManager()->isOpen());
    // Services and the menus the items pane fills work on the new window.
    EXPECT_EQ(CVServicesProvider::servicesProvider(), controller->libraryController());
    for (platform::Menu* menu : {controller->addToGroupMenu(), controller->openWithMenu(), controller->labelsMenu(),
                                 controller->ratingsMenu()})
        EXPECT_EQ(menu->delegate(), controller->libraryController()->libraryItemsController()) << menu->title().toStdString();
    // The new library holds no tagged item: nothing is asked about exporting tags.
    EXPECT_TRUE(presenter->presentations().isEmpty());
}

// The question about exporting tags comes with a library that holds tagged items, at the start and after
// every switch of the run, and never over one that holds none.
TEST_F(AppControllerTest, TheTagExportQuestionComesOnlyWithTaggedItems)
{
    const QString tagged = newLibraryPath(QStringLiteral("Tagged"));
    const QString empty = newLibraryPath(QStringLiteral("Empty"));
    launchOn(tagged);
    ASSERT_TRUE(controller->showWhatsNew());
    EXPECT_TRUE(presenter->presentations().isEmpty()) << "a new library holds no tagged item";
    // Tagged after the launch, so the launch above saw an untagged library and asked nothing. The
    // tag is saved and is met again when this library is reopened.
    tagAnItem();

    presenter->clear();
    // No answer is queued for this switch, because a library without tagged items must not lead to
    // a question.
    EXPECT_TRUE(controller->switchToLibrary(empty));
    EXPECT_TRUE(presenter->presentations().isEmpty());
    presenter->answerAlert(1000); // "Export Tags"
    // The same library that opened silently at launch now asks, because it holds a tagged item.
    // That the question appears here shows the check is repeated on a switch and not made just
    // once at start-up.
    EXPECT_TRUE(controller->switchToLibrary(tagged));
    ASSERT_EQ(presenter->presentations().size(), 1);
    EXPECT_EQ(presenter->presentations()[0].messageText, QStringLiteral("Export tags to OpenMeta."));
    EXPECT_TRUE(settings().boolForKey(QStringLiteral("CVExportOpenMetaTags")));
    // The answer starts the export at once: the tagged note's file carries its tag.
    ASSERT_TRUE(CVOpenMetaManager::sharedManager()->operationQueue().waitUntilAllOperationsAreFinished());
    // The note is looked up again in the library now open. The switches closed the one that
    // tagAnItem() worked on, so its item pointer cannot be reused.
    const CVItem* note = CVLibraryManager::sharedManager().library()->libraryGroup()->items().value(0);
    ASSERT_TRUE(note);
    // Reads the tag back from the note's file, not from the library, so it proves that the export
    // reached the disk.
    EXPECT_EQ(CVOpenMetaStore::tagsForPath(note->absoluteFilename()), QStringList{QStringLiteral("garden")});
}

// The offer needs a predecessor of at least version 120 and no earlier answer. 119 and 120 pin the
// limit from both sides, 0 stands for a version below it, and 245 with the answer recorded shows
// that the answer outweighs a sufficient version.
TEST_F(AppControllerTest, PredecessorOfferIsDueFromVersion120UntilAnswered)
{
    // A property list of its own keeps the predecessor's settings apart from those of the program,
    // which hold the flag that the offer was answered.
    const QString file = test::makeTemporaryFolder(QStringLiteral("predecessor")) + QStringLiteral("/domain.plist");
    struct Case {
        qint64 version;
        bool performed;
        bool due;
    };
    for (const Case& c : {Case{0, false, false}, Case{119, false, false}, Case{120, false, true}, Case{245, true, false}}) {
        SCOPED_TRACE(c.version);
        // Every round opens the same file, and both inputs are written anew each time, so no value
        // of the round before counts.
        UserDefaults predecessor(file);
        predecessor.setInteger(c.version, CVAppController::ZYMVersionKey);
        settings().setBool(c.performed, CVAppController::CVZYMUpgradeImportPerformedKey);
        EXPECT_EQ(CVAppController::ZYMImportNeeded(settings(), predecessor), c.due);
    }
}

// Plays the offer once for each outcome. Import Later and a failed import leave it open; Don't
// Import and a finished import settle it. The number and order of alerts tell how far the flow
// went.
TEST_F(AppControllerTest, PredecessorOfferAnswers)
{
    const QString predecessorFolder = QDir::home().filePath(QStringLiteral("Library/ZYM Files"));
    const QString removeQuestion = QStringLiteral("The library was imported successfully. Do you want to remove the original files?");
    struct Case {
        qint64 answer;
        bool readable; // the predecessor's catalogue
        bool performed;
        bool imported;
    };
    // "Import" counts as answered only once the import has finished; one that failed is offered again.
    for (const Case& c : {Case{1002, true, false, false}, Case{1001, true, true, false}, Case{1000, true, true, true},
                          Case{1000, false, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.answer << (c.readable ? " readable" : " unreadable"));
        // Each round starts from a freshly written predecessor folder, so the catalogue spoiled
        // for the unreadable case cannot affect another round.
        QDir(predecessorFolder).removeRecursively();
        const QString archive = ZYMLibraryFixture().write(predecessorFolder);
        if (!c.readable)
            test::writeFile(archive, "not a catalogue");
        clearSettings();
        launchOn(newLibraryPath(QStringLiteral("Offer")));
        // A tagged item makes the question about exporting tags appear once the offer is done. The
        // test uses that question as the sign that the flow went on to its end.
        tagAnItem();
        // Removed after the launch, so whatever the flag holds at the end was set by the offer
        // made below and not by start-up.
        settings().removeObjectForKey(CVAppController::CVZYMUpgradeImportPerformedKey);
        presenter->clear();
        // Answers are queued in the order of the questions. A readable import queues 1000, 1001,
        // 1001; an unreadable one 1000, 1000, 1001; declining queues 1001, 1001 and postponing
        // 1002, 1001. A missing or extra entry would shift each later answer to the wrong
        // question.
        presenter->answerAlert(c.answer);
        if (c.answer == 1000)
            presenter->answerAlert(c.readable ? 1001 : 1000); // "Don't Remove", or the error's "OK"
        presenter->answerAlert(1001); // the start-up question that follows
        controller->showZYMImportAlert();
        // The alerts shown, in order (the import's own sheet is no alert).
        const auto alertsShown = [&] {
            QStringList messages;
            // Plain sheets are skipped, but the offer itself is of kind AlertSheet and is kept.
            // Counting the import's sheet would make the number of messages differ from the one
            // awaited below.
            for (const auto& shown : presenter->presentations())
                if (shown.kind != platform::ScriptedPresenter::Presentation::Kind::Sheet)
                    messages << shown.messageText;
            return messages;
        };
        // Choosing the import adds one alert in the middle, the removal question or the error,
        // between the welcome and the tag question: 3 in all. The other answers go directly from
        // the first to the last: 2.
        const int shown = c.answer == 1000 ? 3 : 2;
        // The import may still be running when showZYMImportAlert() returns, so the test waits for
        // the expected number of alerts before it reads any of them.
        ASSERT_TRUE(test::runUntil([&] { return alertsShown().size() == shown; }));
        EXPECT_EQ(presenter->presentations()[0].kind, platform::ScriptedPresenter::Presentation::Kind::AlertSheet);
        EXPECT_EQ(presenter->presentations()[0].buttonTitles,
                  (QStringList{QStringLiteral("Import"), QStringLiteral("Don't Import"), QStringLiteral("Import Later")}));
        const QStringList messages = alertsShown();
        EXPECT_EQ(messages[0], QStringLiteral("Welcome to Corvale"));
        EXPECT_EQ(messages[shown - 1], QStringLiteral("Export tags to OpenMeta."));
        EXPECT_EQ(settings().boolForKey(CVAppController::CVZYMUpgradeImportPerformedKey), c.performed);
        // In rounds with two alerts, messages[1] is the tag question, so the comparison is false,
        // as it must be when nothing was imported. With three alerts it tells the removal question
        // from the error.
        EXPECT_EQ(messages[1] == removeQuestion, c.imported);
        if (c.answer == 1000 && !c.readable) {
            EXPECT_EQ(messages[1], QStringLiteral("An error occurred importing the ZYM library."));
        }
        controller.reset();
        closeLibrary();
    }
    QDir(QDir::home().filePath(QStringLiteral("Library"))).removeRecursively();
}

// After a crash the lock file of the library being started is taken over silently, even though the
// file exists. That allowance ends with the first switch: the next library's leftover lock leads
// to a question again.
TEST_F(AppControllerTest, AfterACrashTheLockIsTakenWithoutAskingOnlyForTheFirstLibrary)
{
    const QString first = newLibraryPath(QStringLiteral("Crashed"));
    const QString second = newLibraryPath(QStringLiteral("Locked"));
    // Both libraries were left with a lock file, as a crashed run leaves them; another running program
    // holds the second one's.
    QString secondLock;
    // Each round runs a library normally, closes it and then puts its lock file back by hand, as
    // closing takes it away. secondLock is overwritten in each round and so ends with the path for
    // the second library.
    for (const QString& path : {first, second}) {
        launchOn(path);
        const QString lock = CVLibraryManager::sharedManager().libraryLockFilePath();
        controller.reset();
        closeLibrary();
        test::writeFile(lock, "left behind");
        secondLock = lock;
    }
    // An flock() lock belongs to the open file description, so a lock held through this descriptor
    // conflicts with an exclusive one requested through another, even within one process. That
    // lets the test play the other running program itself.
    const int holder = ::open(QFile::encodeName(secondLock).constData(), O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_SH), 0);
    presenter->clear();
    // Set up step by step, not through launchOn(), because the crash flag has to be in place
    // before launch finishes.
    controller = std::make_unique<RecordingAppController>();
    controller->crashedLastTime = true;
    Application& app = Application::sharedApplication();
    controller->applicationOpenFiles(app, {first});
    controller->applicationDidFinishLaunching(app);
    EXPECT_TRUE(controller->appDidCrashLastTime());
    EXPECT_EQ(CVLibraryManager::sharedManager().libraryFilename(), first);
    // Other questions may appear at this start; the loop merely requires that none of them is
    // about a library in use.
    for (const auto& shown : presenter->presentations())
        EXPECT_FALSE(shown.messageText.contains(QStringLiteral("may be already in use")));

    // The flag is cleared by a switch: the other library's lock is asked about.
    presenter->clear();
    presenter->answerAlert(1001); // "Continue"
    EXPECT_TRUE(controller->switchToLibrary(second));
    // The switch went through with "Continue", and the flag is now off, so a further switch in
    // this run would ask as well.
    EXPECT_FALSE(controller->appDidCrashLastTime());
    ASSERT_GE(presenter->presentations().size(), 1);
    EXPECT_EQ(presenter->presentations()[0].messageText, QStringLiteral("The library \"Locked\" may be already in use."));
    EXPECT_EQ(CVLibraryManager::sharedManager().libraryFilename(), second);
    ::close(holder);
}

TEST_F(AppControllerTest, ClosingTheLastWindowQuits)
{
    launchOn(newLibraryPath(QStringLiteral("Closing")));
    controller->libraryController()->window()->close();
    // The test takes the application's part here: it closes the window and then reports the
    // closing itself.
    controller->lastWindowDidClose();
    // The request to terminate may arrive through the event loop after the call above has
    // returned, so the test waits for it where a plain check could come too early.
    EXPECT_TRUE(test::runUntil([&] { return controller->terminations == 1; }));
}

// When the predecessor kept its files in a folder of the user's choice, the import does not go
// into the open library. It asks for a place, makes a library there, switches to it and then
// imports.
TEST_F(AppControllerTest, PredecessorLibraryWithACustomFilesFolderGoesIntoANewLibrary)
{
    const QString custom = test::makeTemporaryFolder(QStringLiteral("custom-files")) + QStringLiteral("/Files");
    ZYMLibraryFixture().write(custom);
    const QString domain = test::makeTemporaryFolder(QStringLiteral("predecessor")) + QStringLiteral("/domain.plist");
    // Held by a unique_ptr because the controller takes ownership below; after the move this
    // variable is empty and must not be used.
    auto predecessor = std::make_unique<UserDefaults>(domain);
    predecessor->setBool(true, CVAppController::UseCustomFilesLocationKey);
    predecessor->setObject(custom, CVAppController::CustomFilesLocationKey);
    // 200 lies above the limit of 120 from which the offer is made.
    predecessor->setInteger(200, CVAppController::ZYMVersionKey);

    const QString first = newLibraryPath(QStringLiteral("Before"));
    launchOn(first);
    // Handed over after the launch, so start-up did not see these settings and the offer is made
    // first by the explicit call below.
    controller->setPredecessorDefaults(std::move(predecessor));
    const QString place = test::makeTemporaryFolder(QStringLiteral("imported")) + QStringLiteral("/From ZYM");
    CVZYMCustomLibraryImportPanel* panel = controller->customImportPanel();
    presenter->clear();
    CVStandInLog::clear();
    presenter->answerAlert(1000); // "Import"
    presenter->answerAlert(1001); // "Don't Remove"
    controller->showZYMImportAlert();
    // The sheet proposes "Corvale" beside the predecessor folder; the user picks another place.
    ASSERT_TRUE(test::runUntil([&] { return panel->window()->sheetParent() != nullptr; }));
    // The proposal is derived from the parent of the custom folder: for /t/Files it is /t/Corvale.
    // It is checked before the test overwrites it with its own place.
    EXPECT_EQ(panel->customLocation(), QFileInfo(custom).absolutePath() + QStringLiteral("/Corvale"));
    panel->setCustomLocation(place);
    panel->setImportLocationContext(1);
    // Called directly with no sender, in place of a click. The place and the option above must be
    // set first, as this call uses them.
    panel->import(nullptr);
    // The flag is set once the import has finished, so waiting for it covers making the library,
    // the switch and the import together.
    ASSERT_TRUE(test::runUntil([&] { return settings().boolForKey(CVAppController::CVZYMUpgradeImportPerformedKey); }));
    // The new library was made at the chosen place and opened before the import, which went into it.
    EXPECT_EQ(CVLibraryManager::sharedManager().libraryFilename(), place + QStringLiteral("/From ZYM.cvlibrary"));
    bool found = false;
    // Looks through the library that is open now. Finding the predecessor's file here, and not in
    // the first library, shows that the switch came before the import.
    for (CVItem* item : CVLibraryManager::sharedManager().library()->libraryGroup()->items())
        found = found || item->filename() == QStringLiteral("Report.txt");
    EXPECT_TRUE(found);
    // The window of the first library was closed on the way, as in any other switch.
    EXPECT_TRUE(CVStandInLog::calls().contains(QStringLiteral("CVLibraryController close")));
}

// Keeps one copy job and one download running through three attempts to quit. The questions come
// in a fixed order, and a Cancel ends the asking at once, so a later question is not shown.
TEST_F(AppControllerTest, QuitAsksAboutCopiesThenDownloadsAndCancelStopsAtEither)
{
    launchOn(newLibraryPath(QStringLiteral("Downloads")));
    // These jobs are plain operations: the stand-in queues take them in the copy and download managers' places.
    CVBackgroundJobService::setShared(CVBackgroundJobService::Kind::FileCopies, nullptr);
    CVBackgroundJobService::setShared(CVBackgroundJobService::Kind::Downloads, nullptr);
    using Kind = CVBackgroundJobService::Kind;
    // Holds a reference to each job, so the jobs can still be asked about their state after the
    // queues have let go of them.
    std::vector<std::shared_ptr<platform::BlockOperation>> running;
    for (Kind kind : {Kind::FileCopies, Kind::Downloads}) {
        auto* queue = dynamic_cast<CVBackgroundJobQueueStandIn*>(&CVBackgroundJobService::shared(kind));
        ASSERT_NE(queue, nullptr);
        // The closure needs its own operation, but a shared pointer to it inside itself would form
        // a cycle and keep it alive for good. A weak pointer in a shared holder avoids that; it is
        // filled after the job is made and before the job is queued, since the closure may start
        // right away.
        auto self = std::make_shared<std::weak_ptr<platform::BlockOperation>>();
        auto job = std::make_shared<platform::BlockOperation>([self]() {
            // Ends when the job is cancelled or no longer exists. The pointer is locked anew in
            // every round, so the loop notices either.
            for (auto op = self->lock(); op && !op->isCancelled(); op = self->lock())
                QThread::msleep(1);
        });
        *self = job;
        queue->addJob(job);
        running.push_back(job);
    }
    const QString copying = QStringLiteral("Files are being copied. Are you sure you want to quit?");
    const QString downloading = QStringLiteral("Files are being downloaded. Are you sure you want to quit?");
    struct Case {
        QList<qint64> answers;
        QStringList asked;
        CVAppController::TerminateReply reply;
    };
    // Answering 1001 to the copies question stops there with one question asked. 1000 then 1001
    // reaches the downloads question and cancels at it. 1000 twice passes both, and only then is
    // the reply Now.
    const Case cases[] = {
        {{1001}, {copying}, CVAppController::TerminateReply::Cancel},
        {{1000, 1001}, {copying, downloading}, CVAppController::TerminateReply::Cancel},
        {{1000, 1000}, {copying, downloading}, CVAppController::TerminateReply::Now},
    };
    Application& app = Application::sharedApplication();
    for (const Case& c : cases) {
        // Both jobs run on between rounds; just the record of questions is reset, so each round
        // sees its own.
        presenter->clear();
        for (qint64 answer : c.answers)
            presenter->answerAlert(answer);
        EXPECT_EQ(controller->applicationShouldTerminate(app), c.reply);
        QStringList asked;
        for (const auto& shown : presenter->presentations())
            asked << shown.messageText;
        EXPECT_EQ(asked, c.asked);
    }
    // The last round ended with the downloads question, so its explanatory text is the one found
    // here.
    EXPECT_EQ(presenter->presentations().last().informativeText,
              QStringLiteral("If you quit now, not all the files will be downloaded into the library."));
    // Asking stops nothing; the quit sequence does.
    for (const auto& job : running)
        EXPECT_FALSE(job->isCancelled());
    // Must cancel both jobs and wait for them: the check that follows directly expects them
    // finished, and neither would end without a cancel.
    controller->applicationWillTerminate(app);
    for (const auto& job : running)
        EXPECT_TRUE(job->isFinished());
}

// When the target cannot be opened, the controller falls back to the library used last, and if
// none is recorded it lets the user choose. Declining that choice ends the program and leaves no
// library window.
TEST_F(AppControllerTest, ASwitchToALibraryThatCannotBeOpenedFallsBackToTheLibraryChoice)
{
    const QString first = newLibraryPath(QStringLiteral("Usable"));
    const QString broken = newLibraryPath(QStringLiteral("Broken"));
    test::writeFile(broken, "not a library store");
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();

    struct Case {
        const char* name;
        bool lastLibraryKnown;
    };
    for (const Case& c : {Case{"last library reopened", true}, Case{"no last library: the user declines", false}}) {
        SCOPED_TRACE(c.name);
        // The second round must not start with what the first one stored, above all the location
        // of the last library.
        clearSettings();
        launchOn(first);
        // Taken out after the launch, because opening a library records its location. With the key
        // gone, the failed switch has nothing to return to.
        if (!c.lastLibraryKnown)
            settings().removeObjectForKey(CVLibraryManager::CVLastLibraryLocationKey);
        int didChange = 0;
        int dummy = 0;
        // Registered after the launch, so the count covers the switch alone: 1 when the fallback
        // completes it, 0 when the user declines.
        center.addObserver(&dummy, CVAppController::CVActiveLibraryDidChangeNotification, nullptr,
                           [&](const platform::Notification&) { ++didChange; });
        presenter->clear();
        // Queued in both rounds but needed in just the second. In the first, the last library
        // reopens without a question and the answer stays unused.
        presenter->answerAlert(platform::Alert::ThirdButtonReturn); // "Quit" at the library choice, if asked
        const bool switched = controller->switchToLibrary(broken);
        center.removeObserver(&dummy);

        // The file that could not be opened must keep its contents in both cases; a fallback that
        // created a new library over it would destroy the user's data.
        EXPECT_EQ(test::readFile(broken), QByteArray("not a library store"));
        bool asked = false;
        for (const auto& shown : presenter->presentations())
            asked = asked || shown.messageText == QLatin1String("Corvale needs a new library to continue.");
        EXPECT_EQ(asked, !c.lastLibraryKnown);
        // A true result means that a library is open again with its window, not that the requested
        // one is: here the manager reports the first library.
        if (c.lastLibraryKnown) {
            // The library used last opens again, with a window, and the switch completes.
            EXPECT_TRUE(switched);
            EXPECT_EQ(manager.libraryFilename(), first);
            ASSERT_NE(controller->libraryController(), nullptr);
            EXPECT_TRUE(controller->libraryController()->window()->isVisible());
            EXPECT_EQ(didChange, 1);
            EXPECT_EQ(controller->terminations, 0);
        } else {
            EXPECT_FALSE(switched);
            EXPECT_EQ(controller->libraryController(), nullptr);
            EXPECT_EQ(didChange, 0);
            // The decline leads to exactly one request to terminate, with no window left and no
            // notification of a changed library.
            EXPECT_EQ(controller->terminations, 1);
        }
        controller.reset();
        closeLibrary();
    }
}

TEST_F(AppControllerTest, NamedValueTransformersAreRegisteredBeforeAnyWindow)
{
    // Making the controller registers them; the layouts find each by its name.
    controller = std::make_unique<RecordingAppController>();
    // A transformer missing from the registry comes back as null, and the name is added to the
    // failure message to tell which of the list it was.
    for (const char* name : { "CVOpenApplicationNameTransformer", "CVStringToURLTransformer",
                              "CVTextToAttributedStringTransformer", "CVDataSizeValueTransformer",
                              "CVGroupsOutlineRowHeightTransformer", "CVFileExistsValueTransformer",
                              "CVEvenNumberTransformer", "CVFileStatusColorTransformer",
                              "CVInfoButtonImageTransformer", "CVSetToArrayTransformer",
                              "CVTagsSetToArrayTransformer", "CVFilenameDirectoryTransformer",
                              "CVInfoMenuItemTitleTransformer" })
        EXPECT_NE(platform::ValueTransformer::valueTransformerForName(QString::fromLatin1(name)), nullptr) << name;
    const platform::ValueTransformer* sizes =
        platform::ValueTransformer::valueTransformerForName(QStringLiteral("CVDataSizeValueTransformer"));
    ASSERT_NE(sizes, nullptr);
    // The largest unsigned 64-bit value is shown as "--", not as a size of about 18 quintillion
    // bytes. It is passed as quint64 so that the QVariant keeps it unsigned.
    EXPECT_EQ(sizes->transformedValue(QVariant::fromValue(std::numeric_limits<quint64>::max())).toString(),
              QStringLiteral("--"));
}
