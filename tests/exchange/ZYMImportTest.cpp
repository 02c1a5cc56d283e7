/*
 * Runs whole imports of a predecessor library into a library opened by CVLibraryManager, then
 * checks the objects in its context and the files on disk. Most tests go through runSheet, which
 * shows the import panel's sheet, waits for its return code and then for its operation queue,
 * while a scripted presenter stands in for the alerts. An answer is therefore scripted before the
 * sheet is shown. The cancelling test runs the operation in a queue of its own with a delegate,
 * and the waiting test calls the panel directly to look at the queued operation. Imports that fail
 * or are cancelled are measured against counts and a file list taken beforehand.
 */
#include "exchange/CVLibraryImportNotifications.h"
#include "exchange/CVZYMImportOperation.h"
#include "exchange/CVZYMImportOperationDelegate.h"
#include "exchange/CVSyncOperationSource.h"
#include "exchange/CVZYMImportPanel.h"
#include "model/CVSyncService.h"
#include "platform/core/BlockOperation.h"
#include "model/CVFileChangeService.h"
#include "model/CVItem.h"
#include "model/CVItemGroup.h"
#include "model/CVLabel.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVNote.h"
#include "model/CVRootFolder.h"
#include "model/CVSmartGroup.h"
#include "model/CVTag.h"
#include "model/CVTrashFolder.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/KeyedUnarchiver.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/panel/ScriptedPresenter.h"
#include "platform/core/PropertyList.h"
#include "util/StringExtensions.h"

#include "tests/exchange/ZYMLibraryFixture.h"
#include "tests/model/ScriptedAlerts.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <future>

namespace {

// Counts the watch's suspensions, which every import must end.
class CountingFileChangeService : public CVFileChangeService {
public:
    QSet<QString> aliasFileDirectories() const override { return {}; }
    // The count is a balance, not a total: 0 after an import means that each suspension was ended,
    // and one ending too many would show as -1.
    void suspendFileChangeChecks() override { ++suspended; }
    void unsuspendFileChangeChecks() override { --suspended; }
    int suspended = 0;
};

// Cancels its operation when the given number of items has been imported.
class CancellingDelegate : public CVZYMImportOperationDelegate {
public:
    void importOperationDidImportItem(CVZYMImportOperation* operation) override
    {
        // Tests for equality after counting, so cancel() is called once, at the given item: with
        // cancelAfter 6 the sixth call cancels and a seventh would not do so again.
        if (++imported == cancelAfter)
            operation->cancel();
    }
    // Cancelling and ending are recorded apart, so a test can check that a cancelled import
    // reports the one and not the other.
    void importOperationDidCancel(CVZYMImportOperation*) override { cancelled = true; }
    void importOperationDidEnd(CVZYMImportOperation*) override { ended = true; }
    int cancelAfter = 1;
    int imported = 0;
    bool cancelled = false;
    bool ended = false;
};

// A sync service whose current operation runs until it is let go.
class RunningSyncService : public CVSyncService, public CVSyncOperationSource {
public:
    // Does nothing, so a request to cancel the sync cannot end the operation; the test alone lets
    // it go.
    void cancelSync() override {}
    bool syncEnabledForLibraryAtPath(const QString&) override { return false; }
    void enableSync(bool, const QString&) override {}
    // Null until a test sets the member, which stands for no sync under way.
    std::shared_ptr<platform::Operation> currentOperation() const override { return operation; }
    std::shared_ptr<platform::Operation> operation;
};

class ZYMImportTest : public ::testing::Test {
protected:
    // The alert presenter and the terminator are in place before the library is loaded, so that
    // loading already meets the scripted ones.
    void SetUp() override
    {
        root = test::makeTemporaryFolder(QStringLiteral("library"));
        predecessor = test::makeTemporaryFolder(QStringLiteral("predecessor")) + QStringLiteral("/ZYM Files");
        manager.setAlertPresenter(&alerts);
        manager.setApplicationTerminator(&terminator);
        ASSERT_TRUE(manager.loadLibraryAtPath(root + QStringLiteral("/Mine/Mine.cvlibrary")));
        auto scripted = std::make_unique<platform::ScriptedPresenter>();
        // The raw pointer is kept because install() takes ownership. It stays valid while this
        // presenter is installed, which is until TearDown puts the previous one back.
        presenter = scripted.get();
        previousPresenter = platform::Presenter::install(std::move(scripted));
        CVFileChangeService::setShared(&watch);
        center.addObserver(this, CVLibraryImportNotifications::CVLibraryImportOperationDidStartNotification, nullptr,
                           [this](const platform::Notification&) { ++starts; });
        center.addObserver(this, CVLibraryImportNotifications::CVLibraryImportOperationDidEndNotification, nullptr,
                           [this](const platform::Notification&) { ++ends; });
        // Counted after loading, so labels and groups that a new library already has are included
        // and the tests can check differences.
        labelsBefore = library()->labels().size();
        groupsBefore = library()->rootFolder()->groups().size();
    }
    // The order matters. The panel's queue is emptied first, because an import still running would
    // use both the file watch and the open library; only then is the watch withdrawn and the
    // library closed.
    void TearDown() override
    {
        center.removeObserver(this);
        CVZYMImportPanel::sharedImportPanel().operationQueue().waitUntilAllOperationsAreFinished();
        CVFileChangeService::setShared(nullptr);
        manager.saveAndCloseLibrary();
        manager.setAlertPresenter(nullptr);
        manager.setApplicationTerminator(nullptr);
        // Replaces the scripted presenter and destroys it, since the returned pointer is not kept;
        // "presenter" must not be used after this.
        platform::Presenter::install(std::move(previousPresenter));
        // The libraries folder and the stored last location outlive the process's test objects, so
        // they are removed to give the next test a fresh start.
        QDir(manager.librariesPath()).removeRecursively();
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVLibraryManager::CVLastLibraryLocationKey);
    }

