/*
 * Checks that changes made in a managed object context are grouped into one undo step per event,
 * and that undo and redo carry relationships, inverses and deletes along. Each test builds and
 * saves a starting state, edits objects, and calls endEvent to close the group before it calls
 * undo or redo. Where steps are counted, the history is cleared after the setup, so that it holds
 * just the edits under test. Results are read from the live objects and, in two tests, from a
 * second coordinator that sees only what was saved.
 */
#include "StoreFixture.h"

#include "platform/core/UndoManager.h"

#include <QCoreApplication>

using namespace platform;

namespace {
// Sorts the names, so that a comparison does not depend on the order in which the relationship
// returns its members.
QStringList memberNames(ManagedObject* object, const QString& key)
{
    QStringList names;
    for (ManagedObject* member : object->objectsForKey(key))
        names << member->valueForKey(QStringLiteral("name")).toString();
    names.sort();
    return names;
}
} // namespace

class UndoTest : public StoreFixture {
protected:
    // Each call replaces the manager held in undo, so a test that made two such contexts could
    // reach only the second one's history through the field.
    std::unique_ptr<ManagedObjectContext> makeMainContext()
    {
        auto context = makeContext();
        undo = std::make_shared<UndoManager>();
        context->setUndoManager(undo);
        return context;
    }
    // Ends the event in which the changes were made, as the event loop does after a user action.
    static void endEvent() { QCoreApplication::processEvents(); }

    // Null until makeMainContext has run.
    std::shared_ptr<UndoManager> undo;
};

// Two events make two steps. The name goes a, b, c, so the first undo must show b and the second
// a, and the redos walk the same way back.
TEST_F(UndoTest, ChangesOfOneEventUndoAndRedoTogetherWithTheirInverses)
{
    auto context = makeMainContext();
    ManagedObject* folder = insert(*context, QStringLiteral("Folder"), {{QStringLiteral("name"), QStringLiteral("F")}});
    ManagedObject* other = insert(*context, QStringLiteral("Folder"), {{QStringLiteral("name"), QStringLiteral("G")}});
    ManagedObject* item = insert(*context, QStringLiteral("Item"), {{QStringLiteral("name"), QStringLiteral("a")}});
    item->setValueForKey(fromObject(folder), QStringLiteral("folder"));
    ASSERT_TRUE(save(*context));
    endEvent();
    // The order matters: the event of the setup has to end first, or its changes could still be
    // grouped into a step after the history was cleared.
    undo->removeAllActions();

    // One event: an attribute, a to-one seen from both sides, a quiet primitive change.
    item->setValueForKey(QStringLiteral("b"), QStringLiteral("name"));
    // An item has one folder, so adding it to the items of other also takes it out of folder. The
    // undo has to repair three places: the item and both folders.
    other->addObject(item, QStringLiteral("items"));
    item->setPrimitiveValueForKey(3, QStringLiteral("rating"));
    endEvent();
    // A second event.
    item->setValueForKey(QStringLiteral("c"), QStringLiteral("name"));
    endEvent();
    ASSERT_TRUE(undo->canUndo());

    undo->undo();
    EXPECT_EQ(item->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("b")) << "one event at a time";
    EXPECT_EQ(item->objectForKey(QStringLiteral("folder")), other);
    undo->undo();
    EXPECT_EQ(item->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("a"));
    EXPECT_EQ(item->valueForKey(QStringLiteral("rating")).toDouble(), 0.0);
    EXPECT_EQ(item->objectForKey(QStringLiteral("folder")), folder);
    EXPECT_EQ(memberNames(folder, QStringLiteral("items")), QStringList{QStringLiteral("a")});
    EXPECT_TRUE(memberNames(other, QStringLiteral("items")).isEmpty());
    EXPECT_TRUE(item->changedValues().isEmpty()) << "back at the saved values";
    // Exactly two steps were recorded; a third would mean that part of the setup was still in the
    // history.
    EXPECT_FALSE(undo->canUndo());

    undo->redo();
    EXPECT_EQ(item->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("b"));
    EXPECT_EQ(item->valueForKey(QStringLiteral("rating")).toDouble(), 3.0);
    EXPECT_EQ(item->objectForKey(QStringLiteral("folder")), other);
    EXPECT_EQ(memberNames(other, QStringLiteral("items")), QStringList{QStringLiteral("b")});
    undo->redo();
    EXPECT_EQ(item->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("c"));
    ASSERT_TRUE(save(*context));

    // A new coordinator reads the file itself, so the check cannot pass on values that live only
    // in the first context. The ID is carried over as a URI and turned into an ID of the new
    // coordinator.
    auto reader = std::make_unique<ManagedObjectContext>(openCoordinator());
    ManagedObject* stored = reader->existingObjectWithID(reader->persistentStoreCoordinator()->managedObjectIDForURIRepresentation(
        item->objectID().URIRepresentation()));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->objectForKey(QStringLiteral("folder"))->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("G"));
}

