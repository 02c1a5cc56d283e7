/*
 * Checks that item and folder records, pulled by the sync or read from a property list, end in the
 * right model objects and the right files on disk. A typical test writes a real file, takes the
 * item's syncRecord(), removes the item and its file, changes the record and applies it to a bare
 * object with updateFromSyncRecord(). It then compares the object's folder, names and placeholder
 * state with what lies in the library's folders. Type folders and alerts go through the shared
 * CVLibraryManager, so TearDown() has to undo what SetUp() set there.
 */
#include "model/CVDualForkFile.h"
#include "model/CVFolder.h"
#include "model/CVItem.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVRootFolder.h"
#include "platform/core/NotificationQueue.h"
#include "platform/data/FileWrapper.h"
#include "platform/data/KeyedArchiver.h"
#include "util/StringExtensions.h"

#include "tests/model/LibraryStoreFixture.h"
#include "tests/model/ScriptedAlerts.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

// A date far from the present, so a file just written cannot carry it by chance; in UTC and whole
// seconds, to compare equally in any time zone.
const QDateTime Modified = QDateTime(QDate(2011, 6, 1), QTime(9, 30), Qt::UTC);

class ItemFolderRecordsTest : public LibraryStoreFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first, since newLibrary() and insert() work on the store it sets
        // up.
        LibraryStoreFixture::SetUp();
        CVLibraryManager::sharedManager().setAlertPresenter(&presenter);
        library = newLibrary();
        // A failed assertion here makes GoogleTest skip the test body, so the tests use library
        // without checking it; TearDown() still runs.
        ASSERT_TRUE(library);
        outside = test::makeTemporaryFolder(QStringLiteral("outside"));
    }
    void TearDown() override
    {
        // The manager outlives the fixture and was given a pointer to its presenter member, which
        // must not be left there once the fixture is destroyed.
        CVLibraryManager::sharedManager().setAlertPresenter(nullptr);
        // Matched by name alone, with no sender given, so folder notifications still queued for
        // the test's items are dropped before the base class cleans up and cannot be delivered
        // during a later test.
        platform::NotificationQueue::defaultQueue().dequeueNotificationsMatching(
            { CVItem::CVItemFolderDidChangeNotification, nullptr, {} },
            platform::NotificationQueue::CoalescingOnName);
        LibraryStoreFixture::TearDown();
    }

    QString typeFolder(int itemType) const
    {
        return CVLibraryManager::sharedManager().libraryFolderPathForType(itemType);
    }

    CVFolder* newFolder(const QString& name, CVFolder* parent = nullptr)
    {
        auto* folder = insert<CVFolder>(QStringLiteral("Folder"));
        (parent ? parent : library->rootFolder())->addFoldersObject(folder);
        // Named after it is attached, so the folder already has a parent to lie under when the
        // name is set.
        folder->setName(name);
        return folder;
    }

    // An item with a file, in folder or in its type folder, last modified at Modified.
    CVItem* itemWithFile(
        const QString& name, CVFolder* folder = nullptr, const QByteArray& contents = "the report")
    {
        const QString path = (folder ? folder->absoluteFilename() : typeFolder(2)) + QLatin1Char('/') + name;
        test::writeFile(path, contents);
        QFile file(path);
        // setFileTime() works on an open file, and it comes after the contents, as writing them
        // sets the date to now.
        EXPECT_TRUE(
            file.open(QIODevice::ReadWrite) && file.setFileTime(Modified, QFileDevice::FileModificationTime));
        CVItem* item = CVItem::itemWithItemType(2, name, context.get());
        library->libraryGroup()->addItemsObject(item);
        if (folder)
            item->moveToFolder(folder);
        return item;
    }

    // A record as another computer would send it for a new item: the item's own record under a new
    // identifier, after the item and its file are gone here.
    QVariantMap recordOfRemovedItem(CVItem* item, const QString& identifier)
    {
        // The order matters: the payload comes from the file, so the record is taken before the
        // file goes, and the path is asked for before the item is deleted. The caller must not use
        // the item afterwards.
        QVariantMap record = item->syncRecord();
        QFile::remove(item->absoluteFilename());
        context->deleteObject(item);
        record.insert(QStringLiteral("identifier"), identifier);
        return record;
    }

    CVItem* newItem() { return insert<CVItem>(QStringLiteral("Item")); }

    // Every file below folder, relative to it.
    static QStringList files(const QString& folder)
    {
        QStringList entries;
        // Hidden and special files are listed too and subfolders are entered, so a file written
        // deep below is found. A missing folder gives an empty list, like an empty one.
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << QDir(folder).relativeFilePath(it.next());
        entries.sort();
        return entries;
    }

    ScriptedAlertPresenter presenter;
    CVLibrary* library = nullptr;
    QString outside;
};

} // namespace

