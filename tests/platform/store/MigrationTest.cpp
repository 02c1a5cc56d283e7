/*
 * Builds a small SQLite library with an old model, migrates it to a newer one and checks what
 * comes out. The fixture saves the source store and records its object URIs, then each test loads
 * or finds a mapping model, runs the migration and looks at the destination through a coordinator
 * and context, or row by row with plain SQLite. Digests taken before and after show that the
 * source file keeps its bytes. The mapping models name their policies by string, so the policies
 * must be registered before a migration starts. The switch that makes the item policy fail is
 * static and shared between tests, which is why the fixture clears it first.
 */
#include "platform/store/EntityMigrationPolicy.h"
#include "platform/store/MigrationManager.h"
#include "platform/store/StoreError.h"

#include "tests/support/TestHelpers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace platform;

namespace {
// As the library's item policy does: the default copy, then a link identifier and a retyped web page.
class TestItemPolicy : public EntityMigrationPolicy {
public:
    // The tests register the policy type and never hold an instance, so the switch has to be
    // static. It outlives a single test.
    static inline bool fail = false;
    bool createDestinationInstancesForSourceInstance(ManagedObject* source, const EntityMapping& mapping, MigrationManager& manager,
                                                     Error* error) override
    {
        // The default copy has to run first: the lookup further down finds the object that this
        // call made for the source.
        if (!EntityMigrationPolicy::createDestinationInstancesForSourceInstance(source, mapping, manager, error))
            return false;
        // The failure comes after the default copy has made its object, so the migration is
        // stopped with work already under way and not before it began.
        if (fail) {
            setError(error, Error::make(QStringLiteral("TestPolicy"), 10001, QStringLiteral("Unable to save encrypted data file.")));
            return false;
        }
        // Looks up the copy by mapping name and source object. value(0) gives null for an empty
        // list and the next line uses the pointer at once, so this relies on the default copy
        // having made a destination.
        ManagedObject* destination = manager.destinationInstancesForEntityMappingNamed(mapping.name, {source}).value(0);
        destination->setValueForKey(source->valueForKey(QStringLiteral("identifier")), QStringLiteral("linkIdentifier"));
        // Overwrites the copied type only for titles ending in .html: "page.html" becomes 7, while
        // "doc.pdf" keeps the 2 it had.
        if (source->valueForKey(QStringLiteral("title")).toString().endsWith(QLatin1String(".html")))
            destination->setValueForKey(7, QStringLiteral("itemType"));
        return true;
    }
};

// As the library's group policy does: notes go back into their folders through the note mapping.
class TestFolderPolicy : public EntityMigrationPolicy {
public:
    // Runs from the destination side: it finds the source folder behind the new one, picks the
    // notes among that folder's items and adds their migrated counterparts to the new folder.
    bool createRelationshipsForDestinationInstance(ManagedObject* destination, const EntityMapping& mapping, MigrationManager& manager,
                                                   Error* error) override
    {
        if (!EntityMigrationPolicy::createRelationshipsForDestinationInstance(destination, mapping, manager, error))
            return false;
        // The reverse of the lookup in TestItemPolicy: here the destination is known and the
        // source is asked for.
        ManagedObject* source = manager.sourceInstancesForEntityMappingNamed(mapping.name, {destination}).value(0);
        QList<ManagedObject*> notes;
        // Tests the type stored in the source, not the migrated one. The fixture's Inbox holds a
        // page and a note, and only the note was given type 1, so one object passes.
        for (ManagedObject* item : source->objectsForKey(QStringLiteral("items"))) {
            if (item->valueForKey(QStringLiteral("itemType")).toInt() == 1)
                notes << item;
        }
        // The collected notes belong to the source, so they can't go into the new folder
        // themselves. They are first translated into the objects made by the mapping called
        // NoteToNote; a mapping model that uses this policy has to contain a mapping of that name.
        destination->addObjects(manager.destinationInstancesForEntityMappingNamed(QStringLiteral("NoteToNote"), notes),
                                QStringLiteral("items"));
        return true;
    }
};

// The default copy under another name: the migration then goes object by object.
class PlainPolicy : public EntityMigrationPolicy {};

// Every row of every table but the metadata, as text, in key order.
QStringList tableRows(const QString& path)
{
    // A row becomes one string: the table's name, then its cells, joined with '|'. Two stores with
    // the same content therefore give equal lists that can be compared as a whole.
    QStringList rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite can hand out a connection even when opening fails, so it is closed here too;
        // closing a null one does nothing.
        sqlite3_close(db);
        return rows;
    }
    QStringList tables;
    sqlite3_stmt* list = nullptr;
    // Sorting by name makes the result independent of the order in which the tables were created,
    // which may differ between two ways of writing a store.
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name != 'Z_METADATA' ORDER BY name", -1, &list, nullptr);
    while (sqlite3_step(list) == SQLITE_ROW)
        tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
    sqlite3_finalize(list);
    for (const QString& table : tables) {
        sqlite3_stmt* select = nullptr;
        // The second sort column settles the order of rows that share their first value, as in a
        // table of key pairs. Both columns must exist for the statement to be prepared.
        sqlite3_prepare_v2(db, QStringLiteral("SELECT * FROM \"%1\" ORDER BY 1, 2").arg(table).toUtf8().constData(), -1, &select, nullptr);
        while (sqlite3_step(select) == SQLITE_ROW) {
            QStringList values{table};
            // Each value carries SQLite's type number, so a change of storage type shows even when
            // the text is the same: the integer 7 reads "1:7" and the text 7 reads "3:7". A null
            // has no prefix, which keeps it apart from the text NULL, "3:NULL".
            for (int i = 0; i < sqlite3_column_count(select); ++i)
                values << (sqlite3_column_type(select, i) == SQLITE_NULL
                               ? QStringLiteral("NULL")
                               : QString::number(sqlite3_column_type(select, i)) + QLatin1Char(':')
                                     + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(select, i))));
            rows << values.join(QLatin1Char('|'));
        }
        sqlite3_finalize(select);
    }
    sqlite3_close(db);
    return rows;
}

