#pragma once

#include "model/CVGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryManager.h"
#include "model/CVLibraryModel.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/NotificationQueue.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"

#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>

#include <map>
#include <memory>

// A library folder with its type folders and a store of the library model, opened in a main-style
// context; reopen() reads the saved store again through a new coordinator, as a later launch would.
class LibraryStoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = CVLibraryModel::currentModel();
        ASSERT_TRUE(model);
        folder = test::makeTemporaryFolder() + QStringLiteral("/Archive");
        CVLibraryManager::sharedManager().setLibraryFilename(folder + QStringLiteral("/Archive.cvlibrary"));
        for (const QString& path : CVLibraryManager::sharedManager().allLibraryFolderPaths())
            QDir().mkpath(path);
        storePath = folder + QStringLiteral("/Archive.cvlibrary");
        discardQueuedItemsNotifications();
        reopen();
    }
    void TearDown() override
    {
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        dropContext();
        coordinator.reset();
        discardQueuedItemsNotifications();
    }

    // The queue belongs to the thread, not to a test: what another test left queued (about groups of a
    // context other than this fixture's) would reach this test's observers at its first pass.
    static void discardQueuedItemsNotifications()
    {
        platform::NotificationQueue::defaultQueue().dequeueNotificationsMatching(
            {CVGroup::CVGroupItemsDidChangeNotification, nullptr, {}}, platform::NotificationQueue::CoalescingOnName);
    }

    // Item notifications still queued about its groups must not reach a later pass.
    void dropContext()
    {
        CVGroup::dequeueItemsNotificationsOfContext(context.get());
        context.reset();
    }

    void reopen()
    {
        dropContext();
        coordinator = std::make_shared<platform::PersistentStoreCoordinator>(model);
        platform::Error error;
        ASSERT_TRUE(coordinator->addPersistentStore(platform::PersistentStoreCoordinator::SQLiteStoreType, {}, storePath,
                                                    {}, &error))
            << error.description().toStdString();
        context = std::make_unique<platform::ManagedObjectContext>(coordinator);
        context->setMergePolicy(platform::MergePolicy::MergeByPropertyObjectTrump);
    }

    template <class T = platform::ManagedObject>
    T* insert(const QString& entity)
    {
        auto* object = dynamic_cast<T*>(context->insertNewObjectForEntityForName(entity));
        EXPECT_TRUE(object) << entity.toStdString();
        return object;
    }

    CVLibrary* newLibrary() { return insert<CVLibrary>(QStringLiteral("Library")); }

    // The one root object of the store.
    CVLibrary* fetchLibrary()
    {
        const QList<platform::ManagedObject*> found =
            context->executeFetchRequest(platform::FetchRequest(QStringLiteral("Library")));
        EXPECT_EQ(found.size(), 1);
        return found.isEmpty() ? nullptr : dynamic_cast<CVLibrary*>(found.first());
    }

    template <class T = platform::ManagedObject>
    QList<T*> fetchAll(const QString& entity)
    {
        QList<T*> result;
        for (platform::ManagedObject* object : context->executeFetchRequest(platform::FetchRequest(entity)))
            if (auto* cast = dynamic_cast<T*>(object))
                result.append(cast);
        return result;
    }

    void save()
    {
        platform::Error error;
        ASSERT_TRUE(context->save(&error)) << error.description().toStdString();
    }

    // Counts the notifications of a name from now on, keeping their userInfo; asking again for a name
    // answers the same list.
    QList<QVariantMap>& record(const QString& name)
    {
        if (auto found = recorded.find(name); found != recorded.end())
            return found->second;
        auto& list = recorded[name];
        platform::NotificationCenter::defaultCenter().addObserver(this, name, nullptr,
                                                                  [&list](const platform::Notification& n) { list.append(n.userInfo); });
        return list;
    }

    std::shared_ptr<const platform::ManagedObjectModel> model;
    QString folder;
    QString storePath;
    std::shared_ptr<platform::PersistentStoreCoordinator> coordinator;
    std::unique_ptr<platform::ManagedObjectContext> context;
    std::map<QString, QList<QVariantMap>> recorded; // node-based: references stay valid
};
