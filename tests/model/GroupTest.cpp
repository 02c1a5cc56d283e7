/*
 * Checks the group kinds of a library against a store: the fixed answers each kind gives, the
 * order and place of groups in the tree, their names and icons, and the items they hold. Groups
 * are inserted by entity name and mostly used through the base class, so the entity decides which
 * behaviour runs. Notifications are collected in lists by record, which must be called before the
 * change it is to catch. Item changes pass through a queue and arrive only after a pass of the
 * event loop or a flush, while changes of name, icon, tags and visibility are seen at once. Tests
 * of stored state save and reopen, then fetch the objects again.
 */
#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "model/CVImportGroup.h"
#include "model/CVItem.h"
#include "model/CVItemGroup.h"
#include "model/CVItemTypeGroup.h"
#include "model/CVLibraryConstants.h"
#include "model/CVRatingGroup.h"
#include "model/CVRecentImportsGroup.h"
#include "model/CVSystemTagBundle.h"
#include "model/CVTag.h"
#include "model/CVTrashFolder.h"
#include "platform/core/NotificationQueue.h"

#include "tests/model/LibraryStoreFixture.h"

#include <QBuffer>
#include <QImageReader>

namespace {

class GroupTest : public LibraryStoreFixture {
protected:
    // The entity name picks the concrete class, and the test sees it through the base type; a test
    // that needs more than the base offers inserts with the derived type instead.
    CVGroup* group(const QString& entity) { return insert<CVGroup>(entity); }
    CVItem* item() { return insert<CVItem>(QStringLiteral("Item")); }
    // Lets the event loop pass once, which posts what the notification queue holds.
    void endPass() { platform::NotificationQueue::defaultQueue().flush(); }
};

} // namespace

TEST_F(GroupTest, EveryKindAnswersItsOwnQuestions)
{
    // One line for each kind and, where the answers depend on it, for each setting. The setting is
    // 0 for kinds that have none, an empty childrenKeyPath means that the kind has no children,
    // and a null kind means that it must answer with a null string.
    struct Row {
        const char* entity;
        int setting; // item type, rating or system tag type, where the kind has one
        int groupOrder;
        const char* childrenKeyPath;
        bool isLeaf, canEditName, canEditIconImage, canRemove, canNestInFolder, canCopyGroupLink, canDragGroup,
            canAcceptNewItems, isTagGroup, canDeleteForSync;
        const char* kind;
    };
    // Every group here is fresh and has no parent or children, which is why the folders count as
    // leaves although they have a key path for children. The settings matter: the system tag
    // bundle of type 1 has order 1999, can be dragged and cannot be removed, while types 5 and 7
    // have orders 500 and 700 and answer both questions the other way.
    const Row rows[] = {
        {"ItemGroup", 0, 500, "", true, true, true, true, true, true, true, true, false, true, "Group"},
        {"LibraryGroup", 0, 100, "", true, true, false, false, false, false, false, true, false, false, "Library Group"},
        {"RecentImportsGroup", 0, 200, "orderedImportGroups", false, false, true, false, false, false, false, false, false, false, "Recent Imports Group"},
        {"ImportGroup", 0, 300, "", true, false, false, true, false, false, true, false, false, true, "Recent Imports Group"},
        {"ItemTypeGroup", 3, 403, "", true, false, false, true, false, false, true, false, false, false, "Standard Smart Group"},
        {"SmartGroup", 0, 500, "", true, true, true, true, true, true, true, false, false, true, "Smart Group"},
        {"Folder", 0, 500, "orderedChildren", true, true, true, true, true, true, true, true, false, true, "Folder"},
        {"RootFolder", 0, 500, "orderedChildren", true, true, true, true, false, true, true, true, false, false, nullptr},
        {"TrashFolder", 0, 1000000, "orderedChildren", true, false, false, false, false, false, false, false, false, false, "Trash"},
        {"Tag", 0, 2100, "", true, true, true, true, false, false, true, true, true, true, nullptr},
        {"Label", 0, 600, "", true, true, true, true, false, false, true, true, true, true, nullptr},
        {"RatingGroup", 2, 703, "", true, false, true, false, false, false, true, true, true, false, nullptr},
        {"UntaggedGroup", 0, 2200, "", true, false, true, false, false, false, false, true, true, false, nullptr},
        {"TagBundle", 0, 2000, "filteredTags", false, true, true, true, false, false, true, true, true, true, nullptr},
        {"SystemTagBundle", 1, 1999, "filteredTags", false, false, true, false, false, false, true, true, true, false, nullptr},
        {"SystemTagBundle", 5, 500, "filteredTags", false, false, true, true, false, false, false, true, true, false, nullptr},
        {"SystemTagBundle", 7, 700, "filteredTags", false, false, true, true, false, false, false, true, true, false, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.entity) + " " + std::to_string(row.setting));
        CVGroup* g = group(QString::fromLatin1(row.entity));
        ASSERT_TRUE(g);
        // The setting has to be in place before the questions are asked, since the order depends
        // on it: item type 3 gives 403 and rating 2 gives 703. At most one of the three casts fits
        // a given row.
        if (auto* typed = dynamic_cast<CVItemTypeGroup*>(g))
            typed->setItemType(row.setting);
        if (auto* rated = dynamic_cast<CVRatingGroup*>(g))
            rated->setRating(row.setting);
        if (auto* bundle = dynamic_cast<CVSystemTagBundle*>(g))
            bundle->setSystemTagType(row.setting);
        EXPECT_EQ(g->groupOrder(), row.groupOrder);
        EXPECT_EQ(g->childrenKeyPath(), QString::fromLatin1(row.childrenKeyPath));
        EXPECT_EQ(g->isLeaf(), row.isLeaf);
        EXPECT_EQ(g->canEditName(), row.canEditName);
        EXPECT_EQ(g->canEditIconImage(), row.canEditIconImage);
        EXPECT_EQ(g->canRemove(), row.canRemove);
        EXPECT_EQ(g->canNestInFolder(), row.canNestInFolder);
        EXPECT_EQ(g->canCopyGroupLink(), row.canCopyGroupLink);
        EXPECT_EQ(g->canDragGroup(), row.canDragGroup);
        EXPECT_EQ(g->canAcceptNewItems(), row.canAcceptNewItems);
        EXPECT_EQ(g->isTagGroup(), row.isTagGroup);
        EXPECT_EQ(g->canDeleteForSync(), row.canDeleteForSync);
        EXPECT_EQ(g->kind(), row.kind ? QString::fromLatin1(row.kind) : QString());
        // QString compares a null string equal to an empty one, so the line above could not tell a
        // kind without a name from one with an empty name.
        EXPECT_EQ(g->kind().isNull(), row.kind == nullptr);
        // The questions reach predicates and bindings by key as well.
        EXPECT_EQ(g->valueForKey(QStringLiteral("canNestInFolder")).toBool(), row.canNestInFolder);
        EXPECT_EQ(g->valueForKey(QStringLiteral("groupOrder")).toInt(), row.groupOrder);
    }
}

