/*
 * Exercises a managed object context against a real SQLite store file, from typed values, IDs and
 * delete rules to undo and large many-to-many saves. The usual path is to insert objects in one
 * context, save, then read them back through a second context or a second coordinator, so that the
 * expected values come from the store and not from objects still in memory. Entity classes are
 * registered globally and the hook classes count in static members, so tests swap classes in
 * through a scoped registration and reset the counters before use. Expected member lists are kept
 * by hand beside the edits and compared from both ends of a relationship. Some tests open the
 * store file directly with SQLite to look at its bytes or to change it behind the context.
 */
#include "StoreFixture.h"

#include "platform/core/NotificationCenter.h"
#include "platform/data/Coder.h"
#include "platform/data/KeyedArchiveRegistry.h"
#include "platform/data/KeyedUnarchiver.h"
#include "platform/store/SqliteDatabase.h"
#include "platform/store/SqliteStatement.h"
#include "platform/store/StoreError.h"

#include <QDateTime>
#include <QUuid>

#include <sqlite3.h>

namespace {
// A small custom value for transformable attributes. The equality operator is what lets EXPECT_EQ
// compare a value read back with the one that was saved.
struct TestMark {
    QString text;
    bool operator==(const TestMark& other) const { return text == other.text; }
};
} // namespace
// Has to stand at global scope, outside the unnamed namespace, and before the first QVariant that
// holds a TestMark, since the macro specialises a Qt template.
Q_DECLARE_METATYPE(TestMark)

using namespace platform;

namespace {
// Makes entity's objects instances of T while it lives.
template <typename T>
struct ClassRegistration {
    // The new class applies to objects made after this point, so create the registration before
    // the inserts or fetches that should produce instances of T.
    explicit ClassRegistration(QString entity)
        : m_entity(std::move(entity))
    {
        ManagedObject::registerClass<T>(m_entity);
    }
    // Puts back plain ManagedObject, not whatever class was registered before. Two registrations
    // for the same entity therefore do not nest: when the inner one ends, the outer one is lost as
    // well.
    ~ClassRegistration()
    {
        ManagedObject::registerClass(m_entity, [] { return new ManagedObject; });
    }
    QString m_entity;
};

// Gives TestMark a name in archives and a pair of functions to write and read it. Both functions
// use the key "text"; changing it in one alone would make marks come back with empty text. The
// name "CVTestMark" is also what the unarchiving allow-list below refers to.
void registerTestMark()
{
    KeyedArchiveRegistry::shared().registerCoding(ArchiveCoding{
        QStringLiteral("CVTestMark"),
        {},
        QMetaType::fromType<TestMark>(),
        [](const QVariant& value, Coder& coder) { coder.encodeObject(value.value<TestMark>().text, QStringLiteral("text")); },
        [](Coder& coder) -> QVariant { return QVariant::fromValue(TestMark{coder.decodeObject(QStringLiteral("text")).toString()}); }});
}

// Builds a request for an entity, with a predicate only when a format is given. With an empty
// format the arguments are ignored and the request matches every object of the entity.
FetchRequest fetch(const QString& entity, const QString& format = {}, const QVariantList& arguments = {})
{
    FetchRequest request(entity);
    if (!format.isEmpty())
        request.setPredicate(Predicate::predicateWithFormat(format, arguments));
    return request;
}
} // namespace

// TEST_F builds a new fixture object for each test, so members such as the coordinator are not
// carried from one test to the next. Static counters and class registrations are not part of the
// fixture and do carry over.
class ContextTest : public StoreFixture {};

TEST_F(ContextTest, ValuesOfEveryTypeSurviveASaveAndAnotherCoordinator)
{
    auto context = makeContext();
    // The odd 123 milliseconds show whether the store keeps dates finer than a whole second.
    const QDateTime added = QDateTime::fromMSecsSinceEpoch(1700000000123);
    // Values are picked to expose lossy storage: 5000000000 does not fit in 32 bits, the name has
    // non-ASCII letters, and the byte array starts with a zero byte, so its length 3 is passed
    // explicitly or it would be cut to nothing.
    ManagedObject* item = insert(*context, QStringLiteral("Item"),
                                 {{QStringLiteral("name"), QStringLiteral("Ünïcode name")},
                                  {QStringLiteral("itemType"), 6},
                                  {QStringLiteral("rating"), 3.5},
                                  {QStringLiteral("size"), QVariant::fromValue<qint64>(5000000000LL)},
                                  {QStringLiteral("isEncrypted"), true},
                                  {QStringLiteral("dateAdded"), added},
                                  {QStringLiteral("data"), QByteArray("\x00\x01\x02", 3)},
                                  {QStringLiteral("extra"), QVariantMap{{QStringLiteral("k"), QStringList{QStringLiteral("a")}}}},
                                  {QStringLiteral("scratch"), QStringLiteral("not stored")}});
    // Inserted without any values, so that itemType can only come from the model's default, 2,
    // while the first item overrides it with 6.
    ManagedObject* fresh = insert(*context, QStringLiteral("Item"));
    EXPECT_EQ(fresh->valueForKey(QStringLiteral("itemType")).toInt(), 2) << "default value";
    ASSERT_TRUE(save(*context));
    // Taken after the save, when the object has a permanent ID. The URI is the form of the ID that
    // can be handed to another coordinator.
    const QUrl uri = item->objectID().URIRepresentation();

    // A second coordinator on the same store has none of the first one's objects, so what follows
    // is read from what was saved. The URI is first turned into an ID of that coordinator, because
    // the context looks objects up by ID.
    auto other = openCoordinator();
    ManagedObjectContext reader(other);
    ManagedObject* read = reader.existingObjectWithID(other->managedObjectIDForURIRepresentation(uri));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Ünïcode name"));
    EXPECT_EQ(read->valueForKey(QStringLiteral("itemType")).toInt(), 6);
    EXPECT_DOUBLE_EQ(read->valueForKey(QStringLiteral("rating")).toDouble(), 3.5);
    EXPECT_EQ(read->valueForKey(QStringLiteral("size")).toLongLong(), 5000000000LL);
    EXPECT_EQ(read->valueForKey(QStringLiteral("isEncrypted")).toBool(), true);
    EXPECT_EQ(read->valueForKey(QStringLiteral("dateAdded")).toDateTime(), added);
    EXPECT_EQ(read->valueForKey(QStringLiteral("data")).toByteArray(), QByteArray("\x00\x01\x02", 3));
    EXPECT_EQ(read->valueForKey(QStringLiteral("extra")).toMap().value(QStringLiteral("k")).toStringList(), QStringList{QStringLiteral("a")});
    EXPECT_FALSE(read->valueForKey(QStringLiteral("scratch")).isValid()) << "transient values are not stored";
    // An attribute that was never set reads back as an invalid QVariant, not as an empty string.
    EXPECT_FALSE(read->valueForKey(QStringLiteral("comments")).isValid());
}

