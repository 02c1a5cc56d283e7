/*
 * Checks that a library written with the previous data model opens under the current one with its
 * contents and identity intact, including after a migration that was killed or ran out of file
 * space. The fixture writes such a library, a manager or a bare coordinator then opens it, and one
 * shared routine compares the result with what was written. Interruptions run in forked children,
 * so the parent survives to compare the store's bytes and look for partial files. The last test
 * covers a new store whose program died before saving.
 */
#include "model/CVLibraryManager.h"
#include "model/CVLibraryModel.h"

#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ManagedObjectModel.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "tests/model/ScriptedAlerts.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::FetchRequest;
using platform::ManagedObject;
using platform::ManagedObjectContext;
using platform::PersistentStoreCoordinator;

namespace {

// The leading ":/" makes this a Qt resource path, so the old model is read from the program's own
// resources and not from disk.
const QString PreviousModelPath = QStringLiteral(":/models/CorvaleLibrary 6 preview.json");

class LibraryMigrationTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so tests may use both models
    // without checking them. The library's folder is made but no store file, which lets a test
    // start from a missing library.
    void SetUp() override
    {
        ASSERT_TRUE(CVLibraryModel::currentModel());
        previousModel = platform::ManagedObjectModel::modelFromFile(PreviousModelPath);
        ASSERT_TRUE(previousModel);
        root = test::makeTemporaryFolder();
        storePath = root + QStringLiteral("/Archive/Archive.cvlibrary");
        QDir().mkpath(QFileInfo(storePath).path());
    }

    // Each call gives an independent manager on the same store path, so dropping one and making
    // another plays the part of quitting and starting again. The managers point at the fixture's
    // presenter and terminator and must not outlive it.
    std::unique_ptr<CVLibraryManager> makeManager()
    {
        auto manager = std::make_unique<CVLibraryManager>();
        manager->setAlertPresenter(&presenter);
        manager->setApplicationTerminator(&terminator);
        manager->setLibraryFilename(storePath);
        return manager;
    }