// Goes one full round: push Report.txt from Letters, remove it here, pull it under another
// identifier. Since item and file are gone in between, the contents and the date found at the end
// must come from the record.
TEST_F(ItemFolderRecordsTest, APulledItemWritesItsFileIntoItsFolderWithItsDate)
{
    CVFolder* letters = newFolder(QStringLiteral("Letters"));
    CVItem* item = itemWithFile(QStringLiteral("Report.txt"), letters);
    const QVariantMap pushed = item->syncRecord();
    ASSERT_TRUE(pushed.contains(CVItem::FileSyncDataKey));
    EXPECT_FALSE(pushed.contains(QStringLiteral("absoluteFilename"))) << "paths of this computer stay here";
    const QVariantMap record = recordOfRemovedItem(item, QStringLiteral("PULLED-1"));

    CVItem* pulled = newItem();
    ASSERT_TRUE(pulled->validateSyncRecord(record));
    ASSERT_TRUE(pulled->updateFromSyncRecord(record));
    EXPECT_EQ(pulled->folder(), letters);
    EXPECT_EQ(pulled->filename(), QStringLiteral("Report.txt"));
    EXPECT_FALSE(pulled->isPlaceholder());
    const QString path = letters->absoluteFilename() + QStringLiteral("/Report.txt");
    EXPECT_EQ(pulled->absoluteFilename(), path);
    EXPECT_EQ(test::readFile(path), QByteArray("the report"));
    EXPECT_EQ(QFileInfo(path).lastModified().toUTC(), Modified);
}

TEST_F(ItemFolderRecordsTest, AnItemArrivingBeforeItsFolderWaitsAsAPlaceholderUntilTheFolderPlacesIt)
{
    CVFolder* later = newFolder(QStringLiteral("Later"));
    CVItem* item = itemWithFile(QStringLiteral("Plan.txt"), later, "the plan");
    QVariantMap itemRecord = recordOfRemovedItem(item, QStringLiteral("PULLED-2"));
    // Made after the item was deleted, so the item has to be put into the items list by hand
    // below.
    QVariantMap folderRecord = later->syncRecord();
    // The folder is new to this library: it is known by another identifier, and has no directory yet.
    QDir(later->absoluteFilename()).removeRecursively();
    context->deleteObject(later);
    itemRecord.insert(QStringLiteral("folder"), QVariantList { QStringLiteral("FOLDER-NEW") });
    folderRecord.insert(QStringLiteral("identifier"), QStringLiteral("FOLDER-NEW"));
    folderRecord.insert(QStringLiteral("items"), QVariantList { QStringLiteral("PULLED-2") });

    CVItem* pulled = newItem();
    // The folder's record names the item by this identifier, so it must be in place before the
    // folder is updated.
    pulled->setIdentifier(QStringLiteral("PULLED-2"));
    ASSERT_TRUE(pulled->updateFromSyncRecord(itemRecord));
    // No folder is known as FOLDER-NEW yet, so there is nowhere to write Plan.txt.
    EXPECT_TRUE(pulled->isPlaceholder());
    EXPECT_EQ(pulled->name(), QStringLiteral("Plan.txt"));
    EXPECT_FALSE(pulled->valueForKey(CVItem::FileSyncDataKey).toByteArray().isEmpty())
        << "the payload is kept";

    auto* folder = insert<CVFolder>(QStringLiteral("Folder"));
    folder->setIdentifier(QStringLiteral("FOLDER-NEW"));
    // One call has three effects checked below: the folder goes under its parent, its directory is
    // made, and the waiting item gets its file from the kept payload.
    ASSERT_TRUE(folder->updateFromSyncRecord(folderRecord));
    EXPECT_EQ(folder->parent(), library->rootFolder());
    ASSERT_TRUE(folder->folderExists());
    EXPECT_EQ(pulled->folder(), folder);
    EXPECT_FALSE(pulled->isPlaceholder());
    EXPECT_EQ(
        test::readFile(folder->absoluteFilename() + QStringLiteral("/Plan.txt")), QByteArray("the plan"));
}

