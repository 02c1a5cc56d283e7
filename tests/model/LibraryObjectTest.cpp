/*
 * Covers how library objects receive an identifier, repair a missing one and are found by it, and
 * which entities count as system objects. The fixture creates an SQLite file per test, and open()
 * can be called again on the same path, so a test can save through one context and read through
 * another as if after a restart. Two small subclasses change the default identifier. They have to
 * be registered before the object is inserted, and the registration outlasts the test, which is
 * why TearDown binds the model's own classes again.
 */
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryModel.h"
#include "model/CVLibraryObject.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"

#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using platform::ManagedObject;
using platform::ManagedObjectContext;
using platform::PersistentStoreCoordinator;

namespace {

// Stand-ins for classes whose identifier is fixed, or not known until a later value is set.
class FixedIdentifierObject : public CVLibraryObject {
public:
    // A constant instead of a generated UUID, so a repaired object must end up with exactly this
    // value.
    QString defaultIdentifier() const override { return CVLibraryGroupIdentifier; }
    bool canDeleteForSync() const override { return false; }
};
class LaterIdentifierObject : public CVLibraryObject {
public:
    // A null string stands for "no identifier yet". The accessor has to pass that on without
    // inventing a value or writing to the object.
    QString defaultIdentifier() const override { return QString(); }
};

// Accepts upper-case hexadecimal digits in groups of 8, 4, 4, 4 and 12. The anchors rule out extra
// text before or after, and one lower-case digit is enough to fail. The pattern is static, so it
// is built on the first call and reused.
bool isUpperCaseUuid(const QString& value)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    return pattern.match(value).hasMatch();
}

class LibraryObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = CVLibraryModel::currentModel();
        ASSERT_TRUE(model);
        // The path has to be set before open() is called, since open() reads it from the fixture.
        path = test::makeTemporaryFolder() + QStringLiteral("/Library.sqlite");
        coordinator = open();
        ASSERT_TRUE(coordinator);
        context = std::make_unique<ManagedObjectContext>(coordinator);
        context->setMergePolicy(platform::MergePolicy::MergeByPropertyObjectTrump);
    }
    void TearDown() override
    {
        // Put back the model's own bindings for the next test.
        CVLibraryModel::registerClasses(*model);
    }

    // Gives a new coordinator on the test's file with each call. On failure it records the error
    // and returns null. ADD_FAILURE is used because the ASSERT macros return without a value and
    // so cannot stand in a function that returns one.
    std::shared_ptr<PersistentStoreCoordinator> open()
    {
        auto result = std::make_shared<PersistentStoreCoordinator>(model);
        platform::Error error;
        if (!result->addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, path, {}, &error)) {
            ADD_FAILURE() << error.description().toStdString();
            return nullptr;
        }
        return result;
    }

    // Records a failure but still returns null when the object is not a CVLibraryObject, so
    // callers that go on to use the pointer check it themselves where it matters. The context
    // manages the object, and tests do not delete it.
    CVLibraryObject* insert(const QString& entity)
    {
        auto* object = dynamic_cast<CVLibraryObject*>(context->insertNewObjectForEntityForName(entity));
        EXPECT_TRUE(object) << entity.toStdString();
        return object;
    }

    // A failed assertion leaves this helper only. The calling test is marked as failed but carries
    // on with its next statement.
    void save()
    {
        platform::Error error;
        ASSERT_TRUE(context->save(&error)) << error.description().toStdString();
    }

    // Members are destroyed in reverse order of declaration, so the context goes before its
    // coordinator and the coordinator before the model. Keep that order when adding members.
    std::shared_ptr<const platform::ManagedObjectModel> model;
    QString path;
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::unique_ptr<ManagedObjectContext> context;
};

} // namespace

