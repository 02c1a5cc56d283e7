/*
 * Drives the items table's drag and drop object directly, with a scripted delegate for the
 * controller and a pasteboard for the drag. For incoming drags a test fills a pasteboard of its
 * own, asks for the operation with validateDrop() and then calls acceptDrop(), whose effects show
 * in the library or in the delegate. For outgoing drags the object writes to the named drag
 * pasteboard and later delivers the promised files. The library manager, copy manager, settings
 * and drag pasteboard are shared by the process, so TearDown empties or resets them.
 */
#include "content/CVBuiltInPlugIns.h"
#include "exchange/CVFileCopyJob.h"
#include "exchange/CVFileCopyManager.h"
#include "exchange/CVItemPasteboard.h"
#include "items/CVItemsTableDragAndDrop.h"
#include "model/CVGroupPasteboard.h"
#include "model/CVItem.h"
#include "model/CVItemGroup.h"
#include "model/CVLabel.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVRatingGroup.h"
#include "model/CVTag.h"
#include "model/CVUntaggedGroup.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/pasteboard/FilePromise.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "platform/ui/table/TableView.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/support/StandardErrorCapture.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using namespace platform;

namespace {

namespace op = platform::DragOperation;

// The array controller's side: rows, the source list's selection and the groups' drop rule, scripted.
class TableSide : public CVItemsTableDragAndDropDelegate {
public:
    qsizetype numberOfRows() const override { return rows.size(); }
    // QList::value() gives nullptr for a row out of range, such as any row of an empty table.
    CVItem* itemAtRow(qsizetype row) const override { return rows.value(row); }
    QList<CVGroup*> selectedGroups() const override { return groups; }
    // Records the types it was asked about, so a test can see what the drag was taken for. Without
    // a group there is nowhere to drop.
    unsigned dragOperationForGroup(CVGroup* group, const Pasteboard&, const QStringList& types) override
    {
        asked.append(types);
        return group ? groupOperation : op::None;
    }
    bool commitInfoEditing() override { return commits; }
    bool isMouseOnRatingOfSelectedRow() const override { return onRating; }
    // Replaces the earlier list, as removeItems() does, so a test sees the latest request.
    void selectItems(const QList<CVItem*>& items) override { selected = items; }
    void removeItems(const QList<CVItem*>& items) override { removed = items; }