TEST_F(ContextTest, ObjectIDsAndTheirUris)
{
    auto context = makeContext();
    ManagedObject* note = insert(*context, QStringLiteral("Note"), {{QStringLiteral("name"), QStringLiteral("n")}});
    // Held as a copy, because the object's own ID is replaced when a permanent one is obtained
    // below.
    const ManagedObjectID temporary = note->objectID();
    EXPECT_TRUE(temporary.isTemporaryID());
    EXPECT_EQ(context->objectRegisteredForID(temporary), note);
    // The double negative passes only when the lookup gives a null ID: the URI of a temporary ID
    // does not resolve, as no stored row stands behind it.
    EXPECT_FALSE(coordinator->managedObjectIDForURIRepresentation(temporary.URIRepresentation()).isNull() == false);

    // Permanent IDs can be had before the object is written. The save must then keep that ID, or
    // references handed out in between would point to nothing.
    ASSERT_TRUE(context->obtainPermanentIDsForObjects({note}));
    const ManagedObjectID permanent = note->objectID();
    EXPECT_FALSE(permanent.isTemporaryID());
    ASSERT_TRUE(save(*context));
    EXPECT_EQ(note->objectID(), permanent) << "the ID obtained before the save is the one kept";
    EXPECT_EQ(context->objectRegisteredForID(permanent), note);

    const QUrl uri = permanent.URIRepresentation();
    EXPECT_TRUE(uri.toString().startsWith(QLatin1String("x-corvale-store://")));
    EXPECT_EQ(coordinator->managedObjectIDForURIRepresentation(uri), permanent);
    // The same lookup after a trip through plain text, as happens when a URI is kept in a file or
    // a setting.
    EXPECT_EQ(coordinator->managedObjectIDForURIRepresentation(QUrl(uri.toString())), permanent);

    const QString store = coordinator->persistentStores().first()->identifier();
    // Most entries spoil one part of a good URI: the store identifier, the entity name, the number
    // (p0), the letter before the number, the count of path parts, or the scheme. Each must give a
    // null ID instead of one that points at the wrong object.
    const QStringList foreign = {
        QStringLiteral("x-corvale-store://00000000-0000-0000-0000-000000000000/Note/p1"),
        QStringLiteral("x-corvale-store://%1/NoSuchEntity/p1").arg(store),
        QStringLiteral("x-corvale-store://%1/Note/p0").arg(store),
        QStringLiteral("x-corvale-store://%1/Note/q1").arg(store),
        QStringLiteral("x-corvale-store://%1/Note/p1/extra").arg(store),
        QStringLiteral("http://%1/Note/p1").arg(store),
        QStringLiteral("not a uri at all"),
        QString(),
    };
    for (const QString& text : foreign)
        EXPECT_TRUE(coordinator->managedObjectIDForURIRepresentation(QUrl(text)).isNull()) << text.toStdString();

    // A well-formed URI of an object that is not there gives a fault that does not fire.
    ManagedObjectContext other(coordinator);
    // The number 999 is well formed and the entity exists, so the lookup gives an ID without
    // checking for a row. Absence shows only when the object is asked for, as a referential
    // integrity error.
    const ManagedObjectID missing = coordinator->managedObjectIDForURIRepresentation(
        QUrl(QStringLiteral("x-corvale-store://%1/Note/p999").arg(store)));
    ASSERT_FALSE(missing.isNull());
    Error error;
    EXPECT_FALSE(other.existingObjectWithID(missing, &error));
    EXPECT_EQ(error.code(), StoreError::ManagedObjectReferentialIntegrity);
    EXPECT_TRUE(other.existingObjectWithID(permanent));
}

TEST_F(ContextTest, FetchesIncludeSubentitiesAndRelationshipsFollowInverses)
{
    auto context = makeContext();
    ManagedObject* folder = insert(*context, QStringLiteral("Folder"), {{QStringLiteral("name"), QStringLiteral("F")}});
    ManagedObject* tag = insert(*context, QStringLiteral("Tag"), {{QStringLiteral("name"), QStringLiteral("T")}});
    ManagedObject* label = insert(*context, QStringLiteral("Label"), {{QStringLiteral("name"), QStringLiteral("L")}});
    ManagedObject* item = insert(*context, QStringLiteral("Item"), {{QStringLiteral("name"), QStringLiteral("item")}});
    ManagedObject* note = insert(*context, QStringLiteral("Note"), {{QStringLiteral("name"), QStringLiteral("note")}});
    // Links are set from both directions on purpose: folder from the to-one side, tags from the
    // item, and label's items from the to-many side. The checks below read the opposite side of
    // each, which must already be right before the save.
    item->setValueForKey(fromObject(folder), QStringLiteral("folder"));
    note->setValueForKey(fromObject(folder), QStringLiteral("folder"));
    item->addObject(tag, QStringLiteral("tags"));
    label->addObject(note, QStringLiteral("items"));
    EXPECT_EQ(folder->objectsForKey(QStringLiteral("items")).size(), 2);
    EXPECT_EQ(tag->objectsForKey(QStringLiteral("items")), QList<ManagedObject*>{item});
    EXPECT_EQ(note->objectForKey(QStringLiteral("label")), label);
    ASSERT_TRUE(save(*context));

    // A second context on the same coordinator has its own objects, so the relationships below are
    // rebuilt from saved rows.
    ManagedObjectContext reader(coordinator);
    // Note is a subentity of Item, so a fetch of Item returns both. The helper names() sorts its
    // result, which is why the expected lists here are alphabetical whatever order the fetch gave.
    EXPECT_EQ(names(reader.executeFetchRequest(fetch(QStringLiteral("Item")))), (QStringList{QStringLiteral("item"), QStringLiteral("note")}));
    FetchRequest onlyItems(QStringLiteral("Item"));
    onlyItems.setIncludesSubentities(false);
    EXPECT_EQ(names(reader.executeFetchRequest(onlyItems)), QStringList{QStringLiteral("item")});
    // Nothing can be inserted as Group itself, since it is abstract, yet fetching it collects the
    // folder, the label and the tag.
    EXPECT_EQ(names(reader.executeFetchRequest(fetch(QStringLiteral("Group")))),
              (QStringList{QStringLiteral("F"), QStringLiteral("L"), QStringLiteral("T")}));
    EXPECT_EQ(reader.countForFetchRequest(fetch(QStringLiteral("Group"))), 3);

    // The same-named "items" of siblings lead to different items.
    ManagedObject* readFolder = reader.executeFetchRequest(fetch(QStringLiteral("Folder"))).value(0);
    ManagedObject* readTag = reader.executeFetchRequest(fetch(QStringLiteral("Tag"))).value(0);
    ManagedObject* readLabel = reader.executeFetchRequest(fetch(QStringLiteral("Label"))).value(0);
    ASSERT_TRUE(readFolder && readTag && readLabel);
    EXPECT_EQ(names(readFolder->objectsForKey(QStringLiteral("items"))), (QStringList{QStringLiteral("item"), QStringLiteral("note")}));
    EXPECT_EQ(names(readTag->objectsForKey(QStringLiteral("items"))), QStringList{QStringLiteral("item")});
    EXPECT_EQ(names(readLabel->objectsForKey(QStringLiteral("items"))), QStringList{QStringLiteral("note")});
    ManagedObject* readNote = reader.executeFetchRequest(fetch(QStringLiteral("Note"))).value(0);
    ASSERT_TRUE(readNote);
    EXPECT_EQ(readNote->className(), QStringLiteral("Note"));
    // Compares pointers: within one context an ID has one object, so following the relationship
    // must lead to the very object the fetch returned.
    EXPECT_EQ(readNote->objectForKey(QStringLiteral("folder")), readFolder);

    // Moving an item updates both old and new sides.
    ManagedObject* other = insert(reader, QStringLiteral("Folder"), {{QStringLiteral("name"), QStringLiteral("G")}});
    // Only the note's to-one side is set. The old folder must lose the note and the new one gain
    // it at once, before any save.
    readNote->setValueForKey(fromObject(other), QStringLiteral("folder"));
    EXPECT_EQ(names(readFolder->objectsForKey(QStringLiteral("items"))), QStringList{QStringLiteral("item")});
    EXPECT_EQ(names(other->objectsForKey(QStringLiteral("items"))), QStringList{QStringLiteral("note")});
    ASSERT_TRUE(save(reader));
    // Checks the move once more from the store, this time with a predicate that follows a
    // relationship to the folder's name.
    ManagedObjectContext third(coordinator);
    EXPECT_EQ(names(third.executeFetchRequest(fetch(QStringLiteral("Item"), QStringLiteral("folder.name == %@"), {QStringLiteral("G")}))),
              QStringList{QStringLiteral("note")});
}