    // A library as the previous build wrote it: a root folder with a subfolder, tagged items and a note,
    // at the program's current library version.
    void writePreviousLibrary(int extraItems = 0)
    {
        // The coordinator is given the previous model, which is what makes the later opening a
        // migration. It and the context are locals, so just the two strings stored at the end may
        // be used afterwards.
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(previousModel);
        platform::PersistentStore* store = coordinator->addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, storePath, {});
        ASSERT_TRUE(store);
        ManagedObjectContext context(coordinator);
        ManagedObject* library = context.insertNewObjectForEntityForName(QStringLiteral("Library"));
        // The value comes first and the key second, here and in the calls below.
        library->setValueForKey(QStringLiteral("LIB-1"), QStringLiteral("identifier"));
        ManagedObject* rootFolder = context.insertNewObjectForEntityForName(QStringLiteral("RootFolder"));
        rootFolder->setValueForKey(QStringLiteral("Library"), QStringLiteral("name"));
        ManagedObject* folder = context.insertNewObjectForEntityForName(QStringLiteral("Folder"));
        folder->setValueForKey(QStringLiteral("Letters"), QStringLiteral("name"));
        folder->setValueForKey(true, QStringLiteral("isExpanded"));
        folder->setValueForKey(platform::fromObject(rootFolder), QStringLiteral("parent"));
        ManagedObject* tag = context.insertNewObjectForEntityForName(QStringLiteral("Tag"));
        tag->setValueForKey(QStringLiteral("urgent"), QStringLiteral("name"));
        ManagedObject* item = context.insertNewObjectForEntityForName(QStringLiteral("Item"));
        item->setValueForKey(QStringLiteral("ITEM-1"), QStringLiteral("identifier"));
        item->setValueForKey(4.0, QStringLiteral("rating"));
        item->setValueForKey(QStringLiteral("Invoice.pdf"), QStringLiteral("filename"));
        item->setValueForKey(platform::fromObject(folder), QStringLiteral("folder"));
        // An item can have several tags, so the tag is added to the relationship instead of being
        // set as its value.
        item->addObject(tag, QStringLiteral("tags"));
        ManagedObject* note = context.insertNewObjectForEntityForName(QStringLiteral("Note"));
        note->setValueForKey(QStringLiteral("NOTE-1"), QStringLiteral("identifier"));
        note->setValueForKey(platform::fromObject(folder), QStringLiteral("folder"));
        // The extras give the store bulk for the tests that interrupt a migration. They sit in the
        // root folder as EXTRA-0, EXTRA-1 and so on, apart from the objects checked one by one.
        for (int i = 0; i < extraItems; ++i) {
            ManagedObject* extra = context.insertNewObjectForEntityForName(QStringLiteral("Item"));
            extra->setValueForKey(QStringLiteral("EXTRA-%1").arg(i), QStringLiteral("identifier"));
            extra->setValueForKey(platform::fromObject(rootFolder), QStringLiteral("folder"));
        }
        platform::Error error;
        ASSERT_TRUE(context.save(&error)) << error.description().toStdString();
        // The metadata is read, extended and set back as a whole, so entries already there are
        // kept. No object has changed since the first save; the second one is there for the
        // version entry.
        QVariantMap metadata = coordinator->metadataForPersistentStore(store);
        metadata.insert(CVLibraryManager::CVLibraryVersionKey, CVLibraryManager::CurrentLibraryVersion);
        coordinator->setMetadata(metadata, store);
        ASSERT_TRUE(context.save(&error)) << error.description().toStdString();
        // Recorded after the saves, when the item is in the store, to be compared with the
        // identity it has after migration.
        itemURI = item->objectID().URIRepresentationString();
        storeIdentifier = store->identifier();
    }

    // Null means none or more than one, so an object that a migration duplicated fails the caller
    // just like one it lost.
    static ManagedObject* onlyObject(ManagedObjectContext* context, const QString& entity, const QString& format)
    {
        FetchRequest request(entity, platform::Predicate::predicateWithFormat(format));
        const QList<ManagedObject*> found = context->executeFetchRequest(request);
        return found.size() == 1 ? found.first() : nullptr;
    }

    // The previous library's objects, as the current model reads them.
    void expectPreviousLibrary(ManagedObjectContext* context, int extraItems = 0)
    {
        // Fatal assertions in this helper return from the helper alone; the calling test carries
        // on after them.
        ASSERT_TRUE(context);
        EXPECT_TRUE(onlyObject(context, QStringLiteral("Library"), QStringLiteral("identifier == 'LIB-1'")));
        ManagedObject* folder = onlyObject(context, QStringLiteral("Folder"), QStringLiteral("name == 'Letters'"));
        ASSERT_TRUE(folder);
        EXPECT_TRUE(folder->valueForKey(QStringLiteral("isExpanded")).toBool());
        // The cast gives null for a missing parent, so the entity name below is read only from a
        // real object.
        auto* parent = dynamic_cast<ManagedObject*>(platform::toObject(folder->valueForKey(QStringLiteral("parent"))));
        ASSERT_TRUE(parent);
        EXPECT_EQ(parent->entity()->name(), QStringLiteral("RootFolder"));
        ManagedObject* item = onlyObject(context, QStringLiteral("Item"), QStringLiteral("identifier == 'ITEM-1'"));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->objectID().URIRepresentationString(), itemURI) << "object IDs survive the migration";
        EXPECT_EQ(item->valueForKey(QStringLiteral("filename")).toString(), QStringLiteral("Invoice.pdf"));
        EXPECT_EQ(item->valueForKey(QStringLiteral("rating")).toDouble(), 4.0);
        // Compares pointers, which relies on the context handing out the same object for the
        // folder however it is reached.
        EXPECT_EQ(platform::toObject(item->valueForKey(QStringLiteral("folder"))), folder);
        const QVariantList tags = item->valueForKey(QStringLiteral("tags")).toList();
        ASSERT_EQ(tags.size(), 1);
        EXPECT_EQ(platform::toObject(tags.first())->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("urgent"));
        ManagedObject* note = onlyObject(context, QStringLiteral("Note"), QStringLiteral("identifier == 'NOTE-1'"));
        ASSERT_TRUE(note);
        EXPECT_EQ(platform::toObject(note->valueForKey(QStringLiteral("folder"))), folder);
        // Every item the previous library held (opening may add the welcome note of a first library).
        FetchRequest all(QStringLiteral("Item"), platform::Predicate::predicateWithFormat(
                                                     QStringLiteral("identifier == 'ITEM-1' OR identifier == 'NOTE-1' OR identifier BEGINSWITH 'EXTRA-'")));
        // The fetch names Item, but NOTE-1 was inserted as a Note, so it is counted through the
        // subentities. The total is the item, the note and the extras: 20002 for 20000 extras.
        all.setIncludesSubentities(true);
        EXPECT_EQ(context->countForFetchRequest(all), 2 + extraItems);
    }

    // Looks beside the store for the files a migration writes before it is complete. An empty list
    // means that none is in progress or left over.
    QStringList leftovers() const
    {
        return QDir(QFileInfo(storePath).path()).entryList({QStringLiteral("*.migrating-*")}, QDir::Files);
    }

    std::shared_ptr<const platform::ManagedObjectModel> previousModel;
    QString root;
    QString storePath;
    QString itemURI;
    QString storeIdentifier;
    ScriptedAlertPresenter presenter;
    RecordingTerminator terminator;
};

} // namespace

