/*
 * Drives the libraries window against real library folders, link files and a trash, and checks
 * both what its rows show and what lies on disk afterwards. The fixture puts a scripted presenter
 * in place of real alerts and panels, so a test queues its answers first, then triggers the
 * action, then reads the recorded presentations. Tests of the window register their libraries,
 * name the open one on the shared manager and only then build the panel, which picks up the link
 * files it finds in the libraries folder. Some answers arrive after the triggering call has
 * returned, so those tests run the event loop until a condition holds. The libraries folder,
 * documents folder, trash, manager and sync service are shared between tests, and what one leaves
 * behind can reach the next.
 */
#include "shell/CVAppController.h"
#include "shell/CVLibrariesArrayController.h"
#include "shell/CVLibraryManagerPanel.h"
#include "shell/CVRenameLibraryPanel.h"

#include "model/CVKnownLibraries.h"
#include "model/CVLibraryFile.h"
#include "model/CVLibraryManager.h"
#include "model/CVLibraryModel.h"
#include "model/CVSyncService.h"
#include "platform/core/NotificationCenter.h"
#include "platform/data/FileManager.h"
#include "platform/data/LinkRecord.h"
#include "platform/data/Trash.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/panel/SavePanel.h"
#include "platform/ui/panel/ScriptedPresenter.h"
#include "platform/ui/table/TableView.h"
#include "platform/ui/window/FieldEditor.h"
#include "platform/ui/window/Window.h"
#include "tests/shell/ShellPrinters.h"
#include "tests/support/TestHelpers.h"
#include "util/ApplicationExtensions.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

using platform::ScriptedPresenter;

namespace {

// A library on disk as the program makes them: <parent>/<name>/<name>.cvlibrary holding a closed store.
QString makeLibraryStore(const QString& parent, const QString& name)
{
    const QString folder = QDir(parent).filePath(name);
    QDir().mkpath(folder);
    const QString storePath = QDir(folder).filePath(name + QStringLiteral(".cvlibrary"));
    // Only this local pointer holds the coordinator, so it goes when the function returns. Callers
    // then rename, move and trash the file as if no one had it open.
    auto coordinator = std::make_shared<platform::PersistentStoreCoordinator>(CVLibraryModel::currentModel());
    platform::Error error;
    // The function returns a value and gtest's ASSERT macros need a void function, so a failure is
    // recorded here and the path is returned all the same.
    EXPECT_TRUE(coordinator->addPersistentStore(platform::PersistentStoreCoordinator::SQLiteStoreType, {}, storePath, {},
                                                &error))
        << error.description().toStdString();
    return storePath;
}

// Order and duplicates are kept, so comparing the result with a list checks the sorting too. The
// cast is unchecked: each row must wrap a CVLibraryFile.
QStringList rowNames(const QVariantList& rows)
{
    QStringList names;
    for (const QVariant& row : rows)
        names << static_cast<CVLibraryFile*>(platform::toObject(row))->name();
    return names;
}

// Two folders matter here: m_librariesFolder holds the link files and the list of known libraries,
// while m_parent is a fresh temporary folder that holds the library folders those links point at.
class LibraryManagerPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto scripted = std::make_unique<ScriptedPresenter>();
        // The raw pointer is taken before the move because ownership goes to the platform. It
        // stays usable until TearDown installs the previous presenter again.
        m_presenter = scripted.get();
        m_previous = platform::Presenter::install(std::move(scripted));
        m_manager = &CVLibraryManager::sharedManager();
        m_librariesFolder = m_manager->librariesPath();
        // The folder belongs to the shared manager, not to one test, so links left by an earlier
        // test would turn up as extra rows.
        QDir(m_librariesFolder).removeRecursively();
        QDir().mkpath(m_librariesFolder);
        m_parent = test::makeTemporaryFolder(QStringLiteral("libraries"));
        // A separate object over the same folder the window uses. Tests read it after a rename or
        // removal to see what the window's own code recorded there.
        m_known = std::make_unique<CVKnownLibraries>(m_librariesFolder);
    }

    void TearDown() override
    {
        // The panel goes first, while the scripted presenter is still installed, so nothing it
        // does on the way out can bring up a real dialog. The open library is cleared next, as the
        // manager outlives the test.
        m_panel.reset();
        m_manager->setLibraryFilename(QString());
        platform::Presenter::install(std::move(m_previous));
    }

    // Makes a library and makes it known, as loading it once would.
    QString addKnownLibrary(const QString& name, const QString& parent = QString())
    {
        const QString storePath = makeLibraryStore(parent.isEmpty() ? m_parent : parent, name);
        // The identifier comes from the store itself and not from its path, which is why an entry
        // can still be matched after the library has been renamed.
        const QString uuid = CVKnownLibraries::storeUUIDForLibraryAtPath(storePath);
        EXPECT_FALSE(uuid.isEmpty());
        // Registering writes a link file named after the library into the libraries folder: "Beta"
        // gives Beta.cvlibrary there. Many tests look for that file by name.
        EXPECT_FALSE(m_known->registerLibrary(storePath, uuid).isEmpty());
        return storePath;
    }

    // The rows and the current library are there as soon as the panel is built, so libraries have
    // to be registered before this call. A library registered later must be handed to addLibrary.
    // A second call destroys the earlier panel and its rows.
    CVLibraryManagerPanel& openPanel()
    {
        m_panel = std::make_unique<CVLibraryManagerPanel>();
        return *m_panel;
    }

    // Needs openPanel() first, as m_panel is null until then.
    CVLibrariesArrayController& controller() { return *m_panel->librariesController(); }

    // Searches the panel's full list and not the arranged rows, so it also finds a library that is
    // hidden because it lay in the trash. With duplicate names the first one is returned, and null
    // when there is none.
    CVLibraryFile* rowNamed(const QString& name)
    {
        for (qsizetype i = 0; i < m_panel->countOfLibraries(); ++i)
            if (m_panel->objectInLibrariesAtIndex(i)->name() == name)
                return m_panel->objectInLibrariesAtIndex(i);
        return nullptr;
    }

    void select(const QString& name)
    {
        CVLibraryFile* row = rowNamed(name);
        // A failed ASSERT leaves only this helper. The calling test carries on with whatever was
        // selected before.
        ASSERT_TRUE(row) << name.toStdString();
        controller().setSelectedObjects({ platform::fromObject(row) });
    }

    // Runs the window modally while step() drives it; answers the run's code (-2 when it did not end).
    qint64 runModalWhile(const std::function<void()>& step)
    {
        // Both timers go with this call: one left running would stop a later test's modal run.
        QTimer start;
        start.setSingleShot(true);
        QObject::connect(&start, &QTimer::timeout, [&] { step(); });
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [] { platform::Application::sharedApplication().stopModalWithCode(-2); });
        // Neither timer can fire until runModal() spins the event loop, so step() runs inside the
        // modal run and can end it. If nothing has ended it after 3000 ms, the limit stops it with
        // -2, and the test fails on the code instead of hanging.
        start.start(0);
        limit.start(3000);
        return m_panel->runModal();
    }

    void doubleClickRow(qsizetype row)
    {
        platform::TableView* table = m_panel->librariesTable();
        // The table gets a definite size, so the centre of the row is a real point in the viewport
        // whatever the window's layout has done so far.
        table->resize(480, 228);
        const QPointF point = table->rectOfRow(row).center();
        QMouseEvent press(QEvent::MouseButtonDblClick, point, table->viewport()->mapToGlobal(point), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // Mouse events of a scrolling view go to its viewport, hence the target. sendEvent
        // delivers before it returns, so the event can live on the stack.
        QCoreApplication::sendEvent(table->viewport(), &press);
    }

    // Looks for an exact match among the presentations recorded so far, not just the latest, so a
    // message from an earlier step counts as well.
    bool presented(const QString& message) const
    {
        for (const auto& presentation : m_presenter->presentations())
            if (presentation.messageText == message)
                return true;
        return false;
    }

    // Not owned: it points into the presenter that SetUp installed.
    ScriptedPresenter* m_presenter = nullptr;
    // The presenter that was active before the test, held here so that TearDown can hand it back.
    std::unique_ptr<platform::Presenter> m_previous;
    CVLibraryManager* m_manager = nullptr;
    QString m_librariesFolder;
    QString m_parent;
    std::unique_ptr<CVKnownLibraries> m_known;
    std::unique_ptr<CVLibraryManagerPanel> m_panel;
};

