/*
 * Runs the helpers for managed objects against a real SQLite store in a temporary folder. The
 * fixture builds a model with one entity, a coordinator that holds the store and a context on top,
 * and the tests insert items through that context. Two of them save it before they read URIs or
 * fetch what a deletion has left; the sorting test works on unsaved objects in memory.
 */
#include "util/ManagedObjectExtensions.h"

#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ManagedObjectModel.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/SortDescriptor.h"
#include "tests/support/TestHelpers.h"
#include "tests/util/QStringPrinter.h"
#include "util/StringExtensions.h"

#include <gtest/gtest.h>

using namespace HSExtensions;
using platform::ManagedObject;

namespace {

class ManagedObjectExtensionsTest : public ::testing::Test {
protected:
    // An ASSERT that fails here ends SetUp, and GoogleTest then skips the test body, so a test
    // never runs with a null context.
    void SetUp() override
    {
        platform::Error error;
        auto model = platform::ManagedObjectModel::modelFromJson(
            R"({"versionIdentifier":"1","entities":[{"name":"Item","attributes":[{"name":"title","type":"string"}]}]})",
            &error);
        ASSERT_TRUE(model) << error.description().toStdString();
        coordinator = std::make_shared<platform::PersistentStoreCoordinator>(model);
        ASSERT_TRUE(coordinator->addPersistentStore(platform::PersistentStoreCoordinator::SQLiteStoreType, {},
                                                    test::makeTemporaryFolder() + QStringLiteral("/Library.store"), {},
                                                    &error))
            << error.description().toStdString();
        context = std::make_unique<platform::ManagedObjectContext>(coordinator);
    }

    // The entity and attribute names must match the JSON model in SetUp. Nothing is saved here;
    // the calling test decides when.
    ManagedObject* insert(const QString& title)
    {
        ManagedObject* object = context->insertNewObjectForEntityForName(QStringLiteral("Item"));
        object->setValueForKey(title, QStringLiteral("title"));
        return object;
    }

    // Members are destroyed in reverse order, so the context goes before the coordinator it was
    // built on.
    std::shared_ptr<platform::PersistentStoreCoordinator> coordinator;
    std::unique_ptr<platform::ManagedObjectContext> context;
};

} // namespace

TEST_F(ManagedObjectExtensionsTest, UriStringsAreStableKeys)
{
    ManagedObject* item = insert(QStringLiteral("first"));
    ASSERT_TRUE(context->save());
    const QString uri = URIRepresentationString(item);
    EXPECT_FALSE(uri.isEmpty());
    EXPECT_EQ(uri, item->objectID().URIRepresentation().toString());
    EXPECT_EQ(URIRepresentationString(item), uri);
    EXPECT_TRUE(URIRepresentationString(nullptr).isEmpty());
}

TEST_F(ManagedObjectExtensionsTest, DeletesEveryObjectOfACollection)
{
    QList<ManagedObject*> items;
    for (const char* title : { "a", "b", "c", "d", "e", "f" })
        items.append(insert(QString::fromUtf8(title)));
    ASSERT_TRUE(context->save());

    deleteObjects(*context, QList<ManagedObject*> { items[0], items[1] });
    deleteObjects(*context, QSet<ManagedObject*> { items[2] });
    // Entries that hold no object, here a string and an invalid variant, are passed over and do
    // not stop the deletion of "d".
    deleteObjects(*context, QVariantList { platform::fromObject(items[3]), QStringLiteral("not an object"), QVariant() });
    ASSERT_TRUE(context->save());

    platform::FetchRequest request(QStringLiteral("Item"));
    QStringList left;
    for (ManagedObject* object : context->executeFetchRequest(request))
        left.append(object->valueForKey(QStringLiteral("title")).toString());
    // The request asks for no order, so the titles are sorted before they are compared.
    left.sort();
    EXPECT_EQ(left, (QStringList { "e", "f" }));
}

TEST_F(ManagedObjectExtensionsTest, SortDescriptorsKnowTheNameOrder)
{
    EXPECT_TRUE(platform::SortDescriptor::hasComparator(QStringLiteral("filenameCompare:")));
    // Comparing by character code would give "Item 9", "apple", "item 10". The expected result
    // needs both case folding and digits read as numbers, with 9 before 10.
    const QVariantList objects = { platform::fromObject(insert(QStringLiteral("item 10"))),
                                   platform::fromObject(insert(QStringLiteral("Item 9"))),
                                   platform::fromObject(insert(QStringLiteral("apple"))) };
    const QVariantList sorted = platform::SortDescriptor::sortedArray(
        objects, { platform::SortDescriptor(QStringLiteral("title"), true, QStringLiteral("filenameCompare:")) });
    QStringList titles;
    for (const QVariant& object : sorted)
        titles.append(platform::toObject(object)->valueForKey(QStringLiteral("title")).toString());
    EXPECT_EQ(titles, (QStringList { "apple", "Item 9", "item 10" }));
}