TEST_F(ContextTest, DeleteRules)
{
    auto context = makeContext();
    ManagedObject* folder = insert(*context, QStringLiteral("Folder"), {{QStringLiteral("name"), QStringLiteral("F")}});
    ManagedObject* tag = insert(*context, QStringLiteral("Tag"), {{QStringLiteral("name"), QStringLiteral("T")}});
    ManagedObject* item = insert(*context, QStringLiteral("Item"), {{QStringLiteral("name"), QStringLiteral("item")}});
    ManagedObject* attachment = insert(*context, QStringLiteral("Attachment"), {{QStringLiteral("title"), QStringLiteral("a")}});
    ManagedObject* child = insert(*context, QStringLiteral("ItemGroup"), {{QStringLiteral("name"), QStringLiteral("child")}});
    // Builds one object for each delete rule: the item sits in a folder (deny), carries a tag
    // (nullify) and owns an attachment (cascade), and the tag has a child group (cascade).
    attachment->setValueForKey(fromObject(item), QStringLiteral("item"));
    item->setValueForKey(fromObject(folder), QStringLiteral("folder"));
    item->addObject(tag, QStringLiteral("tags"));
    child->setValueForKey(fromObject(tag), QStringLiteral("parent"));
    ASSERT_TRUE(save(*context));

    ManagedObjectContext editor(coordinator);
    // Deny: a folder that still holds items cannot go.
    ManagedObject* readFolder = editor.executeFetchRequest(fetch(QStringLiteral("Folder"))).value(0);
    // The deletion is accepted here and refused only by the save, which is where the deny rule is
    // checked. The rollback afterwards is needed, since the folder would otherwise stay marked as
    // deleted and make later saves of this context fail too.
    editor.deleteObject(readFolder);
    Error error;
    EXPECT_FALSE(editor.save(&error));
    EXPECT_EQ(error.code(), StoreError::ValidationRelationshipDeniedDelete);
    editor.rollback();
    EXPECT_EQ(editor.countForFetchRequest(fetch(QStringLiteral("Folder"))), 1);

    // Nullify (tag -> items) and cascade (tag -> children, item -> attachments).
    ManagedObject* readTag = editor.executeFetchRequest(fetch(QStringLiteral("Tag"))).value(0);
    // Both effects must be visible before the save: the item drops out of the tag's relationship,
    // and the child group counts as deleted although it was never loaded by this test.
    editor.deleteObject(readTag);
    EXPECT_TRUE(readTag->isDeleted());
    ManagedObject* readItem = editor.executeFetchRequest(fetch(QStringLiteral("Item"))).value(0);
    ASSERT_TRUE(readItem);
    EXPECT_TRUE(readItem->objectsForKey(QStringLiteral("tags")).isEmpty());
    EXPECT_EQ(editor.countForFetchRequest(fetch(QStringLiteral("ItemGroup"))), 0) << "cascaded child is left out of fetches";
    editor.deleteObject(readItem);
    // A value is set on an object already marked as deleted. The save must still go through, and
    // the folder must end up without items.
    readItem->setValueForKey({}, QStringLiteral("folder"));
    ASSERT_TRUE(save(editor));

    ManagedObjectContext reader(coordinator);
    EXPECT_EQ(reader.countForFetchRequest(fetch(QStringLiteral("Tag"))), 0);
    EXPECT_EQ(reader.countForFetchRequest(fetch(QStringLiteral("ItemGroup"))), 0);
    EXPECT_EQ(reader.countForFetchRequest(fetch(QStringLiteral("Item"))), 0);
    EXPECT_EQ(reader.countForFetchRequest(fetch(QStringLiteral("Attachment"))), 0);
    ManagedObject* emptyFolder = reader.executeFetchRequest(fetch(QStringLiteral("Folder"))).value(0);
    ASSERT_TRUE(emptyFolder);
    EXPECT_TRUE(emptyFolder->objectsForKey(QStringLiteral("items")).isEmpty());
    // The same kind of deletion that was denied above now succeeds, because the folder no longer
    // holds an item.
    reader.deleteObject(emptyFolder);
    EXPECT_TRUE(save(reader));
}

TEST_F(ContextTest, FetchesSeeUnsavedChanges)
{
    auto context = makeContext();
    for (const char* name : {"alpha", "beta", "gamma"})
        insert(*context, QStringLiteral("Item"), {{QStringLiteral("name"), QString::fromLatin1(name)}, {QStringLiteral("itemType"), 2}});
    ASSERT_TRUE(save(*context));

    // Written as text in the predicate, so the same request can be run against stored rows and
    // against changed objects in memory.
    const FetchRequest documents = fetch(QStringLiteral("Item"), QStringLiteral("itemType == 2"));
    QList<ManagedObject*> all = context->executeFetchRequest(documents);
    ASSERT_EQ(all.size(), 3);
    ManagedObject* alpha = nullptr;
    ManagedObject* beta = nullptr;
    // The fetch has no sort order, so the objects are found by name and not by position.
    for (ManagedObject* object : all) {
        if (object->valueForKey(QStringLiteral("name")) == QStringLiteral("alpha"))
            alpha = object;
        if (object->valueForKey(QStringLiteral("name")) == QStringLiteral("beta"))
            beta = object;
    }
    ASSERT_TRUE(alpha && beta);
    alpha->setValueForKey(7, QStringLiteral("itemType"));                   // no longer matches
    context->deleteObject(beta);                                             // gone
    // The note has itemType 2 and must be added to the result though it exists only in memory and
    // belongs to a subentity. The item after it has itemType 3 and must stay out.
    insert(*context, QStringLiteral("Note"), {{QStringLiteral("name"), QStringLiteral("delta")}, {QStringLiteral("itemType"), 2}});
    insert(*context, QStringLiteral("Item"), {{QStringLiteral("name"), QStringLiteral("epsilon")}, {QStringLiteral("itemType"), 3}});

    FetchRequest sorted = documents;
    // Descending by name. The pending edits turn alpha, beta, gamma into gamma and delta: alpha
    // now has type 7, beta is deleted, delta is new. The unsaved delta has to be sorted in among
    // the stored rows.
    sorted.setSortDescriptors({SortDescriptor(QStringLiteral("name"), false)});
    EXPECT_EQ(names(context->executeFetchRequest(sorted)), (QStringList{QStringLiteral("delta"), QStringLiteral("gamma")}));
    // The order is collected by hand because names() sorts and would hide a wrong order.
    QStringList order;
    for (ManagedObject* object : context->executeFetchRequest(sorted))
        order << object->valueForKey(QStringLiteral("name")).toString();
    EXPECT_EQ(order, (QStringList{QStringLiteral("gamma"), QStringLiteral("delta")}));
    // Counting must apply the same pending edits as fetching. The store alone would answer 3 here,
    // and 0 for itemType 7 on the next check, where alpha counts.
    EXPECT_EQ(context->countForFetchRequest(documents), 2);
    EXPECT_EQ(context->countForFetchRequest(fetch(QStringLiteral("Item"), QStringLiteral("itemType == 7"))), 1);
    EXPECT_EQ(context->executeFetchRequestForObjectIDs(documents).size(), 2);

    FetchRequest storeOnly = documents;
    storeOnly.setIncludesPendingChanges(false);
    // Nothing has been saved since the edits, so a new context counting in the store still finds
    // alpha, beta and gamma with type 2.
    EXPECT_EQ(ManagedObjectContext(coordinator).countForFetchRequest(storeOnly), 3);
}

