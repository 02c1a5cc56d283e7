#include "tests/shell/TagsListFixture.h"

#include "tests/shell/ShellPrinters.h"

#include "model/CVFolder.h"
#include "model/CVTrashFolder.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/SearchField.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/splitview/SplitView.h"
#include "platform/ui/view/View.h"
#include "shell/CVGroupsController.h"
#include "shell/CVLibraryController.h"
#include "shell/CVSourceController.h"

using namespace platform;

using TagsControllerTest = TagsListFixture;

TEST_F(TagsControllerTest, BundlesShowByTheSystemTagsSettingAndSortByTheChosenOrder)
{
    CVItem* a = makeItem(QStringLiteral("a.txt"));
    CVItem* b = makeItem(QStringLiteral("b.txt"));
    makeTag(QStringLiteral("zebra"), {a});
    makeTag(QStringLiteral("Apple"), {a, b});
    makeTag(QStringLiteral("nobody"), {});          // no items: not shown
    CVTagBundle* work = makeBundle(QStringLiteral("Work"));
    makeTag(QStringLiteral("report 10"), {a, b}, work);
    makeTag(QStringLiteral("report 9"), {a}, work);
    makeBundle(QStringLiteral("Empty"));
    settle();

    // System bundles stay out; an empty user bundle is shown; names sort in file-name order.
    EXPECT_EQ(shownTree(), QStringList({"EMPTY", "TAGS", "Apple", "zebra", "WORK", "report 9", "report 10"}));

    // By count: Apple (2) before zebra (1); bundles (no items of their own) stay in name order.
    UserDefaults::standardUserDefaults().setInteger(1, CVTagsController::CVTagsSortOrderKey);
    EXPECT_EQ(shownTree(), QStringList({"EMPTY", "TAGS", "Apple", "zebra", "WORK", "report 10", "report 9"}));
    // A value the list does not know sorts by name.
    UserDefaults::standardUserDefaults().setInteger(5, CVTagsController::CVTagsSortOrderKey);
    EXPECT_EQ(shownTree().first(), QStringLiteral("EMPTY"));

    // With system tags and by type: the system bundles with members first, in their fixed order, then
    // "Tags", then the user bundles by name.
    UserDefaults::standardUserDefaults().setBool(true, CVTagsController::CVShowSystemTagsKey);
    UserDefaults::standardUserDefaults().setInteger(2, CVTagsController::CVTagsSortOrderKey);
    for (int type = CVLibrarySystemTagType; type <= CVMaxSystemTagType; ++type)
        library->systemTagBundleOfType(type)->updateAllGroups();
    test::runUntil([this] { return !library->systemTagBundleOfType(CVKindSystemTagType)->tags().isEmpty(); });
    test::runFor(50);
    controller->reload();
    QStringList bundles;
    for (TreeNode* node : tree()->arrangedObjects()->childNodes())
        bundles << CVTagsTreeController::groupOfItem(fromObject(node))->name();
    const qsizetype tags = bundles.indexOf(QStringLiteral("Tags"));
    ASSERT_GE(tags, 1);
    EXPECT_EQ(bundles.mid(tags), QStringList({"Tags", "Empty", "Work"}));
    EXPECT_EQ(bundles.first(), QStringLiteral("Library"));

    // A hidden system bundle stays hidden when the setting goes off and on again.
    CVSystemTagBundle* kinds = library->systemTagBundleOfType(CVKindSystemTagType);
    ASSERT_TRUE(controller->tagBundles().contains(kinds));
    controller->removeBundle(kinds);
    EXPECT_TRUE(kinds->hidden());
    EXPECT_FALSE(controller->tagBundles().contains(kinds));
    UserDefaults::standardUserDefaults().setBool(false, CVTagsController::CVShowSystemTagsKey);
    UserDefaults::standardUserDefaults().setBool(true, CVTagsController::CVShowSystemTagsKey);
    EXPECT_FALSE(controller->tagBundles().contains(kinds));
    EXPECT_FALSE(library->unfiledTagsSystemTagBundle()->canRemove());

    // The menu checks the current order and names the system tags entry by the setting.
    Menu* menu = controller->contextMenu();
    controller->menuNeedsUpdate(menu);
    for (MenuItem* item : menu->items()) {
        if (item->action() == QStringLiteral("sortByType:")) {
            EXPECT_EQ(item->state(), MenuItem::OnState);
        }
        if (item->action() == QStringLiteral("sortByName:") || item->action() == QStringLiteral("sortByItemCount:")) {
            EXPECT_EQ(item->state(), MenuItem::OffState);
        }
        if (item->action() == QStringLiteral("toggleSystemTags:")) {
            EXPECT_EQ(item->title(), QStringLiteral("Hide System Tags"));
        }
    }
}

