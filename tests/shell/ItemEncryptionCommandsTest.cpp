/*
 * Drives the library window's encrypt, decrypt, view, hide and password-change commands against
 * real encrypted files on disk, with a scripted presenter answering the panels. A test makes
 * items, selects them where a command works on the selection, queues the answers, runs the
 * command, then compares the recorded panel texts and the bytes in the files. The presenter, the
 * viewing object and one user default belong to the whole process, so the fixture sets them before
 * a test and puts the presenter back afterwards. While an item is viewed its absolute path changes
 * to the decrypted copy, so tests note the encrypted path before viewing.
 */
#include "tests/shell/GroupsListFixture.h"

#include "content/CVBuiltInPlugIns.h"
#include "content/CVPlugInEditor.h"
#include "content/EncryptedItemPlugIn/CVChangeEncryptionPassword.h"
#include "content/EncryptedItemPlugIn/CVItemEncryption.h"
#include "items/CVItemEditController.h"
#include "items/CVItemEditManager.h"
#include "items/CVListArrayController.h"
#include "items/CVPreviewView.h"
#include "platform/core/NotificationCenter.h"
#include "platform/data/ApplicationFolders.h"
#include "platform/ui/app/Application.h"
#include "shell/CVItemViewing.h"
#include "shell/CVLibraryController.h"
#include "shell/CVLibraryItemsController.h"
#include "shell/CVLibraryToolbarController.h"
#include "platform/ui/toolbar/ToolbarItem.h"
#include "tests/content/PasswordPanelPresenter.h"

#include <QDirIterator>
#include <QTextEdit>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace groups_list;

namespace {

// The wrong passwords and the new password used below must all differ from this one.
const QString Password = QStringLiteral("sesame seeds");

// Failures come back as marker texts instead of assertions, so a failed comparison shows which
// step went wrong. The password change test also compares with the wrong-password marker on
// purpose.
QByteArray plainContentOf(CVItem* item, const QString& password)
{
    // absoluteFilename() would name the decrypted copy while the item is viewed, so the path of
    // the stored file is asked for, which for an alias is a different one.
    const auto file = CVItemEncryption::readEncryptedItemFile(item->isAlias() ? item->aliasAbsoluteFilename() : item->libraryAbsoluteFilename());
    if (!file)
        return "<no encrypted file>";
    const auto snapshot = CVItemEncryption::decryptSnapshot(file->encryptedData, password);
    return snapshot ? snapshot->contents().regularFileContents() : QByteArray("<wrong password>");
}

// Every path below folder that holds text.
bool folderHolds(const QString& folder, const QByteArray& text)
{
    // Hidden files count too, so a dot-named temporary file with plain text in it would be found.
    // A folder that does not exist yields no files and gives false.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        if (test::readFile(it.next()).contains(text))
            return true;
    return false;
}

class ItemEncryptionCommandsTest : public GroupsListFixture {
protected:
    void SetUp() override
    {
        CVBuiltInPlugIns::installSharedManager();
        // The encryption warning is remembered under this key once it has been shown. Clearing it
        // makes the list of expected panels independent of the tests that ran before.
        UserDefaults::standardUserDefaults().removeObjectForKey(CVLibraryItemsController::CVEncryptionWarningDisplayedKey);
        GroupsListFixture::SetUp();
        panels = new test::PanelPresenter;
        // The installed pointer owns the presenter, while panels only refers to it. The one it
        // replaces is kept for TearDown.
        previousPresenter = platform::Presenter::install(std::unique_ptr<platform::Presenter>(panels));
        window = std::make_unique<CVLibraryController>();
        // Another test may have put its own stand-in in the pane's seam since the program's was installed.
        CVLibraryItemsController::setViewedItemEncryption(&CVItemViewing::shared());
        window->showWindow(nullptr);
        // With the library group selected, the items a test makes turn up in the list, where
        // select() waits for them.
        window->groupsController()->selectGroup(libraryGroup());
    }
    void TearDown() override
    {
        // This ends the life of the test's presenter, so panels must not be used from here on. The
        // window goes next, before the base fixture is torn down, in the reverse order of SetUp.
        platform::Presenter::install(std::move(previousPresenter));
        window.reset();
        GroupsListFixture::TearDown();
        UserDefaults::standardUserDefaults().removeObjectForKey(CVLibraryItemsController::CVEncryptionWarningDisplayedKey);
    }
    CVLibraryItemsController* pane() { return window->libraryItemsController(); }
    void select(const QList<CVItem*>& items)
    {
        // New items reach the list with a delay, so the selection waits until every wanted item is
        // among the arranged ones. If the wait fails, the assertion leaves only this helper and
        // the calling test goes on.
        ASSERT_TRUE(test::runUntil([&] {
            const QList<QVariant> shown = pane()->listArrayController()->arrangedObjects();
            return std::all_of(items.begin(), items.end(), [&](CVItem* item) {
                return std::any_of(shown.begin(), shown.end(), [&](const QVariant& v) { return toObject(v) == item; });
            });
        }));
        pane()->listArrayController()->selectItems(items);
    }

