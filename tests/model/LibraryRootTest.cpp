/*
 * Exercises creating, checking, querying and changing a library against a store that can be saved
 * and reopened. A test builds a library with newLibrary(), changes objects in the fixture's
 * context and then asserts on the accessors, on raw entity fetches or on recorded notifications.
 * Where the stored state matters, the test saves, reopens and fetches the library again, carrying
 * identifiers across as strings because the earlier object pointers belong to the state before the
 * reopen. The repair tests put damage into the store this way and then call checkSystemGroups(),
 * while the recomputation test calls updateGroups() without reopening.
 */
#include "model/CVFolder.h"
#include "model/CVImportGroup.h"
#include "model/CVItem.h"
#include "model/CVItemTypeGroup.h"
#include "model/CVLabel.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVRatingGroup.h"
#include "model/CVRecentImportsGroup.h"
#include "model/CVRootFolder.h"
#include "model/CVSystemTagBundle.h"
#include "model/CVTag.h"
#include "model/CVTrashFolder.h"
#include "model/CVUntaggedGroup.h"
#include "platform/text/RtfdPackage.h"

#include "tests/model/LibraryStoreFixture.h"

#include <QFileInfo>

namespace {

class LibraryRootTest : public LibraryStoreFixture {
protected:
    // Built from the fixture's folder without checking that anything exists there, so a test can
    // also use it to occupy the place before the library is created.
    QString welcomeNotePath() const { return folder + QStringLiteral("/Notes/Welcome to Corvale.cvnote"); }

    // The item gets a type but joins no group. A test has to add it to the library group or the
    // trash itself, because lookups such as itemWithFilename() answer null for an item in neither.
    CVItem* newItem(int itemType, const QString& entity = QStringLiteral("Item"))
    {
        auto* item = insert<CVItem>(entity);
        item->setItemType(itemType);
        return item;
    }
};

// Keeps the order of the input, so comparing the result with a literal list checks the sort order
// as well as the membership.
QList<int> groupTypes(const QList<CVGroup*>& groups)
{
    QList<int> types;
    for (const CVGroup* group : groups)
        types.append(group->groupType());
    return types;
}

} // namespace

