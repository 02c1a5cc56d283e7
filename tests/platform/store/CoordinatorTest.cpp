/*
 * Exercises PersistentStoreCoordinator against real store files on disk: creating and reopening,
 * metadata, refused files, options, copying, recovery from a leftover log and the integrity check.
 * Tests that need an existing store begin with makeStore, which builds one in a temporary folder
 * and hands back its path after its own coordinator is gone, so later steps see what reached the
 * file. Refusals are judged by the call's result and, where a file was there before, by its bytes
 * staying the same. Rows and pending metadata reach the file through ManagedObjectContext::save,
 * so the tests that write them share one coordinator between the context and the store.
 */
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/StoreError.h"

#include "tests/support/TestHelpers.h"

#include <QRectF>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace platform;

namespace {
std::shared_ptr<const ManagedObjectModel> model()
{
    // Loaded on the first call and then shared, so stores made by one coordinator match the model
    // of the next one that opens them.
    static auto shared = ManagedObjectModel::modelFromFile(test::dataPath(QStringLiteral("Library.json")));
    return shared;
}

QByteArray digest(const QString& path)
{
    return QCryptographicHash::hash(test::readFile(path), QCryptographicHash::Sha256);
}

QStringList sidecars(const QString& path)
{
    // SQLite names its write-ahead log, shared-memory index and rollback journal by adding these
    // suffixes to the database path. An empty result means that the store is a single file, with
    // nothing left to replay beside it.
    QStringList found;
    for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        if (QFile::exists(path + suffix))
            found << suffix;
    }
    return found;
}

// The store is closed when the local coordinator goes out of scope on return. The checks here are
// EXPECT because gtest's ASSERT macros need a function returning void; after a failure the path
// still comes back and uuid stays unwritten.
QString makeStore(QString* uuid = nullptr)
{
    const QString path = test::makeTemporaryFolder() + QStringLiteral("/Library.cvlibrary");
    PersistentStoreCoordinator coordinator(model());
    Error error;
    PersistentStore* store = coordinator.addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, path, {}, &error);
    EXPECT_TRUE(store) << error.description().toStdString();
    if (store && uuid)
        *uuid = store->identifier();
    return path;
}
} // namespace

TEST(PersistentStoreCoordinator, CreatesAStoreWithAUuidThatLastsAndLeavesOneFile)
{
    QString uuid;
    const QString path = makeStore(&uuid);
    // 36 characters is a UUID in its plain form: 32 hex digits and 4 hyphens, without braces.
    EXPECT_EQ(uuid.size(), 36);
    EXPECT_TRUE(sidecars(path).isEmpty()) << sidecars(path).join(QLatin1Char(' ')).toStdString();

    // The coordinator that made the store no longer exists, so an equal UUID here must have been
    // read from the file.
    PersistentStoreCoordinator coordinator(model());
    PersistentStore* store = coordinator.addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, path, {});
    ASSERT_TRUE(store);
    EXPECT_EQ(store->identifier(), uuid);
    const QVariantMap metadata = coordinator.metadataForPersistentStore(store);
    EXPECT_EQ(metadata.value(PersistentStoreCoordinator::StoreUUIDKey).toString(), uuid);
    EXPECT_EQ(metadata.value(PersistentStoreCoordinator::StoreTypeKey).toString(), QStringLiteral("SQLite"));

    // A second coordinator (read-only, as a search job opens it) beside the first.
    PersistentStoreCoordinator reader(model());
    EXPECT_TRUE(reader.addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, path,
                                          {{PersistentStoreCoordinator::ReadOnlyOption, true}}));
    // The read-only store is the last to close. The sidecar check waits until both are removed,
    // since files beside the store are legitimate while either still has it open.
    EXPECT_TRUE(coordinator.removePersistentStore(store));
    EXPECT_TRUE(reader.removePersistentStore(reader.persistentStores().first()));
    EXPECT_TRUE(sidecars(path).isEmpty()) << sidecars(path).join(QLatin1Char(' ')).toStdString();
}