    // Answers are used up in the order they are queued, one for each panel. The texts shown pile
    // up in messages and informative until a test clears them.
    test::PanelPresenter* panels = nullptr;
    std::unique_ptr<platform::Presenter> previousPresenter;
    std::unique_ptr<CVLibraryController> window;
};

} // namespace

// The pane's commands on the real encryption. No Secret Service runs here: the password is asked for
// every request, and the user is told once why it cannot be kept.
TEST_F(ItemEncryptionCommandsTest, CommandsEncryptAndDecryptAndAskEachTimeWithoutAKeychain)
{
    CVItem* first = makeItem(2, QStringLiteral("First.txt"));
    CVItem* second = makeItem(2, QStringLiteral("Second.txt"));
    select({first, second});
    ASSERT_TRUE(pane()->canEncryptItems());
    EXPECT_FALSE(pane()->canDecryptItems());

    // One answer per panel: the warning, the password typed twice, and the notice about the
    // keychain. Two items are encrypted but the password is asked for once.
    panels->answers = {{1000, {}, {}, {}}, {1000, Password, Password, true}, {1000, {}, {}, {}}};
    window->encryptItems(nullptr);
    EXPECT_EQ(panels->messages, (QStringList {"Encryption Warning", "Enter your password to encrypt these items.",
                                              "The password could not be saved in the keychain."}));
    ASSERT_EQ(panels->informative.size(), 3);
    EXPECT_TRUE(panels->informative[2].contains(QStringLiteral("Corvale will ask for the password each time")));
    ASSERT_TRUE(first->isEncrypted());
    ASSERT_TRUE(second->isEncrypted());
    EXPECT_EQ(plainContentOf(first, Password), QByteArray("content of First.txt"));
    // With every selected item encrypted, the two commands swap: encrypting is off and decrypting
    // is on.
    EXPECT_FALSE(pane()->canEncryptItems());
    EXPECT_TRUE(pane()->canDecryptItems());
    // The toolbar's Encrypt item decrypts while every selected item is encrypted.
    platform::ToolbarItem* toolbarItem = window->toolbarController()->itemWithIdentifier(CVLibraryToolbarController::EncryptItem);
    ASSERT_TRUE(toolbarItem);
    // Validation is what rewrites the item's action and texts, so it has to run before they are
    // read, here and again after the decryption below.
    EXPECT_TRUE(window->validateToolbarItem(toolbarItem));
    EXPECT_EQ(toolbarItem->action(), QStringLiteral("decryptItems:"));
    EXPECT_EQ(toolbarItem->label(), QStringLiteral("Decrypt"));

    // A wrong password decrypts nothing and says so.
    select({first});
    // Both lists are cleared so that the indexes below count from this command's first panel.
    panels->messages.clear();
    panels->informative.clear();
    panels->answers = {{1000, QStringLiteral("not it"), {}, {}}, {1000, {}, {}, {}}};
    window->decryptItems(nullptr);
    // An encrypted item is named without its extension, First and not First.txt.
    EXPECT_EQ(panels->messages, (QStringList {"Enter your password to decrypt the item \"First\".", "Unable to decrypt \"First\"."}));
    ASSERT_EQ(panels->informative.size(), 2);
    EXPECT_EQ(panels->informative[1], QStringLiteral("Invalid password. Unable to decrypt the data."));
    EXPECT_TRUE(first->isEncrypted());

    panels->messages.clear();
    // A single answer is enough, because a decryption that works shows no further panel.
    panels->answers = {{1000, Password, {}, {}}};
    window->decryptItems(nullptr);
    EXPECT_FALSE(first->isEncrypted());
    EXPECT_EQ(test::readFile(first->absoluteFilename()), QByteArray("content of First.txt"));
    EXPECT_TRUE(window->validateToolbarItem(toolbarItem));
    EXPECT_EQ(toolbarItem->action(), QStringLiteral("encryptItems:"));
    EXPECT_EQ(toolbarItem->toolTip(), QStringLiteral("Encrypt Selected Items"));

    // Asked again (nothing was kept), without the warning or the keychain notice a second time.
    panels->messages.clear();
    panels->answers = {{1000, Password, Password, true}};
    window->encryptItems(nullptr);
    EXPECT_EQ(panels->messages, QStringList {"Enter your password to encrypt the item \"First.txt\"."}) << "a plain file shows its name";
    EXPECT_TRUE(first->isEncrypted());
}