TEST_F(LibraryManagerPanelTest, ListsKnownLibrariesWithTheOpenOneFirstAndSelected)
{
    const QString zed = addKnownLibrary(QStringLiteral("Zed"));
    addKnownLibrary(QStringLiteral("apple"));
    const QString bravo = addKnownLibrary(QStringLiteral("Bravo"));
    // A second link to the same library gives a second row: the list is not de-duplicated.
    ASSERT_TRUE(platform::LinkRecord::writeLink(bravo, QDir(m_librariesFolder).filePath(QStringLiteral("Bravo 2.cvlibrary"))));
    // A library that no longer exists is not listed, and its link stays.
    const QString gone = addKnownLibrary(QStringLiteral("Gone"));
    QDir(QFileInfo(gone).path()).removeRecursively();
    // Files that are not links are no rows.
    test::writeFile(QDir(m_librariesFolder).filePath(QStringLiteral("Notes.cvlibrary")), "not a link");
    // Zed is made the open library because it would come last by name; standing first, it shows
    // that the open library outranks the alphabet.
    m_manager->setLibraryFilename(zed);

    CVLibraryManagerPanel& panel = openPanel();
    // After the open library the names sort without regard to case: by character code "Bravo"
    // would come before "apple", since capitals have the lower codes. "Gone" and "Notes" are
    // absent.
    EXPECT_EQ(rowNames(controller().arrangedObjects()),
              QStringList({ "Zed", "apple", "Bravo", "Bravo" }));
    ASSERT_TRUE(panel.currentLibrary());
    EXPECT_EQ(panel.currentLibrary()->name(), QStringLiteral("Zed"));
    ASSERT_TRUE(panel.selectedLibrary());
    EXPECT_EQ(panel.selectedLibrary(), panel.currentLibrary());
    EXPECT_TRUE(QFileInfo::exists(QDir(m_librariesFolder).filePath(QStringLiteral("Gone.cvlibrary"))));

    // Another library opened meanwhile becomes the current one at the top.
    m_manager->setLibraryFilename(bravo);
    // The rows are compared only after this notification, which tells the panel that the open
    // library has changed.
    platform::NotificationCenter::defaultCenter().postNotificationName(CVAppController::CVActiveLibraryDidChangeNotification);
    // Both Bravo rows lead to the open store, so both move to the top, and Zed drops back to its
    // place after apple.
    EXPECT_EQ(rowNames(controller().arrangedObjects()), QStringList({ "Bravo", "Bravo", "apple", "Zed" }));
    EXPECT_FALSE(rowNamed(QStringLiteral("Zed"))->isCurrent());
}

TEST_F(LibraryManagerPanelTest, LibrariesInTheTrashAreHiddenUntilPutBack)
{
    const QString open = addKnownLibrary(QStringLiteral("Open"));
    const QString trashed = addKnownLibrary(QStringLiteral("Old"));
    m_manager->setLibraryFilename(open);
    CVLibraryManagerPanel& panel = openPanel();
    EXPECT_EQ(rowNames(controller().arrangedObjects()), QStringList({ "Open", "Old" }));

    QString inTrash;
    // The whole library folder goes, not just the store file. The path it got in the trash is kept
    // so the folder can be put back below.
    ASSERT_TRUE(platform::Trash::moveToTrash(QFileInfo(trashed).path(), &inTrash));
    // Called directly in place of the user coming back to the window, which is when the panel
    // looks again at which libraries lie in the trash.
    panel.windowDidBecomeKey(panel.window());
    EXPECT_EQ(rowNames(controller().arrangedObjects()), QStringList({ "Open" }));
    // The row is filtered out of the arranged objects but stays in the panel's list: 2 libraries,
    // 1 shown. That is how it can return without being loaded again.
    EXPECT_EQ(panel.countOfLibraries(), 2);

    ASSERT_TRUE(QDir().rename(inTrash, QFileInfo(trashed).path()));
    panel.windowDidBecomeKey(panel.window());
    EXPECT_EQ(rowNames(controller().arrangedObjects()), QStringList({ "Open", "Old" }));
}