TEST_F(LibraryObjectTest, InsertedObjectsGetAFreshUpperCaseUuidWithoutAChangeNotice)
{
    CVLibraryObject* first = insert(QStringLiteral("ItemGroup"));
    CVLibraryObject* second = insert(QStringLiteral("Note"));
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(isUpperCaseUuid(first->identifier())) << first->identifier().toStdString();
    EXPECT_TRUE(isUpperCaseUuid(second->identifier()));
    EXPECT_NE(first->identifier(), second->identifier());
    // Generic access by key and the typed accessor must agree, which shows that the identifier is
    // stored in the object and not made up for each call.
    EXPECT_EQ(first->valueForKey(QStringLiteral("identifier")).toString(), first->identifier());
}

TEST_F(LibraryObjectTest, AnEmptyStoredIdentifierIsRepairedOnFirstReadAndMarksTheObjectChanged)
{
    // The binding goes by class name, not by entity name: the entity LibraryGroup is served by the
    // class registered as CVLibraryGroup.
    ManagedObject::registerClass<FixedIdentifierObject>(QStringLiteral("CVLibraryGroup"));
    CVLibraryObject* plain = insert(QStringLiteral("Item"));
    CVLibraryObject* fixed = insert(QStringLiteral("LibraryGroup"));
    ASSERT_TRUE(dynamic_cast<FixedIdentifierObject*>(fixed));
    // The primitive setter writes past setIdentifier(). The two objects get different kinds of
    // emptiness, an invalid variant and a null string, and both must be treated as missing.
    plain->setPrimitiveValueForKey(QVariant(), QStringLiteral("identifier"));
    fixed->setPrimitiveValueForKey(QString(), QStringLiteral("identifier"));
    save();

    // Read again through a new coordinator, as an older store would be.
    auto reopened = open();
    ManagedObjectContext other(reopened);
    platform::FetchRequest request(QStringLiteral("Item"));
    QList<ManagedObject*> items = other.executeFetchRequest(request);
    ASSERT_EQ(items.size(), 1);
    auto* item = dynamic_cast<CVLibraryObject*>(items.first());
    ASSERT_TRUE(item);
    // The fetch alone must leave the object clean. The change seen a few lines below therefore
    // comes from reading the identifier.
    EXPECT_FALSE(item->hasChanges());
    const QString repaired = item->identifier();
    EXPECT_TRUE(isUpperCaseUuid(repaired));
    EXPECT_TRUE(item->isUpdated());
    EXPECT_EQ(item->changedValues().value(QStringLiteral("identifier")).toString(), repaired);
    // A second read has to return the stored value. An accessor that generated a UUID on each read
    // would fail here.
    EXPECT_EQ(item->identifier(), repaired);

    QList<ManagedObject*> groups = other.executeFetchRequest(platform::FetchRequest(QStringLiteral("LibraryGroup")));
    ASSERT_EQ(groups.size(), 1);
    auto* group = dynamic_cast<CVLibraryObject*>(groups.first());
    // The repair asks the class for its default, so this object gets the constant where the item
    // above got a UUID.
    EXPECT_EQ(group->identifier(), CVLibraryGroupIdentifier);
    EXPECT_TRUE(group->isUpdated());
    EXPECT_FALSE(group->canDeleteForSync());
    EXPECT_TRUE(item->canDeleteForSync());

    platform::Error error;
    ASSERT_TRUE(other.save(&error));
    // The repaired identifier must work as a search key after the save and lead to the object that
    // is already in this context.
    EXPECT_EQ(CVLibraryObject::libraryObjectForEntityName(QStringLiteral("Item"), &other, repaired), item);
}

TEST_F(LibraryObjectTest, AClassWithoutADefaultAnswersNoIdentifierAndStaysUnchanged)
{
    ManagedObject::registerClass<LaterIdentifierObject>(QStringLiteral("CVRatingGroup"));
    CVLibraryObject* rating = insert(QStringLiteral("RatingGroup"));
    ASSERT_TRUE(dynamic_cast<LaterIdentifierObject*>(rating));
    EXPECT_TRUE(rating->identifier().isNull());
    // The stored value must remain unset. Had the accessor written even an empty string, the
    // variant would be valid.
    EXPECT_FALSE(rating->primitiveValueForKey(QStringLiteral("identifier")).isValid());
    save();
    // Read again after the save has cleared the insertion. If a read wrote anything, the object
    // would now report changes.
    EXPECT_TRUE(rating->identifier().isNull());
    EXPECT_FALSE(rating->hasChanges());
}

