/*
 * Runs imports from start to end through the shared import panel, from another library and from an
 * XML list, and checks the resulting store and files. A source library is built in code and
 * closed, then read through the export operation to get a baseline of its records; after that the
 * target is loaded and the import runs into it. Imports finish asynchronously, so the helpers wait
 * for the sheet's return code and then for the panel's queue. The manager, panel and presenter are
 * shared by the process, so the fixture puts back what it replaces.
 */
#include "content/EncryptedItemPlugIn/CVItemEncryption.h"
#include "exchange/CVLibraryExportOperation.h"
#include "exchange/CVLibraryImportOperation.h"
#include "exchange/CVLibraryImportPanel.h"
#include "model/CVFolder.h"
#include "model/CVItem.h"
#include "model/CVItemGroup.h"
#include "model/CVLabel.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVLibraryObject.h"
#include "model/CVRootFolder.h"
#include "model/CVSmartGroup.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/KeyedArchiver.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/panel/ScriptedPresenter.h"
#include "util/StringExtensions.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace {

const QString LibraryPassword = QStringLiteral("secret-pass");
// The import test searches the library's files for these bytes, so no other file written by the
// tests may contain them.
const QByteArray SecretText = "the secret plan of the year";

class LibraryImportTest : public ::testing::Test {
protected:
    // The scripted presenter is handed over to Presenter::install, so a plain pointer is taken
    // before the move for the tests to script and inspect it. The presenter it replaces is kept
    // for TearDown.
    void SetUp() override
    {
        base = test::makeTemporaryFolder(QStringLiteral("libraries"));
        manager.setAlertPresenter(&alerts);
        manager.setApplicationTerminator(&terminator);
        auto scripted = std::make_unique<platform::ScriptedPresenter>();
        presenter = scripted.get();
        previousPresenter = platform::Presenter::install(std::move(scripted));
    }
    // Running imports are waited for first, because they work on the library that is closed next.
    // The library can be null if a test stopped between closing the source and loading the target.
    // Once the previous presenter is installed again, the presenter pointer must not be used. The
    // folder is deleted last, when nothing has it open.
    void TearDown() override
    {
        CVLibraryImportPanel::sharedImportPanel().operationQueue().waitUntilAllOperationsAreFinished();
        if (manager.library())
            manager.saveAndCloseLibrary();
        manager.setAlertPresenter(nullptr);
        manager.setApplicationTerminator(nullptr);
        platform::Presenter::install(std::move(previousPresenter));
        QDir(manager.librariesPath()).removeRecursively();
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVLibraryManager::CVLastLibraryLocationKey);
    }

    // Asked of the manager on every call and not stored, because a test closes one library and
    // loads another.
    platform::ManagedObjectContext* context() { return manager.managedObjectContext(); }
    CVLibrary* library() { return manager.library(); }

    // Writes the file into the given folder, or into the folder for the type if there is none, and
    // then makes an item of the same name. The folder needs its parent and name beforehand, since
    // its path decides where the file goes.
    CVItem* itemWithFile(int type, const QString& name, const QByteArray& contents, CVFolder* folder = nullptr)
    {
        const QString directory = folder ? folder->absoluteFilename() : manager.libraryFolderPathForType(type);
        test::writeFile(directory + QLatin1Char('/') + name, contents);
        CVItem* item = CVItem::itemWithItemType(type, name, context());
        if (folder)
            folder->addItemsObject(item);
        library()->libraryGroup()->addItemsObject(item);
        // Comes last, after the item has been put in its folder and in the library group, so the
        // path is worked out from its final place.
        item->updateAbsoluteFilename();
        return item;
    }

    // The source library: folders, a labelled item, a plain and a smart group with a rule on the label,
    // a note and an encrypted item.
    QString makeSourceLibrary()
    {
        // EXPECT is used in the helpers that return a value, since gtest's ASSERT macros only
        // compile in functions returning void.
        const QString path = base + QStringLiteral("/Source/Source.cvlibrary");
        EXPECT_TRUE(manager.loadLibraryAtPath(path));
        // The context hands back a general managed object; the cast gives null if the entity is
        // made as another class.
        auto* letters = dynamic_cast<CVFolder*>(context()->insertNewObjectForEntityForName(QStringLiteral("Folder")));
        library()->rootFolder()->addFoldersObject(letters);
        letters->setName(QStringLiteral("Letters"));
        auto* drafts = dynamic_cast<CVFolder*>(context()->insertNewObjectForEntityForName(QStringLiteral("Folder")));
        letters->addFoldersObject(drafts);
        drafts->setName(QStringLiteral("Drafts"));
        CVItem* plan = itemWithFile(2, QStringLiteral("Plan.txt"), "the plan");
        // Lies two folders deep, in Letters/Drafts, while the other items lie in the folders for
        // their types, so the import meets both placements.
        CVItem* draft = itemWithFile(2, QStringLiteral("Draft.txt"), "a draft", drafts);
        itemWithFile(1, QStringLiteral("Thoughts.cvnote"), "{\\rtf1 thoughts}");
        CVItem* secret = itemWithFile(2, QStringLiteral("Secret.txt"), SecretText);
        auto* urgent = dynamic_cast<CVLabel*>(context()->insertNewObjectForEntityForName(QStringLiteral("Label")));
        urgent->setName(QStringLiteral("Urgent"));
        urgent->setColor(QColor(10, 200, 30));
        library()->addLabelsObject(urgent);
        // Label, rating and comments are set on this one item, so there are values that the record
        // comparison would miss if they were dropped.
        plan->setLabel(urgent);
        plan->setRating(3);
        plan->setComments(QStringLiteral("read first"));
        auto* trip = dynamic_cast<CVItemGroup*>(context()->insertNewObjectForEntityForName(QStringLiteral("ItemGroup")));
        trip->setName(QStringLiteral("Trip"));
        library()->rootFolder()->addGroupsObject(trip);
        trip->addItems({plan, draft});
        auto* smart = dynamic_cast<CVSmartGroup*>(context()->insertNewObjectForEntityForName(QStringLiteral("SmartGroup")));
        smart->setName(QStringLiteral("Urgent Things"));
        platform::ManagedObject* ruleSet = context()->insertNewObjectForEntityForName(QStringLiteral("RuleSet"));
        ruleSet->setValueForKey(true, QStringLiteral("matchAll"));
        platform::ManagedObject* rule = context()->insertNewObjectForEntityForName(QStringLiteral("RuleValue"));
        rule->setValueForKey(QStringLiteral("label"), QStringLiteral("keyString"));
        rule->setValueForKey(QStringLiteral("label"), QStringLiteral("savedValueKey"));
        rule->setValueForKey(4, QStringLiteral("valueType"));
        rule->setValueForKey(3, QStringLiteral("conditionType"));
        rule->setValueForKey(0, QStringLiteral("ruleOrder"));
        // The rule holds the label's identifier in archived form and not a relationship to it, so
        // it only still means the same label if the import keeps identifiers.
        rule->setValueForKey(platform::KeyedArchiver::archivedDataWithRootObject(urgent->identifier()), QStringLiteral("value"));
        rule->setManagedValueForKey(platform::fromObject(ruleSet), QStringLiteral("ruleSet"));
        smart->setRuleSet(ruleSet);
        library()->rootFolder()->addGroupsObject(smart);
        EXPECT_TRUE(manager.saveLibrary());
        platform::Error error;
        // The file has to exist and the item has to be in the library by now, because encryption
        // works on the item's file. The save after it stores what changed in the item.
        EXPECT_TRUE(CVItemEncryption::encryptFileWithPassword(secret, LibraryPassword, &error)) << error.description().toStdString();
        EXPECT_TRUE(manager.saveLibrary());
        // The objects made above belong to this library's context and must not be used after the
        // close; only the path is returned.
        manager.saveAndCloseLibrary();
        return path;
    }

    // What a library holds, by entity and identifier, read as the export reads it.
    QVariantMap exportedEntities(const QString& path)
    {
        // The result is nested: entity name, then identifier, then the record's values. The
        // operation gets the library's path and not its context, so changes in an open library
        // have to be saved before they can show up here.
        auto operation = CVLibraryExportOperation::libraryExportOperationWithName(QStringLiteral("Compare"), path, nullptr);
        platform::OperationQueue queue(QStringLiteral("LibraryImportTest"));
        queue.addOperation(operation);
        // The list is read only after the operation has finished, and the local queue has to live
        // until then.
        EXPECT_TRUE(test::runUntil([&] { return operation->isFinished(); }));
        return operation->libraryPropertyList().value(CVLibraryExportOperation::CVLibraryEntitiesKey).toMap();
    }

    // Starts the import and blocks until the sheet's handler has run. The code starts at -1, which
    // stands for no answer yet; the tests below get 1 from an import that went through and 0 from
    // one that failed. Draining the queue afterwards means that no import work is still running
    // when the caller looks at the store or the files.
    qint64 importLibrary(const QString& path)
    {
        qint64 code = -1;
        CVLibraryImportPanel::sharedImportPanel().showSheetOnWindowToImportCorvaleLibraryAtPath(nullptr, path,
                                                                                             [&code](qint64 returnCode) { code = returnCode; });
        EXPECT_TRUE(test::runUntil([&] { return code != -1; }, 30000));
        CVLibraryImportPanel::sharedImportPanel().operationQueue().waitUntilAllOperationsAreFinished();
        return code;
    }

    // Works like importLibrary, but takes the path of an XML list instead of a library.
    qint64 importList(const QString& path)
    {
        qint64 code = -1;
        CVLibraryImportPanel::sharedImportPanel().showSheetOnWindowToImportXMLLibraryAtPath(nullptr, path,
                                                                                         [&code](qint64 returnCode) { code = returnCode; });
        EXPECT_TRUE(test::runUntil([&] { return code != -1; }, 30000));
        CVLibraryImportPanel::sharedImportPanel().operationQueue().waitUntilAllOperationsAreFinished();
        return code;
    }

    int countOf(const QString& entity)
    {
        // The request has no predicate, so it counts all objects of the entity in the library that
        // is open now.
        return int(context()->executeFetchRequest(platform::FetchRequest(entity)).size());
    }

    // Every file under folder.
    static QStringList filesUnder(const QString& folder)
    {
        QStringList files;
        // Hidden files are included, so leftovers under dotted names are noticed as well.
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        // QDirIterator promises no order, and callers compare whole lists with ==, so the paths
        // are sorted.
        files.sort();
        return files;
    }

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter alerts;
    RecordingTerminator terminator;
    // Not owned: it points to the presenter installed in SetUp and is valid until TearDown
    // installs the previous one.
    platform::ScriptedPresenter* presenter = nullptr;
    std::unique_ptr<platform::Presenter> previousPresenter;
    QString base;
};