TEST_F(LibraryManagerPanelTest, DoubleClickSwitchesToAnotherLibraryButNotToTheOpenOne)
{
    const QString open = addKnownLibrary(QStringLiteral("Alpha"));
    addKnownLibrary(QStringLiteral("Beta"));
    m_manager->setLibraryFilename(open);
    CVLibraryManagerPanel& panel = openPanel();

    // Row 0 is the open library: nothing happens, the run goes on until closed.
    const qint64 unchanged = runModalWhile([&] {
        doubleClickRow(0);
        // The close is delayed by 50 ms so that a switch wrongly started by the double-click would
        // end the run first, with the other code.
        QTimer::singleShot(50, [&] { panel.closeWindow(nullptr); });
    });
    EXPECT_EQ(unchanged, CVLibraryManagerPanel::CloseWindowCode);

    // Closing the window ends the run with 0 as well.
    EXPECT_EQ(runModalWhile([&] { panel.window()->performClose(nullptr); }), CVLibraryManagerPanel::CloseWindowCode);

    // The same panel is run a third time. Alpha is open and holds row 0, so row 1 is Beta, and the
    // double-click itself must end the run.
    const qint64 code = runModalWhile([&] { doubleClickRow(1); });
    EXPECT_EQ(code, CVLibraryManagerPanel::SwitchLibraryCode);
    ASSERT_TRUE(panel.selectedLibrary());
    EXPECT_EQ(panel.selectedLibrary()->name(), QStringLiteral("Beta"));
    EXPECT_FALSE(panel.window()->isVisible());
}

TEST_F(LibraryManagerPanelTest, CreatingRefusesATakenNameAndSwitchesToTheNewLibrary)
{
    const QString open = addKnownLibrary(QStringLiteral("Alpha"));
    m_manager->setLibraryFilename(open);
    CVLibraryManagerPanel& panel = openPanel();
    const QString documents = HSExtensions::userDocumentsFolder();
    QDir().mkpath(documents + QStringLiteral("/Existing"));

    // The answers are used up in order. The first OK names a folder that exists and is vetoed, the
    // alert about it is dismissed, and the second OK, with "Work", goes through.
    m_presenter->answerPanel(platform::SavePanel::OKButton, { QUrl::fromLocalFile(documents + QStringLiteral("/Existing")) });
    m_presenter->answerAlert(platform::Alert::FirstButtonReturn);
    m_presenter->answerPanel(platform::SavePanel::OKButton, { QUrl::fromLocalFile(documents + QStringLiteral("/Work")) });
    const qint64 code = runModalWhile([&] { controller().add(nullptr); });

    EXPECT_EQ(code, CVLibraryManagerPanel::SwitchLibraryCode);
    ASSERT_GE(m_presenter->presentations().size(), 2);
    const auto& sheet = m_presenter->presentations().first();
    EXPECT_EQ(sheet.kind, ScriptedPresenter::Presentation::Kind::SavePanelSheet);
    EXPECT_EQ(sheet.messageText, QStringLiteral("Choose where to save the new library:"));
    // The refusal is recorded on the first sheet itself, so the user chooses again in that sheet
    // and does not start over.
    EXPECT_EQ(sheet.vetoed.size(), 1);
    EXPECT_TRUE(presented(QStringLiteral("\"Existing\" already exists in this location.")));
    ASSERT_TRUE(panel.selectedLibrary());
    // The chosen name becomes a folder with the store inside it: Work gives Work/Work.cvlibrary.
    EXPECT_EQ(panel.selectedLibrary()->path(), documents + QStringLiteral("/Work/Work.cvlibrary"));
    // The row was made from the store's path, so at this point it has no link file of its own.
    EXPECT_FALSE(panel.selectedLibrary()->hasAliasFile());
}

TEST_F(LibraryManagerPanelTest, OpeningSelectsAKnownRowOrAddsOne)
{
    const QString open = addKnownLibrary(QStringLiteral("Alpha"));
    const QString known = addKnownLibrary(QStringLiteral("Beta"));
    // Gamma is made but never registered, and lies outside m_parent, so the panel cannot know it
    // when it opens.
    const QString stranger = makeLibraryStore(test::makeTemporaryFolder(QStringLiteral("elsewhere")), QStringLiteral("Gamma"));
    m_manager->setLibraryFilename(open);
    CVLibraryManagerPanel& panel = openPanel();

    m_presenter->answerPanel(platform::SavePanel::OKButton, { QUrl::fromLocalFile(known) });
    EXPECT_EQ(runModalWhile([&] { controller().openLibrary(nullptr); }), CVLibraryManagerPanel::SwitchLibraryCode);
    EXPECT_EQ(m_presenter->presentations().last().messageText, QStringLiteral("Choose the Corvale Library to open:"));
    // Compares pointers: choosing a store that is already listed selects the existing row, and the
    // count stays at 2.
    EXPECT_EQ(panel.selectedLibrary(), rowNamed(QStringLiteral("Beta")));
    EXPECT_EQ(panel.countOfLibraries(), 2);

    m_presenter->answerPanel(platform::SavePanel::OKButton, { QUrl::fromLocalFile(stranger) });
    EXPECT_EQ(runModalWhile([&] { controller().openLibrary(nullptr); }), CVLibraryManagerPanel::SwitchLibraryCode);
    // The unknown store adds one row, 2 to 3, and that row is selected so that the switch applies
    // to it.
    EXPECT_EQ(panel.countOfLibraries(), 3);
    ASSERT_TRUE(panel.selectedLibrary());
    EXPECT_EQ(panel.selectedLibrary()->path(), stranger);
}

