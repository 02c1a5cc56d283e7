/*
 * Leaves a library in the state an interrupted import would, then checks what the next open makes
 * of it. A test begins a journal with a header, records folders and files in it, arranges files
 * and items to match one moment of the kill, and drops the journal object so that its file stays
 * on disk. reopen() then saves, closes and loads the same store, and the result is read from
 * items(), the disk and the journals folder. The library manager is one shared object, so each
 * test has to close it and clear the stored library location again.
 */
#include "model/CVFolder.h"
#include "model/CVImportJournal.h"
#include "model/CVItem.h"
#include "model/CVItemGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVRootFolder.h"
#include "model/CVTag.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/support/StandardErrorCapture.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace {

// A library whose last run was cut short in the middle of imports: the journals the imports left, the
// files and items as the kill left them, then the next open.
class ImportJournalTest : public ::testing::Test {
protected:
    // The presenter and the terminator are set before the load, so a question raised while the
    // library opens already goes to the scripted objects.
    void SetUp() override
    {
        root = test::makeTemporaryFolder(QStringLiteral("journal"));
        outside = test::makeTemporaryFolder(QStringLiteral("sources"));
        manager.setAlertPresenter(&presenter);
        manager.setApplicationTerminator(&terminator);
        store = root + QStringLiteral("/Archive/Archive.cvlibrary");
        ASSERT_TRUE(manager.loadLibraryAtPath(store));
    }
    // The library is closed before the folder is removed. The stored last location goes too, since
    // the shared defaults would otherwise carry this test's path into the next one.
    void TearDown() override
    {
        manager.saveAndCloseLibrary();
        QDir(CVLibraryManager::sharedManager().librariesPath()).removeRecursively();
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVLibraryManager::CVLastLibraryLocationKey);
    }

    QString documents() const { return manager.libraryFolderPathForType(CVDocumentItemType); }
    // The same path goes to CVImportJournal::begin and is listed after the reopen, so an empty
    // listing there means that no journal is left to be handled a second time.
    QString journals() const { return QDir(manager.supportFolderPath()).filePath(CVImportJournal::CVImportJournalsFolderName); }

    // A file at path with contents, and its journal entry.
    CVImportJournal::Entry entry(const QString& source, const QString& destination, bool topLevel = true)
    {
        CVImportJournal::Entry e;
        e.source = source;
        e.destination = destination;
        e.itemType = CVDocumentItemType;
        e.displayName = QFileInfo(destination).fileName();
        e.topLevel = topLevel;
        // Size and time are read from the source as it is at this moment, so a test has to write
        // the source first and change it afterwards. A source that does not exist leaves both
        // fields at the entry's defaults.
        const QFileInfo info(source);
        if (info.exists()) {
            e.size = info.size();
            e.modified = info.lastModified().toMSecsSinceEpoch();
        }
        return e;
    }

    // Puts an item into the library without touching the disk; the test decides on its own whether
    // a file stands behind it. With a folder given, the membership is set from both sides before
    // the item joins the library group.
    CVItem* item(const QString& name, bool placeholder, CVFolder* folder = nullptr)
    {
        CVItem* made = CVItem::placeholderItemWithItemType(CVDocumentItemType, name, name, manager.managedObjectContext());
        if (folder) {
            made->setFolder(folder);
            folder->addItems({made});
        }
        manager.library()->libraryGroup()->addItems({made});
        // The item starts as a placeholder in either case. Passing false clears the flag here,
        // which gives the state of an item whose import had finished.
        made->setIsPlaceholder(placeholder);
        return made;
    }

    // The items of the library group by file name, the welcome note left out.
    QMap<QString, CVItem*> items() const
    {
        // The map sorts by file name, so its keys can be compared with an alphabetical list. Two
        // items with one name would show as a single entry, because a later insert replaces the
        // earlier one.
        QMap<QString, CVItem*> found;
        for (CVItem* item : manager.library()->libraryGroup()->items())
            if (item->identifier() != CVWelcomeNoteItemIdentifier)
                found.insert(item->filename(), item);
        return found;
    }

    // The save writes the items a test has just made, so they are in the store when it is loaded
    // again. Item, folder and group pointers from before this call belong to the closed context
    // and must be looked up anew. A failed ASSERT leaves just this function, not the test that
    // called it.
    void reopen()
    {
        ASSERT_TRUE(manager.saveAndCloseLibrary());
        // The killed run's lock is still there: the user goes on.
        presenter.answers = {1001};
        ASSERT_TRUE(manager.loadLibraryAtPath(store));
    }

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter presenter;
    RecordingTerminator terminator;
    QString root;
    QString outside;
    QString store;
};