TEST_F(LibraryObjectTest, LookupsReachSubEntitiesAndCompareExactly)
{
    CVLibraryObject* note = insert(QStringLiteral("Note"));
    CVLibraryObject* item = insert(QStringLiteral("Item"));
    QList<CVLibraryObject*> groups;
    for (const char* entity : {"LibraryGroup", "ItemTypeGroup", "RootFolder", "Tag", "Label", "SystemTagBundle"})
        groups << insert(QString::fromLatin1(entity));
    note->setIdentifier(QStringLiteral("note-id"));
    for (int i = 0; i < groups.size(); ++i)
        groups[i]->setIdentifier(QStringLiteral("group-%1").arg(i));

    // Unsaved objects are found, and so are saved ones after a reopen.
    for (int pass = 0; pass < 2; ++pass) {
        // The same expectations run twice: first on unsaved objects in the fixture's context,
        // then, once saved, through a new coordinator and context on the same file.
        SCOPED_TRACE(pass);
        ManagedObjectContext* in = context.get();
        std::unique_ptr<ManagedObjectContext> fresh;
        std::shared_ptr<PersistentStoreCoordinator> reopened;
        if (pass == 1) {
            save();
            reopened = open();
            fresh = std::make_unique<ManagedObjectContext>(reopened);
            in = fresh.get();
        }
        // A search for Item finds the note because Note is a sub-entity, and the result still
        // reports its real entity.
        CVLibraryObject* found = CVLibraryObject::libraryObjectForEntityName(QStringLiteral("Item"), in, QStringLiteral("note-id"));
        ASSERT_TRUE(found);
        EXPECT_EQ(found->entity()->name(), QStringLiteral("Note"));
        EXPECT_TRUE(CVLibraryObject::libraryObjectForEntityName(QStringLiteral("Item"), in, item->identifier()));
        for (int i = 0; i < groups.size(); ++i) {
            // One search through Group reaches six different kinds. Comparing entity names makes
            // sure that each number leads to the object it was given to.
            CVLibraryObject* group = CVLibraryObject::libraryObjectForEntityName(QStringLiteral("Group"), in, QStringLiteral("group-%1").arg(i));
            ASSERT_TRUE(group) << i;
            EXPECT_EQ(group->entity()->name(), groups[i]->entity()->name());
        }
        // Near misses, each off by one aspect. In the sibling case, group-0 does exist, but it
        // belongs to the LibraryGroup, which is no Folder. An unknown entity name must give null
        // like any other miss.
        struct Miss { const char* entity; const char* identifier; } misses[] = {
            {"Item", "NOTE-ID"},          // case matters
            {"Item", "note-i"},           // no prefix match
            {"Group", "note-id"},         // another root entity
            {"Folder", "group-0"},        // a sibling entity
            {"Item", "no-such-object"},
            {"NoSuchEntity", "note-id"},
        };
        for (const Miss& miss : misses)
            EXPECT_EQ(CVLibraryObject::libraryObjectForEntityName(QString::fromLatin1(miss.entity), in, QString::fromLatin1(miss.identifier)), nullptr)
                << miss.entity << " " << miss.identifier;
    }
    // Without a context there is nothing to search, and the answer is null as well.
    EXPECT_EQ(CVLibraryObject::libraryObjectForEntityName(QStringLiteral("Item"), nullptr, QStringLiteral("note-id")), nullptr);
}