TEST_F(LibraryManagerPanelTest, RenamingMovesFolderStoreAndLinkAndKeepsTheListEntry)
{
    const QString open = addKnownLibrary(QStringLiteral("Alpha"));
    const QString beta = addKnownLibrary(QStringLiteral("Beta"));
    // Read before the rename, to be compared later with the identifier found at the new path.
    const QString uuid = CVKnownLibraries::storeUUIDForLibraryAtPath(beta);
    // An existing folder beside Beta's is enough to make "Taken" unavailable, as a rename has to
    // create a folder of that name there.
    QDir().mkpath(m_parent + QStringLiteral("/Taken"));
    m_manager->setLibraryFilename(open);
    openPanel();

    // The open library cannot be renamed.
    select(QStringLiteral("Alpha"));
    EXPECT_FALSE(controller().canModifySelection());
    // Called although the selection cannot be modified: the action must refuse by itself, without
    // any sheet or alert, and not rely on a disabled button.
    controller().renameLibrary(nullptr);
    EXPECT_TRUE(m_presenter->presentations().isEmpty());

    select(QStringLiteral("Beta"));
    controller().renameLibrary(nullptr);
    CVRenameLibraryPanel* rename = controller().renameLibraryPanel();
    ASSERT_TRUE(rename);
    ASSERT_EQ(m_presenter->presentations().size(), 1);
    EXPECT_EQ(m_presenter->presentations().first().kind, ScriptedPresenter::Presentation::Kind::Sheet);
    EXPECT_EQ(rename->name(), QStringLiteral("Beta"));
    // The sheet starts with the present name, and renaming to the same name is not offered.
    EXPECT_FALSE(rename->canRename());
    EXPECT_FALSE(rename->renameButton()->isEnabled());

    // What the user types becomes the name, made safe for a file name.
    QLineEdit* editor = rename->nameField()->currentEditor();
    ASSERT_TRUE(editor);
    editor->selectAll();
    // Typed one key at a time, so each partial name passes through the field as it would for a
    // user. The key code can be 0 because QLineEdit inserts the event's text.
    for (const QChar c : QStringLiteral("Ta/ken")) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(editor, &key);
    }
    EXPECT_EQ(rename->name(), QStringLiteral("Ta-ken"));
    EXPECT_TRUE(rename->canRename());

    // An empty or unchanged name only disables the button, while a taken one also gives a message.
    // In the last case the slash becomes a hyphen, so "Be/ta" turns into "Be-ta", which differs
    // from "Beta" and is free.
    const struct {
        const char* typed;
        const char* name;
        bool canRename;
        const char* error;
    } cases[] = {
        { "", "", false, "" },
        { "Taken", "Taken", false, "File already exsists" },
        { "Beta", "Beta", false, "" },
        { "Be/ta", "Be-ta", true, "" },
    };
    for (const auto& c : cases) {
        QVariant value = QString::fromUtf8(c.typed);
        // Validation may replace the value it is given, and that is where the slash goes. The
        // result has to be passed on to the setter, in this order, or the raw text would become
        // the name.
        ASSERT_TRUE(rename->validateValueForKey(value, QStringLiteral("name")));
        rename->setValueForKey(value, QStringLiteral("name"));
        EXPECT_EQ(rename->name(), QString::fromUtf8(c.name)) << c.typed;
        EXPECT_EQ(rename->canRename(), c.canRename) << c.typed;
        EXPECT_EQ(rename->renameButton()->isEnabled(), c.canRename) << c.typed;
        EXPECT_EQ(rename->errorMessage(), QString::fromUtf8(c.error)) << c.typed;
    }

    rename->setName(QStringLiteral("Bee"));
    // The rename is complete when this call returns, so the checks below need no waiting. Folder
    // and store both change: Beta/Beta.cvlibrary becomes Bee/Bee.cvlibrary.
    rename->rename(nullptr);
    const QString newStore = m_parent + QStringLiteral("/Bee/Bee.cvlibrary");
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(beta).path()));
    EXPECT_TRUE(QFileInfo::exists(newStore));
    CVLibraryFile* row = rowNamed(QStringLiteral("Bee"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->path(), newStore);
    EXPECT_EQ(row->aliasFilePath(), QDir(m_librariesFolder).filePath(QStringLiteral("Bee.cvlibrary")));
    EXPECT_FALSE(QFileInfo::exists(QDir(m_librariesFolder).filePath(QStringLiteral("Beta.cvlibrary"))));
    // Same store, same entry, naming the new link; the link points straight at the new place.
    EXPECT_EQ(CVKnownLibraries::storeUUIDForLibraryAtPath(newStore), uuid);
    EXPECT_EQ(m_known->aliasFileNameForStoreUUID(uuid), QStringLiteral("Bee.cvlibrary"));
    const auto record = platform::LinkRecord::readFromFile(row->aliasFilePath());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->absolutePath(), newStore);
    EXPECT_EQ(rowNames(controller().arrangedObjects()), QStringList({ "Alpha", "Bee" }));
}

// The rename fails halfway on purpose. The folder name "Bee" is free beside Beta, so the collision
// lies only with the store name inside the folder, and by then a moved folder would have to be
// moved back.
TEST_F(LibraryManagerPanelTest, AFailedRenamePutsTheFolderBackAndSaysWhy)
{
    const QString open = addKnownLibrary(QStringLiteral("Alpha"));
    const QString beta = addKnownLibrary(QStringLiteral("Beta"));
    // The store cannot take the new name inside its folder: something of that name is already there.
    test::writeFile(QFileInfo(beta).path() + QStringLiteral("/Bee.cvlibrary"), "in the way");
    m_manager->setLibraryFilename(open);
    openPanel();
    select(QStringLiteral("Beta"));
    // Answers the alert that reports the failure; the rename sheet itself needs no queued answer.
    m_presenter->answerAlert(platform::Alert::FirstButtonReturn);
    controller().renameLibrary(nullptr);
    CVRenameLibraryPanel* rename = controller().renameLibraryPanel();
    rename->setName(QStringLiteral("Bee"));
    rename->rename(nullptr);

    EXPECT_TRUE(presented(QStringLiteral("The library \"Beta\" could not be rename.")));
    EXPECT_TRUE(QFileInfo::exists(beta));
    // No folder may be left under the new name, and the row and link checked below must still lead
    // to the old one.
    EXPECT_FALSE(QFileInfo::exists(m_parent + QStringLiteral("/Bee")));
    EXPECT_EQ(rowNamed(QStringLiteral("Beta"))->path(), beta);
    EXPECT_TRUE(QFileInfo::exists(QDir(m_librariesFolder).filePath(QStringLiteral("Beta.cvlibrary"))));
}

