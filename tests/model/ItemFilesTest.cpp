/*
 * Runs the items, folders, root and trash of a library against real files and checks that model
 * and disk still agree after creating, renaming, moving, replacing and trashing. A test mostly
 * writes a file into its type folder, makes an item that names it, calls one model method, then
 * compares the item's answers, the listing from tree() and the notifications gathered by record().
 * Alerts go to a scripted presenter, and RefusingGuard, set as delegate of the shared file
 * manager, makes chosen disk operations fail. Undo groups are opened and closed by hand. The
 * shared managers and the notification queue outlive a test, so TearDown resets them.
 */
#include "model/CVFolder.h"
#include "model/CVItem.h"
#include "model/CVItemFileStatus.h"
#include "model/CVItemGroup.h"
#include "model/CVLabel.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVRootFolder.h"
#include "model/CVTag.h"
#include "model/CVTrashFolder.h"
#include "platform/core/NotificationQueue.h"
#include "platform/core/UndoManager.h"
#include "platform/data/FileManager.h"
#include "platform/data/FileManagerDelegate.h"
#include "platform/data/LinkRecord.h"
#include "util/StringExtensions.h"

#include "tests/model/LibraryStoreFixture.h"
#include "tests/model/ScriptedAlerts.h"

#include <QDirIterator>
#include <QFileInfo>

#include <iterator>
#include <stdexcept>

namespace {

// Refuses moves and removals of the paths it is given, as the program's library guard refuses some.
class RefusingGuard : public platform::FileManagerDelegate {
public:
    // Looks at the source alone; a move onto a refused path is let through. The paths are compared
    // as plain text, so a test has to add the path the item has at that time. After a successful
    // move the old entry no longer matches.
    bool shouldMoveItem(platform::FileManager&, const QString& source, const QString&) override
    {
        return !refusedPaths.contains(source);
    }
    // With throws set, a refused path raises an exception instead of answering false. Other paths
    // are still allowed, so one run can mix files that go with one that fails outright.
    bool shouldRemoveItem(platform::FileManager&, const QString& path) override
    {
        if (throws && refusedPaths.contains(path))
            throw std::runtime_error("guard failed");
        return !refusedPaths.contains(path);
    }
    QStringList refusedPaths;
    // Affects removals alone; a refused move still answers false.
    bool throws = false;
};

class ItemFilesTest : public LibraryStoreFixture {
protected:
    void SetUp() override
    {
        LibraryStoreFixture::SetUp();
        CVLibraryManager::sharedManager().setAlertPresenter(&presenter);
        // Grouping by event is off, so a test decides what one undo step holds by calling
        // beginUndoGrouping() and endUndoGrouping() around the change.
        undo = std::make_shared<platform::UndoManager>();
        undo->setGroupsByEvent(false);
        context->setUndoManager(undo);
        library = newLibrary();
        ASSERT_TRUE(library);
        outside = test::makeTemporaryFolder(QStringLiteral("outside"));
    }
    void TearDown() override
    {
        // A guard is a local of the test body and no longer exists here, so the file manager must
        // drop its pointer before the base class takes the library down.
        platform::FileManager::defaultManager().setDelegate(nullptr);
        CVLibraryManager::sharedManager().setAlertPresenter(nullptr);
        // Moves queue this notification for a later turn of the event loop. Matching on the name
        // takes out what is still pending whatever its object, so that it does not arrive during
        // the next test.
        platform::NotificationQueue::defaultQueue().dequeueNotificationsMatching(
            {CVItem::CVItemFolderDidChangeNotification, nullptr, {}}, platform::NotificationQueue::CoalescingOnName);
        LibraryStoreFixture::TearDown();
    }

    QString typeFolder(int itemType) const
    {
        return CVLibraryManager::sharedManager().libraryFolderPathForType(itemType);
    }

    // An item whose file exists in its type folder.
    CVItem* itemWithFile(int itemType, const QString& name, const QByteArray& contents = "content")
    {
        // The file is written before the item exists, so the item's first look at the disk finds
        // it.
        test::writeFile(typeFolder(itemType) + QLatin1Char('/') + name, contents);
        CVItem* item = CVItem::itemWithItemType(itemType, name, context.get());
        library->libraryGroup()->addItemsObject(item);
        return item;
    }

    // A folder in parent, named (which makes its directory).
    CVFolder* newFolder(const QString& name, CVFolder* parent = nullptr)
    {
        auto* folder = insert<CVFolder>(QStringLiteral("Folder"));
        (parent ? parent : library->rootFolder())->addFoldersObject(folder);
        // The name comes after the parent because naming makes the directory, and the parent
        // decides where that directory lies.
        folder->setName(name);
        return folder;
    }

    // Every file and directory below folder, relative to it.
    static QStringList tree(const QString& folder)
    {
        // Hidden and system entries are included so that a stray file cannot go unnoticed.
        // Directories count as entries of their own: a file in Outer/Inner yields "Outer",
        // "Outer/Inner" and the file. The iterator promises no order, hence the sort before lists
        // are compared.
        QStringList entries;
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << QDir(folder).relativeFilePath(it.next());
        entries.sort();
        return entries;
    }

    ScriptedAlertPresenter presenter;
    std::shared_ptr<platform::UndoManager> undo;
    CVLibrary* library = nullptr;
    QString outside;
};

} // namespace

// -- The entity

TEST_F(ItemFilesTest, FactoriesPlaceholdersAndMissingFilesAnswerTheirStatus)
{
    // The item type picks the entity: a note is stored as "Note", a document as plain "Item". The
    // note also gets a link identifier apart from its ordinary identifier.
    CVItem* note = CVItem::itemWithItemType(CVNoteItemType, QStringLiteral("n.cvnote"), context.get());
    CVItem* document = CVItem::itemWithItemType(CVDocumentItemType, QStringLiteral("d.pdf"), context.get());
    EXPECT_EQ(note->entity()->name(), QStringLiteral("Note"));
    EXPECT_EQ(document->entity()->name(), QStringLiteral("Item"));
    EXPECT_FALSE(note->linkIdentifier().isEmpty());
    EXPECT_NE(note->linkIdentifier(), note->identifier());
    EXPECT_TRUE(note->dateAdded().isValid());
    // A type number without a name gives a null string, which isNull() tells apart from an empty
    // one.
    EXPECT_TRUE(CVItem::localizedStringForItemType(0).isNull());
    EXPECT_TRUE(CVItem::localizedStringForItemType(8).isNull());

    // No file behind either: missing.
    EXPECT_EQ(document->fileStatus(), CVItem::CVFileStatusMissing);
    EXPECT_FALSE(document->size().has_value());

    CVItem* placeholder = CVItem::placeholderItemWithItemType(CVImageItemType, QStringLiteral("p.png"),
                                                              QStringLiteral("Picture on its way"), context.get());
    // The placeholder has a permanent ID at once, although this test saves nothing.
    EXPECT_FALSE(placeholder->objectID().isTemporaryID());
    EXPECT_FALSE(placeholder->fileExists());
    EXPECT_EQ(placeholder->fileStatus(), CVItem::CVFileStatusPlaceholder);
    EXPECT_EQ(placeholder->name(), QStringLiteral("Picture on its way"));
    // Once its file is in place it names itself after the file.
    test::writeFile(typeFolder(CVImageItemType) + QStringLiteral("/p.png"), "png");
    // Clearing the flag switches name() from the text given at creation to the file name, here
    // from "Picture on its way" to "p.png". The file is written first, so the status turns to
    // present and not to missing.
    placeholder->setIsPlaceholder(false);
    EXPECT_EQ(placeholder->name(), QStringLiteral("p.png"));
    EXPECT_EQ(placeholder->fileStatus(), CVItem::CVFileStatusPresent);
    EXPECT_TRUE(placeholder->size().has_value());

    // A file deleted behind the program's back: missing once the file watch tells of it.
    QFile::remove(placeholder->absoluteFilename());
    // QFile::remove goes past the model, so the item learns of the loss through this call.
    CVItemFileStatus::invalidate(placeholder);
    EXPECT_EQ(placeholder->fileStatus(), CVItem::CVFileStatusMissing);
}

