/*
 * Checks how CVLibrary keeps its selected groups and items in a property list separate from the
 * store, as object URIs, and turns them back into objects when they are read. The test writes both
 * lists through the setters, deletes an object, then puts foreign values into the file by hand,
 * comparing what the getters return after these steps. The objects are saved first, since the file
 * refers to them by the identity the store gives them.
 */
#include "model/CVLibrary.h"
#include "model/CVLibraryManager.h"
#include "platform/core/PropertyList.h"

#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using platform::ManagedObject;

TEST(LastViewedItemsTest, TheSelectionSurvivesInItsOwnFileAndSkipsWhatCannotBeResolved)
{
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    const QString folder = test::makeTemporaryFolder() + QStringLiteral("/Archive");
    manager.setLibraryFilename(folder + QStringLiteral("/Archive.cvlibrary"));
    platform::ManagedObjectContext* context = manager.managedObjectContext();
    ASSERT_TRUE(context);
    auto* library = dynamic_cast<CVLibrary*>(context->insertNewObjectForEntityForName(QStringLiteral("Library")));
    ASSERT_TRUE(library);
    ManagedObject* groupA = context->insertNewObjectForEntityForName(QStringLiteral("ItemGroup"));
    ManagedObject* groupB = context->insertNewObjectForEntityForName(QStringLiteral("Tag"));
    ManagedObject* item = context->insertNewObjectForEntityForName(QStringLiteral("Note"));
    ManagedObject* doomed = context->insertNewObjectForEntityForName(QStringLiteral("Item"));
    ASSERT_TRUE(context->save());

    const QString file = manager.libraryLastViewedFilePath();
    EXPECT_TRUE(library->selectedGroups().isEmpty());
    EXPECT_TRUE(library->selectedItems().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(file));

    // Given in the reverse of the order in which the objects were made, so the getter has to keep
    // the caller's order.
    library->setSelectedGroups({groupB, groupA});
    EXPECT_TRUE(QFileInfo::exists(file)) << "the first write creates the file";
    library->setSelectedItems({item, doomed});
    EXPECT_EQ(library->selectedGroups(), (QList<ManagedObject*>{groupB, groupA})) << "writing items keeps the groups";
    EXPECT_EQ(library->selectedItems(), (QList<ManagedObject*>{item, doomed}));

    context->deleteObject(doomed);
    ASSERT_TRUE(context->save());
    EXPECT_EQ(library->selectedItems(), QList<ManagedObject*>{item}) << "a deleted object is left out";

    // Strings that are not URIs of this store are skipped.
    QVariantMap stored = platform::PropertyList::fromFile(file).toMap();
    QVariantList groups = stored.value(CVLibrary::CVSelectedGroupsMetadataKey).toList();
    groups.prepend(QStringLiteral("x-coredata://00000000-0000-0000-0000-000000000000/ItemGroup/p1"));
    groups.prepend(QStringLiteral("not a uri at all"));
    // The stored list now begins with a number, a text that is no URI and a URI of another store,
    // followed by groupB and groupA; the getter has to pass over the first three and keep the
    // rest.
    groups.prepend(42);
    stored.insert(CVLibrary::CVSelectedGroupsMetadataKey, groups);
    ASSERT_TRUE(platform::PropertyList::writeToFile(stored, file, platform::PropertyListFormat::Xml, true));
    EXPECT_EQ(library->selectedGroups(), (QList<ManagedObject*>{groupB, groupA}));

    library->setSelectedGroups({});
    EXPECT_TRUE(library->selectedGroups().isEmpty());
    EXPECT_TRUE(platform::PropertyList::fromFile(file).toMap().contains(CVLibrary::CVSelectedGroupsMetadataKey))
        << "an empty selection is stored as an empty array";
    EXPECT_EQ(library->selectedItems(), QList<ManagedObject*>{item});
}
