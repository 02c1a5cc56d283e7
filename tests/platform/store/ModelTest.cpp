/*
 * Loads object models from JSON and checks what the loader builds, what it refuses and when two
 * models count as the same for stored data. The first test reads the library model from the test
 * data and follows its inheritance, relationships and defaults. The others write their small
 * models in place, so the reason for each result can be read next to it. Entities are compared by
 * pointer, which holds within one loaded model.
 */
#include "platform/store/ManagedObjectModel.h"

#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {
// Uses EXPECT because ASSERT can't be used in a function that returns a value. A failed load
// therefore comes back as null, and the caller has to check for it before going on.
std::shared_ptr<const ManagedObjectModel> libraryModel()
{
    Error error;
    auto model = ManagedObjectModel::modelFromFile(test::dataPath(QStringLiteral("Library.json")), &error);
    EXPECT_TRUE(model) << error.description().toStdString();
    return model;
}
} // namespace

TEST(ManagedObjectModel, LoadsEntitiesInheritanceAndIntrospection)
{
    auto model = libraryModel();
    ASSERT_TRUE(model);
    const EntityDescription* group = model->entityNamed(QStringLiteral("Group"));
    const EntityDescription* folder = model->entityNamed(QStringLiteral("Folder"));
    const EntityDescription* tag = model->entityNamed(QStringLiteral("Tag"));
    ASSERT_TRUE(group && folder && tag);
    EXPECT_TRUE(group->isAbstract());
    EXPECT_EQ(folder->superentity(), group);
    EXPECT_TRUE(folder->isKindOfEntity(group));
    EXPECT_FALSE(group->isKindOfEntity(folder));
    // The count includes Group itself, so it stands for four entities below it.
    EXPECT_EQ(group->selfAndAllSubentities().size(), 5);
    EXPECT_EQ(folder->rootEntity(), group);

    // Inherited properties keep their index; own ones follow.
    EXPECT_EQ(folder->indexOfProperty(QStringLiteral("name")), group->indexOfProperty(QStringLiteral("name")));
    EXPECT_TRUE(folder->propertiesByName().contains(QStringLiteral("identifier")));
    // An inherited property is in the full list but not among the entity's own. "identifier" is
    // reached through Folder and declared further up, while "items" is declared by Folder.
    EXPECT_FALSE(folder->ownPropertiesByName().contains(QStringLiteral("identifier")));
    EXPECT_TRUE(folder->ownRelationshipsByName().contains(QStringLiteral("items")));
    EXPECT_EQ(folder->attributesByName().size(), 5);
    EXPECT_EQ(folder->relationshipsByName().size(), 4) << "parent, children and pinned inherited, items its own";

    // Siblings declare "items" with different inverses.
    const RelationshipDescription* folderItems = folder->relationshipNamed(QStringLiteral("items"));
    const RelationshipDescription* tagItems = tag->relationshipNamed(QStringLiteral("items"));
    ASSERT_TRUE(folderItems && tagItems);
    // Both relationships are called "items", so an inverse matched by name alone would mix them
    // up. Folder's leads back to the single "folder", Tag's to "tags".
    EXPECT_EQ(folderItems->inverseRelationship()->name(), QStringLiteral("folder"));
    EXPECT_FALSE(folderItems->inverseRelationship()->isToMany());
    EXPECT_EQ(tagItems->inverseRelationship()->name(), QStringLiteral("tags"));
    EXPECT_EQ(folderItems->deleteRule(), DeleteRule::Deny);

    const AttributeDescription* itemType = model->entityNamed(QStringLiteral("Item"))->attributeNamed(QStringLiteral("itemType"));
    ASSERT_TRUE(itemType);
    EXPECT_EQ(itemType->attributeType(), AttributeType::Integer16);
    EXPECT_EQ(itemType->defaultValue().toInt(), 2);
    EXPECT_TRUE(itemType->isIndexed());

    EXPECT_EQ(model->entityNamed(QStringLiteral("Library"))->userInfo().value(QStringLiteral("com.halvern.Corvale.IsSystemObject")),
              QStringLiteral("YES"));
    EXPECT_EQ(model->entityNamed(QStringLiteral("Item"))->relationshipNamed(QStringLiteral("tags"))->userInfo().value(
                  QStringLiteral("com.apple.syncservices.Syncable")),
              QStringLiteral("NO"));
}

