/*
 * Carries library objects from the fixture's store into a second, independent store through both
 * record forms, the property list and the sync record. One test moves a single attribute per
 * entity, one follows relationships, which are written as identifiers and resolved again among the
 * objects of the receiving store. The last feeds in altered records and expects an error and no
 * new object. The property list form creates its object from the record, while the sync form fills
 * an object that the caller has already inserted.
 */
#include "model/CVLibraryObject.h"

#include "platform/store/FetchRequest.h"
#include "tests/model/LibraryStoreFixture.h"

#include <QDateTime>

using platform::PersistentStoreCoordinator;

namespace {

class LibraryObjectRecordsTest : public LibraryStoreFixture {
protected:
    // The inherited setup comes first because the second coordinator is built on the fixture's
    // model. The other store has its own folder and file, so the two contexts have nothing in
    // common but that model.
    void SetUp() override
    {
        LibraryStoreFixture::SetUp();
        otherCoordinator = std::make_shared<PersistentStoreCoordinator>(model);
        ASSERT_TRUE(otherCoordinator->addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {},
                                                         test::makeTemporaryFolder() + QStringLiteral("/Other.cvlibrary"), {}));
        other = std::make_unique<platform::ManagedObjectContext>(otherCoordinator);
    }
    // Teardown runs in the reverse order of setup: the context goes before the coordinator it
    // works on, and both go before the inherited part.
    void TearDown() override
    {
        other.reset();
        otherCoordinator.reset();
        LibraryStoreFixture::TearDown();
    }

    std::shared_ptr<PersistentStoreCoordinator> otherCoordinator;
    std::unique_ptr<platform::ManagedObjectContext> other;
};

// Names one attribute that the entity has and a value to send along. The value's type must suit
// the attribute.
struct Case {
    const char* entity;
    const char* key;
    QVariant value;
};

} // namespace

TEST_F(LibraryObjectRecordsTest, EveryEntityTravelsThroughBothFormsIntoAnotherLibrary)
{
    // A whole number of seconds, so that the comparison after the trip does not depend on how
    // fractions of a second are kept.
    const QDateTime date = QDateTime::fromSecsSinceEpoch(1700000000);
    const std::vector<Case> cases = {
        {"Library", "lastChangedDate", date},
        {"ItemGroup", "comments", QStringLiteral("kept")},
        {"LibraryGroup", "comments", QStringLiteral("kept")},
        {"RecentImportsGroup", "maxImports", 7},
        {"ImportGroup", "dataType", 3},
        {"ItemTypeGroup", "itemType", 4},
        {"SmartGroup", "comments", QStringLiteral("smart")},
        {"RatingGroup", "rating", 3.0},
        {"UntaggedGroup", "comments", QStringLiteral("untagged")},
        {"Folder", "autoTagSubfolders", true},
        {"Tag", "comments", QStringLiteral("tagged")},
        {"Label", "comments", QStringLiteral("labelled")},
        {"TagBundle", "isExpanded", true},
        {"SystemTagBundle", "systemTagType", 3},
        {"Item", "comments", QStringLiteral("an item")},
        {"Note", "comments", QStringLiteral("a note")},
        {"Favorite", "lastChangedDate", date},
        {"RuleSet", "matchAll", true},
        {"RuleValue", "keyString", QStringLiteral("name")},
        {"RuleGroupSetting", "searchSubfolders", true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.entity);
        const QString entity = QString::fromLatin1(each.entity);
        const QString key = QString::fromLatin1(each.key);
        auto* source = insert<CVLibraryObject>(entity);
        ASSERT_TRUE(source);
        source->setValueForKey(each.value, key);

        const QVariantMap list = source->propertyListRepresentation();
        EXPECT_EQ(list.value(CVLibraryObject::CVPropertyListEntityNameKey).toString(), entity);
        platform::Error error;
        // The entity is taken from the record itself, and the new object goes straight into the
        // context passed in.
        CVLibraryObject* imported = CVLibraryObject::recordFromPropertyListRepresentation(list, other.get(), &error);
        ASSERT_TRUE(imported) << error.description().toStdString();
        EXPECT_EQ(imported->entity()->name(), entity);
        EXPECT_EQ(imported->identifier(), source->identifier());
        // The two objects are compared with each other and not with the table's value, so a
        // conversion made when the source took the value does not count as a difference.
        EXPECT_EQ(imported->valueForKey(key), source->valueForKey(key));

        const QVariantMap sync = source->syncRecord();
        // The sync form puts a prefix before the entity name, where the property list form above
        // carries the bare name.
        EXPECT_EQ(sync.value(CVLibraryObject::ISyncRecordEntityNameKey).toString(), QStringLiteral("com.halvern.Corvale.") + entity);
        auto* pulled = dynamic_cast<CVLibraryObject*>(other->insertNewObjectForEntityForName(entity));
        // Validation comes first and must accept the record before the update writes its values
        // into the object.
        ASSERT_TRUE(pulled->validateSyncRecord(sync, &error)) << error.description().toStdString();
        ASSERT_TRUE(pulled->updateFromSyncRecord(sync, &error));
        EXPECT_EQ(pulled->identifier(), source->identifier());
        EXPECT_EQ(pulled->valueForKey(key), source->valueForKey(key));
        // The imported object and this one now carry the same identifier. Deleting one leaves a
        // single holder of it in the other library.
        other->deleteObject(pulled);
    }
}