QString dataFile(const QString& name)
{
    return test::dataPath(QStringLiteral("Migration/") + name);
}

// Hashes the whole content, so a change to any byte of the store file between two calls shows up
// as a different digest.
QByteArray digest(const QString& path)
{
    return QCryptographicHash::hash(test::readFile(path), QCryptographicHash::Sha256);
}
} // namespace

// Gives each test its own temporary folder with a saved version 1 store at oldPath, while newPath
// is only a name until a migration writes there. The members filled here are what the tests
// compare the migrated store with.
class MigrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These strings must match the "policy" values in the mapping models. An unregistered name
        // isn't noticed when a mapping model loads, only when the migration runs.
        EntityMigrationPolicy::registerPolicy<TestItemPolicy>(QStringLiteral("TestItemPolicy"));
        EntityMigrationPolicy::registerPolicy<TestFolderPolicy>(QStringLiteral("TestFolderPolicy"));
        EntityMigrationPolicy::registerPolicy<PlainPolicy>(QStringLiteral("PlainPolicy"));
        // A test that ended with the switch on would otherwise make the next one fail.
        TestItemPolicy::fail = false;
        v1 = ManagedObjectModel::modelFromFile(dataFile(QStringLiteral("Library.json")));
        v2 = ManagedObjectModel::modelFromFile(dataFile(QStringLiteral("Library 2.json")));
        ASSERT_TRUE(v1 && v2);
        folder = test::makeTemporaryFolder();
        oldPath = folder + QStringLiteral("/Library.cvlibrary.old");
        newPath = folder + QStringLiteral("/Library.cvlibrary");

        // The coordinator and the context are locals of SetUp, so the tests hash and migrate the
        // file after both have gone. The context is declared later and so is destroyed before the
        // coordinator variable.
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(v1);
        PersistentStore* store = coordinator->addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, oldPath, {});
        ASSERT_TRUE(store);
        uuid = store->identifier();
        ManagedObjectContext context(coordinator);
        // Inserts an object and sets its plain values by key. Nothing reaches the file until the
        // save below, and links between objects are set separately once both ends exist.
        auto make = [&](const QString& entity, const QVariantMap& values) {
            ManagedObject* object = context.insertNewObjectForEntityForName(entity);
            for (auto it = values.constBegin(); it != values.constEnd(); ++it)
                object->setValueForKey(it.value(), it.key());
            return object;
        };
        // A few objects first, so keys differ between tables.
        make(QStringLiteral("Tag"), {{QStringLiteral("name"), QStringLiteral("spare")}});
        ManagedObject* inbox = make(QStringLiteral("Folder"), {{QStringLiteral("name"), QStringLiteral("Inbox")}, {QStringLiteral("identifier"), QStringLiteral("F-1")}});
        ManagedObject* red = make(QStringLiteral("Tag"), {{QStringLiteral("name"), QStringLiteral("red")}});
        ManagedObject* page = make(QStringLiteral("Item"), {{QStringLiteral("title"), QStringLiteral("page.html")}, {QStringLiteral("identifier"), QStringLiteral("I-1")}});
        ManagedObject* doc = make(QStringLiteral("Item"), {{QStringLiteral("title"), QStringLiteral("doc.pdf")}, {QStringLiteral("identifier"), QStringLiteral("I-2")}});
        // The only object with an explicit itemType. The value 1 is what TestFolderPolicy looks
        // for; page and doc are left with whatever the model gives them.
        ManagedObject* note = make(QStringLiteral("Note"), {{QStringLiteral("title"), QStringLiteral("a note")}, {QStringLiteral("itemType"), 1}, {QStringLiteral("text"), QStringLiteral("hello")}});
        // Inbox ends up with page and note, and doc lies in no folder. The tag red gets page and
        // doc. The tests rely on this: one item of Inbox comes back through the policy, and red
        // still has two items.
        page->setValueForKey(fromObject(inbox), QStringLiteral("folder"));
        note->setValueForKey(fromObject(inbox), QStringLiteral("folder"));
        page->addObject(red, QStringLiteral("tags"));
        doc->addObject(red, QStringLiteral("tags"));
        // Set before the save, which is the last write to the source, so the metadata is part of
        // the file that the tests hash and migrate.
        coordinator->setMetadata({{QStringLiteral("LibraryVersion"), 220}, {QStringLiteral("Selected Items"), QVariantList{QStringLiteral("x")}}}, store);
        ASSERT_TRUE(context.save());
        for (ManagedObject* object : {inbox, red, page, doc, note})
            uris << object->objectID().URIRepresentation();
    }

    // Runs one migration from oldPath with a manager of its own. An empty destination means
    // newPath, and a null progress or copiedRows means that the caller doesn't want that answer.
    bool migrate(const MappingModel& mapping, Error* error, QList<double>* progress = nullptr, bool* copiedRows = nullptr,
                 const QString& destination = {})
    {
        MigrationManager manager(v1, v2);
        // Its destructor runs after the return value has been worked out, so the manager is asked
        // how it copied once the migration has ended, whether it succeeded or failed. It must be
        // declared after the manager, which is then still alive when the destructor reads it.
        struct Report {
            MigrationManager& manager;
            bool* copied;
            ~Report()
            {
                if (copied)
                    *copied = manager.copiedRowsAsTheyAre();
            }
        } report{manager, copiedRows};
        // Declared after the manager it observes, so it is destroyed first. Without a progress
        // list no observer is set up at all.
        std::unique_ptr<FunctionObserver> observer;
        if (progress)
            observer = std::make_unique<FunctionObserver>(&manager, QStringLiteral("migrationProgress"), ObservingOption::New,
                                                          [&](const QString&, Object*, const KeyValueChange& change) {
                                                              progress->append(change.newValue.toDouble());
                                                          });
        return manager.migrateStore(oldPath, PersistentStoreCoordinator::SQLiteStoreType, {}, mapping,
                                    destination.isEmpty() ? newPath : destination,
                                    PersistentStoreCoordinator::SQLiteStoreType, {}, error);
    }

    std::shared_ptr<const ManagedObjectModel> v1;
    std::shared_ptr<const ManagedObjectModel> v2;
    QString folder;
    QString oldPath;
    QString newPath;
    // The identifier of the source store. The migrated store must carry the same one, since the
    // recorded URIs are looked up again in the new store.
    QString uuid;
    // Taken after the save, in the order inbox, red, page, doc, note. The tests index by position,
    // so uris[2] and objects[2] are page; a new object belongs at the end.
    QList<QUrl> uris;
};