TEST_F(ItemFolderRecordsTest, PulledNamesRenameOrTakeUniqueNamesAndARecordWithoutPayloadLeavesTheFile)
{
    // Renamed on the other computer: the local file follows through the display name.
    CVItem* renamed = itemWithFile(QStringLiteral("Draft.txt"));
    QVariantMap record = renamed->syncRecord();
    // With the payload gone the update has no contents to write, so the text read from Final.txt
    // must be that of the old Draft.txt.
    record.remove(CVItem::FileSyncDataKey);
    record.insert(QStringLiteral("filename"), QStringLiteral("Final.txt"));
    record.insert(QStringLiteral("name"), QStringLiteral("Final.txt"));
    ASSERT_TRUE(renamed->updateFromSyncRecord(record));
    EXPECT_EQ(renamed->filename(), QStringLiteral("Final.txt"));
    EXPECT_EQ(test::readFile(typeFolder(2) + QStringLiteral("/Final.txt")), QByteArray("the report"));
    EXPECT_FALSE(QFileInfo::exists(typeFolder(2) + QStringLiteral("/Draft.txt")));

    // Without a payload (a placeholder on the other side) nothing on disk changes.
    CVItem* kept = itemWithFile(QStringLiteral("Kept.txt"), nullptr, "local text");
    QVariantMap bare = kept->syncRecord();
    bare.remove(CVItem::FileSyncDataKey);
    ASSERT_TRUE(kept->updateFromSyncRecord(bare));
    EXPECT_EQ(test::readFile(typeFolder(2) + QStringLiteral("/Kept.txt")), QByteArray("local text"));

    // A new item for the type folder where its name is taken is stored under a unique name.
    CVItem* original = itemWithFile(QStringLiteral("Taken.txt"), nullptr, "first");
    // The payload stays in this record and the original keeps its file, so writing the pulled item
    // to Taken.txt would overwrite a file that belongs to another item.
    QVariantMap copy = original->syncRecord();
    copy.insert(QStringLiteral("identifier"), QStringLiteral("PULLED-3"));
    CVItem* pulled = newItem();
    ASSERT_TRUE(pulled->updateFromSyncRecord(copy));
    EXPECT_NE(pulled->filename(), QStringLiteral("Taken.txt"));
    EXPECT_EQ(test::readFile(typeFolder(2) + QStringLiteral("/Taken.txt")), QByteArray("first"));
    EXPECT_EQ(test::readFile(pulled->absoluteFilename()), QByteArray("first"));
}