TEST_F(ItemFilesTest, FileStatusIsKeptUntilTheItemsFileChanges)
{
    CVItem* item = itemWithFile(CVDocumentItemType, QStringLiteral("Kept.pdf"));
    EXPECT_EQ(item->fileStatus(), CVItem::CVFileStatusPresent);
    // Counts what observers of the fileStatus key hear. The check below asks for at least one
    // notice, so the number of notices per invalidation stays open.
    int told = 0;
    platform::FunctionObserver observer(item, QStringLiteral("fileStatus"), {},
                                        [&](const QString&, platform::Object*, const platform::KeyValueChange&) { ++told; });

    // Gone behind the program's back: the kept answer stands until the watch's notice, which observers hear.
    const QString path = item->absoluteFilename();
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(item->fileStatus(), CVItem::CVFileStatusPresent) << "no look at the disk";
    CVItemFileStatus::invalidate(item);
    EXPECT_GE(told, 1);
    EXPECT_EQ(item->fileStatus(), CVItem::CVFileStatusMissing);

    // Back again: a notice the watch cannot name items for reaches every item.
    test::writeFile(path, "again");
    // The kept answer holds in this direction too: the file is back, yet the item says missing
    // until the notice arrives.
    EXPECT_EQ(item->fileStatus(), CVItem::CVFileStatusMissing);
    CVItemFileStatus::invalidateAll();
    EXPECT_EQ(item->fileStatus(), CVItem::CVFileStatusPresent);

    // Each change of what the item names is looked at anew: a new name with no file behind it, new
    // attributes, the placeholder flag.
    item->setFilename(QStringLiteral("Elsewhere.pdf"));
    // setFilename() changes just the recorded name; Kept.pdf stays where it is on disk. That is
    // why setting the old name again finds the file at once.
    EXPECT_EQ(item->fileStatus(), CVItem::CVFileStatusMissing);
    item->setFilename(QStringLiteral("Kept.pdf"));
    EXPECT_EQ(item->fileStatus(), CVItem::CVFileStatusPresent);
    ASSERT_TRUE(QFile::remove(path));
    // The file was removed a line earlier, and without a new look the item would still answer
    // present. Setting the attributes, even to empty ones, is what triggers that look.
    item->setFileAttributes({});
    EXPECT_EQ(item->fileStatus(), CVItem::CVFileStatusMissing);
    item->setIsPlaceholder(true);
    // The placeholder flag decides before the disk does: the answer is neither missing nor present
    // while it is set.
    EXPECT_EQ(item->fileStatus(), CVItem::CVFileStatusPlaceholder);
    test::writeFile(path, "third");
    item->setIsPlaceholder(false);
    EXPECT_EQ(item->fileStatus(), CVItem::CVFileStatusPresent);

    // Moved into a folder by the item itself: present there, and the old place is not asked again.
    CVFolder* folder = newFolder(QStringLiteral("Moved"));
    ASSERT_TRUE(item->moveToFolder(folder));
    // The move has to renew the status on its own; no invalidate() call stands between the move
    // and this check.
    EXPECT_EQ(item->fileStatus(), CVItem::CVFileStatusPresent);
    EXPECT_FALSE(QFileInfo::exists(path));
    ASSERT_TRUE(QFile::remove(item->absoluteFilename()));
    ASSERT_TRUE(item->moveToFolder(nullptr)) << "nothing there to move: re-filed all the same";
    EXPECT_EQ(item->fileStatus(), CVItem::CVFileStatusMissing);
}

TEST_F(ItemFilesTest, UnchangedValuesPostNothingAndTagTextIsParsedAndCached)
{
    CVItem* item = itemWithFile(CVDocumentItemType, QStringLiteral("Report.pdf"));
    // record() hands back a reference to a list that fills as notifications arrive, so it is taken
    // before the setters run and read after them. Each value is set twice below and must leave one
    // entry.
    QList<QVariantMap>& ratings = record(CVItem::CVItemRatingDidChangeNotification);
    QList<QVariantMap>& comments = record(CVItem::CVItemCommentsDidChangeNotification);
    item->setRating(3);
    item->setRating(3);
    item->setComments(QStringLiteral("read"));
    item->setComments(QStringLiteral("read"));
    EXPECT_EQ(ratings.size(), 1);
    EXPECT_EQ(comments.size(), 1);

    // Pieces are split at commas, trimmed of spaces and tabs, and dropped when nothing is left.
    // Seven pieces therefore give four tags, and the spaces inside "gamma item 10" stay.
    item->setTagsString(QStringLiteral("  beta , alpha,, ,\tgamma item 10,gamma item 9 "));
    QStringList names;
    for (CVTag* tag : item->tags())
        names << tag->name();
    // This plain sort puts "gamma item 10" before "gamma item 9", because '1' comes before '9'.
    // tagsString() compares the numbers as numbers and so gives 9 before 10, which is why the two
    // expectations differ.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma item 10"),
                                  QStringLiteral("gamma item 9")}));
    EXPECT_EQ(item->tagsString(), QStringLiteral("alpha,beta,gamma item 9,gamma item 10")) << "file-name order";
    // A second read stores nothing.
    int changes = 0;
    platform::FunctionObserver observer(item, QStringLiteral("tagsString"), {},
                                       [&](const QString&, platform::Object*, const platform::KeyValueChange&) { ++changes; });
    // The read above has already built the text. Reading again must not look like a change to
    // observers, or a view that reads on each notice would keep itself busy.
    item->tagsString();
    EXPECT_EQ(changes, 0);
    // An existing tag is found whatever the case.
    CVTag* alpha = nullptr;
    for (CVTag* tag : item->tags())
        if (tag->name() == QLatin1String("alpha"))
            alpha = tag;
    CVItem* other = itemWithFile(CVDocumentItemType, QStringLiteral("Other.pdf"));
    other->setTagsString(QStringLiteral("ALPHA"));
    // Compares pointers: "ALPHA" has to lead to the very tag object the first item uses, not to a
    // second tag with other capitals.
    EXPECT_EQ(other->tags(), QList<CVTag*>{alpha});
    item->setTagsString(QString());
    EXPECT_TRUE(item->tags().isEmpty());
    EXPECT_TRUE(item->tagsString().isEmpty());
}

TEST_F(ItemFilesTest, LabelsEditorStateAndGroupsSetFromTheItemSide)
{
    CVItem* item = itemWithFile(CVDocumentItemType, QStringLiteral("Report.pdf"));
    auto* red = insert<CVLabel>(QStringLiteral("Label"));
    red->setName(QStringLiteral("Urgent"));
    QList<QVariantMap>& labels = record(CVItem::CVItemLabelDidChangeNotification);
    // Both calls fall into one undo group. The second sets the same label and must post nothing,
    // and a single undo has to take the item back to no label at all.
    undo->beginUndoGrouping();
    item->setLabel(red);
    item->setLabel(red);
    undo->endUndoGrouping();
    EXPECT_EQ(labels.size(), 1);
    EXPECT_EQ(item->labelName(), QStringLiteral("Urgent"));
    undo->undo();
    EXPECT_EQ(item->label(), nullptr);
    EXPECT_TRUE(item->labelName().isEmpty());

    item->setUserDataDictionary({{QStringLiteral("zoom"), 1.5}});
    EXPECT_EQ(item->userDataDictionary().value(QStringLiteral("zoom")).toDouble(), 1.5);
    // Writes bytes that cannot be decoded past the dictionary setter, as a damaged store would
    // hold them. Reading must then give an empty dictionary and not fail.
    item->setValueForKey(QByteArray("not an archive"), QStringLiteral("userData"));
    EXPECT_TRUE(item->userDataDictionary().isEmpty());

    auto* plain = insert<CVItemGroup>(QStringLiteral("ItemGroup"));
    QList<QVariantMap>& groups = record(CVItem::CVItemGroupsDidChangeNotification);
    item->addGroupsObject(plain);
    EXPECT_TRUE(plain->items().contains(item)) << "the inverse follows";
    item->removeGroups({plain});
    EXPECT_FALSE(plain->items().contains(item));
    // One entry for joining the group and one for leaving it.
    EXPECT_EQ(groups.size(), 2);
}