// The five entries stand for five moments of a copy: arrived.txt has a file and no item,
// placeheld.txt a file and a placeholder, missing.txt a placeholder and no file, cut.txt a partial
// file, done.txt a file and a finished item. Three names are expected afterwards, since
// missing.txt and cut.txt have no whole file to stand for.
TEST_F(ImportJournalTest, ACopyCutShortGivesEveryArrivedFileItsItemAndDropsWhatNeverArrived)
{
    CVFolder* project = dynamic_cast<CVFolder*>(manager.managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("Folder")));
    manager.library()->rootFolder()->addFoldersObject(project);
    project->setName(QStringLiteral("Project"));
    auto* group = dynamic_cast<CVItemGroup*>(manager.managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("ItemGroup")));
    ASSERT_TRUE(group);
    group->setName(QStringLiteral("Papers"));
    manager.library()->addGroupsObject(group);
    // The header names the group by its object ID, and that ID has to find the group again after
    // the store was closed and reopened, so the group is saved before the ID is read.
    ASSERT_TRUE(manager.saveLibrary());

    CVImportJournal::Header header;
    header.operationType = 0;
    header.destinationURI = group->objectID().URIRepresentationString();
    header.tagNames = {QStringLiteral("from-journal")};
    header.comments = QStringLiteral("request comments");
    auto journal = CVImportJournal::begin(manager.libraryFolderPath(), journals(), header);
    ASSERT_TRUE(journal);
    const QString arrived = documents() + QStringLiteral("/arrived.txt");
    const QString placeheld = project->absoluteFilename() + QStringLiteral("/placeheld.txt");
    const QString missing = documents() + QStringLiteral("/missing.txt");
    // The journal will name cut.txt, while the disk holds just this hidden file with cut.txt
    // inside its name. The reopen has to connect the two, remove the file and make no item.
    const QString partial = documents() + QStringLiteral("/.0123456789abcdef0123456789abcdef.cut.txt.partial");
    const QString done = documents() + QStringLiteral("/done.txt");
    for (const QString& path : {arrived, placeheld, partial, done})
        test::writeFile(path, "copied");
    item(QStringLiteral("placeheld.txt"), true, project);
    item(QStringLiteral("missing.txt"), true);
    item(QStringLiteral("done.txt"), false);
    ASSERT_TRUE(manager.saveLibrary());
    const QString cut = documents() + QStringLiteral("/cut.txt");
    // None of these sources exists, so the entries carry no size or time. The comparison makes
    // topLevel false for placeheld.txt alone, because that file lies inside Project.
    for (const QString& destination : {arrived, placeheld, missing, cut, done})
        ASSERT_TRUE(journal->recordFile(entry(outside + QLatin1Char('/') + QFileInfo(destination).fileName(), destination,
                                              destination != placeheld)));
    journal.reset(); // killed: the journal stays

    test::StandardErrorCapture log;
    reopen();
    const QMap<QString, CVItem*> found = items();
    EXPECT_EQ(found.keys(), (QStringList{QStringLiteral("arrived.txt"), QStringLiteral("done.txt"), QStringLiteral("placeheld.txt")}));
    for (CVItem* item : found) {
        EXPECT_FALSE(item->isPlaceholder()) << item->filename().toStdString();
        EXPECT_TRUE(QFileInfo::exists(item->absoluteFilename())) << item->filename().toStdString();
    }
    // No item was made for arrived.txt before the reopen, so its comments and its tag can come
    // from the journal's header alone.
    CVItem* made = found.value(QStringLiteral("arrived.txt"));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->comments(), QStringLiteral("request comments"));
    ASSERT_EQ(made->tags().size(), 1);
    EXPECT_EQ(made->tags().first()->name(), QStringLiteral("from-journal"));
    // The group is searched by name because the pointer made at the start of the test belongs to
    // the context that reopen() closed.
    CVItemGroup* papers = nullptr;
    for (CVGroup* candidate : manager.library()->groups())
        if (candidate->name() == QStringLiteral("Papers"))
            papers = dynamic_cast<CVItemGroup*>(candidate);
    ASSERT_TRUE(papers);
    EXPECT_TRUE(papers->items().contains(made)) << "a top-level file joins the import's destination";
    CVItem* inFolder = found.value(QStringLiteral("placeheld.txt"));
    ASSERT_TRUE(inFolder && inFolder->folder());
    EXPECT_EQ(inFolder->folder()->name(), QStringLiteral("Project"));
    EXPECT_FALSE(QFileInfo::exists(partial));
    EXPECT_TRUE(QDir(journals()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(log.text().contains("Finished an interrupted import")) << log.text().toStdString();
}

TEST_F(ImportJournalTest, AMoveCutShortEndsWithEveryFileAtItsSourceOrInTheLibraryWithItsItem)
{
    // The first flags describe the moment of the kill, the last two what must hold after the open.
    // In every row the copy has already reached the library.
    struct Case {
        const char* name;
        bool itemSaved;      // its item is in the store (no placeholder)
        bool placeholder;    // a placeholder of it is in the store
        bool sourceThere;    // the original is still in place
        bool sourceChanged;  // changed after it was copied
        bool replacing;
        bool sourceAfter;    // the original exists after the open
        bool itemAfter;      // the library holds it as an item after the open
    };
    // saved.txt has its item and an untouched source, so the source goes. changed.txt keeps its
    // source because it differs from what was journaled: 20 bytes were recorded, 25 are there.
    // replaced.txt keeps it because of the replacing flag. unsaved.txt has no more than a
    // placeholder, so copy and placeholder go and the source stays. gone.txt and bare.txt have no
    // source any more, so the copy must return to the source path.
    const Case cases[] = {
        {"saved.txt", true, false, true, false, false, false, true},
        {"changed.txt", true, false, true, true, false, true, true},
        {"replaced.txt", true, false, true, false, true, true, true},
        {"unsaved.txt", false, true, true, false, false, true, false},
        {"gone.txt", false, true, false, false, false, true, false},
        {"bare.txt", false, false, false, false, false, true, false},
    };
    const QString movedFolder = outside + QStringLiteral("/moved");
    CVImportJournal::Header header;
    header.operationType = 2;
    auto journal = CVImportJournal::begin(manager.libraryFolderPath(), journals(), header);
    ASSERT_TRUE(journal);
    ASSERT_TRUE(journal->recordFolder(movedFolder));
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        const QString source = movedFolder + QLatin1Char('/') + name;
        const QString copy = documents() + QLatin1Char('/') + name;
        test::writeFile(source, "original " + QByteArray(c.name));
        test::writeFile(copy, "original " + QByteArray(c.name));
        // The entry is made while the source still has its original contents. The change or
        // removal further down then comes after the journaled size and time, as it would in a real
        // run.
        CVImportJournal::Entry e = entry(source, copy);
        e.replacing = c.replacing;
        ASSERT_TRUE(journal->recordFile(e));
        if (c.itemSaved || c.placeholder)
            item(name, !c.itemSaved);
        if (c.sourceChanged)
            test::writeFile(source, "changed by the user since");
        if (!c.sourceThere)
            QFile::remove(source);
    }
    journal.reset();

    reopen();
    const QMap<QString, CVItem*> found = items();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        const QString source = movedFolder + QLatin1Char('/') + name;
        const QString copy = documents() + QLatin1Char('/') + name;
        EXPECT_EQ(QFileInfo::exists(source), c.sourceAfter);
        EXPECT_EQ(found.contains(name), c.itemAfter);
        EXPECT_EQ(QFileInfo::exists(copy), c.itemAfter) << "no copy without its item";
        // changed.txt is left out because its source holds the later text. For gone.txt and
        // bare.txt this shows that the copy's own bytes came back to the source path.
        if (c.sourceAfter && !c.sourceChanged) {
            EXPECT_EQ(test::readFile(source), "original " + QByteArray(c.name));
        }
        for (CVItem* item : found)
            EXPECT_FALSE(item->isPlaceholder());
    }
    EXPECT_TRUE(QDir(movedFolder).exists()) << "the folder still holds originals";
    EXPECT_TRUE(QDir(journals()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // A move whose every original went leaves no empty source folder behind.
    const QString emptied = outside + QStringLiteral("/emptied");
    journal = CVImportJournal::begin(manager.libraryFolderPath(), journals(), header);
    ASSERT_TRUE(journal);
    // last.txt gets the same state as saved.txt above, so its source goes. The recorded folder is
    // then empty and has to go with it, unlike the first folder, where originals remained.
    ASSERT_TRUE(journal->recordFolder(emptied));
    test::writeFile(emptied + QStringLiteral("/last.txt"), "last");
    test::writeFile(documents() + QStringLiteral("/last.txt"), "last");
    ASSERT_TRUE(journal->recordFile(entry(emptied + QStringLiteral("/last.txt"), documents() + QStringLiteral("/last.txt"))));
    item(QStringLiteral("last.txt"), false);
    journal.reset();
    reopen();
    EXPECT_TRUE(items().contains(QStringLiteral("last.txt")));
    EXPECT_FALSE(QFileInfo::exists(emptied));
}

TEST_F(ImportJournalTest, AJournalWithoutAWholeHeaderOrNamingPlacesOutsideTheLibraryChangesNothing)
{
    // No journal was begun in this test yet, so the folder is made here before a file is written
    // into it by hand.
    QDir().mkpath(journals());
    // Cut short while its header was written: no file of it was copied.
    test::writeFile(journals() + QStringLiteral("/cut.journal"), "CVIJ 1 2 ");
    // A line that would lead out of the library folder, and one cut short.
    const QString victim = outside + QStringLiteral("/victim.txt");
    test::writeFile(victim, "keep me");
    CVImportJournal::Header header;
    header.operationType = 2;
    auto journal = CVImportJournal::begin(manager.libraryFolderPath(), journals(), header);
    ASSERT_TRUE(journal);
    // Were it inside, it would be a copy whose item was never saved and whose source is gone: moved back.
    CVImportJournal::Entry escape =
        entry(outside + QStringLiteral("/elsewhere.txt"), QDir(manager.libraryFolderPath()).relativeFilePath(victim));
    // The victim lies in another temporary folder than the library, so its relative path climbs
    // out with "..". recordFile() accepts the entry all the same, which leaves the refusal to the
    // next open.
    ASSERT_TRUE(journal->recordFile(escape));
    // The path is read before the journal object goes, and the file is appended to after that. The
    // added text has no newline at its end, like a write that was stopped midway.
    const QString path = journal->path();
    journal.reset();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("F %2Fno%2Fend");
    file.close();

    reopen();
    EXPECT_EQ(test::readFile(victim), "keep me");
    // Had the entry been followed, the victim would have been moved to this path, so both ends are
    // checked: the file is still there and nothing appeared here.
    EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral("/elsewhere.txt")));
    EXPECT_TRUE(items().isEmpty());
    EXPECT_TRUE(QDir(journals()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

} // namespace
