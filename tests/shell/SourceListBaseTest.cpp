/*
 * Drives the removal, trash and selection rules of the source list base, partly through the
 * fixture's groups list and partly through a bare list that records its callbacks. Questions go to
 * a presenter that takes its replies from a prepared queue and keeps each alert, so a test sets
 * the confirm settings and the answers before it calls a removal, then reads the alerts and the
 * state of the model. The settings and the notification center are shared by the whole process,
 * which is why the tests clear or unregister what they put there.
 */
#include "tests/shell/GroupsListFixture.h"

#include "model/CVTag.h"
#include "platform/core/NotificationCenter.h"
#include "platform/data/FileManager.h"
#include "platform/data/FileManagerDelegate.h"
#include "platform/ui/menu/MenuItem.h"
#include "shell/CVLibraryItemsController.h"
#include "shell/CVSourceController.h"

using namespace groups_list;

namespace {

// A list with no outline of its own, recording the hooks the base calls.
class RecordingList : public CVSourceController {
public:
    using CVSourceController::CVSourceController;
    void reload() override { calls << QStringLiteral("reload"); }
    void selectGroup(CVGroup* group) override { calls << QStringLiteral("select ") + (group ? group->name() : QStringLiteral("none")); }
    void removeTagsAnimationDidEnd(const QList<CVGroup*>& tags) override { endedTags << tags; }
    // Both callbacks add to endedTags but only this one adds to codes, so comparing the two lists
    // shows which removals went through a question.
    void removeTagsAlertDidEnd(int code, const QList<CVGroup*>& tags) override
    {
        codes << code;
        endedTags << tags;
    }
    QStringList calls;
    // One entry per callback, holding the tags it was given.
    QList<QList<CVGroup*>> endedTags;
    QList<int> codes;
};

// Refuses every removal, as a file system that keeps a directory would.
class RefusingRemovals : public FileManagerDelegate {
public:
    // False vetoes the removal before the file system is touched, which gives a failure that does
    // not depend on directory permissions.
    bool shouldRemoveItem(FileManager&, const QString&) override { return false; }
};

class SourceListBaseTest : public GroupsListFixture {
protected:
    void SetUp() override
    {
        // Cleared before the fixture sets up, so that no value left by an earlier test is there
        // when its objects are created.
        clearOwnSettings();
        GroupsListFixture::SetUp();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the fixture's objects go first, then the settings.
        GroupsListFixture::TearDown();
        clearOwnSettings();
    }
    // Covers the tag and label settings only. Tests that depend on the group or folder setting
    // choose it through setConfirm.
    static void clearOwnSettings()
    {
        for (const QString& key : {CVSourceController::CVConfirmTagDeleteKey, CVSourceController::CVConfirmLabelDeleteKey})
            UserDefaults::standardUserDefaults().removeObjectForKey(key);
    }
    static void setConfirm(bool group, bool folder)
    {
        UserDefaults::standardUserDefaults().setBool(group, CVSourceController::CVConfirmGroupDeleteKey);
        UserDefaults::standardUserDefaults().setBool(folder, CVSourceController::CVConfirmFolderDeleteKey);
    }
    // The main texts of the alerts in the order they were shown, so one comparison checks both
    // wording and sequence.
    QStringList messages() const
    {
        QStringList texts;
        for (const CVAlertPresenter::Alert& alert : presenter.alerts)
            texts << alert.messageText;
        return texts;
    }
    // Gets the folder into the trash by the ordinary removal, with the question turned off so that
    // no prepared answer is used up. It leaves both the group and the folder setting off, so a
    // test that needs either one on has to set it afterwards.
    CVFolder* folderInTrash(const QString& name)
    {
        setConfirm(false, false);
        CVFolder* folder = makeFolder(name);
        EXPECT_TRUE(controller->removeGroup(folder));
        EXPECT_EQ(folder->parent(), static_cast<CVFolder*>(library->trashFolder()));
        return folder;
    }
};

// Which removals ask: plain groups only with items and the setting on; an item-type group never, and it
// is only hidden, with the change announced.
TEST_F(SourceListBaseTest, GroupRemovalsAskOnlyWhereTheKindAndTheSettingsSay)
{
    struct Case {
        const char* name;
        bool confirm;
        bool withItems;
        bool asks;
    };
    const Case cases[] = {
        {"empty, setting on", true, false, false},
        {"with items, setting on", true, true, true},
        {"with items, setting off", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Alerts pile up in the presenter, so they are cleared each round for the count below to
        // belong to this case alone.
        presenter.alerts.clear();
        setConfirm(c.confirm, false);
        CVItemGroup* group = makeGroup(QString::fromLatin1(c.name));
        if (c.withItems)
            group->addItemsObject(makeItem(CVDocumentItemType, QString::fromLatin1(c.name) + QStringLiteral(".pdf")));
        // Assigned anew each round: a case that does not ask leaves its answer in the queue, and
        // it must not carry over to the next.
        presenter.answers = {CVSourceController::CVRemoveButtonCode};
        EXPECT_TRUE(controller->removeGroup(group));
        // Only the second case, a group with items and the setting on, gives one alert; the other
        // two give none. All three groups are deleted.
        EXPECT_EQ(presenter.alerts.size(), c.asks ? 1 : 0);
        EXPECT_TRUE(group->isDeleted());
    }

    // Hidden, never deleted, never asked about.
    setConfirm(true, true);
    presenter.alerts.clear();
    int announced = 0;
    // Only changes announced for this library are counted.
    NotificationCenter::defaultCenter().addObserver(this, CVLibrary::CVLibraryGroupsDidChangeNotification, library,
                                                    [&](const Notification&) { ++announced; });
    CVItemTypeGroup* notes = itemTypeGroup(CVNoteItemType);
    EXPECT_TRUE(controller->removeGroup(notes));
    // Unregistered as soon as the removal is done, because the block refers to a local counter.
    NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_TRUE(presenter.alerts.isEmpty());
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(notes->hidden());
    EXPECT_FALSE(notes->isDeleted());
    notes->setHidden(false);
}

// A folder outside the trash goes there at once under a name free there when nothing asks; the question
// says whether groups inside go with it; one in the trash always asks and Remove deletes it for good.
TEST_F(SourceListBaseTest, FolderRemovalsMoveToTheTrashOrDeleteForGood)
{
    CVFolder* first = folderInTrash(QStringLiteral("Drafts"));
    EXPECT_TRUE(presenter.alerts.isEmpty());
    // The first folder has left the root, so the same name can be used there again; the clash
    // arises only on the way into the trash.
    CVFolder* second = makeFolder(QStringLiteral("Drafts"));
    EXPECT_TRUE(controller->removeGroup(second));
    EXPECT_TRUE(presenter.alerts.isEmpty());
    EXPECT_EQ(second->parent(), static_cast<CVFolder*>(library->trashFolder()));
    EXPECT_NE(second->name(), first->name()) << "a name free in the trash";
    EXPECT_TRUE(QFileInfo(second->absoluteFilename()).isDir());

    // With the setting on, the question names the groups inside; Cancel keeps the folder where it is.
    setConfirm(false, true);
    CVFolder* holding = makeFolder(QStringLiteral("Holding"));
    holding->addGroupsObject(makeGroup(QStringLiteral("Inner")));
    // Answer codes count up from the first button. Remove is first and Cancel second, so the code
    // for Remove plus one means Cancel.
    presenter.answers = {CVSourceController::CVRemoveButtonCode + 1};
    EXPECT_FALSE(controller->removeGroup(holding));
    ASSERT_EQ(presenter.alerts.size(), 1);
    EXPECT_EQ(presenter.alerts.last().informativeText,
              QStringLiteral("The folder and its contents will be moved to the Trash. All groups inside the folder will be deleted "
                             "immediately. This cannot be undone."));
    EXPECT_EQ(presenter.alerts.last().buttons, (QStringList{QStringLiteral("Remove"), QStringLiteral("Cancel")}));
    // A cancelled removal returns false and leaves the folder under the root.
    EXPECT_EQ(holding->parent(), library->rootFolder());

    // In the trash, the question comes whatever the setting; Cancel keeps, Remove deletes the directory,
    // the folder and the items of the folder and its subfolders.
    setConfirm(false, false);
    CVItem* kept = makeItem(CVDocumentItemType, QStringLiteral("kept.pdf"));
    ASSERT_TRUE(kept->moveToFolder(first));
    // Read while the folder still exists, since the path is needed after the folder has been
    // deleted.
    const QString directory = first->absoluteFilename();
    presenter.alerts.clear();
    // One answer for each of the two removals below: the first is cancelled, the second confirmed.
    presenter.answers = {CVSourceController::CVRemoveButtonCode + 1, CVSourceController::CVRemoveButtonCode};
    EXPECT_FALSE(controller->removeGroup(first));
    EXPECT_FALSE(first->isDeleted());
    EXPECT_TRUE(QFileInfo(directory).isDir());
    EXPECT_TRUE(controller->removeGroup(first));
    // Both attempts ask the same question even though the folder setting is off.
    EXPECT_EQ(messages(), QStringList(2, QStringLiteral("Are you sure you want to remove this folder?")));
    EXPECT_EQ(presenter.alerts.last().informativeText,
              QStringLiteral("The folder and its contents will be permanently deleted. This cannot be undone."));
    EXPECT_TRUE(first->isDeleted());
    EXPECT_TRUE(kept->isDeleted());
    EXPECT_FALSE(QFileInfo::exists(directory));
    save();
}

// A directory in the trash that cannot be deleted: the error is shown and nothing changes.
TEST_F(SourceListBaseTest, ATrashedFolderWhoseDirectoryStaysIsKeptWithItsItems)
{
    CVFolder* folder = folderInTrash(QStringLiteral("Stubborn"));
    CVItem* item = makeItem(CVDocumentItemType, QStringLiteral("stubborn.pdf"));
    ASSERT_TRUE(item->moveToFolder(folder));
    RefusingRemovals refusing;
    FileManager& files = FileManager::defaultManager();
    FileManagerDelegate* previous = files.delegate();
    // The file manager is shared, so the refusing delegate is in place just for the one call and
    // the previous one is put back before anything is checked. Left in place, it would be a
    // pointer to a local object that is gone when the test ends.
    files.setDelegate(&refusing);
    presenter.alerts.clear();
    presenter.answers = {CVSourceController::CVRemoveButtonCode};
    const bool removed = controller->removeGroup(folder);
    files.setDelegate(previous);
    EXPECT_FALSE(removed);
    // The user agreed to the removal, so the question comes first and the error second.
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("Are you sure you want to remove this folder?"),
                                       QStringLiteral("The folder could not be deleted from the file system.")}));
    EXPECT_FALSE(presenter.alerts.last().informativeText.isEmpty());
    EXPECT_FALSE(folder->isDeleted());
    EXPECT_FALSE(item->isDeleted());
    // The item must still be in the folder: had the items been deleted before the directory, a
    // refusal would have lost them.
    EXPECT_EQ(item->folder(), folder);
    EXPECT_TRUE(QFileInfo(folder->absoluteFilename()).isDir());
}

