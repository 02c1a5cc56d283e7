#include "tests/shell/AppControllerFixture.h"
#include "tests/shell/ShellPrinters.h"

#include "model/CVBackgroundJobQueueStandIn.h"
#include "model/CVBackgroundJobService.h"
#include "model/CVLibrary.h"
#include "items/CVItemEditController.h"
#include "model/CVItem.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "platform/ui/view/View.h"
#include "platform/core/BlockOperation.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/data/ApplicationFolders.h"
#include "platform/data/LinkRecord.h"
#include "platform/data/Trash.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/panel/SavePanel.h"
#include "shell/CVLibrariesArrayController.h"
#include "shell/CVLibraryController.h"
#include "shell/CVLibraryItemsController.h"
#include "shell/CVLibraryManagerPanel.h"
#include "util/ApplicationExtensions.h"

#include <QCoreApplication>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

using platform::Application;
using platform::ScriptedPresenter;
using platform::UserDefaults;
using Kind = ScriptedPresenter::Presentation::Kind;

namespace {

UserDefaults& settings() { return UserDefaults::standardUserDefaults(); }

} // namespace

class LibraryChoiceTest : public AppControllerFixture {
protected:
    // Starts the program with nothing opened on it.
    void launch()
    {
        controller = std::make_unique<RecordingAppController>();
        controller->applicationDidFinishLaunching(Application::sharedApplication());
    }

    // Asked for without an open library, the indexes cannot be opened and the program asks to be
    // started again.
    bool indexesWereAskedFor() const
    {
        for (const ScriptedPresenter::Presentation& shown : presenter->presentations()) {
            if (shown.messageText == QLatin1String("Corvale needs to restart to rebuild its search indexes."))
                return true;
        }
        return false;
    }

    // Opens a new text document of the library in a tab (with unsaved edits when typed).
    static CVItem* openTab(CVLibraryItemsController* items, bool typed)
    {
        CVLibraryManager& manager = CVLibraryManager::sharedManager();
        const QString name = QStringLiteral("Tabbed.txt");
        const QString path = QDir(manager.libraryFolderPathForType(CVDocumentItemType)).filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        test::writeFile(path, "text");
        CVItem* item = CVItem::itemWithItemType(CVDocumentItemType, name, manager.managedObjectContext());
        manager.library()->libraryGroup()->addItemsObject(item);
        items->showTabForItem(item, true);
        auto* text = items->editControllerForItem(item)->editView()->findChild<QTextEdit*>();
        if (typed && text) {
            QTextCursor cursor = text->textCursor();
            cursor.insertText(QStringLiteral("typed "));
            text->setTextCursor(cursor);
            QCoreApplication::processEvents();
        }
        return item;
    }
    static void openEditedTab(CVLibraryItemsController* items) { openTab(items, true); }

    // Makes a library at path and closes it again, as an earlier run would have left it.
    void makeLibrary(const QString& path)
    {
        launchOn(path);
        controller.reset();
        closeLibrary();
        presenter->clear();
        CVStandInLog::clear();
    }
};

TEST_F(LibraryChoiceTest, FirstStartCreatesTheLibraryTheUserNames)
{
    const QString documents = platform::ApplicationFolders::documents();
    presenter->answerAlert(platform::Alert::FirstButtonReturn); // "Create..."
    presenter->answerPanel(platform::SavePanel::OKButton, {QUrl::fromLocalFile(documents + QStringLiteral("/Work"))});
    launch();

    const QList<ScriptedPresenter::Presentation>& shown = presenter->presentations();
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown[0].messageText, QStringLiteral("Corvale needs a new library to continue."));
    EXPECT_EQ(shown[0].informativeText, QStringLiteral("Create a new Corvale library or choose an existing one."));
    EXPECT_EQ(shown[0].buttonTitles, (QStringList{QStringLiteral("Create..."), QStringLiteral("Choose..."), QStringLiteral("Quit")}));
    EXPECT_EQ(shown[1].kind, Kind::SavePanel);
    EXPECT_EQ(shown[1].messageText, QStringLiteral("Choose where to save the new library:"));

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    const QString store = documents + QStringLiteral("/Work/Work.cvlibrary");
    EXPECT_EQ(manager.libraryFilename(), store);
    EXPECT_TRUE(QFileInfo(store).isFile());
    for (const QString& folder : manager.allLibraryFolderPaths())
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
    ASSERT_NE(manager.library(), nullptr);
    EXPECT_TRUE(manager.library()->selectedGroups().isEmpty());
    EXPECT_TRUE(manager.library()->selectedItems().isEmpty());
    EXPECT_FALSE(settings().stringForKey(CVAppController::CVPrefsIdentifierKey).isEmpty());
    EXPECT_FALSE(settings().dataForKey(CVLibraryManager::CVLastLibraryLocationKey).isEmpty());
    EXPECT_EQ(controller->terminations, 0);
}