// Uses the mapping model found in the test data, with its custom policies, and follows the
// recorded URIs into the new store.
TEST_F(MigrationTest, TwoVersionsWithCustomPoliciesKeepUrisAndMetadata)
{
    auto mapping = MappingModel::findMappingModel(test::dataPath(QStringLiteral("Migration")), *v1, *v2);
    ASSERT_TRUE(mapping);
    // The search has a direction: the folder holds a mapping from the old model to the new one,
    // and swapping the two finds nothing.
    EXPECT_FALSE(MappingModel::findMappingModel(test::dataPath(QStringLiteral("Migration")), *v2, *v1));
    const QByteArray before = digest(oldPath);
    Error error;
    QList<double> progress;
    ASSERT_TRUE(migrate(*mapping, &error, &progress)) << error.description().toStdString() << " "
                                                      << error.localizedFailureReason().toStdString();
    EXPECT_EQ(digest(oldPath), before) << "the source is only read";
    ASSERT_FALSE(progress.isEmpty());
    // Allows equal neighbours, so progress may repeat a value but never go back.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);

    // The new file no longer fits the old model. No options are passed, so nothing asks for an
    // automatic migration and the open has to be refused.
    EXPECT_FALSE(PersistentStoreCoordinator(v1).addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, newPath, {}));
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(v2);
    PersistentStore* store = coordinator->addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, newPath, {}, &error);
    ASSERT_TRUE(store) << error.description().toStdString();
    EXPECT_EQ(store->identifier(), uuid);
    const QVariantMap metadata = coordinator->metadataForPersistentStore(store);
    EXPECT_EQ(metadata.value(QStringLiteral("LibraryVersion")).toInt(), 220);
    EXPECT_TRUE(metadata.contains(QStringLiteral("Selected Items")));

    ManagedObjectContext context(coordinator);
    QList<ManagedObject*> objects;
    for (const QUrl& uri : uris) {
        // Goes the whole way round: a URI recorded from the old store becomes an object ID in the
        // new one, the ID fetches an object, and that object must give the same URI again.
        const ManagedObjectID id = coordinator->managedObjectIDForURIRepresentation(uri);
        ASSERT_FALSE(id.isNull()) << uri.toString().toStdString();
        ManagedObject* object = context.existingObjectWithID(id);
        ASSERT_TRUE(object) << uri.toString().toStdString();
        EXPECT_EQ(object->objectID().URIRepresentation(), uri);
        objects << object;
    }
    ManagedObject* inbox = objects[0];
    ManagedObject* red = objects[1];
    ManagedObject* page = objects[2];
    ManagedObject* doc = objects[3];
    ManagedObject* note = objects[4];
    EXPECT_EQ(inbox->valueForKey(QStringLiteral("linkIdentifier")).toString(), QStringLiteral("F-1"));
    // SetUp gave page a title but no name, so this value was carried over from the title by the
    // mapping. The plain copy in the next test leaves name empty.
    EXPECT_EQ(page->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("page.html"));
    EXPECT_EQ(page->valueForKey(QStringLiteral("linkIdentifier")).toString(), QStringLiteral("I-1"));
    // page has 7 because its title ends in .html, which TestItemPolicy handles; doc goes through
    // with 2.
    EXPECT_EQ(page->valueForKey(QStringLiteral("itemType")).toInt(), 7);
    EXPECT_EQ(doc->valueForKey(QStringLiteral("itemType")).toInt(), 2);
    EXPECT_EQ(note->className(), QStringLiteral("Note"));
    EXPECT_EQ(note->valueForKey(QStringLiteral("text")).toString(), QStringLiteral("hello"));
    EXPECT_EQ(note->valueForKey(QStringLiteral("linkIdentifier")).toString(), QStringLiteral("note"));
    // The folder's items mapping is switched off; its policy puts back only the notes.
    EXPECT_EQ(inbox->objectsForKey(QStringLiteral("items")), QList<ManagedObject*>{note});
    // page was in Inbox too, but its source type isn't 1, so TestFolderPolicy didn't put it back
    // and its side of the link is empty as well.
    EXPECT_EQ(page->objectForKey(QStringLiteral("folder")), nullptr);
    EXPECT_EQ(red->objectsForKey(QStringLiteral("items")).size(), 2);
    // The two are "spare", made first in SetUp, and "red".
    EXPECT_EQ(context.countForFetchRequest(FetchRequest(QStringLiteral("Tag"))), 2);

    // New objects get keys after the kept ones.
    ManagedObject* added = context.insertNewObjectForEntityForName(QStringLiteral("Item"));
    // The keys are compared only after this save, when the new object has been stored beside the
    // migrated ones.
    ASSERT_TRUE(context.save(&error)) << error.description().toStdString();
    for (ManagedObject* object : {page, doc, note})
        EXPECT_NE(added->objectID(), object->objectID());
}