TEST(PersistentStoreCoordinator, MetadataOnOpenAndClosedStores)
{
    QString uuid;
    const QString path = makeStore(&uuid);

    Error error;
    QVariantMap metadata = PersistentStoreCoordinator::metadataForPersistentStoreOfType(
        PersistentStoreCoordinator::SQLiteStoreType, path, &error);
    ASSERT_FALSE(metadata.isEmpty()) << error.description().toStdString();
    // The additions go into the map just read, so the store's own keys are written back with them.
    metadata.insert(QStringLiteral("LibraryVersion"), 203);
    metadata.insert(QStringLiteral("Selected Items"), QVariantList{QStringLiteral("a"), QStringLiteral("b")});
    // A foreign UUID does not make the write fail: the call below succeeds, the other keys are
    // stored and this one is ignored, as the identifier check after reopening shows.
    metadata.insert(PersistentStoreCoordinator::StoreUUIDKey, QStringLiteral("not mine"));
    ASSERT_TRUE(PersistentStoreCoordinator::setMetadataForPersistentStoreOfType(metadata, {}, path, &error))
        << error.description().toStdString();
    EXPECT_TRUE(sidecars(path).isEmpty());

    auto shared = std::make_shared<PersistentStoreCoordinator>(model());
    PersistentStoreCoordinator& coordinator = *shared;
    // The context gets no objects in this test, so the save further down has nothing but metadata
    // to write and must still write it.
    ManagedObjectContext context(shared);
    PersistentStore* store = coordinator.addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, path, {});
    ASSERT_TRUE(store);
    metadata = coordinator.metadataForPersistentStore(store);
    EXPECT_EQ(metadata.value(QStringLiteral("LibraryVersion")).toInt(), 203);
    EXPECT_EQ(metadata.value(QStringLiteral("Selected Items")).toList().size(), 2);
    EXPECT_EQ(store->identifier(), uuid) << "the store UUID cannot be replaced from outside";

    // Set on the open store: visible at once, in the file with the next save.
    metadata.insert(QStringLiteral("LibraryVersion"), 245);
    coordinator.setMetadata(metadata, store);
    EXPECT_EQ(coordinator.metadataForPersistentStore(store).value(QStringLiteral("LibraryVersion")).toInt(), 245);
    // The static call reads the file without this coordinator, so it still gives 203 while the
    // open store already answers 245. After the save both agree.
    EXPECT_EQ(PersistentStoreCoordinator::metadataForPersistentStoreOfType({}, path).value(QStringLiteral("LibraryVersion")).toInt(), 203);
    ASSERT_TRUE(context.save(&error)) << error.description().toStdString();
    EXPECT_EQ(PersistentStoreCoordinator::metadataForPersistentStoreOfType({}, path).value(QStringLiteral("LibraryVersion")).toInt(), 245);

    // Metadata is a property list: a value no property list holds is refused, and the file keeps what it had.
    metadata.insert(QStringLiteral("LibraryVersion"), 300);
    // The valid change to 300 travels with the rectangle, so a partial write would show: the file
    // must still say 245 at the end, not 300.
    metadata.insert(QStringLiteral("Frame"), QRectF(0, 0, 10, 10));
    EXPECT_FALSE(PersistentStoreCoordinator::setMetadataForPersistentStoreOfType(metadata, {}, path));
    // Setting the value on the open store reports nothing here; the refusal comes from the save
    // that follows.
    coordinator.setMetadata(metadata, store);
    EXPECT_FALSE(context.save(&error));
    EXPECT_EQ(PersistentStoreCoordinator::metadataForPersistentStoreOfType({}, path).value(QStringLiteral("LibraryVersion")).toInt(), 245);
}