    CVLibrary* library() const { return manager.library(); }

    // Returns the code the sheet reports: 1 after a completed import, 0 after a failed one.
    qint64 runSheet(const QString& path)
    {
        // -1 marks that the callback has not come yet; it is not one of the codes the tests expect
        // from the sheet.
        qint64 code = -1;
        CVZYMImportPanel::sharedImportPanel().showImportSheetOnWindow(nullptr, path, [&code](qint64 returnCode) { code = returnCode; });
        EXPECT_TRUE(test::runUntil([&] { return code != -1; }, 30000));
        // The callback may arrive before the operation has left the queue, so the queue is waited
        // for as well before a test looks at the library.
        CVZYMImportPanel::sharedImportPanel().operationQueue().waitUntilAllOperationsAreFinished();
        return code;
    }

    // Returns the entity's live objects that are of the C++ type T. Objects marked as deleted are
    // left out, so those an undone import made and deleted again do not count.
    template <typename T>
    QList<T*> all(const QString& entity)
    {
        QList<T*> found;
        for (platform::ManagedObject* object : manager.managedObjectContext()->executeFetchRequest(platform::FetchRequest(entity)))
            if (auto* typed = dynamic_cast<T*>(object); typed && !typed->isDeleted())
                found << typed;
        return found;
    }

    // Gives the first match or null. The name must be the one the item has in this library, which
    // can differ from the archived one.
    CVItem* itemNamed(const QString& filename)
    {
        for (CVItem* item : all<CVItem>(QStringLiteral("Item")))
            if (item->filename() == filename)
                return item;
        return nullptr;
    }

    // Searches the root folder's direct members by type and name. With CVGroup as T a group of any
    // kind matches, which makes the checks for absent groups as wide as possible.
    template <typename T>
    T* groupNamed(const QString& name)
    {
        for (CVGroup* group : library()->rootFolder()->groups())
            if (auto* typed = dynamic_cast<T*>(group); typed && typed->name() == name)
                return typed;
        return nullptr;
    }