TEST_F(LibraryObjectRecordsTest, RelationshipsTravelAsIdentifiers)
{
    auto* item = insert<CVLibraryObject>(QStringLiteral("Item"));
    auto* first = insert<CVLibraryObject>(QStringLiteral("Tag"));
    auto* second = insert<CVLibraryObject>(QStringLiteral("Tag"));
    // The tag added first gets the identifier that sorts last. The record's order A-tag, B-tag can
    // thus come from sorting and not from the order of insertion.
    first->setIdentifier(QStringLiteral("B-tag"));
    second->setIdentifier(QStringLiteral("A-tag"));
    item->addObjects({first, second}, QStringLiteral("tags"));

    const QVariantMap sync = item->syncRecord();
    EXPECT_EQ(sync.value(QStringLiteral("tags")).toStringList(), (QStringList{QStringLiteral("A-tag"), QStringLiteral("B-tag")}))
        << "to-many identifiers sorted";
    // The two forms treat an unset to-one differently: the sync record keeps the key with an empty
    // list, and the property list leaves the key out.
    EXPECT_EQ(sync.value(QStringLiteral("folder")).toList(), QVariantList()) << "a to-one without target is an empty list";
    const QVariantMap list = item->propertyListRepresentation();
    EXPECT_FALSE(list.contains(QStringLiteral("folder")));
    EXPECT_EQ(list.value(QStringLiteral("tags")).toList().size(), 2);

    // In the other library only one of the tags exists; a remap table turns a stale identifier into it.
    auto* known = dynamic_cast<CVLibraryObject*>(other->insertNewObjectForEntityForName(QStringLiteral("Tag")));
    known->setIdentifier(QStringLiteral("NEW"));
    auto* pulled = dynamic_cast<CVLibraryObject*>(other->insertNewObjectForEntityForName(QStringLiteral("Item")));
    QVariantMap remapped = sync;
    // A-tag is mapped to NEW, which finds the known tag. B-tag has no entry in the table and no
    // object in this library, so it is dropped without failing the update, and two identifiers in
    // the record end as one member.
    remapped.insert(CVLibraryObject::CVSyncRemapppedIdentifiersKey, QVariantMap{{QStringLiteral("A-tag"), QStringLiteral("NEW")}});
    ASSERT_TRUE(pulled->updateFromSyncRecord(remapped));
    ASSERT_EQ(pulled->objectsForKey(QStringLiteral("tags")).size(), 1);
    EXPECT_EQ(pulled->objectsForKey(QStringLiteral("tags")).first(), known);
    // A record without the key empties the relationship.
    QVariantMap without = sync;
    // A missing key counts as an empty relationship, not as "leave unchanged". A sender therefore
    // has to include the relationships it wants to keep.
    without.remove(QStringLiteral("tags"));
    ASSERT_TRUE(pulled->updateFromSyncRecord(without));
    EXPECT_TRUE(pulled->objectsForKey(QStringLiteral("tags")).isEmpty());
}

TEST_F(LibraryObjectRecordsTest, RecordsFromOutsideWithUnusableValuesAreRefused)
{
    auto* tag = insert<CVLibraryObject>(QStringLiteral("Tag"));
    const QVariantMap good = tag->propertyListRepresentation();
    // The limit is exceeded when size is counted in bytes, since QString stores two bytes per
    // character: with a limit of 1000, this would be 501 characters and 1002 bytes. A check that
    // counted characters would let the string pass.
    const QString huge(int(CVLibraryObject::MaximumRecordValueSize / 2 + 1), QLatin1Char('x'));
    struct Hostile {
        const char* what;
        QString key;
        QVariant value;
    };
    // The first three cases spoil the entity name, the others an attribute of a tag. Group differs
    // from the other two names in that the model does know it, but it is abstract and cannot be
    // instantiated.
    const std::vector<Hostile> cases = {
        {"entity with a path", CVLibraryObject::CVPropertyListEntityNameKey, QStringLiteral("../Tag")},
        {"unknown entity", CVLibraryObject::CVPropertyListEntityNameKey, QStringLiteral("/etc/passwd")},
        {"abstract entity", CVLibraryObject::CVPropertyListEntityNameKey, QStringLiteral("Group")},
        {"a list for a string", QStringLiteral("comments"), QVariantList{1, 2}},
        {"a string for a number", QStringLiteral("groupType"), QStringLiteral("70; DROP TABLE")},
        {"a string for a date", QStringLiteral("lastChangedDate"), QStringLiteral("yesterday")},
        {"an oversized string", QStringLiteral("comments"), huge},
    };
    for (const Hostile& each : cases) {
        SCOPED_TRACE(each.what);
        // Each case starts from an intact copy, so the one altered value is the sole reason for
        // the refusal.
        QVariantMap record = good;
        record.insert(each.key, each.value);
        // A tag is a kind of Group, so this count would reveal a tag that was inserted before the
        // bad value was noticed.
        const qint64 before = other->countForFetchRequest(platform::FetchRequest(QStringLiteral("Group")));
        platform::Error error;
        EXPECT_FALSE(CVLibraryObject::recordFromPropertyListRepresentation(record, other.get(), &error));
        EXPECT_EQ(error.domain(), CVLibraryObject::CVLibraryObjectErrorDomain);
        EXPECT_FALSE(error.localizedDescription().isEmpty());
        EXPECT_EQ(other->countForFetchRequest(platform::FetchRequest(QStringLiteral("Group"))), before) << "nothing inserted";
        // The attribute cases go through the sync form as well. There the record is only validated
        // against the existing tag and never applied, so the tag keeps its values for the next
        // case.
        if (each.key != CVLibraryObject::CVPropertyListEntityNameKey) {
            QVariantMap sync = tag->syncRecord();
            sync.insert(each.key, each.value);
            platform::Error syncError;
            EXPECT_FALSE(tag->validateSyncRecord(sync, &syncError));
            EXPECT_EQ(syncError.code(), CVLibraryObject::CVInvalidRecordValueCode);
        }
    }
}