TEST(PersistentStoreCoordinator, BadFilesAreRefusedAndLeftAlone)
{
    const QString good = makeStore();
    const QByteArray bytes = test::readFile(good);
    // The cases below cut and damage this image, so it must be big enough: with more than 4096
    // bytes, the truncated one keeps over 3072 and the flipped one has damage from offset 2048 on.
    ASSERT_GT(bytes.size(), 4096);
    const QString folder = test::makeTemporaryFolder();

    // The first 2048 bytes stay intact, so the file header still looks like a store's and the
    // damage has to be noticed further in. Every seventh byte after that is changed, and the
    // length stays the same.
    QByteArray flipped = bytes;
    for (qsizetype i = 2048; i < bytes.size(); i += 7)
        flipped[i] = char(flipped[i] ^ 0x5a);

    // Runs from files with no valid header to ones whose header is fine but whose content is not.
    // 100 bytes is exactly the length of the SQLite database header, so that case has a header and
    // nothing behind it.
    const struct {
        const char* name;
        QByteArray contents;
    } cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("hello, this is not a store")},
        {"truncated", bytes.left(bytes.size() - 1024)},
        {"header only", bytes.left(100)},
        {"damaged pages", flipped},
    };
    for (const auto& row : cases) {
        const QString path = folder + QLatin1Char('/') + QString::fromLatin1(row.name);
        test::writeFile(path, row.contents);
        // Taken before the three attempts below (open, read metadata, write metadata), so one
        // comparison afterwards covers them all.
        const QByteArray before = digest(path);
        PersistentStoreCoordinator coordinator(model());
        Error error;
        EXPECT_FALSE(coordinator.addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, path, {}, &error)) << row.name;
        EXPECT_FALSE(error.isNull()) << row.name;
        EXPECT_FALSE(error.localizedDescription().isEmpty());
        EXPECT_TRUE(PersistentStoreCoordinator::metadataForPersistentStoreOfType({}, path).isEmpty()) << row.name;
        EXPECT_FALSE(PersistentStoreCoordinator::setMetadataForPersistentStoreOfType({{QStringLiteral("k"), 1}}, {}, path)) << row.name;
        EXPECT_EQ(digest(path), before) << row.name;
        EXPECT_TRUE(sidecars(path).isEmpty()) << row.name;
        // The caller may put the file aside and try again with the same coordinator (the thumbnail cache does).
        ASSERT_TRUE(QFile::remove(path));
        // With the bad file gone, the path is free and a new store is created there. This also
        // shows that the failed attempt left nothing in the coordinator that blocks the same path.
        EXPECT_TRUE(coordinator.addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, path, {}, &error))
            << row.name << ": " << error.description().toStdString();
    }
}

TEST(PersistentStoreCoordinator, AStoreOfAnotherModelVersionIsRefused)
{
    const QString path = makeStore();
    const QByteArray before = digest(path);
    // This model has one entity with a single attribute and its own version identifier, so it does
    // not match the one the store was made with. The file itself is sound, which is why the error
    // code is checked and not just the failure.
    auto newer = ManagedObjectModel::modelFromJson(
        R"({"versionIdentifier":"9","entities":[{"name":"Item","attributes":[{"name":"title","type":"string"}]}]})");
    ASSERT_TRUE(newer);
    PersistentStoreCoordinator coordinator(newer);
    Error error;
    EXPECT_FALSE(coordinator.addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, path, {}, &error));
    EXPECT_EQ(error.code(), StoreError::PersistentStoreIncompatibleVersionHash);
    EXPECT_EQ(digest(path), before);
}