    // What an import that did not end must leave: no new objects and no new files.
    void expectLibraryAsItWas(const QStringList& filesBefore)
    {
        EXPECT_EQ(library()->labels().size(), labelsBefore);
        EXPECT_EQ(library()->rootFolder()->groups().size(), groupsBefore);
        // itemsBefore is not set by SetUp; a test has to fill it before its import, or it compares
        // with 0.
        EXPECT_TRUE(all<CVItem>(QStringLiteral("Item")).size() == itemsBefore);
        EXPECT_EQ(libraryFiles(), filesBefore);
        EXPECT_EQ(watch.suspended, 0);
    }

    // Lists the direct entries of the type folders as "Documents/Report.txt". A note is a folder
    // and appears as one entry. Hidden entries are included, so that a leftover file with a
    // leading dot is noticed too.
    QStringList libraryFiles() const
    {
        QStringList files;
        const QString folder = manager.libraryFolderPath();
        for (const QString& type : {QStringLiteral("Notes"), QStringLiteral("Documents"), QStringLiteral("Images"),
                                    QStringLiteral("Sounds"), QStringLiteral("Trash")}) {
            QDir dir(folder + QLatin1Char('/') + type);
            // entryList sorts by name unless told otherwise, so two listings can be compared
            // directly.
            for (const QString& name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
                files << type + QLatin1Char('/') + name;
        }
        return files;
    }

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    ScriptedAlertPresenter alerts;
    RecordingTerminator terminator;
    CountingFileChangeService watch;
    platform::ScriptedPresenter* presenter = nullptr;
    std::unique_ptr<platform::Presenter> previousPresenter;
    QString root;
    QString predecessor;
    qsizetype labelsBefore = 0;
    qsizetype groupsBefore = 0;
    qsizetype itemsBefore = 0;
    int starts = 0;
    int ends = 0;
};

TEST_F(ZYMImportTest, EveryObjectOfTheLibraryArrivesAndIsSavedOnce)
{
    // Imports the same archive twice into one library. The first run has to leave the originals in
    // place, as the second reads them again.
    ZYMLibraryFixture fixture;
    const QString archive = fixture.write(predecessor);
    // The answer codes count the buttons from 1000: "Remove" is the first and "Don't Remove" the
    // second.
    presenter->answerAlert(1001); // "Don't Remove"
    ASSERT_EQ(runSheet(archive), 1);
    ASSERT_EQ(presenter->presentations().size(), 1);
    EXPECT_EQ(presenter->presentations()[0].messageText,
              QStringLiteral("The library was imported successfully. Do you want to remove the original files?"));
    EXPECT_EQ(presenter->presentations()[0].buttonTitles, (QStringList{QStringLiteral("Remove"), QStringLiteral("Don't Remove")}));
    EXPECT_TRUE(QFileInfo::exists(archive)) << "\"Don't Remove\" leaves the predecessor library";
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(watch.suspended, 0);

    // Categories to labels, in order, with their colours.
    const QList<CVLabel*> labels = library()->labels();
    ASSERT_EQ(labels.size(), labelsBefore + 2);
    CVLabel* work = nullptr;
    CVLabel* home = nullptr;
    for (CVLabel* label : labels) {
        if (label->name() == QStringLiteral("Work"))
            work = label;
        if (label->name() == QStringLiteral("Home"))
            home = label;
    }
    ASSERT_TRUE(work && home);
    EXPECT_EQ(work->color(), QColor(255, 0, 0));
    EXPECT_EQ(home->color(), QColor(0, 0, 255));

    // Tags: trimmed, the blank one skipped, and the items reuse those the import made.
    QStringList tagNames;
    for (CVTag* tag : all<CVTag>(QStringLiteral("Tag")))
        tagNames << tag->name();
    tagNames.sort();
    // " spaced " keeps its blanks because it comes from an item's own tags, while "gamma" comes
    // from the catalogue's tag list, where it was "  gamma ".
    EXPECT_EQ(tagNames, (QStringList{QStringLiteral(" spaced "), QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")}));

    // Items with their files, labels, tags, ratings and comments; the note with its view state.
    auto* note = dynamic_cast<CVNote*>(itemNamed(QStringLiteral("Meeting.cvnote")));
    // The archive calls this note "Meeting.rtfd"; the import gives it the program's extension, so
    // it has to be looked up by its new name.
    ASSERT_TRUE(note);
    EXPECT_EQ(note->itemType(), 1);
    EXPECT_EQ(note->name(), QStringLiteral("Meeting")) << "a note shows its name without the extension";
    EXPECT_EQ(note->label(), work);
    EXPECT_EQ(note->rating(), 4.0);
    EXPECT_EQ(note->comments(), QStringLiteral("minutes"));
    EXPECT_EQ(note->tags().size(), 2);
    // The note is a folder, and its text must arrive in it byte for byte.
    EXPECT_EQ(test::readFile(note->absoluteFilename() + QStringLiteral("/TXT.rtf")), ZYMLibraryFixture::noteText());
    ASSERT_TRUE(note->noteAttributes());
    EXPECT_EQ(note->noteAttributes()->fileVersion, 1200);
    EXPECT_EQ(note->noteAttributes()->backgroundColor, QColor(255, 255, 200));
    EXPECT_TRUE(note->noteAttributes()->rulerVisible);
    EXPECT_EQ(note->noteAttributes()->windowFrame, QRectF(10, 20, 500, 400));
    EXPECT_EQ(note->noteAttributes()->selectedChars.location, 3u);

    struct Expected {
        const char* filename;
        int type;
        bool hasFile;
    };
    // A type of -1 means that the type is not checked. "Gone.mp3" has no file: the item arrives
    // all the same, with a path inside the library at which nothing exists.
    for (const Expected& e : {Expected{"Report.txt", -1, true}, Expected{"Picture.png", 3, true}, Expected{"Odd.txt", -1, true},
                              Expected{"Gone.mp3", 4, false}}) {
        SCOPED_TRACE(e.filename);
        CVItem* item = itemNamed(QString::fromLatin1(e.filename));
        ASSERT_TRUE(item);
        if (e.type > 0) {
            EXPECT_EQ(item->itemType(), e.type);
        }
        EXPECT_TRUE(library()->libraryGroup()->items().contains(item));
        EXPECT_TRUE(item->absoluteFilename().startsWith(manager.libraryFolderPath()));
        EXPECT_EQ(QFileInfo::exists(item->absoluteFilename()), e.hasFile);
    }
    CVItem* report = itemNamed(QStringLiteral("Report.txt"));
    EXPECT_EQ(test::readFile(report->absoluteFilename()), QByteArray("the yearly report"));
    EXPECT_EQ(report->label(), home);
    EXPECT_EQ(report->rating(), 2.5);

    // Deleted items in the trash folder, a deleted note as a note.
    CVItem* old = itemNamed(QStringLiteral("Old.txt"));
    CVItem* scrap = itemNamed(QStringLiteral("Scrap.cvnote"));
    ASSERT_TRUE(old && scrap);
    // Being in the trash has two sides, the relation to the trash folder object checked here and
    // the place of the file on disk checked further down.
    EXPECT_EQ(old->folder(), library()->trashFolder());
    EXPECT_EQ(old->itemType(), 2);
    EXPECT_EQ(scrap->folder(), library()->trashFolder());
    EXPECT_EQ(scrap->itemType(), 1);
    EXPECT_TRUE(HSExtensions::pathHasPrefix(old->absoluteFilename(), library()->trashFolder()->absoluteFilename()));
    EXPECT_EQ(test::readFile(old->absoluteFilename()), QByteArray("deleted long ago"));
    EXPECT_FALSE(itemNamed(QStringLiteral("Stray.txt"))) << "an item only in a group is not imported";

    // The plain group holds the items made, the ignored group types are not there.
    auto* projects = groupNamed<CVItemGroup>(QStringLiteral("Projects"));
    ASSERT_TRUE(projects);
    QStringList members;
    for (CVItem* item : projects->items())
        members << item->filename();
    members.sort();
    // The archived group has four members and three arrive. "Old.txt" stays a member although it
    // lies in the trash; the item that was in no library or trash group is dropped.
    EXPECT_EQ(members, (QStringList{QStringLiteral("Meeting.cvnote"), QStringLiteral("Old.txt"), QStringLiteral("Report.txt")}));
    EXPECT_FALSE(groupNamed<CVGroup>(QStringLiteral("Last Import")));
    EXPECT_FALSE(groupNamed<CVGroup>(QStringLiteral("Library")));
    // Two of the five archived groups are made, "Projects" and "Smart".
    EXPECT_EQ(library()->rootFolder()->groups().size(), groupsBefore + 2);

    // The smart group with a rule of every kind, mapped and in order.
    auto* smart = groupNamed<CVSmartGroup>(QStringLiteral("Smart"));
    ASSERT_TRUE(smart);
    ASSERT_TRUE(smart->ruleSet());
    EXPECT_TRUE(smart->ruleSet()->valueForKey(QStringLiteral("matchAll")).toBool());
    // The rules are sorted by ruleOrder first, because the comparison below goes by index and must
    // not depend on the order in which the relation returns them.
    QList<platform::ManagedObject*> rules = smart->ruleSet()->objectsForKey(QStringLiteral("ruleValues"));
    std::sort(rules.begin(), rules.end(), [](platform::ManagedObject* a, platform::ManagedObject* b) {
        return a->valueForKey(QStringLiteral("ruleOrder")).toInt() < b->valueForKey(QStringLiteral("ruleOrder")).toInt();
    });
    struct RuleCase {
        const char* key;
        int valueType;
        int condition;
        QVariant value;
        const char* savedValueKey;
    };
    // Keys and conditions are the mapped ones: the archived key "category" appears as "label". Its
    // value is the identifier of the label this import made, not the category, and it is the one
    // rule with a savedValueKey.
    const QList<RuleCase> expected = {
        {"name", 1, 101, QStringLiteral("Meet"), ""},
        {"label", 4, 3, work->identifier(), "label"},
        {"itemType", 4, 4, 3, ""},
        {"dateCreated", 2, 6, ZYMLibraryFixture::ruleDate(), ""},
        {"rating", 6, 5, 2.0, ""},
        {"comments", 7, 102, QStringLiteral("draft"), ""},
        {"tagsString", 8, 100, QStringLiteral("al"), ""},
        {"fileExtension", 1, 103, QStringLiteral("txt"), ""},
        {"filename", 1, 201, QVariant(), ""},
        {"dateModified", 2, 3, ZYMLibraryFixture::ruleDate(), ""},
    };
    ASSERT_EQ(rules.size(), expected.size());
    for (int i = 0; i < rules.size(); ++i) {
        SCOPED_TRACE(i);
        // Sorting alone would accept gaps or equal numbers; this requires the order to run 0, 1, 2
        // and on without a break.
        EXPECT_EQ(rules[i]->valueForKey(QStringLiteral("ruleOrder")).toInt(), i);
        EXPECT_EQ(rules[i]->valueForKey(QStringLiteral("keyString")).toString(), QString::fromLatin1(expected[i].key));
        EXPECT_EQ(rules[i]->valueForKey(QStringLiteral("valueType")).toInt(), expected[i].valueType);
        EXPECT_EQ(rules[i]->valueForKey(QStringLiteral("conditionType")).toInt(), expected[i].condition);
        EXPECT_EQ(rules[i]->valueForKey(QStringLiteral("savedValueKey")).toString(), QString::fromLatin1(expected[i].savedValueKey));
        // A rule stores its value as archived data. Empty data stands for no value, as with the
        // "filename" rule, and is not passed to the unarchiver.
        const QByteArray data = rules[i]->valueForKey(QStringLiteral("value")).toByteArray();
        const QVariant value = data.isEmpty() ? QVariant()
                                              : platform::KeyedUnarchiver::unarchiveObjectWithData(data, platform::KeyedUnarchiver::valueClasses());
        if (expected[i].value.typeId() == QMetaType::QDateTime) {
            EXPECT_EQ(value.toDateTime(), expected[i].value.toDateTime());
        } else if (expected[i].value.isValid()) {
            // Compared as text, so the number type that comes back does not matter: 2.0 and 2 both
            // read "2".
            EXPECT_EQ(value.toString(), expected[i].value.toString());
        } else {
            EXPECT_FALSE(value.isValid());
        }
    }

    // The predecessor's files are untouched; a second run makes everything again, tags found by name.
    EXPECT_EQ(test::readFile(predecessor + QStringLiteral("/Documents/Report.txt")), QByteArray("the yearly report"));
    presenter->answerAlert(1000); // "Remove"
    ASSERT_EQ(runSheet(archive), 1);
    // Two labels from each run: labels, unlike tags, are not matched by name with those already
    // there.
    EXPECT_EQ(library()->labels().size(), labelsBefore + 4);
    // "Report.txt" is taken by the first run, so the second copy gets a number before its
    // extension.
    EXPECT_TRUE(itemNamed(QStringLiteral("Report 1.txt")));
    // "alpha" and "beta" have items and are found again; "gamma" (no items) is made anew.
    EXPECT_EQ(all<CVTag>(QStringLiteral("Tag")).size(), 5);
    EXPECT_FALSE(QFileInfo::exists(predecessor)) << "\"Remove\" moves the predecessor library folder to the Trash";
}

// In each case the sheet returns 0, one alert gives the reason, and the library is as before.
TEST_F(ZYMImportTest, AnArchiveThatCannotBeReadIsRefusedWithAMessageAndNothingChanges)
{
    struct Case {
        const char* name;
        // A function rather than the data itself, so that each archive is built from a fresh
        // fixture when its turn comes.
        std::function<QByteArray()> archive;
        const char* informative;
    };
    const QList<Case> cases = {
        {"version 119", [] {
             // The fixture's own version, 120, is accepted, so 119 is the highest version that
             // must be refused. The next case sets 0, which gives the same message.
             ZYMLibraryFixture fixture;
             fixture.library->setVersion(119);
             return fixture.archivedData();
         }, "ZYM library must be from ZYM version 1.2 or later."},
        {"no version", [] {
             ZYMLibraryFixture fixture;
             fixture.library->setVersion(0);
             return fixture.archivedData();
         }, "ZYM library must be from ZYM version 1.2 or later."},
        {"truncated", [] {
             const QByteArray data = ZYMLibraryFixture().archivedData();
             return data.left(data.size() - 40);
         }, "ZYM library file could not be opened."},
        {"cycle", [] {
             ZYMLibraryFixture fixture;
             // The value of a rule refers back to the rule set that holds the rule.
             fixture.ruleSet->ruleValues()[0]->setValue(platform::fromObject(fixture.ruleSet));
             return fixture.archivedData();
         }, "ZYM library file could not be opened."},
        {"unknown class", [] {
             QByteArray data = ZYMLibraryFixture().archivedData();
             QVariantMap archive = platform::PropertyList::fromData(data).toMap();
             QVariantList objects = archive.value(QStringLiteral("$objects")).toList();
             for (QVariant& object : objects) {
                 QVariantMap map = object.toMap();
                 if (map.value(QStringLiteral("$classname")).toString() == QLatin1String("ZYMRuleSet")) {
                     // The class record is renamed as a whole. The message must name the class
                     // that was found, so the informative text below contains "NSTask".
                     map.insert(QStringLiteral("$classname"), QStringLiteral("NSTask"));
                     map.insert(QStringLiteral("$classes"), QVariantList{QStringLiteral("NSTask"), QStringLiteral("NSObject")});
                     object = map;
                 }
             }
             archive.insert(QStringLiteral("$objects"), objects);
             return platform::PropertyList::toData(archive, platform::PropertyListFormat::Binary);
         }, "No coding is registered for the class \u201cNSTask\u201d."},
    };
    // Taken once, before the first case: since no case may change the library, the same figures
    // hold for all of them.
    itemsBefore = all<CVItem>(QStringLiteral("Item")).size();
    const QStringList filesBefore = libraryFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the alerts of the case before, so that exactly one presentation can be expected
        // in each round.
        presenter->clear();
        ZYMLibraryFixture fixture;
        const QString archive = fixture.write(predecessor);
        // fixture.write has laid out a complete predecessor folder; only the catalogue is then
        // replaced, so a refusal cannot come from missing files.
        test::writeFile(archive, c.archive());
        starts = ends = 0;
        EXPECT_EQ(runSheet(archive), 0);
        ASSERT_EQ(presenter->presentations().size(), 1);
        EXPECT_EQ(presenter->presentations()[0].messageText, QStringLiteral("An error occurred importing the ZYM library."));
        EXPECT_EQ(presenter->presentations()[0].informativeText, QString::fromUtf8(c.informative));
        // A failed import posts both notifications too, so whatever was begun at the start can be
        // ended.
        EXPECT_EQ(starts, 1);
        EXPECT_EQ(ends, 1);
        expectLibraryAsItWas(filesBefore);
    }
}

TEST_F(ZYMImportTest, NamesThatLeaveTheirFolderReadNothingOutsideIt)
{
    ZYMLibraryFixture fixture;
    const QString archive = fixture.write(predecessor);
    // Beside the predecessor folder: what "../x" and a link out of the folder would reach.
    test::writeFile(QFileInfo(predecessor).absolutePath() + QStringLiteral("/x"), "outside the library");
    test::writeFile(QFileInfo(predecessor).absolutePath() + QStringLiteral("/secret.txt"), "outside the library");
    // Asserted, because without the link the "Linked.txt" item would merely have a missing file
    // and the case would show nothing.
    ASSERT_TRUE(QFile::link(QFileInfo(predecessor).absolutePath() + QStringLiteral("/secret.txt"),
                            predecessor + QStringLiteral("/Documents/Linked.txt")));
    auto* escaping = fixture.item(2, QStringLiteral("../x"), nullptr, {}, 0, QString());
    auto* linked = fixture.item(2, QStringLiteral("Linked.txt"), nullptr, {}, 0, QString());
    // Counted from a type folder such as "Notes", "../../x" leads to the file placed beside the
    // predecessor folder; "../x" leads there when counted from the predecessor folder itself.
    auto* deep = fixture.item(1, QStringLiteral("../../x"), nullptr, {}, 0, QString());
    QList<ZYMItem*> items = fixture.libraryGroup->items();
    items << escaping << linked << deep;
    fixture.libraryGroup->setItems(items);
    // The catalogue written above does not have the three added items, so it is archived again
    // over the old one.
    test::writeFile(archive, fixture.archivedData());
    presenter->answerAlert(1001);
    ASSERT_EQ(runSheet(archive), 1);
    for (CVItem* item : all<CVItem>(QStringLiteral("Item"))) {
        SCOPED_TRACE(item->filename().toStdString());
        EXPECT_NE(item->filename(), QStringLiteral("x"));
        EXPECT_NE(item->filename(), QStringLiteral("Linked.txt"));
        // Notes are folders and some items have no file, so the contents are read just where there
        // is a regular file.
        if (QFileInfo::exists(item->absoluteFilename()) && QFileInfo(item->absoluteFilename()).isFile()) {
            EXPECT_NE(test::readFile(item->absoluteFilename()), QByteArray("outside the library"));
        }
    }
    EXPECT_TRUE(itemNamed(QStringLiteral("Report.txt"))) << "the other items still arrive";
}

TEST_F(ZYMImportTest, ACancelledImportLeavesTheLibraryAsItWas)
{
    ZYMLibraryFixture fixture;
    const QString archive = fixture.write(predecessor);
    itemsBefore = all<CVItem>(QStringLiteral("Item")).size();
    const QStringList filesBefore = libraryFiles();
    // Cancels once at the first item and once at the sixth. The library group has five items, so
    // the sixth report comes only when trashed items are counted as well, and by then there is
    // much more to undo.
    for (int cancelAfter : {1, 6}) {
        SCOPED_TRACE(cancelAfter);
        CancellingDelegate delegate;
        delegate.cancelAfter = cancelAfter;
        // The operation is given the address of a delegate that lives for one round, so the wait
        // for isFinished() must come before the round ends.
        auto operation = CVZYMImportOperation::importOperationWithLibraryFilename(archive, &delegate);
        platform::OperationQueue queue(QStringLiteral("ZYMImportTest"));
        queue.addOperation(operation);
        ASSERT_TRUE(test::runUntil([&] { return operation->isFinished(); }));
        EXPECT_TRUE(delegate.cancelled);
        EXPECT_FALSE(delegate.ended);
        EXPECT_EQ(operation->outcome(), CVZYMImportOperation::Outcome::Cancelled);
        expectLibraryAsItWas(filesBefore);
    }
    // The counts run over both rounds and are compared with each other: each import that announced
    // its start must also announce its end.
    EXPECT_EQ(starts, ends);
}

TEST_F(ZYMImportTest, AnImportWaitsForASyncUnderWay)
{
    ZYMLibraryFixture fixture;
    const QString archive = fixture.write(predecessor);
    RunningSyncService sync;
    CVSyncService::setShared(&sync);
    // Withdraws the service when the test is left, also by a failed assertion. Being declared
    // after "sync" it is destroyed first, so the shared pointer does not outlive the object.
    struct Restore {
        ~Restore() { CVSyncService::setShared(nullptr); }
    } restore;
    std::promise<void> release;
    // The future is shared because the block captures it by value, and a plain std::future cannot
    // be copied.
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> syncing{false};
    // Stands for a sync of any length: it reports that it runs, then blocks its thread until the
    // promise is fulfilled.
    sync.operation = std::make_shared<platform::BlockOperation>([&syncing, released] {
        syncing = true;
        released.wait();
    });
    platform::OperationQueue syncQueue(QStringLiteral("sync"));
    syncQueue.addOperation(sync.operation);
    // Waits until the block really runs, so that the import meets a sync under way and not one
    // still queued.
    ASSERT_TRUE(test::runUntil([&] { return syncing.load(); }));

    qint64 code = -1;
    presenter->answerAlert(1001);
    // runSheet cannot be used here: it waits for the return code, which cannot come until this
    // test releases the sync.
    CVZYMImportPanel::sharedImportPanel().showImportSheetOnWindow(nullptr, archive, [&code](qint64 returnCode) { code = returnCode; });
    // The operation is already in the queue when the call returns, so its state can be checked
    // before the sync is let go.
    const QList<std::shared_ptr<platform::Operation>> queued = CVZYMImportPanel::sharedImportPanel().operationQueue().operations();
    ASSERT_EQ(queued.size(), 1);
    EXPECT_TRUE(queued.first()->dependencies().contains(sync.operation));
    EXPECT_FALSE(queued.first()->isReady()) << "the import waits while the sync runs";
    EXPECT_EQ(starts, 0);
    // Ends the sync, which fulfils the import's dependency; from here it runs like any other.
    release.set_value();
    ASSERT_TRUE(test::runUntil([&] { return code != -1; }, 30000));
    EXPECT_EQ(code, 1);
    EXPECT_EQ(starts, 1);
    // The block refers to the local "syncing", so its operation must be over before the test's
    // variables go.
    syncQueue.waitUntilAllOperationsAreFinished();
}

} // namespace
