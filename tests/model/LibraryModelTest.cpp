/*
 * Checks the library model at three levels: the entity hierarchy as the model describes it,
 * relationships after a trip through an SQLite file, and the code tables and property maps built
 * on top. The tests that need the model fetch it through currentModel() themselves, so no fixture
 * carries state from one to the next. The store test writes through one coordinator and context,
 * lets both go out of scope and reads through a second pair, so its expectations hold for what was
 * stored and not for objects still in memory.
 */
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryModel.h"
#include "model/CVLibraryObject.h"
#include "model/EntityDescriptionExtensions.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"

#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using platform::ManagedObject;
using platform::ManagedObjectContext;
using platform::PersistentStoreCoordinator;

TEST(LibraryModelTest, GroupKindsAndNotesInheritFromTheirRootEntities)
{
    auto model = CVLibraryModel::currentModel();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->name(), CVLibraryModel::ModelName);
    const platform::EntityDescription* group = model->entityNamed(QStringLiteral("Group"));
    ASSERT_TRUE(group);
    // All fifteen kinds must lead back to Group. The loop also checks the naming rule that ties an
    // entity to its class: "CV" plus the entity name, so Tag gives CVTag. Renaming an entity
    // without its class, or the other way round, fails here.
    const char* groupEntities[] = {"LibraryGroup", "RecentImportsGroup", "ImportGroup", "ItemTypeGroup", "ItemGroup",
                                   "SmartGroup", "Folder", "RootFolder", "TrashFolder", "Tag", "Label",
                                   "RatingGroup", "UntaggedGroup", "TagBundle", "SystemTagBundle"};
    for (const char* name : groupEntities) {
        const platform::EntityDescription* entity = model->entityNamed(QString::fromLatin1(name));
        ASSERT_TRUE(entity) << name;
        // The question is about the whole chain, not the direct parent, because some kinds sit
        // deeper: RootFolder reaches Group by way of Folder.
        EXPECT_TRUE(entity->isKindOfEntity(group)) << name;
        EXPECT_EQ(entity->managedObjectClassName(), QStringLiteral("CV") + QString::fromLatin1(name)) << name;
    }
    EXPECT_TRUE(model->entityNamed(QStringLiteral("Note"))->isKindOfEntity(model->entityNamed(QStringLiteral("Item"))));
    // Runs over whatever the model holds, so a newly added entity that lacks either attribute
    // fails here by name.
    for (const platform::EntityDescription* entity : model->entities())
        EXPECT_TRUE(entity->attributeNamed(QStringLiteral("identifier")) && entity->attributeNamed(QStringLiteral("lastChangedDate")))
            << entity->name().toStdString();
}

// Sibling kinds keep members under the same relationship name with different inverses: an item's plain
// groups, folder, tags and label must not see each other's members.
TEST(LibraryModelTest, SiblingRelationshipsOfOneNameKeepTheirOwnMembersInTheStore)
{
    auto model = CVLibraryModel::currentModel();
    ASSERT_TRUE(model);
    const QString path = test::makeTemporaryFolder() + QStringLiteral("/Library.sqlite");
    {
        // The context is declared after the coordinator and is therefore destroyed before it when
        // this block ends. Nothing below can then answer from the first context's memory.
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(model);
        platform::Error error;
        ASSERT_TRUE(coordinator->addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, path, {}, &error))
            << error.description().toStdString();
        ManagedObjectContext context(coordinator);
        // The cast succeeds when the entity's class derives from CVLibraryObject. The readable
        // identifier replaces the one given at insertion, so that the second half can look up the
        // same object by a known string.
        auto make = [&](const char* entity, const char* identifier) {
            auto* object = dynamic_cast<CVLibraryObject*>(context.insertNewObjectForEntityForName(QString::fromLatin1(entity)));
            EXPECT_TRUE(object) << entity;
            object->setIdentifier(QString::fromLatin1(identifier));
            return object;
        };
        ManagedObject* note = make("Note", "note");
        ManagedObject* libraryGroup = make("LibraryGroup", "library group");
        ManagedObject* folder = make("Folder", "folder");
        ManagedObject* root = make("RootFolder", "root");
        ManagedObject* tag = make("Tag", "tag");
        ManagedObject* label = make("Label", "label");
        ManagedObject* smart = make("SmartGroup", "smart");
        // Each link is set from one end: the group and the tag take the note as a member, while
        // the folder and label are set on the note. The checks after reopening read both ends, so
        // they also cover the inverse side that was not written here.
        libraryGroup->addObject(note, QStringLiteral("items"));
        note->setValueForKey(platform::fromObject(folder), QStringLiteral("folder"));
        tag->addObject(note, QStringLiteral("items"));
        note->setValueForKey(platform::fromObject(label), QStringLiteral("label"));
        // Both children point to the same root through "parent", but the inverse depends on the
        // child's kind: the folder must turn up under "folders" and the smart group under
        // "groups".
        folder->setValueForKey(platform::fromObject(root), QStringLiteral("parent"));
        smart->setValueForKey(platform::fromObject(root), QStringLiteral("parent"));
        ASSERT_TRUE(context.save(&error)) << error.description().toStdString();
    }
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(model);
    ASSERT_TRUE(coordinator->addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, path, {}));
    ManagedObjectContext context(coordinator);
    // The entity passed in is a root entity such as Item or Group, so the lookup has to reach the
    // sub-entities Note, Folder and Tag.
    auto find = [&](const char* entity, const char* identifier) {
        return CVLibraryObject::libraryObjectForEntityName(QString::fromLatin1(entity), &context, QString::fromLatin1(identifier));
    };
    // Sorting makes the comparison independent of the order in which a to-many relationship
    // returns its members.
    auto identifiers = [](const QList<ManagedObject*>& objects) {
        QStringList result;
        for (ManagedObject* object : objects)
            result << dynamic_cast<CVLibraryObject*>(object)->identifier();
        result.sort();
        return result;
    };
    ManagedObject* note = find("Item", "note");
    ASSERT_TRUE(note);
    EXPECT_EQ(identifiers(note->objectsForKey(QStringLiteral("groups"))), QStringList{QStringLiteral("library group")});
    EXPECT_EQ(identifiers(note->objectsForKey(QStringLiteral("tags"))), QStringList{QStringLiteral("tag")});
    // These compare pointers: following a relationship and looking up by identifier must end at
    // one and the same object within a context.
    EXPECT_EQ(note->objectForKey(QStringLiteral("folder")), find("Group", "folder"));
    EXPECT_EQ(note->objectForKey(QStringLiteral("label")), find("Group", "label"));
    for (const char* group : {"library group", "folder", "tag", "label"})
        EXPECT_EQ(find("Group", group)->objectsForKey(QStringLiteral("items")).size(), 1) << group;
    ManagedObject* root = find("Group", "root");
    EXPECT_EQ(identifiers(root->objectsForKey(QStringLiteral("folders"))), QStringList{QStringLiteral("folder")});
    EXPECT_EQ(identifiers(root->objectsForKey(QStringLiteral("groups"))), QStringList{QStringLiteral("smart")});
}