TEST_F(ItemFilesTest, ThreeItemsMovedInOnePassAreAnnouncedOnce)
{
    CVFolder* work = newFolder(QStringLiteral("Work"));
    QList<QVariantMap>& moved = record(CVItem::CVItemFolderDidChangeNotification);
    for (const QString& name : {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")})
        ASSERT_TRUE(itemWithFile(CVDocumentItemType, name)->moveToFolder(work));
    EXPECT_TRUE(moved.isEmpty()) << "queued";
    // Lets the event loop turn so that the queue can deliver. The three pending notices share a
    // name and are merged into one; before this point the list has to be empty.
    test::runFor(20);
    EXPECT_EQ(moved.size(), 1);
    EXPECT_EQ(tree(work->absoluteFilename()), (QStringList{"a.txt", "b.txt", "c.txt"}));
}

// A selection moved at once: items from two folders and from none, one whose file the guard refuses,
// one already there. Each ends as a move of its own would leave it: file, folder, memberships, tags.
TEST_F(ItemFilesTest, ASelectionMovedAtOnceEndsAsItsItemsMovedOneByOne)
{
    CVFolder* from = newFolder(QStringLiteral("From"));
    CVFolder* other = newFolder(QStringLiteral("Other"));
    CVFolder* to = newFolder(QStringLiteral("To"));
    // The tags are set before the first move into this folder, so the item that is already there
    // carries them like the ones that arrive later.
    to->setTagsString(QStringLiteral("filed"));
    CVItem* a = itemWithFile(CVDocumentItemType, QStringLiteral("a.txt"), "a");
    CVItem* b = itemWithFile(CVDocumentItemType, QStringLiteral("b.txt"), "b");
    CVItem* c = itemWithFile(CVDocumentItemType, QStringLiteral("c.txt"), "c");
    CVItem* loose = itemWithFile(CVDocumentItemType, QStringLiteral("loose.txt"), "loose");
    CVItem* refused = itemWithFile(CVDocumentItemType, QStringLiteral("refused.txt"), "refused");
    CVItem* there = itemWithFile(CVDocumentItemType, QStringLiteral("there.txt"), "there");
    ASSERT_TRUE(a->moveToFolder(from) && b->moveToFolder(from) && c->moveToFolder(other) && refused->moveToFolder(from)
                && there->moveToFolder(to));
    // Set up after the preparing moves: the path to refuse is the one inside From, and the guard
    // must not stand in the way of getting the item there.
    RefusingGuard guard;
    guard.refusedPaths << refused->absoluteFilename();
    platform::FileManager::defaultManager().setDelegate(&guard);
    QList<QVariantMap>& moved = record(CVItem::CVItemFolderDidChangeNotification);
    // The preparing moves have queued a notice of their own. It is delivered first and then
    // cleared, so that the count at the end belongs to the selection move alone.
    test::runFor(20);
    moved.clear();

    // The list names a twice, holds one item whose file cannot move and one that is already in
    // place. The result keeps the given order, lists a once, leaves out the refused item and
    // counts the one already there as moved.
    const QList<CVItem*> result = CVItem::moveItemsToFolder({a, c, loose, refused, b, there, a}, to);
    EXPECT_EQ(result, (QList<CVItem*>{a, c, loose, b, there}));
    EXPECT_EQ(presenter.alerts.size(), 1) << "the refused file is reported";
    for (CVItem* item : {a, b, c, loose, there}) {
        SCOPED_TRACE(item->filename().toStdString());
        EXPECT_EQ(item->folder(), to);
        EXPECT_EQ(item->absoluteFilename(), to->absoluteFilename() + QLatin1Char('/') + item->filename());
        EXPECT_EQ(item->tagsString(), QStringLiteral("filed"));
    }
    EXPECT_EQ(refused->folder(), from);
    EXPECT_EQ(from->items(), QList<CVItem*>{refused});
    EXPECT_TRUE(other->items().isEmpty());
    const QList<CVItem*> members = to->items();
    // The order of members is not fixed, so they are compared as sets. A set would hide an item
    // entered twice, which the size check after it rules out.
    EXPECT_EQ(QSet<CVItem*>(members.cbegin(), members.cend()), (QSet<CVItem*>{a, b, c, loose, there}));
    EXPECT_EQ(members.size(), 5);
    EXPECT_EQ(tree(to->absoluteFilename()), (QStringList{"a.txt", "b.txt", "c.txt", "loose.txt", "there.txt"}));
    EXPECT_EQ(tree(from->absoluteFilename()), QStringList{"refused.txt"});
    EXPECT_TRUE(tree(other->absoluteFilename()).isEmpty());
    EXPECT_FALSE(undo->canUndo()) << "a move cannot be undone";
    test::runFor(20);
    EXPECT_EQ(moved.size(), 1);
}

// -- Renaming

TEST_F(ItemFilesTest, RenamingFollowsTheExtensionRules)
{
    // The fields file and hidden give the item's state before, typed is what the user enters, and
    // the last two give the expected file name and flag.
    struct Case {
        const char* file;
        bool hidden;
        const char* typed;
        const char* fileAfter;
        bool hiddenAfter;
    };
    const Case cases[] = {
        // Extension hidden: a bare name keeps the extension, still hidden.
        {"Report.pdf", true, "Summary", "Summary.pdf", true},
        // Extension hidden: the full name shows the extension and renames nothing.
        {"Report.pdf", true, "Report.pdf", "Report.pdf", false},
        // Extension shown: a bare name hides it and keeps it on disk.
        {"Report.pdf", false, "Summary", "Summary.pdf", true},
        // Extension shown: the same base name typed hides the extension, renames nothing.
        {"Report.pdf", false, "Report", "Report.pdf", true},
        // Case only: the case-aware rename.
        {"report.pdf", false, "REPORT.pdf", "REPORT.pdf", false},
        // A name of its own with the same extension.
        {"Report.pdf", false, "Minutes.pdf", "Minutes.pdf", false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.file) + " -> " + row.typed);
        CVItem* item = itemWithFile(CVDocumentItemType, QString::fromUtf8(row.file));
        item->setExtensionHidden(row.hidden);
        ASSERT_EQ(item->extensionHidden(), row.hidden);
        QList<QVariantMap>& named = record(CVItem::CVItemNameDidChangeNotification);
        // Cleared after the preparation of the row, so that what is found later was posted by
        // setName().
        named.clear();
        item->setName(QString::fromUtf8(row.typed));
        // A notice is due even in the rows where the file keeps its name. With "Report.pdf" typed
        // over a hidden extension, the shown name goes from "Report" to "Report.pdf" although
        // nothing on disk changes.
        EXPECT_FALSE(named.isEmpty());
        EXPECT_EQ(item->filename(), QString::fromUtf8(row.fileAfter));
        EXPECT_EQ(item->extensionHidden(), row.hiddenAfter);
        // The listing gives the name as it is really written on disk. After the change from
        // report.pdf to REPORT.pdf an existence check could succeed with either spelling on a disk
        // that ignores case; the listing cannot.
        EXPECT_EQ(tree(typeFolder(CVDocumentItemType)), QStringList{QString::fromUtf8(row.fileAfter)});
        EXPECT_EQ(item->absoluteFilename(), typeFolder(CVDocumentItemType) + QLatin1Char('/') + row.fileAfter);
        EXPECT_TRUE(presenter.alerts.isEmpty());
        // File and item are removed so that the next row starts from an empty type folder. A
        // leftover would show up in its listing or occupy the name it needs.
        QFile::remove(item->absoluteFilename());
        context->deleteObject(item);
    }
}

TEST_F(ItemFilesTest, ARenameThatChangesTheTypeMovesAnUnfiledFileAndIsUndoable)
{
    CVItem* note = itemWithFile(CVNoteItemType, QStringLiteral("Plan.cvnote"));
    const QString notePath = typeFolder(CVNoteItemType) + QStringLiteral("/Plan.cvnote");
    // Drops what the preparation registered, so that the undo below can have no other subject than
    // the rename.
    undo->removeAllActions();
    undo->beginUndoGrouping();
    note->setName(QStringLiteral("Plan.pdf"));
    undo->endUndoGrouping();
    // The new extension makes the note a document, and an unfiled item lives in the folder of its
    // type. The rename therefore has to move the file between type folders as well.
    EXPECT_EQ(note->itemType(), CVDocumentItemType);
    EXPECT_EQ(note->absoluteFilename(), typeFolder(CVDocumentItemType) + QStringLiteral("/Plan.pdf"));
    EXPECT_TRUE(QFileInfo::exists(note->absoluteFilename()));
    EXPECT_FALSE(QFileInfo::exists(notePath));

    ASSERT_TRUE(undo->canUndo());
    // One undo has to bring back the type, the file name and the place on disk together. With one
    // of them left behind, the item would point to a path where no file is.
    undo->undo();
    EXPECT_EQ(note->itemType(), CVNoteItemType);
    EXPECT_EQ(note->filename(), QStringLiteral("Plan.cvnote"));
    EXPECT_TRUE(QFileInfo::exists(notePath));
    EXPECT_EQ(note->absoluteFilename(), notePath);
    EXPECT_TRUE(tree(typeFolder(CVDocumentItemType)).isEmpty());

    // In a folder the file stays in the folder's directory.
    CVFolder* work = newFolder(QStringLiteral("Work"));
    // Filing the note first takes it out of its type folder, so the same rename now changes the
    // type and the name but not the directory.
    ASSERT_TRUE(note->moveToFolder(work));
    note->setName(QStringLiteral("Plan.pdf"));
    EXPECT_EQ(note->itemType(), CVDocumentItemType);
    EXPECT_EQ(tree(work->absoluteFilename()), QStringList{QStringLiteral("Plan.pdf")});
}

TEST_F(ItemFilesTest, ARenameUndoesAndRedoesWholeAndMovesLeaveUndoWorking)
{
    CVFolder* work = newFolder(QStringLiteral("Work"));
    CVItem* item = itemWithFile(CVDocumentItemType, QStringLiteral("Report.pdf"));
    item->setExtensionHidden(true);
    // A move, and one the guard refuses: neither can be undone, and neither keeps undo switched off.
    ASSERT_TRUE(item->moveToFolder(work));
    RefusingGuard guard;
    guard.refusedPaths << item->absoluteFilename();
    platform::FileManager::defaultManager().setDelegate(&guard);
    // A null folder stands for the type folder, so this would take the item out of Work again. The
    // guard refuses the file and the call has to report failure.
    EXPECT_FALSE(item->moveToFolder(nullptr));
    platform::FileManager::defaultManager().setDelegate(nullptr);
    EXPECT_EQ(presenter.alerts.size(), 1);
    EXPECT_FALSE(undo->canUndo());
    EXPECT_TRUE(undo->isUndoRegistrationEnabled());

    const QString directory = work->absoluteFilename();
    undo->beginUndoGrouping();
    // The extension is hidden, so a bare name keeps it on disk: "Summary" is shown and Summary.pdf
    // is stored. Undo and redo have to carry both along.
    item->setName(QStringLiteral("Summary"));
    undo->endUndoGrouping();
    EXPECT_EQ(item->filename(), QStringLiteral("Summary.pdf"));
    EXPECT_EQ(item->name(), QStringLiteral("Summary"));
    EXPECT_EQ(tree(directory), QStringList{QStringLiteral("Summary.pdf")});

    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_EQ(item->filename(), QStringLiteral("Report.pdf"));
    EXPECT_EQ(item->name(), QStringLiteral("Report"));
    EXPECT_TRUE(item->extensionHidden());
    EXPECT_EQ(item->absoluteFilename(), directory + QStringLiteral("/Report.pdf"));
    EXPECT_EQ(tree(directory), QStringList{QStringLiteral("Report.pdf")});

    ASSERT_TRUE(undo->canRedo());
    undo->redo();
    EXPECT_EQ(item->filename(), QStringLiteral("Summary.pdf"));
    EXPECT_EQ(item->name(), QStringLiteral("Summary"));
    EXPECT_EQ(item->absoluteFilename(), directory + QStringLiteral("/Summary.pdf"));
    EXPECT_EQ(tree(directory), QStringList{QStringLiteral("Summary.pdf")});
    // The one alert is still that of the refused move; neither the rename nor its undo and redo
    // reported an error.
    EXPECT_EQ(presenter.alerts.size(), 1);
}

TEST_F(ItemFilesTest, ValidationRefusesHiddenAndTakenNamesAndAsksAboutTheExtension)
{
    CVItem* item = itemWithFile(CVDocumentItemType, QStringLiteral("Report.pdf"));
    itemWithFile(CVDocumentItemType, QStringLiteral("Taken.pdf"));
    platform::Error error;

    // The proposal goes in and comes out through the same variable: validation may replace the
    // value as well as accept or refuse it, so the later checks look at both.
    QVariant proposal = QStringLiteral(".hidden");
    EXPECT_FALSE(item->validateValueForKey(proposal, QStringLiteral("name"), &error));
    EXPECT_EQ(error.code(), CVItem::CVItemInvalidNameError);

    proposal = QStringLiteral("Taken.pdf");
    EXPECT_FALSE(item->validateValueForKey(proposal, QStringLiteral("name"), &error));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("\"Taken.pdf\" already exists")));

    proposal = QStringLiteral("REPORT.pdf");
    // Differs from the item's current name in case alone. A look for an existing file might find
    // the item's own file here, and that must not count as a name taken by another.
    EXPECT_TRUE(item->validateValueForKey(proposal, QStringLiteral("name"), &error)) << "a change of case";

    proposal = QString();
    EXPECT_TRUE(item->validateValueForKey(proposal, QStringLiteral("name"), &error));
    // An empty proposal is accepted and filled with the current name, so leaving the field blank
    // changes nothing.
    EXPECT_EQ(proposal.toString(), QStringLiteral("Report.pdf"));

    // A new extension asks; "Keep" puts the old one back.
    presenter.answers = {CVAlertPresenter::FirstButtonReturn + 1};
    proposal = QStringLiteral("Report.txt");
    EXPECT_TRUE(item->validateValueForKey(proposal, QStringLiteral("name"), &error));
    ASSERT_EQ(presenter.alerts.size(), 1);
    EXPECT_EQ(presenter.alerts[0].buttons, (QStringList{QStringLiteral("Use \"txt\""), QStringLiteral("Keep \"pdf\"")}));
    EXPECT_EQ(proposal.toString(), QStringLiteral("Report.pdf"));
}

