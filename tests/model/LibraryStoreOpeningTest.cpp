#include "model/CVLibraryManager.h"
#include "model/CVLibraryModel.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/StandardErrorCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using platform::PersistentStoreCoordinator;

namespace {

class LibraryStoreOpeningTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = test::makeTemporaryFolder();
        storePath = root + QStringLiteral("/Archive/Archive.cvlibrary");
    }

    std::unique_ptr<CVLibraryManager> makeManager(const QString& path)
    {
        auto manager = std::make_unique<CVLibraryManager>();
        manager->setAlertPresenter(&presenter);
        manager->setApplicationTerminator(&terminator);
        manager->setLibraryFilename(path);
        return manager;
    }

    static void saveOneChange(CVLibraryManager& manager)
    {
        platform::ManagedObjectContext* context = manager.managedObjectContext();
        ASSERT_TRUE(context);
        ASSERT_TRUE(context->insertNewObjectForEntityForName(QStringLiteral("Item")));
        platform::Error error;
        ASSERT_TRUE(context->save(&error)) << error.description().toStdString();
    }

    static QVariantMap metadataOf(const QString& path)
    {
        return PersistentStoreCoordinator::metadataForPersistentStoreOfType(PersistentStoreCoordinator::SQLiteStoreType, path);
    }

    QString root;
    QString storePath;
    ScriptedAlertPresenter presenter;
    RecordingTerminator terminator;
};

} // namespace

TEST_F(LibraryStoreOpeningTest, ANewStoreIsCreatedWithCurrentMetadata)
{
    auto manager = makeManager(storePath);
    auto coordinator = manager->persistentStoreCoordinator();
    ASSERT_TRUE(coordinator);
    EXPECT_EQ(manager->persistentStoreCoordinator(), coordinator) << "made once";
    EXPECT_TRUE(QFileInfo(storePath).isFile());
    ASSERT_TRUE(manager->persistentStore());
    EXPECT_FALSE(manager->persistentStore()->identifier().isEmpty());
    EXPECT_TRUE(manager->metadataCacheFolderPath().endsWith(QStringLiteral("/Metadata/") + manager->persistentStore()->identifier()))
        << manager->metadataCacheFolderPath().toStdString();
    EXPECT_EQ(manager->managedObjectContext()->mergePolicy(), platform::MergePolicy::MergeByPropertyObjectTrump);
    EXPECT_EQ(manager->managedObjectContext()->persistentStoreCoordinator(), coordinator.get());
    EXPECT_FALSE(manager->updateFolderFilenames());
    saveOneChange(*manager);
    manager.reset();

    const QVariantMap metadata = metadataOf(storePath);
    EXPECT_EQ(metadata.value(CVLibraryManager::CVLibraryVersionKey).toInt(), 245);
    EXPECT_EQ(metadata.value(CVLibraryManager::CVLastLibraryLocationKey).toString(), storePath);
    EXPECT_GT(metadata.value(CVLibraryManager::CVLibraryBuildVersionKey).toLongLong(), 0);
    EXPECT_TRUE(presenter.alerts.isEmpty() && presenter.errors.isEmpty());
}

TEST_F(LibraryStoreOpeningTest, AMovedLibraryAsksForItsFileNamesToBeDerivedAgain)
{
    {
        auto manager = makeManager(storePath);
        saveOneChange(*manager);
    }
    auto same = makeManager(storePath);
    ASSERT_TRUE(same->persistentStoreCoordinator());
    EXPECT_FALSE(same->updateFolderFilenames());
    same.reset();

    const QString moved = root + QStringLiteral("/Moved");
    ASSERT_TRUE(QDir().rename(root + QStringLiteral("/Archive"), moved));
    auto manager = makeManager(moved + QStringLiteral("/Archive.cvlibrary"));
    ASSERT_TRUE(manager->persistentStoreCoordinator());
    EXPECT_TRUE(manager->updateFolderFilenames());
    EXPECT_TRUE(manager->updateItemFilenames());
}

TEST_F(LibraryStoreOpeningTest, AStoreOfAnOlderVersionIsRefusedAndLeftAsItWas)
{
    {
        // A store of this model whose metadata says nothing of its version, as an older program wrote it.
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(CVLibraryModel::currentModel());
        QDir().mkpath(QFileInfo(storePath).path());
        ASSERT_TRUE(coordinator->addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, storePath, {}));
        platform::ManagedObjectContext context(coordinator);
        context.insertNewObjectForEntityForName(QStringLiteral("Item"));
        ASSERT_TRUE(context.save());
    }
    const QByteArray before = test::readFile(storePath);
    auto manager = makeManager(storePath);
    EXPECT_FALSE(manager->persistentStoreCoordinator());
    EXPECT_FALSE(manager->managedObjectContext());
    ASSERT_EQ(presenter.errors.size(), 2) << "every request reports it again";
    EXPECT_EQ(presenter.errors.first().domain(), QStringLiteral("Library Manager"));
    EXPECT_EQ(presenter.errors.first().code(), 10002);
    EXPECT_EQ(presenter.errors.first().localizedDescription(),
              QStringLiteral("Unable to open library \"%1\". Mapping model not found.").arg(storePath));
    EXPECT_EQ(test::readFile(storePath), before);
}

TEST_F(LibraryStoreOpeningTest, AnUnreadableStoreIsReportedAndNotOpened)
{
    QDir().mkpath(QFileInfo(storePath).path());
    test::writeFile(storePath, QByteArray("this is not a store"));
    auto manager = makeManager(storePath);
    test::StandardErrorCapture capture;
    EXPECT_FALSE(manager->persistentStoreCoordinator());
    ASSERT_EQ(presenter.alerts.size(), 1);
    EXPECT_EQ(presenter.alerts.first().messageText, QStringLiteral("Unable to load the library."));
    EXPECT_FALSE(presenter.alerts.first().informativeText.isEmpty());
    EXPECT_TRUE(QString::fromUtf8(capture.text()).contains(QStringLiteral("Unable to obtain Source Metadata for ") + storePath));
    EXPECT_EQ(test::readFile(storePath), QByteArray("this is not a store"));
}

TEST_F(LibraryStoreOpeningTest, AFolderThatCannotBeMadeIsPresentedAndTheNextRequestStartsAgain)
{
    const QString folder = QFileInfo(storePath).path();
    test::writeFile(folder, "in the way");
    auto manager = makeManager(storePath);
    EXPECT_FALSE(manager->persistentStoreCoordinator());
    ASSERT_EQ(presenter.errors.size(), 1) << "the creation error";
    EXPECT_FALSE(manager->openPersistentStoreCoordinator()) << "nothing half made is kept";

    ASSERT_TRUE(QFile::remove(folder));
    EXPECT_TRUE(manager->persistentStoreCoordinator());
    EXPECT_TRUE(QFileInfo(storePath).isFile());
    EXPECT_EQ(presenter.errors.size(), 1);
}
