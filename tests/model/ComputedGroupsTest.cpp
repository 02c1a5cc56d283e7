/*
 * Runs the groups whose members a library works out for itself (by item type, rating, lack of
 * tags, smart rules and system tag bundles) against a library loaded from a temporary folder,
 * together with the pasteboard and import code that moves groups and items about. Most tests
 * follow one path: change objects in the main context, save, wait until the groups' operation
 * queues are empty, then look at the memberships those checks applied. The manager, the
 * notification center and the replaceable services are shared by the whole process, so whatever a
 * test registers there has to be taken back before its locals go. Waiting is part of the contract:
 * right after a save the memberships are still the old ones.
 */
#include "model/CVFileChangeService.h"
#include "model/CVFolder.h"
#include "model/CVImportGroup.h"
#include "model/CVImportService.h"
#include "model/CVRootFolder.h"
#include "model/CVGroupPasteboard.h"
#include "model/CVItem.h"
#include "model/CVItemFetchOperation.h"
#include "model/CVTagBundle.h"
#include "util/StringExtensions.h"
#include "model/CVItemTypeGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVItemGroup.h"
#include "model/CVRatingGroup.h"
#include "model/CVSmartGroup.h"
#include "model/CVSmartGroupEvaluationService.h"
#include "model/CVSmartGroupUpdateOperation.h"
#include "platform/store/FetchRequest.h"
#include "model/CVSystemTagBundle.h"
#include "model/CVTag.h"
#include "model/CVTrashFolder.h"
#include "model/CVUntaggedGroup.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/OperationQueue.h"
#include "platform/core/Timer.h"
#include "platform/core/UndoManager.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/SqliteDatabase.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/support/StandardErrorCapture.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <QFileInfo>
#include <QSet>

#include <functional>
#include <mutex>

namespace {

// A library loaded by the process's manager, whose computed groups check in the background.
class ComputedGroupsTest : public ::testing::Test {
protected:
    // The presenter and terminator go in before the load, so whatever the load asks of them
    // reaches the test's own objects. The load starts background checks as well, and settling here
    // gives each test idle queues to begin with.
    void SetUp() override
    {
        manager.setAlertPresenter(&presenter);
        manager.setApplicationTerminator(&terminator);
        ASSERT_TRUE(manager.loadLibraryAtPath(test::makeTemporaryFolder() + QStringLiteral("/Groups/Groups.cvlibrary")));
        library = manager.library();
        ASSERT_TRUE(library);
        settle();
    }
    // The order matters: the library is closed while the presenter and terminator are still in
    // place, then both are unhooked because they are members of this object and the manager
    // outlives it, and the folder is deleted last, when no store in it is open.
    void TearDown() override
    {
        manager.saveAndCloseLibrary();
        manager.setAlertPresenter(nullptr);
        manager.setApplicationTerminator(nullptr);
        QDir(manager.librariesPath()).removeRecursively();
    }

    platform::ManagedObjectContext* context() { return manager.managedObjectContext(); }

    // Makes an item in the main context and puts it in the library group, without saving. Notes
    // have an entity of their own; the other types share Item and differ by itemType alone. A
    // rating of 0 is what the tests treat as unrated.
    CVItem* newItem(int itemType, double rating = 0)
    {
        auto* item = dynamic_cast<CVItem*>(context()->insertNewObjectForEntityForName(
            itemType == CVNoteItemType ? QStringLiteral("Note") : QStringLiteral("Item")));
        item->setItemType(itemType);
        item->setRating(rating);
        library->libraryGroup()->addItemsObject(item);
        return item;
    }

    // Saves, then lets the background checks that follow the save reach the main thread.
    void saveAndSettle()
    {
        // A failed ASSERT in a helper returns from the helper and not from the test, so after a
        // failed save the test still runs on and its later expectations fail too.
        ASSERT_TRUE(manager.saveLibrary());
        settle();
    }
    // Polls until none of the computed groups has an operation queued or running. The condition
    // gives up at the first busy queue and is asked again on the next round; a group that has made
    // no queue yet counts as idle.
    void settle()
    {
        ASSERT_TRUE(test::runUntil([&] {
            for (CVItemTypeGroup* group : typeGroups())
                if (group->operationQueue() && group->operationQueue()->operationCount() > 0)
                    return false;
            for (CVRatingGroup* group : library->ratingGroups())
                if (group->operationQueue() && group->operationQueue()->operationCount() > 0)
                    return false;
            for (CVTagBundle* bundle : library->tagBundles())
                if (auto* system = dynamic_cast<CVSystemTagBundle*>(bundle))
                    if (system->operationQueue() && system->operationQueue()->operationCount() > 0)
                        return false;
            // Smart groups are fetched anew at each poll, so those a test has just inserted are
            // waited for without being registered anywhere. This reads the store on the main
            // thread, which is why a test that takes a table away has to wait in another way.
            for (platform::ManagedObject* object : context()->executeFetchRequest(platform::FetchRequest(QStringLiteral("SmartGroup"))))
                if (auto* smart = dynamic_cast<CVSmartGroup*>(object))
                    if (smart->operationQueue() && smart->operationQueue()->operationCount() > 0)
                        return false;
            CVUntaggedGroup* untagged = library->untaggedGroup();
            return !untagged->operationQueue() || untagged->operationQueue()->operationCount() == 0;
        }));
    }
    QList<CVItemTypeGroup*> typeGroups()
    {
        return {library->notesGroup(), library->documentsGroup(), library->imagesGroup(), library->soundsGroup(),
                library->moviesGroup(), library->bookmarksGroup(), library->webPagesGroup()};
    }
    // Compares doubles for equality, which works because the ratings asked for are small whole
    // numbers and those are held exactly. The answer is null when no group has the rating, and
    // most callers use it unchecked, so ask for a rating that has a group.
    CVRatingGroup* ratingGroup(double rating)
    {
        for (CVRatingGroup* group : library->ratingGroups())
            if (group->rating() == rating)
                return group;
        return nullptr;
    }

    // The process-wide manager, so an open library would carry over into the next test if TearDown
    // did not close it.
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter presenter;
    RecordingTerminator terminator;
    // Borrowed from the manager and good until the library is closed; a test that closes it early
    // must not touch this afterwards.
    CVLibrary* library = nullptr;
};

} // namespace

TEST_F(ComputedGroupsTest, ANewItemJoinsItsComputedGroupsOnlyAfterTheSaveAndTheCheckThatFollows)
{
    CVItem* document = newItem(CVDocumentItemType);
    // Hands the pending changes to their observers without saving. That is enough for the group to
    // note the item as one to check, but membership waits for the save, as the next two
    // expectations show.
    context()->processPendingChanges();
    EXPECT_FALSE(library->documentsGroup()->items().contains(document));
    EXPECT_TRUE(library->documentsGroup()->itemsToCheck().contains(document));
    saveAndSettle();
    EXPECT_TRUE(library->documentsGroup()->items().contains(document));
    EXPECT_TRUE(ratingGroup(0)->items().contains(document)) << "Unrated";
    EXPECT_TRUE(library->untaggedGroup()->items().contains(document));
    EXPECT_FALSE(library->imagesGroup()->items().contains(document));
}

