/*
 * Runs the binding layer against managed objects kept in an SQLite store. An object controller
 * holds a shelf, an array controller takes its content from the books of that selection, and a
 * text field shows the title of the selected book, so changes travel along a chain of two
 * bindings. The steps depend on one another: the lists expected later include the rename, the
 * addition and the removal made before them. At the end a second context reads back what the first
 * one saved.
 */
#include "platform/core/KeyValueCoding.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ManagedObjectModel.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/binding/Binding.h"
#include "platform/binding/BindingMarker.h"
#include "platform/binding/BindingOptions.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/binding/ArrayController.h"
#include "platform/binding/ObjectController.h"
#include "tests/platform/binding/TestObjects.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>

using namespace platform;

namespace {

// A shelf holding a set of books.
const QByteArray ShelfModel = R"({
  "name": "Shelves", "versionIdentifier": "1",
  "entities": [
    { "name": "Shelf", "attributes": [ { "name": "name", "type": "string" } ],
      "relationships": [ { "name": "books", "destination": "Book", "inverse": "shelf", "toMany": true, "deleteRule": "cascade" } ] },
    { "name": "Book", "attributes": [ { "name": "title", "type": "string" } ],
      "relationships": [ { "name": "shelf", "destination": "Shelf", "inverse": "books", "deleteRule": "nullify" } ] }
  ]
})";

// Keeps the order of the list, so that the sort order of an arrangement is checked along with its
// members.
QStringList titles(const QVariantList& books)
{
    QStringList result;
    for (const QVariant& book : books)
        result.append(valueForKey(book, "title").toString());
    return result;
}

} // namespace

TEST(ManagedObjectBindingTest, ControllersOverAToManySetEditAndSaveThroughTheStore)
{
    Error error;
    auto model = ManagedObjectModel::modelFromJson(ShelfModel, &error);
    ASSERT_TRUE(model) << qPrintable(error.description());
    const QString path = test::makeTemporaryFolder() + "/Shelves.store";
    // Shared by the two contexts of this test, which is how the second one gets to the store the
    // first has written.
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(model);
    ASSERT_TRUE(coordinator->addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, path, {}, &error))
        << qPrintable(error.description());
    ManagedObjectContext context(coordinator);
    ManagedObject* shelf = context.insertNewObjectForEntityForName("Shelf");
    shelf->setValueForKey(QStringLiteral("Novels"), "name");
    for (const char* title : { "Emma", "Beloved", "Ulysses" }) {
        ManagedObject* book = context.insertNewObjectForEntityForName("Book");
        book->setValueForKey(QString::fromLatin1(title), "title");
        // Just the book's side is set. The model declares "shelf" and "books" as inverses, so the
        // shelf's set has to gain the book through that.
        book->setValueForKey(fromObject(shelf), "shelf");
    }
    // Saving here, before any edit, means the books are no longer new to the context, so the later
    // rename can show up in updatedObjects.
    ASSERT_TRUE(context.save(&error)) << qPrintable(error.description());

    // The shelf's controller, the books of its selection in an array controller, a field on the selected book.
    ObjectController shelfController;
    shelfController.setContent(fromObject(shelf));
    ArrayController books;
    // A set has no order of its own; sorting by title gives the expected lists a fixed one.
    books.setSortDescriptors({ SortDescriptor("title") });
    ASSERT_TRUE(bind(&books, BindingName::ContentSet, &shelfController, "selection.books"));
    EXPECT_EQ(titles(books.arrangedObjects()), QStringList({ "Beloved", "Emma", "Ulysses" }));

    test::BoundField field;
    ASSERT_TRUE(bind(&field, BindingName::Value, &books, "selection.title",
                     { { BindingOption::NoSelectionPlaceholder, "No Book" } }));
    // Cleared first to see the placeholder pass through the chain, then set to row 1 of Beloved,
    // Emma, Ulysses.
    books.setSelectionIndexes({});
    EXPECT_EQ(field.text(), "No Book");
    books.setSelectionIndexes({ 1 });
    EXPECT_EQ(field.text(), "Emma");

    // An edit through the field changes the managed object; the controller re-sorts; saving stores it.
    ASSERT_TRUE(bindingForName(&field, BindingName::Value)->setModelValue(QStringLiteral("Persuasion")));
    // value(0) gives an invalid variant instead of failing on an empty list, and the assertion
    // below guards the pointer. The cast relies on the content holding nothing but managed
    // objects.
    ManagedObject* edited = static_cast<ManagedObject*>(toObject(books.selectedObjects().value(0)));
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->valueForKey("title"), QVariant("Persuasion"));
    EXPECT_TRUE(context.updatedObjects().contains(edited));
    // "Persuasion" also falls between Beloved and Ulysses, so the edited book stays at row 1 and
    // remains selected.
    EXPECT_EQ(titles(books.arrangedObjects()), QStringList({ "Beloved", "Persuasion", "Ulysses" }));
    EXPECT_EQ(field.text(), "Persuasion");

    // A book added to the set in the model reaches the arrangement.
    ManagedObject* added = context.insertNewObjectForEntityForName("Book");
    // The title is set before the shelf, so the book already has its sort key when it enters the
    // set and lands between Beloved and Persuasion.
    added->setValueForKey(QStringLiteral("Dracula"), "title");
    added->setValueForKey(fromObject(shelf), "shelf");
    EXPECT_EQ(titles(books.arrangedObjects()), QStringList({ "Beloved", "Dracula", "Persuasion", "Ulysses" }));

    // Removing through the controller takes the book out of the shelf's set; the book itself stays.
    books.setSelectionIndexes({ 3 });
    // Row 3 is Ulysses. The pointer is fetched before remove(), as the selection no longer leads
    // to the book afterwards.
    ManagedObject* taken = static_cast<ManagedObject*>(toObject(books.selectedObjects().value(0)));
    books.remove();
    EXPECT_EQ(titles(books.arrangedObjects()), QStringList({ "Beloved", "Dracula", "Persuasion" }));
    EXPECT_EQ(shelf->valueForKey("books").toList().size(), 3);
    // Leaving the set must clear the book's own reference to the shelf as well.
    EXPECT_FALSE(toObject(taken->valueForKey("shelf")));
    ASSERT_TRUE(context.save(&error)) << qPrintable(error.description());

    // Another context reads what was saved.
    ManagedObjectContext reader(coordinator);
    // This context has not loaded or changed any book itself, so its answer shows what was saved.
    // The request names no order, which is why the titles are sorted before they are compared.
    const QList<ManagedObject*> stored = reader.executeFetchRequest(FetchRequest("Book"), &error);
    QVariantList storedList;
    for (ManagedObject* book : stored)
        storedList.append(fromObject(book));
    QStringList storedTitles = titles(storedList);
    storedTitles.sort();
    EXPECT_EQ(storedTitles, QStringList({ "Beloved", "Dracula", "Persuasion", "Ulysses" }));
    // Compares two truth values: a book has a shelf exactly when it is not Ulysses. For Ulysses
    // both sides are false, for the other three both are true.
    for (ManagedObject* book : stored)
        EXPECT_EQ(toObject(book->valueForKey("shelf")) != nullptr, book->valueForKey("title") != QVariant("Ulysses"));

    // Taken down from the far end of the chain: the field observes books, and books observes
    // shelfController.
    unbind(&field, BindingName::Value);
    unbind(&books, BindingName::ContentSet);
}