TEST_F(GroupTest, TreeShapesOrdersAndTrashQuestionsFollowTheGroupsPlace)
{
    auto* trash = insert<CVTrashFolder>(QStringLiteral("TrashFolder"));
    auto* inTrash = insert<CVFolder>(QStringLiteral("Folder"));
    auto* deeper = insert<CVFolder>(QStringLiteral("Folder"));
    // Builds a chain of three, with deeper in inTrash and inTrash in the trash. Being in the trash
    // is a matter of ancestors, so the grandchild answers like the trash itself, and a folder
    // without a parent does not.
    inTrash->setParent(trash);
    deeper->setParent(inTrash);
    EXPECT_TRUE(trash->isTrashFolder());
    EXPECT_TRUE(deeper->isTrashFolder());
    // A folder is a leaf only while it has no children, so the trash now differs from its row in
    // the table above.
    EXPECT_FALSE(trash->isLeaf());
    EXPECT_TRUE(deeper->isLeaf());
    EXPECT_FALSE(group(QStringLiteral("Folder"))->isTrashFolder());
    // Walks down all levels, parent before child, and leaves out the folder asked.
    EXPECT_EQ(trash->allSubfolders(), (QList<CVFolder*>{inTrash, deeper}));

    auto* recent = insert<CVRecentImportsGroup>(QStringLiteral("RecentImportsGroup"));
    auto* older = insert<CVImportGroup>(QStringLiteral("ImportGroup"));
    auto* newer = insert<CVImportGroup>(QStringLiteral("ImportGroup"));
    // The dates are set directly as stored values and need only differ: the order of import groups
    // follows from them, not from the order of insertion.
    older->setPrimitiveValueForKey(QDateTime::fromSecsSinceEpoch(10), QStringLiteral("importDate"));
    newer->setPrimitiveValueForKey(QDateTime::fromSecsSinceEpoch(20), QStringLiteral("importDate"));
    recent->addObjects({older, newer}, QStringLiteral("importGroups"));
    // Import groups count up from 300 by their place, newest first: the date of 20 seconds takes
    // place 0, and that of 10 seconds place 1, hence 301.
    EXPECT_EQ(newer->groupOrder(), 300);
    EXPECT_EQ(older->groupOrder(), 301);

    // Source-list order: groupOrder, then names in file-name order.
    CVGroup* b = group(QStringLiteral("ItemGroup"));
    CVGroup* a10 = group(QStringLiteral("ItemGroup"));
    CVGroup* a9 = group(QStringLiteral("ItemGroup"));
    b->setName(QStringLiteral("b"));
    a10->setName(QStringLiteral("a10"));
    a9->setName(QStringLiteral("a9"));
    // The orders are 200 for the recent imports, 500 for the three item groups and 1000000 for the
    // trash. Among equals a9 comes before a10 because digits are compared as numbers; plain text
    // order would put a10 first.
    QList<CVGroup*> list = {trash, b, a10, recent, a9};
    CVGroup::sortGroupsForSourceList(list);
    EXPECT_EQ(list, (QList<CVGroup*>{recent, a9, a10, b, trash}));
}