TEST_F(ComputedGroupsTest, ChangesOfTypeRatingAndTagsMoveTheItemAfterTheCheck)
{
    CVItem* item = newItem(CVDocumentItemType);
    saveAndSettle();

    // One save carries three changes, each watched by a different kind of group: document to
    // image, rating 0 to 3, and no tag to one tag. Both sides are checked below, since joining the
    // new group and leaving the old one are separate results.
    item->setItemType(CVImageItemType);
    item->setRating(3);
    CVTag* tag = CVTag::tagWithName(QStringLiteral("Work"), context());
    tag->addItemsObject(item);
    saveAndSettle();
    EXPECT_FALSE(library->documentsGroup()->items().contains(item));
    EXPECT_TRUE(library->imagesGroup()->items().contains(item));
    EXPECT_FALSE(ratingGroup(0)->items().contains(item));
    EXPECT_TRUE(ratingGroup(3)->items().contains(item));
    EXPECT_FALSE(library->untaggedGroup()->items().contains(item));

    // The last tag goes: untagged again; a change of name alone checks nothing.
    tag->removeItemsObject(item);
    saveAndSettle();
    EXPECT_TRUE(library->untaggedGroup()->items().contains(item));
    // The value comes first and the key second in this call, so this sets the name to "renamed".
    // No save follows: it is enough that the groups have noted nothing to check.
    item->setValueForKey(QStringLiteral("renamed"), QStringLiteral("name"));
    context()->processPendingChanges();
    EXPECT_TRUE(library->untaggedGroup()->itemsToCheck().isEmpty());
    EXPECT_TRUE(ratingGroup(3)->itemsToCheck().isEmpty());
    EXPECT_TRUE(library->imagesGroup()->itemsToCheck().isEmpty());
}

TEST_F(ComputedGroupsTest, ACheckOfMoreItemsThanOneHandOverTakesIsAppliedWhole)
{
    // More than two slices of results, of both kinds: every item joins its new groups and leaves its old.
    const int count = int(CVItemFetchOperation::ResultSliceSize) * 2 + 7;
    // The count is twice the slice size plus 7, so the results need a third, partly filled slice.
    // Were the slice size 100, there would be 207 items.
    QList<CVItem*> items;
    for (int i = 0; i < count; ++i)
        items << newItem(CVDocumentItemType, 1);
    saveAndSettle();
    ASSERT_EQ(library->documentsGroup()->countOfItems(), count);
    // Every second item changes, so additions and removals both run past one slice and members
    // that stay are mixed with members that go.
    for (int i = 0; i < count; i += 2) {
        items[i]->setItemType(CVImageItemType);
        items[i]->setRating(4);
    }
    saveAndSettle();
    // Rounded up because index 0 moves and the count is odd. With 207 items the indexes 0, 2 up to
    // 206 move, which makes 104, and 103 stay documents with rating 1.
    const int moved = (count + 1) / 2;
    EXPECT_EQ(library->imagesGroup()->countOfItems(), moved);
    EXPECT_EQ(library->documentsGroup()->countOfItems(), count - moved);
    EXPECT_EQ(ratingGroup(4)->countOfItems(), moved);
    EXPECT_EQ(ratingGroup(1)->countOfItems(), count - moved);
    // No item was ever tagged, so each must still be untagged after the type and rating changes.
    // The list is taken once because the lookup below goes through it for every item.
    const QList<CVItem*> untagged = library->untaggedGroup()->items();
    EXPECT_TRUE(std::all_of(items.begin(), items.end(), [&](CVItem* item) { return untagged.contains(item); }));
}

TEST_F(ComputedGroupsTest, AValueChangedAndChangedBackBeforeTheSaveChecksNothing)
{
    CVItem* item = newItem(CVDocumentItemType, 2);
    CVTag* tag = CVTag::tagWithName(QStringLiteral("Kept"), context());
    tag->addItemsObject(item);
    saveAndSettle();
    // Type, rating and tags each leave their saved value and return to it before the changes are
    // processed. The tag set ends as it began, with Kept alone, although a new tag was made on the
    // way, so what counts is the net change and not the number of setter calls.
    item->setItemType(CVImageItemType);
    item->setItemType(CVDocumentItemType);
    item->setRating(5);
    item->setRating(2);
    CVTag* other = CVTag::tagWithName(QStringLiteral("Passing"), context());
    other->addItemsObject(item);
    other->removeItemsObject(item);
    context()->processPendingChanges();
    EXPECT_FALSE(library->documentsGroup()->itemsToCheck().contains(item));
    EXPECT_FALSE(ratingGroup(2)->itemsToCheck().contains(item));
    EXPECT_FALSE(library->untaggedGroup()->itemsToCheck().contains(item));
    // A real change of each key is noticed.
    item->setItemType(CVImageItemType);
    // Rating 2 to 3 is a lasting change this time, so the group the item is about to leave has to
    // note it. The same holds for the untagged group below, once the last tag is gone.
    item->setRating(3);
    tag->removeItemsObject(item);
    context()->processPendingChanges();
    EXPECT_TRUE(library->documentsGroup()->itemsToCheck().contains(item));
    EXPECT_TRUE(ratingGroup(2)->itemsToCheck().contains(item));
    EXPECT_TRUE(library->untaggedGroup()->itemsToCheck().contains(item));
}

TEST_F(ComputedGroupsTest, AHiddenItemTypeGroupTellsOfItsVisibilityAndStillFollowsItsItems)
{
    CVItemTypeGroup* movies = library->moviesGroup();
    int told = 0;
    int observer = 0;
    // The address of a local int serves as the observer's identity, and the movies group as the
    // object narrows the notices to that group. The handler writes to locals by reference, so it
    // has to be removed before the test returns.
    platform::NotificationCenter::defaultCenter().addObserver(
        &observer, CVItemTypeGroup::CVItemTypeGroupVisibilityDidChangeNotification, movies,
        [&](const platform::Notification& notification) {
            EXPECT_EQ(notification.object, movies);
            ++told;
        });
    EXPECT_FALSE(movies->hidden());
    movies->setHidden(false);
    EXPECT_EQ(told, 0) << "an unchanged value tells nothing";
    // Setting true twice must tell once: the count goes from 0 to 1 and stays there. The later
    // change to false through the key, and not the setter, brings it to 2, so both ways of setting
    // tell observers.
    movies->setHidden(true);
    movies->setHidden(true);
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(movies->valueForKey(QStringLiteral("hidden")).toBool());

    // The group is hidden at this point, and the item joins it all the same: hiding affects what
    // is shown and not the membership.
    CVItem* movie = newItem(CVMovieItemType);
    saveAndSettle();
    EXPECT_TRUE(movies->items().contains(movie));
    movies->setValueForKey(false, QStringLiteral("hidden"));
    EXPECT_EQ(told, 2);
    platform::NotificationCenter::defaultCenter().removeObserver(&observer);
}