// Feeds the loader one broken model after another and checks that each is refused for its own
// reason.
TEST(ManagedObjectModel, RefusesBrokenModels)
{
    // Each row pairs a model with a piece of the expected failure reason. The first isn't JSON at
    // all; the rest parse and break a rule of the model. Examples are A and B naming each other as
    // parent, B declaring the x it already inherits from A, and "seven" as the default of an
    // integer.
    const struct {
        const char* json;
        const char* why;
    } cases[] = {
        {"not json", "JSON"},
        {R"({"entities":[{"name":"A","parent":"Missing"}]})", "unknown parent"},
        {R"({"entities":[{"name":"A","attributes":[{"name":"x","type":"colour"}]}]})", "unknown type"},
        {R"({"entities":[{"name":"A","relationships":[{"name":"b","destination":"B"}]}]})", "unknown destination"},
        {R"({"entities":[{"name":"A","relationships":[{"name":"b","destination":"A","inverse":"c"}]}]})", "inverse"},
        {R"({"entities":[{"name":"A"},{"name":"A"}]})", "declared twice"},
        {R"({"entities":[{"name":"A","parent":"B"},{"name":"B","parent":"A"}]})", "inherits from itself"},
        {R"({"entities":[{"name":"A","attributes":[{"name":"x","type":"string"}]},{"name":"B","parent":"A","attributes":[{"name":"x","type":"string"}]}]})", "hides"},
        {R"({"entities":[{"name":"A","attributes":[{"name":"x","type":"integer 32","default":"seven"}]}]})", "default"},
        {R"({"entities":[{"name":"A b"}]})", "not valid"},
    };
    for (const auto& row : cases) {
        // A new error for each row, so a reason left over from the row before can't satisfy the
        // check.
        Error error;
        EXPECT_FALSE(ManagedObjectModel::modelFromJson(QByteArray(row.json), &error)) << row.json;
        EXPECT_TRUE(error.localizedFailureReason().contains(QLatin1String(row.why))) << row.json << " -> "
                                                                                     << error.localizedFailureReason().toStdString();
    }
}

// The version hashes decide whether a store fits a model, so only changes to what is stored may
// alter them.
TEST(ManagedObjectModel, VersionHashesFollowTheStoredForm)
{
    const QByteArray base = R"({"entities":[{"name":"A","attributes":[{"name":"x","type":"string"}]}]})";
    // Adds an index, user info and a transient attribute t to the base model. None of these
    // changes the values kept for A, so the hashes must agree.
    const QByteArray sameStored = R"({"entities":[{"name":"A","attributes":[{"name":"x","type":"string","indexed":true,"userInfo":{"k":"v"}},{"name":"t","type":"string","transient":true}]}]})";
    // Only the type of x differs, from string to integer 64. That changes the stored form, so the
    // hashes must not match.
    const QByteArray otherType = R"({"entities":[{"name":"A","attributes":[{"name":"x","type":"integer 64"}]}]})";
    auto a = ManagedObjectModel::modelFromJson(base);
    auto b = ManagedObjectModel::modelFromJson(sameStored);
    auto c = ManagedObjectModel::modelFromJson(otherType);
    ASSERT_TRUE(a && b && c);
    EXPECT_TRUE(a->isCompatibleWithEntityHashes(b->entityVersionHashesByName()));
    EXPECT_FALSE(a->isCompatibleWithEntityHashes(c->entityVersionHashesByName()));
}

// Writes a folder with two versions and a file that names the current one, then loads the model
// through the folder.
TEST(ManagedObjectModel, VersionedFolderLoadsTheCurrentVersion)
{
    const QString folder = test::makeTemporaryFolder();
    test::writeFile(folder + QStringLiteral("/VersionInfo.json"), R"({"current":"Model 2"})");
    test::writeFile(folder + QStringLiteral("/Model.json"), R"({"versionIdentifier":"1","entities":[{"name":"A"}]})");
    test::writeFile(folder + QStringLiteral("/Model 2.json"), R"({"versionIdentifier":"2","entities":[{"name":"A"},{"name":"B"}]})");
    Error error;
    auto model = ManagedObjectModel::modelFromVersionedFolder(folder, &error);
    ASSERT_TRUE(model) << error.description().toStdString();
    EXPECT_EQ(model->versionIdentifier(), QStringLiteral("2"));
    // Only the second version has an entity B, so finding it shows that the entities came from the
    // current file.
    EXPECT_TRUE(model->entityNamed(QStringLiteral("B")));
    // The version that isn't current can still be loaded by its name.
    EXPECT_TRUE(ManagedObjectModel::modelFromFile(ManagedObjectModel::pathOfVersion(folder, QStringLiteral("Model"))));
}