// A step whose mappings all copy their entity (the usual model step) copies the rows table by table,
// with the same result as object by object; any mapping that changes values keeps the object way.
TEST_F(MigrationTest, PlainCopiesCopyRowsInBulkWithTheResultOfObjectByObject)
{
    // Writes the same four mappings with or without a policy. An empty policy leaves the key out;
    // with PlainPolicy the first entry reads { "name": "FolderToFolder", "source": "Folder",
    // "destination": "Folder" , "policy": "PlainPolicy" }.
    const auto mappingJson = [](const QString& policy) {
        QString json = QStringLiteral(R"({ "source": "Library", "destination": "Library 2", "entityMappings": [)");
        const QStringList entities{QStringLiteral("Folder"), QStringLiteral("Tag"), QStringLiteral("Item"), QStringLiteral("Note")};
        // The three values go in through one arg() call, so inserted text isn't searched for
        // further place marks. The comma is dropped after the last entity, as JSON allows none
        // before the closing bracket.
        for (const QString& entity : entities)
            json += QStringLiteral(R"({ "name": "%1To%1", "source": "%1", "destination": "%1" %2 }%3)")
                        .arg(entity, policy.isEmpty() ? QString() : QStringLiteral(R"(, "policy": "%1")").arg(policy),
                             entity == entities.last() ? QString() : QStringLiteral(","));
        return (json + QStringLiteral("] }")).toUtf8();
    };
    Error error;
    auto plain = MappingModel::mappingModelFromJson(mappingJson({}), *v1, *v2, &error);
    // PlainPolicy adds nothing to the default copy, so the two models ask for the same result.
    // Naming a policy is the only difference, and it is enough to rule out the bulk copy.
    auto byObjects = MappingModel::mappingModelFromJson(mappingJson(QStringLiteral("PlainPolicy")), *v1, *v2, &error);
    ASSERT_TRUE(plain && byObjects) << error.description().toStdString();

    const QByteArray before = digest(oldPath);
    QList<double> progress;
    // Shared by the three runs below; each one overwrites it when migrate returns.
    bool copiedRows = false;
    ASSERT_TRUE(migrate(*plain, &error, &progress, &copiedRows)) << error.description().toStdString();
    EXPECT_TRUE(copiedRows);
    EXPECT_EQ(digest(oldPath), before) << "the source is only read";
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);
    // A second path keeps both results on disk for the comparison of their rows.
    const QString objectsPath = folder + QStringLiteral("/Objects.cvlibrary");
    ASSERT_TRUE(migrate(*byObjects, &error, nullptr, &copiedRows, objectsPath)) << error.description().toStdString();
    EXPECT_FALSE(copiedRows);

    const QStringList rows = tableRows(newPath);
    // tableRows returns an empty list for a file it can't open, and two empty lists would be
    // equal. Asking for more than 8 rows keeps the comparison from passing on nothing.
    EXPECT_GT(rows.size(), 8);
    EXPECT_EQ(rows, tableRows(objectsPath));

    // Read back through the model: keys, values, to-ones and to-manys as the source had them.
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(v2);
    PersistentStore* store = coordinator->addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, newPath, {}, &error);
    ASSERT_TRUE(store) << error.description().toStdString();
    EXPECT_EQ(store->identifier(), uuid);
    EXPECT_EQ(coordinator->metadataForPersistentStore(store).value(QStringLiteral("LibraryVersion")).toInt(), 220);
    ManagedObjectContext context(coordinator);
    QList<ManagedObject*> objects;
    for (const QUrl& uri : uris) {
        ManagedObject* object = context.existingObjectWithID(coordinator->managedObjectIDForURIRepresentation(uri));
        ASSERT_TRUE(object) << uri.toString().toStdString();
        objects << object;
    }
    EXPECT_EQ(objects[0]->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Inbox"));
    // Compares pointers, which works because both objects come from the same context and it holds
    // one object for each ID.
    EXPECT_EQ(objects[2]->objectForKey(QStringLiteral("folder")), objects[0]);
    EXPECT_EQ(objects[1]->objectsForKey(QStringLiteral("items")).size(), 2);
    EXPECT_TRUE(objects[2]->valueForKey(QStringLiteral("name")).isNull()) << "a new attribute starts empty";
    EXPECT_EQ(objects[3]->valueForKey(QStringLiteral("itemType")).toInt(), 2);
    EXPECT_EQ(objects[4]->className(), QStringLiteral("Note"));
    EXPECT_EQ(objects[4]->valueForKey(QStringLiteral("text")).toString(), QStringLiteral("hello"));
    ManagedObject* added = context.insertNewObjectForEntityForName(QStringLiteral("Tag"));
    ASSERT_TRUE(context.save(&error)) << error.description().toStdString();
    EXPECT_FALSE(uris.contains(added->objectID().URIRepresentation())) << "new keys come after the copied ones";

    // A mapping that leaves an entity out is no plain copy: its rows go, and what named them names nothing.
    QFile::remove(newPath);
    auto withoutNotes = MappingModel::mappingModelFromJson(
        QByteArrayLiteral(R"({ "source": "Library", "destination": "Library 2", "entityMappings": [
            { "name": "FolderToFolder", "source": "Folder", "destination": "Folder" },
            { "name": "TagToTag", "source": "Tag", "destination": "Tag" },
            { "name": "ItemToItem", "source": "Item", "destination": "Item" } ] })"),
        *v1, *v2, &error);
    ASSERT_TRUE(withoutNotes);
    ASSERT_TRUE(migrate(*withoutNotes, &error, nullptr, &copiedRows)) << error.description().toStdString();
    EXPECT_FALSE(copiedRows);
}