TEST_F(ComputedGroupsTest, AnItemTypeGroupTakesDraggedItemsOfItsTypeFromFoldersAndPdfsBetweenDocumentsAndWebPages)
{
    auto* folder = dynamic_cast<CVFolder*>(context()->insertNewObjectForEntityForName(QStringLiteral("Folder")));
    library->rootFolder()->addFoldersObject(folder);
    // Gives the item back so that calls can be nested; an item made without this wrapper lies in
    // no folder, which is the difference the loose note needs.
    const auto inFolder = [&](CVItem* item) {
        folder->addItemsObject(item);
        return item;
    };
    // Writes a real file in a fresh folder and points the item at it. The content agrees with the
    // extension, a PDF header for .pdf and plain text otherwise, so the rows hold whether the type
    // is told by name or by content.
    const auto withFile = [&](CVItem* item, const QString& name) {
        const QString path = test::makeTemporaryFolder() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name.endsWith(QLatin1String(".pdf")) ? "%PDF-1.4\n" : "plain text\n");
        file.close();
        item->setValueForKey(path, QStringLiteral("absoluteFilename"));
        return item;
    };
    CVItem* filedNote = inFolder(newItem(CVNoteItemType));
    CVItem* looseNote = newItem(CVNoteItemType);
    CVItem* pdfDocument = withFile(inFolder(newItem(CVDocumentItemType)), QStringLiteral("Paper.pdf"));
    CVItem* textDocument = withFile(inFolder(newItem(CVDocumentItemType)), QStringLiteral("Notes.txt"));
    CVItem* image = inFolder(newItem(CVImageItemType));
    struct Row {
        const char* what;
        CVItemTypeGroup* group;
        QList<CVItem*> items;
        int answer;
    };
    // The filed and loose notes differ in nothing but the folder, and the two documents in nothing
    // but their file, so each pair isolates one condition. One refused item turns the whole drag
    // into None, while an empty list, with nothing to refuse, answers Move.
    const Row rows[] = {
        {"a note in a folder onto Notes", library->notesGroup(), {filedNote}, CVGroupPasteboard::Move},
        {"a note in no folder", library->notesGroup(), {looseNote}, CVGroupPasteboard::None},
        {"one unacceptable item refuses all", library->notesGroup(), {filedNote, looseNote}, CVGroupPasteboard::None},
        {"a PDF document onto Web Pages", library->webPagesGroup(), {pdfDocument}, CVGroupPasteboard::Move},
        {"a text document onto Web Pages", library->webPagesGroup(), {textDocument}, CVGroupPasteboard::None},
        {"an image onto Documents", library->documentsGroup(), {image}, CVGroupPasteboard::None},
        {"no items", library->imagesGroup(), {}, CVGroupPasteboard::Move},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.group->dragOperationForItems(row.items), row.answer) << row.what;
}

TEST_F(ComputedGroupsTest, ARatingResultClearsTheUndoStack)
{
    CVItem* item = newItem(CVNoteItemType);
    saveAndSettle();
    platform::UndoManager* undo = context()->undoManager();
    ASSERT_TRUE(undo);
    // The rating change could be undone until its check comes back. Applying the new membership
    // empties the whole stack, so afterwards the rating itself can no longer be undone either.
    item->setRating(5);
    saveAndSettle();
    EXPECT_TRUE(ratingGroup(5)->items().contains(item));
    EXPECT_FALSE(undo->canUndo()) << "the membership is not the user's change to undo";
}

TEST_F(ComputedGroupsTest, ATrashedItemLeavesTheComputedGroupsAndDoesNotComeBackAtTheNextLoad)
{
    CVItem* item = newItem(CVImageItemType, 2);
    saveAndSettle();
    ASSERT_TRUE(library->imagesGroup()->items().contains(item));
    ASSERT_TRUE(ratingGroup(2)->items().contains(item));

    // Trashing is done here in its two parts: the item leaves the library group and its folder
    // becomes the trash. The images group then drops it through the check that follows the save.
    library->libraryGroup()->removeItemsObject(item);
    item->setFolder(library->trashFolder());
    saveAndSettle();
    EXPECT_FALSE(library->imagesGroup()->items().contains(item));
    // Rating and untagged groups lose it as the other groups do (it left every item group).
    for (CVRatingGroup* group : library->ratingGroups())
        group->removeItemsObject(item);
    library->untaggedGroup()->removeItemsObject(item);

    // The load's check of the library group's and the trash's items.
    library->updateGroups();
    settle();
    for (CVRatingGroup* group : library->ratingGroups())
        EXPECT_FALSE(group->items().contains(item));
    EXPECT_FALSE(library->untaggedGroup()->items().contains(item));
    EXPECT_FALSE(library->imagesGroup()->items().contains(item));
}

TEST_F(ComputedGroupsTest, ClosingDuringACheckCancelsItAndAppliesNothing)
{
    CVItem* item = newItem(CVMovieItemType);
    saveAndSettle();
    item->setItemType(CVSoundItemType);
    // Saves without settling on purpose: the wait would let the check finish, and there would be
    // nothing left for the close to cancel.
    ASSERT_TRUE(manager.saveLibrary());
    platform::OperationQueue* queue = library->soundsGroup()->operationQueue();
    ASSERT_TRUE(queue);
    // The checks have not reached the main thread yet: the close cancels them and does not hang.
    ASSERT_TRUE(manager.saveAndCloseLibrary());
    // A closed manager has neither context nor library. TearDown closes once more after this, so
    // closing with nothing open has to be harmless, and the library pointer of this test is stale
    // from here on.
    EXPECT_FALSE(manager.managedObjectContext());
    EXPECT_FALSE(manager.library());
}

TEST_F(ComputedGroupsTest, AnItemIsFoundByItsLibraryFileNameByEqualityOnly)
{
    CVItem* item = newItem(CVDocumentItemType);
    item->setValueForKey(QStringLiteral("report.txt"), QStringLiteral("filename"));
    const QString path = item->libraryAbsoluteFilename();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(library->itemWithLibraryFilename(path), item);
    const QString folderPath = QFileInfo(path).path();
    // Each of these three would find report.txt if the name were matched as a pattern or without
    // regard to case: the star and the question mark as wildcards, the last by its capitals. All
    // must give null, since a file name may itself contain such characters.
    EXPECT_EQ(library->itemWithLibraryFilename(folderPath + QStringLiteral("/*")), nullptr);
    EXPECT_EQ(library->itemWithLibraryFilename(folderPath + QStringLiteral("/report.tx?")), nullptr);
    EXPECT_EQ(library->itemWithLibraryFilename(folderPath + QStringLiteral("/REPORT.txt")), nullptr);
}

TEST_F(ComputedGroupsTest, SystemBundlesTakeTheirGroupsAfterTheSave)
{
    CVItem* item = newItem(CVDocumentItemType);
    CVTag* tag = CVTag::tagWithName(QStringLiteral("Errand"), context());
    tag->addItemsObject(item);
    // A plain group for the other system bundle. Tags belong in the unfiled tags bundle and plain
    // groups in the groups bundle, and the checks below make sure the tag does not turn up in
    // both.
    auto* plain = dynamic_cast<CVItemGroup*>(context()->insertNewObjectForEntityForName(QStringLiteral("ItemGroup")));
    library->addGroupsObject(plain);
    context()->processPendingChanges();
    EXPECT_FALSE(library->unfiledTagsSystemTagBundle()->tags().contains(tag));
    saveAndSettle();
    EXPECT_TRUE(library->unfiledTagsSystemTagBundle()->tags().contains(tag));
    EXPECT_TRUE(library->groupsSystemTagBundle()->tags().contains(plain));
    EXPECT_FALSE(library->groupsSystemTagBundle()->tags().contains(tag));

    // A tag that lost its last item leaves the Tags bundle at the next save.
    tag->removeItemsObject(item);
    saveAndSettle();
    EXPECT_FALSE(library->unfiledTagsSystemTagBundle()->tags().contains(tag));
}

