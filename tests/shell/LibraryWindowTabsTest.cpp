#include "tests/shell/GroupsListFixture.h"

#include "content/CVBuiltInPlugIns.h"
#include "model/CVItem.h"
#include "model/CVLibraryConstants.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/panel/Presenter.h"
#include "platform/ui/panel/ScriptedPresenter.h"
#include "platform/ui/splitview/SplitView.h"
#include "shell/CVLibraryController.h"
#include "shell/CVLibraryItemsController.h"
#include "util/ui/CVTabItem.h"
#include "util/ui/CVTabView.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QTextEdit>

using namespace groups_list;

namespace {

class LibraryWindowTabsTest : public GroupsListFixture {};

// An item opened in the library window gets a tab beside the group tab; the bar shows while it is open.
TEST_F(LibraryWindowTabsTest, AnOpenedItemGetsATabBesideTheGroupTab)
{
    CVLibraryController window;
    window.showWindow(nullptr);
    CVLibraryItemsController* items = window.libraryItemsController();
    CVTabView* tabs = items->tabView();
    EXPECT_TRUE(window.librarySplitView()->isAncestorOf(tabs));
    EXPECT_FALSE(tabs->tabControlIsVisible());

    CVItem* note = makeItem(CVDocumentItemType, QStringLiteral("Minutes.txt"));
    items->showTabForItem(note, true);
    items->showTabForItem(note, true);
    ASSERT_EQ(tabs->numberOfTabs(), 2) << "one tab per item";
    EXPECT_TRUE(tabs->tabControlIsVisible());
    EXPECT_EQ(tabs->activeTab()->title(), QStringLiteral("Minutes.txt"));
    EXPECT_EQ(tabs->activeTab()->identifier(), note->objectID().URIRepresentationString());

    window.window()->resize(900, 560);
    QCoreApplication::processEvents();
    QImage image(window.window()->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    window.window()->render(&painter);
    painter.end();
    image.save(QCoreApplication::applicationDirPath() + QStringLiteral("/library-window-two-tabs.png"));

    items->closeCurrentTab(nullptr);
    EXPECT_EQ(tabs->numberOfTabs(), 1);
    EXPECT_EQ(tabs->activeTab()->identifier(), CVLibraryItemsController::CVGroupTabIdentifier);
    EXPECT_FALSE(tabs->tabControlIsVisible());
}

// The tab of an opened item shows the item's editor; what was typed there is saved when the tab closes.
TEST_F(LibraryWindowTabsTest, AnItemTabShowsTheItemsEditorAndSavesItWhenItCloses)
{
    CVBuiltInPlugIns::installSharedManager(); // as at start-up; it stays for the life of the process
    CVLibraryController window;
    window.showWindow(nullptr);
    CVLibraryItemsController* items = window.libraryItemsController();
    CVItem* document = makeItem(CVDocumentItemType, QStringLiteral("Plan.txt"));
    items->showTabForItem(document, true);
    QTextEdit* text = items->tabView()->findChild<QTextEdit*>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("content of Plan.txt"));
    QTextCursor cursor = text->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral(", and lemons"));
    text->setTextCursor(cursor);
    QCoreApplication::processEvents();

    // Closing asks about the unsaved edits; "Save" writes them.
    auto scripted = std::make_unique<platform::ScriptedPresenter>();
    platform::ScriptedPresenter* answers = scripted.get();
    std::unique_ptr<platform::Presenter> previous = platform::Presenter::install(std::move(scripted));
    answers->answerAlert(platform::Alert::FirstButtonReturn);
    items->closeCurrentTab(nullptr);
    EXPECT_TRUE(test::runUntil([&] { return !items->hasTabForItem(document); }));
    ASSERT_EQ(answers->presentations().size(), 1);
    EXPECT_EQ(answers->presentations().first().messageText, QStringLiteral("Do you want to save the changes to \"Plan.txt\" before closing?"));
    platform::Presenter::install(std::move(previous));
    EXPECT_EQ(test::readFile(document->absoluteFilename()), QByteArray("content of Plan.txt, and lemons"));
}

// The group tab is titled after the selected group, and follows its name when the group is named or renamed
// while it is selected (a new group is named in the list after it is selected), search results shown or not.
TEST_F(LibraryWindowTabsTest, TheGroupTabFollowsTheSelectedGroupsName)
{
    CVLibraryController window;
    window.showWindow(nullptr);
    CVTabView* tabs = window.libraryItemsController()->tabView();
    CVGroupsController* groups = window.groupsController();
    auto* kitchen = dynamic_cast<CVItemGroup*>(groups->newGroup());
    ASSERT_TRUE(kitchen);
    groups->selectGroup(kitchen);
    QCoreApplication::processEvents();
    CVTabItem* tab = tabs->tabItemWithIdentifier(CVLibraryItemsController::CVGroupTabIdentifier);
    ASSERT_TRUE(tab);
    // Also while the list shows search results, which do not follow the group's items.
    window.libraryItemsController()->showSearchResults({});
    for (const QString& name : {QStringLiteral("Kitchen"), QStringLiteral("Garden")}) {
        kitchen->setName(name);
        QCoreApplication::processEvents();
        EXPECT_EQ(tab->title().toStdString(), name.toStdString());
    }
    // Another group's name leaves the title alone.
    makeGroup(QStringLiteral("Attic"));
    groups->selectGroup(kitchen);
    QCoreApplication::processEvents();
    EXPECT_EQ(tab->title().toStdString(), "Garden");
}

} // namespace
