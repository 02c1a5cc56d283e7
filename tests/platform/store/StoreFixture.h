/*
 * Gives each test its own database file, an object model loaded from JSON and a coordinator that
 * already has the file open. SetUp fills the shared fields before the test body runs, and every
 * context from makeContext then works through that one coordinator. To check what really reached
 * the disk, a test calls openCoordinator again, which opens the same path with nothing held over
 * in memory.
 */
#pragma once

#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"

#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>

// A fresh library-like store per test, with one coordinator and helpers to make more.
class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = platform::ManagedObjectModel::modelFromFile(test::dataPath(QStringLiteral("Library.json")));
        ASSERT_TRUE(model);
        path = test::makeTemporaryFolder() + QStringLiteral("/Library.cvlibrary");
        coordinator = openCoordinator();
        // A failed assertion here makes gtest skip the test body, so tests can use the coordinator
        // without checking it.
        ASSERT_TRUE(coordinator);
    }

    // A failure is recorded but does not stop the test: the caller gets null and must check it.
    std::shared_ptr<platform::PersistentStoreCoordinator> openCoordinator(const QVariantMap& options = {})
    {
        auto result = std::make_shared<platform::PersistentStoreCoordinator>(model);
        platform::Error error;
        if (!result->addPersistentStore(platform::PersistentStoreCoordinator::SQLiteStoreType, {}, path, options, &error)) {
            ADD_FAILURE() << error.description().toStdString();
            return nullptr;
        }
        return result;
    }

    std::unique_ptr<platform::ManagedObjectContext> makeContext(
        platform::MergePolicy policy = platform::MergePolicy::MergeByPropertyObjectTrump)
    {
        auto context = std::make_unique<platform::ManagedObjectContext>(coordinator);
        context->setMergePolicy(policy);
        return context;
    }

    // Returns null after recording a failure if the entity cannot be inserted.
    static platform::ManagedObject* insert(platform::ManagedObjectContext& context, const QString& entity,
                                           const QVariantMap& values = {})
    {
        platform::ManagedObject* object = context.insertNewObjectForEntityForName(entity);
        EXPECT_TRUE(object) << entity.toStdString();
        if (object) {
            for (auto it = values.constBegin(); it != values.constEnd(); ++it)
                object->setValueForKey(it.value(), it.key());
        }
        return object;
    }

    static bool save(platform::ManagedObjectContext& context)
    {
        platform::Error error;
        const bool ok = context.save(&error);
        EXPECT_TRUE(ok) << error.description().toStdString() << " " << error.localizedFailureReason().toStdString();
        return ok;
    }

    // Sorted as text, so expected lists must be too: "10" comes before "9".
    static QStringList names(const QList<platform::ManagedObject*>& objects, const QString& key = QStringLiteral("name"))
    {
        QStringList result;
        for (platform::ManagedObject* object : objects)
            result << object->valueForKey(key).toString();
        result.sort();
        return result;
    }

    std::shared_ptr<const platform::ManagedObjectModel> model;
    QString path;
    std::shared_ptr<platform::PersistentStoreCoordinator> coordinator;
};