TEST_F(ComputedGroupsTest, ASmartGroupSearchesFileContentsInTheLibraryFolderAndTheLinkedFilesDirectories)
{
    auto* smart = dynamic_cast<CVSmartGroup*>(context()->insertNewObjectForEntityForName(QStringLiteral("SmartGroup")));
    library->addGroupsObject(smart);
    const QString libraryFolder = manager.libraryFolderPath();
    ASSERT_FALSE(libraryFolder.isEmpty());
    EXPECT_EQ(smart->metadataSearchScopes(), QStringList{libraryFolder}) << "no linked files known yet";

    // Replaces the service that knows the linked files' directories with a fixed set. It is a
    // local, so the shared pointer is put back to null as soon as the scopes have been read.
    struct LinkedFiles : CVFileChangeService {
        QSet<QString> directories;
        QSet<QString> aliasFileDirectories() const override { return directories; }
    } linked;
    // The library folder is listed here too, although the smart group adds it by itself. Four
    // entries thus come together and three must remain.
    linked.directories = {QStringLiteral("/srv/Linked"), libraryFolder, QStringLiteral("/home/Shared")};
    CVFileChangeService::setShared(&linked);
    const QStringList scopes = smart->metadataSearchScopes();
    CVFileChangeService::setShared(nullptr);
    // Compared as sets because the directories come out of a hash set in no fixed order. A set
    // would hide a folder listed twice, so the size is checked on its own.
    EXPECT_EQ(QSet<QString>(scopes.begin(), scopes.end()),
              (QSet<QString>{libraryFolder, QStringLiteral("/srv/Linked"), QStringLiteral("/home/Shared")}));
    EXPECT_EQ(scopes.size(), 3) << "each folder once";
}

TEST_F(ComputedGroupsTest, ASmartGroupJudgesSavedItemsAndRecomputesWhollyWhenItsRulesChange)
{
    CVItem* inScope = newItem(CVDocumentItemType);
    CVItem* outside = newItem(CVDocumentItemType);
    auto* scope = dynamic_cast<CVItemGroup*>(context()->insertNewObjectForEntityForName(QStringLiteral("ItemGroup")));
    library->addGroupsObject(scope);
    scope->addItemsObject(inScope);
    auto* smart = dynamic_cast<CVSmartGroup*>(context()->insertNewObjectForEntityForName(QStringLiteral("SmartGroup")));
    library->addGroupsObject(smart);
    ASSERT_TRUE(smart->ruleSet());
    saveAndSettle();
    // An empty scope is the library group: both saved items are members.
    EXPECT_TRUE(smart->items().contains(inScope));
    EXPECT_TRUE(smart->items().contains(outside));

    // A scope naming the plain group (and the smart group itself, which is left out) recomputes wholly.
    for (CVGroup* group : QList<CVGroup*>{scope, smart}) {
        // A scope is stored as one setting object for each group, tied to the rule set. The smart
        // group is named in its own scope on purpose: at this point it holds both items, so if its
        // own members counted as scope, the outside item could keep itself in.
        platform::ManagedObject* setting = context()->insertNewObjectForEntityForName(QStringLiteral("RuleGroupSetting"));
        setting->setValueForKey(platform::fromObject(group), QStringLiteral("group"));
        setting->setValueForKey(platform::fromObject(smart->ruleSet()), QStringLiteral("ruleSet"));
    }
    saveAndSettle();
    EXPECT_TRUE(smart->items().contains(inScope));
    EXPECT_FALSE(smart->items().contains(outside));

    // A saved change of one item re-judges that item only.
    scope->addItemsObject(outside);
    saveAndSettle();
    EXPECT_TRUE(smart->items().contains(outside));
    EXPECT_FALSE(smart->usesRelativeDates());
}

TEST_F(ComputedGroupsTest, GroupsTravelAsPlainPasteboardDataAndDropsAreJudgedByTheirFirstType)
{
    using Pasteboard = CVGroupPasteboard;
    // A bundle is not written as itself: the pasteboard gets the three tags in it, and their names
    // joined by commas as plain text. Both are compared as sets, so the order of the tags is left
    // open.
    auto* bundle = dynamic_cast<CVTagBundle*>(context()->insertNewObjectForEntityForName(QStringLiteral("TagBundle")));
    QList<CVTag*> tags;
    for (const char* name : {"a", "b", "c"}) {
        tags << CVTag::tagWithName(QString::fromLatin1(name), context());
        bundle->addTagsObject(tags.last());
    }
    ASSERT_TRUE(manager.saveLibrary());
    const Pasteboard::Contents written = Pasteboard::writeGroups({bundle});
    EXPECT_EQ(written.types, (QStringList{Pasteboard::CVGroupsPboardType, Pasteboard::StringPboardType})) << "no file promise";
    EXPECT_EQ(written.data.value(Pasteboard::CVGroupsPboardType).toList().size(), 3);
    const QStringList names = written.data.value(Pasteboard::StringPboardType).toString().split(QLatin1Char(','));
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()), (QSet<QString>{"a", "b", "c"}));
    const QList<CVGroup*> read = Pasteboard::groupsFromPasteboard(written);
    EXPECT_EQ(QSet<CVGroup*>(read.begin(), read.end()), (QSet<CVGroup*>{tags[0], tags[1], tags[2]}));
    // The library group alone offers its files as a promise, but together with a tag it does not:
    // the promise is made for the selection as a whole. The bundle above offered none either.
    EXPECT_TRUE(Pasteboard::writeGroups({library->libraryGroup()}).offers(Pasteboard::FilesPromisePboardType));
    EXPECT_FALSE(Pasteboard::writeGroups({library->libraryGroup(), tags[0]}).offers(Pasteboard::FilesPromisePboardType));

    const Pasteboard::Contents link = Pasteboard::groupLink(library->libraryGroup());
    // The link type is listed first, so a receiver that goes by the first type sees a group link,
    // yet it carries no data. The address itself lies under the URL type, with the group's link
    // identifier as its query.
    EXPECT_EQ(link.types.first(), Pasteboard::CVGroupLinkPboardType);
    EXPECT_FALSE(link.data.contains(Pasteboard::CVGroupLinkPboardType));
    const QUrl url(link.data.value(Pasteboard::PublicURLType).toString());
    EXPECT_EQ(url.scheme(), QStringLiteral("x-corvale-group"));
    EXPECT_EQ(url.query(), library->libraryGroup()->linkIdentifier());

    // Drops of files.
    const QString outside = test::makeTemporaryFolder();
    // This folder really exists, unlike the files named in the rows, which are paths and nothing
    // more. A folder answers CopyMove where a plain file answers CopyLinkMove.
    QDir(outside).mkpath(QStringLiteral("folder"));
    const QString libraryFolder = QFileInfo(manager.libraryFilename()).absolutePath();
    const QString inside = libraryFolder + QStringLiteral("/Documents/x.pdf");
    struct Row {
        QStringList types;
        QStringList paths;
        int operation;
    };
    // The second and third rows hold the same two paths in opposite order and differ in their
    // answer, so the first path decides. Paths in the library folder, the folder itself and its
    // parent are refused, while an empty list has nothing to refuse and gets the full
    // CopyLinkMove.
    const Row rows[] = {
        {{Pasteboard::CVItemLinkPboardType, Pasteboard::FilenamesPboardType}, {outside + "/x.txt"}, Pasteboard::None},
        {{Pasteboard::FilenamesPboardType}, {outside + "/folder", inside}, Pasteboard::CopyMove},
        {{Pasteboard::FilenamesPboardType}, {inside, outside + "/folder"}, Pasteboard::None},
        {{Pasteboard::FilenamesPboardType}, {libraryFolder}, Pasteboard::None},
        {{Pasteboard::FilenamesPboardType}, {QFileInfo(libraryFolder).path()}, Pasteboard::None},
        {{Pasteboard::FilenamesPboardType}, {outside + "/x.txt", outside + "/y.txt"}, Pasteboard::CopyLinkMove},
        {{Pasteboard::FilenamesPboardType}, {}, Pasteboard::CopyLinkMove},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.paths.join(QLatin1Char(' ')).toStdString());
        Pasteboard::Contents drop;
        drop.types = row.types;
        // The file names are put in for each row, even where another type is listed first. The
        // None of the first row therefore comes from the order of the types and not from a lack of
        // data.
        drop.data.insert(Pasteboard::FilenamesPboardType, QVariant(row.paths));
        EXPECT_EQ(Pasteboard::dragOperation(drop, row.types), row.operation);
    }
}