// Compares the records of both libraries by identifier, then the files, the memberships and the
// encrypted item, and at the end imports the same source again to show that nothing is doubled.
TEST_F(LibraryImportTest, ALibraryExportedAndImportedIntoAnotherComesOutObjectByObject)
{
    const QString source = makeSourceLibrary();
    // Taken while the source is closed and before the target is loaded, so it is a baseline that
    // the import cannot have touched.
    const QVariantMap before = exportedEntities(source);
    const QString sourceFolder = QFileInfo(source).absolutePath();
    // Listed after the export has read the source, so a difference further down can only come from
    // the import.
    const QStringList sourceFiles = filesUnder(sourceFolder);

    const QString target = base + QStringLiteral("/Target/Target.cvlibrary");
    ASSERT_TRUE(manager.loadLibraryAtPath(target));
    ASSERT_EQ(importLibrary(source), 1);
    EXPECT_EQ(presenter->presentations().size(), 0) << "no error was shown";
    EXPECT_EQ(filesUnder(sourceFolder), sourceFiles) << "the other library is only read";
    // The export reads the library by its path, so the imported objects have to be in the store
    // first.
    manager.saveLibrary();
    const QVariantMap after = exportedEntities(target);

    // Every record of the imported kinds is there again under its identifier, with its values.
    const QSet<QString> differing = {QStringLiteral("absoluteFilename"), QStringLiteral("lastChangedDate"), QStringLiteral("tags"),
                                     QStringLiteral("fileAttributes"), QStringLiteral("dateAdded"), QStringLiteral("groups"),
                                     QStringLiteral("items"), QStringLiteral("folders"), QStringLiteral("labelLibrary"),
                                     // The file's own dates and link identity belong to the copy.
                                     QStringLiteral("dateCreated"), QStringLiteral("dateModified"), QStringLiteral("linkIdentifier")};
    // Counts the records compared. A kind missing from the baseline gives an empty map and would
    // pass without a single check, which the minimum after the loop catches.
    int compared = 0;
    for (const QString& entity : {QStringLiteral("ItemGroup"), QStringLiteral("SmartGroup"), QStringLiteral("RuleSet"), QStringLiteral("RuleValue"),
                                  QStringLiteral("Folder"), QStringLiteral("Label"), QStringLiteral("Item"), QStringLiteral("Note")}) {
        const QVariantMap records = before.value(entity).toMap();
        for (auto it = records.cbegin(); it != records.cend(); ++it) {
            // Puts the entity and the record's name into each failure message, as the checks run
            // in nested loops.
            SCOPED_TRACE(QString(entity + QLatin1Char(' ') + it.value().toMap().value(QStringLiteral("name")).toString()).toStdString());
            const QVariantMap imported = after.value(entity).toMap().value(it.key()).toMap();
            // An empty map means that the identifier is not in the target; going on would only
            // report every value as different.
            ASSERT_FALSE(imported.isEmpty());
            const QVariantMap original = it.value().toMap();
            // Goes through the keys of the original, so a key found only in the imported record is
            // not noticed.
            for (auto value = original.cbegin(); value != original.cend(); ++value) {
                if (differing.contains(value.key()))
                    continue;
                EXPECT_EQ(imported.value(value.key()), value.value()) << value.key().toStdString();
            }
            if (entity == QLatin1String("Item") || entity == QLatin1String("Note")) {
                const QString from = original.value(QStringLiteral("absoluteFilename")).toString();
                const QString to = imported.value(QStringLiteral("absoluteFilename")).toString();
                EXPECT_TRUE(HSExtensions::isPathInsideFolder(to, manager.libraryFolderPath()));
                // Only a plain file can be compared byte by byte; a folder or a missing file is
                // passed over.
                if (QFileInfo(from).isFile()) {
                    EXPECT_EQ(test::readFile(to), test::readFile(from)) << "the file came along";
                }
            }
            ++compared;
        }
    }
    // makeSourceLibrary creates eleven objects of these kinds: a group, a smart group, a rule set,
    // a rule, two folders, a label, three items and a note.
    EXPECT_GE(compared, 10);

    // Membership travels with the items: groups, folders and labels hold the same items.
    auto* trip = dynamic_cast<CVItemGroup*>(CVLibraryObject::libraryObjectForEntityName(
        QStringLiteral("ItemGroup"), context(), before.value(QStringLiteral("ItemGroup")).toMap().firstKey()));
    // Looked up under its identifier from the source. Trip is the one item group the source
    // creates, so the first key of the map is taken as its own.
    ASSERT_TRUE(trip);
    QStringList members;
    for (CVItem* item : trip->items())
        members << item->filename();
    // Sorted because the order of the members is not under test.
    members.sort();
    EXPECT_EQ(members, (QStringList{QStringLiteral("Draft.txt"), QStringLiteral("Plan.txt")}));
    for (CVItem* item : trip->items()) {
        EXPECT_TRUE(HSExtensions::isPathInsideFolder(item->absoluteFilename(), manager.libraryFolderPath()));
        EXPECT_TRUE(QFileInfo::exists(item->absoluteFilename()));
        // Each of the two members proves another link: Draft.txt its nested folder, Plan.txt its
        // label.
        if (item->filename() == QStringLiteral("Draft.txt")) {
            ASSERT_TRUE(item->folder());
            EXPECT_EQ(item->folder()->name(), QStringLiteral("Drafts"));
            EXPECT_EQ(test::readFile(item->absoluteFilename()), QByteArray("a draft"));
        } else {
            ASSERT_TRUE(item->label());
            EXPECT_EQ(item->label()->name(), QStringLiteral("Urgent"));
        }
    }

    // The encrypted item stays encrypted, and nothing in the library reads as its text.
    CVItem* secret = nullptr;
    // The source has one encrypted item, so it makes no difference that the loop keeps the last
    // match.
    for (CVItem* item : library()->libraryGroup()->items())
        if (item->isEncrypted())
            secret = item;
    ASSERT_TRUE(secret);
    EXPECT_TRUE(CVItemEncryption::isEncryptedFilename(secret->absoluteFilename()));
    const std::optional<CVItemEncryption::EncryptedItemFile> file = CVItemEncryption::readEncryptedItemFile(secret->absoluteFilename());
    ASSERT_TRUE(file);
    // The original password still opens the copied file, so the import has carried the encrypted
    // data over in usable form.
    EXPECT_TRUE(CVItemEncryption::decryptSnapshot(file->encryptedData, LibraryPassword));
    // Looks through every file under the library folder and not only the item's own, so a readable
    // copy left elsewhere would be found too.
    for (const QString& path : filesUnder(manager.libraryFolderPath()))
        EXPECT_FALSE(test::readFile(path).contains(SecretText)) << path.toStdString();

    // A second import finds every record there already and makes nothing.
    const int items = countOf(QStringLiteral("Item"));
    const int groups = countOf(QStringLiteral("Group"));
    const QStringList files = filesUnder(manager.libraryFolderPath());
    // Finding everything there already counts as success, so the code is 1 again.
    ASSERT_EQ(importLibrary(source), 1);
    EXPECT_EQ(countOf(QStringLiteral("Item")), items);
    EXPECT_EQ(countOf(QStringLiteral("Group")), groups);
    // Only paths with a Documents folder in them are counted, which leaves other files in the
    // library free to change.
    EXPECT_EQ(filesUnder(manager.libraryFolderPath()).filter(QStringLiteral("/Documents/")).size(),
              files.filter(QStringLiteral("/Documents/")).size());
}