TEST_F(ItemFilesTest, ARenameThatFailsOnDiskLeavesEverythingAndIsReportedOnce)
{
    CVItem* item = itemWithFile(CVDocumentItemType, QStringLiteral("Report.pdf"));
    itemWithFile(CVDocumentItemType, QStringLiteral("Taken.pdf"), "other");
    QList<QVariantMap>& named = record(CVItem::CVItemNameDidChangeNotification);
    // setName() is called without validating first, so the taken name is noticed when the file is
    // to be renamed. This is the path of a caller that skips validation, or of a file that appears
    // in between.
    item->setName(QStringLiteral("Taken.pdf"));
    ASSERT_EQ(presenter.alerts.size(), 1);
    EXPECT_EQ(presenter.alerts[0].messageText,
              QStringLiteral("An error occurred when trying to rename the file \"Report.pdf\" to \"Taken.pdf\"."));
    EXPECT_EQ(item->filename(), QStringLiteral("Report.pdf"));
    EXPECT_EQ(item->name(), QStringLiteral("Report.pdf"));
    // The file that holds the name keeps its contents: a failed rename must not overwrite it.
    EXPECT_EQ(test::readFile(typeFolder(CVDocumentItemType) + QStringLiteral("/Taken.pdf")), QByteArray("other"));
    EXPECT_EQ(named.size(), 1) << "the notification still comes";
}