// Runs the migration with one broken mapping after another and checks each time for the exact
// message, an unchanged source and no file at the destination.
TEST_F(MigrationTest, FailuresLeaveTheSourceAndNoDestination)
{
    const QByteArray before = digest(oldPath);
    // The place mark is left open for the relationship's name. With 'tags' the expression asks the
    // manager for the destinations that belong to the source's tags; the rows below vary just this
    // argument.
    const QString function = QStringLiteral("FUNCTION($manager, 'destinationInstancesForSourceRelationshipNamed:sourceInstances:', %1, $source.tags)");
    // The rows are a name the source entity lacks, an empty name, one name used by two properties,
    // and a policy that fails. In the third row a single arg() fills both place marks, so "folder"
    // and "tags" each ask for the source relationship tags and the manager can't tell which one is
    // meant.
    const struct {
        QString relationships;
        QString message;
        bool policyFails;
    } rows[] = {
        {QStringLiteral(R"({"tags": "%1"})").arg(function.arg(QStringLiteral("'nope'"))),
         QStringLiteral("Can't find relationship for name (nope) for entity (Item) in source model."), false},
        {QStringLiteral(R"({"tags": "%1"})").arg(function.arg(QStringLiteral("''"))),
         QStringLiteral("Property mapping in ItemToItem missing required source relationship name argument to "
                        "destinationInstancesForSourceRelationshipNamed:sourceInstances:"), false},
        {QStringLiteral(R"({"tags": "%1", "folder": "%1"})").arg(function.arg(QStringLiteral("'tags'"))),
         QStringLiteral("More than one property mapping (folder, tags) in ItemToItem calls destinationInstancesForSourceRelationshipNamed:"
                        "sourceInstances: with the same source relationship name tags, can't determine the correct destination relationship"),
         false},
        {QStringLiteral("{}"), QStringLiteral("Unable to save encrypted data file."), true},
    };
    for (const auto& row : rows) {
        const QByteArray json = QStringLiteral(R"({"source":"Library","destination":"Library 2","entityMappings":[
            {"name":"TagToTag","source":"Tag","destination":"Tag"},
            {"name":"ItemToItem","type":"transform","source":"Item","destination":"Item","policy":"TestItemPolicy","relationships":%1}]})")
                                    .arg(row.relationships)
                                    .toUtf8();
        Error error;
        auto mapping = MappingModel::mappingModelFromJson(json, *v1, *v2, &error);
        // The mapping model loads in every row, even with a relationship that doesn't exist: these
        // mistakes come out only when the migration runs.
        ASSERT_TRUE(mapping) << error.localizedFailureReason().toStdString();
        // Set anew for each row, so the first three fail through their expressions and only the
        // last through the policy.
        TestItemPolicy::fail = row.policyFails;
        EXPECT_FALSE(migrate(*mapping, &error));
        EXPECT_EQ(error.localizedDescription(), row.message);
        // A failed run must not leave a partly written store that a later open could take for a
        // finished one.
        EXPECT_FALSE(QFile::exists(newPath));
        EXPECT_EQ(digest(oldPath), before);
    }
    Error error;
    // An unknown policy name still loads and makes the migration fail, whereas an unknown entity,
    // in the last check, is refused as soon as the JSON is read.
    auto unknown = MappingModel::mappingModelFromJson(
        R"({"entityMappings":[{"name":"X","source":"Item","destination":"Item","policy":"NoSuchPolicy"}]})", *v1, *v2, &error);
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(migrate(*unknown, &error));
    EXPECT_FALSE(QFile::exists(newPath));
    EXPECT_FALSE(MappingModel::mappingModelFromJson(R"({"entityMappings":[{"name":"X","source":"Nope","destination":"Item"}]})", *v1, *v2));
}