// Tags are never deleted by the base: both paths end in the list's callbacks with the one tag.
TEST_F(SourceListBaseTest, ATagsRemovalEndsInTheListsCallbacks)
{
    RecordingList list(library);
    CVTag* tag = CVTag::tagWithName(QStringLiteral("Errand"), context());
    ASSERT_TRUE(tag);
    ASSERT_TRUE(tag->canRemove());
    UserDefaults::standardUserDefaults().setBool(false, CVSourceController::CVConfirmTagDeleteKey);
    // With the setting off there is no question and the removal returns true, although the tag
    // itself is left for the list to deal with.
    EXPECT_TRUE(list.removeGroup(tag));
    EXPECT_TRUE(presenter.alerts.isEmpty());
    UserDefaults::standardUserDefaults().setBool(true, CVSourceController::CVConfirmTagDeleteKey);
    presenter.answers = {CVSourceController::CVRemoveButtonCode + 1};
    // Cancel makes the call return false, but the list is still told, with the code of the button
    // pressed.
    EXPECT_FALSE(list.removeGroup(tag));
    ASSERT_EQ(presenter.alerts.size(), 1);
    EXPECT_EQ(presenter.alerts.first().messageText, QStringLiteral("Are you sure you want to remove this tag?"));
    EXPECT_EQ(presenter.alerts.first().informativeText, QStringLiteral("Items with the tag will remain in the library."));
    // Two callbacks with the same tag but a single code: the first removal ended without an alert,
    // the second through one.
    EXPECT_EQ(list.endedTags, (QList<QList<CVGroup*>>{{tag}, {tag}}));
    EXPECT_EQ(list.codes, QList<int>{CVSourceController::CVRemoveButtonCode + 1});
    EXPECT_FALSE(tag->isDeleted());
}