TEST_F(ContextTest, ChangeTrackingAndNotifications)
{
    auto context = makeContext();
    ManagedObject* item = insert(*context, QStringLiteral("Item"), {{QStringLiteral("name"), QStringLiteral("one")}});
    ManagedObject* doomed = insert(*context, QStringLiteral("Item"), {{QStringLiteral("name"), QStringLiteral("two")}});
    EXPECT_TRUE(item->isInserted());
    EXPECT_TRUE(item->hasChanges());
    // An object that was never saved has no committed values, so everything set on it counts as
    // changed.
    EXPECT_TRUE(item->committedValuesForKeys().isEmpty());
    EXPECT_EQ(item->changedValues().value(QStringLiteral("name")).toString(), QStringLiteral("one"));

    QList<QVariantMap> changes;
    QList<QString> saves;
    // Only the address of this variable matters: it identifies the observer, so that a single
    // removeObserver at the end drops all three registrations. They hold references to locals and
    // must not outlive the test.
    int marker = 0;
    NotificationCenter::defaultCenter().addObserver(&marker, ManagedObjectContext::ObjectsDidChangeNotification, context.get(),
                                                    [&](const Notification& n) { changes << n.userInfo; });
    NotificationCenter::defaultCenter().addObserver(&marker, ManagedObjectContext::WillSaveNotification, context.get(),
                                                    [&](const Notification& n) { saves << n.name; });
    NotificationCenter::defaultCenter().addObserver(&marker, ManagedObjectContext::DidSaveNotification, context.get(),
                                                    [&](const Notification& n) {
                                                        saves << n.name;
                                                        changes << n.userInfo;
                                                    });
    // Forces the pass that gathers pending changes into one notification. Both inserts arrive
    // together, and the second call posts nothing, as the first one emptied the list.
    context->processPendingChanges();
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].value(ManagedObjectContext::InsertedObjectsKey).toList().size(), 2);
    context->processPendingChanges();
    EXPECT_EQ(changes.size(), 1) << "nothing new, nothing posted";
    ASSERT_TRUE(save(*context));
    ASSERT_EQ(saves, (QStringList{ManagedObjectContext::WillSaveNotification, ManagedObjectContext::DidSaveNotification}));
    // The last entry now comes from the did-save notification, which reports the inserted objects
    // again, this time as saved.
    EXPECT_EQ(changes.last().value(ManagedObjectContext::InsertedObjectsKey).toList().size(), 2);
    EXPECT_FALSE(item->hasChanges());
    changes.clear();

    item->setValueForKey(QStringLiteral("uno"), QStringLiteral("name"));
    item->setValueForKey(4.0, QStringLiteral("rating"));
    context->deleteObject(doomed);
    EXPECT_TRUE(item->isUpdated());
    EXPECT_TRUE(doomed->isDeleted());
    EXPECT_EQ(item->changedValues().keys(), (QStringList{QStringLiteral("name"), QStringLiteral("rating")}));
    // Until the next save the committed value stays "one" while the object itself reads "uno".
    EXPECT_EQ(item->committedValuesForKeys({QStringLiteral("name")}).value(QStringLiteral("name")).toString(), QStringLiteral("one"));
    // A key asked for by name is present in the result even though this test never gave it a
    // value.
    EXPECT_EQ(item->committedValuesForKeys({QStringLiteral("identifier")}).size(), 1);
    // Back to the saved value: no longer a changed value, though the object stays updated until saved.
    item->setValueForKey(0.0, QStringLiteral("rating"));
    EXPECT_EQ(item->changedValues().keys(), QStringList{QStringLiteral("name")});

    // No explicit call this time: the change pass has to come from the running event loop. The
    // number is only an upper limit for the wait.
    test::runUntil([&] { return !changes.isEmpty(); }, 60000);
    ASSERT_EQ(changes.size(), 1) << "the pass at the end of the event-loop turn";
    EXPECT_EQ(changes[0].value(ManagedObjectContext::UpdatedObjectsKey).toList(), QVariantList{fromObject(item)});
    EXPECT_EQ(changes[0].value(ManagedObjectContext::DeletedObjectsKey).toList(), QVariantList{fromObject(doomed)});
    changes.clear();
    ASSERT_TRUE(save(*context));
    // The change pass has already reported these edits, so the save adds a single entry, the one
    // from the did-save notification.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].value(ManagedObjectContext::UpdatedObjectsKey).toList(), QVariantList{fromObject(item)});
    EXPECT_EQ(changes[0].value(ManagedObjectContext::DeletedObjectsKey).toList(), QVariantList{fromObject(doomed)});
    // Once its deletion is saved an object belongs to no context, which is how holders of the
    // pointer can tell it is gone.
    EXPECT_FALSE(doomed->managedObjectContext());
    NotificationCenter::defaultCenter().removeObserver(&marker);
}

namespace {
// Counts lifecycle calls over all instances and contexts. Since the counters are static, a test
// has to reset them first and must know which contexts can add to them.
class HookedItem : public ManagedObject {
public:
    static inline int faults = 0;
    static inline int fetched = 0;
    static inline int inserted = 0;
    static inline int saving = 0;
    void awakeFromInsert() override
    {
        ++inserted;
        // Uses the primitive setter to fill in a value at insertion without the ordinary setter's
        // notices. The value must nevertheless be saved, which the test checks by reading "IDENT"
        // in another context.
        setPrimitiveValueForKey(QStringLiteral("IDENT"), QStringLiteral("identifier"));
    }
    void awakeFromFetch() override { ++fetched; }
    void willSave() override { ++saving; }
    void didTurnIntoFault() override { ++faults; }
};
} // namespace

TEST_F(ContextTest, LifecycleHooksRollbackRefreshAndReset)
{
    // Comes before the first insert, so both contexts of this test create HookedItem objects for
    // Attachment. The Item object stays a plain ManagedObject and does not touch the counters.
    ClassRegistration<HookedItem> registration(QStringLiteral("Attachment"));
    HookedItem::faults = HookedItem::fetched = HookedItem::inserted = HookedItem::saving = 0;
    auto context = makeContext();
    ManagedObject* attachment = insert(*context, QStringLiteral("Attachment"), {{QStringLiteral("title"), QStringLiteral("t")}});
    ManagedObject* item = insert(*context, QStringLiteral("Item"), {{QStringLiteral("name"), QStringLiteral("i")}});
    // Attachment requires an item, so without this link the save would fail validation.
    attachment->setValueForKey(fromObject(item), QStringLiteral("item"));
    EXPECT_EQ(HookedItem::inserted, 1);
    ASSERT_TRUE(dynamic_cast<HookedItem*>(attachment));
    ASSERT_TRUE(save(*context));
    EXPECT_EQ(HookedItem::saving, 1);

    ManagedObjectContext other(coordinator);
    ManagedObject* read = other.executeFetchRequest(fetch(QStringLiteral("Attachment"))).value(0);
    ASSERT_TRUE(read);
    EXPECT_EQ(HookedItem::fetched, 1);
    EXPECT_EQ(read->valueForKey(QStringLiteral("identifier")), QStringLiteral("IDENT")) << "primitive values are saved";

    // Refresh without merging drops changes and faults; with merging keeps them over the stored values.
    read->setValueForKey(QStringLiteral("changed"), QStringLiteral("title"));
    other.refreshObject(read, false);
    EXPECT_TRUE(read->isFault());
    EXPECT_EQ(HookedItem::faults, 1);
    EXPECT_FALSE(other.hasChanges());
    // Reading a value of a fault loads it again, which gives the stored "t" and not the dropped
    // "changed".
    EXPECT_EQ(read->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("t"));
    // Saved by the first context while the second still holds the older values. The merging
    // refresh must combine the two: the title "mine" from memory, the identifier from the store.
    attachment->setValueForKey(QStringLiteral("identifier saved elsewhere"), QStringLiteral("identifier"));
    ASSERT_TRUE(save(*context));
    read->setValueForKey(QStringLiteral("mine"), QStringLiteral("title"));
    other.refreshObject(read, true);
    EXPECT_EQ(read->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("mine"));
    EXPECT_EQ(read->valueForKey(QStringLiteral("identifier")).toString(), QStringLiteral("identifier saved elsewhere"));

    // Rollback: changed objects read their stored values again; inserted ones are gone.
    ManagedObject* extra = insert(other, QStringLiteral("Attachment"), {{QStringLiteral("title"), QStringLiteral("x")}});
    // The new attachment is linked to the item that already has one, so the rollback must also
    // take it out of the item's list. The check on the size, 1, further down depends on that.
    extra->setValueForKey(fromObject(read->objectForKey(QStringLiteral("item"))), QStringLiteral("item"));
    other.rollback();
    EXPECT_FALSE(other.hasChanges());
    EXPECT_EQ(read->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("t"));
    // A rolled back insert has no context any more, in the same way as a deletion that was saved.
    EXPECT_FALSE(extra->managedObjectContext());
    EXPECT_EQ(other.countForFetchRequest(fetch(QStringLiteral("Attachment"))), 1);
    EXPECT_EQ(read->objectForKey(QStringLiteral("item"))->objectsForKey(QStringLiteral("attachments")).size(), 1);

    const int before = HookedItem::faults;
    other.reset();
    // A lower bound is enough: at least the loaded attachment turns into a fault, and the
    // comparison leaves room for other instances.
    EXPECT_GE(HookedItem::faults, before + 1);
    EXPECT_TRUE(other.registeredObjects().isEmpty());
}

TEST_F(ContextTest, ValidationErrors)
{
    auto context = makeContext();
    // Left without title and item, both required. The save must report the two failures together
    // under one multiple-errors code, with the single errors in its user info.
    insert(*context, QStringLiteral("Attachment"));
    Error error;
    EXPECT_FALSE(context->save(&error));
    EXPECT_EQ(error.code(), StoreError::ValidationMultipleErrors) << "title and item are both required";
    EXPECT_EQ(error.userInfo().value(StoreError::DetailedErrorsKey).toList().size(), 2);
    ManagedObjectContext reader(coordinator);
    EXPECT_EQ(reader.countForFetchRequest(fetch(QStringLiteral("Attachment"))), 0) << "nothing was written";
    // Both an abstract entity and an unknown name give a null pointer, so a caller has to check
    // the result before using it.
    EXPECT_EQ(context->insertNewObjectForEntityForName(QStringLiteral("Group"), &error), nullptr) << "abstract";
    EXPECT_EQ(context->insertNewObjectForEntityForName(QStringLiteral("Nope"), &error), nullptr);
}