// Names from any caller stay one component inside the library folder.
TEST_F(ItemFilesTest, HostileNamesNeverWriteMoveOrDeleteOutsideTheLibrary)
{
    // Covers climbing out at the start and in the middle of a path, the bare parent name, a hidden
    // name, an absolute path and a newline before a slash. The name with a zero byte is built with
    // an explicit length of 3, since a plain C string would end at that byte.
    const QStringList hostile = {QStringLiteral("../../escaped"), QStringLiteral("a/../../b"), QStringLiteral(".."),
                                 QStringLiteral(".profile"), QString::fromUtf8("x\0y", 3), QStringLiteral("/etc/passwd"),
                                 QStringLiteral("..\n/evil")};
    // Lists what lies in the directory that holds the library folder, without what is inside the
    // library. Taken before and after the loop, the two lists differ as soon as a name has led to
    // a file or directory out there.
    const auto besideLibrary = [this] {
        QStringList entries;
        for (const QString& entry : tree(QFileInfo(folder).path()))
            if (!entry.startsWith(QFileInfo(folder).fileName() + QLatin1Char('/')))
                entries << entry;
        return entries;
    };
    const QStringList besideBefore = besideLibrary();
    CVFolder* work = newFolder(QStringLiteral("Work"));
    for (const QString& name : hostile) {
        SCOPED_TRACE(name.toStdString());
        CVItem* item = itemWithFile(CVDocumentItemType, QStringLiteral("plain.txt"));
        // Each name enters by two ways: setName(), which renames on disk, and setFilename()
        // further down, which writes the recorded name alone. Both have to leave one path
        // component.
        item->setName(name);
        EXPECT_FALSE(item->filename().contains(QLatin1Char('/')));
        EXPECT_FALSE(item->filename().startsWith(QLatin1Char('.')));
        EXPECT_TRUE(HSExtensions::pathHasPrefix(item->absoluteFilename(), folder));
        item->setFilename(name);
        EXPECT_FALSE(item->filename().contains(QLatin1Char('/')));
        // A name of which nothing usable remains may end up empty; then there is no path to check.
        EXPECT_TRUE(item->filename().isEmpty() || HSExtensions::pathHasPrefix(item->libraryAbsoluteFilename(), folder));
        ASSERT_TRUE(item->moveToFolder(work, true));
        EXPECT_TRUE(HSExtensions::pathHasPrefix(item->absoluteFilename(), work->absoluteFilename()));

        // Folder names get the same treatment, since a folder's name becomes a directory and the
        // paths of its contents are built on it.
        CVFolder* named = newFolder(QStringLiteral("Named"));
        named->setName(name);
        EXPECT_FALSE(named->name().contains(QLatin1Char('/')));
        EXPECT_TRUE(HSExtensions::pathHasPrefix(named->absoluteFilename(), library->rootFolder()->absoluteFilename()));
        // Clears what this name left behind so that the next one starts afresh. The folder object
        // Work is used again in the next pass, so its directory is made anew after the removal.
        QDir(named->absoluteFilename()).removeRecursively();
        QDir(work->absoluteFilename()).removeRecursively();
        QDir().mkpath(work->absoluteFilename());
        context->deleteObject(named);
        context->deleteObject(item);
    }
    // Nothing appeared beside the library folder.
    EXPECT_EQ(besideLibrary(), besideBefore);
}

// -- Moving

TEST_F(ItemFilesTest, TheTrashKeepsUniqueNamesAndTrashedItemsLeaveTheirGroups)
{
    CVTrashFolder* trash = library->trashFolder();
    CVItem* first = itemWithFile(CVDocumentItemType, QStringLiteral("a.txt"), "first");
    ASSERT_TRUE(first->moveToFolder(trash));
    CVItem* second = itemWithFile(CVDocumentItemType, QStringLiteral("a.txt"), "second");
    auto* plain = insert<CVItemGroup>(QStringLiteral("ItemGroup"));
    library->addGroupsObject(plain);
    plain->addItemsObject(second);
    ASSERT_TRUE(second->moveToFolder(trash));
    // The caller did not ask for a unique name; the trash gives one by itself. With a.txt already
    // there, the second file becomes "a 1.txt" and both contents survive.
    EXPECT_EQ(second->filename(), QStringLiteral("a 1.txt"));
    EXPECT_EQ(test::readFile(trash->absoluteFilename() + QStringLiteral("/a 1.txt")), QByteArray("second"));
    EXPECT_TRUE(second->groups().isEmpty()) << "a trashed item leaves its item groups";
    EXPECT_EQ(trash->countOfTrashItems(), 2);

    // Restored to its type folder, where its name is taken meanwhile: unique again, back in the library only.
    itemWithFile(CVDocumentItemType, QStringLiteral("a 1.txt"), "third");
    ASSERT_TRUE(second->moveToFolder(nullptr));
    // The number is added to the whole base name, so "a 1" becomes "a 1 1" and not "a 2".
    EXPECT_EQ(second->filename(), QStringLiteral("a 1 1.txt"));
    // Restoring brings the item back to the library group alone; the item group it had left on the
    // way into the trash is not joined again.
    EXPECT_EQ(second->groups(), QList<CVItemGroup*>{library->libraryGroup()});
    EXPECT_EQ(second->folder(), nullptr);
    EXPECT_EQ(test::readFile(second->absoluteFilename()), QByteArray("second"));
}

TEST_F(ItemFilesTest, AMoveOntoATakenNameFailsUnlessAUniqueNameIsAsked)
{
    CVFolder* from = newFolder(QStringLiteral("From"));
    CVFolder* to = newFolder(QStringLiteral("To"));
    CVItem* item = itemWithFile(CVDocumentItemType, QStringLiteral("n.txt"), "mine");
    ASSERT_TRUE(item->moveToFolder(from));
    CVItem* other = itemWithFile(CVDocumentItemType, QStringLiteral("n.txt"), "theirs");
    ASSERT_TRUE(other->moveToFolder(to));

    // Without the second argument a taken name is an error, and the item must keep both its folder
    // and its file.
    EXPECT_FALSE(item->moveToFolder(to));
    ASSERT_EQ(presenter.alerts.size(), 1);
    EXPECT_EQ(presenter.alerts[0].messageText, QStringLiteral("Unable to move the item."));
    EXPECT_EQ(item->folder(), from);
    EXPECT_EQ(test::readFile(from->absoluteFilename() + QStringLiteral("/n.txt")), QByteArray("mine"));

    EXPECT_TRUE(item->moveToFolder(to, true));
    EXPECT_EQ(item->folder(), to);
    // "n 1.txt" stands first because a space sorts before a full stop.
    EXPECT_EQ(tree(to->absoluteFilename()), (QStringList{"n 1.txt", "n.txt"}));
    EXPECT_TRUE(tree(from->absoluteFilename()).isEmpty());
}

