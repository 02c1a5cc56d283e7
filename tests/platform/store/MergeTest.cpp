/*
 * Checks what reaches the SQLite file, and what live objects show, when several contexts or
 * coordinators change the same rows. Most tests follow one path: a first context loads an object
 * and keeps an unsaved edit, a second context saves to the same store, and then the first one
 * saves, merges or refreshes. Results are read back through a new context or a direct SQLite
 * connection, so that they don't come from the memory of the context being tested. The order of
 * load, foreign save and own save is what creates the conflict, so it must be kept when a test is
 * changed.
 */
#include "StoreFixture.h"

#include "platform/core/NotificationCenter.h"
#include "platform/store/SqliteDatabase.h"
#include "platform/store/StoreError.h"

#include <sqlite3.h>

#include <QFile>

#include <thread>

using namespace platform;

// Adds an item with known starting values, a save from another thread and a read of the stored
// values to the fixture. The three helpers pass object IDs rather than object pointers, because an
// object belongs to the context that loaded it.
class MergeTest : public StoreFixture {
protected:
    // The context that inserts the item ends with this method, so callers get just the ID and must
    // load the item in a context of their own. The ID is read after the save, while the object
    // still exists.
    ManagedObjectID makeItem()
    {
        auto context = makeContext();
        ManagedObject* item = insert(*context, QStringLiteral("Item"),
                                     {{QStringLiteral("name"), QStringLiteral("original")},
                                      {QStringLiteral("rating"), 1.0},
                                      {QStringLiteral("comments"), QStringLiteral("none")}});
        EXPECT_TRUE(save(*context));
        return item->objectID();
    }

    // An operation's work: its own context on its own thread, given only the object ID.
    void saveOnThread(const ManagedObjectID& id, const QString& key, const QVariant& value)
    {
        // The lambda captures the arguments by reference, which holds because the thread is joined
        // before the method returns. The join also means that the foreign save is finished when
        // the caller goes on, so the tests have a fixed order in spite of the thread.
        std::thread worker([&] {
            ManagedObjectContext context(coordinator);
            context.setMergePolicy(MergePolicy::MergeByPropertyObjectTrump);
            ManagedObject* object = context.existingObjectWithID(id);
            // In a lambda a failed ASSERT leaves just the lambda: the thread ends, the failure is
            // recorded and the calling test still continues after the join.
            ASSERT_TRUE(object);
            object->setValueForKey(value, key);
            Error error;
            EXPECT_TRUE(context.save(&error)) << error.description().toStdString();
        });
        worker.join();
    }

    // Uses a new context for every call, so the values come from the store and not from objects a
    // test already holds. If the item is missing the map is empty, and lookups then give an empty
    // string or 0.0 instead of failing by themselves.
    QVariantMap stored(const ManagedObjectID& id)
    {
        ManagedObjectContext reader(coordinator);
        ManagedObject* object = reader.existingObjectWithID(id);
        return object ? object->committedValuesForKeys({QStringLiteral("name"), QStringLiteral("rating"), QStringLiteral("comments")})
                      : QVariantMap();
    }
};