TEST_F(LibraryManagerPanelTest, MovingToTheTrashTakesFolderLinkAndEntryAway)
{
    const QString open = addKnownLibrary(QStringLiteral("Alpha"));
    const QString beta = addKnownLibrary(QStringLiteral("Beta"));
    const QString uuid = CVKnownLibraries::storeUUIDForLibraryAtPath(beta);
    m_manager->setLibraryFilename(open);
    CVLibraryManagerPanel& panel = openPanel();

    // The open library is protected.
    select(QStringLiteral("Alpha"));
    controller().remove(nullptr);
    EXPECT_TRUE(m_presenter->presentations().isEmpty());

    // Cancel leaves everything as it was.
    select(QStringLiteral("Beta"));
    m_presenter->answerAlert(platform::Alert::SecondButtonReturn);
    controller().remove(nullptr);
    // The answer arrives after remove() has returned, so the event loop has to run until it has
    // been taken.
    ASSERT_TRUE(test::runUntil([&] { return m_presenter->pendingAnswers() == 0; }));
    // A little longer, so that a removal wrongly started by the Cancel answer would have time to
    // show.
    test::runFor(10);
    EXPECT_TRUE(QFileInfo::exists(beta));
    EXPECT_EQ(panel.countOfLibraries(), 2);
    EXPECT_EQ(m_presenter->presentations().last().messageText,
              QStringLiteral("Are you sure you want to delete the \"Beta\" library?"));
    EXPECT_EQ(m_presenter->presentations().last().buttonTitles, QStringList({ "Remove", "Cancel" }));

    m_presenter->answerAlert(platform::Alert::FirstButtonReturn);
    controller().remove(nullptr);
    // The row goes away only once the removal has been carried out, so its disappearance is the
    // sign that the disk can be checked.
    ASSERT_TRUE(test::runUntil([&] { return panel.countOfLibraries() == 1; }));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(beta).path()));
    // The trash keeps the folder whole under its "files" directory, so the library could be put
    // back from there.
    EXPECT_TRUE(QFileInfo::exists(platform::Trash::homeTrash() + QStringLiteral("/files/Beta/Beta.cvlibrary")));
    EXPECT_FALSE(QFileInfo::exists(QDir(m_librariesFolder).filePath(QStringLiteral("Beta.cvlibrary"))));
    // Only Beta's entry is dropped; the next line makes sure that the list was not simply emptied,
    // as Alpha is still in it.
    EXPECT_TRUE(m_known->aliasFileNameForStoreUUID(uuid).isEmpty());
    EXPECT_FALSE(m_known->entries().isEmpty());
    EXPECT_EQ(rowNames(controller().arrangedObjects()), QStringList({ "Alpha" }));
}

TEST_F(LibraryManagerPanelTest, AStoreLyingInTheDocumentsFolderNeverTakesTheFolderWithIt)
{
    const QString open = addKnownLibrary(QStringLiteral("Alpha"));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents folder is the whole run's: what an earlier run of this test left there goes first.
    const QString inDocuments = documents + QStringLiteral("/Loose.cvlibrary");
    // QFile::rename does not overwrite, so a Loose.cvlibrary left behind would make the move below
    // fail.
    QFile::remove(inDocuments);
    QFile::remove(documents + QStringLiteral("/Letter.txt"));
    QDir(documents + QStringLiteral("/Loose")).removeRecursively();
    const QString loose = makeLibraryStore(documents, QStringLiteral("Loose"));
    // The store file moved up into the documents folder itself.
    ASSERT_TRUE(QFile::rename(loose, inDocuments));
    test::writeFile(documents + QStringLiteral("/Letter.txt"), "keep me");
    m_manager->setLibraryFilename(open);
    CVLibraryManagerPanel& panel = openPanel();
    // Never registered, so it is added from its store path. The folder that counts as this
    // library's own is then the documents folder itself.
    panel.addLibrary(CVLibraryFile::libraryFileWithLibraryFilePath(inDocuments));
    select(QStringLiteral("Loose"));

    // Two alerts are expected: the first answer confirms the removal, the second dismisses the
    // message that it failed.
    m_presenter->answerAlert(platform::Alert::FirstButtonReturn);
    m_presenter->answerAlert(platform::Alert::FirstButtonReturn);
    controller().remove(nullptr);
    ASSERT_TRUE(test::runUntil([&] { return presented(QStringLiteral("The library \"Loose\" could not be deleted.")); }));
    EXPECT_TRUE(QFileInfo::exists(documents + QStringLiteral("/Letter.txt")));
    EXPECT_TRUE(QFileInfo::exists(inDocuments));
    EXPECT_EQ(panel.countOfLibraries(), 2);

    // Renaming it would rename the documents folder: refused too.
    m_presenter->answerAlert(platform::Alert::FirstButtonReturn);
    controller().renameLibrary(nullptr);
    controller().renameLibraryPanel()->setName(QStringLiteral("Moved"));
    // Renaming moves the folder around the store, which here would turn the documents folder into
    // a sibling called "Moved". The last check of this step looks for exactly that.
    controller().renameLibraryPanel()->rename(nullptr);
    EXPECT_TRUE(presented(QStringLiteral("The library \"Loose\" could not be rename.")));
    EXPECT_EQ(m_presenter->presentations().last().informativeText,
              QStringLiteral("The folder \u201cDocuments\u201d holds more than this library."));
    EXPECT_TRUE(QFileInfo::exists(inDocuments));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(documents).path() + QStringLiteral("/Moved")));

    // Nor does a folder that holds another library go with the one being deleted.
    const QString shared = test::makeTemporaryFolder(QStringLiteral("shared"));
    // The shared folder now holds the folder Inner and, next to it, the store Outer.cvlibrary.
    // Trashing Outer by its folder would take Inner along.
    const QString inner = addKnownLibrary(QStringLiteral("Inner"), shared);
    const QString outer = shared + QStringLiteral("/Outer.cvlibrary");
    ASSERT_TRUE(QFile::rename(makeLibraryStore(test::makeTemporaryFolder(), QStringLiteral("Outer")), outer));
    // Inner was registered after the panel was built, so its row has to be added by hand, here
    // from its link file.
    panel.addLibrary(CVLibraryFile::libraryFileWithAliasFilePath(QDir(m_librariesFolder).filePath(QStringLiteral("Inner.cvlibrary"))));
    panel.addLibrary(CVLibraryFile::libraryFileWithLibraryFilePath(outer));
    select(QStringLiteral("Outer"));
    // Starts an empty record, so that what is found from here on comes from Outer's removal.
    m_presenter->clear();
    m_presenter->answerAlert(platform::Alert::FirstButtonReturn);
    m_presenter->answerAlert(platform::Alert::FirstButtonReturn);
    controller().remove(nullptr);
    ASSERT_TRUE(test::runUntil([&] { return presented(QStringLiteral("The library \"Outer\" could not be deleted.")); }));
    EXPECT_TRUE(QFileInfo::exists(inner));
    EXPECT_TRUE(QFileInfo::exists(outer));
}