TEST_F(LibraryObjectTest, OnlyEntitiesMarkedYesHoldSystemObjects)
{
    const QStringList systemEntities = {
        QStringLiteral("Library"), QStringLiteral("LibraryGroup"), QStringLiteral("RecentImportsGroup"),
        QStringLiteral("RootFolder"), QStringLiteral("TrashFolder"), QStringLiteral("UntaggedGroup"),
        QStringLiteral("ItemTypeGroup"), QStringLiteral("RatingGroup"), QStringLiteral("SystemTagBundle")};
    // Checks both directions over the whole model: the listed entities must be marked and the
    // others must not. RootFolder is marked although Folder, which it derives from, is not.
    for (const platform::EntityDescription* entity : model->entities())
        EXPECT_EQ(CVLibraryObject::libraryObjectForEntityNameIsSystemObject(entity->name(), context.get()),
                  systemEntities.contains(entity->name())) << entity->name().toStdString();
    EXPECT_FALSE(CVLibraryObject::libraryObjectForEntityNameIsSystemObject(QStringLiteral("NoSuchEntity"), context.get()));

    // Any value but the string "YES" leaves an entity unmarked.
    const QByteArray json = R"({ "name": "Marks", "entities": [
        { "name": "Yes", "userInfo": { "com.halvern.Corvale.IsSystemObject": "YES" }, "attributes": [ { "name": "identifier", "type": "string" } ] },
        { "name": "Lower", "userInfo": { "com.halvern.Corvale.IsSystemObject": "yes" }, "attributes": [ { "name": "identifier", "type": "string" } ] },
        { "name": "No", "userInfo": { "com.halvern.Corvale.IsSystemObject": "NO" }, "attributes": [ { "name": "identifier", "type": "string" } ] },
        { "name": "Number", "userInfo": { "com.halvern.Corvale.IsSystemObject": 1 }, "attributes": [ { "name": "identifier", "type": "string" } ] },
        { "name": "Bare", "attributes": [ { "name": "identifier", "type": "string" } ] } ] })";
    auto marks = platform::ManagedObjectModel::modelFromJson(json);
    ASSERT_TRUE(marks);
    // No store is added here, because the question is answered from the entity descriptions in the
    // coordinator's model.
    auto marksCoordinator = std::make_shared<PersistentStoreCoordinator>(marks);
    ManagedObjectContext marksContext(marksCoordinator);
    // One row per spelling of the mark: only the exact string counts, so lower case, the number 1
    // and a missing entry all give false.
    const std::pair<const char*, bool> rows[] = {{"Yes", true}, {"Lower", false}, {"No", false}, {"Number", false}, {"Bare", false}};
    for (const auto& [entity, expected] : rows)
        EXPECT_EQ(CVLibraryObject::libraryObjectForEntityNameIsSystemObject(QString::fromLatin1(entity), &marksContext), expected) << entity;
}