TEST(PersistentStoreCoordinator, OptionsAndBackupCopy)
{
    const QString folder = test::makeTemporaryFolder();
    PersistentStoreCoordinator coordinator(model());
    Error error;
    // Pragmas cannot take parameters, so anything but a plain word is refused.
    EXPECT_FALSE(coordinator.addPersistentStore(
        PersistentStoreCoordinator::SQLiteStoreType, {}, folder + QStringLiteral("/a"),
        {{PersistentStoreCoordinator::SQLitePragmasOption, QVariantMap{{QStringLiteral("synchronous"), QStringLiteral("OFF; DROP TABLE Z_METADATA")}}}},
        &error));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/a")));
    // A read-only open cannot create the store, so a missing file is an error here, whereas the
    // same call without the option would make one.
    EXPECT_FALSE(coordinator.addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, folder + QStringLiteral("/missing"),
                                                {{PersistentStoreCoordinator::ReadOnlyOption, true}}, &error));
    EXPECT_EQ(error.code(), StoreError::FileNoSuchFile);
    EXPECT_FALSE(coordinator.addPersistentStore(QStringLiteral("XML"), {}, folder + QStringLiteral("/x"), {}, &error));

    PersistentStore* store = coordinator.addPersistentStore(
        PersistentStoreCoordinator::SQLiteStoreType, {}, folder + QStringLiteral("/Thumbnails"),
        {{PersistentStoreCoordinator::SQLitePragmasOption, QVariantMap{{QStringLiteral("synchronous"), QStringLiteral("NORMAL")}}}}, &error);
    ASSERT_TRUE(store) << error.description().toStdString();
    const QString copy = folder + QStringLiteral("/Copy");
    ASSERT_TRUE(coordinator.copyPersistentStore(store, copy, &error)) << error.description().toStdString();
    EXPECT_TRUE(sidecars(copy).isEmpty());
    EXPECT_FALSE(coordinator.copyPersistentStore(store, copy, &error)) << "an existing file is not overwritten";
    // Read after the refused second copy, so it also shows that the first copy is still usable. A
    // copy keeps the UUID of its source: the two files cannot be told apart by identifier.
    const QVariantMap copied = PersistentStoreCoordinator::metadataForPersistentStoreOfType({}, copy, &error);
    EXPECT_EQ(copied.value(PersistentStoreCoordinator::StoreUUIDKey).toString(), store->identifier());
}

namespace {
// The state a kill during a checkpoint leaves: the log still holds every committed page, and the main file
// has been given the log's newest first page (with the grown page count) but not yet the pages after its end.
void cutCheckpointShort(const QString& path)
{
    QByteArray main = test::readFile(path);
    const QByteArray log = test::readFile(path + QStringLiteral("-wal"));
    // The log starts with a 32-byte header, so anything longer has at least part of a frame. A
    // failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_GT(log.size(), 32);
    // SQLite stores these fields big-endian: bytes 00 00 10 00 give 4096. The cast to quint8 comes
    // first because a plain char of 0x80 or more may be negative and would fill the upper bits
    // when widened.
    auto be32 = [](const QByteArray& bytes, qsizetype offset) {
        return (quint32(quint8(bytes[offset])) << 24) | (quint32(quint8(bytes[offset + 1])) << 16)
               | (quint32(quint8(bytes[offset + 2])) << 8) | quint32(quint8(bytes[offset + 3]));
    };
    const quint32 pageSize = be32(log, 8);
    QByteArray firstPage;
    // Each frame is a 24-byte header followed by one page. With 4096-byte pages, frames start at
    // 32, 4152 and 8272. The condition leaves out a last frame that is not completely there.
    for (qsizetype frame = 32; frame + 24 + qsizetype(pageSize) <= log.size(); frame += 24 + pageSize) {
        // A frame header begins with its page number. Later frames are newer, so the last match
        // overwrites earlier ones and wins.
        if (be32(log, frame) == 1)
            firstPage = log.mid(frame + 24, pageSize);
    }
    // Fails when no frame held page 1, since firstPage is then still empty.
    ASSERT_EQ(firstPage.size(), qsizetype(pageSize));
    // Replaces as many bytes as it inserts, so the main file keeps its old, shorter length.
    main.replace(0, firstPage.size(), firstPage);
    // Offset 28 of the database header holds the size in pages. A count of 20 with 4096-byte pages
    // announces 81920 bytes, and the file must be shorter than that. The product is taken in 64
    // bits so that it cannot wrap.
    ASSERT_GT(qint64(be32(main, 28)) * pageSize, main.size()) << "the header must announce pages the file lacks";
    test::writeFile(path, main);
}
} // namespace

