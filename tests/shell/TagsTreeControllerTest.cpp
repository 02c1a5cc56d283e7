#include "tests/shell/TagsListFixture.h"

#include "model/CVGroupPasteboard.h"
#include "model/CVItemTypeGroup.h"
#include "platform/ui/pasteboard/DragSession.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "platform/ui/pasteboard/ScriptedDragRunner.h"
#include "items/CVItemsTableView.h"
#include "items/CVListArrayController.h"
#include "platform/ui/splitview/SplitView.h"
#include "items/CVGroupsDropRules.h"
#include "shell/CVLibraryController.h"
#include "shell/CVLibraryItemsController.h"
#include "tests/shell/ShellPrinters.h"

#include <QFile>
#include <QUrl>

using namespace platform;

using TagsTreeControllerTest = TagsListFixture;

namespace {

void putGroups(Pasteboard& pasteboard, const QList<CVGroup*>& groups)
{
    const CVGroupPasteboard::Contents contents = CVGroupPasteboard::writeGroups(groups);
    pasteboard.declareTypes({CVGroupPasteboard::CVGroupsPboardType}, nullptr);
    pasteboard.setPropertyList(contents.data.value(CVGroupPasteboard::CVGroupsPboardType), CVGroupPasteboard::CVGroupsPboardType);
}

void putItems(Pasteboard& pasteboard, const QList<CVItem*>& items)
{
    pasteboard.declareTypes({CVItem::CVItemsPboardType}, nullptr);
    CVGroupsDropRules::writeItemsToPasteboard(items, pasteboard);
}

} // namespace

TEST_F(TagsTreeControllerTest, TagsMoveBetweenBundlesAndOnlyOntoBundles)
{
    CVItem* a = makeItem(QStringLiteral("a.txt"));
    CVTagBundle* home = makeBundle(QStringLiteral("Home"));
    CVTagBundle* work = makeBundle(QStringLiteral("Work"));
    CVTag* garden = makeTag(QStringLiteral("garden"), {a}, home);
    CVTag* report = makeTag(QStringLiteral("report"), {a}, work);
    CVTag* budget = makeTag(QStringLiteral("budget"), {a}, work);
    auto* group = dynamic_cast<CVGroup*>(context()->insertNewObjectForEntityForName(QStringLiteral("ItemGroup")));
    group->setName(QStringLiteral("Reading"));
    library->rootFolder();
    settle();
    shownTree();

    // Dragged out as groups, written by the list itself.
    ASSERT_TRUE(tree()->writeItems(outline(), {rowOf(report)}, *pasteboard));
    // Between the tags of another bundle: into that bundle, out of its own.
    EXPECT_TRUE(drop(*pasteboard, rowOf(home), 0));
    EXPECT_EQ(report->tagBundle(), home);
    EXPECT_FALSE(work->tags().contains(report));
    EXPECT_EQ(shownTree(), QStringList({"HOME", "garden", "report", "TAGS", "WORK", "budget"}));
    // Onto a tag, or onto the bundle that holds it already: refused.
    EXPECT_FALSE(drop(*pasteboard, rowOf(garden), -1));
    EXPECT_FALSE(drop(*pasteboard, rowOf(home), -1));
    EXPECT_EQ(report->tagBundle(), home);

    // A tag dragged with a group: only the tag moves. Onto "Tags" a tag becomes unfiled.
    putGroups(*pasteboard, {budget, group});
    EXPECT_TRUE(drop(*pasteboard, rowOf(home), -1));
    EXPECT_EQ(budget->tagBundle(), home);
    EXPECT_NE(group->tagBundle(), home);
    putGroups(*pasteboard, {garden});
    EXPECT_TRUE(drop(*pasteboard, rowOf(unfiled()), -1));
    EXPECT_EQ(garden->tagBundle(), unfiled());
    EXPECT_TRUE(a->tags().contains(garden));

    // A system bundle other than "Tags" takes no tags.
    EXPECT_EQ(CVTagsTreeController::groupsDragOperation(library->systemTagBundleOfType(CVLabelsSystemTagType), {garden}),
              DragOperation::None);
}