TEST_F(TagsControllerTest, RenamingATagToATakenNameIsRefusedUnlessTheOtherTagIsUnused)
{
    CVItem* a = makeItem(QStringLiteral("a.txt"));
    CVTag* red = makeTag(QStringLiteral("red"), {a});
    CVTag* blue = makeTag(QStringLiteral("blue"), {a});
    CVTag* unused = makeTag(QStringLiteral("green"), {});
    settle();

    // Taken by a tag with items: refused, said to the user, the old name stays.
    EXPECT_FALSE(tree()->renameGroupTo(blue, QStringLiteral("red")));
    EXPECT_EQ(blue->name(), QStringLiteral("blue"));
    ASSERT_EQ(presenter.errors.size(), 1);
    EXPECT_EQ(presenter.errors.first().domain(), CVTag::CVTagErrorDomain);
    EXPECT_EQ(presenter.errors.first().code(), int(CVTag::CVTagNameExistsError));
    EXPECT_EQ(presenter.errors.first().localizedDescription(), QStringLiteral("A tag with that name already exists."));
    EXPECT_FALSE(red->isDeleted());

    // Taken by a tag nobody carries: that tag goes and the rename goes through.
    EXPECT_TRUE(tree()->renameGroupTo(blue, QStringLiteral("green")));
    EXPECT_EQ(blue->name(), QStringLiteral("green"));
    EXPECT_TRUE(unused->isDeleted());
    EXPECT_EQ(presenter.errors.size(), 1);
    // An empty name keeps the old one; the rename reaches the list through the outline's edit too.
    EXPECT_FALSE(tree()->renameGroupTo(blue, QString()));
    EXPECT_EQ(blue->name(), QStringLiteral("green"));
    outline()->setObjectValueFor(QStringLiteral("azure"), outline()->tableColumnWithIdentifier(CVTagsTreeController::NameColumn), rowOf(blue));
    EXPECT_EQ(blue->name(), QStringLiteral("azure"));
    EXPECT_EQ(shownTree(), QStringList({"TAGS", "azure", "red"}));
}

TEST_F(TagsControllerTest, RemovedTagsGiveTheSelectionToTheTagAboveOrBelowAndLeaveTheirItems)
{
    CVItem* a = makeItem(QStringLiteral("a.txt"));
    CVTag* alpha = makeTag(QStringLiteral("alpha"), {a});
    CVTag* beta = makeTag(QStringLiteral("beta"), {a});
    CVTag* gamma = makeTag(QStringLiteral("gamma"), {a});
    settle();
    shownTree();

    // Asked first; Cancel keeps everything.
    UserDefaults::standardUserDefaults().setBool(true, CVTagsController::CVConfirmTagDeleteKey);
    select(beta);
    presenter.answers = {CVAlertPresenter::FirstButtonReturn + 1};
    controller->remove(nullptr);
    ASSERT_EQ(presenter.alerts.size(), 1);
    EXPECT_EQ(presenter.alerts.first().messageText, QStringLiteral("Are you sure you want to remove this tag?"));
    EXPECT_FALSE(beta->isDeleted());

    // The only selected tag goes: the one above takes the selection; the item keeps its other tags.
    controller->remove(nullptr);
    EXPECT_TRUE(beta->isDeleted());
    EXPECT_EQ(controller->selectedGroups(), QList<CVGroup*>({alpha}));
    EXPECT_FALSE(a->isDeleted());
    EXPECT_EQ(a->tags().size(), 2);
    EXPECT_FALSE(a->tagsString().contains(QStringLiteral("beta")));
    EXPECT_TRUE(a->tagsString().contains(QStringLiteral("gamma")));

    // The first tag of the bundle goes: the one below takes it; no question with the setting off.
    UserDefaults::standardUserDefaults().setBool(false, CVTagsController::CVConfirmTagDeleteKey);
    controller->remove(nullptr);
    EXPECT_TRUE(alpha->isDeleted());
    EXPECT_EQ(controller->selectedGroups(), QList<CVGroup*>({gamma}));
    EXPECT_EQ(presenter.alerts.size(), 2);
}