TEST_F(LibraryManagerPanelTest, EnablingSyncTurnsItOffEverywhereElse)
{
    const QString open = addKnownLibrary(QStringLiteral("Alpha"));
    const QString beta = addKnownLibrary(QStringLiteral("Beta"));
    const QString hidden = addKnownLibrary(QStringLiteral("Hidden"));
    CVSyncService& sync = CVSyncService::shared();
    // Hidden is the one library with sync on before the window opens, so the test can see it being
    // turned off.
    sync.enableSync(true, hidden);
    m_manager->setLibraryFilename(open);
    CVLibraryManagerPanel& panel = openPanel();
    QString inTrash;
    ASSERT_TRUE(platform::Trash::moveToTrash(QFileInfo(hidden).path(), &inTrash));
    // Makes the panel filter Hidden out while its folder lies in the trash.
    panel.windowDidBecomeKey(panel.window());
    ASSERT_EQ(rowNames(controller().arrangedObjects()), QStringList({ "Alpha", "Beta" }));
    // The folder is put back without telling the panel. Hidden thus stays out of the arranged rows
    // but is a working library again, which shows that turning sync off reaches the full list and
    // not just what is visible.
    ASSERT_TRUE(QDir().rename(inTrash, QFileInfo(hidden).path()));
    ASSERT_TRUE(rowNamed(QStringLiteral("Hidden"))->syncEnabled());

    select(QStringLiteral("Beta"));
    platform::Button* checkbox = panel.syncCheckbox();
    EXPECT_EQ(checkbox->state(), platform::Cell::OffState);

    // Cancel puts the click back.
    m_presenter->answerAlert(platform::Alert::SecondButtonReturn);
    // A click would have changed the checkbox before its action runs, so the state is set by hand
    // first. After Cancel it has to be off again.
    checkbox->setState(platform::Cell::OnState);
    controller().toggleSync(checkbox);
    ASSERT_TRUE(test::runUntil([&] { return m_presenter->pendingAnswers() == 0; }));
    test::runFor(10);
    EXPECT_EQ(checkbox->state(), platform::Cell::OffState);
    const auto& asked = m_presenter->presentations().last();
    EXPECT_EQ(asked.messageText, QStringLiteral("Are you sure you want to enable MobileMe syncing for this library? "));
    EXPECT_EQ(asked.informativeText, QStringLiteral("Only one Library can be synced at a time. Enabling sync for this "
                                                    "library will disable it for all others."));

    m_presenter->answerAlert(platform::Alert::FirstButtonReturn);
    // The checkbox is still off here, yet the call enables sync: the direction follows the
    // library's present setting, not the checkbox, which is brought into line afterwards.
    controller().toggleSync(checkbox);
    ASSERT_TRUE(test::runUntil([&] { return rowNamed(QStringLiteral("Beta"))->syncEnabled(); }));
    EXPECT_EQ(checkbox->state(), platform::Cell::OnState);
    EXPECT_FALSE(rowNamed(QStringLiteral("Hidden"))->syncEnabled());
    EXPECT_FALSE(rowNamed(QStringLiteral("Alpha"))->syncEnabled());
    // The row and the service are both checked, as a row could show a new state that was never
    // stored.
    EXPECT_TRUE(sync.syncEnabledForLibraryAtPath(beta));
    EXPECT_FALSE(sync.syncEnabledForLibraryAtPath(hidden));

    // Disabling asks its own question.
    m_presenter->answerAlert(platform::Alert::FirstButtonReturn);
    controller().toggleSync(checkbox);
    ASSERT_TRUE(test::runUntil([&] { return !rowNamed(QStringLiteral("Beta"))->syncEnabled(); }));
    EXPECT_EQ(m_presenter->presentations().last().messageText,
              QStringLiteral("Are you sure you want to disable MobileMe syncing for this library? "));
    EXPECT_EQ(m_presenter->presentations().last().buttonTitles, QStringList({ "Disable Sync", "Cancel" }));
    EXPECT_FALSE(sync.syncEnabledForLibraryAtPath(beta));
    EXPECT_EQ(checkbox->state(), platform::Cell::OffState);

    // Without syncing switched on in the system, the question says so too.
    controller().setSystemSyncEnabledQuery([] { return false; });
    // Cancelled, because only the wording of the question matters here.
    m_presenter->answerAlert(platform::Alert::SecondButtonReturn);
    controller().toggleSync(checkbox);
    ASSERT_TRUE(test::runUntil([&] { return m_presenter->pendingAnswers() == 0; }));
    EXPECT_TRUE(m_presenter->presentations().last().informativeText.endsWith(
        QStringLiteral("others.\n\nYou will also need to enable syncing in MobileMe system preferences.")));
}