// Two lines of checks meet the same records: validateSyncRecord() has to refuse a filename that is
// no plain name, and updateFromSyncRecord(), called in spite of that, still has to keep the file
// within the library folder. Payloads with links and folder names with path parts follow.
TEST_F(ItemFolderRecordsTest, HostileRecordsNeverReachOutsideTheLibrary)
{
    CVItem* source = itemWithFile(QStringLiteral("Source.txt"));
    const QVariantMap good = source->syncRecord();
    struct Case {
        const char* what;
        QVariantMap changes;
    };
    const QString escape = outside + QStringLiteral("/escaped.txt");
    // A file that exists elsewhere, which a path taken from the record would make the item's.
    const QString existing
        = test::makeTemporaryFolder(QStringLiteral("elsewhere")) + QStringLiteral("/existing.txt");
    test::writeFile(existing, "elsewhere");
    // The third case has a plain filename and a foreign path: no refusal is asserted for it, but
    // the path in the record must not become the item's path.
    const QList<Case> cases {
        { "a name with slashes", { { QStringLiteral("filename"), QStringLiteral("../../../escaped.txt") } } },
        { "an absolute name", { { QStringLiteral("filename"), escape } } },
        { "a path of its own",
            { { QStringLiteral("absoluteFilename"), existing },
                { QStringLiteral("filename"), QStringLiteral("x.txt") } } },
        { "a dot-dot name", { { QStringLiteral("filename"), QStringLiteral("..") } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVariantMap record = good;
        record.insert(QStringLiteral("identifier"), QStringLiteral("HOSTILE"));
        for (auto it = c.changes.constBegin(); it != c.changes.constEnd(); ++it)
            record.insert(it.key(), it.value());
        CVItem* pulled = newItem();
        // True for three of the four cases: two filenames contain a slash, and one is "..", which
        // has no slash but names the parent folder.
        if (record.value(QStringLiteral("filename")).toString().contains(QLatin1Char('/'))
            || record.value(QStringLiteral("filename")).toString() == QLatin1String("..")) {
            platform::Error error;
            EXPECT_FALSE(pulled->validateSyncRecord(record, &error)) << "the sync refuses it before applying";
            EXPECT_EQ(error.domain(), CVLibraryObject::CVLibraryObjectErrorDomain);
            EXPECT_EQ(error.code(), CVLibraryObject::CVInvalidRecordValueCode);
        }
        // Applied all the same (a caller that skips the check), it still stays inside.
        pulled->updateFromSyncRecord(record);
        EXPECT_TRUE(files(outside).isEmpty()) << files(outside).join(QLatin1Char(' ')).toStdString();
        // An item may be left without a path; if it has one, it must lie in the library folder.
        if (!pulled->absoluteFilename().isEmpty()) {
            EXPECT_TRUE(HSExtensions::isPathInsideFolder(pulled->absoluteFilename(), folder))
                << pulled->absoluteFilename().toStdString();
        }
        EXPECT_FALSE(pulled->filename().contains(QLatin1Char('/')));
        context->deleteObject(pulled);
    }

    // A payload holding a link is refused whole: nothing is written, the item stays a placeholder.
    platform::FileWrapper package = platform::FileWrapper::directory();
    package.addFileWrapper([&] {
        platform::FileWrapper link = platform::FileWrapper::symbolicLink(outside);
        link.setPreferredFilename(QStringLiteral("escape"));
        return link;
    }());
    QVariantMap fields { { QStringLiteral("contents"), package.serializedRepresentation() } };
    QVariantMap linked = good;
    linked.insert(QStringLiteral("identifier"), QStringLiteral("LINKED"));
    linked.insert(QStringLiteral("filename"), QStringLiteral("Linked.pkg"));
    linked.insert(CVItem::FileSyncDataKey, platform::KeyedArchiver::archivedDataWithRootObject(fields));
    // The decoder rejects the package as a whole instead of dropping the link and keeping the
    // rest.
    EXPECT_FALSE(CVDualForkFile::fromArchivedData(linked.value(CVItem::FileSyncDataKey).toByteArray()));
    CVItem* pulled = newItem();
    EXPECT_FALSE(pulled->validateSyncRecord(linked));
    pulled->updateFromSyncRecord(linked);
    EXPECT_FALSE(QFileInfo::exists(typeFolder(2) + QStringLiteral("/Linked.pkg")));

    // A folder record's name is one component below its parent.
    auto* hostileFolder = insert<CVFolder>(QStringLiteral("Folder"));
    EXPECT_FALSE(
        hostileFolder->validateSyncRecord({ { QStringLiteral("identifier"), QStringLiteral("F-HOSTILE") },
            { QStringLiteral("name"), QStringLiteral("../../Escaped") } }));
    // The parent is a real folder, so the name is the one thing wrong here. The update still
    // succeeds and has to place the folder below its parent.
    QVariantMap folderRecord { { QStringLiteral("identifier"), QStringLiteral("F-HOSTILE") },
        { QStringLiteral("name"), QStringLiteral("../../Escaped") },
        { QStringLiteral("parent"), QVariantList { library->rootFolder()->identifier() } } };
    ASSERT_TRUE(hostileFolder->updateFromSyncRecord(folderRecord));
    // The added slash keeps a neighbour whose name merely begins like the root folder's from
    // passing.
    EXPECT_TRUE(hostileFolder->absoluteFilename().startsWith(
        library->rootFolder()->absoluteFilename() + QLatin1Char('/')));
    // From a root folder lying directly in the library folder, two steps up and then Escaped would
    // give this path.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/../Escaped")));
}

// Applies one record, that of B, and expects both ends of its relations to follow: B goes under A
// and C under B, although A and C get no record of their own.
TEST_F(ItemFolderRecordsTest, FoldersMoveUnderTheirPulledParentAndBringTheirSubfoldersIn)
{
    CVFolder* a = newFolder(QStringLiteral("A"));
    CVFolder* b = newFolder(QStringLiteral("B"));
    CVFolder* c = newFolder(QStringLiteral("C"));
    // A file at the bottom shows whether the directories moved along: C/Inside.txt has to turn up
    // as A/B/C/Inside.txt.
    itemWithFile(QStringLiteral("Inside.txt"), c, "inside");
    // Moved into A on the other computer, and C into B.
    QVariantMap record = b->syncRecord();
    record.insert(QStringLiteral("parent"), QVariantList { a->identifier() });
    record.insert(QStringLiteral("folders"), QVariantList { c->identifier() });
    ASSERT_TRUE(b->updateFromSyncRecord(record));
    EXPECT_EQ(b->parent(), a);
    EXPECT_EQ(c->parent(), b);
    EXPECT_EQ(
        test::readFile(a->absoluteFilename() + QStringLiteral("/B/C/Inside.txt")), QByteArray("inside"));
}

// Imports item records that name their file by absolute path. The file is copied if it lies in the
// folder given to ImportSourceScope while the scope is alive; otherwise an item is still made, but
// nothing is copied. The files prepared first set up a name clash and a file that is off limits.
TEST_F(ItemFolderRecordsTest, ImportingCopiesFilesFromInsideTheImportedLibraryOnly)
{
    const QString source = test::makeTemporaryFolder(QStringLiteral("source")) + QStringLiteral("/Other");
    test::writeFile(source + QStringLiteral("/Documents/Taken.txt"), "imported");
    test::writeFile(typeFolder(2) + QStringLiteral("/Taken.txt"), "already here");
    test::writeFile(outside + QStringLiteral("/secret.txt"), "not the library's");
    CVFolder* letters = newFolder(QStringLiteral("Letters"));
    // Builds an item record in the property-list form. Here folder is a bare identifier, not a
    // list as in the sync records, and the key is left out when none is given.
    const auto record
        = [&](const QString& identifier, const QString& path, const QVariant& folderIdentifier = QVariant()) {
              QVariantMap values { { CVLibraryObject::CVPropertyListEntityNameKey, QStringLiteral("Item") },
                  { QStringLiteral("identifier"), identifier }, { QStringLiteral("itemType"), 2 },
                  { QStringLiteral("filename"), QFileInfo(path).fileName() },
                  { QStringLiteral("absoluteFilename"), path }, { QStringLiteral("extensionHidden"), true } };
              if (folderIdentifier.isValid())
                  values.insert(QStringLiteral("folder"), folderIdentifier);
              return values;
          };
    {
        CVItem::ImportSourceScope scope(source);
        auto* imported = dynamic_cast<CVItem*>(CVLibraryObject::recordFromPropertyListRepresentation(
            record(QStringLiteral("IMPORT-1"), source + QStringLiteral("/Documents/Taken.txt")),
            context.get()));
        ASSERT_TRUE(imported);
        EXPECT_EQ(imported->filename(), QStringLiteral("Taken 1.txt")) << "a taken name gets a number";
        EXPECT_EQ(test::readFile(typeFolder(2) + QStringLiteral("/Taken 1.txt")), QByteArray("imported"));
        EXPECT_TRUE(imported->extensionHidden());
        EXPECT_TRUE(imported->absoluteFilename().startsWith(folder));

        // Letters has no Taken.txt yet, so the name stays as it is. The source file is read a
        // second time, so the first import must have copied and not moved it.
        auto* inFolder = dynamic_cast<CVItem*>(CVLibraryObject::recordFromPropertyListRepresentation(
            record(QStringLiteral("IMPORT-2"), source + QStringLiteral("/Documents/Taken.txt"),
                letters->identifier()),
            context.get()));
        ASSERT_TRUE(inFolder);
        EXPECT_EQ(test::readFile(letters->absoluteFilename() + QStringLiteral("/Taken.txt")),
            QByteArray("imported"));

        // A record naming a file elsewhere copies nothing and names no file outside this library.
        auto* elsewhere = dynamic_cast<CVItem*>(CVLibraryObject::recordFromPropertyListRepresentation(
            record(QStringLiteral("IMPORT-3"), outside + QStringLiteral("/secret.txt")), context.get()));
        ASSERT_TRUE(elsewhere);
        EXPECT_FALSE(QFileInfo::exists(typeFolder(2) + QStringLiteral("/secret.txt")));
        EXPECT_TRUE(
            elsewhere->absoluteFilename().isEmpty() || elsewhere->absoluteFilename().startsWith(folder));
        // As text this path begins with the source folder, yet the ".." leads out of it, so
        // comparing beginnings would not be enough.
        auto* escaping = dynamic_cast<CVItem*>(CVLibraryObject::recordFromPropertyListRepresentation(
            record(QStringLiteral("IMPORT-4"), source + QStringLiteral("/../outside/secret.txt")),
            context.get()));
        ASSERT_TRUE(escaping);
        EXPECT_FALSE(QFileInfo::exists(typeFolder(2) + QStringLiteral("/secret.txt")));
    }
    // Without an imported library's folder nothing is copied at all.
    auto* unscoped = dynamic_cast<CVItem*>(CVLibraryObject::recordFromPropertyListRepresentation(
        record(QStringLiteral("IMPORT-5"), source + QStringLiteral("/Documents/Taken.txt")), context.get()));
    ASSERT_TRUE(unscoped);
    // Taken.txt and Taken 1.txt exist by now, so a further copy would have been called Taken
    // 2.txt.
    EXPECT_FALSE(QFileInfo::exists(typeFolder(2) + QStringLiteral("/Taken 2.txt")));

    // A folder record whose parent is unknown goes into the root folder, its directory made there.
    auto* importedFolder = dynamic_cast<CVFolder*>(CVLibraryObject::recordFromPropertyListRepresentation(
        { { CVLibraryObject::CVPropertyListEntityNameKey, QStringLiteral("Folder") },
            { QStringLiteral("identifier"), QStringLiteral("IMPORTED-FOLDER") },
            { QStringLiteral("name"), QStringLiteral("Imported") },
            { QStringLiteral("parent"), QStringLiteral("SOMEWHERE-ELSE") } },
        context.get()));
    ASSERT_TRUE(importedFolder);
    EXPECT_EQ(importedFolder->parent(), library->rootFolder());
    EXPECT_TRUE(importedFolder->folderExists());
}