TEST_F(TagsControllerTest, RemovingAUserBundleFilesItsTagsUnderTags)
{
    CVItem* a = makeItem(QStringLiteral("a.txt"));
    CVTagBundle* work = makeBundle(QStringLiteral("Work"));
    CVTag* report = makeTag(QStringLiteral("report"), {a}, work);
    settle();
    UserDefaults::standardUserDefaults().setBool(true, CVTagsController::CVConfirmTagBundleDeleteKey);
    controller->removeBundle(work);
    ASSERT_EQ(presenter.alerts.size(), 1);
    EXPECT_EQ(presenter.alerts.first().messageText, QStringLiteral("Are you sure you want to remove this tag bundle?"));
    EXPECT_TRUE(work->isDeleted());
    EXPECT_EQ(report->tagBundle(), unfiled());
    EXPECT_TRUE(a->tags().contains(report));
    EXPECT_EQ(shownTree(), QStringList({"TAGS", "report"}));
}

TEST_F(TagsControllerTest, ASearchKeepsMatchingTagsAndTheirBundlesUntilItIsCleared)
{
    CVItem* a = makeItem(QStringLiteral("a.txt"));
    makeTag(QStringLiteral("Holiday"), {a});
    makeTag(QStringLiteral("work"), {a});
    CVTagBundle* places = makeBundle(QStringLiteral("Places"));
    makeTag(QStringLiteral("Paris"), {a}, places);
    settle();

    controller->toggleSearch(nullptr);
    EXPECT_TRUE(controller->searchVisible());
    // The bar slides down between header and outline, which gives way.
    EXPECT_TRUE(test::runUntil([this] { return outline()->geometry().y() == 22 + 28; }, 30000));
    controller->searchField()->setStringValue(QStringLiteral("OLI"));
    controller->searchTags(controller->searchField());
    EXPECT_EQ(shownTree(), QStringList({"TAGS", "Holiday"}));
    // Hiding the bar empties the field and brings the whole tree back.
    controller->toggleSearch(nullptr);
    EXPECT_FALSE(controller->searchVisible());
    EXPECT_TRUE(controller->searchString().isEmpty());
    EXPECT_TRUE(test::runUntil([this] { return outline()->geometry().y() == 22; }, 30000));
    EXPECT_EQ(shownTree(), QStringList({"PLACES", "Paris", "TAGS", "Holiday", "work"}));
}