TEST_F(LibraryManagerPanelTest, ARowFollowsSyncStatusAndItsLink)
{
    const QString beta = addKnownLibrary(QStringLiteral("Beta"));
    const QString gamma = makeLibraryStore(m_parent, QStringLiteral("Gamma"));
    // The row stands alone, without a panel, so what it learns must come from the service and from
    // its own link.
    auto row = CVLibraryFile::libraryFileWithAliasFilePath(QDir(m_librariesFolder).filePath(QStringLiteral("Beta.cvlibrary")));
    EXPECT_EQ(row->name(), QStringLiteral("Beta"));
    EXPECT_EQ(row->directoryPath(), QFileInfo(beta).path());
    EXPECT_FALSE(row->syncEnabled());

    // The service's notification for this store reaches the row; one for another store does not.
    CVSyncService::shared().enableSync(true, gamma);
    EXPECT_FALSE(row->syncEnabled());
    CVSyncService::shared().enableSync(true, beta);
    EXPECT_TRUE(row->syncEnabled());

    // Observers of the name hear of a new link.
    int nameChanges = 0;
    // Declared after the row and the counter, so it is destroyed before either of them and never
    // observes a row that is gone.
    platform::FunctionObserver observer(row.get(), QStringLiteral("name"), platform::ObservingOption::New,
                                        [&](const QString&, platform::Object*, const platform::KeyValueChange&) { ++nameChanges; });
    const QString gammaLink = QDir(m_librariesFolder).filePath(QStringLiteral("Gamma.cvlibrary"));
    ASSERT_TRUE(platform::LinkRecord::writeLink(gamma, gammaLink));
    // The name is derived from the link, so pointing the row at another link must announce "name"
    // as well, and exactly once.
    row->setAliasFilePath(gammaLink);
    EXPECT_EQ(nameChanges, 1);
    EXPECT_EQ(row->name(), QStringLiteral("Gamma"));
}

} // namespace

namespace {

TEST_F(LibraryManagerPanelTest, TheWindowRendersToAPicture)
{
    const QString open = addKnownLibrary(QStringLiteral("Corvale"), HSExtensions::userDocumentsFolder());
    addKnownLibrary(QStringLiteral("Research"));
    addKnownLibrary(QStringLiteral("Recipes"));
    m_manager->setLibraryFilename(open);
    CVLibraryManagerPanel& panel = openPanel();
    select(QStringLiteral("Research"));
    platform::Window* window = panel.window();
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(test::runUntil([&] { return window->isVisible(); }));
    // Being visible does not mean being painted, so the event loop gets 50 ms before the window is
    // grabbed.
    test::runFor(50);

    const QImage image = window->grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
    QDir().mkpath(folder);
    // The picture is not compared with anything; it is written beside the test program for a
    // person to look at. The test only requires that there is an image and that it can be saved.
    ASSERT_TRUE(image.save(folder + QStringLiteral("/libraries-window.png")));
    EXPECT_FALSE(panel.librariesTable()->rectOfRow(2).isEmpty());

    // The open library offers no rename, trash or switch; another one does.
    const auto enabled = [&](const QString& title) {
        // The first button with the title decides. A title that is not found is reported as a
        // failure, since the false returned for it would otherwise satisfy the checks that expect
        // a disabled button.
        for (platform::Button* button : window->findChildren<platform::Button*>())
            if (button->title() == title)
                return button->isEnabled();
        ADD_FAILURE() << title.toStdString();
        return false;
    };
    const QStringList guarded { QStringLiteral("Rename…"), QStringLiteral("Move to Trash"), QStringLiteral("Switch") };
    for (const QString& title : guarded)
        EXPECT_TRUE(enabled(title)) << title.toStdString();
    select(QStringLiteral("Corvale"));
    for (const QString& title : guarded)
        EXPECT_FALSE(enabled(title)) << title.toStdString();
    EXPECT_TRUE(enabled(QStringLiteral("New…")));
    // Back to a library that may be renamed; with the open one selected the sheet below would not
    // come up.
    select(QStringLiteral("Research"));

    // The rename sheet, with a name that is taken.
    QDir().mkpath(m_parent + QStringLiteral("/Recipes"));
    controller().renameLibrary(nullptr);
    CVRenameLibraryPanel* rename = controller().renameLibraryPanel();
    ASSERT_TRUE(rename);
    // Ends the editing in the field first, so that it shows the name set from code and not the
    // text under edit.
    rename->nameField()->abortEditing();
    rename->setName(QStringLiteral("Recipes"));
    EXPECT_EQ(rename->nameField()->stringValue(), QStringLiteral("Recipes"));
    // The scripted presenter only records the sheet, so its window is shown by hand to have
    // something to grab.
    rename->window()->show();
    test::runFor(50);
    const QImage sheet = rename->window()->grab().toImage();
    ASSERT_TRUE(sheet.save(folder + QStringLiteral("/rename-library-sheet.png")));
    rename->cancel(nullptr);
    window->orderOut(nullptr);
}

} // namespace

namespace {

TEST_F(LibraryManagerPanelTest, AnUnreadableListIsKeptAsideWhenARenameWritesIt)
{
    const QString open = addKnownLibrary(QStringLiteral("Alpha"));
    const QString beta = addKnownLibrary(QStringLiteral("Beta"));
    const QString uuid = CVKnownLibraries::storeUUIDForLibraryAtPath(beta);
    const QString listPath = QDir(m_librariesFolder).filePath(QStringLiteral("Libraries.plist"));
    // A property list cut off in the middle, written after both libraries were registered. Their
    // links remain, so the rows still load, but their entries can no longer be read.
    test::writeFile(listPath, "<?xml version=\"1.0\"?><plist><dict><key>half");
    m_manager->setLibraryFilename(open);
    openPanel();
    select(QStringLiteral("Beta"));
    controller().renameLibrary(nullptr);
    controller().renameLibraryPanel()->setName(QStringLiteral("Bee"));
    controller().renameLibraryPanel()->rename(nullptr);

    // The damaged bytes must survive unchanged under the added suffix, so that writing a new list
    // destroys nothing.
    EXPECT_EQ(test::readFile(listPath + QStringLiteral(".unreadable")), QByteArray("<?xml version=\"1.0\"?><plist><dict><key>half"));
    // The new list starts empty and receives just the renamed library. Alpha's entry is not
    // rebuilt from its link.
    EXPECT_EQ(m_known->entries(), QVariantMap({ { uuid, QStringLiteral("Bee.cvlibrary") } }));
    EXPECT_EQ(rowNamed(QStringLiteral("Bee"))->path(), m_parent + QStringLiteral("/Bee/Bee.cvlibrary"));
}

} // namespace