TEST(PersistentStoreCoordinator, AStoreLeftWithItsLogInAnInterruptedCheckpointOpensWithEveryRow)
{
    const QString path = makeStore();
    const QString copy = test::makeTemporaryFolder() + QStringLiteral("/Library.cvlibrary");
    {
        // No automatic checkpoints, so the log keeps the rows (and the store grows past its file).
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(model());
        ASSERT_TRUE(coordinator->addPersistentStore(
            PersistentStoreCoordinator::SQLiteStoreType, {}, path,
            {{PersistentStoreCoordinator::SQLitePragmasOption, QVariantMap{{QStringLiteral("wal_autocheckpoint"), QStringLiteral("0")}}}}));
        ManagedObjectContext context(coordinator);
        // One save puts all 500 rows into the log. The main file had no items when makeStore
        // finished, so the rows found later must come from the log.
        for (int i = 0; i < 500; ++i)
            context.insertNewObjectForEntityForName(QStringLiteral("Item"))
                ->setValueForKey(QStringLiteral("item %1 with a name long enough to fill pages").arg(i), QStringLiteral("name"));
        Error error;
        ASSERT_TRUE(context.save(&error)) << error.description().toStdString();
        // What a killed process leaves: the files as they are while it has the store open.
        ASSERT_TRUE(QFile::copy(path, copy));
        // Both copies have to be made inside this block, because closing the store would fold the
        // log into the main file. The -shm file is left out: SQLite rebuilds that index from the
        // log.
        ASSERT_TRUE(QFile::copy(path + QStringLiteral("-wal"), copy + QStringLiteral("-wal")));
    }
    cutCheckpointShort(copy);

    Error error;
    // Reading metadata is the first access to the interrupted copy. It must cope with a main file
    // shorter than its header says, and must not cost the rows that the open below expects.
    EXPECT_FALSE(PersistentStoreCoordinator::metadataForPersistentStoreOfType({}, copy, &error).isEmpty())
        << error.description().toStdString();
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(model());
    ASSERT_TRUE(coordinator->addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, copy, {}, &error))
        << error.description().toStdString() << " " << error.localizedFailureReason().toStdString();
    ManagedObjectContext context(coordinator);
    EXPECT_EQ(context.countForFetchRequest(FetchRequest(QStringLiteral("Item"))), 500);
    ASSERT_TRUE(coordinator->removePersistentStore(coordinator->persistentStores().first()));
    EXPECT_TRUE(sidecars(copy).isEmpty()) << "closed, the recovered store is a single file again";
}

TEST(PersistentStoreCoordinator, TheFullCheckRunsWhenAskedAndFindsDamageInsideTheFile)
{
    const QString path = makeStore();
    {
        // The inner block closes the store before its bytes are read, so the rows are in the main
        // file and not in a log beside it.
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(model());
        ASSERT_TRUE(coordinator->addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, path, {}));
        ManagedObjectContext context(coordinator);
        for (int i = 0; i < 400; ++i)
            context.insertNewObjectForEntityForName(QStringLiteral("Item"))
                ->setValueForKey(QStringLiteral("item %1 with a name long enough to fill pages").arg(i), QStringLiteral("name"));
        ASSERT_TRUE(context.save());
    }
    // Damage deep in the file, where reading the header and the metadata does not look.
    QByteArray bytes = test::readFile(path);
    // With more than 65536 bytes, the damage below starts beyond offset 40960, well away from the
    // start of the file.
    ASSERT_GT(bytes.size(), 16 * 4096);
    // Overwrites 4096 bytes that end 20480 bytes before the end. In a file of 81920 bytes that is
    // offsets 57344 to 61439; the length does not change, so size alone gives nothing away.
    for (qsizetype i = bytes.size() - 6 * 4096; i < bytes.size() - 5 * 4096; ++i)
        bytes[i] = char(0xff);
    test::writeFile(path, bytes);

    PersistentStoreCoordinator checked(model());
    Error error;
    EXPECT_FALSE(checked.addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, path,
                                            {{PersistentStoreCoordinator::IntegrityCheckOption, true}}, &error));
    EXPECT_EQ(error.code(), StoreError::FileReadCorruptFile);
    // The check reports the damage without repairing or rewriting anything, so the next open meets
    // the same file.
    EXPECT_EQ(test::readFile(path), bytes);
    // A clean open reads the header and the metadata only.
    PersistentStoreCoordinator unchecked(model());
    // The same damaged file opens without the option, so a successful open does not prove that the
    // rows are intact. A caller that needs to know must ask for the check.
    EXPECT_TRUE(unchecked.addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, path, {}, &error));
}