    QList<CVItem*> rows;
    QList<CVGroup*> groups;
    // By default the group takes copies, links and moves; tests narrow it to see the choice fall
    // back.
    unsigned groupOperation = op::Copy | op::Link | op::Move;
    QList<QStringList> asked;
    bool commits = true;
    bool onRating = false;
    QList<CVItem*> selected;
    QList<CVItem*> removed;
};

class ItemsTableDragAndDropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CVBuiltInPlugIns::installSharedManager(); // as at start-up; it stays for the life of the process
        // Two separate folders, so that a file in the second one is clearly foreign to the library
        // and has to be imported.
        root = test::makeTemporaryFolder(QStringLiteral("library"));
        outside = test::makeTemporaryFolder(QStringLiteral("outside"));
        manager.setAlertPresenter(&alerts);
        ASSERT_TRUE(manager.loadLibraryAtPath(root + QStringLiteral("/Drops/Drops.cvlibrary")));
        group = dynamic_cast<CVItemGroup*>(manager.managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("ItemGroup")));
        ASSERT_TRUE(group);
        group->setName(QStringLiteral("Shown"));
        side.groups = {group};
        // A pasteboard with a unique name keeps incoming drags apart from the shared drag
        // pasteboard, which the outgoing tests use.
        pasteboard = Pasteboard::pasteboardWithUniqueName();
    }
    void TearDown() override
    {
        // Jobs copy into the library, so they are cancelled before it is closed and its folder
        // deleted.
        CVFileCopyManager::sharedManager().cancelAllJobs();
        dragAndDrop.reset();
        // The named pasteboard outlives the test and would still offer this test's items and
        // promises.
        Pasteboard::pasteboardWithName(Pasteboard::DragPboard).clearContents();
        pasteboard.reset();
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        defaults.removeObjectForKey(CVItemsTableDragAndDrop::DefaultFileImportActionKey);
        defaults.removeObjectForKey(CVItemsTableDragAndDrop::DefaultWebLinkDragActionKey);
        manager.saveAndCloseLibrary();
        manager.setAlertPresenter(nullptr);
        QDir(manager.librariesPath()).removeRecursively();
        defaults.removeObjectForKey(CVLibraryManager::CVLastLibraryLocationKey);
    }

    // The file is written first, then the item is added to the library group and its path brought
    // up to date. Permanent IDs are obtained here because the tests put items on a pasteboard
    // without saving the library first.
    CVItem* itemWithFile(int itemType, const QString& name, const QByteArray& contents = "text")
    {
        const QString folder = manager.libraryFolderPathForType(itemType);
        QDir().mkpath(folder);
        test::writeFile(QDir(folder).filePath(name), contents);
        CVItem* item = CVItem::itemWithItemType(itemType, name, manager.managedObjectContext());
        manager.library()->libraryGroup()->addItems({item});
        item->updateAbsoluteFilename();
        manager.managedObjectContext()->obtainPermanentIDsForObjects({item});
        return item;
    }

    CVLabel* newLabel(const QString& name)
    {
        auto* label = dynamic_cast<CVLabel*>(manager.managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("Label")));
        EXPECT_TRUE(label);
        label->setName(name);
        manager.library()->addLabels({label});
        return label;
    }

    // Groups dragged from the source lists onto the table.
    void dragGroups(const QList<CVGroup*>& groups)
    {
        // A list of CVGroup pointers does not convert to a list of ManagedObject pointers, so it
        // is copied element by element.
        QList<ManagedObject*> objects(groups.begin(), groups.end());
        manager.managedObjectContext()->obtainPermanentIDsForObjects(objects);
        // writeGroups() returns its data by type. Only the type for several groups goes on the
        // pasteboard, even when the list holds one group.
        const CVGroupPasteboard::Contents contents = CVGroupPasteboard::writeGroups(groups);
        pasteboard->declareTypes({CVGroupPasteboard::CVGroupsPboardType}, nullptr);
        pasteboard->setPropertyList(contents.data.value(CVGroupPasteboard::CVGroupsPboardType),
                                    CVGroupPasteboard::CVGroupsPboardType);
    }

    // The mask is what the drag source offers. The pasteboard is lent, so it must outlive the
    // returned value.
    DraggingInfo info(unsigned mask) { return DraggingInfo{pasteboard.get(), mask, QPointF(), nullptr, nullptr}; }

    // Proposes a drop above the row. The object may answer by aiming the table elsewhere, so
    // callers read dropRow() and dropOperation() from the table afterwards.
    unsigned validate(qsizetype row, unsigned mask = op::Every)
    {
        return dragAndDrop->validateDrop(&table, info(mask), row, TableDropOperation::Above);
    }

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter alerts;
    QString root;
    QString outside;
    CVItemGroup* group = nullptr;
    TableSide side;
    // Keeps the address of side, which is declared earlier and so outlives it.
    std::unique_ptr<CVItemsTableDragAndDrop> dragAndDrop = std::make_unique<CVItemsTableDragAndDrop>(&side);
    std::unique_ptr<Pasteboard> pasteboard;
    // Has no rows of its own: the object asks side for them, and the table only keeps the drop
    // target.
    TableView table;
};

} // namespace

TEST(ItemsTableDragTypesTest, ItemsComeFirstThenLinksGroupsFilesAndPromises)
{
    const QStringList types = CVItemsTableDragAndDrop::itemsTableDragTypes();
    const QStringList expected{CVItem::CVItemsPboardType,          QStringLiteral("CVItemLinkPboardType"),
                               CVGroupPasteboard::CVGroupPboardType, CVGroupPasteboard::CVGroupsPboardType,
                               PasteboardType::FileNames,           PasteboardType::FilesPromise};
    // Only the beginning is compared, so further types may follow. A shorter list makes the
    // comparison fail.
    EXPECT_EQ(types.mid(0, expected.size()), expected);
}