TEST(LibraryModelTest, CodeTablesAnswerFixedIdentifiersOnlyForTheirCodes)
{
    EXPECT_EQ(CVItemTypeGroupIdentifierForItemType(CVMovieItemType), CVMovieItemTypeGroupIdentifier);
    // Zero and the maximum plus one lie just outside the valid item types. The answer must be a
    // null string, which isNull() tells apart from an empty one.
    EXPECT_TRUE(CVItemTypeGroupIdentifierForItemType(0).isNull());
    EXPECT_TRUE(CVItemTypeGroupIdentifierForItemType(CVMaxItemType + 1).isNull());
    EXPECT_EQ(CVRatingGroupIdentifierForRating(0), CVRatingGroup0Identifier);
    EXPECT_EQ(CVRatingGroupIdentifierForRating(5.0), CVRatingGroup5Identifier);
    // Covers a value below the range, one between two whole ratings, one above the range, and NaN.
    // NaN needs its own case because comparisons such as rating < 0 and rating > 5 are both false
    // for it, so a plain range check would let it through.
    for (double rating : {-1.0, 2.5, 6.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_TRUE(CVRatingGroupIdentifierForRating(rating).isNull()) << rating;
    EXPECT_EQ(CVTypeFolderNameForItemType(CVWebPageItemType), QStringLiteral("Web Pages"));
}

TEST(LibraryModelTest, AllPropertyMapsWalkTheWholeChainOfSuperEntities)
{
    auto model = CVLibraryModel::currentModel();
    const platform::EntityDescription* root = model->entityNamed(QStringLiteral("RootFolder"));
    const auto properties = HSExtensions::allPropertiesByName(root);
    const auto attributes = HSExtensions::allAttributesByName(root);
    const auto relationships = HSExtensions::allRelationshipsByName(root);
    // From Folder, Group and the root folder itself, every level's own map.
    for (const char* name : {"identifier", "groupType", "isExpanded"})
        EXPECT_TRUE(attributes.contains(QString::fromLatin1(name)) && properties.contains(QString::fromLatin1(name))) << name;
    for (const char* name : {"library", "tagBundle", "parent", "folders", "groups", "items"})
        EXPECT_TRUE(relationships.contains(QString::fromLatin1(name)) && properties.contains(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(attributes.contains(QStringLiteral("items")));
    // The sum works out when no name is both an attribute and a relationship and when the combined
    // map holds nothing else. A name lost at one level of the chain, or counted twice, would upset
    // it.
    EXPECT_EQ(properties.size(), attributes.size() + relationships.size());
    // The map must hand out the very description that the entity itself returns for the name,
    // since relationships of one name differ between sibling entities.
    EXPECT_EQ(relationships.value(QStringLiteral("items")), root->relationshipNamed(QStringLiteral("items")));
    EXPECT_EQ(relationships.value(QStringLiteral("items"))->destinationEntity()->name(), QStringLiteral("Item"));
}