TEST_F(LibraryChoiceTest, ChoosingAnExistingLibraryOpensIt)
{
    const QString path = newLibraryPath(QStringLiteral("Archive"));
    makeLibrary(path);
    settings().removeObjectForKey(CVLibraryManager::CVLastLibraryLocationKey);

    presenter->answerAlert(platform::Alert::SecondButtonReturn); // "Choose..."
    presenter->answerPanel(platform::SavePanel::OKButton, {QUrl::fromLocalFile(path)});
    launch();
    ASSERT_GE(presenter->presentations().size(), 2);
    EXPECT_EQ(presenter->presentations()[1].messageText, QStringLiteral("Choose the Corvale Library to open:"));
    EXPECT_EQ(CVLibraryManager::sharedManager().libraryFilename(), path);
    EXPECT_NE(CVLibraryManager::sharedManager().library(), nullptr);
}

TEST_F(LibraryChoiceTest, TheLastLibraryOpensWithoutAQuestionUnlessItIsInTheTrash)
{
    const QString path = newLibraryPath(QStringLiteral("Last"));
    makeLibrary(path);
    launch();
    EXPECT_EQ(CVLibraryManager::sharedManager().libraryFilename(), path);
    EXPECT_EQ(presenter->presentations().size(), 0);
    controller.reset();
    closeLibrary();

    // Moved to the trash, it counts as missing.
    QString trashed;
    ASSERT_TRUE(platform::Trash::moveToTrash(QFileInfo(path).path(), &trashed));
    const std::optional<platform::LinkRecord> record =
        platform::LinkRecord::create(QDir(trashed).filePath(QFileInfo(path).fileName()));
    ASSERT_TRUE(record);
    settings().setObject(record->data(), CVLibraryManager::CVLastLibraryLocationKey);
    CVStandInLog::clear();
    presenter->answerAlert(platform::Alert::ThirdButtonReturn); // "Quit"
    launch();
    ASSERT_EQ(presenter->presentations().size(), 1);
    EXPECT_EQ(presenter->presentations()[0].messageText, QStringLiteral("Corvale needs a new library to continue."));
    EXPECT_EQ(controller->terminations, 1);
    // The program ended before it asked for the indexes, which it cannot have without a library.
    EXPECT_FALSE(indexesWereAskedFor());
}

TEST_F(LibraryChoiceTest, DecliningEveryChoiceEndsTheProgram)
{
    struct Case {
        const char* name;
        qint64 alert;
        bool panelShown;
    };
    for (const Case& c : {Case{"quit", platform::Alert::ThirdButtonReturn, false},
                          Case{"create cancelled", platform::Alert::FirstButtonReturn, true},
                          Case{"choose cancelled", platform::Alert::SecondButtonReturn, true},
                          Case{"alert not answered", platform::Application::ModalResponseAbort, false}}) {
        SCOPED_TRACE(c.name);
        clearSettings();
        presenter->clear();
        CVStandInLog::clear();
        presenter->answerAlert(c.alert);
        presenter->answerPanel(platform::SavePanel::CancelButton);
        launch();
        EXPECT_EQ(controller->terminations, 1);
        EXPECT_EQ(presenter->presentations().size(), c.panelShown ? 2 : 1);
        EXPECT_EQ(CVLibraryManager::sharedManager().library(), nullptr);
        EXPECT_FALSE(indexesWereAskedFor());
    }
}

