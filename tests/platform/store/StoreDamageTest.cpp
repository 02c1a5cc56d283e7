/*
 * Damages closed SQLite store files on purpose and checks how opening, reading, saving and
 * recovery behave afterwards, with a removed log and a plain backup as further cases.
 * makeFilledStore writes a store that spans many pages, and damage then spoils pages of the closed
 * file at places found through SQLite's page statistics. Several tests take a digest of the file
 * before the step under test and compare it later, to show that the file wasn't changed. Inner
 * scopes close the coordinator where the file and its side files are judged next.
 */
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/SqliteDatabase.h"
#include "platform/store/StoreError.h"

#include "tests/support/TestHelpers.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace platform;

namespace {

std::shared_ptr<const ManagedObjectModel> damageModel()
{
    // Loaded on the first call and shared from then on, so stores are written, reopened and
    // recovered with one and the same model.
    static auto shared = ManagedObjectModel::modelFromFile(test::dataPath(QStringLiteral("Library.json")));
    return shared;
}

QByteArray fileDigest(const QString& path)
{
    return QCryptographicHash::hash(test::readFile(path), QCryptographicHash::Sha256);
}

// A name has at least 127 characters, 7 in front and 120 of padding, so 1500 of them fill more
// than 46 pages of 4096 bytes. The damage step needs more than ten leaf pages to work on.
constexpr int DamageItemCount = 1500;

// A closed store of items, each with a tag (so a join table holds rows too) and a long name, so that the
// item table spans many pages.
QString makeFilledStore()
{
    const QString path = test::makeTemporaryFolder() + QStringLiteral("/Library.cvlibrary");
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(damageModel());
    // EXPECT is used here because ASSERT can't stand in a function that returns a value.
    EXPECT_TRUE(coordinator->addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, path, {}));
    ManagedObjectContext context(coordinator);
    ManagedObject* tag = context.insertNewObjectForEntityForName(QStringLiteral("Tag"));
    tag->setValueForKey(QStringLiteral("a tag"), QStringLiteral("name"));
    for (int i = 0; i < DamageItemCount; ++i) {
        ManagedObject* item = context.insertNewObjectForEntityForName(QStringLiteral("Item"));
        item->setValueForKey(QString(QStringLiteral("item %1 ").arg(i) + QString(120, QLatin1Char('n'))), QStringLiteral("name"));
        // The items share one tag, so the store ends up with 1500 items, 1500 links and 1 tag; the
        // recovery of a whole store counts on this sum.
        item->setValueForKey(QVariantList{fromObject(tag)}, QStringLiteral("tags"));
    }
    Error error;
    EXPECT_TRUE(context.save(&error)) << error.description().toStdString();
    return path;
}

// The pages of the item table's leaves, as SQLite's page statistics name them.
QList<qint64> itemLeafPages(const QString& path)
{
    QList<qint64> pages;
    SqliteDatabase db;
    if (!db.open(path, SqliteDatabase::OpenMode::ReadOnly))
        return pages;
    // SQLite has dbstat only when built with it. If the statement can't be prepared the list stays
    // empty, and damage then fails its check on the number of leaves.
    SqliteStatement statement = db.prepare(QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'Z_Item' AND pagetype = 'leaf' ORDER BY pageno"));
    while (statement.isValid() && statement.step() == SQLITE_ROW)
        pages << statement.int64(0);
    return pages;
}

// File offsets are worked out as page numbers times this, so they hit whole pages only if the
// store was made with this page size.
constexpr qsizetype DamagePageSize = 4096;

enum class Damage { GarbageInTheMiddle, ZeroedTail };

// Damage in pages where reading the header and the metadata does not look.
void damage(const QString& path, Damage kind)
{
    QByteArray bytes = test::readFile(path);
    const QList<qint64> leaves = itemLeafPages(path);
    ASSERT_GT(leaves.size(), 10);
    if (kind == Damage::GarbageInTheMiddle) {
        // SQLite numbers pages from 1, so page n starts at (n - 1) * 4096, and page 3 at byte
        // 8192.
        const qsizetype start = (leaves.at(leaves.size() / 2) - 1) * DamagePageSize;
        // A fixed seed gives the same garbage on each run. The unsigned product wraps at 32 bits
        // by rule, and the byte is taken from bit 16 upwards because the low bits of such a
        // generator repeat soon.
        quint32 noise = 12345;
        for (qsizetype i = start; i < start + DamagePageSize; ++i) {
            noise = noise * 1103515245u + 12345u;
            bytes[i] = char(noise >> 16);
        }
    } else {
        // The last pages zeroed, as a disk that lost the end of a write leaves them.
        const qsizetype start = (leaves.last() - 2) * DamagePageSize;
        // The start lies one page before the last item leaf: if that leaf is page 60, it is 58 *
        // 4096, where page 59 begins. Everything from there on is zeroed, whichever table it
        // belongs to, and the file keeps its length.
        ASSERT_LT(start, bytes.size());
        for (qsizetype i = start; i < bytes.size(); ++i)
            bytes[i] = 0;
    }
    test::writeFile(path, bytes);
}

const struct DamageCase {
    const char* name;
    Damage kind;
} damageCases[] = {{"garbage in the middle", Damage::GarbageInTheMiddle}, {"zeroed tail", Damage::ZeroedTail}};

} // namespace