TEST_F(UndoTest, InsertsAndDeletesWithTheirDeleteRulesUndo)
{
    auto context = makeMainContext();
    ManagedObject* parent = insert(*context, QStringLiteral("Tag"), {{QStringLiteral("name"), QStringLiteral("parent")}});
    ManagedObject* child = insert(*context, QStringLiteral("Tag"), {{QStringLiteral("name"), QStringLiteral("child")}});
    ManagedObject* item = insert(*context, QStringLiteral("Item"), {{QStringLiteral("name"), QStringLiteral("i")}});
    child->setValueForKey(fromObject(parent), QStringLiteral("parent"));
    child->addObject(item, QStringLiteral("items"));
    ASSERT_TRUE(save(*context));
    endEvent();
    undo->removeAllActions();
    // Taken after the save and compared again once the delete has been saved and undone.
    const QUrl parentUri = parent->objectID().URIRepresentation();

    // Undoing an insert takes the object out; redoing brings it back with its values.
    ManagedObject* added = insert(*context, QStringLiteral("Item"), {{QStringLiteral("name"), QStringLiteral("new")}});
    endEvent();
    undo->undo();
    EXPECT_TRUE(added->isDeleted());
    // The insert was never saved, so taking it back must leave nothing to write.
    EXPECT_FALSE(context->hasChanges());
    undo->redo();
    EXPECT_TRUE(added->isInserted());
    EXPECT_EQ(added->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("new"));

    // A delete cascades to the child and nullifies the child's items; undo restores all of it, even after a save.
    context->deleteObject(parent);
    endEvent();
    EXPECT_TRUE(child->isDeleted());
    EXPECT_TRUE(item->objectsForKey(QStringLiteral("tags")).isEmpty());
    ASSERT_TRUE(save(*context));
    // Both tags are gone from the results, though only the parent was deleted by hand.
    EXPECT_EQ(context->countForFetchRequest(FetchRequest(QStringLiteral("Tag"))), 0);

    // The delete is already in the store here. The test keeps using the old parent and child
    // pointers, so undo must revive these same objects and not make new ones.
    undo->undo();
    EXPECT_FALSE(parent->isDeleted());
    EXPECT_EQ(parent->managedObjectContext(), context.get());
    EXPECT_EQ(child->objectForKey(QStringLiteral("parent")), parent);
    EXPECT_EQ(memberNames(item, QStringLiteral("tags")), QStringList{QStringLiteral("child")});
    ASSERT_TRUE(save(*context));
    EXPECT_EQ(parent->objectID().URIRepresentation(), parentUri) << "the object keeps its ID";

    auto reader = std::make_unique<ManagedObjectContext>(openCoordinator());
    ManagedObject* stored = reader->existingObjectWithID(reader->persistentStoreCoordinator()->managedObjectIDForURIRepresentation(parentUri));
    ASSERT_TRUE(stored);
    // Fatal on a wrong count, because first() below must not be called on an empty list.
    ASSERT_EQ(stored->objectsForKey(QStringLiteral("children")).size(), 1);
    EXPECT_EQ(memberNames(stored->objectsForKey(QStringLiteral("children")).first(), QStringLiteral("items")), QStringList{QStringLiteral("i")});

    undo->redo();
    EXPECT_TRUE(parent->isDeleted());
    EXPECT_TRUE(child->isDeleted());
    ASSERT_TRUE(save(*context));
    EXPECT_EQ(context->countForFetchRequest(FetchRequest(QStringLiteral("Tag"))), 0);
}