TEST_F(GroupTest, RenamingPostsOnceWithTheNameItReplaced)
{
    CVGroup* g = group(QStringLiteral("ItemGroup"));
    QList<QVariantMap>& renamed = record(CVGroup::CVGroupNameDidChangeNotification);
    // No name has been set yet; this is the fallback shown in its place.
    EXPECT_EQ(g->name(), QStringLiteral("Untitled"));
    g->setName(QStringLiteral("Untitled"));
    EXPECT_TRUE(renamed.isEmpty()) << "the fallback name counts as the current name";

    g->setName(QStringLiteral("Trips"));
    ASSERT_EQ(renamed.size(), 1);
    // The notice carries the name shown before the change, here the fallback, although none had
    // been stored.
    EXPECT_EQ(renamed[0].value(CVGroup::CVGroupOldNameKey).toString(), QStringLiteral("Untitled"));
    EXPECT_EQ(g->storedName(), QStringLiteral("Trips"));
    g->setName(QStringLiteral("Trips"));
    EXPECT_EQ(renamed.size(), 1);

    // Through key-value coding, the same path.
    g->setValueForKey(QStringLiteral("Travel"), QStringLiteral("name"));
    ASSERT_EQ(renamed.size(), 2);
    EXPECT_EQ(renamed[1].value(CVGroup::CVGroupOldNameKey).toString(), QStringLiteral("Trips"));

    QString proposal;
    // The proposal is both input and output: an empty one is filled in with the current name, any
    // other comes back as it was.
    EXPECT_TRUE(g->validateName(&proposal));
    EXPECT_EQ(proposal, QStringLiteral("Travel")) << "an empty proposal keeps the current name";
    proposal = QStringLiteral("Other");
    EXPECT_TRUE(g->validateName(&proposal));
    EXPECT_EQ(proposal, QStringLiteral("Other"));
}

TEST_F(GroupTest, ItemChangesInOnePassReachObserversAsOneNotification)
{
    CVGroup* first = group(QStringLiteral("ItemGroup"));
    CVGroup* second = group(QStringLiteral("Tag"));
    CVItem* one = item();
    CVItem* two = item();
    QList<QVariantMap>& changed = record(CVGroup::CVGroupItemsDidChangeNotification);
    // Posts whatever inserting the objects may have queued, so that what follows comes from the
    // changes below alone.
    endPass();

    first->addItemsObject(one);
    second->addItems({one, two});
    EXPECT_TRUE(changed.isEmpty()) << "queued, not posted at once";
    EXPECT_TRUE(test::runUntil([&] { return !changed.isEmpty(); }));
    // Gives a second notification time to arrive; checking right after the first would not prove
    // that there is only one.
    test::runFor(10);
    ASSERT_EQ(changed.size(), 1) << "coalesced by name across groups";
    // The first change inserted one item and the second two, so a count of 1 shows that the
    // details of the first were kept. An observer therefore cannot rely on them to learn of every
    // change in the pass.
    EXPECT_EQ(changed[0].value(platform::ManagedObjectContext::InsertedObjectsKey).toList().size(), 1)
        << "the userInfo of one of the changes";
    EXPECT_EQ(first->items(), QList<CVItem*>{one});
    EXPECT_EQ(second->countOfItems(), 2);
    // The item is also in the tag by now, but groups() lists only the plain group.
    EXPECT_EQ(one->groups(), QList<CVItemGroup*>{dynamic_cast<CVItemGroup*>(first)}) << "the inverse follows";

    // Nothing really changing enqueues nothing.
    changed.clear();
    // Four ways to change nothing: adding a member again, removing an empty list, removing an item
    // that is no member, and adding a member twice in one call.
    first->addItemsObject(one);
    second->removeItems({});
    first->removeItems({two});
    first->addItems({one, one});
    EXPECT_EQ(platform::NotificationQueue::defaultQueue().pendingCount(), 0);

    // Only the items whose membership changes are named.
    second->removeItems({one, item()});
    endPass();
    ASSERT_EQ(changed.size(), 1);
    const QVariantList removed = changed[0].value(platform::ManagedObjectContext::DeletedObjectsKey).toList();
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(platform::toObject(removed[0]), one);

    // A kind without items of its own takes none.
    CVGroup* bundle = group(QStringLiteral("TagBundle"));
    // The call is ignored without an error: nothing is stored and nothing is queued.
    bundle->addItemsObject(two);
    EXPECT_EQ(bundle->countOfItems(), 0);
    EXPECT_EQ(platform::NotificationQueue::defaultQueue().pendingCount(), 0);
}

