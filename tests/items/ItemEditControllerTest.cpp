/*
 * Checks how an open item's editor behaves, from the shared manager that makes it to the file it
 * saves. A test puts an item in the fixture's library and asks the manager for a controller. It
 * then changes a setting, types text or renames the item, and reads the outcome from the
 * controller's views or from the disk. The layout settings, the manager and the presenter belong
 * to the whole process, so SetUp and TearDown bring them back to a known state around each test.
 */
#include "content/CVBuiltInPlugIns.h"
#include "content/CVPlugInEditor.h"
#include "content/core/CVPlugIn.h"
#include "items/CVInfoMenuItemTitleTransformer.h"
#include "items/CVItemEditController.h"
#include "items/CVItemEditManager.h"
#include "items/CVLandscapeView.h"
#include "items/CVPortraitView.h"
#include "items/CVTallEditInfoController.h"
#include "items/CVWideEditInfoController.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/panel/Presenter.h"
#include "platform/ui/panel/ScriptedPresenter.h"
#include "tests/items/ItemsFixture.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextEdit>

namespace items_test {
namespace {

class ItemEditControllerTest : public ItemsFixture {
protected:
    void SetUp() override
    {
        // A failed ASSERT in the base SetUp returns only from that function, so the presenter is
        // still swapped below and TearDown can swap it back.
        ItemsFixture::SetUp();
        // Questions and errors are answered by the script, never shown.
        previousPresenter = Presenter::install(std::make_unique<ScriptedPresenter>());
        CVBuiltInPlugIns::installSharedManager(); // as at start-up; it stays for the life of the process
        // The base fixture's list of cleared settings lacks these two, and a layout left by an
        // earlier test would decide how new editors start.
        for (const QString& key : {CVItemEditController::PreviewOrientationKey, CVItemEditController::InfoViewVisibleKey})
            UserDefaults::standardUserDefaults().removeObjectForKey(key);
    }
    void TearDown() override
    {
        // Editors refer to items of the library, so they go before the base TearDown closes it.
        // The manager outlives the test and would otherwise find them again in the next one.
        CVItemEditManager& edits = CVItemEditManager::sharedManager();
        for (CVItemEditController* editor : edits.editors())
            edits.removeEditor(editor);
        for (const QString& key : {CVItemEditController::PreviewOrientationKey, CVItemEditController::InfoViewVisibleKey})
            UserDefaults::standardUserDefaults().removeObjectForKey(key);
        Presenter::install(std::move(previousPresenter));
        ItemsFixture::TearDown();
    }
    std::unique_ptr<Presenter> previousPresenter;
    // Works through the defaults alone, and editors that already exist follow the change. 0 is
    // landscape with the tall panel, 1 is portrait with the wide one.
    static void setOrientation(qint64 orientation)
    {
        UserDefaults::standardUserDefaults().setInteger(orientation, CVItemEditController::PreviewOrientationKey);
    }
    static void setInfoVisible(bool visible)
    {
        UserDefaults::standardUserDefaults().setBool(visible, CVItemEditController::InfoViewVisibleKey);
    }
    // Appends text at the end of the text view found inside the edit view. A failed ASSERT leaves
    // just this helper, so the calling test goes on.
    static void typeInto(CVItemEditController* editor, const QString& text)
    {
        auto* view = editor->editView()->findChild<QTextEdit*>();
        ASSERT_TRUE(view);
        QTextCursor cursor = view->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
        // textCursor() gives a copy: inserting through it changes the document, but the view's own
        // cursor takes the new position only when the copy is set back.
        view->setTextCursor(cursor);
        // Lets queued events run before the caller looks at the edited state.
        QCoreApplication::processEvents();
    }
};

// With true the manager makes a further controller even if the item has one; with false it only
// searches, and gives nullptr when there is none. Once first is removed, the search finds second.
TEST_F(ItemEditControllerTest, TheManagerMakesOneControllerPerRequestAndFindsTheEarliest)
{
    CVItem* item = makeItem(QStringLiteral("Plan.txt"), "plan");
    CVItem* other = makeItem(QStringLiteral("Other.txt"), "other");
    CVItemEditManager& edits = CVItemEditManager::sharedManager();
    EXPECT_EQ(edits.editorForItem(item, false), nullptr) << "no tab shows the item";
    CVItemEditController* first = edits.editorForItem(item, true);
    CVItemEditController* second = edits.editorForItem(item, true);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(edits.editorForItem(item, false), first);
    EXPECT_EQ(edits.editorForItem(other, false), nullptr);
    edits.removeEditor(first);
    EXPECT_EQ(edits.editorForItem(item, false), second);
    edits.removeEditor(second);
    EXPECT_EQ(edits.editorForItem(item, false), nullptr);

    // Passwords of viewed items are kept by item, replaced, and forgotten one by one.
    edits.setPasswordForItem(QStringLiteral("one"), item);
    edits.setPasswordForItem(QStringLiteral("two"), item);
    edits.setPasswordForItem(QStringLiteral("other"), other);
    EXPECT_EQ(edits.passwordForItem(item), QStringLiteral("two"));
    edits.removePasswordForItem(item);
    EXPECT_TRUE(edits.passwordForItem(item).isEmpty());
    EXPECT_EQ(edits.passwordForItem(other), QStringLiteral("other"));
    // TearDown removes editors but no passwords, so the test takes back the last one itself.
    edits.removePasswordForItem(other);
}

TEST_F(ItemEditControllerTest, TheEditorAndPanelsFillTheTabAndFollowTheLayoutSettings)
{
    // Set before the editor is made, so that the first checks see it start in landscape with the
    // panel hidden.
    setOrientation(0);
    setInfoVisible(false);
    CVItem* item = makeItem(QStringLiteral("Layout.txt"), "words");
    CVItemEditController* editor = CVItemEditManager::sharedManager().editorForItem(item, true);
    ASSERT_TRUE(editor->pluginEditor());
    EXPECT_EQ(editor->editView(), editor->landscapeView());
    EXPECT_TRUE(editor->editContainerView()->isAncestorOf(editor->pluginEditor()->view()));
    EXPECT_TRUE(editor->tallInfoContainerView()->isAncestorOf(editor->tallInfoController()->infoView()));
    EXPECT_TRUE(editor->wideInfoContainerView()->isAncestorOf(editor->wideInfoController()->infoView()));
    EXPECT_EQ(editor->tallInfoController()->item(), item);
    EXPECT_EQ(editor->wideInfoController()->item(), item);
    EXPECT_EQ(editor->landscapeView()->tallInfoDragView(), editor->tallInfoController()->resizeView());

    // Hidden: both panels collapsed, also after a change of orientation; shown: the one of the
    // orientation, which is then the one that commits.
    const auto collapsed = [editor] {
        // Tall panel first, wide panel second; true means collapsed. With the panel shown,
        // landscape gives (false, true) and portrait gives (true, false).
        return std::pair(editor->landscapeView()->isTallInfoCollapsed(), editor->portraitView()->isWideInfoCollapsed());
    };
    EXPECT_EQ(collapsed(), std::pair(true, true));
    setOrientation(1);
    EXPECT_EQ(collapsed(), std::pair(true, true));
    EXPECT_EQ(editor->infoController(), editor->wideInfoController());
    setInfoVisible(true);
    // The panel may need some time to open, so the test waits here. The EXPECT below repeats the
    // condition because the result of the wait is not looked at.
    test::runUntil([&] { return collapsed() == std::pair(true, false); }, 60000);
    EXPECT_EQ(collapsed(), std::pair(true, false));
    setOrientation(0);
    EXPECT_EQ(collapsed(), std::pair(false, true));
    EXPECT_EQ(editor->infoController(), editor->tallInfoController());

    // A tab made while the info panel is shown in portrait starts that way.
    setOrientation(1);
    // A second controller for the same item. Nothing is waited for, so it must take over both
    // settings while it is being made.
    CVItemEditController* portrait = CVItemEditManager::sharedManager().editorForItem(item, true);
    EXPECT_EQ(portrait->landscapeView()->isTallInfoCollapsed(), true);
    EXPECT_EQ(portrait->portraitView()->isWideInfoCollapsed(), false);
    EXPECT_EQ(portrait->infoController(), portrait->wideInfoController());
}

TEST_F(ItemEditControllerTest, SavingWritesOnlyEditsAndLeavesTheOtherEditorsClean)
{
    CVItem* item = makeItem(QStringLiteral("Save.txt"), "before");
    CVItemEditController* editor = CVItemEditManager::sharedManager().editorForItem(item, true);
    // Another editor of the same item, as the preview holds it.
    CVItemEditController* other = CVItemEditManager::sharedManager().editorForItem(item, true);
    editor->beginDisplay();
    other->beginDisplay();
    // Rewriting the same bytes would pass the content check, so the modification time is compared
    // as well.
    const QDateTime written = QFileInfo(item->absoluteFilename()).lastModified();
    // Without edits: nothing is written.
    EXPECT_FALSE(editor->isItemEdited());
    EXPECT_TRUE(editor->saveItem());
    EXPECT_EQ(test::readFile(item->absoluteFilename()), QByteArray("before"));
    EXPECT_EQ(QFileInfo(item->absoluteFilename()).lastModified(), written);

    typeInto(editor, QStringLiteral(" and after"));
    EXPECT_TRUE(editor->isItemEdited());
    // The same state read by key has to agree with the method.
    EXPECT_TRUE(editor->valueForKey(CVItemEditController::IsItemEditedKey).toBool());
    EXPECT_TRUE(editor->saveItem());
    EXPECT_EQ(test::readFile(item->absoluteFilename()), QByteArray("before and after"));
    EXPECT_FALSE(editor->isItemEdited());
    // The other editor holds no edits of its own after the save, and shows the file when it shows next.
    EXPECT_FALSE(other->isItemEdited());
    // The other editor takes in the saved text when its display begins again, so it is ended and
    // begun before the text is compared.
    other->endDisplay();
    other->beginDisplay();
    EXPECT_FALSE(other->isItemEdited());
    EXPECT_EQ(other->editView()->findChild<QTextEdit*>()->toPlainText(), QStringLiteral("before and after"));

    // A save that fails keeps the edits counted.
    typeInto(editor, QStringLiteral("!"));
    editor->pluginEditor()->setChangeCount(1); // typing on may join the saved undo step
    const QString path = item->absoluteFilename();
    // mkpath() fails while a file has that name, so the file goes first.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path)); // a folder in the file's place cannot be written over
    EXPECT_FALSE(editor->saveItem());
    EXPECT_TRUE(editor->isItemEdited());
    QDir(path).removeRecursively();
}

TEST_F(ItemEditControllerTest, ARenameToAnotherKindPutsThatKindsEditorInTheTab)
{
    CVItem* item = makeItem(QStringLiteral("Kind.txt"), "text");
    CVItemEditController* editor = CVItemEditManager::sharedManager().editorForItem(item, true);
    CVPlugInEditor* textEditor = editor->pluginEditor();
    ASSERT_TRUE(textEditor);
    // Noted before the renames: the text editor may be gone when the next kind is compared, while
    // the plug-ins can still be told apart by address.
    CVPlugIn* textPlugIn = textEditor->plugIn();

    item->setFilename(QStringLiteral("Renamed.txt"));
    EXPECT_EQ(editor->pluginEditor(), textEditor) << "the same kind keeps its editor";

    // Another extension needs another plug-in, so the tab must get a new editor for the same item,
    // with its view in the same container.
    item->setFilename(QStringLiteral("Renamed.pdf"));
    ASSERT_TRUE(editor->pluginEditor());
    EXPECT_NE(editor->pluginEditor()->plugIn(), textPlugIn);
    EXPECT_EQ(editor->pluginEditor()->item(), item);
    EXPECT_TRUE(editor->editContainerView()->isAncestorOf(editor->pluginEditor()->view()));
}

TEST_F(ItemEditControllerTest, TheInfoMenuItemIsTitledByWhetherThePanelShows)
{
    const CVInfoMenuItemTitleTransformer titles;
    // A QVariant without a value counts as hidden, just like false.
    const QList<std::pair<QVariant, QString>> cases = {
        {true, QStringLiteral("Hide Info")},
        {false, QStringLiteral("Show Info")},
        {QVariant(), QStringLiteral("Show Info")},
    };
    for (const auto& [value, title] : cases)
        EXPECT_EQ(titles.transformedValue(value).toString(), title);
    EXPECT_FALSE(titles.allowsReverseTransformation());
}

} // namespace
} // namespace items_test
