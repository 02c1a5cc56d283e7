/*
 * Checks what CVLibraryManager does when it is asked for its store: make one where none exists,
 * open one that fits, notice that it was moved, or refuse it and leave it alone. Each test points
 * a manager at a path below a fresh temporary folder and asks for the coordinator, which is what
 * sets the opening off. Alerts and errors gather in the fixture's presenter and outlast the
 * manager, so a test can drop the manager, look at the file on disk and still see what was
 * reported.
 */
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

    // The manager is handed the addresses of fixture members, so it must not outlive the test;
    // each test holds it in a local pointer. Nothing is opened here.
    std::unique_ptr<CVLibraryManager> makeManager(const QString& path)
    {
        auto manager = std::make_unique<CVLibraryManager>();
        manager->setAlertPresenter(&presenter);
        manager->setApplicationTerminator(&terminator);
        manager->setLibraryFilename(path);
        return manager;
    }

    // An object is inserted so that the save has something to write. A failed ASSERT leaves only
    // this helper, not the calling test, which then goes on to its own checks.
    static void saveOneChange(CVLibraryManager& manager)
    {
        platform::ManagedObjectContext* context = manager.managedObjectContext();
        ASSERT_TRUE(context);
        ASSERT_TRUE(context->insertNewObjectForEntityForName(QStringLiteral("Item")));
        platform::Error error;
        ASSERT_TRUE(context->save(&error)) << error.description().toStdString();
    }

    // Reads from the path alone, without a manager or an open coordinator.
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
    // The cache folder ends in the identifier of the store, so stores with different identifiers
    // do not share one.
    EXPECT_TRUE(manager->metadataCacheFolderPath().endsWith(QStringLiteral("/Metadata/") + manager->persistentStore()->identifier()))
        << manager->metadataCacheFolderPath().toStdString();
    EXPECT_EQ(manager->managedObjectContext()->mergePolicy(), platform::MergePolicy::MergeByPropertyObjectTrump);
    EXPECT_EQ(manager->managedObjectContext()->persistentStoreCoordinator(), coordinator.get());
    EXPECT_FALSE(manager->updateFolderFilenames());
    saveOneChange(*manager);
    // The manager goes first, so that the values below come from the file and not from a live
    // coordinator.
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
    // The control case: the path equals the one saved with the store, so no names need deriving
    // again.
    auto same = makeManager(storePath);
    ASSERT_TRUE(same->persistentStoreCoordinator());
    EXPECT_FALSE(same->updateFolderFilenames());
    // Closed before the folder is renamed, so that no manager holds the store during the move.
    same.reset();

    // The store still carries the location under Archive while it is now opened under Moved; that
    // difference has to raise both flags.
    const QString moved = root + QStringLiteral("/Moved");
    ASSERT_TRUE(QDir().rename(root + QStringLiteral("/Archive"), moved));
    auto manager = makeManager(moved + QStringLiteral("/Archive.cvlibrary"));
    ASSERT_TRUE(manager->persistentStoreCoordinator());
    EXPECT_TRUE(manager->updateFolderFilenames());
    EXPECT_TRUE(manager->updateItemFilenames());
}

TEST_F(LibraryStoreOpeningTest, AnOlderStoreThatFitsNoModelVersionIsRefusedAndLeftAsItWas)
{
    {
        // The metadata says an early version, but the store is of no model the upgrade knows.
        auto model = platform::ManagedObjectModel::modelFromFile(QStringLiteral(":/models/CorvaleLibrary 6 preview.json"));
        ASSERT_TRUE(model);
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(model);
        QDir().mkpath(QFileInfo(storePath).path());
        platform::PersistentStore* store = coordinator->addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, storePath, {});
        ASSERT_TRUE(store);
        platform::ManagedObjectContext context(coordinator);
        context.setUsesEntityClasses(false);
        context.insertNewObjectForEntityForName(QStringLiteral("Item"));
        // The metadata is handed to the coordinator before the save, which writes it together with
        // the inserted item.
        QVariantMap metadata = coordinator->metadataForPersistentStore(store);
        metadata.insert(CVLibraryManager::CVLibraryVersionKey, 150);
        coordinator->setMetadata(metadata, store);
        ASSERT_TRUE(context.save());
    }
    // Read after the block has closed the writing context, so the bytes are those of a finished
    // store.
    const QByteArray before = test::readFile(storePath);
    auto manager = makeManager(storePath);
    EXPECT_FALSE(manager->persistentStoreCoordinator());
    // Asking for the context tries the opening again, which gives the second of the two errors.
    EXPECT_FALSE(manager->managedObjectContext());
    ASSERT_EQ(presenter.errors.size(), 2) << "every request reports it again";
    EXPECT_FALSE(presenter.errors.first().localizedDescription().isEmpty());
    EXPECT_EQ(presenter.alerts.size(), 1) << "the upgrade question is asked once";
    EXPECT_EQ(test::readFile(storePath), before);
    EXPECT_FALSE(QFileInfo::exists(storePath + QStringLiteral(".old")));
    EXPECT_FALSE(QFileInfo::exists(storePath + QStringLiteral(".old-files")));
}

TEST_F(LibraryStoreOpeningTest, AnUnreadableStoreIsReportedAndNotOpened)
{
    QDir().mkpath(QFileInfo(storePath).path());
    test::writeFile(storePath, QByteArray("this is not a store"));
    auto manager = makeManager(storePath);
    // The capture has to exist before the opening, which is when the message is written.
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
    // A plain file takes the name of the folder, so the folder cannot be made.
    const QString folder = QFileInfo(storePath).path();
    test::writeFile(folder, "in the way");
    auto manager = makeManager(storePath);
    EXPECT_FALSE(manager->persistentStoreCoordinator());
    ASSERT_EQ(presenter.errors.size(), 1) << "the creation error";
    EXPECT_FALSE(manager->openPersistentStoreCoordinator()) << "nothing half made is kept";

    // With the obstacle gone the same manager must succeed, and the error count must stay at 1.
    ASSERT_TRUE(QFile::remove(folder));
    EXPECT_TRUE(manager->persistentStoreCoordinator());
    EXPECT_TRUE(QFileInfo(storePath).isFile());
    EXPECT_EQ(presenter.errors.size(), 1);
}