TEST_F(LibraryMigrationTest, ALibraryOfThePreviousModelOpensWithEverythingItHeld)
{
    writePreviousLibrary();
    auto manager = makeManager();
    // This call opens the store and migrates it on the way. On failure it gives null, and the
    // presenter's first error explains why.
    ASSERT_TRUE(manager->persistentStoreCoordinator()) << (presenter.errors.isEmpty() ? std::string()
                                                           : presenter.errors.first().description().toStdString());
    EXPECT_EQ(manager->persistentStore()->identifier(), storeIdentifier);
    expectPreviousLibrary(manager->managedObjectContext());
    // What the current model added starts empty and takes values.
    ManagedObjectContext* context = manager->managedObjectContext();
    EXPECT_TRUE(context->insertNewObjectForEntityForName(QStringLiteral("RuleSet")));
    platform::Error error;
    EXPECT_TRUE(context->save(&error)) << error.description().toStdString();
    // Destroys the manager, and with it the use of the context pointer, before the store file is
    // inspected from outside.
    manager.reset();

    const QVariantMap metadata = PersistentStoreCoordinator::metadataForPersistentStoreOfType(PersistentStoreCoordinator::SQLiteStoreType, storePath);
    // The hashes are read from the file, so this shows that the migrated form reached the disk and
    // was not just held in memory.
    EXPECT_TRUE(CVLibraryModel::currentModel()->isCompatibleWithEntityHashes(
        metadata.value(PersistentStoreCoordinator::StoreModelVersionHashesKey).toMap()));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
    // SQLite keeps changes not yet copied into the main file in the -wal file. A missing or empty
    // one passes; one with content would mean that the store file alone is incomplete.
    EXPECT_FALSE(QFileInfo::exists(storePath + QStringLiteral("-wal")) && QFileInfo(storePath + QStringLiteral("-wal")).size() > 0);
    EXPECT_TRUE(presenter.errors.isEmpty());

    // The store now has the current model, so this opening must find the same contents without
    // help from a migration.
    auto again = makeManager();
    expectPreviousLibrary(again->managedObjectContext());
}