// Imports a list with one good item and three records whose names or paths lead outside, then a
// list with a record that cannot be imported, which has to leave store and files as they were.
TEST_F(LibraryImportTest, AListNamesNothingOutsideItsFolderAndAFailedImportLeavesNothing)
{
    const QString target = base + QStringLiteral("/Target/Target.cvlibrary");
    ASSERT_TRUE(manager.loadLibraryAtPath(target));
    const QString listFolder = base + QStringLiteral("/List");
    test::writeFile(listFolder + QStringLiteral("/Files/Inside.txt"), "inside");
    // Lies one level above the list's folder. Its text is unique, so a copy can be recognized by
    // content under any name.
    test::writeFile(base + QStringLiteral("/outside.txt"), "outside the list's folder");
    // Builds a record as it stands in a list; path is where the record claims its file lies.
    const auto itemRecord = [](const QString& identifier, const QString& filename, const QString& path) {
        return QVariantMap{{CVLibraryObject::CVPropertyListEntityNameKey, QStringLiteral("Item")},
                           {QStringLiteral("identifier"), identifier},
                           {QStringLiteral("itemType"), 2},
                           {QStringLiteral("filename"), filename},
                           {QStringLiteral("absoluteFilename"), path}};
    };
    const QVariantMap folder{{CVLibraryObject::CVPropertyListEntityNameKey, QStringLiteral("Folder")},
                             {QStringLiteral("identifier"), QStringLiteral("F1")},
                             {QStringLiteral("name"), QStringLiteral("../../Escape")},
                             {QStringLiteral("parent"), QStringLiteral("RootFolder")}};
    // I1 is in order. I2 has separators in its name and a path plainly outside. I3 has a harmless
    // name, but its path starts with the list's folder and climbs out again: List/../outside.txt
    // is outside.txt beside List, so comparing only the start of the path would let it through.
    QVariantMap entities{
        {QStringLiteral("Folder"), QVariantMap{{QStringLiteral("F1"), folder}}},
        {QStringLiteral("Item"), QVariantMap{{QStringLiteral("I1"), itemRecord(QStringLiteral("I1"), QStringLiteral("Inside.txt"), listFolder + QStringLiteral("/Files/Inside.txt"))},
                                             {QStringLiteral("I2"), itemRecord(QStringLiteral("I2"), QStringLiteral("../../../x.txt"), base + QStringLiteral("/outside.txt"))},
                                             {QStringLiteral("I3"), itemRecord(QStringLiteral("I3"), QStringLiteral("Up.txt"), listFolder + QStringLiteral("/../outside.txt"))}}}};
    const QString list = listFolder + QStringLiteral("/library.cvlibxml");
    test::writeFile(list, platform::PropertyList::toData(QVariantMap{{QStringLiteral("Entities"), entities}}, platform::PropertyListFormat::Xml));
    // The import as a whole succeeds: a file that may not be copied does not make it fail, and the
    // items I2 and I3 are still created below.
    ASSERT_EQ(importList(list), 1);
    // The folder's name is one component inside the root folder; the only file copied is the one inside.
    auto* imported = dynamic_cast<CVFolder*>(CVLibraryObject::libraryObjectForEntityName(QStringLiteral("Folder"), context(), QStringLiteral("F1")));
    ASSERT_TRUE(imported);
    EXPECT_TRUE(HSExtensions::isPathInsideFolder(imported->absoluteFilename(), manager.libraryFolderPath()));
    EXPECT_FALSE(imported->name().contains(QLatin1Char('/')));
    for (const QString& path : filesUnder(manager.libraryFolderPath()))
        EXPECT_NE(test::readFile(path), QByteArray("outside the list's folder")) << path.toStdString();
    for (const char* identifier : {"I2", "I3"}) {
        auto* item = dynamic_cast<CVItem*>(CVLibraryObject::libraryObjectForEntityName(QStringLiteral("Item"), context(), QString::fromLatin1(identifier)));
        ASSERT_TRUE(item);
        EXPECT_FALSE(item->filename().contains(QLatin1Char('/')));
        // An item whose file was not taken may have no path; if it has one, it must lie in the
        // library.
        EXPECT_TRUE(item->absoluteFilename().isEmpty() || HSExtensions::isPathInsideFolder(item->absoluteFilename(), manager.libraryFolderPath()));
    }
    auto* inside = dynamic_cast<CVItem*>(CVLibraryObject::libraryObjectForEntityName(QStringLiteral("Item"), context(), QStringLiteral("I1")));
    ASSERT_TRUE(inside);
    EXPECT_EQ(test::readFile(inside->absoluteFilename()), QByteArray("inside"));

    // A record listed as another kind than it names fails the import: what came before it is undone.
    const QStringList filesBefore = filesUnder(manager.libraryFolderPath());
    const int itemsBefore = countOf(QStringLiteral("Item"));
    QVariantMap bad = itemRecord(QStringLiteral("Z9"), QStringLiteral("Bad"), QString());
    // The record is listed under Item but names Library as its entity, and this mismatch is what
    // makes the import fail.
    bad.insert(CVLibraryObject::CVPropertyListEntityNameKey, QStringLiteral("Library"));
    // QVariantMap sorts its keys, so the good record A1 stands before Z9 and there is something to
    // undo when Z9 fails. A1 is a new identifier, so it is not taken for the item imported above.
    entities = {{QStringLiteral("Item"), QVariantMap{{QStringLiteral("A1"), itemRecord(QStringLiteral("A1"), QStringLiteral("Inside.txt"), listFolder + QStringLiteral("/Files/Inside.txt"))},
                                                     {QStringLiteral("Z9"), bad}}}};
    test::writeFile(list, platform::PropertyList::toData(QVariantMap{{QStringLiteral("Entities"), entities}}, platform::PropertyListFormat::Xml));
    // Forgets what was shown so far, so the count of one below belongs to this import alone.
    presenter->clear();
    // Given before the import starts, because the alert comes up while importList is still waiting
    // for the return code.
    presenter->answerAlert(1000);
    EXPECT_EQ(importList(list), 0);
    ASSERT_EQ(presenter->presentations().size(), 1);
    EXPECT_EQ(presenter->presentations()[0].messageText, QStringLiteral("An error occurred while importing the library."));
    // Names the kind the record was listed under, Item, and not the Library it claims to be.
    EXPECT_EQ(presenter->presentations()[0].informativeText, QStringLiteral("Error importing record of type \"Item\""));
    EXPECT_EQ(countOf(QStringLiteral("Item")), itemsBefore);
    // Whole paths are compared, so both a copied file left behind and a file lost in the undoing
    // would show.
    EXPECT_EQ(filesUnder(manager.libraryFolderPath()), filesBefore);
}

TEST_F(LibraryImportTest, AStoreTooOldOrNotAStoreIsRefusedWithAMessage)
{
    const QString target = base + QStringLiteral("/Target/Target.cvlibrary");
    ASSERT_TRUE(manager.loadLibraryAtPath(target));
    const int items = countOf(QStringLiteral("Item"));
    // Plain text under the library extension, so the refusal has to come from the contents and not
    // from the name.
    test::writeFile(base + QStringLiteral("/Broken/Broken.cvlibrary"), "not a store at all");
    presenter->answerAlert(1000);
    EXPECT_EQ(importLibrary(base + QStringLiteral("/Broken/Broken.cvlibrary")), 0);
    // Exactly one alert: the failure is neither silent nor reported twice.
    ASSERT_EQ(presenter->presentations().size(), 1);
    EXPECT_EQ(presenter->presentations()[0].messageText, QStringLiteral("An error occurred while importing the library."));
    // The open target keeps its items, so a refused source changes nothing in their number.
    EXPECT_EQ(countOf(QStringLiteral("Item")), items);
}

} // namespace
