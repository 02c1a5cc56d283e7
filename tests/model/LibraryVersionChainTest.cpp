/*
 * Writes libraries the way older model versions did, opens them with CVLibraryManager and checks
 * what the upgrade made of them. An OlderLibrary describes the input: writeLibrary() turns it into
 * a store with files and version metadata, and expectUpgradedLibrary() reads the same description
 * to know which values to expect. Around those object checks the tests look at the files beside
 * the store, the backup folder, the questions and panels the presenter counted, and the text on
 * standard error. Further tests end the upgrade early, by a failing step, a user who quits or a
 * killed process, and expect the old store back byte for byte.
 */
#include "model/CVLibraryManager.h"
#include "model/CVLibraryModel.h"
#include "model/CVLibraryUpgrade.h"

#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FileManager.h"
#include "platform/data/KeyedArchiver.h"
#include "platform/data/KeyedUnarchiver.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ManagedObjectModel.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/SqliteDatabase.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/support/StandardErrorCapture.h"
#include "tests/support/TestHelpers.h"
#include "util/FileManagerExtensions.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using platform::FetchRequest;
using platform::ManagedObject;
using platform::ManagedObjectContext;
using platform::PersistentStoreCoordinator;

namespace {

// A fixed moment in UTC with no fraction of a second, so that it still compares equal after a trip
// through the store, a keyed archive and the modification time of a file.
const QDateTime AddedDate = QDateTime(QDate(2009, 3, 14), QTime(15, 9, 26), Qt::UTC);

// What a library written by an older version holds, and what the upgraded library must show of it.
struct OlderLibrary {
    // Chooses the model file the store is written with, and with it the entity and key names in
    // writeLibrary() and some of the values expected after the upgrade.
    int modelVersion = 1;
    std::optional<int> libraryVersion; // none: the oldest stores wrote no version
    // Zero means that no build number is written to the metadata at all.
    qlonglong build = 0;
    bool webPage = false; // a document whose file is a web page, not in a folder
    bool bookmark = false; // a bookmark file in the old (XML) format
    bool encrypted = false; // an encrypted item whose payload is in the store
    QString encryptedPath; // where that item's file lies (default: in Documents, missing)
    // Plain items that are only counted afterwards; a large number makes the upgrade take long
    // enough to be interrupted.
    int extraItems = 0;
};

// Gives a library with none of the optional files. The two versions are separate arguments because
// they do not move together: model 1 is tried both without a library version and with 150.
OlderLibrary older(int modelVersion, std::optional<int> libraryVersion, qlonglong build = 0)
{
    OlderLibrary library;
    library.modelVersion = modelVersion;
    library.libraryVersion = libraryVersion;
    library.build = build;
    return library;
}

// One of each kind of file the steps rewrite, besides what every older library holds.
OlderLibrary withFiles(OlderLibrary library, bool webPage, bool bookmark, bool encrypted,
    const QString& encryptedPath = QString(), int extraItems = 0)
{
    // The library came in by value, so the flags are set on a copy and a call can wrap older()
    // directly.
    library.webPage = webPage;
    library.bookmark = bookmark;
    library.encrypted = encrypted;
    library.encryptedPath = encryptedPath;
    library.extraItems = extraItems;
    return library;
}

class LibraryVersionChainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The upgrade has to end at the current model. If that cannot be loaded, stopping here
        // names the cause, and the test body is not run.
        ASSERT_TRUE(CVLibraryModel::currentModel());
        root = test::makeTemporaryFolder();
        libraryFolder = root + QStringLiteral("/Archive");
        storePath = libraryFolder + QStringLiteral("/Archive.cvlibrary");
        for (const QString& folder :
            { QStringLiteral("Documents"), QStringLiteral("Bookmarks"), QStringLiteral("Web Pages") })
            QDir().mkpath(libraryFolder + QLatin1Char('/') + folder);
    }

    // User defaults are shared by the whole process and not tied to the temporary folder. An
    // upgrade may set this key, and left in place it would reach the next test.
    void TearDown() override
    {
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(
            CVLibraryManager::CVLibraryUpgradeGroupsOnStartupKey);
    }

    // Prepares a manager without opening anything. The upgrade runs when a test first asks for the
    // coordinator, so a test can still start a capture or set the presenter's answers before that.
    std::unique_ptr<CVLibraryManager> makeManager()
    {
        auto manager = std::make_unique<CVLibraryManager>();
        manager->setAlertPresenter(&presenter);
        manager->setApplicationTerminator(&terminator);
        manager->setLibraryFilename(storePath);
        return manager;
    }

    QString documentPath(const QString& name) const
    {
        return libraryFolder + QStringLiteral("/Documents/") + name;
    }

    // Sets attributes and to-one relations by key. The keys must exist in the model version being
    // written, since the objects are plain ones with no class behind them.
    static ManagedObject* insert(
        ManagedObjectContext& context, const QString& entity, const QVariantMap& values)
    {
        ManagedObject* object = context.insertNewObjectForEntityForName(entity);
        EXPECT_TRUE(object) << entity.toStdString();
        // The object is tested in the loop condition, so a failed insert marks the test as failed
        // and returns null without being dereferenced here.
        for (auto it = values.constBegin(); object && it != values.constEnd(); ++it)
            object->setValueForKey(it.value(), it.key());
        return object;
    }

    // Writes the library as the model version wrote it, with plain objects (no class of today's program
    // runs on an older model).
    void writeLibrary(const OlderLibrary& older)
    {
        // The store is made under the old model itself and not under the current one, which is why
        // entity and key names below depend on the version.
        auto model = platform::ManagedObjectModel::modelFromFile(
            CVLibraryModel::versionModelPath(older.modelVersion));
        ASSERT_TRUE(model);
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(model);
        platform::PersistentStore* store
            = coordinator->addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {}, storePath, {});
        ASSERT_TRUE(store);
        ManagedObjectContext context(coordinator);
        context.setUsesEntityClasses(false);
        const int v = older.modelVersion;
        // The attribute has one name up to model 5 and another from 6 on. The rule further down
        // uses the same key, so an upgrade from 5 must rename the attribute and also the text
        // dateImported inside the rule.
        const QString dateKey = v <= 5 ? QStringLiteral("dateImported") : QStringLiteral("dateAdded");

        insert(context, QStringLiteral("Library"),
            { { QStringLiteral("identifier"), QStringLiteral("LIB-1") } });
        // Folder, root folder, tag and group exist to be pointed at: they show that to-one and
        // to-many relations are carried over along with plain attributes.
        ManagedObject* rootFolder = insert(context, QStringLiteral("RootFolder"),
            { { QStringLiteral("identifier"), QStringLiteral("ROOT") },
                { QStringLiteral("name"), QStringLiteral("Folders") } });
        ManagedObject* folder = insert(context, QStringLiteral("Folder"),
            { { QStringLiteral("identifier"), QStringLiteral("FOLDER-1") },
                { QStringLiteral("name"), QStringLiteral("Letters") }, { QStringLiteral("isExpanded"), true },
                { QStringLiteral("parent"), platform::fromObject(rootFolder) } });
        ManagedObject* tag = insert(context, QStringLiteral("Tag"),
            { { QStringLiteral("identifier"), QStringLiteral("TAG-1") },
                { QStringLiteral("name"), QStringLiteral("urgent") } });
        ManagedObject* group = insert(context, QStringLiteral("ItemGroup"),
            { { QStringLiteral("identifier"), QStringLiteral("GROUP-1") },
                { QStringLiteral("name"), QStringLiteral("Projects") },
                { QStringLiteral("groupType"), 50 } });
        ManagedObject* item = insert(context, QStringLiteral("Item"),
            { { QStringLiteral("identifier"), QStringLiteral("ITEM-1") }, { QStringLiteral("itemType"), 2 },
                { QStringLiteral("filename"), QStringLiteral("Invoice.pdf") },
                { QStringLiteral("rating"), 4.0 }, { dateKey, AddedDate },
                { QStringLiteral("folder"), platform::fromObject(folder) } });
        // To-many relations are added one object at a time, after the insert. The group ends up
        // with both this item and the note, which is what the group check expects.
        item->addObject(tag, QStringLiteral("tags"));
        item->addObject(group, QStringLiteral("groups"));
        // The oldest model kept notes as items of type 1.
        ManagedObject* note = insert(context, v == 1 ? QStringLiteral("Item") : QStringLiteral("Note"),
            { { QStringLiteral("identifier"), QStringLiteral("NOTE-1") }, { QStringLiteral("itemType"), 1 },
                { QStringLiteral("filename"), QStringLiteral("Ideas.cvnote") } });
        note->addObject(group, QStringLiteral("groups"));

        // The smart group, its rule set and the rules form a chain in which the lower object names
        // the upper one. The check after the upgrade climbs it in that same direction, from rule
        // to smart group.
        ManagedObject* smartGroup = insert(context, QStringLiteral("SmartGroup"),
            { { QStringLiteral("identifier"), QStringLiteral("SMART-1") },
                { QStringLiteral("name"), QStringLiteral("This Week") },
                { QStringLiteral("groupType"), 60 } });
        ManagedObject* ruleSet = insert(context, QStringLiteral("RuleSet"),
            { { QStringLiteral("identifier"), QStringLiteral("RULES-1") },
                { QStringLiteral("smartGroup"), platform::fromObject(smartGroup) } });
        // This is the relative rule of the two: its value is the text 7, although it is about a
        // date.
        QVariantMap rule { { QStringLiteral("identifier"), QStringLiteral("RULE-1") },
            { QStringLiteral("keyString"), dateKey }, { QStringLiteral("valueType"), 2 },
            { QStringLiteral("conditionType"), 301 },
            { QStringLiteral("ruleSet"), platform::fromObject(ruleSet) } };
        // Up to model 3 a rule kept its value in typed attributes. Both the text and a date are
        // filled in here, so a step that took the date for this relative rule would be caught.
        // Later models keep one archived value, so there is nothing to choose between.
        if (v <= 3) {
            rule.insert(QStringLiteral("stringValue"), QStringLiteral("7"));
            rule.insert(QStringLiteral("dateValue"), AddedDate);
            // Names an attribute that is not even set. It must be gone after the upgrade and must
            // not steer which value is kept.
            rule.insert(QStringLiteral("savedValueKey"), QStringLiteral("longValue"));
        } else {
            rule.insert(QStringLiteral("value"),
                platform::KeyedArchiver::archivedDataWithRootObject(QStringLiteral("7")));
        }
        insert(context, QStringLiteral("RuleValue"), rule);
        // A date rule that is not relative keeps its date.
        QVariantMap dateRule { { QStringLiteral("identifier"), QStringLiteral("RULE-2") },
            { QStringLiteral("keyString"), QStringLiteral("dateModified") },
            { QStringLiteral("valueType"), 2 }, { QStringLiteral("conditionType"), 3 },
            { QStringLiteral("ruleSet"), platform::fromObject(ruleSet) } };
        if (v <= 3) {
            // A decoy: for this rule the date is the value to keep, and the text must not win.
            dateRule.insert(QStringLiteral("stringValue"), QStringLiteral("not this"));
            dateRule.insert(QStringLiteral("dateValue"), AddedDate);
        } else {
            dateRule.insert(
                QStringLiteral("value"), platform::KeyedArchiver::archivedDataWithRootObject(AddedDate));
        }
        insert(context, QStringLiteral("RuleValue"), dateRule);

        // Two pages and an obstacle: one page in Documents that has to move, one in a folder that
        // has to stay, and a file that already holds the first page's name in the target folder.
        if (older.webPage) {
            insert(context, QStringLiteral("Item"),
                { { QStringLiteral("identifier"), QStringLiteral("WEB-1") },
                    { QStringLiteral("itemType"), 2 },
                    { QStringLiteral("filename"), QStringLiteral("Page.webarchive") },
                    { QStringLiteral("absoluteFilename"),
                        documentPath(QStringLiteral("Page.webarchive")) } });
            test::writeFile(documentPath(QStringLiteral("Page.webarchive")), "a saved page");
            // A web page in a folder only changes its type.
            const QString inFolder = libraryFolder + QStringLiteral("/Folders/Letters/Saved.webarchive");
            test::writeFile(inFolder, "a page in a folder");
            insert(context, QStringLiteral("Item"),
                { { QStringLiteral("identifier"), QStringLiteral("WEB-2") },
                    { QStringLiteral("itemType"), 2 },
                    { QStringLiteral("filename"), QStringLiteral("Saved.webarchive") },
                    { QStringLiteral("absoluteFilename"), inFolder },
                    { QStringLiteral("folder"), platform::fromObject(folder) } });
            // A file of that name already in Web Pages: the moved page takes another name.
            test::writeFile(libraryFolder + QStringLiteral("/Web Pages/Page.webarchive"), "another page");
        }
        if (older.bookmark) {
            const QString path = libraryFolder + QStringLiteral("/Bookmarks/Site.webloc");
            // Written as XML on purpose, so that finding the binary format afterwards proves that
            // the file was rewritten.
            ASSERT_TRUE(platform::PropertyList::writeToFile(
                QVariantMap { { QStringLiteral("URL"), QStringLiteral("https://example.org/") } }, path,
                platform::PropertyListFormat::Xml, true));
            QFile file(path);
            // Qt can set a file time only on an open file. The date is set after the content was
            // written, because writing would change it again.
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(AddedDate, QFileDevice::FileModificationTime));
            // The size of 1 is wrong for this file, so the right size after the upgrade can only
            // come from the step that rewrote the bookmark.
            insert(context, QStringLiteral("Item"),
                { { QStringLiteral("identifier"), QStringLiteral("BOOKMARK-1") },
                    { QStringLiteral("itemType"), 6 },
                    { QStringLiteral("filename"), QStringLiteral("Site.webloc") },
                    { QStringLiteral("size"), 1 }, { QStringLiteral("absoluteFilename"), path } });
            // No file is written for this one. It shows that a missing bookmark is logged and does
            // not stop the upgrade.
            insert(context, QStringLiteral("Item"),
                { { QStringLiteral("identifier"), QStringLiteral("BOOKMARK-GONE") },
                    { QStringLiteral("itemType"), 6 },
                    { QStringLiteral("filename"), QStringLiteral("Gone.webloc") },
                    { QStringLiteral("absoluteFilename"),
                        QString(libraryFolder + QStringLiteral("/Bookmarks/Gone.webloc")) } });
        }
        if (older.encrypted) {
            // The payload lies only in the store and no file is written for it. With an empty
            // encryptedPath the item names a missing file in Documents; tests that need another
            // place pass their own path.
            insert(context, QStringLiteral("Item"),
                { { QStringLiteral("identifier"), QStringLiteral("SECRET-1") },
                    { QStringLiteral("itemType"), 2 },
                    { QStringLiteral("filename"), QStringLiteral("Secret.cvencrypted") },
                    { QStringLiteral("isEncrypted"), true },
                    { QStringLiteral("encryptedData"), QByteArray("CIPHERTEXT") },
                    { QStringLiteral("absoluteFilename"),
                        older.encryptedPath.isEmpty() ? documentPath(QStringLiteral("Secret.cvencrypted"))
                                                      : older.encryptedPath } });
            // One whose file is already a keyed archive, and one whose file is not a property list at all.
            test::writeFile(documentPath(QStringLiteral("Archived.cvencrypted")),
                platform::KeyedArchiver::archivedDataWithRootObject(
                    QVariantMap { { QStringLiteral("EncryptedData"), QByteArray("OLD") } }));
            test::writeFile(documentPath(QStringLiteral("Damaged.cvencrypted")), "not a property list");
            // The stored payload is NEW while the archive on disk holds OLD, so the content of
            // each file afterwards tells whether it was written. Upper-casing the names gives the
            // identifiers ARCHIVED and DAMAGED.
            for (const QString& name : { QStringLiteral("Archived"), QStringLiteral("Damaged") })
                insert(context, QStringLiteral("Item"),
                    { { QStringLiteral("identifier"), name.toUpper() }, { QStringLiteral("itemType"), 2 },
                        { QStringLiteral("filename"), QString(name + QStringLiteral(".cvencrypted")) },
                        { QStringLiteral("isEncrypted"), true },
                        { QStringLiteral("encryptedData"), QByteArray("NEW") },
                        { QStringLiteral("absoluteFilename"),
                            documentPath(name + QStringLiteral(".cvencrypted")) } });
        }
        // The identifiers run from EXTRA-0 upwards, and their common prefix is what the count
        // after the upgrade looks for.
        for (int i = 0; i < older.extraItems; ++i)
            insert(context, QStringLiteral("Item"),
                { { QStringLiteral("identifier"), QStringLiteral("EXTRA-%1").arg(i) },
                    { QStringLiteral("itemType"), 3 },
                    { QStringLiteral("folder"), platform::fromObject(rootFolder) } });
        platform::Error error;
        ASSERT_TRUE(context.save(&error)) << error.description().toStdString();
        // The objects are saved already. The metadata is read from the coordinator, added to and
        // handed back, so that entries put there by the store itself are kept.
        QVariantMap metadata = coordinator->metadataForPersistentStore(store);
        // With no version the key is left out, not written as 0, because that is how the oldest
        // stores look.
        if (older.libraryVersion)
            metadata.insert(CVLibraryManager::CVLibraryVersionKey, *older.libraryVersion);
        if (older.build)
            metadata.insert(CVLibraryManager::CVLibraryBuildVersionKey, older.build);
        // A selection that points at nothing. Any migrating step must drop the entry, while a
        // store opened without a step keeps it.
        metadata.insert(
            QStringLiteral("Selected Groups"), QVariantList { QStringLiteral("x-corvale-store://stale") });
        coordinator->setMetadata(metadata, store);
        // No object has changed since the first save; this second one is there to bring the
        // metadata into the file.
        ASSERT_TRUE(context.save(&error)) << error.description().toStdString();
        // Taken after the saves, when the object has its lasting place in the store.
        // expectUpgradedLibrary() compares the migrated item with it, so writeLibrary() must have
        // run first.
        itemURI = item->objectID().URIRepresentationString();
    }

    // Answers null when nothing matches and also when several objects do, so one ASSERT_TRUE in
    // the caller rules out a lost object as well as a duplicated one.
    static ManagedObject* onlyObject(
        ManagedObjectContext* context, const QString& entity, const QString& format)
    {
        FetchRequest request(entity, platform::Predicate::predicateWithFormat(format));
        // Notes are a subentity of items in the upgraded model; without this, looking for NOTE-1
        // among the items would find nothing.
        request.setIncludesSubentities(true);
        const QList<ManagedObject*> found = context->executeFetchRequest(request);
        return found.size() == 1 ? found.first() : nullptr;
    }

    // To-many relations have no order to rely on. Sorting makes the result comparable with a
    // literal list, which must then be written in sorted order itself.
    static QStringList names(
        const QList<ManagedObject*>& objects, const QString& key = QStringLiteral("identifier"))
    {
        QStringList result;
        for (ManagedObject* object : objects)
            result << object->valueForKey(key).toString();
        result.sort();
        return result;
    }

    // Object by object, what every older library must be after the upgrade.
    void expectUpgradedLibrary(ManagedObjectContext* context, const OlderLibrary& older)
    {
        // The description must match the one given to writeLibrary(), because the expected link
        // identifiers and the number of extra items are worked out from it.
        ASSERT_TRUE(context);
        EXPECT_TRUE(onlyObject(context, QStringLiteral("Library"), QStringLiteral("identifier == 'LIB-1'")));
        ManagedObject* folder
            = onlyObject(context, QStringLiteral("Folder"), QStringLiteral("name == 'Letters'"));
        ASSERT_TRUE(folder);
        EXPECT_TRUE(folder->valueForKey(QStringLiteral("isExpanded")).toBool());
        // A relation comes back as a variant, so it is unwrapped and then cast. A missing parent
        // gives null and stops the check at the next line.
        auto* parent
            = dynamic_cast<ManagedObject*>(platform::toObject(folder->valueForKey(QStringLiteral("parent"))));
        ASSERT_TRUE(parent);
        EXPECT_EQ(parent->entity()->name(), QStringLiteral("RootFolder"));

        ManagedObject* item
            = onlyObject(context, QStringLiteral("Item"), QStringLiteral("identifier == 'ITEM-1'"));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->objectID().URIRepresentationString(), itemURI) << "object IDs survive every step";
        EXPECT_EQ(item->valueForKey(QStringLiteral("filename")).toString(), QStringLiteral("Invoice.pdf"));
        EXPECT_EQ(item->valueForKey(QStringLiteral("rating")).toDouble(), 4.0);
        EXPECT_EQ(item->valueForKey(QStringLiteral("dateAdded")).toDateTime(), AddedDate);
        // A store from model 3 or earlier gets the item's own identifier as its link. From model 5
        // or 6 nothing fills it in, and the missing value reads as an empty string.
        EXPECT_EQ(item->valueForKey(QStringLiteral("linkIdentifier")).toString(),
            older.modelVersion <= 3 ? QStringLiteral("ITEM-1") : QString());
        // Compares pointers: within one context, the folder reached through the item has to be the
        // very object that was fetched by name.
        EXPECT_EQ(platform::toObject(item->valueForKey(QStringLiteral("folder"))), folder);
        EXPECT_EQ(names(item->objectsForKey(QStringLiteral("tags")), QStringLiteral("name")),
            QStringList { QStringLiteral("urgent") });

        ManagedObject* note
            = onlyObject(context, QStringLiteral("Item"), QStringLiteral("identifier == 'NOTE-1'"));
        ASSERT_TRUE(note);
        // Fetched as an item, yet its entity must be Note. For model 1, which stored it as an item
        // of type 1, this means that the upgrade changed its entity.
        EXPECT_EQ(note->entity()->name(), QStringLiteral("Note"));
        ManagedObject* group
            = onlyObject(context, QStringLiteral("ItemGroup"), QStringLiteral("name == 'Projects'"));
        ASSERT_TRUE(group);
        EXPECT_EQ(names(group->objectsForKey(QStringLiteral("items"))),
            (QStringList { QStringLiteral("ITEM-1"), QStringLiteral("NOTE-1") }))
            << "notes stay in their groups";
        // The limit for groups is 5 and not 3 as for items, so a library from model 5 gets a link
        // for GROUP-1 but none for ITEM-1.
        EXPECT_EQ(group->valueForKey(QStringLiteral("linkIdentifier")).toString(),
            older.modelVersion <= 5 ? QStringLiteral("GROUP-1") : QString());

        ManagedObject* rule
            = onlyObject(context, QStringLiteral("RuleValue"), QStringLiteral("identifier == 'RULE-1'"));
        ASSERT_TRUE(rule);
        // Older libraries up to model 5 wrote dateImported here. The rule has to follow the
        // renamed attribute, or it would name a key that items no longer have.
        EXPECT_EQ(rule->valueForKey(QStringLiteral("keyString")).toString(), QStringLiteral("dateAdded"));
        EXPECT_EQ(platform::KeyedUnarchiver::unarchiveObjectWithData(
                      rule->valueForKey(QStringLiteral("value")).toByteArray(),
                      platform::KeyedUnarchiver::valueClasses())
                      .toString(),
            QStringLiteral("7"))
            << "a relative date rule keeps its string value";
        EXPECT_TRUE(rule->valueForKey(QStringLiteral("savedValueKey")).isNull())
            << "a saved key of a typed value goes";
        ManagedObject* dateRule
            = onlyObject(context, QStringLiteral("RuleValue"), QStringLiteral("identifier == 'RULE-2'"));
        ASSERT_TRUE(dateRule);
        // For stores up to model 3 this tells the date apart from the decoy text written beside
        // it.
        EXPECT_EQ(platform::KeyedUnarchiver::unarchiveObjectWithData(
                      dateRule->valueForKey(QStringLiteral("value")).toByteArray(),
                      platform::KeyedUnarchiver::valueClasses())
                      .toDateTime(),
            AddedDate);
        // Climbs from the rule to its set and on to the smart group, so each link of the chain is
        // proved and not just the presence of the objects.
        auto* ruleSet
            = dynamic_cast<ManagedObject*>(platform::toObject(rule->valueForKey(QStringLiteral("ruleSet"))));
        ASSERT_TRUE(ruleSet);
        auto* smartGroup = dynamic_cast<ManagedObject*>(
            platform::toObject(ruleSet->valueForKey(QStringLiteral("smartGroup"))));
        ASSERT_TRUE(smartGroup);
        EXPECT_EQ(smartGroup->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("This Week"));

        // Only counted, not fetched, which keeps the check cheap for a library with 20000 of them.
        // Without extra items the expected count is 0.
        FetchRequest all(QStringLiteral("Item"),
            platform::Predicate::predicateWithFormat(QStringLiteral("identifier BEGINSWITH 'EXTRA-'")));
        EXPECT_EQ(context->countForFetchRequest(all), older.extraItems);
    }

    // The question mark in the pattern stands for one character that must be there, so the store
    // itself is left out while names such as Archive.cvlibrary-wal or Archive.cvlibrary.old are
    // listed. Hidden files count too, since leftovers may be hidden.
    QStringList filesBeside() const
    {
        return QDir(libraryFolder)
            .entryList({ QStringLiteral("Archive.cvlibrary?*") },
                QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // A missing backup folder gives an empty list, the same as a folder without copies.
    QStringList backups() const
    {
        return QDir(libraryFolder + QStringLiteral("/Support/Backup"))
            .entryList({ QStringLiteral("*.cvlibrary") }, QDir::Files);
    }

    // Picks the upgrade question out of all alerts by its text, so other alerts do not disturb the
    // count. Each comparison adds 1 or 0.
    int upgradeQuestions() const
    {
        int count = 0;
        for (const CVAlertPresenter::Alert& alert : presenter.alerts)
            count += alert.messageText == QLatin1String("Corvale needs to upgrade its library.");
        return count;
    }

    QString root;
    QString libraryFolder;
    QString storePath;
    // Written by writeLibrary() and read by expectUpgradedLibrary(); it holds the item of the
    // library written last.
    QString itemURI;
    // Shared by the managers of a test, so its counts add up until it is replaced by a new one.
    ScriptedAlertPresenter presenter;
    RecordingTerminator terminator;
};

} // namespace