TEST_F(LibraryMigrationTest, AMigrationKilledHalfWayLeavesTheLibraryAsItWas)
{
    // Many items stretch the migration, so that the parent has time to catch the partial file and
    // kill the child before it finishes.
    const int extra = 20000;
    writePreviousLibrary(extra);
    const QByteArray before = test::readFile(storePath);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child opens the store through a bare coordinator and leaves by _exit(), which skips the
    // exit handlers and buffers it inherited from the test program.
    if (child == 0) {
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(CVLibraryModel::currentModel());
        coordinator->addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, storePath,
                                        {{PersistentStoreCoordinator::MigratePersistentStoresAutomaticallyOption, true}});
        _exit(0);
    }
    // Killed as soon as the migrated file is being written.
    QElapsedTimer timer;
    // Polls every 200 microseconds and gives up after 20 seconds, so a migration that never writes
    // a partial file ends in a failure and not in a hang.
    timer.start();
    while (leftovers().isEmpty() && timer.elapsed() < 20000)
        usleep(200);
    const bool halfWay = !leftovers().isEmpty();
    kill(child, SIGKILL);
    int status = 0;
    // Until the child has been collected it might still be writing, so the store is compared only
    // after this.
    waitpid(child, &status, 0);
    ASSERT_TRUE(halfWay) << "the migration never started writing";
    // A child that got to _exit(0) before the signal has an exit status instead. The store would
    // then be migrated already and the comparison below would say nothing about an interruption.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the migration finished before it could be killed";
    EXPECT_EQ(test::readFile(storePath), before) << "the store is untouched";

    auto manager = makeManager();
    ASSERT_TRUE(manager->persistentStoreCoordinator());
    expectPreviousLibrary(manager->managedObjectContext(), extra);
    EXPECT_TRUE(leftovers().isEmpty()) << "the killed migration's partial file is gone";
}

TEST_F(LibraryMigrationTest, AMigrationThatFailsHalfWayLeavesTheStoreAsItWasWithNothingBeside)
{
    const int extra = 5000;
    writePreviousLibrary(extra);
    const QByteArray before = test::readFile(storePath);
    // In a child whose files cannot grow past half the store's size, the migrated file fails part of
    // the way through writing.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default the signal for exceeding the size limit ends the process. Ignored, it lets
        // the write fail with an error, which is the path under test.
        std::signal(SIGXFSZ, SIG_IGN);
        // Set after the fork, so the limit binds the child alone. A store of 2,000,000 bytes, for
        // example, lets no file grow beyond 1,000,000; reading the larger store is still possible.
        const rlimit limit{rlim_t(before.size() / 2), rlim_t(before.size() / 2)};
        setrlimit(RLIMIT_FSIZE, &limit);
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(CVLibraryModel::currentModel());
        platform::Error error;
        const bool opened = coordinator->addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, storePath,
                                                            {{PersistentStoreCoordinator::MigratePersistentStoresAutomaticallyOption, true}},
                                                            &error);
        // Success of the test is a failed opening: 0 means refused with an error, 2 refused
        // without one, and 1 that the store opened after all.
        _exit(opened ? 1 : error.isNull() ? 2 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the migration did not fail, 2: it failed without an error";
    EXPECT_EQ(test::readFile(storePath), before);
    // Checked before any manager opens the library, so the failing migration must have removed its
    // partial file itself. In the killed case that is left to the next opening.
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();

    // The parent has no size limit, so the same migration now has to succeed from the unchanged
    // store.
    auto manager = makeManager();
    ASSERT_TRUE(manager->persistentStoreCoordinator());
    expectPreviousLibrary(manager->managedObjectContext(), extra);
}

TEST_F(LibraryMigrationTest, ANewStoreThatWasNeverSavedOpensAgain)
{
    // The program ends (killed) right after making the store, before its first save wrote the version.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CVLibraryManager manager;
        manager.setLibraryFilename(storePath);
        // SIGKILL runs no destructors, so nothing gets a chance to save on the way out. If the
        // store could not be made, the child exits with 1 and the parent's signal check fails.
        if (manager.persistentStoreCoordinator())
            kill(getpid(), SIGKILL);
        _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(QFileInfo(storePath).isFile());
    // Confirms the state the test is about: the file exists but carries no library version, which
    // the next opening must accept.
    EXPECT_FALSE(PersistentStoreCoordinator::metadataForPersistentStoreOfType(PersistentStoreCoordinator::SQLiteStoreType, storePath)
                     .contains(CVLibraryManager::CVLibraryVersionKey));

    auto manager = makeManager();
    ASSERT_TRUE(manager->persistentStoreCoordinator());
    EXPECT_TRUE(presenter.errors.isEmpty());
    // Opening without an error is not enough; the store must also take a new object and save it.
    ASSERT_TRUE(manager->managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("Item")));
    EXPECT_TRUE(manager->managedObjectContext()->save());
}