TEST_F(TagsTreeControllerTest, ATagRowDraggedOntoABundleRowMovesIntoIt)
{
    CVItem* a = makeItem(QStringLiteral("a.txt"));
    CVTagBundle* home = makeBundle(QStringLiteral("Home"));
    CVTagBundle* work = makeBundle(QStringLiteral("Work"));
    CVTag* report = makeTag(QStringLiteral("report"), {a}, work);
    settle();
    shownTree();
    CVOutlineView* view = outline();
    const qsizetype from = view->rowForItem(rowOf(report));
    const qsizetype to = view->rowForItem(rowOf(home));
    ASSERT_GE(from, 0);
    ASSERT_GE(to, 0);
    // The drag runs as the desktop would run it, from the tag's row to the middle of the bundle's.
    QPoint inViewport;
    for (int y = 0; y < view->viewport()->height() && inViewport.isNull(); ++y)
        if (view->rowAtPoint(QPointF(40, y)) == to && view->rowAtPoint(QPointF(40, y + 6)) == to)
            inViewport = QPoint(40, y + 3);
    ASSERT_FALSE(inViewport.isNull());
    const QPoint target = view->viewport()->mapTo(view->window(), inViewport);
    struct RunnerScope {
        explicit RunnerScope(std::unique_ptr<DragSession::Runner> runner) : previous(DragSession::installRunner(std::move(runner))) {}
        ~RunnerScope() { DragSession::installRunner(std::move(previous)); }
        std::unique_ptr<DragSession::Runner> previous;
    } scope{std::make_unique<ScriptedDragRunner>(view->window(), QList<QPoint>{target + QPoint(0, 1), target})};
    EXPECT_EQ(view->dragRows({from}), DragOperation::Move);
    EXPECT_EQ(report->tagBundle(), home);
}

TEST_F(TagsTreeControllerTest, DropsGoOntoTheRowTheProposalNames)
{
    CVItem* a = makeItem(QStringLiteral("a.txt"));
    CVTagBundle* home = makeBundle(QStringLiteral("Home"));
    CVTag* garden = makeTag(QStringLiteral("garden"), {a}, home);
    CVTagBundle* work = makeBundle(QStringLiteral("Work"));
    settle();
    shownTree();
    struct Case {
        QVariant item;
        qsizetype index;
        CVGroup* target;
    };
    const Case cases[] = {
        {QVariant(), -1, home},                  // the root: the first bundle
        {QVariant(), 2, work},                   // a top-level index: that bundle
        {QVariant(), 9, work},                   // past the end: the last
        {rowOf(home), 0, home},                  // between a bundle's tags: onto the bundle
        {rowOf(garden), -1, garden},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CVTagsTreeController::groupOfItem(tree()->dropItemForProposal(c.item, c.index)), c.target) << c.index;
}

TEST_F(TagsTreeControllerTest, ItemsDroppedOntoATagAreTagged)
{
    CVItem* a = makeItem(QStringLiteral("a.txt"));
    CVItem* b = makeItem(QStringLiteral("b.txt"));
    CVTag* red = makeTag(QStringLiteral("red"), {a});
    settle();
    shownTree();

    putItems(*pasteboard, {a, b});
    EXPECT_EQ(tree()->validateDrop(outline(), info(*pasteboard), rowOf(red), -1), DragOperation::Copy);
    EXPECT_TRUE(drop(*pasteboard, rowOf(red), -1));
    EXPECT_TRUE(b->tags().contains(red));
    EXPECT_EQ(red->countOfItems(), 2);
    // Items the tag holds already, and any drop of items onto a bundle, are refused.
    EXPECT_EQ(tree()->validateDrop(outline(), info(*pasteboard), rowOf(red), -1), DragOperation::None);
    EXPECT_EQ(tree()->validateDrop(outline(), info(*pasteboard), rowOf(unfiled()), -1), DragOperation::None);
    // An item link is no item: refused.
    pasteboard->declareTypes({CVGroupPasteboard::CVItemLinkPboardType, PasteboardType::String}, nullptr);
    pasteboard->setString(QStringLiteral("x-corvale-item://store?link"), CVGroupPasteboard::CVItemLinkPboardType);
    EXPECT_EQ(tree()->validateDrop(outline(), info(*pasteboard), rowOf(red), -1), DragOperation::None);
}