TEST_F(ContextTest, KeyValueObservingOfAttributesAndToManyMutations)
{
    auto context = makeContext();
    ManagedObject* folder = insert(*context, QStringLiteral("Folder"));
    ManagedObject* item = insert(*context, QStringLiteral("Item"));
    QStringList heard;
    // Each notice is written as key=value into one list shared with the second observer, so the
    // final comparison also fixes the order across both objects.
    FunctionObserver names(item, QStringLiteral("name"), ObservingOption::New | ObservingOption::Old,
                           [&](const QString& key, Object*, const KeyValueChange& change) {
                               heard << key + QLatin1Char('=') + change.newValue.toString();
                           });
    // Writes the key, the number of the change kind and the length of the new list. A to-many
    // notice carries just the members that came or went, so one added item gives length 1.
    FunctionObserver items(folder, QStringLiteral("items"), ObservingOption::New,
                           [&](const QString& key, Object*, const KeyValueChange& change) {
                               heard << key + QLatin1Char(':') + QString::number(int(change.kind)) + QLatin1Char(':')
                                            + QString::number(change.newValue.toList().size());
                           });
    item->setValueForKey(QStringLiteral("x"), QStringLiteral("name"));
    // Setting the value it already has gives no second notice, and the primitive setter on the
    // next line gives none at all. That is why "name=x" is heard once.
    item->setValueForKey(QStringLiteral("x"), QStringLiteral("name"));
    item->setPrimitiveValueForKey(QStringLiteral("quiet"), QStringLiteral("name"));
    // Sets the to-one side, yet the notice comes from the folder: keeping the inverse up to date
    // must also tell observers of the other end.
    item->setValueForKey(fromObject(folder), QStringLiteral("folder"));
    EXPECT_EQ(heard, (QStringList{QStringLiteral("name=x"), QStringLiteral("items:2:1")}));
}

TEST_F(ContextTest, TransformableValuesAreKeyedArchivesReadBackThroughTheirAllowList)
{
    // Must run before the save, which needs the coding to turn the two marks into archives.
    registerTestMark();
    auto context = makeContext();
    const TestMark mark{QStringLiteral("kept")};
    // The same mark goes into two attributes with different allow-lists. Both are written without
    // complaint; the difference appears only on reading.
    ManagedObject* item = insert(*context, QStringLiteral("Item"),
                                 {{QStringLiteral("mark"), QVariant::fromValue(mark)}, {QStringLiteral("extra"), QVariant::fromValue(mark)}});
    ASSERT_TRUE(save(*context));
    const QUrl uri = item->objectID().URIRepresentation();

    // The stored bytes are a keyed archive any reader of them can open with the same allow-list.
    {
        // The block closes the direct connection before other coordinators open the store. The
        // statement is declared after the database and so is destroyed before it.
        SqliteDatabase db;
        ASSERT_TRUE(db.open(path, SqliteDatabase::OpenMode::ReadOnly));
        SqliteStatement statement = db.prepare(QStringLiteral("SELECT Zmark FROM Z_Item"));
        // There is a single item, so the first row is the one wanted.
        ASSERT_EQ(statement.step(), SQLITE_ROW);
        EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithData(statement.blob(0), {QStringLiteral("CVTestMark")}).value<TestMark>(), mark);
    }

    auto other = openCoordinator();
    ManagedObjectContext reader(other);
    ManagedObject* read = reader.existingObjectWithID(other->managedObjectIDForURIRepresentation(uri));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->valueForKey(QStringLiteral("mark")).value<TestMark>(), mark) << "the attribute allows its class";
    EXPECT_FALSE(read->valueForKey(QStringLiteral("extra")).isValid()) << "a class outside the allow-list is not made";

    // A value no coding can write fails the save and leaves the store as it was.
    read->setValueForKey(QVariant::fromValue(QUuid::createUuid()), QStringLiteral("extra"));
    // An ordinary change made in the same save. If it reached the store, the save would have been
    // written in part, and the last check would find the new name.
    read->setValueForKey(QStringLiteral("renamed"), QStringLiteral("name"));
    Error error;
    EXPECT_FALSE(reader.save(&error));
    EXPECT_EQ(error.code(), StoreError::PersistentStoreSave) << error.description().toStdString();
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("extra"))) << error.localizedDescription().toStdString();
    // Opened anew so that the answer comes from the store and not from the context whose save
    // failed.
    auto third = openCoordinator();
    ManagedObjectContext check(third);
    ManagedObject* stored = check.existingObjectWithID(third->managedObjectIDForURIRepresentation(uri));
    ASSERT_TRUE(stored);
    EXPECT_NE(stored->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("renamed"));
}