// Emptying the trash always asks; Cancel keeps everything, Empty deletes the trashed items and folders and
// closes their tabs. The command is off while the trash holds nothing.
TEST_F(SourceListBaseTest, EmptyingTheTrashAlwaysAsks)
{
    CVLibraryItemsController items;
    // The controller needs the items controller to reach the open tabs. That object is local to
    // this test, so it is detached again at the end.
    controller->setLibraryItemsController(&items);
    items.tabView();
    EXPECT_FALSE(controller->canEmptyTrash());
    CVFolder* folder = folderInTrash(QStringLiteral("Old"));
    CVItem* item = makeItem(CVDocumentItemType, QStringLiteral("old.pdf"));
    ASSERT_TRUE(item->moveToFolder(folder));
    CVItem* loose = makeItem(CVDocumentItemType, QStringLiteral("loose.pdf"));
    // One item lies inside a trashed folder and one directly in the trash, so emptying has to
    // reach both levels.
    ASSERT_TRUE(loose->moveToFolder(library->trashFolder()));
    items.showTabForItem(loose, true);
    EXPECT_TRUE(controller->canEmptyTrash());
    MenuItem command(QStringLiteral("Empty Trash"), QStringLiteral("emptyTrash:"));
    EXPECT_TRUE(controller->validateMenuItem(&command));

    presenter.alerts.clear();
    presenter.answers = {CVSourceController::CVRemoveButtonCode + 1, CVSourceController::CVRemoveButtonCode};
    controller->emptyTrash(nullptr);
    EXPECT_FALSE(folder->isDeleted());
    // Two tabs are the loose item's and one other. Cancel closes neither; after Empty just the
    // other one is left.
    EXPECT_EQ(items.tabView()->numberOfTabs(), 2);
    controller->emptyTrash(nullptr);
    // Both calls asked, although folderInTrash had turned the folder setting off.
    ASSERT_EQ(presenter.alerts.size(), 2);
    EXPECT_EQ(presenter.alerts.last().messageText, QStringLiteral("Are you sure you want to empty the trash?"));
    EXPECT_EQ(presenter.alerts.last().informativeText, QStringLiteral("All files and folders in the trash will be deleted. This cannot be undone."));
    EXPECT_EQ(presenter.alerts.last().buttons, (QStringList{QStringLiteral("Empty"), QStringLiteral("Cancel")}));
    EXPECT_TRUE(folder->isDeleted());
    EXPECT_TRUE(item->isDeleted());
    EXPECT_TRUE(loose->isDeleted());
    EXPECT_EQ(items.tabView()->numberOfTabs(), 1) << "the trashed item's tab closed";
    EXPECT_FALSE(controller->canEmptyTrash());
    EXPECT_FALSE(controller->validateMenuItem(&command));
    controller->setLibraryItemsController(nullptr);
    save();
}