TEST_F(ComputedGroupsTest, PromisedFileNamesStayInsideTheirImportFolderAndWebLinksAreHttpOnly)
{
    QString token;
    // Makes a new folder below the library's imports folder and returns its name part through the
    // token, by which an import can be matched with its folder later.
    const QString folder = CVGroupPasteboard::makePromisedFilesFolder(&token);
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(folder.startsWith(manager.libraryImportsFolderPath() + QLatin1Char('/')));
    EXPECT_TRUE(folder.endsWith(token));
    const QStringList paths = CVGroupPasteboard::promisedFilePaths(
        {QStringLiteral("../../etc/passwd"), QStringLiteral("notes.txt"), QStringLiteral(".."), QStringLiteral("/abs/olute.pdf"),
         QStringLiteral("a:b.txt")},
        folder);
    ASSERT_EQ(paths.size(), 5) << paths.join(QLatin1Char(' ')).toStdString();
    // Five names went in and five paths must come out, so a bad name is made usable and not
    // dropped. Each has to be a direct child of the folder: a name such as ../../etc/passwd
    // shrinks to its last part, and .. alone may not climb to the parent.
    for (const QString& path : paths) {
        EXPECT_EQ(QFileInfo(path).path(), folder) << path.toStdString();
        EXPECT_TRUE(HSExtensions::isPathInsideFolder(path, folder));
    }
    EXPECT_EQ(QFileInfo(paths[0]).fileName(), QStringLiteral("passwd"));

    struct Row {
        const char* url;
        bool accepted;
    };
    // The scheme is matched without regard to case, because QUrl lowers it when parsing. An http
    // address with an empty host is refused as well, so the scheme alone is not enough.
    for (const Row row : {Row{"http://example.com/a", true}, Row{"HTTPS://example.com", true}, Row{"file:///etc/passwd", false},
                          Row{"javascript:alert(1)", false}, Row{"ftp://example.com/x", false}, Row{"http:///nohost", false}}) {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(CVGroupPasteboard::isAcceptableWebLink(QUrl(QString::fromLatin1(row.url))), row.accepted);
    }
}

namespace {

// Takes the requests drops hand to the import side.
struct RecordingImportService : CVImportService {
    QList<PromisedFiles> promised;
    QList<QPair<QUrl, int>> downloads;
    // Records the request and returns no items, so a test sees what would be imported without
    // anything being added to the library.
    QList<CVItem*> importPromisedFiles(const PromisedFiles& request) override
    {
        promised << request;
        return {};
    }
    // Answers true as if the download had begun. A false seen by a test therefore comes from the
    // pasteboard code, which turned the link down before it got here.
    bool downloadWebLink(const QUrl& url, CVGroup*, WebLinkAction action) override
    {
        downloads << qMakePair(url, int(action));
        return true;
    }
};

} // namespace

TEST_F(ComputedGroupsTest, DropsOfPromisedFilesAndWebLinksBecomeRequestsOfTheImportSide)
{
    RecordingImportService service;
    CVImportService::setShared(&service);
    auto* group = dynamic_cast<CVItemGroup*>(context()->insertNewObjectForEntityForName(QStringLiteral("ItemGroup")));
    library->addGroupsObject(group);

    QString writtenInto;
    // The callback plays the drag source: it is given the folder, and returns the names it
    // promises to write. It runs before the call returns, so the request can be examined at once.
    CVGroupPasteboard::addFilePromise(group, [&](const QString& folder) {
        writtenInto = folder;
        return QStringList{QStringLiteral("Report.pdf"), QStringLiteral("../../escape.txt"), QStringLiteral("..")};
    }, true);
    ASSERT_EQ(service.promised.size(), 1);
    // A reference into the recorded list, which stays valid because no further promise is added in
    // this test.
    const CVImportService::PromisedFiles& request = service.promised.first();
    EXPECT_EQ(request.targetGroup, group);
    EXPECT_TRUE(request.showImportOptions);
    EXPECT_EQ(QFileInfo(writtenInto).fileName(), request.importToken);
    EXPECT_TRUE(QFileInfo(writtenInto).isDir());
    EXPECT_EQ(QFileInfo(writtenInto).absolutePath(), QFileInfo(manager.libraryImportsFolderPath()).absoluteFilePath());
    // At least two and not exactly three: what becomes of the bare .. is left open, as long as no
    // name in the request is a dot name or contains a slash.
    ASSERT_GE(request.expectedFilenames.size(), 2);
    EXPECT_EQ(request.expectedFilenames.mid(0, 2), (QStringList{QStringLiteral("Report.pdf"), QStringLiteral("escape.txt")}));
    for (const QString& name : request.expectedFilenames)
        EXPECT_TRUE(!name.contains(QLatin1Char('/')) && name != QLatin1String(".") && name != QLatin1String("..")) << qPrintable(name);
    EXPECT_TRUE(CVGroupPasteboard::isMailMessagePromise({QStringLiteral("'M822'")}));

    EXPECT_TRUE(CVGroupPasteboard::addWebLinkDownload(group, QUrl(QStringLiteral("https://example.org/page")), CVImportService::WebPDF));
    EXPECT_FALSE(CVGroupPasteboard::addWebLinkDownload(group, QUrl(QStringLiteral("file:///etc/passwd")), CVImportService::WebArchive));
    EXPECT_FALSE(CVGroupPasteboard::addWebLinkDownload(group, QUrl(QStringLiteral("javascript:alert(1)")), CVImportService::WebArchive));
    // Three links were offered and one arrived, so the file and javascript addresses were refused
    // without the import side being asked.
    ASSERT_EQ(service.downloads.size(), 1);
    EXPECT_EQ(service.downloads.first().second, int(CVImportService::WebPDF));
    CVImportService::setShared(nullptr);
    QDir(writtenInto).removeRecursively();
}