TEST_F(LibraryChoiceTest, ALibraryOpenedOnTheProgramWinsOverTheLastOneAndKeepsItsSelection)
{
    const QString last = newLibraryPath(QStringLiteral("Used"));
    makeLibrary(last);
    const QString other = newLibraryPath(QStringLiteral("Other"));
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    // Its selection when it was last viewed: the library group.
    launchOn(other);
    ASSERT_NE(manager.library(), nullptr);
    manager.library()->setSelectedGroups({manager.library()->libraryGroup()});
    controller.reset();
    closeLibrary();
    makeLibrary(last);

    // The selection stays, unless this is the user's first start of the program (no settings identifier).
    for (const bool firstStart : {false, true}) {
        SCOPED_TRACE(firstStart ? "first start" : "later start");
        if (firstStart)
            settings().removeObjectForKey(CVAppController::CVPrefsIdentifierKey);
        launchOn(other);
        EXPECT_EQ(manager.libraryFilename(), other);
        EXPECT_EQ(presenter->presentations().size(), 0);
        ASSERT_NE(manager.library(), nullptr);
        EXPECT_EQ(manager.library()->selectedGroups().size(), firstStart ? 0 : 1);
        controller.reset();
        closeLibrary();
    }
}

// The libraries window chooses; copy jobs are confirmed and cancelled, open tabs are closed first.
TEST_F(LibraryChoiceTest, SwitchingFromTheLibrariesWindow)
{
    const QString first = newLibraryPath(QStringLiteral("Current"));
    launchOn(first);
    // These jobs are plain operations: the stand-in queue takes them in the copy manager's place.
    CVBackgroundJobService::setShared(CVBackgroundJobService::Kind::FileCopies, nullptr);
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    auto* copies = dynamic_cast<CVBackgroundJobQueueStandIn*>(
        &CVBackgroundJobService::shared(CVBackgroundJobService::Kind::FileCopies));
    ASSERT_NE(copies, nullptr);
    std::shared_ptr<platform::BlockOperation> running;
    running = std::make_shared<platform::BlockOperation>([&running]() {
        while (!running->isCancelled())
            QThread::msleep(1);
    });
    copies->addJob(running);
    // Whatever fails below, the job ends with the test (the queue waits for it when the library closes).
    struct Stop {
        std::shared_ptr<platform::BlockOperation>& job;
        ~Stop() { job->cancel(); }
    } stop{running};
    // An item tab with unsaved edits: its question decides whether a switch goes on.
    CVLibraryItemsController* items = controller->libraryController()->libraryItemsController();
    openEditedTab(items);

    const QString documents = HSExtensions::userDocumentsFolder();
    // Runs the command; inside the libraries window the user creates a library named name, and then
    // answers the copy question with copyAnswer (none when no question is due).
    const auto switchToNew = [&](const QString& name, std::optional<qint64> copyAnswer, std::optional<qint64> tabAnswer = {}) {
        presenter->answerPanel(platform::SavePanel::OKButton, {QUrl::fromLocalFile(documents + QLatin1Char('/') + name)});
        if (copyAnswer)
            presenter->answerAlert(*copyAnswer);
        if (tabAnswer)
            presenter->answerAlert(*tabAnswer);
        QTimer::singleShot(0, [this] {
            if (CVLibraryManagerPanel* panel = controller->librarySwitcherPanel())
                panel->librariesController()->add(nullptr);
        });
        controller->showLibraryManager(nullptr);
    };
    // "Cancel" at the copy question leaves everything as it was.
    switchToNew(QStringLiteral("Next"), platform::Alert::SecondButtonReturn);
    EXPECT_EQ(presenter->presentations().last().messageText,
              QStringLiteral("Files are being copied. Are you sure you want to switch libraries?"));
    EXPECT_EQ(presenter->presentations().last().buttonTitles, (QStringList{QStringLiteral("Switch"), QStringLiteral("Cancel")}));
    EXPECT_EQ(manager.libraryFilename(), first);
    EXPECT_FALSE(running->isCancelled());

    // "Switch" cancels the jobs; the tabs are reviewed first, and a cancelled review keeps the library.
    switchToNew(QStringLiteral("Next2"), platform::Alert::FirstButtonReturn, platform::Alert::SecondButtonReturn);
    EXPECT_TRUE(running->isCancelled());
    EXPECT_EQ(controller->tabCloseContext(), unsigned(CVAppController::TabCloseForLibrarySwitch));
    test::runFor(50);
    EXPECT_EQ(manager.libraryFilename(), first);

    // With the review completed, the switch happens when the pane reports every tab closed.
    switchToNew(QStringLiteral("Next3"), std::nullopt, platform::Alert::ThirdButtonReturn);
    ASSERT_TRUE(test::runUntil([&] { return manager.libraryFilename() != first; }));
    EXPECT_EQ(manager.libraryFilename(), documents + QStringLiteral("/Next3/Next3.cvlibrary"));
    EXPECT_NE(controller->libraryController(), nullptr);
}