// Both sides change the rating and each also changes a property the other leaves alone. With the
// object's side winning, the stored result is the name from main, rating 4.0 over the job's 5.0,
// and the comments from the job.
TEST_F(MergeTest, InMemoryObjectWinsPropertyByProperty)
{
    const ManagedObjectID id = makeItem();
    auto main = makeContext(MergePolicy::MergeByPropertyObjectTrump);
    // The item is loaded and edited before the jobs save, so main works from values that are out
    // of date by the time it saves. Loaded after the jobs, it would start from their values and
    // there would be nothing to merge.
    ManagedObject* item = main->existingObjectWithID(id);
    ASSERT_TRUE(item);
    item->setValueForKey(QStringLiteral("edited in the window"), QStringLiteral("name"));
    item->setValueForKey(4.0, QStringLiteral("rating"));

    saveOnThread(id, QStringLiteral("rating"), 5.0);
    saveOnThread(id, QStringLiteral("comments"), QStringLiteral("from a job"));
    EXPECT_EQ(item->valueForKey(QStringLiteral("comments")).toString(), QStringLiteral("none")) << "not merged before the save";

    ASSERT_TRUE(save(*main));
    const QVariantMap values = stored(id);
    EXPECT_EQ(values.value(QStringLiteral("name")).toString(), QStringLiteral("edited in the window"));
    EXPECT_DOUBLE_EQ(values.value(QStringLiteral("rating")).toDouble(), 4.0) << "the main context's change wins";
    EXPECT_EQ(values.value(QStringLiteral("comments")).toString(), QStringLiteral("from a job")) << "untouched here: the job's value stays";
    EXPECT_EQ(item->valueForKey(QStringLiteral("comments")).toString(), QStringLiteral("from a job")) << "and the object shows it";
    EXPECT_FALSE(item->hasChanges());

    // A later change from the same context saves without a conflict.
    item->setValueForKey(2.0, QStringLiteral("rating"));
    ASSERT_TRUE(save(*main));
    EXPECT_DOUBLE_EQ(stored(id).value(QStringLiteral("rating")).toDouble(), 2.0);
}

// The three blocks use one item in turn, so each starts from what the previous one left. After the
// first the store holds rating 5.0 and the original name; after the second, rating 6.0 and the
// comments "cache"; the third must still find the original name.
TEST_F(MergeTest, OtherPolicies)
{
    const ManagedObjectID id = makeItem();
    {
        auto main = makeContext(MergePolicy::Error);
        ManagedObject* item = main->existingObjectWithID(id);
        item->setValueForKey(QStringLiteral("mine"), QStringLiteral("name"));
        // The job changes the rating while main changed the name. No property overlaps, yet the
        // save must fail: under this policy a conflict is a matter of the whole object, not of
        // single properties.
        saveOnThread(id, QStringLiteral("rating"), 5.0);
        Error error;
        EXPECT_FALSE(main->save(&error));
        EXPECT_EQ(error.code(), StoreError::ManagedObjectMerge);
        EXPECT_EQ(stored(id).value(QStringLiteral("name")).toString(), QStringLiteral("original"));
        EXPECT_TRUE(item->hasChanges()) << "a failed save keeps the changes";
    }
    {
        // The store wins where both changed a property; the rest of this context's changes are written.
        auto cache = makeContext(MergePolicy::MergeByPropertyStoreTrump);
        ManagedObject* item = cache->existingObjectWithID(id);
        item->setValueForKey(3.0, QStringLiteral("rating"));
        item->setValueForKey(QStringLiteral("cache"), QStringLiteral("comments"));
        saveOnThread(id, QStringLiteral("rating"), 6.0);
        // Main's counterpart here changed rating and comments, the job just the rating. So 3.0
        // gives way to the job's 6.0, while "cache" is written, and the object in memory must then
        // show 6.0 too.
        ASSERT_TRUE(save(*cache));
        const QVariantMap values = stored(id);
        EXPECT_DOUBLE_EQ(values.value(QStringLiteral("rating")).toDouble(), 6.0);
        EXPECT_EQ(values.value(QStringLiteral("comments")).toString(), QStringLiteral("cache"));
        EXPECT_DOUBLE_EQ(item->valueForKey(QStringLiteral("rating")).toDouble(), 6.0);
    }
    {
        auto main = makeContext(MergePolicy::Rollback);
        ManagedObject* item = main->existingObjectWithID(id);
        item->setValueForKey(QStringLiteral("dropped"), QStringLiteral("name"));
        saveOnThread(id, QStringLiteral("comments"), QStringLiteral("kept"));
        // Rollback reports success although the edit is lost: the conflicting object gives up its
        // own change and goes back to the stored values. A true result from save is therefore no
        // proof that the edit was written, which is why the name is checked in the store and in
        // the object.
        ASSERT_TRUE(save(*main));
        EXPECT_EQ(stored(id).value(QStringLiteral("name")).toString(), QStringLiteral("original"));
        EXPECT_EQ(item->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("original"));
    }
}