TEST_F(ItemFilesTest, AMoveTheGuardRefusesChangesNothingAndIsReportedOnce)
{
    CVFolder* work = newFolder(QStringLiteral("Work"));
    CVItem* item = itemWithFile(CVDocumentItemType, QStringLiteral("kept.txt"));
    RefusingGuard guard;
    // The path is the one in the type folder, where the unfiled item still is, so the refusal
    // strikes the first step of the move.
    guard.refusedPaths << item->absoluteFilename();
    platform::FileManager::defaultManager().setDelegate(&guard);
    EXPECT_FALSE(item->moveToFolder(work));
    EXPECT_EQ(presenter.alerts.size(), 1);
    EXPECT_EQ(item->folder(), nullptr);
    // Groups are compared as well as the folder: a move that changed the model first and then
    // failed on disk would show here.
    EXPECT_EQ(item->groups(), QList<CVItemGroup*>{library->libraryGroup()});
    EXPECT_TRUE(QFileInfo::exists(typeFolder(CVDocumentItemType) + QStringLiteral("/kept.txt")));
}

TEST_F(ItemFilesTest, ALinkedItemFindsItsMovedTargetThroughItsLinkRecord)
{
    const QString target = outside + QStringLiteral("/Paper.pdf");
    test::writeFile(target, "paper");
    const QString link = typeFolder(CVDocumentItemType) + QStringLiteral("/Paper.pdf");
    // The library holds just a small link file, and the real document stays outside. That is why
    // the item is made directly and not through itemWithFile(), which would write contents into
    // the library.
    ASSERT_TRUE(platform::LinkRecord::writeLink(target, link));
    CVItem* item = CVItem::itemWithItemType(CVDocumentItemType, QStringLiteral("Paper.pdf"), context.get());
    EXPECT_TRUE(item->isAlias());
    // Two paths belong to a linked item: absoluteFilename() leads to the target,
    // libraryAbsoluteFilename() to the link file in the library. Code that moves or deletes has to
    // choose the right one, or it would act on the user's original.
    EXPECT_EQ(item->absoluteFilename(), target);
    EXPECT_EQ(item->libraryAbsoluteFilename(), link);

    const QString renamed = outside + QStringLiteral("/Paper (final).pdf");
    ASSERT_TRUE(QFile::rename(target, renamed));
    // The target was renamed without telling the model, yet the item has to answer with the new
    // path. A plain stored path would still say Paper.pdf.
    EXPECT_EQ(item->absoluteFilename(), renamed);
    EXPECT_TRUE(item->fileExists());
    EXPECT_EQ(item->fileStatus(), CVItem::CVFileStatusPresent);
    EXPECT_TRUE(platform::LinkRecord::isLinkFile(link)) << "the link file itself stays";

    // A target gone altogether keeps the last path; the item reports its file missing.
    QFile::remove(renamed);
    EXPECT_FALSE(item->fileExists());
}

TEST_F(ItemFilesTest, ReplacingTheFileKeepsItsDateAndFlagAndWritingADateReachesTheFile)
{
    CVItem* item = itemWithFile(CVBookmarkItemType, QStringLiteral("Site.webloc"), "old");
    item->setExtensionHidden(true);
    const QDateTime created = QDateTime::fromString(QStringLiteral("2020-01-02T03:04:05Z"), Qt::ISODate);
    // An old date is set so that it cannot be mistaken for the creation time of the replacement
    // file, which is written a few lines later.
    item->setDateCreated(created);
    EXPECT_EQ(item->dateCreated(), created);
    const QString replacement = typeFolder(CVBookmarkItemType) + QStringLiteral("/Site.url");
    test::writeFile(replacement, "new");
    QList<QVariantMap>& filenames = record(CVItem::CVItemFilenameDidChangeNotification);
    platform::Error error;
    // The replacement already lies in the type folder under another extension. The item takes over
    // its name, the old .webloc file goes, and the date and the hidden flag set before are carried
    // to the new file.
    ASSERT_TRUE(item->changeOriginalFileTo(replacement, &error)) << error.description().toStdString();
    EXPECT_EQ(item->filename(), QStringLiteral("Site.url"));
    EXPECT_FALSE(QFileInfo::exists(typeFolder(CVBookmarkItemType) + QStringLiteral("/Site.webloc")));
    EXPECT_TRUE(item->extensionHidden());
    EXPECT_EQ(item->dateCreated(), created);
    EXPECT_TRUE(filenames.last().isEmpty()) << "the closing notification carries no userInfo";

    // A linked item gets a new link file beside the old one; the new file takes the old target's place.
    const QString target = outside + QStringLiteral("/Paper.pdf");
    test::writeFile(target, "paper");
    ASSERT_TRUE(platform::LinkRecord::writeLink(target, typeFolder(CVDocumentItemType) + QStringLiteral("/Paper.pdf")));
    CVItem* linked = CVItem::itemWithItemType(CVDocumentItemType, QStringLiteral("Paper.pdf"), context.get());
    const QString newTarget = outside + QStringLiteral("/Paper v2.pdf");
    test::writeFile(newTarget, "paper 2");
    ASSERT_TRUE(linked->changeOriginalFileTo(newTarget, &error)) << error.description().toStdString();
    EXPECT_EQ(linked->absoluteFilename(), newTarget);
    EXPECT_TRUE(linked->isAlias());
    // Replacing a linked file reaches beyond the library: the old target outside is gone too,
    // along with its link file.
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(QFileInfo::exists(typeFolder(CVDocumentItemType) + QStringLiteral("/Paper.pdf"))) << "the old link file";

    // A date that cannot reach the file is kept in the item, the cached attributes keep theirs.
    QList<QVariantMap>& modified = record(CVItem::CVItemDateModifiedDidChangeNotification);
    const QDateTime when = QDateTime::fromString(QStringLiteral("2021-05-06T07:08:09Z"), Qt::ISODate);
    // While the file exists, the date is written through to it, so its modification time is read
    // back from the disk.
    item->setDateModified(when);
    EXPECT_EQ(modified.size(), 1);
    EXPECT_EQ(QFileInfo(item->absoluteFilename()).lastModified().toUTC(), when);
    QFile::remove(item->absoluteFilename());
    // The file is gone, so this date has nowhere to be written. The item still answers with it,
    // but no second notification is posted.
    item->setDateModified(when.addDays(1));
    EXPECT_EQ(modified.size(), 1);
    EXPECT_EQ(item->dateModified(), when.addDays(1));
}

// -- Folders