TEST(StoreDamage, DamageAStatementMeetsStopsEveryWriteAndLeavesTheFileAsItWas)
{
    for (const DamageCase& row : damageCases) {
        SCOPED_TRACE(row.name);
        const QString path = makeFilledStore();
        damage(path, row.kind);
        // The digest is taken after the damage, as it is the damaged file that must stay as it is.
        const QByteArray before = fileDigest(path);
        {
            auto coordinator = std::make_shared<PersistentStoreCoordinator>(damageModel());
            int told = 0;
            Error toldError;
            coordinator->setDamageHandler([&](const Error& error) {
                // Counting the calls shows that the handler runs when the damage is first met and
                // not again when the save is refused.
                ++told;
                toldError = error;
            });
            Error error;
            // A plain open reads the header and the metadata only: the damage lies deeper.
            ASSERT_TRUE(coordinator->addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, path, {}, &error))
                << error.description().toStdString();
            ManagedObjectContext context(coordinator);
            FetchRequest all(QStringLiteral("Item"));
            // Asking for full objects makes the fetch read the rows themselves, and so reach the
            // spoiled leaves.
            all.setReturnsObjectsAsFaults(false);
            context.executeFetchRequest(all, &error);
            EXPECT_TRUE(coordinator->isDamaged());
            EXPECT_EQ(told, 1);
            EXPECT_TRUE(PersistentStoreCoordinator::isDamageError(toldError));
            EXPECT_EQ(toldError.code(), StoreError::FileReadCorruptFile);

            context.insertNewObjectForEntityForName(QStringLiteral("Item"))->setValueForKey(QStringLiteral("new"), QStringLiteral("name"));
            EXPECT_FALSE(context.save(&error));
            EXPECT_TRUE(PersistentStoreCoordinator::isDamageError(error)) << error.description().toStdString();
            EXPECT_EQ(told, 1) << "told once";
        }
        // The coordinator and the context are gone by now, so anything written on closing would
        // show here as well.
        EXPECT_EQ(fileDigest(path), before) << "nothing was written to the damaged file";
        EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
        EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal")));
    }
}