TEST_F(LibraryObjectTest, SystemObjectClassesCarryTheirKindsAndFixedIdentifiers)
{
    // The identifier column is read in three ways. A constant is expected as it stands, "uuid" is
    // a marker for any well-formed UUID, and an empty string means that the identifier depends on
    // an item type or rating that is still unset right after insertion.
    struct Row { const char* entity; int groupType; QString identifier; bool canDeleteForSync; } rows[] = {
        {"LibraryGroup", CVLibraryGroupType, CVLibraryGroupIdentifier, false},
        {"RecentImportsGroup", CVRecentImportsGroupType, CVRecentImportsGroupIdentifier, false},
        {"RootFolder", CVRootFolderGroupType, CVRootFolderIdentifier, false},
        {"TrashFolder", CVTrashFolderGroupType, CVTrashFolderIdentifier, false},
        {"UntaggedGroup", CVUntaggedGroupType, CVUntaggedGroupIdentifier, false},
        {"ItemTypeGroup", CVItemTypeGroupType, QString(), false},
        {"RatingGroup", CVRatingGroupType, QString(), false},
        {"SystemTagBundle", CVSystemTagBundleGroupType, QStringLiteral("uuid"), false},
        {"ItemGroup", CVItemGroupType, QStringLiteral("uuid"), true},
        {"ImportGroup", CVImportGroupType, QStringLiteral("uuid"), true},
        {"SmartGroup", CVSmartGroupType, QStringLiteral("uuid"), true},
        {"Folder", CVFolderGroupType, QStringLiteral("uuid"), true},
        {"Tag", CVTagGroupType, QStringLiteral("uuid"), true},
        {"Label", CVLabelGroupType, QStringLiteral("uuid"), true},
        {"TagBundle", CVTagBundleGroupType, QStringLiteral("uuid"), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.entity);
        CVLibraryObject* object = insert(QString::fromLatin1(row.entity));
        ASSERT_TRUE(object);
        // Reading the primitive value shows that insertion itself stored the kind, with no
        // accessor filling it in on demand.
        EXPECT_EQ(object->primitiveValueForKey(QStringLiteral("groupType")).toInt(), row.groupType);
        if (row.identifier == QStringLiteral("uuid"))
            EXPECT_TRUE(isUpperCaseUuid(object->identifier()));
        else
            EXPECT_EQ(object->identifier(), row.identifier);
        EXPECT_EQ(object->canDeleteForSync(), row.canDeleteForSync);
        // The link identifier is checked for rows whose kind is not zero. It is a UUID even where
        // the identifier itself is fixed or still missing.
        if (row.groupType) {
            EXPECT_TRUE(isUpperCaseUuid(object->primitiveValueForKey(QStringLiteral("linkIdentifier")).toString()));
        }
    }

    // The root object builds a whole library, so it goes into a scratch context of its own.
    {
        // This context is never saved, so everything the library object builds disappears at the
        // end of the block and stays out of the file and of the counts further down.
        ManagedObjectContext scratch(coordinator);
        auto* library = dynamic_cast<CVLibraryObject*>(scratch.insertNewObjectForEntityForName(QStringLiteral("Library")));
        ASSERT_TRUE(library);
        EXPECT_EQ(library->identifier(), CVLibraryIdentifier);
        EXPECT_FALSE(library->canDeleteForSync());
    }

    // Identifiers that follow a value set after insertion.
    CVLibraryObject* movies = insert(QStringLiteral("ItemTypeGroup"));
    // The same kind of object had no identifier in the table above. Once the item type is set, the
    // next read derives one from it.
    movies->setValueForKey(int(CVMovieItemType), QStringLiteral("itemType"));
    EXPECT_EQ(movies->identifier(), CVMovieItemTypeGroupIdentifier);
    CVLibraryObject* three = insert(QStringLiteral("RatingGroup"));
    three->setValueForKey(3.0, QStringLiteral("rating"));
    EXPECT_EQ(three->identifier(), CVRatingGroup3Identifier);
    // The rating group inserted by the table has no rating and thus no identifier, so the lookup
    // has a single match.
    EXPECT_EQ(CVLibraryObject::libraryObjectForEntityName(QStringLiteral("Group"), context.get(), CVRatingGroup3Identifier), three);

    // The trash takes its identifier again when it is fetched.
    CVLibraryObject* trash = insert(QStringLiteral("TrashFolder"));
    trash->setIdentifier(QStringLiteral("changed elsewhere"));
    save();
    auto reopened = open();
    ManagedObjectContext other(reopened);
    QList<ManagedObject*> trashes = other.executeFetchRequest(platform::FetchRequest(QStringLiteral("TrashFolder")));
    // The save also stored the trash folder inserted by the table loop, which makes two. One kept
    // its constant and the other was renamed, and both must report the constant after the fetch.
    ASSERT_EQ(trashes.size(), 2);
    for (ManagedObject* fetched : trashes)
        EXPECT_EQ(dynamic_cast<CVLibraryObject*>(fetched)->identifier(), CVTrashFolderIdentifier);
}