// Items dragged out of the library window's list onto a tag's row of its tags list, the drag run as the
// desktop runs it, are tagged, also when they are let go near the row's top edge (between two rows, where
// only tags go into the bundle).
TEST_F(TagsTreeControllerTest, ItemsDraggedFromTheListOntoATagRowAreTagged)
{
    CVItem* a = makeItem(QStringLiteral("a.txt"));
    CVItem* b = makeItem(QStringLiteral("b.txt"));
    CVTag* red = makeTag(QStringLiteral("red"), {a});
    unfiled()->setValueForKey(true, QStringLiteral("isExpanded"));
    settle();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setInteger(1, CVLibraryController::CVVisibleSourceKey);
    auto libraryWindow = std::make_unique<CVLibraryController>();
    libraryWindow->showWindow(nullptr);
    CVTagsController* tags = libraryWindow->tagsController();
    ASSERT_TRUE(tags && tags->view()->isVisible());
    tags->selectGroup(library->libraryGroup());
    CVLibraryItemsController* pane = libraryWindow->libraryItemsController();
    const auto rowOfItem = [pane](CVItem* item) {
        const QVariantList shown = pane->listArrayController()->arrangedObjects();
        for (qsizetype row = 0; row < shown.size(); ++row)
            if (toObject(shown[row]) == item)
                return row;
        return qsizetype(-1);
    };
    ASSERT_TRUE(test::runUntil([&] { return rowOfItem(b) >= 0; }));

    CVOutlineView* view = tags->tagsOutline();
    const qsizetype to = view->rowForItem(tags->tagsTreeController()->itemForObject(red));
    ASSERT_GE(to, 0);
    QPoint inViewport;
    for (int y = 0; y < view->viewport()->height() && inViewport.isNull(); ++y)
        if (view->rowAtPoint(QPointF(40, y)) == to && view->rowAtPoint(QPointF(40, y + 6)) == to)
            inViewport = QPoint(40, y + 3);
    ASSERT_FALSE(inViewport.isNull());
    const QPoint target = view->viewport()->mapTo(view->window(), inViewport);
    struct RunnerScope {
        explicit RunnerScope(std::unique_ptr<DragSession::Runner> runner) : previous(DragSession::installRunner(std::move(runner))) {}
        ~RunnerScope() { DragSession::installRunner(std::move(previous)); }
        std::unique_ptr<DragSession::Runner> previous;
    };
    {
        RunnerScope scope{std::make_unique<ScriptedDragRunner>(view->window(), QList<QPoint>{target + QPoint(0, 1), target})};
        EXPECT_EQ(pane->listTableView()->dragRows({rowOfItem(b)}), DragOperation::Copy);
    }
    EXPECT_TRUE(b->tags().contains(red));
    EXPECT_EQ(red->countOfItems(), 2);
    libraryWindow->close();
    libraryWindow.reset();
    defaults.removeObjectForKey(CVLibraryController::CVVisibleSourceKey);
    defaults.removeObjectForKey(SplitView::autosaveKeyForName(CVLibraryController::CVLibrarySplitViewAutosaveName));
}

// A drop that did not do what it was asked answers NO and says what failed, rather than passing as done.
TEST_F(TagsTreeControllerTest, ADropThatFailsOrMakesNothingAnswersNoAndSaysWhy)
{
    CVItem* a = makeItem(QStringLiteral("a.txt"));
    CVItem* b = makeItem(QStringLiteral("b.txt"));
    CVTag* red = makeTag(QStringLiteral("red"), {a});
    settle();
    shownTree();

    // The loop stops at an item whose file cannot be moved into another kind's folder.
    CVItemTypeGroup* images = nullptr;
    for (CVGroup* group : library->groups())
        if (auto* typeGroup = dynamic_cast<CVItemTypeGroup*>(group); typeGroup && typeGroup->itemType() == CVImageItemType)
            images = typeGroup;
    ASSERT_TRUE(images);
    ASSERT_TRUE(QFile::remove(a->absoluteFilename()));
    EXPECT_FALSE(tree()->dropItems({a, b}, images));
    EXPECT_FALSE(tree()->lastDropFailure().isEmpty());
    EXPECT_EQ(a->itemType(), CVDocumentItemType);
    EXPECT_EQ(b->itemType(), CVDocumentItemType);   // not reached

    // A web link to be captured, from a source that allows neither copy nor link: nothing is made.
    UserDefaults::standardUserDefaults().setInteger(1, CVTagsTreeController::CVDefaultWebLinkDragActionKey);
    pasteboard->declareTypes({PasteboardType::Url}, nullptr);
    pasteboard->setUrl(QUrl(QStringLiteral("https://example.com/page")));
    const qsizetype before = library->libraryGroup()->countOfItems();
    EXPECT_FALSE(drop(*pasteboard, rowOf(red), -1, DragOperation::Move));
    EXPECT_FALSE(tree()->lastDropFailure().isEmpty());
    EXPECT_EQ(library->libraryGroup()->countOfItems(), before);
}

// The library group chosen in the groups list (or brought back at start) has no row in the tags list; a
// reload of the list, as a new tag brings, keeps it chosen rather than emptying the items pane. A tag the
// user lets go of by selecting nothing still empties it.
TEST_F(TagsTreeControllerTest, AReloadKeepsAChoiceThatHasNoRowInTheList)
{
    CVItem* a = makeItem(QStringLiteral("a.txt"));
    CVTag* red = makeTag(QStringLiteral("red"), {a});
    settle();
    controller->setSelectedGroups({library->libraryGroup()});
    makeTag(QStringLiteral("blue"), {a});
    context()->processPendingChanges();
    controller->reload();
    EXPECT_EQ(controller->selectedGroups(), QList<CVGroup*>{library->libraryGroup()});

    tree()->selectObjects({red});
    EXPECT_EQ(controller->selectedGroups(), QList<CVGroup*>{red});
    outline()->deselectAll();
    EXPECT_TRUE(controller->selectedGroups().isEmpty());
}