TEST(StoreDamage, TheBackgroundCheckFindsDamageBeforeTheFirstWriteAndPassesASoundStore)
{
    for (const DamageCase& row : damageCases) {
        SCOPED_TRACE(row.name);
        const QString path = makeFilledStore();
        damage(path, row.kind);
        const QByteArray before = fileDigest(path);
        {
            auto coordinator = std::make_shared<PersistentStoreCoordinator>(damageModel());
            Error error;
            ASSERT_TRUE(coordinator->addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, path,
                                                        {{PersistentStoreCoordinator::BackgroundIntegrityCheckOption, true}}, &error));
            // A save made at once still waits for the check's result, and is refused.
            ManagedObjectContext context(coordinator);
            // The new object is a tag, while the damage is aimed at the item table. The save must
            // be refused all the same, as the check covers the store and not just the table being
            // written.
            context.insertNewObjectForEntityForName(QStringLiteral("Tag"))->setValueForKey(QStringLiteral("new"), QStringLiteral("name"));
            EXPECT_FALSE(context.save(&error));
            EXPECT_TRUE(PersistentStoreCoordinator::isDamageError(error)) << error.description().toStdString();
            EXPECT_TRUE(coordinator->isDamaged());
            EXPECT_FALSE(coordinator->isCheckingIntegrity());
        }
        EXPECT_EQ(fileDigest(path), before);
    }

    // A sound store: the check passes, writes go on, and opening and reading alone wrote nothing.
    const QString path = makeFilledStore();
    const QByteArray before = fileDigest(path);
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(damageModel());
    ASSERT_TRUE(coordinator->addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, path,
                                                {{PersistentStoreCoordinator::BackgroundIntegrityCheckOption, true}}));
    ManagedObjectContext context(coordinator);
    EXPECT_EQ(context.countForFetchRequest(FetchRequest(QStringLiteral("Item"))), DamageItemCount);
    // Until the check has ended, a false isDamaged could mean merely that nothing was found yet,
    // so the test waits first.
    coordinator->waitForIntegrityCheck();
    EXPECT_FALSE(coordinator->isDamaged());
    EXPECT_EQ(fileDigest(path), before) << "opening and reading write nothing";
    context.insertNewObjectForEntityForName(QStringLiteral("Tag"))->setValueForKey(QStringLiteral("new"), QStringLiteral("name"));
    Error error;
    EXPECT_TRUE(context.save(&error)) << error.description().toStdString();
}

TEST(StoreDamage, ALogRemovedWhileTheStoreIsOpenRefusesLaterSavesAndKeepsWhatWasSaved)
{
    const QString path = makeFilledStore();
    {
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(damageModel());
        ASSERT_TRUE(coordinator->addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, path, {}));
        ManagedObjectContext context(coordinator);
        context.insertNewObjectForEntityForName(QStringLiteral("Tag"))->setValueForKey(QStringLiteral("saved"), QStringLiteral("name"));
        Error error;
        ASSERT_TRUE(context.save(&error)) << error.description().toStdString();
        ASSERT_TRUE(QFile::exists(path + QStringLiteral("-wal")));
        // With its name gone, the log can't be found by a later open, so a further save that went
        // into it could be lost. That is why the next save has to be refused.
        ASSERT_TRUE(QFile::remove(path + QStringLiteral("-wal")));
        context.insertNewObjectForEntityForName(QStringLiteral("Tag"))->setValueForKey(QStringLiteral("refused"), QStringLiteral("name"));
        EXPECT_FALSE(context.save(&error));
        EXPECT_EQ(error.localizedDescription(), QStringLiteral("The store's log file was removed while the store was open."));
        EXPECT_FALSE(coordinator->isDamaged()) << "the file itself is sound";
    }
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(damageModel());
    ASSERT_TRUE(coordinator->addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, path,
                                                {{PersistentStoreCoordinator::IntegrityCheckOption, true}}));
    ManagedObjectContext context(coordinator);
    const QList<ManagedObject*> tags = context.executeFetchRequest(FetchRequest(QStringLiteral("Tag")));
    QStringList names;
    for (ManagedObject* tag : tags)
        names << tag->valueForKey(QStringLiteral("name")).toString();
    // The store was closed and opened again without the removed log, so a save reported as good
    // must have reached a file that is still there.
    EXPECT_TRUE(names.contains(QStringLiteral("saved"))) << "what was reported saved is there";
    EXPECT_FALSE(names.contains(QStringLiteral("refused")));
}