TEST_F(ComputedGroupsTest, ItemsMadeFromADropJoinTheLibraryAndTheGroupInAnAnnouncedImportGroup)
{
    auto* group = dynamic_cast<CVItemGroup*>(context()->insertNewObjectForEntityForName(QStringLiteral("ItemGroup")));
    library->addGroupsObject(group);
    // Inserted directly and not through newItem, which would already put the items in the library
    // group. Here that has to be the work of addImportedItems.
    CVItem* first = dynamic_cast<CVItem*>(context()->insertNewObjectForEntityForName(QStringLiteral("Item")));
    CVItem* second = dynamic_cast<CVItem*>(context()->insertNewObjectForEntityForName(QStringLiteral("Item")));
    platform::Object* announced = nullptr;
    int observer = 0;
    // No object is given, so notices from any sender are taken: the import group that will be
    // announced does not exist yet and cannot be named.
    platform::NotificationCenter::defaultCenter().addObserver(
        &observer, CVGroupPasteboard::CVItemsImportedFromPasteboardNotification, nullptr,
        [&](const platform::Notification& notification) { announced = notification.object; });
    EXPECT_FALSE(CVGroupPasteboard::addImportedItems(group, {}, 6)) << "no items, no import group";
    EXPECT_FALSE(announced);
    CVImportGroup* imported = CVGroupPasteboard::addImportedItems(group, {first, second}, 0);
    // Removed before the ASSERT below, which may leave the test early; the handler writes to a
    // local and must not stay registered after that.
    platform::NotificationCenter::defaultCenter().removeObserver(&observer);
    ASSERT_TRUE(imported);
    EXPECT_EQ(announced, imported);
    EXPECT_EQ(imported->dataType(), 1) << "no data type counts as file";
    for (CVItem* item : {first, second}) {
        EXPECT_TRUE(group->items().contains(item));
        EXPECT_TRUE(library->libraryGroup()->items().contains(item));
        EXPECT_TRUE(imported->items().contains(item));
    }
}

namespace {

// Takes every rule as met, as the stand-in does, and records the candidates each job was asked about.
class RecordingEvaluationService : public CVSmartGroupEvaluationService {
public:
    class Recording : public Evaluation {
    public:
        explicit Recording(RecordingEvaluationService* service)
            : m_service(service)
        {
        }
        // Called from a group's background operation. It notes the candidates and then filters
        // them by scope alone, ignoring the rules, so membership in these tests follows from the
        // scope while the record tells which items were judged at all.
        QSet<platform::ManagedObjectID> matchingItemIDs(CVSmartGroup& group, const QList<platform::ManagedObjectID>& candidates,
                                                        const platform::PredicatePtr& scope, const std::function<bool()>&,
                                                        platform::Error* error) override
        {
            {
                // Held for the record alone and released before the fetch, so jobs of several
                // groups do not wait for each other's reading of the store. Candidates are united,
                // since one group may be judged more than once between two looks.
                std::lock_guard lock(m_service->mutex);
                m_service->judged[group.objectID()].unite(QSet<platform::ManagedObjectID>(candidates.begin(), candidates.end()));
            }
            return itemIDsMatching(group.managedObjectContext(), candidates, scope, error);
        }

    private:
        // Not owned: the service has to outlive every job it handed out.
        RecordingEvaluationService* m_service;
    };
    std::shared_ptr<Evaluation> evaluationForSmartGroup(CVSmartGroup&) override { return std::make_shared<Recording>(this); }

    // Takes the record out as it reads it, so a second call gives an empty set until the group is
    // judged again.
    QSet<platform::ManagedObjectID> takeJudged(CVSmartGroup* group)
    {
        std::lock_guard lock(mutex);
        return judged.take(group->objectID());
    }
    void clear()
    {
        std::lock_guard lock(mutex);
        judged.clear();
    }

    // Guards the record, which the groups' operations write and the test reads on the main thread.
    std::mutex mutex;
    QHash<platform::ManagedObjectID, QSet<platform::ManagedObjectID>> judged;
};

} // namespace

TEST_F(ComputedGroupsTest, ASmartGroupReJudgesOnlyItemsWhoseChangeItsRulesOrScopeCanSee)
{
    RecordingEvaluationService service;
    CVSmartGroupEvaluationService::setShared(&service);
    // Resets the shared service on any way out of the test. It is declared after the service and
    // so destroyed before it, which keeps the shared pointer from naming a dead object.
    struct Restore {
        ~Restore() { CVSmartGroupEvaluationService::setShared(nullptr); }
    } restore;

    QList<CVItem*> items;
    for (int i = 0; i < 3; ++i)
        items << newItem(CVDocumentItemType);
    // Builds a smart group with one rule on the given key. The key is what counts, as it decides
    // which changes the group looks at; without a scope the group covers the library group.
    const auto smartGroup = [&](const char* ruleKey, CVGroup* scope) {
        auto* smart = dynamic_cast<CVSmartGroup*>(context()->insertNewObjectForEntityForName(QStringLiteral("SmartGroup")));
        library->addGroupsObject(smart);
        platform::ManagedObject* rule = context()->insertNewObjectForEntityForName(QStringLiteral("RuleValue"));
        rule->setValueForKey(QString::fromLatin1(ruleKey), QStringLiteral("keyString"));
        rule->setValueForKey(platform::fromObject(smart->ruleSet()), QStringLiteral("ruleSet"));
        if (scope) {
            platform::ManagedObject* setting = context()->insertNewObjectForEntityForName(QStringLiteral("RuleGroupSetting"));
            setting->setValueForKey(platform::fromObject(scope), QStringLiteral("group"));
            setting->setValueForKey(platform::fromObject(smart->ruleSet()), QStringLiteral("ruleSet"));
        }
        return smart;
    };
    CVSmartGroup* byRating = smartGroup("rating", nullptr);
    CVSmartGroup* byTags = smartGroup("tags.name", nullptr);
    CVSmartGroup* byContent = smartGroup("content", nullptr); // no stored key tells a change of content
    // Its scope is another smart group, so it can fill up only after that group has taken its
    // members in and those are saved. This is why several rounds of saving follow before the
    // record is cleared.
    CVSmartGroup* withinByRating = smartGroup("name", byRating);
    saveAndSettle();
    const qsizetype libraryCount = library->libraryGroup()->countOfItems();
    for (CVSmartGroup* group : {byRating, byTags, byContent})
        EXPECT_EQ(group->countOfItems(), libraryCount);

    // Saving the members the groups took in (every item changed the groups it is in) re-judges
    // nothing, but for the group whose scope is a group that took items in.
    service.clear();
    saveAndSettle();
    for (CVSmartGroup* group : {byRating, byTags, byContent})
        EXPECT_TRUE(service.takeJudged(group).isEmpty());
    EXPECT_EQ(withinByRating->countOfItems(), libraryCount);
    saveAndSettle();
    service.clear();

    struct Row {
        const char* change;
        std::function<void()> make;
        QList<CVSmartGroup*> judging;
    };
    CVTag* tag = CVTag::tagWithName(QStringLiteral("t"), context());
    auto* plain = dynamic_cast<CVItemGroup*>(context()->insertNewObjectForEntityForName(QStringLiteral("ItemGroup")));
    library->addGroupsObject(plain);
    saveAndSettle();
    service.clear();
    // Each row names the groups that must judge the first item again after the change. The content
    // group is in every row but the plain group's, since any edit of an item might go with new
    // content. The last row takes the item out of the library group, so it has to stay last: the
    // rows above need the item in scope.
    const Row rows[] = {
        {"rating", [&] { items[0]->setRating(4); }, {byRating, byContent}},
        {"tags", [&] { tag->addItems({items[0]}); }, {byTags, byContent}},
        {"comments", [&] { items[0]->setManagedValueForKey(QStringLiteral("c"), QStringLiteral("comments")); }, {byContent}},
        {"a plain group's members", [&] { plain->addItemsObject(items[0]); }, {}},
        {"the library group's members", [&] { library->libraryGroup()->removeItems({items[0]}); }, {byRating, byTags, byContent}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.change);
        row.make();
        saveAndSettle();
        for (CVSmartGroup* group : {byRating, byTags, byContent, withinByRating}) {
            // Taken for the nested group too, even where nothing is asserted about it. It follows
            // the membership of the rating group, so it is held to silence just in the row where
            // no group judges anything.
            const QSet<platform::ManagedObjectID> judged = service.takeJudged(group);
            if (row.judging.contains(group)) {
                EXPECT_EQ(judged, QSet<platform::ManagedObjectID>{items[0]->objectID()}) << group->name().toStdString();
            } else if (group != withinByRating || row.judging.isEmpty()) {
                EXPECT_TRUE(judged.isEmpty()) << group->name().toStdString();
            }
        }
        // The next save holds the memberships just applied, and judges nothing again.
        saveAndSettle();
        service.clear();
    }
    // Follows from the last row: outside the library group the item is out of scope, whatever its
    // rating.
    EXPECT_FALSE(byRating->items().contains(items[0]));
}