TEST_F(GroupTest, CustomIconsAreKeptAsTiffAndClearedWithANullImage)
{
    CVGroup* g = group(QStringLiteral("ItemGroup"));
    QList<QVariantMap>& iconChanged = record(CVGroup::CVGroupIconDidChangeNotification);
    EXPECT_TRUE(g->iconImage().isNull()) << "the base kind has no default icon";
    EXPECT_FALSE(g->hasCustomIconImage());

    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(QColor(200, 10, 10));
    g->setIconImage(image);
    EXPECT_EQ(iconChanged.size(), 1);
    EXPECT_TRUE(g->hasCustomIconImage());
    const QByteArray data = g->primitiveValueForKey(QStringLiteral("iconData")).toByteArray();
    // QBuffer wants a pointer to a changeable array, but the reader only reads from it, so the
    // const data is not altered.
    QBuffer buffer(const_cast<QByteArray*>(&data));
    // The format is recognised from the bytes themselves, which proves what was really stored.
    EXPECT_EQ(QImageReader(&buffer).format(), QByteArray("tiff"));
    EXPECT_EQ(g->iconImage().pixelColor(3, 3), QColor(200, 10, 10));
    // The size stays that of the image given, so a small icon is not scaled up.
    EXPECT_EQ(g->largeIconImage().size(), QSize(16, 16));

    // After a relaunch the icon is decoded from its data on first use.
    const QString link = g->linkIdentifier();
    save();
    reopen();
    CVGroup* again = nullptr;
    for (CVGroup* candidate : fetchAll<CVGroup>(QStringLiteral("ItemGroup")))
        if (candidate->linkIdentifier() == link)
            again = candidate;
    ASSERT_TRUE(again);
    // The order of these three lines matters. Directly after fetching, the icon is still undecoded
    // data and does not count as custom; asking for the image decodes it, and only then does the
    // answer become true.
    EXPECT_FALSE(again->hasCustomIconImage());
    EXPECT_EQ(again->iconImage().pixelColor(3, 3), QColor(200, 10, 10));
    EXPECT_TRUE(again->hasCustomIconImage());

    iconChanged.clear();
    again->setIconImage(QImage());
    EXPECT_EQ(iconChanged.size(), 1);
    // The stored value itself is gone, so the icon cannot come back after another relaunch.
    EXPECT_FALSE(again->primitiveValueForKey(QStringLiteral("iconData")).isValid());
    EXPECT_FALSE(again->hasCustomIconImage());
    EXPECT_TRUE(again->iconImage().isNull());
}