TEST_F(LibraryChoiceTest, FilesOpenedBeforeLaunchFinishedAreHandledAtItsEnd)
{
    const QString path = newLibraryPath(QStringLiteral("Files"));
    makeLibrary(path);
    controller = std::make_unique<RecordingAppController>();
    Application& app = Application::sharedApplication();
    app.replyToOpenOrPrint(Application::OpenReply::Failure);
    controller->applicationOpenFiles(app, {QStringLiteral("/tmp/a.txt")});
    controller->applicationOpenFiles(app, {QStringLiteral("/tmp/b.pdf")});
    controller->applicationDidFinishLaunching(app);
    // Not a library file: the last library opens, and the files wait for the end of the start-up.
    EXPECT_EQ(CVLibraryManager::sharedManager().libraryFilename(), path);
    const QStringList calls = CVStandInLog::calls();
    const qsizetype handled = calls.indexOf(QStringLiteral("CVOpenRequests importFilesDraggedOntoIcon /tmp/a.txt /tmp/b.pdf"));
    ASSERT_GE(handled, 0);
    EXPECT_GT(handled, calls.indexOf(QStringLiteral("CVShelfBrowsePanes init")));
    EXPECT_LT(handled, calls.indexOf(QStringLiteral("CVApplicationActions registerHotKeys")));
    EXPECT_EQ(calls.count(QStringLiteral("CVOpenRequests importFilesDraggedOntoIcon /tmp/a.txt /tmp/b.pdf")), 1);
    EXPECT_EQ(app.lastOpenReply(), Application::OpenReply::Success);
    EXPECT_TRUE(controller->filesToImport().isEmpty());
}

TEST_F(LibraryChoiceTest, TheQuestionsAreShownInTheUsersLanguage)
{
    const QHash<QString, QString> german{
        {QStringLiteral("Corvale needs a new library to continue."), QStringLiteral("Corvale braucht eine neue Bibliothek.")},
        {QStringLiteral("Quit"), QStringLiteral("Beenden")},
    };
    platform::registerLocalizedStrings(QString(), german);
    // The texts go back to English for the other tests, however this one ends.
    struct Restore {
        QHash<QString, QString> english;
        ~Restore() { platform::registerLocalizedStrings(QString(), english); }
    } restore;
    for (auto it = german.begin(); it != german.end(); ++it)
        restore.english.insert(it.key(), it.key());

    presenter->answerAlert(platform::Alert::ThirdButtonReturn);
    launch();
    ASSERT_EQ(presenter->presentations().size(), 1);
    EXPECT_EQ(presenter->presentations()[0].messageText, QStringLiteral("Corvale braucht eine neue Bibliothek."));
    EXPECT_EQ(presenter->presentations()[0].buttonTitles.last(), QStringLiteral("Beenden"));
}

// The items pane reports the closed tabs from its own code; the switch that lets the pane go waits until
// the report has returned.
TEST_F(LibraryChoiceTest, TheSwitchAfterTheTabReviewComesOnceThePaneHasReported)
{
    const QString first = newLibraryPath(QStringLiteral("Reviewed"));
    launchOn(first);
    CVLibraryItemsController* items = controller->libraryController()->libraryItemsController();
    // A tab without edits closes at once, and the pane reports it from inside the close.
    openTab(items, false);
    const QString documents = HSExtensions::userDocumentsFolder();
    presenter->answerPanel(platform::SavePanel::OKButton, {QUrl::fromLocalFile(documents + QStringLiteral("/Reviewed2"))});
    QTimer::singleShot(0, [this] { controller->librarySwitcherPanel()->librariesController()->add(nullptr); });
    controller->showLibraryManager(nullptr);
    ASSERT_EQ(controller->tabCloseContext(), unsigned(CVAppController::TabCloseForLibrarySwitch));
    EXPECT_FALSE(items->canCloseAllTabs());
    // Back from the pane: it and its window are still there.
    ASSERT_NE(controller->libraryController(), nullptr);
    EXPECT_EQ(controller->libraryController()->libraryItemsController(), items);
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ASSERT_TRUE(test::runUntil([&] { return manager.libraryFilename() != first; }));
    EXPECT_EQ(manager.libraryFilename(), documents + QStringLiteral("/Reviewed2/Reviewed2.cvlibrary"));
    EXPECT_NE(controller->libraryController(), nullptr);
}