// Four threads update the same 50 items at once, two through the fixture's coordinator and two
// through a second one on the same file. It covers both locking inside one coordinator and waiting
// between two connections; a save that gave up on a busy file would lower the count.
TEST_F(MergeTest, ContextsOnThreadsShareOneCoordinatorAndAFileWithAnother)
{
    auto main = makeContext();
    QList<ManagedObjectID> ids;
    for (int i = 0; i < 50; ++i)
        ids << insert(*main, QStringLiteral("Item"), {{QStringLiteral("name"), QString::number(i)}})->objectID();
    ASSERT_TRUE(save(*main));
    // The IDs are collected again once the save is done, so the workers get the IDs the objects
    // have after it and not those they had while unsaved.
    ids.clear();
    for (ManagedObject* object : main->registeredObjects())
        ids << object->objectID();

    auto second = openCoordinator(); // e.g. the thumbnail cache's second coordinator on one file
    std::vector<std::thread> workers;
    std::atomic<int> saved{0};
    for (int t = 0; t < 4; ++t) {
        // The loop variable is captured by value because it changes while the threads run. The
        // rest is shared by reference: the ID list is no longer modified at this point, and the
        // counter is atomic because several workers may raise it together.
        workers.emplace_back([&, t] {
            // Odd workers (1 and 3) use the second coordinator, even ones (0 and 2) the first. The
            // IDs come from the first, so finding 50 objects in the odd workers also shows that
            // the predicate matches IDs across coordinators on one file.
            ManagedObjectContext context(t % 2 ? second : coordinator);
            context.setMergePolicy(MergePolicy::MergeByPropertyObjectTrump);
            FetchRequest request(QStringLiteral("Item"), Predicate::predicateWithFormat(QStringLiteral("self IN %@"), {QVariant::fromValue(QVariantList())}));
            QVariantList wanted;
            for (const ManagedObjectID& id : ids)
                wanted << QVariant::fromValue(id);
            request.setPredicate(Predicate::predicateWithFormat(QStringLiteral("self IN %@"), {QVariant(wanted)}));
            const QList<ManagedObject*> objects = context.executeFetchRequest(request);
            EXPECT_EQ(objects.size(), 50);
            // No worker changes the rating, so they all compute the same size for an item. The
            // final values therefore don't depend on which thread saves last; the test is about
            // the saves succeeding.
            for (ManagedObject* object : objects)
                object->setValueForKey(object->valueForKey(QStringLiteral("rating")).toDouble() + 1, QStringLiteral("size"));
            if (context.save())
                ++saved;
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(saved.load(), 4);
}

// Shows that a context can take in another one's save before its own, instead of meeting it as a
// conflict. One notification carries an update, a relationship change, a delete and an insert, and
// main has an unsaved name that must survive them.
TEST_F(MergeTest, MergingAnotherContextsSaveKeepsLocalChanges)
{
    const ManagedObjectID id = makeItem();
    ManagedObjectID doomedId;
    ManagedObjectID tagId;
    {
        auto setup = makeContext();
        ManagedObject* doomed = insert(*setup, QStringLiteral("Item"), {{QStringLiteral("name"), QStringLiteral("doomed")}});
        ManagedObject* tag = insert(*setup, QStringLiteral("Tag"), {{QStringLiteral("name"), QStringLiteral("red")}});
        ASSERT_TRUE(save(*setup));
        doomedId = doomed->objectID();
        tagId = tag->objectID();
    }
    auto main = makeContext(MergePolicy::Error);
    ManagedObject* item = main->existingObjectWithID(id);
    ManagedObject* doomed = main->existingObjectWithID(doomedId);
    ASSERT_TRUE(item && doomed);
    // Reads the tags before the job changes them, so the later check is made on a relationship
    // main has already seen as empty.
    EXPECT_TRUE(item->objectsForKey(QStringLiteral("tags")).isEmpty());
    item->setValueForKey(QStringLiteral("edited here"), QStringLiteral("name"));

    // A job changes the item and its tags, deletes another item and adds one, on its own thread.
    std::unique_ptr<ManagedObjectContext> job;
    Notification saved;
    // Just the address is used, as the observer's identity when adding and removing it; the value
    // has no meaning.
    int marker = 0;
    std::thread worker([&] {
        job = std::make_unique<ManagedObjectContext>(coordinator);
        // Passing the job as sender keeps saves of other contexts out. The callback copies the
        // notification into a local of the test, so the observer has to be removed before that
        // local goes away, and the copy is read after the join.
        NotificationCenter::defaultCenter().addObserver(&marker, ManagedObjectContext::DidSaveNotification, job.get(),
                                                        [&](const Notification& notification) { saved = notification; });
        ManagedObject* theirs = job->existingObjectWithID(id);
        theirs->setValueForKey(5.0, QStringLiteral("rating"));
        theirs->addObject(job->existingObjectWithID(tagId), QStringLiteral("tags"));
        job->deleteObject(job->existingObjectWithID(doomedId));
        insert(*job, QStringLiteral("Item"), {{QStringLiteral("name"), QStringLiteral("new")}});
        Error error;
        EXPECT_TRUE(job->save(&error)) << error.description().toStdString();
        NotificationCenter::defaultCenter().removeObserver(&marker);
    });
    worker.join();
    ASSERT_EQ(saved.name, ManagedObjectContext::DidSaveNotification);

    main->mergeChangesFromContextDidSaveNotification(saved);
    EXPECT_DOUBLE_EQ(item->valueForKey(QStringLiteral("rating")).toDouble(), 5.0) << "their change is in";
    EXPECT_EQ(item->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("edited here")) << "ours is kept";
    EXPECT_EQ(names(item->objectsForKey(QStringLiteral("tags"))), QStringList{QStringLiteral("red")});
    EXPECT_EQ(doomed->managedObjectContext(), nullptr) << "their delete is in";
    EXPECT_EQ(main->objectRegisteredForID(doomedId), nullptr);
    // The fetch runs before main saves, so it has to combine both sides: the item under its
    // unsaved name, the job's new item, and no trace of the deleted one.
    EXPECT_EQ(names(main->executeFetchRequest(FetchRequest(QStringLiteral("Item")))),
              (QStringList{QStringLiteral("edited here"), QStringLiteral("new")}));
    // Merged, the save is no conflict even under the strictest policy.
    ASSERT_TRUE(save(*main));
    job.reset();
    const QVariantMap values = stored(id);
    EXPECT_EQ(values.value(QStringLiteral("name")).toString(), QStringLiteral("edited here"));
    EXPECT_DOUBLE_EQ(values.value(QStringLiteral("rating")).toDouble(), 5.0);
}

// Runs three coordinators on one file: the fixture's, a read-only one and a second writable one.
// The steps build on each other, since the name "renamed" written early on is what the refused
// write at the end must leave in place.
TEST_F(MergeTest, CoordinatorsOnOneFileSeeEachOthersSavesAndAReadOnlyOneCannotWrite)
{
    const ManagedObjectID id = makeItem();
    const QVariantMap normal{{QStringLiteral("synchronous"), QStringLiteral("NORMAL")}};
    auto reader = openCoordinator({{PersistentStoreCoordinator::ReadOnlyOption, true}, // a search's own connection
                                   {PersistentStoreCoordinator::SQLitePragmasOption, normal}});
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader->persistentStores().first()->isReadOnly());
    auto search = std::make_unique<ManagedObjectContext>(reader);
    // An ID from one coordinator is translated through its URI before the other one uses it.
    const ManagedObjectID seenId = reader->managedObjectIDForURIRepresentation(id.URIRepresentation());
    ASSERT_FALSE(seenId.isNull()) << "one file, one store UUID: URIs name the same objects";
    ASSERT_TRUE(search->existingObjectWithID(seenId));

    // The writer saves while the reader is open; the reader's next fetch after a reset sees it.
    auto main = makeContext();
    main->existingObjectWithID(id)->setValueForKey(QStringLiteral("renamed"), QStringLiteral("name"));
    insert(*main, QStringLiteral("Item"), {{QStringLiteral("name"), QStringLiteral("added")}});
    ASSERT_TRUE(save(*main));
    // The reset drops the objects the context had registered, so the fetch that follows takes its
    // values from the file and not from what was loaded before the writer's save.
    search->reset();
    EXPECT_EQ(names(search->executeFetchRequest(FetchRequest(QStringLiteral("Item")))),
              (QStringList{QStringLiteral("added"), QStringLiteral("renamed")}));

    // A second writable coordinator (the thumbnail cache's writer) saves; the first one's contexts see it.
    auto writer = openCoordinator({{PersistentStoreCoordinator::SQLitePragmasOption, normal},
                                   {PersistentStoreCoordinator::MigratePersistentStoresAutomaticallyOption, true}});
    ASSERT_TRUE(writer);
    {
        ManagedObjectContext other(writer);
        other.setMergePolicy(MergePolicy::MergeByPropertyStoreTrump);
        other.existingObjectWithID(writer->managedObjectIDForURIRepresentation(id.URIRepresentation()))
            ->setValueForKey(QStringLiteral("from the writer"), QStringLiteral("comments"));
        other.processPendingChanges();
        // The save runs on the thread that already holds the lock, so it must be able to work
        // inside it; a lock that can't be taken again by its owner would hang here if the save
        // took it too.
        writer->lock(); // a caller holding the coordinator around its save
        EXPECT_TRUE(save(other));
        writer->unlock();
    }
    ManagedObject* item = main->objectRegisteredForID(id);
    main->refreshObject(item, true);
    EXPECT_EQ(item->valueForKey(QStringLiteral("comments")).toString(), QStringLiteral("from the writer"));
    search->reset();
    EXPECT_EQ(search->existingObjectWithID(seenId)->valueForKey(QStringLiteral("comments")).toString(), QStringLiteral("from the writer"));

    // Metadata set on the open store is written by the next save, with nothing else to save, and a reader
    // of the file beside the open coordinators sees it.
    PersistentStore* store = coordinator->persistentStores().first();
    // Starts from the current metadata and adds one key, so the map handed back still contains the
    // entries that were there.
    QVariantMap metadata = coordinator->metadataForPersistentStore(store);
    metadata.insert(QStringLiteral("CViSyncEnabled"), true);
    coordinator->setMetadata(metadata, store);
    // Metadata belongs to the store and doesn't count as a change of the context. The save must
    // therefore not return early just because the context has nothing to write.
    EXPECT_FALSE(main->hasChanges());
    ASSERT_TRUE(save(*main));
    Error metadataError;
    EXPECT_TRUE(PersistentStoreCoordinator::metadataForPersistentStoreOfType(PersistentStoreCoordinator::SQLiteStoreType, path, &metadataError)
                    .value(QStringLiteral("CViSyncEnabled")).toBool()) << metadataError.description().toStdString();

    // The read-only side refuses to write and the file keeps what it had.
    ManagedObject* seen = search->existingObjectWithID(seenId);
    // Editing the object in memory is allowed even on a read-only store; the refusal comes at the
    // save, with an error set.
    seen->setValueForKey(QStringLiteral("not written"), QStringLiteral("name"));
    Error error;
    EXPECT_FALSE(search->save(&error));
    EXPECT_FALSE(error.isNull());
    EXPECT_EQ(stored(id).value(QStringLiteral("name")).toString(), QStringLiteral("renamed"));

    // Once every connection is closed the store is one file again.
    search.reset();
    main.reset();
    reader.reset();
    writer.reset();
    coordinator.reset();
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-shm")));
}

// Refreshes a group that has unsaved membership changes after an import saved others. Stored are
// "old" and "local"; main removes "old" and adds "unsaved"; the import adds "new 1" and "new 2".
// The merged set is the stored one with main's removal and addition applied again, which leaves
// four members.
TEST_F(MergeTest, RefreshingAfterAnotherContextSavedBringsInItsRelationshipChanges)
{
    // The library refresh after an import: the main context holds the group with an unsaved rename.
    auto main = makeContext();
    ManagedObject* group = insert(*main, QStringLiteral("ItemGroup"), {{QStringLiteral("name"), QStringLiteral("Library")}});
    insert(*main, QStringLiteral("Item"), {{QStringLiteral("name"), QStringLiteral("old")}})->addObject(group, QStringLiteral("groups"));
    ASSERT_TRUE(save(*main));
    ASSERT_EQ(group->objectsForKey(QStringLiteral("items")).size(), 1);
    const ManagedObjectID groupId = group->objectID();
    insert(*main, QStringLiteral("Item"), {{QStringLiteral("name"), QStringLiteral("local")}})->addObject(group, QStringLiteral("groups"));
    ASSERT_TRUE(save(*main));
    // Unsaved: one member added, one removed.
    ManagedObject* old = nullptr;
    for (ManagedObject* item : group->objectsForKey(QStringLiteral("items")))
        old = item->valueForKey(QStringLiteral("name")) == QStringLiteral("old") ? item : old;
    ASSERT_TRUE(old);
    // One change is made from the group's side and the next from the item's side, so the refresh
    // has to keep pending changes whichever end they were made from.
    group->removeObject(old, QStringLiteral("items"));
    insert(*main, QStringLiteral("Item"), {{QStringLiteral("name"), QStringLiteral("unsaved")}})->addObject(group, QStringLiteral("groups"));

    std::thread import([&] {
        ManagedObjectContext context(coordinator);
        context.setMergePolicy(MergePolicy::MergeByPropertyObjectTrump);
        ManagedObject* threaded = context.existingObjectWithID(groupId);
        ASSERT_TRUE(threaded);
        for (const char* name : {"new 1", "new 2"})
            insert(context, QStringLiteral("Item"), {{QStringLiteral("name"), QString::fromLatin1(name)}})->addObject(threaded, QStringLiteral("groups"));
        threaded->setValueForKey(QStringLiteral("imported"), QStringLiteral("name"));
        EXPECT_TRUE(save(context));
    });
    import.join();

    // The import stored "imported" as the name, so this edit competes with it. The merging refresh
    // takes the new stored values as the base and puts "mine" back on top, and the save after it
    // writes "mine".
    group->setValueForKey(QStringLiteral("mine"), QStringLiteral("name"));
    main->refreshObject(group, true);
    const QStringList merged{QStringLiteral("local"), QStringLiteral("new 1"), QStringLiteral("new 2"), QStringLiteral("unsaved")};
    EXPECT_EQ(names(group->objectsForKey(QStringLiteral("items"))), merged) << "stored members with the unsaved ones on top";
    EXPECT_EQ(group->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("mine")) << "the unsaved change stays";
    ASSERT_TRUE(save(*main));
    EXPECT_EQ(names(group->objectsForKey(QStringLiteral("items"))), merged);
    {
        ManagedObjectContext reader(coordinator);
        EXPECT_EQ(names(reader.existingObjectWithID(groupId)->objectsForKey(QStringLiteral("items"))), merged)
            << "the save wrote only this context's additions and removals";
    }

    // Without merging the object drops its own change and reads everything again.
    group->setValueForKey(QStringLiteral("dropped"), QStringLiteral("name"));
    // The name falls back to "mine", the value saved above, and the four members are read from the
    // store.
    main->refreshObject(group, false);
    EXPECT_FALSE(main->hasChanges());
    EXPECT_EQ(group->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("mine"));
    EXPECT_EQ(group->objectsForKey(QStringLiteral("items")).size(), 4);
}

// A join row must not point at a group or item that no longer exists. One context deletes one end
// of a pair while another, which loaded both earlier, tries to link them.
TEST_F(MergeTest, AJoinRowIsNotAddedForAnObjectAnotherContextDeleted)
{
    const RelationshipDescription* items = model->entityNamed(QStringLiteral("ItemGroup"))->relationshipNamed(QStringLiteral("items"));
    ASSERT_TRUE(items);
    const QString joinTable = coordinator->schema().storageFor(items).table;
    ASSERT_FALSE(joinTable.isEmpty());
    // Opens its own read-only connection, so it counts rows that are committed in the file. On
    // failure it returns -1, which can't be mistaken for the expected 0.
    auto joinRows = [&] {
        SqliteDatabase db;
        EXPECT_TRUE(db.open(path, SqliteDatabase::OpenMode::ReadOnly));
        SqliteStatement count = db.prepare(QStringLiteral("SELECT COUNT(*) FROM ") + SqlSchema::quote(joinTable));
        return count.step() == SQLITE_ROW ? count.int64(0) : -1;
    };

    // Which object goes, and from which side the other context adds the pair.
    const struct {
        const char* name;
        bool deleteGroup;
        bool addFromItemSide;
    } cases[] = {
        {"item deleted, added to the group's items", false, false},
        {"item deleted, group added to the item's groups", false, true},
        {"group deleted, added to the group's items", true, false},
    };
    // Every round inserts a new pair, but the file stays the same, so the count of 0 covers the
    // rows of earlier rounds as well.
    for (const auto& row : cases) {
        auto setUp = makeContext();
        ManagedObject* group = insert(*setUp, QStringLiteral("ItemGroup"), {{QStringLiteral("name"), QStringLiteral("g")}});
        ManagedObject* item = insert(*setUp, QStringLiteral("Item"), {{QStringLiteral("name"), QStringLiteral("i")}});
        ASSERT_TRUE(save(*setUp));

        auto deleting = makeContext();
        auto adding = makeContext();
        ManagedObject* addingGroup = adding->existingObjectWithID(group->objectID());
        ManagedObject* addingItem = adding->existingObjectWithID(item->objectID());
        ASSERT_TRUE(addingGroup && addingItem) << row.name;
        // Both ends of the relationship are read before the delete, so the adding context goes by
        // a state in which the two objects still exist.
        addingGroup->objectsForKey(QStringLiteral("items"));
        addingItem->objectsForKey(QStringLiteral("groups"));

        deleting->deleteObject(deleting->existingObjectWithID(row.deleteGroup ? group->objectID() : item->objectID()));
        ASSERT_TRUE(save(*deleting)) << row.name;
        if (row.addFromItemSide)
            addingItem->addObject(addingGroup, QStringLiteral("groups"));
        else
            addingGroup->addObject(addingItem, QStringLiteral("items"));
        Error error;
        // The result is deliberately left open: whether the save reports a conflict or succeeds,
        // the join table must stay empty.
        adding->save(&error);
        EXPECT_EQ(joinRows(), 0) << row.name;
    }
}

// Compares the join table with the expected members after a bulk add, a partial removal and an add
// that meets foreign deletes. It also checks the version column, which must move for a changed
// attribute but not for a changed membership.
TEST_F(MergeTest, MembershipChangesWriteEveryJoinRowAndLeaveTheObjectsVersions)
{
    const RelationshipDescription* items = model->entityNamed(QStringLiteral("ItemGroup"))->relationshipNamed(QStringLiteral("items"));
    ASSERT_TRUE(items);
    const QString joinTable = SqlSchema::quote(coordinator->schema().storageFor(items).table);
    const QString itemTable = SqlSchema::quote(coordinator->schema().tableForEntity(model->entityNamed(QStringLiteral("Item"))));
    // Returns the first column of every row as integers, through a new connection for each call,
    // so it sees what was committed up to then.
    auto query = [&](const QString& sql) {
        SqliteDatabase db;
        EXPECT_TRUE(db.open(path, SqliteDatabase::OpenMode::ReadOnly));
        SqliteStatement statement = db.prepare(sql);
        QList<qint64> values;
        while (statement.step() == SQLITE_ROW)
            values << statement.int64(0);
        return values;
    };
    auto members = [&] { return query(QStringLiteral("SELECT Z_SRC FROM %1 ORDER BY Z_SRC").arg(joinTable)); };
    // Sorted by primary key to line up with the ORDER BY in the member query, so the two lists can
    // be compared directly. It is used after the items have been saved, when they have their row
    // keys.
    auto keys = [](const QList<ManagedObject*>& objects) {
        QList<qint64> result;
        for (ManagedObject* object : objects)
            result << object->objectID().primaryKey();
        std::sort(result.begin(), result.end());
        return result;
    };

    // More rows than one statement writes, and a remainder of each smaller size.
    constexpr int Count = 437;
    auto main = makeContext();
    ManagedObject* group = insert(*main, QStringLiteral("ItemGroup"), {{QStringLiteral("name"), QStringLiteral("g")}});
    QList<ManagedObject*> all;
    for (int i = 0; i < Count; ++i)
        all << insert(*main, QStringLiteral("Item"), {{QStringLiteral("name"), QString::number(i)}});
    ASSERT_TRUE(save(*main));
    ASSERT_TRUE(members().isEmpty());

    // Added from the group's side, then from the items' side: every row, and no version raised.
    for (qsizetype i = 0; i < all.size(); i += 2)
        group->addObject(all[i], QStringLiteral("items"));
    for (qsizetype i = 1; i < all.size(); i += 2)
        all[i]->addObject(group, QStringLiteral("groups"));
    ASSERT_TRUE(save(*main));
    EXPECT_EQ(members(), keys(all));
    // A single distinct value of 1 means that no item was raised by the membership save, neither
    // those linked from the group nor those that were edited themselves.
    EXPECT_EQ(query(QStringLiteral("SELECT DISTINCT Z_OPT FROM %1").arg(itemTable)), QList<qint64>{1});

    // Some leave and others come back in one save; a changed name still raises its item's version.
    QList<ManagedObject*> kept;
    // Positions 0, 3, up to 435 leave, which is 146 items, and 291 stay. The renamed item at
    // position 1 is one that stays, so its version of 2 comes from the name and not from a
    // removal.
    for (qsizetype i = 0; i < all.size(); ++i)
        if (i % 3 == 0)
            group->removeObject(all[i], QStringLiteral("items"));
        else
            kept << all[i];
    all[1]->setValueForKey(QStringLiteral("renamed"), QStringLiteral("name"));
    ASSERT_TRUE(save(*main));
    EXPECT_EQ(members(), keys(kept));
    EXPECT_EQ(query(QStringLiteral("SELECT Z_OPT FROM %1 WHERE Z_PK = %2").arg(itemTable).arg(all[1]->objectID().primaryKey())),
              QList<qint64>{2});

    // Another context deleted some of the items it adds: only the rows of the items that exist are written.
    auto deleting = makeContext();
    QList<ManagedObject*> expected = kept;
    // Of the 146 items that had left, the 49 at multiples of 9 are deleted and the other 97 are
    // expected back: 291 + 97 = 388 rows.
    for (qsizetype i = 0; i < all.size(); i += 3) {
        if (i % 9 == 0)
            deleting->deleteObject(deleting->existingObjectWithID(all[i]->objectID()));
        else
            expected << all[i];
    }
    ASSERT_TRUE(save(*deleting));
    // Main still holds objects for the 49 deleted items and adds them along with the rest. Their
    // rows must be left out one by one, without losing the valid ones that are written in the same
    // save.
    for (qsizetype i = 0; i < all.size(); i += 3)
        group->addObject(all[i], QStringLiteral("items"));
    Error error;
    main->save(&error);
    EXPECT_EQ(members(), keys(expected));
}