TEST_F(ItemFilesTest, NestedFolderMovesCarryTheirDirectoriesAndTopLevelMembership)
{
    CVFolder* outer = newFolder(QStringLiteral("Outer"));
    CVFolder* inner = newFolder(QStringLiteral("Inner"), outer);
    CVFolder* other = newFolder(QStringLiteral("Other"));
    CVItem* item = itemWithFile(CVDocumentItemType, QStringLiteral("deep.txt"));
    ASSERT_TRUE(item->moveToFolder(inner));
    const QString rootPath = library->rootFolder()->absoluteFilename();
    EXPECT_EQ(item->absoluteFilename(), rootPath + QStringLiteral("/Outer/Inner/deep.txt"));
    EXPECT_TRUE(library->groups().contains(outer));

    // Moves a whole subtree. Nothing is called on the item or on Inner, yet their paths have to
    // follow, because a path is built from the chain of folders.
    ASSERT_TRUE(outer->moveToFolder(other));
    EXPECT_FALSE(library->groups().contains(outer)) << "no longer top-level";
    EXPECT_EQ(tree(rootPath), (QStringList{"Other", "Other/Outer", "Other/Outer/Inner", "Other/Outer/Inner/deep.txt"}));
    EXPECT_EQ(item->absoluteFilename(), rootPath + QStringLiteral("/Other/Outer/Inner/deep.txt"));
    EXPECT_EQ(library->rootFolder()->folderWithPath(rootPath + QStringLiteral("/Other/Outer/Inner")), inner);

    // Back under the root the folder is a top-level group again; membership there follows the
    // parent and is not set by the caller.
    ASSERT_TRUE(outer->moveToFolder(library->rootFolder()));
    EXPECT_TRUE(library->groups().contains(outer));
    EXPECT_EQ(item->absoluteFilename(), rootPath + QStringLiteral("/Outer/Inner/deep.txt"));
    EXPECT_FALSE(outer->moveToFolder(inner)) << "not into itself";

    // Into the trash where the name is taken: renamed, nothing left behind, items out of the top-level groups.
    QDir().mkpath(library->trashFolder()->absoluteFilename() + QStringLiteral("/Outer"));
    ASSERT_TRUE(outer->moveToFolder(library->trashFolder()));
    EXPECT_EQ(outer->name(), QStringLiteral("Outer 1"));
    EXPECT_EQ(tree(rootPath), QStringList{QStringLiteral("Other")});
    EXPECT_EQ(item->absoluteFilename(), library->trashFolder()->absoluteFilename() + QStringLiteral("/Outer 1/Inner/deep.txt"));
    EXPECT_TRUE(item->groups().isEmpty());
    // Inner was not moved by itself; it counts as trash because one of its ancestors is the trash
    // folder.
    EXPECT_TRUE(inner->isTrashFolder());
}

TEST_F(ItemFilesTest, FolderRenamesFollowTheDirectoryAndRefuseWhatWouldBeLost)
{
    CVFolder* work = newFolder(QStringLiteral("Work"));
    CVItem* item = itemWithFile(CVDocumentItemType, QStringLiteral("a.txt"));
    ASSERT_TRUE(item->moveToFolder(work));
    const QString rootPath = library->rootFolder()->absoluteFilename();

    // The directory must really be rewritten with the new capitals, so the listing is checked and
    // not mere existence.
    work->setName(QStringLiteral("WORK"));
    EXPECT_EQ(tree(rootPath), (QStringList{"WORK", "WORK/a.txt"})) << "a change of case";
    EXPECT_EQ(item->absoluteFilename(), rootPath + QStringLiteral("/WORK/a.txt"));

    newFolder(QStringLiteral("Taken"));
    QString proposed = QStringLiteral("Taken");
    platform::Error error;
    EXPECT_FALSE(work->validateName(&proposed, &error));
    EXPECT_EQ(error.code(), CVFolder::CVFolderRenameError);
    // The leading space does not save the name: it is refused like one that begins with a dot.
    proposed = QStringLiteral(" .dots ");
    EXPECT_FALSE(work->validateName(&proposed, &error));
    // The folder's own name in other capitals is no conflict, unlike "Taken", which belongs to a
    // sibling.
    proposed = QStringLiteral("work");
    EXPECT_TRUE(work->validateName(&proposed, &error));

    // The directory cannot take the name: the error is presented once and the names come back swapped.
    QList<QVariantMap>& renamed = record(CVGroup::CVGroupNameDidChangeNotification);
    // Goes past validation to reach the failing directory rename. The name changes to "Taken" and
    // is put back, so the one notice tells of the way back: old name "Taken", new name "WORK".
    work->setName(QStringLiteral("Taken"));
    ASSERT_EQ(presenter.errors.size(), 1);
    EXPECT_EQ(presenter.errors[0].code(), CVFolder::CVFolderRenameError);
    EXPECT_EQ(work->name(), QStringLiteral("WORK"));
    ASSERT_EQ(renamed.size(), 1);
    EXPECT_EQ(renamed[0].value(CVGroup::CVGroupNewNameKey).toString(), QStringLiteral("WORK"));
    EXPECT_EQ(renamed[0].value(CVGroup::CVGroupOldNameKey).toString(), QStringLiteral("Taken"));
    EXPECT_EQ(item->absoluteFilename(), rootPath + QStringLiteral("/WORK/a.txt"));

    // A folder whose directory vanished gets a new one, intermediate directories included.
    QDir(rootPath).removeRecursively();
    work->setName(QStringLiteral("Again"));
    EXPECT_TRUE(work->folderExists());
}

TEST_F(ItemFilesTest, ItemsPutIntoAFolderTakeItsTagsAndThoseOfAutoTaggingAncestors)
{
    // Both passes use the same library, so the second one takes other names for the outer folder
    // and the file. The inner folder may keep its name, as it has another parent each time.
    for (bool autoTag : {true, false}) {
        SCOPED_TRACE(autoTag);
        CVFolder* outer = newFolder(autoTag ? QStringLiteral("Outer") : QStringLiteral("Outer2"));
        outer->setTagsString(QStringLiteral("third"));
        outer->setAutoTagSubfolders(autoTag);
        CVFolder* inner = newFolder(QStringLiteral("Inner"), outer);
        inner->setTagsString(QStringLiteral("first,second"));
        CVItem* item = itemWithFile(CVDocumentItemType, autoTag ? QStringLiteral("x.txt") : QStringLiteral("y.txt"));
        // The item goes straight into Inner. The tag "third" belongs to Outer and reaches the item
        // just when Outer tags its subfolders.
        ASSERT_TRUE(item->moveToFolder(inner));
        QStringList names;
        for (CVTag* tag : item->tags())
            names << tag->name();
        names.sort();
        const QStringList expected = autoTag ? QStringList{"first", "second", "third"} : QStringList{"first", "second"};
        EXPECT_EQ(names, expected);
    }
}

TEST_F(ItemFilesTest, PathLookupsCompareWholeComponents)
{
    CVFolder* work = newFolder(QStringLiteral("Work"));
    CVFolder* archive = newFolder(QStringLiteral("Work Archive"));
    CVFolder* root = library->rootFolder();
    EXPECT_EQ(work->folderWithPath(work->absoluteFilename()), work);
    EXPECT_EQ(work->folderWithPath(work->absoluteFilename() + QLatin1Char('/')), work);
    // "Work" is also the beginning of "Work Archive", so a comparison of text alone would take the
    // second folder for something inside the first. The trailing slash checked above must not
    // matter either.
    EXPECT_EQ(work->folderWithPath(archive->absoluteFilename()), nullptr);
    EXPECT_EQ(work->folderWithPath(archive->absoluteFilename() + QStringLiteral("/a")), nullptr);
    EXPECT_EQ(root->folderWithPath(archive->absoluteFilename()), archive);
    EXPECT_EQ(root->folderWithPath(outside), nullptr);
    // A path with no folder gives null, not the nearest folder that does exist.
    EXPECT_EQ(root->folderWithPath(root->absoluteFilename() + QStringLiteral("/Work/Missing")), nullptr);
}

// -- Root and trash