TEST_F(ComputedGroupsTest, ALargeSmartGroupResultReachesTheMainThreadInSlices)
{
    const qsizetype count = CVSmartGroupUpdateOperation::ResultSliceSize * 2 + 1;
    QList<CVItem*> items;
    for (qsizetype i = 0; i < count; ++i)
        items << newItem(CVDocumentItemType);
    auto* smart = dynamic_cast<CVSmartGroup*>(context()->insertNewObjectForEntityForName(QStringLiteral("SmartGroup")));
    library->addGroupsObject(smart);
    QList<qsizetype> slices;
    // The notice comes before a slice is applied and carries the objects it will add, so
    // collecting the list sizes shows how the result was cut up.
    platform::NotificationCenter::defaultCenter().addObserver(this, CVGroup::CVGroupWillUpdateItemsNotification, smart,
                                                              [&](const platform::Notification& notification) {
                                                                  slices << notification.userInfo.value(platform::ManagedObjectContext::InsertedObjectsKey).toList().size();
                                                              });
    saveAndSettle();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    const qsizetype libraryCount = library->libraryGroup()->countOfItems();
    EXPECT_EQ(smart->countOfItems(), libraryCount);
    // The count divided by the slice size, rounded up. With slices of 100 and 201 items this is
    // (201 + 99) / 100 = 3, the last slice holding a single item.
    EXPECT_EQ(slices.size(), (libraryCount + CVSmartGroupUpdateOperation::ResultSliceSize - 1) / CVSmartGroupUpdateOperation::ResultSliceSize);
    for (qsizetype slice : slices)
        EXPECT_LE(slice, CVSmartGroupUpdateOperation::ResultSliceSize);
}

TEST_F(ComputedGroupsTest, TheAutosaveWaitsForTheLastSliceOfALargeSmartGroupResult)
{
    const qsizetype count = CVSmartGroupUpdateOperation::ResultSliceSize * 2 + 1;
    for (qsizetype i = 0; i < count; ++i)
        newItem(CVDocumentItemType);
    auto* smart = dynamic_cast<CVSmartGroup*>(context()->insertNewObjectForEntityForName(QStringLiteral("SmartGroup")));
    library->addGroupsObject(smart);
    // An autosave due while the slices are applied (its timer fired between two of them) saves nothing.
    int slices = 0;
    bool fired = false;
    bool changesKept = false;
    platform::NotificationCenter::defaultCenter().addObserver(this, CVGroup::CVGroupWillUpdateItemsNotification, smart,
                                                              [&](const platform::Notification&) {
                                                                  // Acts at the second slice alone: the first has been
                                                                  // applied and is unsaved by then, and at least one
                                                                  // more is to come, which is the moment when a save
                                                                  // would store half a result.
                                                                  if (++slices != 2)
                                                                      return;
                                                                  platform::Timer* timer = manager.saveTimer();
                                                                  // Without a running timer the flag stays false and
                                                                  // the test fails at its check below, with no null
                                                                  // pointer used here.
                                                                  if (!timer || !timer->isValid())
                                                                      return;
                                                                  // Fires the autosave by hand, within the notice.
                                                                  // Changes still present right afterwards mean that
                                                                  // it stored nothing.
                                                                  timer->fire();
                                                                  fired = true;
                                                                  changesKept = context()->hasChanges();
                                                              });
    saveAndSettle();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(smart->countOfItems(), library->libraryGroup()->countOfItems());
    EXPECT_GE(slices, 3);
    EXPECT_TRUE(fired);
    EXPECT_TRUE(changesKept);
    // Once the evaluation has ended the memberships are saved together, without an explicit save.
    ASSERT_TRUE(test::runUntil([&] { return !context()->hasChanges(); }));
    // Looked at again after the save, to show that the delayed autosave kept the whole membership.
    EXPECT_EQ(smart->countOfItems(), library->libraryGroup()->countOfItems());
}

TEST_F(ComputedGroupsTest, MatchingManyCandidatesReadsThePredicateAloneAndKeepsOnlyTheCandidates)
{
    // Ten above the limit, so that the list of all but two items is still above it while the list
    // of six is the short case.
    const qsizetype count = CVSmartGroupEvaluationService::LargeCandidateCount + 10;
    QList<CVItem*> items;
    for (qsizetype i = 0; i < count; ++i)
        items << newItem(CVDocumentItemType, double(i % 2));
    saveAndSettle();
    // Items with an odd index have rating 1, so half of them match whether or not they are
    // candidates.
    const platform::PredicatePtr rated = platform::Predicate::predicateWithFormat(QStringLiteral("rating == %@"), {1.0});
    // All items but two rated ones (most of the library), then a few: the same rule either way.
    for (const qsizetype candidateCount : {count - 2, qsizetype(6)}) {
        SCOPED_TRACE(candidateCount);
        QList<platform::ManagedObjectID> candidates;
        QSet<platform::ManagedObjectID> expected;
        // The candidates are the first items by index. Of the two left out in the long case one
        // has an odd index and matches the rule, so it would show up if results were not cut down
        // to the candidates. For six candidates the expected items are 1, 3 and 5.
        for (qsizetype i = 0; i < candidateCount; ++i) {
            candidates << items[i]->objectID();
            if (i % 2)
                expected.insert(items[i]->objectID());
        }
        EXPECT_EQ(CVSmartGroupEvaluationService::itemIDsMatching(context(), candidates, rated), expected);
    }
}