TEST_F(TagsControllerTest, TheSelectionIsSavedAnnouncedAndFollowsTheModel)
{
    CVItem* a = makeItem(QStringLiteral("a.txt"));
    CVItem* b = makeItem(QStringLiteral("b.txt"));
    CVTag* red = makeTag(QStringLiteral("red"), {a});
    settle();
    shownTree();
    int announced = 0;
    NotificationCenter::defaultCenter().addObserver(this, CVTagsController::CVSelectedGroupsDidChangeNotification, nullptr,
                                                    [&announced](const Notification&) { ++announced; });
    select(red);
    EXPECT_EQ(controller->selectedGroups(), QList<CVGroup*>({red}));
    EXPECT_EQ(announced, 1);
    const QList<ManagedObject*> saved = library->selectedGroups();
    EXPECT_EQ(saved, QList<ManagedObject*>({red}));
    // The same selection again says nothing; a bundle cannot be selected.
    controller->setSelectedGroups({red});
    EXPECT_EQ(announced, 1);
    EXPECT_FALSE(controller->canSelectGroup(unfiled()));

    // A tag that gains its first item appears once the change has been announced.
    CVTag* blue = makeTag(QStringLiteral("blue"), {});
    context()->processPendingChanges();
    EXPECT_EQ(shownTree(), QStringList({"TAGS", "red"}));
    blue->addItemsObject(b);
    test::runUntil([this] { return shownTree().contains(QStringLiteral("blue")); });
    EXPECT_EQ(shownTree(), QStringList({"TAGS", "blue", "red"}));
    EXPECT_EQ(controller->selectedGroups(), QList<CVGroup*>({red}));

    // A tag whose only item goes to the trash leaves the list, unless trash items count.
    manager.saveLibrary();
    ASSERT_TRUE(b->moveToFolder(library->trashFolder()));
    test::runUntil([this] { return !shownTree().contains(QStringLiteral("blue")); });
    EXPECT_FALSE(shownTree().contains(QStringLiteral("blue")));
    EXPECT_TRUE(shownTree().contains(QStringLiteral("red")));
    UserDefaults::standardUserDefaults().setBool(true, CVTagsController::CVShowTrashTagsKey);
    EXPECT_TRUE(shownTree().contains(QStringLiteral("blue")));
    NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(TagsControllerTest, TheLibraryWindowShowsTheTagsListAndItsCommandsSeeItsSelection)
{
    CVItem* a = makeItem(QStringLiteral("a.txt"));
    CVTag* red = makeTag(QStringLiteral("red"), {a});
    unfiled()->setValueForKey(true, QStringLiteral("isExpanded"));
    settle();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setInteger(1, CVLibraryController::CVVisibleSourceKey);
    auto libraryWindow = std::make_unique<CVLibraryController>();
    libraryWindow->showWindow(nullptr);
    CVTagsController* tags = libraryWindow->tagsController();
    ASSERT_TRUE(tags);
    EXPECT_FALSE(libraryWindow->groupsListVisible());
    EXPECT_TRUE(tags->view()->isVisible());
    // Nothing saved that the list shows: it opens on the library group.
    EXPECT_EQ(tags->selectedGroup(), library->libraryGroup());
    tags->selectGroup(red);
    EXPECT_EQ(libraryWindow->sourceController()->selectedGroups(), QList<CVGroup*>({red}));
    EXPECT_EQ(library->selectedGroups(), QList<ManagedObject*>({red}));
    // The window's New Tag Bundle command reaches the list.
    EXPECT_TRUE(libraryWindow->validateAction(QStringLiteral("addTagBundle:")));
    const qsizetype bundles = library->tagBundles().size();
    libraryWindow->addTagBundle(nullptr);
    EXPECT_EQ(library->tagBundles().size(), bundles + 1);
    EXPECT_EQ(tags->tagBundles().size(), 2);
    // Under the tags list the add button makes a tag bundle too, not a group; under the groups list it
    // offers the groups' menu again.
    Button* add = libraryWindow->addGroupButton();
    EXPECT_EQ(add->menu(), nullptr);
    add->performClick(nullptr);
    EXPECT_EQ(library->tagBundles().size(), bundles + 2);
    EXPECT_FALSE(libraryWindow->groupsListVisible());
    libraryWindow->showGroups(nullptr);
    EXPECT_EQ(add->menu(), libraryWindow->addButtonMenu());
    EXPECT_EQ(add->action(), QStringLiteral("addGroup:"));
    libraryWindow->close();
    libraryWindow.reset();
    defaults.removeObjectForKey(CVLibraryController::CVVisibleSourceKey);
    defaults.removeObjectForKey(SplitView::autosaveKeyForName(CVLibraryController::CVLibrarySplitViewAutosaveName));
}

TEST_F(TagsControllerTest, ALabelIsRemovedOnlyOnceTheQuestionIsAnswered)
{
    auto* label = dynamic_cast<CVGroup*>(context()->insertNewObjectForEntityForName(QStringLiteral("Label")));
    ASSERT_TRUE(label);
    label->setName(QStringLiteral("Urgent"));
    settle();
    ASSERT_TRUE(label->canRemove());
    UserDefaults::standardUserDefaults().setBool(true, CVTagsController::CVConfirmLabelDeleteKey);
    presenter.answers = {CVAlertPresenter::FirstButtonReturn + 1};
    controller->removeGroup(label);
    ASSERT_EQ(presenter.alerts.size(), 1);
    EXPECT_EQ(presenter.alerts.first().messageText, QStringLiteral("Are you sure you want to remove this label?"));
    EXPECT_FALSE(label->isDeleted());
    controller->removeGroup(label);
    EXPECT_TRUE(label->isDeleted());
}

TEST_F(TagsControllerTest, TheLibraryClosesUnderAWindowWhoseTagsListHasATagSelected)
{
    CVItem* a = makeItem(QStringLiteral("a.txt"));
    CVTag* red = makeTag(QStringLiteral("red"), {a});
    unfiled()->setValueForKey(true, QStringLiteral("isExpanded"));
    settle();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setInteger(1, CVLibraryController::CVVisibleSourceKey);
    auto libraryWindow = std::make_unique<CVLibraryController>();
    libraryWindow->showWindow(nullptr);
    libraryWindow->tagsController()->selectGroup(red);
    ASSERT_EQ(libraryWindow->sourceController()->selectedGroups(), QList<CVGroup*>({red}));
    // The groups list shown again, the tags list hidden behind it keeps its tag.
    libraryWindow->showGroups(nullptr);
    libraryWindow->groupsController()->selectGroup(library->libraryGroup());
    settle();
    // The tags tree lets go of the bundles as the library's objects go away, which moves its selection:
    // the window must not show the items of groups that are being destroyed.
    manager.saveAndCloseLibrary();
    EXPECT_FALSE(manager.library());
    libraryWindow->close();
    libraryWindow.reset();
    defaults.removeObjectForKey(CVLibraryController::CVVisibleSourceKey);
    defaults.removeObjectForKey(SplitView::autosaveKeyForName(CVLibraryController::CVLibrarySplitViewAutosaveName));
}