// Viewing decrypts into the private folder outside the library, shows the copy, takes every save back
// into the encrypted file, and hides again; at quit the folder goes.
TEST_F(ItemEncryptionCommandsTest, ViewingUsesThePrivateFolderAndSavesGoBackEncrypted)
{
    CVItem* item = makeItem(2, QStringLiteral("Diary.txt"));
    // Encrypting directly, not through the window's command, shows no panel, so no answers are
    // queued in this test.
    ASSERT_TRUE(CVItemEncryption::encryptFileWithPassword(item, Password));
    const QString encrypted = item->absoluteFilename();
    select({item});
    ASSERT_TRUE(pane()->canViewEncryptedItem());
    EXPECT_FALSE(pane()->canHideEncryptedItem());

    CVItemViewing& viewing = CVItemViewing::shared();
    platform::Error error;
    // A refused password must leave the item as it was: an error code is set and the item does not
    // count as viewed.
    EXPECT_FALSE(viewing.viewItem(item, QStringLiteral("wrong"), &error));
    EXPECT_EQ(error.code(), CVItemEncryption::DecryptionFailed);
    EXPECT_FALSE(viewing.isViewed(item));

    ASSERT_TRUE(viewing.viewItem(item, Password, &error)) << error.localizedDescription().toStdString();
    const QString viewed = item->absoluteFilename();
    EXPECT_NE(viewed, encrypted);
    EXPECT_TRUE(HSExtensions::isPathInsideFolder(viewed, CVItemViewing::viewingFolder()));
    EXPECT_FALSE(HSExtensions::isPathInsideFolder(viewed, manager.libraryFolderPath()));
    EXPECT_FALSE(folderHolds(manager.libraryFolderPath(), "content of Diary.txt")) << "nothing decrypted in the library";
    struct stat info {};
    // The mask drops the file type bits and keeps the permissions. Exactly 0700 means the owner
    // can read, write and enter the folder and no other user can.
    ASSERT_EQ(::stat(QFile::encodeName(CVItemViewing::viewingFolder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(test::readFile(viewed), QByteArray("content of Diary.txt"));
    EXPECT_EQ(item->filename(), QFileInfo(encrypted).fileName()) << "the store keeps naming the encrypted file";
    EXPECT_EQ(item->encryptedFilename(), QFileInfo(encrypted).fileName());
    EXPECT_TRUE(pane()->canHideEncryptedItem());
    EXPECT_FALSE(pane()->canViewEncryptedItem());
    // The password is held while the item is viewed, which lets a save be encrypted without
    // asking. Hiding must drop it, as checked further down.
    EXPECT_EQ(CVItemEditManager::sharedManager().passwordForItem(item), Password);

    // A save of the copy goes into the encrypted file at once.
    test::writeFile(viewed, "edited while viewed");
    // Posting the notification by hand plays the part of an editor that has just saved. The check
    // follows without waiting, so the encrypted file must be rewritten before the post returns.
    platform::NotificationCenter::defaultCenter().postNotificationName(CVItemContentsDidChangeNotification, item);
    EXPECT_EQ(plainContentOf(item, Password), QByteArray("edited while viewed"));

    window->hideEncryptedItem(nullptr);
    EXPECT_FALSE(viewing.isViewed(item));
    EXPECT_FALSE(QFileInfo::exists(viewed));
    // The copy lies in a subfolder of its own, and hiding removes that as well.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(viewed).absolutePath()));
    EXPECT_EQ(item->absoluteFilename(), encrypted) << "hidden under the name it had";
    EXPECT_TRUE(CVItemEditManager::sharedManager().passwordForItem(item).isEmpty());

    // Viewed again, then the program quits: the copy and the folder go.
    ASSERT_TRUE(viewing.viewItem(item, Password, &error));
    const QString again = item->absoluteFilename();
    // Only the notification is sent, so the quit clean-up runs while the test lives on to look at
    // the result.
    platform::NotificationCenter::defaultCenter().postNotificationName(platform::Application::WillTerminateNotification, nullptr);
    EXPECT_FALSE(QFileInfo::exists(again));
    // Takes the name of the copy's own subfolder and looks for it below the viewing folder, which
    // is asked for afresh after the clean-up.
    EXPECT_FALSE(QFileInfo::exists(CVItemViewing::viewingFolder() + QStringLiteral("/") + QFileInfo(QFileInfo(again).absolutePath()).fileName()));
    EXPECT_EQ(item->absoluteFilename(), encrypted);

    // Decrypting permanently gives the edited file back.
    ASSERT_TRUE(CVItemEncryption::decryptFileWithPassword(item, Password, &error));
    EXPECT_EQ(test::readFile(item->absoluteFilename()), QByteArray("edited while viewed"));
}

// A run killed while an item was viewed leaves its copy behind: the next start removes it, and the item
// still has its whole encrypted file.
TEST_F(ItemEncryptionCommandsTest, ACopyLeftByAKilledRunIsRemovedAtTheNextStart)
{
    CVItem* item = makeItem(2, QStringLiteral("Killed.txt"));
    ASSERT_TRUE(CVItemEncryption::encryptFileWithPassword(item, Password));
    const QString encrypted = item->absoluteFilename();
    // The child works on a copy of the parent's memory, so only its files reach the parent. It
    // uses no test assertions, since a failed one would return into the test runner and carry on
    // as a second run.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child writes a viewed copy as viewing does (files only: the store stays the parent's) and is
        // killed without a chance to clean up.
        const QString own = CVItemViewing::viewingFolder() + QStringLiteral("/item-killed");
        const auto file = CVItemEncryption::readEncryptedItemFile(encrypted);
        const auto snapshot = file ? CVItemEncryption::decryptSnapshot(file->encryptedData, Password) : std::nullopt;
        // SIGKILL cannot be caught, so no destructor or exit handler gets to remove the copy. If a
        // step fails, the child exits with 3 instead, and the parent's check for a killing signal
        // fails.
        if (QDir().mkpath(own) && snapshot && snapshot->writeToPath(own + QStringLiteral("/Killed.txt")))
            ::kill(::getpid(), SIGKILL);
        ::_exit(3);
    }
    int status = 0;
    // Waiting for the child ensures its files are complete before they are read. The signal number
    // below has meaning only when WIFSIGNALED is true, hence the order of that test.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // Without this check the clean-up test below would also pass if no copy had ever been written.
    ASSERT_TRUE(folderHolds(CVItemViewing::viewingFolder(), "content of Killed.txt")) << "the killed run left its copy";
    ASSERT_TRUE(QFileInfo(encrypted).isFile());

    CVItemViewing::cleanUpAfterEarlierRun();
    EXPECT_FALSE(folderHolds(CVItemViewing::viewingFolder(), "content of Killed.txt"));
    EXPECT_EQ(plainContentOf(item, Password), QByteArray("content of Killed.txt"));
    EXPECT_EQ(item->absoluteFilename(), encrypted);
}

// The password change re-encrypts every encrypted item: the old password opens none afterwards, the new
// one all; a wrong old password changes no file.
TEST_F(ItemEncryptionCommandsTest, ChangingThePasswordReencryptsEveryItem)
{
    CVItem* a = makeItem(2, QStringLiteral("A.txt"));
    CVItem* b = makeItem(3, QStringLiteral("B.png"));
    CVItem* plain = makeItem(2, QStringLiteral("Plain.txt"));
    ASSERT_TRUE(CVItemEncryption::encryptFileWithPassword(a, Password));
    ASSERT_TRUE(CVItemEncryption::encryptFileWithPassword(b, Password));
    // The raw encrypted bytes are kept, because a file rewritten under the same password would
    // still decrypt to the same content.
    const QByteArray bBefore = test::readFile(b->absoluteFilename());
    const QString newPassword = QStringLiteral("open barley");

    // Wrong old password: one error per item, each answered Continue; nothing changes.
    panels->answers = {{1000, QStringLiteral("not sesame"), QStringLiteral("open barley"), false, newPassword},
                       {1000, {}, {}, {}}, {1000, {}, {}, {}}};
    window->changeEncryptionPassword(nullptr);
    EXPECT_EQ(panels->messages, (QStringList {"Change Encryption Password", "An error occurred changing the encryption password.",
                                              "An error occurred changing the encryption password."}));
    ASSERT_GE(panels->informative.size(), 2);
    // Only the start of the text is compared, so the test does not depend on which item is tried
    // first.
    EXPECT_TRUE(panels->informative[1].startsWith(QStringLiteral("Unable to decrypt \"")));
    EXPECT_EQ(test::readFile(b->absoluteFilename()), bBefore);

    // The checks: a short new password, then the same as the old.
    panels->messages.clear();
    // Each refused input shows an error and then the panel again, so five answers cover three
    // rounds: too short, same as the old, and accepted.
    panels->answers = {{1000, Password, QStringLiteral("short"), false, QStringLiteral("short")}, {1000, {}, {}, {}},
                       {1000, Password, Password, false, Password}, {1000, {}, {}, {}},
                       {1000, Password, newPassword, false, newPassword}};
    window->changeEncryptionPassword(nullptr);
    EXPECT_EQ(panels->messages, (QStringList {"Change Encryption Password", "Invalid Password", "Change Encryption Password",
                                              "Old Password is the same as New Password", "Change Encryption Password"}));
    EXPECT_EQ(plainContentOf(a, newPassword), QByteArray("content of A.txt"));
    EXPECT_EQ(plainContentOf(b, newPassword), QByteArray("content of B.png"));
    EXPECT_EQ(plainContentOf(a, Password), QByteArray("<wrong password>"));
    EXPECT_FALSE(plain->isEncrypted());
    EXPECT_EQ(test::readFile(plain->absoluteFilename()), QByteArray("content of Plain.txt"));
}

// The preview lets a viewed item go (another item selected): it is encrypted again and its copy goes.
TEST_F(ItemEncryptionCommandsTest, LeavingAViewedItemInThePreviewHidesIt)
{
    CVItem* item = makeItem(2, QStringLiteral("Leave.txt"));
    CVItem* other = makeItem(2, QStringLiteral("Other.txt"));
    ASSERT_TRUE(CVItemEncryption::encryptFileWithPassword(item, Password));
    select({item});
    platform::Error error;
    ASSERT_TRUE(CVItemViewing::shared().viewItem(item, Password, &error));
    const QString viewed = item->absoluteFilename();
    // Hiding is set off by the preview letting go of the item, so the preview must really hold it
    // before the selection moves on.
    ASSERT_TRUE(test::runUntil([&] { return pane()->previewView() && pane()->previewView()->item() == item; }));
    select({other});
    // The hiding follows the selection with a delay, so it is waited for before the files are
    // checked.
    EXPECT_TRUE(test::runUntil([&] { return !CVItemViewing::shared().isViewed(item); }));
    EXPECT_FALSE(QFileInfo::exists(viewed));
    EXPECT_TRUE(item->isEncrypted());
    EXPECT_EQ(plainContentOf(item, Password), QByteArray("content of Leave.txt"));
}

// Hide takes what is still being typed into the viewed copy (in the preview or in a tab) into the
// encrypted file first, and no plain text is ever written where the encrypted file lies.
TEST_F(ItemEncryptionCommandsTest, HidingKeepsWhatIsStillBeingTyped)
{
    for (const bool inTab : {false, true}) {
        SCOPED_TRACE(inTab ? "in a tab" : "in the preview");
        const QString name = inTab ? QStringLiteral("Tabbed.txt") : QStringLiteral("Previewed.txt");
        CVItem* item = makeItem(2, name);
        ASSERT_TRUE(CVItemEncryption::encryptFileWithPassword(item, Password));
        const QString encrypted = item->absoluteFilename();
        select({item});
        platform::Error error;
        ASSERT_TRUE(CVItemViewing::shared().viewItem(item, Password, &error)) << error.localizedDescription().toStdString();
        const QByteArray original = "content of " + name.toUtf8();
        QTextEdit* text = nullptr;
        if (inTab) {
            pane()->showTabForItem(item, true);
            CVItemEditController* editor = pane()->editControllerForItem(item);
            ASSERT_TRUE(editor);
            text = editor->editView()->findChild<QTextEdit*>();
        } else {
            // The preview loads its text later, and typing before that could be overwritten. The
            // text view is looked up anew on each try, and only while the preview shows this item,
            // so one left from an earlier item is not used.
            ASSERT_TRUE(test::runUntil([&] {
                text = pane()->previewView()->item() == item ? pane()->previewView()->findChild<QTextEdit*>() : nullptr;
                return text && text->toPlainText().toUtf8() == original;
            }));
        }
        ASSERT_TRUE(text);
        // textCursor() returns a copy. Inserting through it changes the document at once, but the
        // view's own cursor moves only when the copy is set back. Nothing is saved here, so the
        // text exists only in the editor.
        QTextCursor cursor = text->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral(", typed just now"));
        text->setTextCursor(cursor);
        QCoreApplication::processEvents();

        window->hideEncryptedItem(nullptr);
        EXPECT_FALSE(CVItemViewing::shared().isViewed(item));
        EXPECT_EQ(item->absoluteFilename(), encrypted);
        // For the tab round the decrypted file must read "content of Tabbed.txt, typed just now",
        // which shows the unsaved text was taken before the copy went.
        EXPECT_EQ(plainContentOf(item, Password), original + ", typed just now");
        EXPECT_FALSE(folderHolds(manager.libraryFolderPath(), "typed just now")) << "nothing plain in the library";
        if (inTab)
            pane()->closeCurrentTab(nullptr);
        // Work queued by the closing editor runs here, so a late save into the library would be
        // found by the second search.
        QCoreApplication::processEvents();
        EXPECT_FALSE(folderHolds(manager.libraryFolderPath(), "typed just now")) << "nor once the editor has gone";
    }
}

// The password change is the window's command: validated there and, sent, it runs the change's panel.
TEST_F(ItemEncryptionCommandsTest, TheWindowRunsThePasswordChangeItIsSent)
{
    EXPECT_TRUE(window->validateAction(QStringLiteral("changeEncryptionPassword:")));
    // This answer ends the command after its first panel: no password is given and no second panel
    // may appear.
    panels->answers = {{1001, {}, {}, {}}};
    // The command is sent by name with the window as its target, the way a menu would reach it,
    // instead of by a direct call.
    EXPECT_TRUE(platform::Application::sharedApplication().sendAction(QStringLiteral("changeEncryptionPassword:"), window.get(), nullptr));
    EXPECT_EQ(panels->messages, QStringList{QStringLiteral("Change Encryption Password")});
}