// Runs the whole chain once for each older version, in the same folder. The later the model, the
// fewer steps are left: model 1 needs four, model 5 needs one, and a store at model 6 opens
// without any.
TEST_F(LibraryVersionChainTest, ALibraryOfEveryOlderVersionOpensWithEverythingItHeld)
{
    struct Case {
        OlderLibrary older;
        int steps; // migrating steps, each with its panel
    };
    const QList<Case> cases {
        { older(1, std::nullopt), 4 },
        { older(1, 150), 4 },
        { older(2, 203), 3 },
        { older(3, 210), 2 },
        { older(5, 220, 2300), 1 },
        { older(6, 230), 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "model version " << c.older.modelVersion << ", library version "
                                        << c.older.libraryVersion.value_or(0));
        // Clears what the round before left behind. An old backup or an alert already counted
        // would spoil the exact numbers expected below.
        QFile::remove(storePath);
        QDir(libraryFolder + QStringLiteral("/Support")).removeRecursively();
        presenter = ScriptedAlertPresenter();
        writeLibrary(c.older);
        // Kept in memory because the upgrade replaces the file; the backup is compared with these
        // bytes further down.
        const QByteArray before = test::readFile(storePath);
        // Both folders are made by hand, so that their absence after the opening means that they
        // were removed and not that they never existed.
        QDir().mkpath(libraryFolder + QStringLiteral("/Support/Cache"));
        QDir().mkpath(libraryFolder + QStringLiteral("/Support/Indexes"));

        auto manager = makeManager();
        ASSERT_TRUE(manager->persistentStoreCoordinator())
            << (presenter.errors.isEmpty() ? std::string()
                                           : presenter.errors.first().description().toStdString());
        EXPECT_TRUE(presenter.errors.isEmpty());
        // Read as stored, with no class of the program repairing what it reads.
        ASSERT_TRUE(manager->managedObjectContext());
        // A second context on the coordinator of the manager, so it sees the same upgraded store
        // while its own setting for entity classes leaves the manager's context alone.
        ManagedObjectContext stored(manager->persistentStoreCoordinator());
        stored.setUsesEntityClasses(false);
        expectUpgradedLibrary(&stored, c.older);
        EXPECT_EQ(upgradeQuestions(), c.steps ? 1 : 0) << "one question, however many steps";
        EXPECT_EQ(presenter.panelsShown, c.steps);
        // Every panel that was shown must also have been closed.
        EXPECT_EQ(presenter.openPanels, 0);
        if (c.steps) {
            EXPECT_FALSE(presenter.progress.isEmpty());
            // The last report must be exactly full; a chain that stopped counting at one of its
            // steps would end below 1.
            EXPECT_DOUBLE_EQ(presenter.progress.last(), 1.0);
            EXPECT_FALSE(QFileInfo::exists(libraryFolder + QStringLiteral("/Support/Indexes")));
            ASSERT_EQ(backups().size(), 1) << backups().join(QLatin1Char(' ')).toStdString();
            // A copy through SQLite's online backup: every table holds what the store held.
            const QString beforePath = test::makeTemporaryFolder() + QStringLiteral("/before.cvlibrary");
            // The bytes go into a file of their own, away from the library, because a dump needs a
            // database it can open.
            test::writeFile(beforePath, before);
            // Turns a database into lines of the form table|value|value, with tables in order of
            // name. Two databases with the same content give the same list even if their files
            // differ byte for byte, as a backup made through SQLite may.
            const auto dump = [](const QString& path) {
                QStringList rows;
                platform::SqliteDatabase db;
                // A file that cannot be opened gives an empty list, not a failure of its own.
                if (!db.open(path, platform::SqliteDatabase::OpenMode::ReadOnly))
                    return rows;
                QStringList tables;
                platform::SqliteStatement names = db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
                while (names.step() == SQLITE_ROW)
                    tables << names.text(0);
                for (const QString& table : tables) {
                    // The table name is put in double quotes, so that SQLite reads it as a name
                    // whatever it contains.
                    platform::SqliteStatement select = db.prepare(QStringLiteral("SELECT * FROM \"%1\"").arg(table));
                    while (select.step() == SQLITE_ROW) {
                        QStringList values{table};
                        for (int i = 0; i < select.columnCount(); ++i)
                            values << select.value(i).toString();
                        rows << values.join(QLatin1Char('|'));
                    }
                }
                return rows;
            };
            // Rules out that the comparison below succeeds with two empty lists.
            EXPECT_FALSE(dump(beforePath).isEmpty());
            EXPECT_EQ(dump(libraryFolder + QStringLiteral("/Support/Backup/") + backups().first()), dump(beforePath))
                << "the backup is the library before the upgrade";
        }
        // This holds for the case without steps as well: library version 230 needs no migration
        // but is still below 235.
        EXPECT_FALSE(QFileInfo::exists(libraryFolder + QStringLiteral("/Support/Cache")))
            << "every store below 235 loses its cache";
        EXPECT_TRUE(filesBeside().filter(QStringLiteral(".old")).isEmpty()
            && filesBeside().filter(QStringLiteral(".migrating")).isEmpty())
            << filesBeside().join(QLatin1Char(' ')).toStdString();
        // A missing version counts as 0 here, so the cases up to 220 expect true and only 230
        // expects false.
        EXPECT_EQ(manager->updateItemFilenames(), c.older.libraryVersion.value_or(0) <= 221);

        // The metadata is read from the file next, so the manager's context is saved first to
        // bring the new version number there.
        ASSERT_TRUE(manager->managedObjectContext()->save());
        const QVariantMap metadata = PersistentStoreCoordinator::metadataForPersistentStoreOfType(
            PersistentStoreCoordinator::SQLiteStoreType, storePath);
        EXPECT_EQ(metadata.value(CVLibraryManager::CVLibraryVersionKey).toInt(),
            CVLibraryManager::CurrentLibraryVersion);
        EXPECT_EQ(metadata.contains(QStringLiteral("Selected Groups")), c.steps == 0)
            << "stale selections go with any step";
    }
}