TEST(StoreDamage, RecoveryCopiesWhatReadsIntoASoundStoreAndLeavesTheDamagedFileAlone)
{
    for (const DamageCase& row : damageCases) {
        SCOPED_TRACE(row.name);
        const QString path = makeFilledStore();
        QString uuid;
        {
            const QVariantMap metadata = PersistentStoreCoordinator::metadataForPersistentStoreOfType({}, path);
            // The UUID is read while the file is still whole, to compare with the recovered store
            // further down.
            uuid = metadata.value(PersistentStoreCoordinator::StoreUUIDKey).toString();
        }
        damage(path, row.kind);
        const QByteArray before = fileDigest(path);
        const QString recovered = test::makeTemporaryFolder() + QStringLiteral("/Recovered.cvlibrary");
        PersistentStoreCoordinator::RecoveryResult result;
        Error error;
        ASSERT_TRUE(PersistentStoreCoordinator::recoverStore(damageModel(), path, recovered, &result, &error))
            << error.description().toStdString();
        EXPECT_FALSE(result.complete);
        EXPECT_EQ(fileDigest(path), before);
        EXPECT_TRUE(SqliteDatabase::checkFile(recovered, SqliteDatabase::Check::Full, &error)) << error.localizedFailureReason().toStdString();

        auto coordinator = std::make_shared<PersistentStoreCoordinator>(damageModel());
        PersistentStore* store = coordinator->addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, recovered, {}, &error);
        ASSERT_TRUE(store) << error.description().toStdString();
        EXPECT_EQ(store->identifier(), uuid) << "object IDs stay valid";
        ManagedObjectContext context(coordinator);
        const int items = context.countForFetchRequest(FetchRequest(QStringLiteral("Item")));
        // Some items must be lost and more than half kept. A recovery that gave up at the first
        // bad page in the middle could miss this lower bound.
        EXPECT_GT(items, DamageItemCount / 2);
        EXPECT_LT(items, DamageItemCount);
        // The tag links that read come back, and none names an item that did not.
        const QList<ManagedObject*> tags = context.executeFetchRequest(FetchRequest(QStringLiteral("Tag")));
        ASSERT_EQ(tags.size(), 1);
        const QVariantList tagged = tags.first()->valueForKey(QStringLiteral("items")).toList();
        // The zeroed tail can also take pages of the join table, so no lower bound on the links is
        // set for that case.
        if (row.kind == Damage::GarbageInTheMiddle) {
            EXPECT_GT(tagged.size(), DamageItemCount / 2);
        }
        EXPECT_LE(tagged.size(), items);
        for (const QVariant& item : tagged)
            EXPECT_FALSE(toObject(item)->valueForKey(QStringLiteral("name")).toString().isEmpty());
        // New objects get keys past the recovered ones.
        context.insertNewObjectForEntityForName(QStringLiteral("Item"))->setValueForKey(QStringLiteral("new"), QStringLiteral("name"));
        // A key already taken by a recovered row would clash with it here and make the save fail.
        EXPECT_TRUE(context.save(&error)) << error.description().toStdString();
    }
}

TEST(StoreDamage, RecoveryOfAFileWithNothingReadableLeavesNoFileAndASoundStoreIsCopiedWhole)
{
    const QString path = makeFilledStore();
    const QString folder = test::makeTemporaryFolder();
    PersistentStoreCoordinator::RecoveryResult result;
    Error error;
    ASSERT_TRUE(PersistentStoreCoordinator::recoverStore(damageModel(), path, folder + QStringLiteral("/whole"), &result, &error));
    EXPECT_TRUE(result.complete);
    // That is 1500 + 1500 + 1 = 3001 rows.
    EXPECT_EQ(result.rowsRecovered, DamageItemCount * 2 + 1) << "the items, the tag and the tag's links";

    QByteArray bytes = test::readFile(path);
    // The first 16 bytes are the string by which SQLite knows its files. With them overwritten the
    // file isn't taken for a database, although the pages after them are untouched.
    bytes.replace(0, 16, QByteArray(16, 'x'));
    test::writeFile(path, bytes);
    EXPECT_FALSE(PersistentStoreCoordinator::recoverStore(damageModel(), path, folder + QStringLiteral("/nothing"), &result, &error));
    EXPECT_FALSE(error.isNull());
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/nothing")));
    // A failed recovery must leave neither the target nor a side file with the .source ending next
    // to it.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/nothing.source")));
}

TEST(StoreDamage, ABackupOfAClosedFileIsASingleSoundFileAndLeavesTheSourceAsItWas)
{
    const QString path = makeFilledStore();
    const QByteArray before = fileDigest(path);
    const QString copy = test::makeTemporaryFolder() + QStringLiteral("/Backup.cvlibrary");
    Error error;
    ASSERT_TRUE(SqliteDatabase::backupFile(path, copy, &error)) << error.description().toStdString();
    EXPECT_EQ(fileDigest(path), before);
    // The copy has to stand alone: if part of it were still in a log, moving the one file would
    // lose that part.
    EXPECT_FALSE(QFile::exists(copy + QStringLiteral("-wal")));
    EXPECT_TRUE(SqliteDatabase::checkFile(copy, SqliteDatabase::Check::Full, &error));
    EXPECT_FALSE(SqliteDatabase::backupFile(path, copy, &error)) << "an existing file is not overwritten";
}