TEST_F(ItemFilesTest, TheRootMirrorsItsChildrenIntoTheTopLevelGroups)
{
    CVRootFolder* root = library->rootFolder();
    auto* group = insert<CVItemGroup>(QStringLiteral("ItemGroup"));
    // The group is added to the root and not to the library; the top-level list and the group's
    // library have to follow by themselves, and undo themselves on removal.
    root->addGroupsObject(group);
    EXPECT_TRUE(library->groups().contains(group));
    EXPECT_EQ(group->library(), library);
    root->removeGroupsObject(group);
    EXPECT_FALSE(library->groups().contains(group));

    // A group put into another folder leaves the top level.
    CVFolder* work = newFolder(QStringLiteral("Work"));
    EXPECT_TRUE(library->groups().contains(work));
    root->addGroupsObject(group);
    // Nothing removes the group from the root first. Joining another folder has to do that, or the
    // group would be shown in two places.
    work->addGroupsObject(group);
    EXPECT_FALSE(library->groups().contains(group));
    EXPECT_EQ(group->library(), nullptr);

    // Moving the folder with its group into the trash deletes the group, never the items.
    CVItem* item = itemWithFile(CVDocumentItemType, QStringLiteral("kept.txt"));
    // The item is a member of the group and is also filed in Work. The group's end must cost it
    // the membership and nothing more.
    group->addItemsObject(item);
    ASSERT_TRUE(item->moveToFolder(work));
    ASSERT_TRUE(work->moveToFolder(library->trashFolder()));
    EXPECT_TRUE(group->isDeleted());
    EXPECT_FALSE(item->isDeleted());
    EXPECT_EQ(item->folder(), work);
}

// Emptying the trash removes only what lies below the trash folder. Items in the trash whose recorded
// names lead out of it (a damaged store, a record from elsewhere) keep the files they name, inside the
// library or not, and stay in the trash.
TEST_F(ItemFilesTest, EmptyingTheTrashRemovesNothingOutsideTheTrashFolder)
{
    CVTrashFolder* trash = library->trashFolder();
    const QDir trashDir(trash->absoluteFilename());
    CVItem* other = itemWithFile(CVDocumentItemType, QStringLiteral("other.txt"), "another item's file");
    const QString outsideFile = outside + QStringLiteral("/outside.txt");
    test::writeFile(outsideFile, "not the library's");
    const QString store = CVLibraryManager::sharedManager().libraryFilename();
    // Each recorded name, and the path that must still be there afterwards.
    const std::pair<QString, QString> rows[] = {
        {trashDir.relativeFilePath(other->absoluteFilename()), other->absoluteFilename()}, // another item's file
        {trashDir.relativeFilePath(store), store},                                         // the store itself
        {trashDir.relativeFilePath(outsideFile), outsideFile},                             // outside the library
        {QStringLiteral("."), trashDir.path()},                                            // the trash folder itself
    };
    QList<CVItem*> strays;
    for (const auto& [recorded, path] : rows) {
        CVItem* stray = CVItem::itemWithItemType(CVDocumentItemType, QStringLiteral("stray.txt"), context.get());
        trash->addItemsObject(stray);
        // Written as a primitive value, past setFilename(), which reduces a name to one component.
        // The item joins the trash first under a harmless name, so no move on disk takes place
        // either.
        stray->setPrimitiveValueForKey(recorded, QStringLiteral("filename"));
        // Makes sure that the recorded name really leads to the endangered path. Otherwise the
        // test could pass without having tried anything.
        ASSERT_EQ(QDir::cleanPath(stray->libraryAbsoluteFilename()), QDir::cleanPath(path)) << recorded.toStdString();
        strays << stray;
    }
    CVItem* inside = itemWithFile(CVDocumentItemType, QStringLiteral("inside.txt"));
    ASSERT_TRUE(inside->moveToFolder(trash));

    // empty() returns how many entries could not go. The four strays stay and are counted;
    // inside.txt goes and is not.
    EXPECT_EQ(trash->empty(), int(std::size(rows)));
    for (const auto& [recorded, path] : rows)
        EXPECT_TRUE(QFileInfo::exists(path)) << recorded.toStdString() << " removed " << path.toStdString();
    EXPECT_EQ(test::readFile(other->absoluteFilename()), QByteArray("another item's file"));
    for (CVItem* stray : std::as_const(strays))
        EXPECT_FALSE(stray->isDeleted()) << stray->filename().toStdString();
    EXPECT_TRUE(inside->isDeleted()) << "what lies below the trash still goes";
    EXPECT_FALSE(other->isDeleted());
}

TEST_F(ItemFilesTest, EmptyingTheTrashRemovesFilesAndObjectsButNothingThatCouldNotGo)
{
    CVTrashFolder* trash = library->trashFolder();
    const QString trashPath = trash->absoluteFilename();
    // A linked item: only its link file goes.
    const QString target = outside + QStringLiteral("/Linked.pdf");
    test::writeFile(target, "linked");
    ASSERT_TRUE(platform::LinkRecord::writeLink(target, typeFolder(CVDocumentItemType) + QStringLiteral("/Linked.pdf")));
    CVItem* linked = CVItem::itemWithItemType(CVDocumentItemType, QStringLiteral("Linked.pdf"), context.get());
    ASSERT_TRUE(linked->moveToFolder(trash));
    // A plain item and a folder tree with an item.
    CVItem* plain = itemWithFile(CVDocumentItemType, QStringLiteral("plain.txt"));
    ASSERT_TRUE(plain->moveToFolder(trash));
    CVFolder* tree1 = newFolder(QStringLiteral("Tree"));
    CVFolder* branch = newFolder(QStringLiteral("Branch"), tree1);
    CVItem* leaf = itemWithFile(CVDocumentItemType, QStringLiteral("leaf.txt"));
    ASSERT_TRUE(leaf->moveToFolder(branch));
    ASSERT_TRUE(tree1->moveToFolder(trash));
    // One file the guard will not let go.
    CVItem* stuck = itemWithFile(CVDocumentItemType, QStringLiteral("stuck.txt"), "precious");
    // Moved before the guard is set, since the path to refuse is the one inside the trash.
    ASSERT_TRUE(stuck->moveToFolder(trash));
    RefusingGuard guard;
    guard.refusedPaths << stuck->absoluteFilename();
    platform::FileManager::defaultManager().setDelegate(&guard);

    QList<QVariantMap>& willEmpty = record(CVTrashFolder::CVTrashFolderWillEmptyNotification);
    // Just the refused file is left over. It must not stop the rest: the link, the plain file and
    // the folder tree still go, in whatever order they are handled.
    EXPECT_EQ(trash->empty(), 1);
    EXPECT_EQ(willEmpty.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(target)) << "the link's target outside the library stays";
    EXPECT_TRUE(linked->isDeleted());
    EXPECT_TRUE(plain->isDeleted());
    EXPECT_TRUE(tree1->isDeleted());
    EXPECT_TRUE(branch->isDeleted());
    EXPECT_TRUE(leaf->isDeleted()) << "its file went with the directory";
    // The refused file and its item stay in the trash: nothing the library holds is lost.
    EXPECT_FALSE(stuck->isDeleted());
    EXPECT_EQ(trash->items(), QList<CVItem*>{stuck});
    EXPECT_EQ(tree(trashPath), QStringList{QStringLiteral("stuck.txt")});
    // Emptying removes what is in the trash folder and leaves the folder itself, which later moves
    // into the trash need.
    EXPECT_TRUE(QFileInfo(trashPath).isDir());
    EXPECT_FALSE(undo->canUndo());

    // A guard that fails outright is a refusal too: nothing reaches the event loop, nothing is lost.
    guard.throws = true;
    // The exception has to end inside empty() and count like an answer of false, so the result is
    // again 1 and the item is kept.
    EXPECT_EQ(trash->empty(), 1);
    EXPECT_EQ(trash->items(), QList<CVItem*>{stuck});

    platform::FileManager::defaultManager().setDelegate(nullptr);
    // With the guard gone the same item can be removed, which shows that the two failed attempts
    // left it in a state that can still be emptied.
    EXPECT_EQ(trash->empty(), 0);
    EXPECT_TRUE(tree(trashPath).isEmpty());
    EXPECT_TRUE(trash->items().isEmpty());
}