// The selection: equal lists change nothing; the first group decides setSelectedGroup; none empties,
// saves and announces with no object; several groups are kept in order and removed together.
TEST_F(SourceListBaseTest, TheSelectionIsSavedAndAnnouncedOnlyWhenItChanges)
{
    RecordingList list(library);
    CVItemGroup* a = makeGroup(QStringLiteral("A"));
    CVItemGroup* b = makeGroup(QStringLiteral("B"));
    QList<Object*> objects;
    int posted = 0;
    NotificationCenter::defaultCenter().addObserver(this, CVSourceController::CVSelectedGroupsDidChangeNotification, nullptr,
                                                    [&](const Notification& n) {
                                                        // Registered without a particular sender object, the
                                                        // block hears every selection change, so it counts
                                                        // only those that carry no object or one of the two
                                                        // groups made here.
                                                        if (n.object == nullptr || n.object == a || n.object == b) {
                                                            ++posted;
                                                            objects << n.object;
                                                        }
                                                    });
    int observed = 0;
    FunctionObserver first(&list, QStringLiteral("selectedGroup"), ObservingOptions{},
                           [&](const QString&, Object*, const KeyValueChange&) { ++observed; });

    list.setSelectedGroups({a, b});
    EXPECT_EQ(list.selectedGroups(), (QList<CVGroup*>{a, b}));
    EXPECT_EQ(list.selectedGroup(), a);
    EXPECT_EQ(library->selectedGroups(), (QList<ManagedObject*>{a, b})) << "saved in order";
    EXPECT_EQ(observed, 1);
    list.setSelectedGroups({a, b});
    // The group is already the first of the selection, so this changes nothing, and the second
    // group stays selected too.
    list.setSelectedGroup(a);
    EXPECT_EQ(posted, 1) << "equal selections post nothing";
    EXPECT_EQ(list.selectedGroups().size(), 2);
    EXPECT_FALSE(list.canCopyGroupLink()) << "a link names one group";

    list.setSelectedGroup(nullptr);
    EXPECT_TRUE(list.selectedGroups().isEmpty());
    EXPECT_TRUE(library->selectedGroups().isEmpty());
    list.setSelectedGroup(nullptr);
    // One post for the pair and one for each of the two calls with no group. The empty list that
    // follows equals the current selection and adds none.
    EXPECT_EQ(posted, 3) << "none posts even when nothing was selected";
    // Skips the entry posted for the pair; the two after it carry no object.
    EXPECT_EQ(objects.mid(1), (QList<Object*>{nullptr, nullptr}));
    list.setSelectedGroups({});
    EXPECT_EQ(posted, 3);
    NotificationCenter::defaultCenter().removeObserver(this);

    // Several rows selected in the groups list select their groups in order; Remove removes them all.
    outline()->setAllowsMultipleSelection(true);
    // Needs multiple selection, which is turned on just for this step. Turning it off again leaves
    // both groups selected in the controller, as the removal below shows.
    outline()->selectRowIndexes({outline()->rowForItem(fromObject(a)), outline()->rowForItem(fromObject(b))});
    EXPECT_EQ(controller->selectedGroups(), (QList<CVGroup*>{a, b}));
    outline()->setAllowsMultipleSelection(false);
    setConfirm(false, false);
    controller->remove(nullptr);
    EXPECT_TRUE(a->isDeleted());
    EXPECT_TRUE(b->isDeleted());
    // With every selected group gone, the selection falls back to the library group.
    EXPECT_EQ(controller->selectedGroup(), static_cast<CVGroup*>(library->libraryGroup()));
}

} // namespace