TEST(ItemsTableDragTypesTest, TheFileOperationFollowsTheSettingAndWhatTheDragOffers)
{
    // The result is 0 for a copy, 1 for a link, 2 for a move and -1 for no import. The mask is
    // what the drag offers and group is what the group takes.
    struct Case {
        qint64 action;
        unsigned mask;
        unsigned group;
        int expected;
    };
    const unsigned links = op::Copy | op::Link | op::Move;
    const unsigned noLinks = op::Copy | op::Move;
    // With action 1 and copy and link offered, the result is 1 if the group takes links but 0 if
    // it does not. A source offering just a link to such a group also ends in a copy. A generic
    // offer alone counts as a move, and the unknown action 7 is no exception.
    const Case cases[] = {
        {0, op::Copy | op::Link | op::Move, links, 0},   {0, op::Link, links, 1},
        {0, op::Generic, links, 2},                      {0, op::Delete, links, -1},
        {1, op::Copy | op::Link, links, 1},              {1, op::Copy | op::Link, noLinks, 0},
        {1, op::Copy, links, 0},                         {1, op::Move, links, 2},
        {2, op::Copy | op::Move, links, 2},              {2, op::Copy, links, 0},
        {2, op::Link, noLinks, 0},                       {7, op::Generic, links, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CVItemsTableDragAndDrop::fileImportOperation(c.action, c.mask, c.group), c.expected)
            << "action " << c.action << " mask " << c.mask << " group " << c.group;
}

TEST_F(ItemsTableDragAndDropTest, DroppedFilesAreImportedIntoTheShownGroup)
{
    const QString file = outside + QStringLiteral("/Minutes.txt");
    test::writeFile(file, "minutes");
    pasteboard->declareTypes({PasteboardType::FileNames}, nullptr);
    pasteboard->setFileNames({file});

    // Setting 2 prefers a move, which is chosen while the source offers it. With just a copy on
    // offer, the same setting gives a copy.
    UserDefaults::standardUserDefaults().setInteger(2, CVItemsTableDragAndDrop::DefaultFileImportActionKey);
    EXPECT_EQ(validate(3, op::Copy | op::Move), op::Move);
    EXPECT_EQ(table.dropRow(), -1) << "the drop goes to the whole table";
    EXPECT_EQ(side.asked.last(), QStringList{PasteboardType::FileNames});
    EXPECT_EQ(validate(3, op::Copy), op::Copy);
    UserDefaults::standardUserDefaults().setInteger(1, CVItemsTableDragAndDrop::DefaultFileImportActionKey);
    // The source offers a link and setting 1 asks for one, but the group's answer also limits the
    // choice.
    side.groupOperation = op::Copy | op::Move;
    EXPECT_EQ(validate(3, op::Copy | op::Link), op::Copy) << "a group without links takes copies";
    side.groupOperation = op::None;
    EXPECT_EQ(validate(3), op::None);
    side.groupOperation = op::Copy | op::Link | op::Move;
    // Two groups shown, or none: nowhere to import to.
    side.groups = {group, manager.library()->libraryGroup()};
    EXPECT_EQ(validate(3), op::None);
    side.groups = {};
    EXPECT_EQ(validate(3), op::None);
    side.groups = {group};

    // A copy, as the setting and the offered operations choose.
    UserDefaults::standardUserDefaults().setInteger(0, CVItemsTableDragAndDrop::DefaultFileImportActionKey);
    // Setting 0 with copy and link offered gives a copy. Row -1 with On stands for the whole
    // table, the target that validation chose above.
    ASSERT_TRUE(dragAndDrop->acceptDrop(&table, info(op::Copy | op::Link), -1, TableDropOperation::On));
    ASSERT_EQ(CVFileCopyManager::sharedManager().countOfJobs(), 1);
    const auto job = CVFileCopyManager::sharedManager().copyJobs().first();
    // acceptDrop() leaves the copying to a job, so the group is looked at only after that job has
    // finished.
    ASSERT_TRUE(MainThread::waitUntil([&] { return job->isFinished(); }, 20000));
    ASSERT_EQ(group->items().size(), 1);
    CVItem* imported = group->items().first();
    EXPECT_EQ(imported->filename(), QStringLiteral("Minutes.txt"));
    // The item must point to the library's copy and not to the dropped file.
    EXPECT_NE(imported->absoluteFilename(), file);
    EXPECT_TRUE(QFileInfo::exists(file)) << "copied, not moved";
}

TEST_F(ItemsTableDragAndDropTest, TagsALabelAndARatingDroppedOnAnItem)
{
    CVItem* first = itemWithFile(CVDocumentItemType, QStringLiteral("first.txt"));
    CVItem* last = itemWithFile(CVDocumentItemType, QStringLiteral("last.txt"));
    CVTag* red = CVTag::tagWithName(QStringLiteral("red"));
    CVTag* blue = CVTag::tagWithName(QStringLiteral("blue"));
    // One tag is already there, so that dropping it again on this item would change nothing.
    last->addTags({red});
    CVLibrary* library = manager.library();
    CVLabel* label = newLabel(QStringLiteral("Urgent"));
    CVLabel* otherLabel = newLabel(QStringLiteral("Later"));
    // The test takes the group at index 1, so at least two are needed.
    ASSERT_GE(library->ratingGroups().size(), 2);
    CVRatingGroup* rating = library->ratingGroups().at(1);
    CVGroup* untagged = library->untaggedGroup();
    ASSERT_TRUE(untagged);

    // A target of -1 means that the table's drop row is not checked, as for the refused drops.
    struct Case {
        const char* name;
        QList<CVItem*> rows;
        QList<CVGroup*> dragged;
        qsizetype row;
        unsigned expected;
        qsizetype target;
    };
    // One useful group is enough: red alone is refused on the item that has it, but red with a
    // label is taken. Two labels are refused, and the untagged group is put up with beside a label
    // but does nothing alone. Row 7 of a two-row table is moved to the last row, 1.
    const Case cases[] = {
        {"a tag the item has", {first, last}, {red}, 1, op::None, -1},
        {"that tag with a label", {first, last}, {red, label}, 1, op::Copy, 1},
        {"a new tag", {first, last}, {blue}, 0, op::Copy, 0},
        {"below the last row", {first, last}, {blue}, 7, op::Copy, 1},
        {"onto an empty table", {}, {blue}, 0, op::None, -1},
        {"two labels", {first, last}, {label, otherLabel}, 0, op::None, -1},
        {"a label with the untagged group", {first, last}, {label, untagged}, 0, op::Copy, 0},
        {"the untagged group alone", {first, last}, {untagged}, 0, op::None, -1},
        {"a group of another kind", {first, last}, {blue, group}, 0, op::None, -1},
    };
    for (const Case& c : cases) {
        side.rows = c.rows;
        dragGroups(c.dragged);
        // Takes back the previous case's target, which could otherwise pass the check for this
        // one.
        table.setDropRow(-1, TableDropOperation::Above);
        EXPECT_EQ(validate(c.row), c.expected) << c.name;
        if (c.target >= 0) {
            EXPECT_EQ(table.dropRow(), c.target) << c.name;
            EXPECT_EQ(table.dropOperation(), TableDropOperation::On) << c.name;
        }
    }

    // Accepted on the row: every dragged tag, the last label and the last rating.
    side.rows = {first, last};
    // Red is on the item already, so after the drop it must have two tags and not three.
    dragGroups({blue, red, label, rating});
    // Validation comes first because it sets the drop row that acceptDrop() is given below.
    ASSERT_EQ(validate(1), op::Copy);
    ASSERT_TRUE(dragAndDrop->acceptDrop(&table, info(op::Every), table.dropRow(), TableDropOperation::On));
    const QList<CVTag*> tags = last->tags();
    EXPECT_TRUE(tags.contains(red) && tags.contains(blue));
    EXPECT_EQ(tags.size(), 2);
    EXPECT_EQ(last->label(), label);
    EXPECT_EQ(last->rating(), rating->rating());
    // The row above the target keeps out of it.
    EXPECT_TRUE(first->tags().isEmpty());
}

TEST_F(ItemsTableDragAndDropTest, DraggedItemsGoOutWithTheirFilesAndAreCopiedWhereTheyAreDropped)
{
    CVItem* note = itemWithFile(CVNoteItemType, QStringLiteral("Plan.cvnote"), "note");
    CVItem* document = itemWithFile(CVDocumentItemType, QStringLiteral("Paper.pdf"), "paper");
    CVItem* gone = itemWithFile(CVDocumentItemType, QStringLiteral("gone.txt"));
    // Only the file goes; the item stays in the library, so it can be dragged without having a
    // file to give.
    QFile::remove(gone->absoluteFilename());
    Pasteboard& drag = Pasteboard::pasteboardWithName(Pasteboard::DragPboard);

    // No drag while the info panel cannot end its edit, or from the rating of a selected row.
    side.commits = false;
    // A refused drag returns false. Each of the two conditions is tried alone, with the other one
    // put back.
    EXPECT_FALSE(dragAndDrop->writeRowsWithIndexes({note, document}, drag));
    side.commits = true;
    side.onRating = true;
    EXPECT_FALSE(dragAndDrop->writeRowsWithIndexes({note, document}, drag));
    side.onRating = false;

    ASSERT_TRUE(dragAndDrop->writeRowsWithIndexes({note, document, gone}, drag));
    const QStringList types = drag.types();
    for (const QString& type : {CVItem::CVItemsPboardType, PasteboardType::FileNames, CVItem::CVDraggedNoteFilenamesPboardType,
                                PasteboardType::FilesPromise})
        EXPECT_TRUE(types.contains(type)) << type.toStdString();
    // The items type leads the list, so a receiver that takes the first type it knows gets the
    // items before plain files.
    EXPECT_EQ(types.first(), CVItem::CVItemsPboardType);
    // Inside the application all three items travel, also the one without a file.
    EXPECT_EQ(CVItemPasteboard::itemsFromPasteboard(drag, {CVItem::CVItemsPboardType}), (QList<CVItem*>{note, document, gone}));
    EXPECT_EQ(drag.fileNames().size(), 2) << "the missing file is left out";
    // The object provides the promised files itself, so it must remember the dragged items until
    // the drop asks for them.
    EXPECT_EQ(drag.filePromiseProvider(), dragAndDrop.get());
    QPointF offset(10, 10);
    EXPECT_FALSE(dragAndDrop->dragImageForRowsWithIndexes(offset).isNull());

    // Taken up in a folder that already holds a file of that name: copies under free names.
    const QString drop = test::makeTemporaryFolder(QStringLiteral("drop"));
    // Occupies the document's name, so that its copy has to take another one.
    test::writeFile(drop + QStringLiteral("/Paper.pdf"), "already here");
    const QStringList names = dragAndDrop->namesOfPromisedFilesDroppedAtDestination(drop);
    ASSERT_EQ(names.size(), 2);
    // The note leaves the library under another extension: Plan.cvnote is delivered as Plan.rtfd.
    // Names come in the order of the drag, without the item whose file is missing.
    EXPECT_EQ(names.at(0), QStringLiteral("Plan.rtfd"));
    EXPECT_NE(names.at(1), QStringLiteral("Paper.pdf"));
    for (const QString& name : names)
        EXPECT_TRUE(QFileInfo::exists(drop + QLatin1Char('/') + name)) << name.toStdString();
    // The contents show that the new name holds the dragged document and that the file already
    // there was not overwritten.
    EXPECT_EQ(test::readFile(drop + QLatin1Char('/') + names.at(1)), QByteArray("paper"));
    EXPECT_EQ(test::readFile(drop + QStringLiteral("/Paper.pdf")), QByteArray("already here"));
    EXPECT_TRUE(alerts.errors.isEmpty());

    // Dropped on the trash: the items go through the removal decision.
    dragAndDrop->dragOperationDidEnd(op::Copy);
    EXPECT_TRUE(side.removed.isEmpty());
    dragAndDrop->dragOperationDidEnd(op::Delete);
    EXPECT_EQ(side.removed, (QList<CVItem*>{note, document, gone}));
}

TEST_F(ItemsTableDragAndDropTest, APromiseThatCannotBeWrittenSaysSoAndNamesNoFile)
{
    CVItem* document = itemWithFile(CVDocumentItemType, QStringLiteral("Report.txt"), "report");
    Pasteboard& drag = Pasteboard::pasteboardWithName(Pasteboard::DragPboard);
    ASSERT_TRUE(dragAndDrop->writeRowsWithIndexes({document}, drag));
    // The drop folder went away before the files were asked for.
    const QString drop = test::makeTemporaryFolder(QStringLiteral("drop")) + QStringLiteral("/removed");
    // Capturing starts just before the call, so that the log holds what this delivery writes.
    test::StandardErrorCapture log;
    EXPECT_TRUE(dragAndDrop->namesOfPromisedFilesDroppedAtDestination(drop).isEmpty());
    // The user gets one error naming the document, and the returned list is empty so that the
    // receiver does not expect a file.
    ASSERT_EQ(alerts.errors.size(), 1);
    EXPECT_TRUE(alerts.errors.first().description().contains(document->name()));
    EXPECT_TRUE(log.text().contains("Unable to copy")) << log.text().toStdString();
    // The missing folder is not created to make the copy succeed.
    EXPECT_FALSE(QFileInfo::exists(drop));
}

TEST_F(ItemsTableDragAndDropTest, AWebLinkOfferedOnlyAsALinkBecomesASelectedBookmark)
{
    // As a browser drags a link: the address with its title, as a URL and as text.
    pasteboard->declareTypes({PasteboardType::WebUrlsWithTitles, PasteboardType::Url, PasteboardType::String}, nullptr);
    // Two lists side by side: the addresses first, then the titles, matched by position.
    pasteboard->setPropertyList(QVariantList{QVariantList{QStringLiteral("https://example.org/page")},
                                             QVariantList{QStringLiteral("Example")}},
                                PasteboardType::WebUrlsWithTitles);
    pasteboard->setUrl(QUrl(QStringLiteral("https://example.org/page")));
    pasteboard->setString(QStringLiteral("https://example.org/page"), PasteboardType::String);
    UserDefaults::standardUserDefaults().setInteger(1, CVItemsTableDragAndDrop::DefaultWebLinkDragActionKey);
    // With setting 1 a copy wins although a link is offered too. Once the source offers nothing
    // but a link, the answer is a link under the same setting.
    EXPECT_EQ(validate(0, op::Copy | op::Link | op::Generic), op::Copy) << "captured as a web archive";
    EXPECT_EQ(validate(0, op::Link), op::Link);
    // Accepting with only a link in the mask takes the bookmark path, so no web page has to be
    // fetched.
    ASSERT_TRUE(dragAndDrop->acceptDrop(&table, info(op::Link), -1, TableDropOperation::On));
    ASSERT_EQ(side.selected.size(), 1);
    CVItem* bookmark = side.selected.first();
    EXPECT_EQ(bookmark->itemType(), CVBookmarkItemType);
    // The new item must be in the shown group as well as selected, and it must have a file of its
    // own in the library.
    EXPECT_TRUE(group->items().contains(bookmark));
    EXPECT_TRUE(QFileInfo::exists(bookmark->absoluteFilename()));
}