TEST_F(LibraryRootTest, ANewLibraryHoldsEverySystemObjectAndTheWelcomeNote)
{
    CVLibrary* library = newLibrary();
    ASSERT_TRUE(library);
    // Saving and reopening first makes the assertions below test what the store holds, not objects
    // still in memory from the creation.
    save();
    reopen();
    library = fetchLibrary();
    ASSERT_TRUE(library);

    // Ten top-level groups; the root folder is not among them.
    QList<CVGroup*> top = library->groups();
    CVGroup::sortGroupsForSourceList(top);
    // The seven equal values in the middle cannot tell the item type groups apart. The loop below
    // does that by looking up one group per item type and checking that it is in this list.
    EXPECT_EQ(groupTypes(top), (QList<int>{CVLibraryGroupType, CVRecentImportsGroupType, 40, 40, 40, 40, 40, 40, 40,
                                           CVTrashFolderGroupType}));
    for (int itemType = CVMinItemType; itemType <= CVMaxItemType; ++itemType) {
        CVItemTypeGroup* group = library->standardSmartGroupWithItemType(itemType);
        ASSERT_TRUE(group) << itemType;
        EXPECT_EQ(group->identifier(), CVItemTypeGroupIdentifierForItemType(itemType));
        EXPECT_TRUE(top.contains(group));
    }
    EXPECT_EQ(library->moviesGroup()->itemType(), CVMovieItemType);
    CVRootFolder* root = library->rootFolder();
    ASSERT_TRUE(root);
    EXPECT_FALSE(top.contains(root));
    EXPECT_EQ(root->storedName(), QStringLiteral("Folders"));
    EXPECT_EQ(library->libraryGroup()->identifier(), CVLibraryGroupIdentifier);
    EXPECT_EQ(library->trashFolder()->identifier(), CVTrashFolderIdentifier);
    EXPECT_EQ(library->recentImportsGroup()->maxImports(), 10);

    // Six rating groups: one to five stars, and no stored name for rating 0.
    QList<CVRatingGroup*> ratings = library->ratingGroups();
    ASSERT_EQ(ratings.size(), 6);
    // The accessor's order is not relied on. After sorting, the group for rating r sits at index
    // r, which the loop and the later uses of ratings[0] depend on.
    std::sort(ratings.begin(), ratings.end(), [](auto* a, auto* b) { return a->rating() < b->rating(); });
    const QStringList names = {QString(), QStringLiteral("★"), QStringLiteral("★★"), QStringLiteral("★★★"),
                               QStringLiteral("★★★★"), QStringLiteral("★★★★★")};
    for (int rating = 0; rating <= 5; ++rating) {
        EXPECT_EQ(ratings[rating]->rating(), double(rating));
        EXPECT_EQ(ratings[rating]->storedName(), names[rating]) << rating;
        EXPECT_EQ(ratings[rating]->identifier(), CVRatingGroupIdentifierForRating(rating));
    }
    // The display name can differ from the stored one: this group has no stored name, yet name()
    // still answers a text.
    EXPECT_EQ(ratings[0]->name(), QStringLiteral("Unrated"));
    ASSERT_TRUE(library->untaggedGroup());
    EXPECT_EQ(library->untaggedGroup()->identifier(), CVUntaggedGroupIdentifier);

    // Seven system tag bundles; before any recomputation Ratings holds the rating-0 group and Tags the
    // untagged group.
    const QList<CVTagBundle*> bundles = library->tagBundles();
    ASSERT_EQ(bundles.size(), 7);
    QList<int> bundleTypes;
    for (CVTagBundle* bundle : bundles)
        bundleTypes.append(dynamic_cast<CVSystemTagBundle*>(bundle)->systemTagType());
    // Sorted so that the comparison checks that types 1 to 7 occur once each, whatever order the
    // library lists its bundles in.
    std::sort(bundleTypes.begin(), bundleTypes.end());
    EXPECT_EQ(bundleTypes, (QList<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(library->ratingsSystemTagBundle()->tags(), QList<CVGroup*>{ratings[0]});
    EXPECT_EQ(library->unfiledTagsSystemTagBundle()->tags(), QList<CVGroup*>{library->untaggedGroup()});
    // Stays empty until updateGroups() runs; after that it holds the library group, as the
    // recomputation test shows.
    EXPECT_TRUE(library->librarySystemTagBundle()->tags().isEmpty());

    // The welcome note: one note in the library group, its package in the Notes folder.
    const QList<CVItem*> items = fetchAll<CVItem>(QStringLiteral("Item"));
    ASSERT_EQ(items.size(), 1);
    CVItem* note = items.first();
    // The fetch above asked for Item and returned an object whose entity is Note, so a fetch by
    // the general entity also covers the more specific one.
    EXPECT_EQ(note->entity()->name(), QStringLiteral("Note"));
    EXPECT_EQ(note->identifier(), CVWelcomeNoteItemIdentifier);
    EXPECT_EQ(note->filename(), QStringLiteral("Welcome to Corvale.cvnote"));
    EXPECT_TRUE(note->extensionHidden());
    EXPECT_EQ(library->libraryGroup()->items(), QList<CVItem*>{note});
    EXPECT_EQ(library->itemWithIdentifier(CVWelcomeNoteItemIdentifier), note);
    EXPECT_EQ(library->itemWithFilename(welcomeNotePath()), note);
    platform::AttributedString text;
    platform::Error error;
    ASSERT_TRUE(platform::RtfdPackage::readFromFolder(welcomeNotePath(), &text, nullptr, &error))
        << error.description().toStdString();
    EXPECT_TRUE(text.string().startsWith(QStringLiteral("Welcome to Corvale"))) << text.string().toStdString();
    // The note on disk is a folder rather than a single file, with its text in TXT.rtf inside it.
    EXPECT_TRUE(QFileInfo(welcomeNotePath() + QStringLiteral("/TXT.rtf")).isFile());

    // A fresh library needs no repair: checking it changes nothing.
    library->checkSystemGroups();
    // Reports each updated object with its changed keys instead of only a count, so a failure
    // shows what was altered. A change left pending by one of the getters called above would be
    // caught here too.
    for (platform::ManagedObject* object : context->updatedObjects())
        ADD_FAILURE() << object->entity()->name().toStdString() << " "
                      << QStringList(object->changedValues().keys()).join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(context->insertedObjects().isEmpty());
    EXPECT_TRUE(context->deletedObjects().isEmpty());
}

TEST_F(LibraryRootTest, WithoutItsResourceCopiedTheLibraryIsCompleteWithoutANote)
{
    // Something already stands where the note would go: it is kept, and the library has no note.
    test::writeFile(welcomeNotePath(), "mine");
    // The file has to be written before this call, since creating the library is what puts the
    // note in place. A blocked note must not make the creation fail.
    CVLibrary* library = newLibrary();
    ASSERT_TRUE(library);
    EXPECT_TRUE(fetchAll(QStringLiteral("Item")).isEmpty());
    EXPECT_EQ(test::readFile(welcomeNotePath()), QByteArray("mine"));
    EXPECT_EQ(library->groups().size(), 10);
}

TEST_F(LibraryRootTest, CheckingADamagedStoreRepairsItsSystemObjects)
{
    CVLibrary* library = newLibrary();
    // Items: a movie in the library, one in the trash; a top-level plain group without a parent; a folder
    // in the root folder that lost its place among the top-level groups; a label the library does not know.
    CVItem* movie = newItem(CVMovieItemType);
    // Not looked at directly again. It is there so that a rebuilt movies group that wrongly
    // collected items from the trash would have two members instead of one.
    CVItem* trashedMovie = newItem(CVMovieItemType);
    library->libraryGroup()->addItemsObject(movie);
    library->trashFolder()->addItemsObject(trashedMovie);
    auto* plain = insert<CVItemGroup>(QStringLiteral("ItemGroup"));
    library->addGroupsObject(plain);
    auto* folderInRoot = insert<CVFolder>(QStringLiteral("Folder"));
    folderInRoot->setParent(library->rootFolder());
    // Inserted into the context without addLabelsObject(), which is what leaves it unknown to the
    // library.
    auto* label = insert<CVLabel>(QStringLiteral("Label"));
    // Damage: a second library group and a second trash, each holding something; a second Kinds bundle;
    // the movies group gone.
    auto* secondLibraryGroup = insert<CVLibraryGroup>(QStringLiteral("LibraryGroup"));
    // The strays are reachable only through the duplicate groups. If the repair deleted a
    // duplicate without moving its contents first, the lookups after the check would expose it.
    CVItem* strayDocument = newItem(CVDocumentItemType);
    secondLibraryGroup->addItemsObject(strayDocument);
    auto* secondTrash = insert<CVTrashFolder>(QStringLiteral("TrashFolder"));
    CVItem* strayTrashed = newItem(CVImageItemType);
    secondTrash->addItemsObject(strayTrashed);
    auto* trashedFolder = insert<CVFolder>(QStringLiteral("Folder"));
    trashedFolder->setParent(secondTrash);
    // Given only its type and not added to the library's bundles, so the store then holds eight
    // bundles, two of them of the Kinds type.
    auto* secondKinds = insert<CVSystemTagBundle>(QStringLiteral("SystemTagBundle"));
    secondKinds->setSystemTagType(CVKindSystemTagType);
    // Only the group goes; its movies stay in the library group and the trash, which gives the
    // repair something to rebuild the membership from.
    context->deleteObject(library->moviesGroup());
    save();
    // Read before reopen(), while these objects can still be used. The strings are the only link
    // to the same objects afterwards.
    const QString movieId = movie->identifier();
    const QString plainLink = plain->linkIdentifier();
    const QString folderLink = folderInRoot->linkIdentifier();
    const QString labelLink = label->linkIdentifier();
    const QString strayDocumentId = strayDocument->identifier();
    const QString strayTrashedId = strayTrashed->identifier();
    const QString trashedFolderLink = trashedFolder->linkIdentifier();

    reopen();
    library = fetchLibrary();
    ASSERT_TRUE(library);
    EXPECT_EQ(fetchAll(QStringLiteral("LibraryGroup")).size(), 2);
    // With two library groups stored, the test does not assume which one the accessor picks. It
    // notes the answer and requires the check to keep that same one.
    CVLibraryGroup* kept = library->libraryGroup();
    ASSERT_TRUE(kept);
    // Bound by reference because the lists fill up when notifications arrive later; a copy taken
    // here would stay empty. Recording starts just before the check so that the counts cover the
    // repair alone.
    QList<QVariantMap>& groupsChanged = record(CVLibrary::CVLibraryGroupsDidChangeNotification);
    QList<QVariantMap>& labelsChanged = record(CVLibrary::CVLibraryLabelsDidChangeNotification);

    library->checkSystemGroups();

    // The library group the accessor answered stays; the other is deleted.
    const QList<platform::ManagedObject*> libraryGroups = fetchAll(QStringLiteral("LibraryGroup"));
    EXPECT_EQ(libraryGroups, QList<platform::ManagedObject*>{kept});
    // What the duplicates held is not lost with them.
    EXPECT_TRUE(kept->items().contains(library->itemWithIdentifier(strayDocumentId)));
    EXPECT_EQ(fetchAll(QStringLiteral("TrashFolder")), QList<platform::ManagedObject*>{library->trashFolder()});
    EXPECT_EQ(library->itemWithIdentifier(strayTrashedId)->folder(), library->trashFolder());
    // The lookup answers the general group type. The cast gives null both for a missing group and
    // for one of another class, and the assertion after it stops the test in either case.
    auto* movedFolder = dynamic_cast<CVFolder*>(library->groupWithLinkIdentifier(trashedFolderLink));
    ASSERT_TRUE(movedFolder);
    EXPECT_EQ(movedFolder->parent(), library->trashFolder());
    // The movies group is made again with the library group's movies only, not the trashed one.
    CVItemTypeGroup* movies = library->moviesGroup();
    ASSERT_TRUE(movies);
    EXPECT_EQ(movies->identifier(), CVMovieItemTypeGroupIdentifier);
    CVItem* reloadedMovie = library->itemWithIdentifier(movieId);
    // Comparing the whole list rules out extra members and duplicates, which a mere contains()
    // would let through.
    EXPECT_EQ(movies->items(), QList<CVItem*>{reloadedMovie});
    EXPECT_TRUE(library->groups().contains(movies));
    // Posted for that addition and again at the end.
    EXPECT_EQ(groupsChanged.size(), 2);
    // One Kinds bundle is left, and it is among the library's bundles.
    EXPECT_EQ(fetchAll<CVSystemTagBundle>(QStringLiteral("SystemTagBundle")).size(), 7);
    EXPECT_TRUE(library->tagBundles().contains(library->kindSystemTagBundle()));
    // The plain group now lies in the root folder; the folder in the root folder is a top-level group.
    CVRootFolder* root = library->rootFolder();
    auto* reloadedPlain = dynamic_cast<CVItemGroup*>(library->groupWithLinkIdentifier(plainLink));
    ASSERT_TRUE(reloadedPlain);
    EXPECT_EQ(reloadedPlain->parent(), root);
    auto* reloadedFolder = dynamic_cast<CVFolder*>(library->groupWithLinkIdentifier(folderLink));
    ASSERT_TRUE(reloadedFolder);
    EXPECT_TRUE(library->groups().contains(reloadedFolder));
    EXPECT_EQ(reloadedFolder->library(), library);
    // The label joins the library with one notification that names it.
    ASSERT_EQ(labelsChanged.size(), 1);
    // The notification carries its objects as a variant list under this key, so the entry has to
    // be converted back with toObject() before it can be compared with the label.
    const QVariantList inserted = labelsChanged.first().value(platform::ManagedObjectContext::InsertedObjectsKey).toList();
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(platform::toObject(inserted.first()), library->labels().first());
    EXPECT_EQ(library->labels().first()->linkIdentifier(), labelLink);

    // A second round through the store shows that the repair itself can be saved: the remade
    // movies group counts among the ten system groups, and 10 + 1 + 1 gives 12.
    save();
    reopen();
    library = fetchLibrary();
    EXPECT_EQ(library->groups().size(), 12) << "ten system groups, the plain group and the folder";
}

TEST_F(LibraryRootTest, CheckingAStoreThatLostItsSystemGroupsMakesThemAgain)
{
    CVLibrary* library = newLibrary();
    CVItem* kept = newItem(CVNoteItemType);
    CVItem* trashed = newItem(CVNoteItemType);
    library->libraryGroup()->addItemsObject(kept);
    library->trashFolder()->addItemsObject(trashed);
    // Deleted after the items were added, so the kept note loses its membership while the item
    // itself remains. The repair can then tell it from the trashed one only by the trash's
    // membership.
    context->deleteObject(library->libraryGroup());
    context->deleteObject(library->recentImportsGroup());
    context->deleteObject(library->untaggedGroup());
    // Removes a rating from the middle of the range, so the repair has to notice which rating is
    // absent and cannot just see whether rating groups exist.
    for (CVRatingGroup* group : library->ratingGroups())
        if (group->rating() == 3.0)
            context->deleteObject(group);
    save();
    const QString keptId = kept->identifier();
    const QString trashedId = trashed->identifier();
    reopen();
    library = fetchLibrary();
    library->checkSystemGroups();

    ASSERT_TRUE(library->libraryGroup());
    ASSERT_TRUE(library->recentImportsGroup());
    ASSERT_TRUE(library->untaggedGroup());
    EXPECT_EQ(library->ratingGroups().size(), 6);
    // Two of the deleted groups, the library group and the recent imports group, were top-level,
    // so a full count of ten needs both back. The rating and untagged groups are not part of this
    // number.
    EXPECT_EQ(library->groups().size(), 10);
    // The new library group takes back the items outside the trash (and the welcome note).
    QList<CVItem*> members = library->libraryGroup()->items();
    EXPECT_TRUE(members.contains(library->itemWithIdentifier(keptId)));
    EXPECT_FALSE(members.contains(library->itemWithIdentifier(trashedId)));
}

TEST_F(LibraryRootTest, TheRecentImportsGroupIsTrimmedAndHoldsTheItemsOfItsImportGroups)
{
    CVLibrary* library = newLibrary();
    CVRecentImportsGroup* recent = library->recentImportsGroup();
    // Put straight into the group's items with no import group behind it, so it has to disappear
    // when the members are derived from the import groups.
    platform::ManagedObject* stray = newItem(CVDocumentItemType);
    recent->addObject(stray, QStringLiteral("items"));
    QList<CVItem*> imported;
    for (int i = 0; i < 4; ++i) {
        auto* group = insert<CVImportGroup>(QStringLiteral("ImportGroup"));
        // The dates rise with i, from 1000 to 4000 seconds after the epoch, so the group added
        // last is also the newest.
        group->setPrimitiveValueForKey(QDateTime::fromSecsSinceEpoch(1000 * (i + 1)), QStringLiteral("importDate"));
        CVItem* item = newItem(CVDocumentItemType);
        group->addItemsObject(item);
        imported.append(item);
        recent->addObject(group, QStringLiteral("importGroups"));
    }
    // Lowers the limit below the four groups just added. The check has to drop the two oldest,
    // 1000 and 2000, and keep 3000 and 4000, whose items are imported[2] and imported[3].
    recent->setPrimitiveValueForKey(2, QStringLiteral("maxImports"));
    save();
    QStringList expected = {imported[2]->identifier(), imported[3]->identifier()};
    expected.sort();
    reopen();
    library = fetchLibrary();
    library->checkSystemGroups();
    recent = library->recentImportsGroup();
    const QList<CVImportGroup*> left = recent->orderedImportGroups();
    ASSERT_EQ(left.size(), 2);
    // Newest first, the reverse of the order in which the groups were added.
    EXPECT_EQ(left[0]->importDate(), QDateTime::fromSecsSinceEpoch(4000));
    EXPECT_EQ(left[1]->importDate(), QDateTime::fromSecsSinceEpoch(3000));
    QStringList memberIds;
    for (CVItem* item : recent->items())
        memberIds.append(item->identifier());
    // Both identifier lists are sorted because the order of the members is not under test.
    // Comparing the full lists still catches the stray document or an item of a dropped group.
    memberIds.sort();
    EXPECT_EQ(memberIds, expected);
}

TEST_F(LibraryRootTest, DuplicateSystemTagBundlesAreDeletedOnFirstAccess)
{
    CVLibrary* library = newLibrary();
    auto* second = insert<CVSystemTagBundle>(QStringLiteral("SystemTagBundle"));
    second->setSystemTagType(CVLabelsSystemTagType);
    // The accessor does more than read: finding two bundles of this type, it keeps the library's
    // own and deletes the other. Code that holds a pointer to a duplicate must expect it to be
    // deleted by this call.
    CVSystemTagBundle* first = library->labelsSystemTagBundle();
    ASSERT_TRUE(first);
    EXPECT_NE(first, second);
    EXPECT_TRUE(second->isDeleted());
    EXPECT_EQ(library->labelsSystemTagBundle(), first);
}

TEST_F(LibraryRootTest, MutatorsPostTheirNotifications)
{
    CVLibrary* library = newLibrary();
    // Recording begins after the library exists, so notifications from its creation do not enter
    // the counts.
    QList<QVariantMap>& groups = record(CVLibrary::CVLibraryGroupsDidChangeNotification);
    QList<QVariantMap>& labels = record(CVLibrary::CVLibraryLabelsDidChangeNotification);
    QList<QVariantMap>& bundles = record(CVLibrary::CVLibraryTagBundlesDidChangeNotification);

    library->removeGroups({});
    EXPECT_EQ(groups.size(), 1) << "removing no groups still posts";
    library->addGroupsObject(library->libraryGroup());
    EXPECT_EQ(groups.size(), 2) << "adding a member again still posts";
    // Adds a real member without posting. The count of 11 below is the ten system groups plus this
    // one, which also shows that adding the library group again made no second entry.
    library->addGroupsObjectWithoutNotification(insert<CVGroup>(QStringLiteral("ItemGroup")));
    EXPECT_EQ(groups.size(), 2);
    EXPECT_EQ(library->groups().size(), 11);

    // Labels differ from groups here: an empty removal is silent, so a listener cannot rely on
    // hearing of every call.
    library->removeLabels({});
    EXPECT_TRUE(labels.isEmpty()) << "removing no labels posts nothing";
    auto* label = insert<CVLabel>(QStringLiteral("Label"));
    library->addLabelsObject(label);
    library->removeLabelsObject(label);
    // One notification for the addition and one for the removal, in that order, so index 0 has to
    // carry the inserted label and index 1 the deleted one.
    ASSERT_EQ(labels.size(), 2);
    EXPECT_TRUE(labels[0].contains(platform::ManagedObjectContext::InsertedObjectsKey));
    EXPECT_EQ(labels[1].value(platform::ManagedObjectContext::DeletedObjectsKey).toList().size(), 1);
    EXPECT_TRUE(library->labels().isEmpty());

    library->removeTagBundlesObject(library->kindSystemTagBundle());
    EXPECT_EQ(bundles.size(), 1);
    EXPECT_EQ(library->tagBundles().size(), 6);
}

TEST_F(LibraryRootTest, UpdatingGroupsRecomputesEveryComputedGroup)
{
    CVLibrary* library = newLibrary();
    CVItem* image = newItem(CVImageItemType);
    image->setRating(4);
    library->libraryGroup()->addItemsObject(image);
    // Has neither a rating nor a tag. It would land in the rating-0 and untagged groups if
    // recomputation did not leave out the trash.
    CVItem* trashedImage = newItem(CVImageItemType);
    library->trashFolder()->addItemsObject(trashedImage);
    auto* tag = insert<CVTag>(QStringLiteral("Tag"));
    tag->addItemsObject(image);
    auto* plain = insert<CVItemGroup>(QStringLiteral("ItemGroup"));
    library->addGroupsObject(plain);

    library->updateGroups();

    EXPECT_EQ(library->imagesGroup()->items(), QList<CVItem*>{image}) << "items in the trash are no image-group members";
    // Three cases cover the six groups: rating 4 holds the image, rating 0 holds the welcome note,
    // and ratings 1, 2, 3 and 5 are empty.
    for (CVRatingGroup* group : library->ratingGroups()) {
        const QList<CVItem*> members = group->items();
        if (group->rating() == 4.0)
            EXPECT_EQ(members, QList<CVItem*>{image});
        else if (group->rating() == 0.0)
            EXPECT_EQ(members.size(), 1) << "the note: an item in the trash is in no computed group";
        else
            EXPECT_TRUE(members.isEmpty());
    }
    const QList<CVItem*> untagged = library->untaggedGroup()->items();
    // The one member left is the welcome note: the image carries a tag and the other image is in
    // the trash.
    EXPECT_EQ(untagged.size(), 1);
    EXPECT_FALSE(untagged.contains(image));
    EXPECT_FALSE(untagged.contains(trashedImage));

    EXPECT_EQ(library->kindSystemTagBundle()->tags().size(), 7);
    EXPECT_EQ(library->librarySystemTagBundle()->tags(), QList<CVGroup*>{library->libraryGroup()});
    // Rating groups are listed even when empty, since four of the six have no members here. The
    // unfiled tags bundle below treats an empty untagged group differently.
    EXPECT_EQ(library->ratingsSystemTagBundle()->tags().size(), 6);
    const QList<CVGroup*> top = library->groupsSystemTagBundle()->tags();
    // This bundle is narrower than groups(): it has the plain group and the trash but not the
    // library group, the recent imports group or the item type groups.
    EXPECT_EQ(top.size(), 2);
    EXPECT_TRUE(top.contains(plain));
    EXPECT_TRUE(top.contains(library->trashFolder()));
    const QList<CVGroup*> unfiled = library->unfiledTagsSystemTagBundle()->tags();
    EXPECT_TRUE(unfiled.contains(tag));
    // The bundles were computed before the untagged group took its members, and an empty one is left out.
    EXPECT_FALSE(unfiled.contains(library->untaggedGroup()));
    // The untagged group now has its member from the first pass, so the second pass lists it. A
    // caller that needs this bundle to reflect a newly filled untagged group has to update twice.
    library->updateGroups();
    EXPECT_TRUE(library->unfiledTagsSystemTagBundle()->tags().contains(library->untaggedGroup()));
}

TEST_F(LibraryRootTest, LookupsAnswerOnlyItemsOfTheLibraryOrTheTrash)
{
    CVLibrary* library = newLibrary();
    const QString path = folder + QStringLiteral("/Documents/loose.pdf");
    CVItem* loose = newItem(CVDocumentItemType);
    loose->setFilename(QStringLiteral("loose.pdf"));
    // The path can be worked out from the item's type and filename before the item joins any
    // group, so the null answer that follows is due to the missing membership and not to a wrong
    // path.
    EXPECT_EQ(loose->absoluteFilename(), path);
    EXPECT_EQ(library->itemWithFilename(path), nullptr) << "an item in neither the library group nor the trash";
    library->trashFolder()->addItemsObject(loose);
    // Asks the item for its path again instead of reusing the earlier one, so the test does not
    // depend on the trash leaving the path unchanged.
    EXPECT_EQ(library->itemWithFilename(loose->absoluteFilename()), loose);
    EXPECT_EQ(library->itemWithFilename(QStringLiteral("/elsewhere")), nullptr);

    EXPECT_EQ(library->itemWithLinkIdentifier(QStringLiteral("nothing")), nullptr);
    EXPECT_EQ(library->groupWithLinkIdentifier(library->trashFolder()->linkIdentifier()), library->trashFolder());
    EXPECT_EQ(library->groupWithGroupType(CVUntaggedGroupType), library->untaggedGroup());
    EXPECT_EQ(library->name(), QStringLiteral("Archive"));
}

TEST_F(LibraryRootTest, DeletingAnEmptyNoteRemovesItEverywhere)
{
    CVLibrary* library = newLibrary();
    const QList<CVItem*> items = fetchAll<CVItem>(QStringLiteral("Note"));
    ASSERT_EQ(items.size(), 1);
    CVItem* note = items.first();
    auto* plain = insert<CVItemGroup>(QStringLiteral("ItemGroup"));
    library->addGroupsObject(plain);
    plain->addItemsObject(note);
    // Neither given a parent nor added to the library's groups, so a walk down from those groups
    // would not reach it. The note still has to leave it.
    auto* subfolder = insert<CVFolder>(QStringLiteral("Folder"));
    subfolder->addItemsObject(note);

    // The welcome note has text, yet the call deletes it all the same. Deciding that a note is
    // empty is therefore up to the caller.
    library->deleteEmptyNote(note);
    EXPECT_TRUE(note->isDeleted());
    EXPECT_TRUE(library->libraryGroup()->items().isEmpty());
    EXPECT_TRUE(plain->items().isEmpty());
    EXPECT_TRUE(subfolder->items().isEmpty());
    // The package is gone from disk before the context is saved, so the file removal does not wait
    // for save().
    EXPECT_FALSE(QFileInfo::exists(welcomeNotePath()));

    // A second call for the deleted note does nothing.
    library->deleteEmptyNote(note);
    // Saving last shows that the deletion, followed by the repeated call, leaves the context in a
    // state that can still be written.
    save();
}