// makeContext sets no undo manager, so a plain context has none. With one, rollback must restore
// the saved name and also empty the history, since its steps would refer to edits that are gone.
TEST_F(UndoTest, OnlyContextsGivenAnUndoManagerRecordAndRollbackDropsTheActions)
{
    auto operation = makeContext();
    EXPECT_EQ(operation->undoManager(), nullptr);

    auto context = makeMainContext();
    ManagedObject* item = insert(*context, QStringLiteral("Item"), {{QStringLiteral("name"), QStringLiteral("i")}});
    ASSERT_TRUE(save(*context));
    endEvent();
    item->setValueForKey(QStringLiteral("changed"), QStringLiteral("name"));
    endEvent();
    ASSERT_TRUE(undo->canUndo());
    context->rollback();
    EXPECT_FALSE(undo->canUndo());
    EXPECT_EQ(item->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("i"));
}

// Items 0 to 19 start as members. The first event adds 20 to 29, giving 30, removes the 8
// multiples of 4, giving 22, and adds item 0 again, giving 23. The second event removes item 1 and
// leaves 22.
TEST_F(UndoTest, ManySingleToManyChangesOfOneEventUndoToTheMembersBeforeIt)
{
    auto context = makeMainContext();
    ManagedObject* group = insert(*context, QStringLiteral("ItemGroup"), {{QStringLiteral("name"), QStringLiteral("g")}});
    QList<ManagedObject*> items;
    for (int i = 0; i < 30; ++i)
        items << insert(*context, QStringLiteral("Item"), {{QStringLiteral("name"), QString::number(i)}});
    group->addObjects(items.mid(0, 20), QStringLiteral("items"));
    ASSERT_TRUE(save(*context));
    endEvent();
    undo->removeAllActions();

    // The relationship is unordered: its members are compared as sets.
    const auto members = [&] {
        // Kept in a variable so that begin() and end() belong to the same list.
        const QList<ManagedObject*> list = group->objectsForKey(QStringLiteral("items"));
        return QSet<ManagedObject*>(list.begin(), list.end());
    };
    const QSet<ManagedObject*> before = members();
    // One event: single adds and removals, some undoing each other.
    for (int i = 20; i < 30; ++i)
        group->addObject(items[i], QStringLiteral("items"));
    for (int i = 0; i < 30; i += 4)
        group->removeObject(items[i], QStringLiteral("items"));
    // Removed and added again within one event, item 0 ends where it began, so undo must leave it
    // a member.
    group->addObject(items[0], QStringLiteral("items"));
    endEvent();
    const QSet<ManagedObject*> after = members();
    // A second event.
    group->removeObject(items[1], QStringLiteral("items"));
    endEvent();

    undo->undo();
    EXPECT_EQ(members(), after);
    undo->undo();
    EXPECT_EQ(members(), before);
    // Item 24 was added and removed in the same event and belonged to no group before it. Item 4
    // was a member and was only removed, so it must get its group back.
    EXPECT_EQ(items[24]->objectsForKey(QStringLiteral("groups")), QList<ManagedObject*>{}) << "the inverse side too";
    EXPECT_EQ(items[4]->objectsForKey(QStringLiteral("groups")), QList<ManagedObject*>{group});
    undo->redo();
    EXPECT_EQ(members(), after);
    undo->redo();
    // Item 1 is no multiple of 4, so it is still in after and must be taken out to match the
    // second event.
    QSet<ManagedObject*> last = after;
    last.remove(items[1]);
    EXPECT_EQ(members(), last);
}