TEST_F(GroupTest, TrashCountsLeaveOutTheMembersLyingInTheTrash)
{
    auto* trash = insert<CVTrashFolder>(QStringLiteral("TrashFolder"));
    auto* inTrash = insert<CVFolder>(QStringLiteral("Folder"));
    inTrash->setParent(trash);
    auto* elsewhere = insert<CVFolder>(QStringLiteral("Folder"));
    CVGroup* tag = group(QStringLiteral("Tag"));
    CVItem* a = item();
    CVItem* b = item();
    CVItem* trashed = item();
    // Three situations: one item in an ordinary folder, one in no folder at all and one in a
    // folder inside the trash. Only the last counts as trashed, so the tag with all three has 3 -
    // 1 = 2 outside the trash.
    elsewhere->addItemsObject(a);
    inTrash->addItemsObject(trashed);
    tag->addItems({a, b, trashed});
    EXPECT_EQ(tag->countOfItems(), 3);
    EXPECT_EQ(tag->countOfTrashItems(), 1);
    EXPECT_EQ(tag->countOfNonTrashItems(), 2);
    EXPECT_EQ(inTrash->countOfTrashItems(), 1);
    EXPECT_EQ(elsewhere->countOfTrashItems(), 0);
    // The trash holds no item directly; the one counted lies in its subfolder.
    EXPECT_EQ(trash->totalNumberOfItems(), 1) << "a folder counts its subfolders' items";
    EXPECT_EQ(tag->valueForKey(QStringLiteral("countOfNonTrashItems")).toLongLong(), 2);
}

TEST_F(GroupTest, SystemTagBundlesHideOnceAndChangeMembersWithNotice)
{
    auto* bundle = insert<CVSystemTagBundle>(QStringLiteral("SystemTagBundle"));
    bundle->setSystemTagType(CVGroupsSystemTagType);
    // The name comes from the type that was set, as none was given.
    EXPECT_EQ(bundle->name(), QStringLiteral("Groups"));
    QList<QVariantMap>& visibility = record(CVSystemTagBundle::CVSystemTagBundleDidUpdateVisibilityNotification);
    QList<QVariantMap>& tags = record(CVTagBundle::CVTagBundleDidUpdateTagsNotification);
    bundle->setHidden(false);
    // A bundle starts out visible, so this call changes nothing and posts nothing.
    EXPECT_TRUE(visibility.isEmpty());
    bundle->setHidden(true);
    EXPECT_EQ(visibility.size(), 1);

    CVGroup* g = group(QStringLiteral("ItemGroup"));
    bundle->addTags({g});
    // The list form compares with the members it has, unlike the single form below, so callers
    // that must avoid needless notices should use this one.
    bundle->addTags({g});
    EXPECT_EQ(tags.size(), 1) << "a set change that changes nothing posts nothing";
    bundle->addTagsObject(g);
    EXPECT_EQ(tags.size(), 2) << "a single-group change always posts";
    // The group knows its bundle without being told separately, since the other side of the
    // relationship follows.
    EXPECT_EQ(g->tagBundle(), bundle);
}

// Items given to a plain group take its tags and those of the folders above it that tag their
// subfolders' items; an import group of the same tag text tags nothing.
TEST_F(GroupTest, APlainGroupTagsTheItemsItIsGiven)
{
    newLibrary();
    auto* trips = insert<CVFolder>(QStringLiteral("Folder"));
    trips->setTagsString(QStringLiteral("trips"));
    // Without this the folder's own tags would not reach items given to the groups below it.
    trips->setAutoTagSubfolders(true);
    auto* beach = insert<CVItemGroup>(QStringLiteral("ItemGroup"));
    // The empty entry and the second summer are there to be dropped. With the tag of the folder
    // above, the set becomes summer, beach and trips, which is written in sorted order as
    // beach,summer,trips.
    beach->setTagsString(QStringLiteral("summer,beach,,summer"));
    beach->setParent(trips);
    auto* imports = insert<CVImportGroup>(QStringLiteral("ImportGroup"));
    imports->setTagsString(QStringLiteral("summer"));

    CVItem* photo = item();
    CVItem* other = item();
    // Items are given one at a time here and as a list further down, so both ways of adding are
    // covered.
    beach->addItemsObject(photo);
    imports->addItems({other});
    EXPECT_EQ(photo->tagsString(), QStringLiteral("beach,summer,trips"));
    EXPECT_TRUE(other->tags().isEmpty());
    // Given again, it keeps one of each.
    beach->addItems({photo});
    EXPECT_EQ(photo->tags().size(), 3);
    save();
    reopen();
    const QList<CVItem*> items = fetchAll<CVItem>(QStringLiteral("Item"));
    // Fetched items come in no promised order, so the texts are collected and counted: exactly one
    // must be the tagged photo, and the rest, here the item of the import group, must have no tags
    // stored.
    QStringList stored;
    for (CVItem* each : items)
        stored << each->primitiveValueForKey(QStringLiteral("tagsString")).toString();
    EXPECT_EQ(stored.count(QStringLiteral("beach,summer,trips")), 1);
    EXPECT_EQ(stored.count(QString()), stored.size() - 1);
}