// Here the coordinator migrates while opening, and the new store replaces the old one under the
// same path, so the file to watch is the store itself.
TEST_F(MigrationTest, AutomaticMigrationOnOpenNeedsAMappingModelAndLeavesTheStoreOnFailure)
{
    const QString storePath = folder + QStringLiteral("/Auto.cvlibrary");
    ASSERT_TRUE(QFile::copy(oldPath, storePath));
    const QByteArray before = digest(storePath);
    const QVariantMap automatic{{PersistentStoreCoordinator::MigratePersistentStoresAutomaticallyOption, true}};
    // Gives the coordinator back only if the store could be added, and null otherwise, so a caller
    // can test the result as a yes or no.
    auto open = [&](std::shared_ptr<const ManagedObjectModel> model, const QVariantMap& options, Error* error) {
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(std::move(model));
        return coordinator->addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, storePath, options, error)
                   ? coordinator
                   : nullptr;
    };
    // Lists hidden files too and sorts by name, so a temporary or backup file left by a migration
    // would make the list differ from the first one.
    auto folderEntries = [&] { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); };
    const QStringList entries = folderEntries();

    // Not asked for, or no mapping model beside the current model: refused, untouched.
    const QString lonely = test::makeTemporaryFolder();
    ASSERT_TRUE(QFile::copy(dataFile(QStringLiteral("Library 2.json")), lonely + QStringLiteral("/Library 2.json")));
    ASSERT_TRUE(QFile::copy(dataFile(QStringLiteral("Library.json")), lonely + QStringLiteral("/Library.json")));
    auto lonelyModel = ManagedObjectModel::modelFromFile(lonely + QStringLiteral("/Library 2.json"));
    // The first case has a mapping model but no request to migrate, the second a request but no
    // mapping model. Both end with the same error code and the same bytes.
    for (const auto& [model, options] : {std::pair{v2, QVariantMap()}, std::pair{lonelyModel, automatic}}) {
        Error error;
        EXPECT_FALSE(open(model, options, &error));
        EXPECT_EQ(error.code(), StoreError::PersistentStoreIncompatibleVersionHash);
        EXPECT_EQ(digest(storePath), before);
    }

    // A failing migration reports its error and leaves the store and nothing else.
    TestItemPolicy::fail = true;
    // The model's own folder holds a mapping model, so this time the migration starts and is
    // stopped by the policy, whose message has to reach the caller unchanged.
    Error error;
    EXPECT_FALSE(open(v2, automatic, &error));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Unable to save encrypted data file."));
    EXPECT_EQ(digest(storePath), before);
    EXPECT_EQ(folderEntries(), entries);

    TestItemPolicy::fail = false;
    // Opens the very file that the failed attempt left behind, which shows that the attempt can
    // simply be repeated.
    auto coordinator = open(v2, automatic, &error);
    ASSERT_TRUE(coordinator) << error.description().toStdString();
    EXPECT_EQ(coordinator->persistentStores().first()->identifier(), uuid);
    ManagedObjectContext context(coordinator);
    ManagedObject* inbox = context.existingObjectWithID(coordinator->managedObjectIDForURIRepresentation(uris[0]));
    ASSERT_TRUE(inbox) << "object-ID URIs survive the migration";
    EXPECT_EQ(inbox->valueForKey(QStringLiteral("linkIdentifier")).toString(), QStringLiteral("F-1"));
    // The store is removed before the folder is listed, because SQLite may keep side files next to
    // a database that is open.
    EXPECT_TRUE(coordinator->removePersistentStore(coordinator->persistentStores().first()));
    EXPECT_EQ(folderEntries(), entries) << "the migrated store took the old one's place";
    // No options are passed here. The same call was refused at the start of the test, so its
    // success shows that the file on disk is now in the new form.
    EXPECT_TRUE(open(v2, {}, &error)) << "and opens with the current model from now on";
}