namespace {

// Takes a table of the open store out of the way through a connection of its own, so every fetch that
// reads it fails ("no such table"), and puts it back when it goes.
class TableAway {
public:
    // Uses EXPECT because gtest's ASSERT cannot be used in a constructor or destructor. The one
    // argument fills both places in the statement, so Z_Item becomes Z_Item_away.
    TableAway(const QString& storePath, const QString& table)
        : m_table(table)
    {
        EXPECT_TRUE(m_db.open(storePath, platform::SqliteDatabase::OpenMode::ReadWrite));
        EXPECT_TRUE(m_db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %1_away").arg(m_table)));
    }
    // Renames the table back before closing, so the store is whole again at the end of the
    // enclosing block.
    ~TableAway()
    {
        EXPECT_TRUE(m_db.exec(QStringLiteral("ALTER TABLE %1_away RENAME TO %1").arg(m_table)));
        m_db.close();
    }

private:
    QString m_table;
    platform::SqliteDatabase m_db;
};

} // namespace

// One failed fetch in a background check is no answer: the item-type, rating and untagged groups, a
// smart group and a system bundle keep their members, and the check says why in the log.
TEST_F(ComputedGroupsTest, AFailedFetchInABackgroundCheckKeepsTheMembers)
{
    CVItem* tagged = newItem(CVDocumentItemType, 3);
    CVItem* untagged = newItem(CVDocumentItemType, 3);
    CVTag* tag = CVTag::tagWithName(QStringLiteral("Kept"), context());
    tag->addItemsObject(tagged);
    auto* smart = dynamic_cast<CVSmartGroup*>(context()->insertNewObjectForEntityForName(QStringLiteral("SmartGroup")));
    library->addGroupsObject(smart);
    saveAndSettle();
    CVItemTypeGroup* documents = library->documentsGroup();
    CVRatingGroup* rated = ratingGroup(3);
    CVUntaggedGroup* untaggedGroup = library->untaggedGroup();
    CVSystemTagBundle* tags = library->unfiledTagsSystemTagBundle();
    ASSERT_TRUE(rated);
    // The memberships the test is about, in a fixed order, so that the state before and after can
    // be compared as one value.
    const auto members = [&] {
        return QList<bool>{documents->items().contains(tagged), documents->items().contains(untagged),
                           rated->items().contains(tagged), untaggedGroup->items().contains(untagged),
                           smart->items().contains(tagged), smart->items().contains(untagged), tags->tags().contains(tag)};
    };
    const QList<bool> before = members();
    // All must be true at the start. Otherwise a membership that was never there would compare
    // equal afterwards and prove nothing.
    ASSERT_EQ(before, QList<bool>(before.size(), true));
    // While a table is away nothing may read the store on the main thread: the checks are awaited
    // on their own queues.
    const auto checked = [&] {
        return test::runUntil([&] {
            for (platform::OperationQueue* queue : {documents->operationQueue(), rated->operationQueue(), untaggedGroup->operationQueue(),
                                                    smart->operationQueue(), tags->operationQueue()})
                if (queue && queue->operationCount() > 0)
                    return false;
            return true;
        });
    };

    // Started before the checks, as the messages are written while they run.
    test::StandardErrorCapture log;
    {
        // The block sets how long the table is away. The wait has to be inside it, or the table
        // could be back before the checks have read it and no fetch would fail.
        TableAway items(manager.libraryFilename(), QStringLiteral("Z_Item"));
        // The checks are started directly because no item has changed, so a save would give them
        // nothing to do. Each is given items that are already members: a failed fetch taken for an
        // empty answer would throw them out.
        documents->updateItems({tagged, untagged});
        rated->updateItems({tagged, untagged});
        untaggedGroup->updateItems({untagged});
        smart->updateItems();
        EXPECT_TRUE(checked());
    }
    {
        TableAway groups(manager.libraryFilename(), QStringLiteral("Z_Group"));
        // The tag bundle reads groups and not items, so it gets a turn of its own with the group
        // table away.
        tags->updateGroupsWithIDs({tag->objectID()});
        EXPECT_TRUE(checked());
    }
    EXPECT_EQ(members(), before);
    const QString lines = QString::fromUtf8(log.text());
    EXPECT_TRUE(lines.contains(QStringLiteral("CVItemFetchOperation Unable to fetch items:"))) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("CVSmartGroupUpdateOperation Unable to fetch items:"))) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Error running groups fetch in CVSystemTagBundleUpdateOperation:"))) << lines.toStdString();

    // With the store readable again the next check answers as before.
    tag->removeItemsObject(tagged);
    saveAndSettle();
    EXPECT_TRUE(untaggedGroup->items().contains(tagged));
    EXPECT_FALSE(tags->tags().contains(tag));
}

// A user bundle lets go of a member tag once its last item went; the Tags system bundle keeps such a
// member and only stops showing it. A bundle's searched children are worked out once until cleared, and
// its expanded state is stored.
TEST_F(ComputedGroupsTest, AUserBundleLetsGoOfATagWithoutItemsAndKeepsItsSearchedChildren)
{
    CVItem* item = newItem(CVDocumentItemType);
    CVTag* filed = CVTag::tagWithName(QStringLiteral("Filed"), context());
    CVTag* other = CVTag::tagWithName(QStringLiteral("Other"), context());
    filed->addItemsObject(item);
    other->addItemsObject(item);
    auto* bundle = dynamic_cast<CVTagBundle*>(context()->insertNewObjectForEntityForName(QStringLiteral("TagBundle")));
    ASSERT_TRUE(bundle);
    library->addTagBundlesObject(bundle);
    bundle->addTagsObject(filed);
    bundle->addTagsObject(other);
    CVTag* unfiled = CVTag::tagWithName(QStringLiteral("Unfiled"), context());
    unfiled->addItemsObject(item);
    saveAndSettle();
    CVSystemTagBundle* system = library->unfiledTagsSystemTagBundle();
    ASSERT_TRUE(system->tags().contains(unfiled));

    // This first call works out the list and keeps it. The expectations after the tag is emptied
    // depend on it having been made while both tags still had items.
    EXPECT_EQ(bundle->searchedFilteredTags().size(), 2);
    filed->removeItemsObject(item);
    unfiled->removeItemsObject(item);
    // No save is needed for a user bundle: it drops the emptied tag while the pending changes are
    // processed. The system bundle changes its members through its own check after a save, so
    // until then it hides the tag by filtering.
    context()->processPendingChanges();
    EXPECT_FALSE(bundle->tags().contains(filed)) << "the emptied tag left the user bundle";
    EXPECT_TRUE(bundle->tags().contains(other));
    EXPECT_EQ(filed->tagBundle(), nullptr);
    EXPECT_TRUE(system->tags().contains(unfiled)) << "the system bundle keeps it until its rule is checked";
    EXPECT_FALSE(system->filteredTags().contains(unfiled)) << "but does not show it";

    EXPECT_EQ(bundle->searchedFilteredTags().size(), 2) << "kept until the list clears it";
    // An empty optional means not worked out yet, which differs from an empty list. The next call
    // computes the list again and finds the one tag that is left.
    bundle->setSearchedFilteredTags(std::nullopt);
    EXPECT_EQ(bundle->searchedFilteredTags(), QList<CVGroup*>{other});
    // Setting the value by its key replaces the list outright. The tag given here has no items and
    // has left the bundle, and still it is what the bundle shows.
    bundle->setValueForKey(QVariantList{platform::fromObject(filed)}, QStringLiteral("filteredTags"));
    EXPECT_EQ(bundle->searchedFilteredTags(), QList<CVGroup*>{filed});

    EXPECT_FALSE(bundle->isExpanded());
    bundle->setIsExpanded(true);
    EXPECT_TRUE(bundle->valueForKey(QStringLiteral("isExpanded")).toBool());
}