namespace {

TEST_F(LibraryManagerPanelTest, ARowMadeFromAStorePathFollowsItsRenamedLibrary)
{
    const QString open = addKnownLibrary(QStringLiteral("Alpha"));
    // Known from an earlier opening, but listed here from its store path (chosen in the open panel).
    const QString elsewhere = test::makeTemporaryFolder(QStringLiteral("elsewhere"));
    const QString gamma = addKnownLibrary(QStringLiteral("Gamma"), elsewhere);
    const QString uuid = CVKnownLibraries::storeUUIDForLibraryAtPath(gamma);
    const QString plain = makeLibraryStore(elsewhere, QStringLiteral("Plain"));
    m_manager->setLibraryFilename(open);
    // The link file is replaced by a newly written one with the same target, while the entry for
    // the store stays as it was registered.
    QFile::remove(QDir(m_librariesFolder).filePath(QStringLiteral("Gamma.cvlibrary")));
    ASSERT_TRUE(platform::LinkRecord::writeLink(gamma, QDir(m_librariesFolder).filePath(QStringLiteral("Gamma.cvlibrary"))));
    CVLibraryManagerPanel& panel = openPanel();
    // The rows are kept by pointer because names will not do: the panel also finds the Gamma link
    // in the folder, so two rows may share that name and rowNamed() returns the first.
    CVLibraryFile* gammaRow = panel.addLibrary(CVLibraryFile::libraryFileWithLibraryFilePath(gamma));
    CVLibraryFile* plainRow = panel.addLibrary(CVLibraryFile::libraryFileWithLibraryFilePath(plain));

    const auto renameTo = [&](CVLibraryFile* row, const QString& name) {
        controller().setSelectedObjects({ platform::fromObject(row) });
        controller().renameLibrary(nullptr);
        controller().renameLibraryPanel()->setName(name);
        controller().renameLibraryPanel()->rename(nullptr);
    };
    renameTo(gammaRow, QStringLiteral("Delta"));
    EXPECT_EQ(gammaRow->path(), elsewhere + QStringLiteral("/Delta/Delta.cvlibrary"));
    EXPECT_FALSE(gammaRow->hasAliasFile());
    // Its link file and entry follow all the same.
    EXPECT_EQ(m_known->aliasFileNameForStoreUUID(uuid), QStringLiteral("Delta.cvlibrary"));
    EXPECT_EQ(CVKnownLibraries::resolvedLibraryPath(QDir(m_librariesFolder).filePath(QStringLiteral("Delta.cvlibrary"))),
              gammaRow->path());

    // Plain was never registered, so there is neither link nor entry to follow; the rename must
    // still move its folder and store.
    renameTo(plainRow, QStringLiteral("Simple"));
    EXPECT_EQ(plainRow->path(), elsewhere + QStringLiteral("/Simple/Simple.cvlibrary"));
    EXPECT_TRUE(QFileInfo::exists(plainRow->path()));
}

} // namespace

namespace {

// A new library chosen by folder (at start-up, in the libraries window, for a predecessor import) is that
// folder under a name safe for a file, holding the store named after it.
TEST(LibraryFileTest, ANewLibrarysStoreIsNamedAfterItsFolder)
{
    // Pairs of chosen folder and expected store path. A trailing slash makes no difference, a
    // leading dot and a colon each become a hyphen in both folder and store name, and a name of
    // nothing but spaces gives an empty path, meaning that no library can be made there.
    const struct {
        const char* folder;
        const char* store;
    } cases[] = {
        { "/home/u/Documents/Work", "/home/u/Documents/Work/Work.cvlibrary" },
        { "/home/u/Documents/Work/", "/home/u/Documents/Work/Work.cvlibrary" },
        { "/home/u/Documents/.Work", "/home/u/Documents/-Work/-Work.cvlibrary" },
        { "/home/u/Documents/Q1:Q2", "/home/u/Documents/Q1-Q2/Q1-Q2.cvlibrary" },
        { "/home/u/Documents/   ", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CVLibraryFile::libraryFilePathForLibraryFolder(QString::fromUtf8(c.folder)), QString::fromUtf8(c.store))
            << c.folder;
}

} // namespace

namespace {

TEST_F(LibraryManagerPanelTest, AFailedMoveToTheTrashChangesNothing)
{
    const QString open = addKnownLibrary(QStringLiteral("Alpha"));
    const QString beta = addKnownLibrary(QStringLiteral("Beta"));
    const QString uuid = CVKnownLibraries::storeUUIDForLibraryAtPath(beta);
    // The trash cannot be made: a file stands where it goes.
    const QString trash = platform::Trash::homeTrash();
    const QString keptTrash = trash + QStringLiteral(".kept");
    // The result is not checked: if there is no trash folder yet, there is nothing to set aside,
    // and the file below still blocks the place.
    QDir().rename(trash, keptTrash);
    test::writeFile(trash, "in the way");
    m_manager->setLibraryFilename(open);
    CVLibraryManagerPanel& panel = openPanel();
    select(QStringLiteral("Beta"));
    m_presenter->answerAlert(platform::Alert::FirstButtonReturn); // "Remove"
    m_presenter->answerAlert(platform::Alert::FirstButtonReturn); // the failure's "OK"
    controller().remove(nullptr);
    // The outcome is stored and not asserted at once. A failing ASSERT would leave the test here,
    // before the blocking file is removed and the trash put back, and later tests would then have
    // no working trash.
    const bool failed = test::runUntil([&] { return presented(QStringLiteral("The library \"Beta\" could not be deleted.")); });
    QFile::remove(trash);
    QDir().rename(keptTrash, trash);

    ASSERT_TRUE(failed);
    EXPECT_EQ(m_presenter->presentations().last().informativeText, QStringLiteral("An unknown error occurred."));
    EXPECT_TRUE(QFileInfo::exists(beta));
    EXPECT_EQ(panel.countOfLibraries(), 2);
    EXPECT_TRUE(QFileInfo::exists(QDir(m_librariesFolder).filePath(QStringLiteral("Beta.cvlibrary"))));
    // The link and entry must still be there, since they may go only once the folder has really
    // reached the trash.
    EXPECT_EQ(m_known->aliasFileNameForStoreUUID(uuid), QStringLiteral("Beta.cvlibrary"));
}

} // namespace