TEST_F(ContextTest, OrderedRelationshipsKeepTheirOrderThroughSavesAndChanges)
{
    auto context = makeContext();
    ManagedObject* item = insert(*context, QStringLiteral("Item"), {{QStringLiteral("name"), QStringLiteral("item")}});
    ManagedObject* other = insert(*context, QStringLiteral("Item"), {{QStringLiteral("name"), QStringLiteral("other")}});
    ManagedObject* tag = insert(*context, QStringLiteral("Tag"), {{QStringLiteral("name"), QStringLiteral("tag")}});
    QList<ManagedObject*> attachments;
    // Not in alphabetical order, so a result sorted by title would be noticed.
    for (const char* title : {"c", "a", "b"})
        attachments << insert(*context, QStringLiteral("Attachment"), {{QStringLiteral("title"), QString::fromLatin1(title)}});
    QVariantList list;
    for (ManagedObject* attachment : attachments)
        list << fromObject(attachment);
    item->setValueForKey(list, QStringLiteral("attachments"));
    // The list is the reverse of the order in which the two items were inserted, so reading rows
    // by their number alone would fail the check.
    tag->setValueForKey(QVariantList{fromObject(other), fromObject(item)}, QStringLiteral("pinned"));
    EXPECT_EQ(attachments[1]->objectForKey(QStringLiteral("item")), item) << "the inverse follows";
    EXPECT_EQ(item->objectsForKey(QStringLiteral("pinnedIn")), QList<ManagedObject*>{tag});
    ASSERT_TRUE(save(*context));

    // Opens its own coordinator on every call, so it sees what was saved last. If the object is
    // not found it returns an empty list, and the comparison fails instead of the test crashing.
    auto titlesIn = [&](const QUrl& uri) {
        auto reader = openCoordinator();
        ManagedObjectContext readContext(reader);
        ManagedObject* read = readContext.existingObjectWithID(reader->managedObjectIDForURIRepresentation(uri));
        QStringList titles;
        for (ManagedObject* attachment : read ? read->objectsForKey(QStringLiteral("attachments")) : QList<ManagedObject*>())
            titles << attachment->valueForKey(QStringLiteral("title")).toString();
        return titles;
    };
    auto pinnedIn = [&](const QUrl& uri) {
        auto reader = openCoordinator();
        ManagedObjectContext readContext(reader);
        ManagedObject* read = readContext.existingObjectWithID(reader->managedObjectIDForURIRepresentation(uri));
        QStringList names;
        for (ManagedObject* pinned : read ? read->objectsForKey(QStringLiteral("pinned")) : QList<ManagedObject*>())
            names << pinned->valueForKey(QStringLiteral("name")).toString();
        return names;
    };
    // Both URIs are taken after the first save, when the IDs are permanent, and stay valid for all
    // later reads.
    const QUrl itemUri = item->objectID().URIRepresentation();
    const QUrl tagUri = tag->objectID().URIRepresentation();
    EXPECT_EQ(titlesIn(itemUri), (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(pinnedIn(tagUri), (QStringList{QStringLiteral("other"), QStringLiteral("item")}));

    // Reordered, one removed, one added from the other side (it goes to the end), one moved to another owner.
    item->setValueForKey(QVariantList{fromObject(attachments[2]), fromObject(attachments[0]), fromObject(attachments[1])},
                         QStringLiteral("attachments"));
    item->removeObject(attachments[0], QStringLiteral("attachments"));
    ManagedObject* added = insert(*context, QStringLiteral("Attachment"), {{QStringLiteral("title"), QStringLiteral("d")}});
    added->setValueForKey(fromObject(item), QStringLiteral("item"));
    attachments[1]->setValueForKey(fromObject(other), QStringLiteral("item"));
    // Attachment c lost its item above and an item is required, so it has to be deleted for the
    // save to pass validation.
    context->deleteObject(attachments[0]);
    tag->setValueForKey(QVariantList{fromObject(item), fromObject(other)}, QStringLiteral("pinned"));
    // Reordering the tag's pinned list leaves the same members, so pinnedIn must not appear among
    // the item's changes.
    EXPECT_EQ(item->changedValues().keys(), QStringList{QStringLiteral("attachments")});
    ASSERT_TRUE(save(*context));
    EXPECT_EQ(titlesIn(itemUri), (QStringList{QStringLiteral("b"), QStringLiteral("d")}));
    EXPECT_EQ(titlesIn(other->objectID().URIRepresentation()), QStringList{QStringLiteral("a")});
    EXPECT_EQ(pinnedIn(tagUri), (QStringList{QStringLiteral("item"), QStringLiteral("other")}));

    // Only the order changed: still a change, and saved.
    tag->setValueForKey(QVariantList{fromObject(other), fromObject(item)}, QStringLiteral("pinned"));
    EXPECT_TRUE(tag->hasChanges());
    ASSERT_TRUE(save(*context));
    EXPECT_EQ(pinnedIn(tagUri), (QStringList{QStringLiteral("other"), QStringLiteral("item")}));
    // Item holds b and d and matches; the other item holds only a.
    EXPECT_EQ(context->countForFetchRequest(FetchRequest(QStringLiteral("Item"), Predicate::withFormat(QStringLiteral("attachments.@count == 2")))), 1);
}

TEST_F(ContextTest, PrefetchingReadsTheRelationshipsOfAKeyPathWithTheFetch)
{
    auto context = makeContext();
    ManagedObject* red = insert(*context, QStringLiteral("Tag"), {{QStringLiteral("name"), QStringLiteral("red")}});
    ManagedObject* blue = insert(*context, QStringLiteral("Tag"), {{QStringLiteral("name"), QStringLiteral("blue")}});
    ManagedObject* inbox = insert(*context, QStringLiteral("Folder"), {{QStringLiteral("name"), QStringLiteral("Inbox")}});
    ManagedObject* group = insert(*context, QStringLiteral("ItemGroup"), {{QStringLiteral("name"), QStringLiteral("Reading")}});
    group->setValueForKey(fromObject(inbox), QStringLiteral("parent"));
    for (int i = 0; i < 3; ++i) {
        // The first object is a Note and the others are Items, so prefetching has to cover a
        // subentity in the same fetch. The different tag sets, red for 0 and both for 1 and 2,
        // show whether members are given to the right owner.
        ManagedObject* item = insert(*context, i ? QStringLiteral("Item") : QStringLiteral("Note"), {{QStringLiteral("name"), QString::number(i)}});
        item->addObjects(i ? QList<ManagedObject*>{red, blue} : QList<ManagedObject*>{red}, QStringLiteral("tags"));
        item->setValueForKey(fromObject(inbox), QStringLiteral("folder"));
        item->addObject(group, QStringLiteral("groups"));
    }
    ASSERT_TRUE(save(*context));

    ManagedObjectContext reader(coordinator);
    FetchRequest request(QStringLiteral("Item"));
    // The last path has two steps: the groups of the items and then the parent of each group. The
    // parent is the inbox folder, which the folder path reaches as well.
    request.setRelationshipKeyPathsForPrefetching({QStringLiteral("tags"), QStringLiteral("folder"), QStringLiteral("groups.parent")});
    const QList<ManagedObject*> items = reader.executeFetchRequest(request);
    ASSERT_EQ(items.size(), 3);
    // Covers every object the fetch brought in, not only the three items: a tag, folder or group
    // left as a fault would show that its path was not followed to the end.
    for (ManagedObject* object : reader.registeredObjects())
        EXPECT_FALSE(object->isFault()) << object->entity()->name().toStdString() << " reached by a key path is loaded";

    // The members were read with the fetch: the store losing them now does not change what the objects hold.
    {
        SqliteDatabase db;
        ASSERT_TRUE(db.open(path, SqliteDatabase::OpenMode::ReadWrite));
        // The name of the join table is taken from the schema, so the test does not depend on how
        // such tables are named.
        const QString joins = coordinator->schema().storageFor(model->entityNamed(QStringLiteral("Item"))->relationshipNamed(QStringLiteral("tags"))).table;
        ASSERT_TRUE(db.exec(QStringLiteral("DELETE FROM ") + SqlSchema::quote(joins)));
    }
    for (ManagedObject* item : items)
        EXPECT_EQ(names(item->objectsForKey(QStringLiteral("tags"))),
                  item->valueForKey(QStringLiteral("name")) == QStringLiteral("0") ? QStringList{QStringLiteral("red")}
                                                                                  : (QStringList{QStringLiteral("blue"), QStringLiteral("red")}));
    ManagedObject* readGroup = items.first()->objectsForKey(QStringLiteral("groups")).value(0);
    ASSERT_TRUE(readGroup);
    // Both routes must end at the same object in this context, the inbox.
    EXPECT_EQ(readGroup->objectForKey(QStringLiteral("parent")), items.first()->objectForKey(QStringLiteral("folder")));
    ManagedObjectContext later(coordinator);
    for (ManagedObject* item : later.executeFetchRequest(FetchRequest(QStringLiteral("Item"))))
        EXPECT_TRUE(item->objectsForKey(QStringLiteral("tags")).isEmpty()) << "without prefetching the store is read when used";
}

namespace {
// Stops its work when it turns into a fault, and reads its context while doing so.
class ReadingWhenFaulted : public ManagedObject {
public:
    // Counts calls for both Item and Attachment, while reads grows only through the attachment.
    // Keeping them apart shows that the 200 items were fetched but not turned into faults.
    static inline int faulted = 0;
    static inline int reads = 0;
    void didTurnIntoFault() override
    {
        ++faulted;
        // Limited to Attachment, so that an item turning into a fault does not start another
        // fetch. The context pointer is tested first because it can be null.
        if (managedObjectContext() && entity()->name() == QLatin1String("Attachment"))
            reads += int(managedObjectContext()->executeFetchRequest(FetchRequest(QStringLiteral("Item"))).size());
    }
};
} // namespace

TEST_F(ContextTest, ResetLetsTheFaultHooksUseTheContext)
{
    auto context = makeContext();
    for (int i = 0; i < 200; ++i)
        insert(*context, QStringLiteral("Item"), {{QStringLiteral("name"), QString::number(i)}});
    insert(*context, QStringLiteral("Attachment"), {{QStringLiteral("title"), QStringLiteral("a")}})
        ->setValueForKey(fromObject(context->executeFetchRequest(FetchRequest(QStringLiteral("Item"))).first()), QStringLiteral("item"));
    ASSERT_TRUE(save(*context));

    // Registered only after the first context has made its objects, so those remain plain objects
    // and do not add to the counters.
    ClassRegistration<ReadingWhenFaulted> attachments(QStringLiteral("Attachment"));
    ClassRegistration<ReadingWhenFaulted> items(QStringLiteral("Item"));
    ReadingWhenFaulted::faulted = ReadingWhenFaulted::reads = 0;
    ManagedObjectContext reader(coordinator);
    ASSERT_EQ(reader.executeFetchRequest(FetchRequest(QStringLiteral("Attachment"))).size(), 1);
    reader.reset(); // the hook registers every item while the context forgets its objects
    // The hook ran while the context could still answer a fetch, and it saw all 200 items. They
    // must then be forgotten as well, or the context would still have registered objects after the
    // reset.
    EXPECT_EQ(ReadingWhenFaulted::reads, 200);
    EXPECT_EQ(ReadingWhenFaulted::faulted, 1) << "only what was loaded when the reset began turns into a fault";
    EXPECT_TRUE(reader.registeredObjects().isEmpty());
}

namespace {
// Counts reads of the whole "items" set: a change notice that needs them costs the set's size.
class CountingGroup : public ManagedObject {
public:
    static inline int reads = 0;
    QVariant valueForKey(const QString& key) const override
    {
        // Counts calls made through valueForKey; other keys pass straight to the base class.
        if (key == QLatin1String("items"))
            ++reads;
        return ManagedObject::valueForKey(key);
    }
};

} // namespace

TEST_F(ContextTest, ObservedToManyChangesNameTheirMembersWithoutReadingTheSet)
{
    ClassRegistration<CountingGroup> registration(QStringLiteral("ItemGroup"));
    auto context = makeContext();
    ManagedObject* group = insert(*context, QStringLiteral("ItemGroup"));
    ASSERT_TRUE(dynamic_cast<CountingGroup*>(group));
    QList<ManagedObject*> items;
    for (int i = 0; i < 100; ++i)
        items << insert(*context, QStringLiteral("Item"), {{QStringLiteral("name"), QString::number(i)}});
    // The first 60 go in before the observer exists, so they produce no notices in the list below.
    group->addObjects(items.mid(0, 60), QStringLiteral("items"));

    QList<std::pair<ChangeKind, QVariantList>> notices;
    // Keeps the side that names the members: the old value for a removal, the new value otherwise.
    FunctionObserver observer(group, QStringLiteral("items"), ObservingOption::New | ObservingOption::Old,
                              [&](const QString&, Object*, const KeyValueChange& change) {
                                  notices.append({change.kind, change.kind == ChangeKind::Removal ? change.oldValue.toList()
                                                                                                   : change.newValue.toList()});
                              });
    // Set to zero after the observer is in place, so only reads caused by the changes themselves
    // are counted.
    CountingGroup::reads = 0;
    QList<ManagedObject*> expected = items.mid(0, 60);
    for (int i = 60; i < 100; ++i) {
        group->addObject(items[i], QStringLiteral("items"));
        expected << items[i];
    }
    // Holes left by removals, refilled by adds, keep the order of the rest.
    for (int i = 0; i < 100; i += 3) {
        group->removeObject(items[i], QStringLiteral("items"));
        expected.removeOne(items[i]);
    }
    // A member that returns goes to the end of the list, not back to its old place.
    group->addObject(items[0], QStringLiteral("items"));
    expected << items[0];
    group->addObject(items[1], QStringLiteral("items")); // already a member: no notice
    group->removeObject(items[0], QStringLiteral("items"));
    group->removeObject(items[0], QStringLiteral("items")); // no longer one: no notice
    expected.removeOne(items[0]);
    // Checked before objectsForKey is used below, so that a read made by the test itself cannot
    // disturb the count.
    EXPECT_EQ(CountingGroup::reads, 0);

    // 40 additions, 34 removals, then one addition and one removal of item 0. The two calls that
    // change nothing add no notice, so the total is 76.
    ASSERT_EQ(notices.size(), 40 + 34 + 2);
    EXPECT_EQ(notices.first(), std::make_pair(ChangeKind::Insertion, QVariantList{fromObject(items[60])}));
    EXPECT_EQ(notices.at(40), std::make_pair(ChangeKind::Removal, QVariantList{fromObject(items[0])}));
    EXPECT_EQ(notices.last(), std::make_pair(ChangeKind::Removal, QVariantList{fromObject(items[0])}));
    EXPECT_EQ(group->objectsForKey(QStringLiteral("items")), expected);
    EXPECT_EQ(items[3]->objectsForKey(QStringLiteral("groups")), QList<ManagedObject*>{}) << "the inverse follows";
    EXPECT_EQ(items[4]->objectsForKey(QStringLiteral("groups")), QList<ManagedObject*>{group});
    ASSERT_TRUE(save(*context));
    ManagedObjectContext reader(coordinator);
    ManagedObject* stored = reader.existingObjectWithID(group->objectID());
    ASSERT_TRUE(stored);
    // After the reload only the number of members is compared, 66, and not their order.
    EXPECT_EQ(stored->objectsForKey(QStringLiteral("items")).size(), expected.size());
}

namespace {
class CountedNote : public ManagedObject {
public:
    // Changed in the constructor and destructor, so it measures which objects are still in memory,
    // whatever context they belong to.
    static inline int alive = 0;
    CountedNote() { ++alive; }
    ~CountedNote() override { --alive; }
};
} // namespace

TEST_F(ContextTest, SavedDeletionsAreFreedOnceNothingCanUndoThem)
{
    ClassRegistration<CountedNote> registration(QStringLiteral("Note"));
    for (const bool withUndo : {false, true}) {
        CountedNote::alive = 0;
        auto context = makeContext();
        QList<ManagedObject*> notes;
        for (int i = 0; i < 5; ++i)
            notes << insert(*context, QStringLiteral("Note"), {{QStringLiteral("name"), QString::number(i)}});
        ASSERT_TRUE(save(*context));
        ASSERT_EQ(CountedNote::alive, 5);
        auto undo = std::make_shared<UndoManager>();
        // Groups are opened and closed by hand here, so that one undo call reverts exactly one
        // pair of begin and end.
        undo->setGroupsByEvent(false);
        // Attached after the first save, so the five original inserts are not among the actions
        // that can be undone.
        if (withUndo)
            context->setUndoManager(undo);

        if (withUndo)
            undo->beginUndoGrouping();
        context->deleteObject(notes[1]);
        context->deleteObject(notes[3]);
        if (withUndo)
            undo->endUndoGrouping();
        ASSERT_TRUE(save(*context));
        // The pointer is still good directly after the save that wrote the deletion. Without an
        // undo manager it is freed by the next save, so it must not be used after that.
        EXPECT_FALSE(notes[1]->managedObjectContext()) << "just saved, a deleted object can still be looked at";
        if (withUndo)
            undo->beginUndoGrouping();
        insert(*context, QStringLiteral("Note"));
        if (withUndo)
            undo->endUndoGrouping();
        ASSERT_TRUE(save(*context));
        if (!withUndo) {
            // Five notes, less the two deleted, plus the new one. In the pass with undo all six
            // are still held.
            EXPECT_EQ(CountedNote::alive, 4) << "nothing can bring the two back";
            continue;
        }
        EXPECT_EQ(CountedNote::alive, 6) << "an undo may bring them back";
        // Undo runs from the newest group to the oldest, so the insert has to be undone before the
        // deletions are reached.
        undo->undo(); // the insert
        undo->undo(); // the deletions
        // The same pointer is back in the context, which works only because the object was kept
        // and not made anew.
        ASSERT_EQ(notes[3]->managedObjectContext(), context.get());
        EXPECT_EQ(notes[3]->valueForKey(QStringLiteral("name")), QVariant(QStringLiteral("3")));
        // The deletion had already been written, so after the undo this save has to put the rows
        // back in the store.
        ASSERT_TRUE(save(*context));
        EXPECT_EQ(CountedNote::alive, 6);
        {
            ManagedObjectContext reader(coordinator);
            EXPECT_TRUE(reader.existingObjectWithID(notes[3]->objectID())) << "saved again";
        }
        undo->beginUndoGrouping();
        context->deleteObject(notes[3]);
        undo->endUndoGrouping();
        ASSERT_TRUE(save(*context));
        EXPECT_EQ(CountedNote::alive, 6);
        undo->removeAllActions();
        ASSERT_TRUE(save(*context));
        // Of the six objects, the note whose insert was undone and the note deleted again are now
        // freed, which leaves 0, 1, 2 and 4. The count is read after a further save, as in the
        // pass without undo.
        EXPECT_EQ(CountedNote::alive, 4) << "once the undo actions are gone, so is what they held";
    }
}

// A large to-many changed from both of its sides, after a reload and again after the save that wrote
// it: every other context reads exactly the members left, from either side.
TEST_F(ContextTest, ManyToManyChangesFromBothSidesSurviveReloadsAndLaterSaves)
{
    {
        // The block ends the writing context, so everything below works on objects loaded from the
        // store.
        auto writer = makeContext();
        ManagedObject* tag = insert(*writer, QStringLiteral("Tag"), {{QStringLiteral("name"), QStringLiteral("T")}});
        for (int i = 0; i < 40; ++i) {
            // Padded to two digits, as in i05, so that sorting the names as text gives the same
            // order as the numbers.
            ManagedObject* item = insert(*writer, QStringLiteral("Item"), {{QStringLiteral("name"), QStringLiteral("i%1").arg(i, 2, 10, QLatin1Char('0'))}});
            if (i < 30)
                tag->addObject(item, QStringLiteral("items"));
        }
        ASSERT_TRUE(save(*writer));
    }
    const auto itemNamed = [](ManagedObjectContext& context, int i) {
        return context.executeFetchRequest(fetch(QStringLiteral("Item"), QStringLiteral("name == %@"), {QStringLiteral("i%1").arg(i, 2, 10, QLatin1Char('0'))})).value(0);
    };
    // Checks a whole state from a new context: the tag's list against the set, then each of the 40
    // items for its own tag. A row present for one side only would show up here. An ASSERT that
    // fails leaves just this lambda, not the test.
    const auto expectMembers = [&](const QSet<int>& expected) {
        ManagedObjectContext reader(coordinator);
        ManagedObject* tag = reader.executeFetchRequest(fetch(QStringLiteral("Tag"))).value(0);
        ASSERT_TRUE(tag);
        QStringList wanted;
        for (int i : expected)
            wanted << QStringLiteral("i%1").arg(i, 2, 10, QLatin1Char('0'));
        wanted.sort();
        EXPECT_EQ(names(tag->objectsForKey(QStringLiteral("items"))), wanted);
        for (int i = 0; i < 40; ++i) {
            ManagedObject* item = itemNamed(reader, i);
            ASSERT_TRUE(item);
            EXPECT_EQ(item->objectsForKey(QStringLiteral("tags")).size(), expected.contains(i) ? 1 : 0) << i;
        }
    };

    auto context = makeContext();
    ManagedObject* tag = context->executeFetchRequest(fetch(QStringLiteral("Tag"))).value(0);
    ASSERT_TRUE(tag);
    QSet<int> members;
    for (int i = 0; i < 30; ++i)
        members.insert(i);
    // From the tag's side: ten go (leaving gaps in its list of members); from the items' side: five
    // come and one more goes.
    QList<ManagedObject*> leaving;
    for (int i = 0; i < 10; ++i) {
        leaving << itemNamed(*context, i);
        members.remove(i);
    }
    // Removes 0 to 9 in one call on the tag. The items' own tags are not touched directly and must
    // follow.
    tag->removeObjects(leaving, QStringLiteral("items"));
    for (int i = 30; i < 35; ++i) {
        itemNamed(*context, i)->addObject(tag, QStringLiteral("tags"));
        members.insert(i);
    }
    itemNamed(*context, 15)->removeObjects({tag}, QStringLiteral("tags"));
    // The set now holds 10 to 34 without 15, which is 24 members.
    members.remove(15);
    ASSERT_TRUE(save(*context));
    expectMembers(members);

    // The next save starts from what the last one wrote.
    tag->addObject(itemNamed(*context, 0), QStringLiteral("items"));
    members.insert(0);
    itemNamed(*context, 30)->removeObjects({tag}, QStringLiteral("tags"));
    members.remove(30);
    tag->removeObjects({itemNamed(*context, 20)}, QStringLiteral("items"));
    members.remove(20);
    ASSERT_TRUE(save(*context));
    // 24 members, plus 0, less 30 and 20, leaves 23.
    expectMembers(members);
}

TEST_F(ContextTest, ManyMembershipsChangedFromBothSidesInOneSaveAreWrittenExactly)
{
    // 250 items over two tags: more rows than one statement writes, and runs of every statement size.
    constexpr int Count = 250;
    const auto name = [](int i) { return QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0')); };
    {
        auto writer = makeContext();
        ManagedObject* red = insert(*writer, QStringLiteral("Tag"), {{QStringLiteral("name"), QStringLiteral("red")}});
        insert(*writer, QStringLiteral("Tag"), {{QStringLiteral("name"), QStringLiteral("blue")}});
        QList<ManagedObject*> items;
        for (int i = 0; i < Count; ++i)
            items << insert(*writer, QStringLiteral("Item"), {{QStringLiteral("name"), name(i)}});
        red->addObjects(items.mid(0, 200), QStringLiteral("items"));
        ASSERT_TRUE(save(*writer));
    }
    auto context = makeContext();
    ManagedObject* red = context->executeFetchRequest(fetch(QStringLiteral("Tag"), QStringLiteral("name == 'red'"))).value(0);
    ManagedObject* blue = context->executeFetchRequest(fetch(QStringLiteral("Tag"), QStringLiteral("name == 'blue'"))).value(0);
    ASSERT_TRUE(red && blue);
    // One fetch fills a lookup by name, so the edits below find their items without a query for
    // each.
    QHash<QString, ManagedObject*> byName;
    for (ManagedObject* item : context->executeFetchRequest(fetch(QStringLiteral("Item"))))
        byName.insert(item->valueForKey(QStringLiteral("name")).toString(), item);
    ASSERT_EQ(byName.size(), Count);
    QSet<int> redMembers;
    QSet<int> blueMembers;
    for (int i = 0; i < 200; ++i)
        redMembers.insert(i);
    // Changes of both kinds on both tables' sides, interleaved: the tag side lets every third go and
    // takes in the last fifty; items move to blue from their own side, some leaving red too; one item
    // leaves and comes back before the save, another comes and goes.
    QList<ManagedObject*> leaving;
    // Takes out 0, 3, 6 up to 198, which is 67 of the 200 members.
    for (int i = 0; i < 200; i += 3) {
        leaving << byName.value(name(i));
        redMembers.remove(i);
    }
    red->removeObjects(leaving, QStringLiteral("items"));
    for (int i = 1; i < Count; i += 4) {
        byName.value(name(i))->addObject(blue, QStringLiteral("tags"));
        blueMembers.insert(i);
        // Every second of these items also leaves red, if still in it. Item 1 moves from red to
        // blue, item 5 ends up in both, and item 9 was already taken out by the tag, so it only
        // joins blue.
        if (i % 8 == 1 && redMembers.contains(i)) {
            byName.value(name(i))->removeObjects({red}, QStringLiteral("tags"));
            redMembers.remove(i);
        }
    }
    QList<ManagedObject*> joining;
    for (int i = 200; i < Count; ++i) {
        joining << byName.value(name(i));
        redMembers.insert(i);
    }
    red->addObjects(joining, QStringLiteral("items"));
    // Item 2 leaves and returns, item 4 comes and goes. Both end where they started, so the sets
    // are not touched, and the save must neither lose the row of the first nor write one for the
    // second.
    red->removeObjects({byName.value(name(2))}, QStringLiteral("items"));
    red->addObject(byName.value(name(2)), QStringLiteral("items"));
    blue->addObject(byName.value(name(4)), QStringLiteral("items"));
    blue->removeObjects({byName.value(name(4))}, QStringLiteral("items"));
    // A single save has to write the net result: 166 members for red, which is 200 less 67 less 17
    // plus 50, and 63 for blue.
    ASSERT_TRUE(save(*context));

    ManagedObjectContext reader(coordinator);
    for (const auto& [tagName, expected] : {std::pair{QStringLiteral("red"), redMembers}, std::pair{QStringLiteral("blue"), blueMembers}}) {
        ManagedObject* tag = reader.executeFetchRequest(fetch(QStringLiteral("Tag"), QStringLiteral("name == %@"), {tagName})).value(0);
        ASSERT_TRUE(tag);
        QStringList wanted;
        for (int i : expected)
            wanted << name(i);
        wanted.sort();
        EXPECT_EQ(names(tag->objectsForKey(QStringLiteral("items"))), wanted) << tagName.toStdString();
    }
    // And from the items' side.
    for (ManagedObject* item : reader.executeFetchRequest(fetch(QStringLiteral("Item")))) {
        // Gets the number back from the name: "m007" without its first letter reads as 7.
        const int i = item->valueForKey(QStringLiteral("name")).toString().mid(1).toInt();
        // Blue is added before red because names() returns them sorted.
        QStringList wanted;
        if (blueMembers.contains(i))
            wanted << QStringLiteral("blue");
        if (redMembers.contains(i))
            wanted << QStringLiteral("red");
        EXPECT_EQ(names(item->objectsForKey(QStringLiteral("tags"))), wanted) << i;
    }
}