// Follows the optional files through an upgrade from model 3. Each file was prepared so that its
// content or place afterwards shows which rule was applied to it.
TEST_F(LibraryVersionChainTest, StepsMoveWebPagesRewriteBookmarksAndWriteEncryptedFiles)
{
    writeLibrary(withFiles(older(3, 210), true, true, true));
    const QString bookmarkPath = libraryFolder + QStringLiteral("/Bookmarks/Site.webloc");
    // Started before the opening, because the note about the missing bookmark file is written
    // while the steps run.
    test::StandardErrorCapture capture;
    auto manager = makeManager();
    ASSERT_TRUE(manager->persistentStoreCoordinator())
        << (presenter.errors.isEmpty() ? std::string()
                                       : presenter.errors.first().description().toStdString());
    ManagedObjectContext* context = manager->managedObjectContext();

    // The web page left Documents for Web Pages, under a name of its own there.
    ManagedObject* page
        = onlyObject(context, QStringLiteral("Item"), QStringLiteral("identifier == 'WEB-1'"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->valueForKey(QStringLiteral("itemType")).toInt(), 7);
    const QString moved = page->valueForKey(QStringLiteral("absoluteFilename")).toString();
    EXPECT_EQ(QFileInfo(moved).path(), libraryFolder + QStringLiteral("/Web Pages"));
    // Page.webarchive was already taken in the target folder, so the moved page must have been
    // given another name, and the page that was there must keep its content.
    EXPECT_NE(QFileInfo(moved).fileName(), QStringLiteral("Page.webarchive"));
    EXPECT_EQ(page->valueForKey(QStringLiteral("filename")).toString(), QFileInfo(moved).fileName())
        << "the name follows the file";
    EXPECT_EQ(test::readFile(moved), QByteArray("a saved page"));
    EXPECT_FALSE(QFileInfo::exists(documentPath(QStringLiteral("Page.webarchive"))));
    EXPECT_EQ(test::readFile(libraryFolder + QStringLiteral("/Web Pages/Page.webarchive")),
        QByteArray("another page"));
    ManagedObject* pageInFolder
        = onlyObject(context, QStringLiteral("Item"), QStringLiteral("identifier == 'WEB-2'"));
    // The counterpart to the moved page: its type changes to 7 as well, but the file has to be
    // found where it was.
    ASSERT_TRUE(pageInFolder);
    EXPECT_EQ(pageInFolder->valueForKey(QStringLiteral("itemType")).toInt(), 7);
    EXPECT_EQ(test::readFile(libraryFolder + QStringLiteral("/Folders/Letters/Saved.webarchive")),
        QByteArray("a page in a folder"));

    // The bookmark is in the current format, with its date, and the item has the new size.
    platform::PropertyListFormat format = platform::PropertyListFormat::Xml;
    // The variable starts out as Xml and the read fills in the format it found, so Binary on the
    // next check can only come from the file.
    EXPECT_EQ(platform::PropertyList::fromFile(bookmarkPath, &format)
                  .toMap()
                  .value(QStringLiteral("URL"))
                  .toString(),
        QStringLiteral("https://example.org/"));
    EXPECT_EQ(format, platform::PropertyListFormat::Binary);
    EXPECT_EQ(QFileInfo(bookmarkPath).lastModified().toUTC(), AddedDate);
    ManagedObject* bookmark
        = onlyObject(context, QStringLiteral("Item"), QStringLiteral("identifier == 'BOOKMARK-1'"));
    ASSERT_TRUE(bookmark);
    // Compared with the size on disk at this moment, since the length of the rewritten file is not
    // known in advance. The item was written with a size of 1.
    EXPECT_EQ(bookmark->valueForKey(QStringLiteral("size")).toLongLong(),
        qint64(HSExtensions::sizeForFileAtPath(bookmarkPath).value_or(0)));
    EXPECT_TRUE(onlyObject(context, QStringLiteral("Item"), QStringLiteral("identifier == 'BOOKMARK-GONE'")))
        << "a bookmark whose file is gone still migrates";
    EXPECT_TRUE(QString::fromUtf8(capture.text())
                    .contains(QStringLiteral("was not converted because the file does not exist.")));

    // The encrypted payload left the store for the item's file, as a keyed archive naming the item.
    ManagedObject* secret
        = onlyObject(context, QStringLiteral("Item"), QStringLiteral("identifier == 'SECRET-1'"));
    ASSERT_TRUE(secret);
    // Moving the payload into a file must not make the item look like a plain one.
    EXPECT_TRUE(secret->valueForKey(QStringLiteral("isEncrypted")).toBool());
    const QVariantMap archive = platform::KeyedUnarchiver::unarchiveObjectWithData(
        test::readFile(documentPath(QStringLiteral("Secret.cvencrypted"))),
        platform::KeyedUnarchiver::valueClasses())
                                    .toMap();
    EXPECT_EQ(archive.value(QStringLiteral("EncryptedData")).toByteArray(), QByteArray("CIPHERTEXT"));
    // The identifiers in the archive are compared with those of the opened library. They must be
    // the ones of the finished store, not of some intermediate file that a step worked on.
    EXPECT_EQ(archive.value(QStringLiteral("URIRepresentationString")).toString(),
        secret->objectID().URIRepresentationString());
    EXPECT_EQ(archive.value(QStringLiteral("PersistentStoreID")).toString(),
        manager->persistentStore()->identifier());
    const auto secretAttributes = platform::FileManager::defaultManager().attributesOfItem(
        documentPath(QStringLiteral("Secret.cvencrypted")));
    // The attributes are optional, so their presence is checked before the flag inside them is
    // read.
    ASSERT_TRUE(secretAttributes);
    EXPECT_TRUE(secretAttributes->extensionHidden.value_or(false))
        << "a new encrypted file hides its extension";
    // An archive already there is not wrapped again; a file that is no property list is never overwritten.
    EXPECT_EQ(test::readFile(documentPath(QStringLiteral("Archived.cvencrypted"))),
        platform::KeyedArchiver::archivedDataWithRootObject(
            QVariantMap { { QStringLiteral("EncryptedData"), QByteArray("OLD") } }));
    EXPECT_EQ(test::readFile(documentPath(QStringLiteral("Damaged.cvencrypted"))),
        QByteArray("not a property list"));
    ManagedObject* damaged
        = onlyObject(context, QStringLiteral("Item"), QStringLiteral("identifier == 'DAMAGED'"));
    ASSERT_TRUE(damaged);
    const QString besidePath = damaged->valueForKey(QStringLiteral("absoluteFilename")).toString();
    // The damaged file keeps its place and the payload goes to a new file, so the item must now
    // name that one. Its content is NEW, which shows that the payload in the store was not lost.
    EXPECT_NE(besidePath, documentPath(QStringLiteral("Damaged.cvencrypted")));
    EXPECT_EQ(damaged->valueForKey(QStringLiteral("filename")).toString(), QFileInfo(besidePath).fileName());
    EXPECT_EQ(platform::KeyedUnarchiver::unarchiveObjectWithData(
                  test::readFile(besidePath), platform::KeyedUnarchiver::valueClasses())
                  .toMap()
                  .value(QStringLiteral("EncryptedData"))
                  .toByteArray(),
        QByteArray("NEW"));
}

// Fails in the last step on purpose, when the store has already been rewritten once and a file has
// been moved. Undoing only the failing step would leave the library in between two versions.
TEST_F(LibraryVersionChainTest, AStepThatFailsPutsBackTheStoreAndEveryFileTheEarlierStepsMoved)
{
    // The encrypted item's file would go below a plain file: the last step cannot write it and fails,
    // after an earlier step moved the web page.
    const QString outside = documentPath(QStringLiteral("Blocker/Secret.cvencrypted"));
    // In spite of the variable's name the path lies within the library folder, so it is not
    // treated like the paths of a moved library in the next test.
    writeLibrary(withFiles(older(3, 210), true, false, true, outside));
    // Blocker is now a file, so no folder of that name can be made for Secret.cvencrypted.
    test::writeFile(documentPath(QStringLiteral("Blocker")), "a plain file");
    // Taken after the setup is complete, so any later difference comes from the upgrade.
    const QByteArray before = test::readFile(storePath);
    auto manager = makeManager();
    test::StandardErrorCapture capture;
    EXPECT_FALSE(manager->persistentStoreCoordinator());
    ASSERT_EQ(presenter.errors.size(), 1);
    EXPECT_EQ(presenter.errors.first().localizedDescription(),
        QStringLiteral("Unable to save encrypted data file."));
    EXPECT_EQ(presenter.openPanels, 0);
    EXPECT_TRUE(QString::fromUtf8(capture.text()).contains(QStringLiteral("Migration failed")));

    EXPECT_EQ(test::readFile(storePath), before) << "the store is as it was";
    // SQLite reads a -wal file together with the database beside it. One left by a failed step
    // would not belong to the restored store.
    EXPECT_FALSE(QFileInfo::exists(storePath + QStringLiteral("-wal")));
    EXPECT_EQ(test::readFile(documentPath(QStringLiteral("Page.webarchive"))), QByteArray("a saved page"))
        << "the page is back";
    // Only the page that was there from the start may remain; a second name would be the moved
    // page, left behind as a copy.
    EXPECT_EQ(QDir(libraryFolder + QStringLiteral("/Web Pages")).entryList(QDir::Files),
        QStringList { QStringLiteral("Page.webarchive") });
    EXPECT_FALSE(QFileInfo::exists(outside));
    // Neither the store that was set aside nor a half-written one may stay next to the library.
    EXPECT_TRUE(filesBeside().isEmpty()) << filesBeside().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(backups().size(), 1) << "the backup copy stays";
}

// A library moved before its upgrade names its encrypted file where it lay before: the path is repaired
// into the library (the file found there by its name, or the payload written there) and the library opens.
TEST_F(LibraryVersionChainTest, EncryptedFilesNamedOutsideAMovedLibraryAreRepaired)
{
    // Below a temporary folder of its own, and never created, as when the library was moved away
    // from there.
    const QString elsewhere = test::makeTemporaryFolder() + QStringLiteral("/Old Place/Documents/Secret.cvencrypted");
    writeLibrary(withFiles(older(3, 210), true, false, true, elsewhere));
    test::StandardErrorCapture capture;
    auto manager = makeManager();
    ASSERT_TRUE(manager->persistentStoreCoordinator())
        << (presenter.errors.isEmpty() ? std::string() : presenter.errors.first().description().toStdString());
    ManagedObject* secret
        = onlyObject(manager->managedObjectContext(), QStringLiteral("Item"), QStringLiteral("identifier == 'SECRET-1'"));
    ASSERT_TRUE(secret);
    const QString repaired = secret->valueForKey(QStringLiteral("absoluteFilename")).toString();
    // The item must now name a file in the library's own Documents folder. The name itself is left
    // open, because the check only asks that the path and the item's filename agree.
    EXPECT_EQ(QFileInfo(repaired).path(), libraryFolder + QStringLiteral("/Documents"));
    EXPECT_EQ(secret->valueForKey(QStringLiteral("filename")).toString(), QFileInfo(repaired).fileName());
    EXPECT_EQ(platform::KeyedUnarchiver::unarchiveObjectWithData(test::readFile(repaired), platform::KeyedUnarchiver::valueClasses())
                  .toMap()
                  .value(QStringLiteral("EncryptedData"))
                  .toByteArray(),
        QByteArray("CIPHERTEXT"));
    EXPECT_FALSE(QFileInfo::exists(elsewhere)) << "nothing is written outside the library";
    EXPECT_TRUE(QString::fromUtf8(capture.text()).contains(QStringLiteral("lies outside the library")));
}

// Declining must cost nothing: no panel, no error and no changed byte, and the answer has to hold
// for as long as this manager lives.
TEST_F(LibraryVersionChainTest, QuitAtTheQuestionLeavesTheStoreUntouched)
{
    writeLibrary(older(2, 203));
    const QByteArray before = test::readFile(storePath);
    // The second button of the question, given before the manager is asked for anything.
    presenter.answers = { CVAlertPresenter::FirstButtonReturn + 1 };
    test::StandardErrorCapture capture;
    auto manager = makeManager();
    EXPECT_FALSE(manager->persistentStoreCoordinator());
    EXPECT_EQ(upgradeQuestions(), 1);
    EXPECT_TRUE(presenter.errors.isEmpty());
    EXPECT_EQ(presenter.panelsShown, 0);
    EXPECT_TRUE(
        QString::fromUtf8(capture.text()).contains(QStringLiteral("User cancelled library upgrade.")));
    // A later request of the same load neither asks again nor upgrades after all.
    EXPECT_FALSE(manager->managedObjectContext());
    // Still 1 after the second request. A new question here could be answered differently and
    // start the upgrade the user has just refused.
    EXPECT_EQ(upgradeQuestions(), 1);
    EXPECT_EQ(test::readFile(storePath), before);
    EXPECT_TRUE(filesBeside().isEmpty());
}

TEST_F(LibraryVersionChainTest, AStoreAt220AsksForTheGroupUpgradeOnlyWhenAnEarlyBuildWroteIt)
{
    // The two builds lie on either side of the limit: 2229 asks for the group upgrade and 2230
    // does not. With 0 no build is written at all, and a missing number must not be taken for an
    // early one.
    const QList<std::pair<qlonglong, bool>> cases { { 2229, true }, { 2230, false }, { 0, false } };
    for (const auto& [build, upgradeGroups] : cases) {
        SCOPED_TRACE(testing::Message() << "build " << build);
        QFile::remove(storePath);
        // The first case sets this key. Without clearing it the following cases would find it set
        // and fail.
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(
            CVLibraryManager::CVLibraryUpgradeGroupsOnStartupKey);
        writeLibrary(older(5, 220, build));
        auto manager = makeManager();
        ASSERT_TRUE(manager->persistentStoreCoordinator());
        EXPECT_EQ(platform::UserDefaults::standardUserDefaults().boolForKey(
                      CVLibraryManager::CVLibraryUpgradeGroupsOnStartupKey),
            upgradeGroups);
    }
}

// Uses a real process and a real kill, because an upgrade that ends this way gets no chance to
// tidy up. All that recovery can use is what lies on disk.
TEST_F(LibraryVersionChainTest, AnUpgradeKilledHalfWayIsRolledBackAtTheNextOpen)
{
    // Enough items to keep a step busy while the parent is polling; with a handful, the upgrade
    // could be over before the kill.
    const int extra = 20000;
    writeLibrary(withFiles(older(3, 210), true, false, false, QString(), extra));
    const QByteArray before = test::readFile(storePath);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child gets a manager without the fixture's presenter, whose records would stay in the
    // child's memory anyway. It leaves through _exit, so the copied test program does not run its
    // exit handlers or go on with other tests.
    if (child == 0) {
        CVLibraryManager manager;
        manager.setLibraryFilename(storePath);
        manager.persistentStoreCoordinator();
        _exit(0);
    }
    // Killed while a step is being written, after the web page was moved.
    const auto midway = [&] {
        // Both signs are needed: the missing page shows that files were already moved, and a
        // migrating file shows that a store is being written at this moment.
        return !QFileInfo::exists(documentPath(QStringLiteral("Page.webarchive")))
            && !QDir(libraryFolder)
                    .entryList(
                        { QStringLiteral("Archive.cvlibrary.migrating-*") }, QDir::Files | QDir::Hidden)
                    .isEmpty();
    };
    QElapsedTimer timer;
    timer.start();
    // Looks every 200 microseconds, because the state may be short, and gives up after 30 seconds
    // so that a stuck child cannot hang the run.
    while (!midway() && timer.elapsed() < 30000)
        usleep(200);
    // Asked again just before the kill, since the loop also ends when the time is up. The result
    // is asserted only after the child has been killed and waited for, so a failure leaves no
    // process behind.
    const bool halfWay = midway();
    // SIGKILL cannot be caught, so no code of the child runs after it.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(halfWay) << "the upgrade never got half-way";
    // Had the child reached _exit first, it would count as exited and not as killed, and the
    // recovery below would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the upgrade finished before it could be killed";
    ASSERT_FALSE(QFileInfo::exists(storePath)) << "the store was moved aside";

    // Called directly and not through a manager, which would upgrade the store right away and
    // leave no moment to compare it with the old bytes.
    CVLibraryUpgrade::recoverInterruptedUpgrade(storePath);
    EXPECT_EQ(test::readFile(storePath), before) << "the store is as it was";
    EXPECT_EQ(test::readFile(documentPath(QStringLiteral("Page.webarchive"))), QByteArray("a saved page"));
    EXPECT_TRUE(filesBeside().isEmpty()) << filesBeside().join(QLatin1Char(' ')).toStdString();

    // And the next open upgrades it after all.
    auto manager = makeManager();
    // The recovery must leave a library that is not only unchanged but can go through the whole
    // upgrade again.
    ASSERT_TRUE(manager->persistentStoreCoordinator());
    // The description is built again with the same arguments as for writeLibrary(), so all 20000
    // extra items are expected back.
    expectUpgradedLibrary(
        manager->managedObjectContext(), withFiles(older(3, 210), true, false, false, QString(), extra));
}
