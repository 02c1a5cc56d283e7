/*
 * Drops files, links and library items on the shelf's group outlines and checks what comes of
 * them. Each test fills the pasteboard, then calls the controller's drop methods directly, as the
 * outline would during a drag. An accepted drop takes one of two paths: the files are imported
 * into the group by jobs that finish while the event loop runs, or, with the options setting on, a
 * request goes to the presenter and the group stays untouched. The settings are read from the user
 * defaults, so they have to be in place before the drop.
 */
#include "exchange/CVImportInfo.h"
#include "model/CVGroupPasteboard.h"
#include "shelf/CVShelfDragGroupsController.h"
#include "shelf/CVShelfImportPresenter.h"
#include "shelf/CVShelfLibraryGroupsController.h"
#include "shelf/CVShelfOutlineView.h"
#include "shelf/CVShelfPboardTypes.h"
#include "tests/shelf/ShelfFixture.h"

#include <QFile>

namespace shelf_test {
namespace {

// The shelf controller as the drop targets see it: it records the requests it is asked to show.
class RecordingImportPresenter : public CVShelfImportPresenter {
public:
    void showImportViewWithImportInfo(const std::shared_ptr<CVImportInfo>& info) override { requests.append(info); }
    // Shared ownership keeps a request readable after acceptDrop has returned.
    QList<std::shared_ptr<CVImportInfo>> requests;
};

// Adds two real files in a folder of their own, so a test can tell an imported copy from its
// original.
class GroupDropsTest : public ShelfFixture {
protected:
    void SetUp() override
    {
        ShelfFixture::SetUp();
        outside = test::makeTemporaryFolder(QStringLiteral("outside"));
        test::writeFile(outside + QStringLiteral("/one.txt"), "one");
        test::writeFile(outside + QStringLiteral("/two.txt"), "two");
    }
    void putFiles(const QStringList& names)
    {
        QStringList paths;
        for (const QString& name : names)
            paths.append(outside + QLatin1Char('/') + name);
        // The type is declared before its data is set, an order the tests below keep as well.
        pasteboard->declareTypes({ PasteboardType::FileNames }, nullptr);
        pasteboard->setFileNames(paths);
    }

    QString outside;
};

TEST_F(GroupDropsTest, AFileDroppedOnAGroupOfTheOutlineIsImportedIntoThatGroup)
{
    CVItemGroup* inbox = makeGroup(QStringLiteral("Inbox"));
    CVShelfLibraryGroupsController controller;
    CVShelfOutlineView* outline = controller.groupsOutline();
    ASSERT_TRUE(outline);
    // The group was made directly in the model, so the outline is reloaded before its row is
    // looked up.
    controller.reload();
    const qsizetype row = outline->rowForItem(fromObject(inbox));
    ASSERT_GE(row, 0) << "the group is listed";

    putFiles({ QStringLiteral("one.txt") });
    // Action 0 is copying, which is why validation must answer Copy and the original must still
    // exist at the end. Action 1, used in the next test, is linking.
    UserDefaults::standardUserDefaults().setInteger(0, CVShelfGroupsController::DefaultFileImportActionKey);
    // By the outline view's convention a child index of -1 means a drop on the item itself, not
    // between its children.
    EXPECT_EQ(controller.validateDrop(outline, info(*pasteboard), fromObject(inbox), -1), unsigned(DragOperation::Copy));
    // Validation also leaves the group as the outline's drop target.
    EXPECT_EQ(outline->dropItem(), fromObject(inbox));
    ASSERT_TRUE(controller.acceptDrop(outline, info(*pasteboard), fromObject(inbox), -1));
    // Both conditions are awaited: the checks below need the item in the group and the copy
    // finished on disk.
    ASSERT_TRUE(test::runUntil([&] { return inbox->items().size() == 1 && CVFileCopyManager::sharedManager().countOfJobs() == 0; }));
    EXPECT_EQ(inbox->items().first()->name(), QStringLiteral("one.txt"));
    EXPECT_TRUE(QFileInfo::exists(inbox->items().first()->absoluteFilename()));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/one.txt"))) << "copied, not moved";
}

TEST_F(GroupDropsTest, WithImportOptionsTheDropBecomesOneRequestForTheShelfToShow)
{
    CVItemGroup* inbox = makeGroup(QStringLiteral("Inbox"));
    // Declared before the controller, which is given its address, so it is destroyed after it.
    RecordingImportPresenter shelf;
    CVShelfDragGroupsController controller;
    controller.setShelfController(&shelf);
    controller.groupsOutline();
    controller.reload();
    UserDefaults::standardUserDefaults().setBool(true, CVShelfGroupsController::CVShelfShowOptionsForImportsKey);
    UserDefaults::standardUserDefaults().setInteger(1, CVShelfGroupsController::DefaultFileImportActionKey);

    putFiles({ QStringLiteral("one.txt"), QStringLiteral("two.txt") });
    ASSERT_TRUE(controller.acceptDrop(controller.groupsOutline(), info(*pasteboard), fromObject(inbox), -1));
    // Two files make a single request, so the user would be asked once for the whole drop.
    ASSERT_EQ(shelf.requests.size(), 1);
    const std::shared_ptr<CVImportInfo>& request = shelf.requests.first();
    EXPECT_EQ(request->importType(), quint64(CVImportInfo::Files));
    EXPECT_EQ(request->targetGroup(), inbox);
    // The request holds full paths in the order of the pasteboard.
    EXPECT_EQ(request->filenames(), (QStringList{ outside + QStringLiteral("/one.txt"), outside + QStringLiteral("/two.txt") }));
    EXPECT_EQ(request->fileImportOperationType(), 1) << "link, as the setting says";
    // Imports finish through the event loop, so it runs for a while here. Without this, an import
    // started too early could go unnoticed by the next check.
    test::runFor(50);
    EXPECT_TRUE(inbox->items().isEmpty()) << "nothing is imported before the options are confirmed";
}

TEST_F(GroupDropsTest, DragsCarryingTheShelfsMarkerAndLibraryItemsAreRefused)
{
    CVItemGroup* inbox = makeGroup(QStringLiteral("Inbox"));
    CVShelfLibraryGroupsController controller;
    CVShelfOutlineView* outline = controller.groupsOutline();
    controller.reload();

    // Files dragged out of the shelf's own list carry its marker beside the file names.
    pasteboard->declareTypes({ CVShelfItemsPboardType, PasteboardType::FileNames }, nullptr);
    // The file name beside the marker is one the first test imports without trouble, so it is the
    // marker that causes the refusal.
    pasteboard->setString(QStringLiteral("1"), CVShelfItemsPboardType);
    pasteboard->setFileNames({ outside + QStringLiteral("/one.txt") });
    EXPECT_EQ(controller.validateDrop(outline, info(*pasteboard), fromObject(inbox), -1), unsigned(DragOperation::None));
    // acceptDrop is called even though validation said None, because it has to refuse such a drop
    // by itself.
    EXPECT_FALSE(controller.acceptDrop(outline, info(*pasteboard), fromObject(inbox), -1));

    // Library items are not imported again.
    CVItem* paper = makeItem(QStringLiteral("Paper.txt"));
    pasteboard->declareTypes({ CVItem::CVItemsPboardType }, nullptr);
    // An item travels as the URI of its object ID, not as a file name or pointer.
    pasteboard->setString(paper->objectID().URIRepresentationString(), CVItem::CVItemsPboardType);
    EXPECT_EQ(controller.validateDrop(outline, info(*pasteboard), fromObject(inbox), -1), unsigned(DragOperation::None));
    EXPECT_FALSE(controller.acceptDrop(outline, info(*pasteboard), fromObject(inbox), -1));
    test::runFor(50);
    EXPECT_TRUE(inbox->items().isEmpty());
    // An empty group alone could mean a copy still under way; no jobs means that none is pending.
    EXPECT_EQ(CVFileCopyManager::sharedManager().countOfJobs(), 0);
}

TEST_F(GroupDropsTest, EmptyDropsAreRefused)
{
    CVItemGroup* inbox = makeGroup(QStringLiteral("Inbox"));
    RecordingImportPresenter shelf;
    CVShelfDragGroupsController controller;
    controller.setShelfController(&shelf);
    CVShelfOutlineView* outline = controller.groupsOutline();
    controller.reload();
    // With the options on, a drop accepted by mistake would reach the presenter as a request, so
    // the one check at the end covers all three cases.
    UserDefaults::standardUserDefaults().setBool(true, CVShelfGroupsController::CVShelfShowOptionsForImportsKey);

    // A web link without an address.
    pasteboard->declareTypes({ PasteboardType::Url }, nullptr);
    // The type is declared but has no text behind it, so looking at the declared types alone is
    // not enough to accept a drop.
    pasteboard->setString(QString(), PasteboardType::Url);
    EXPECT_EQ(controller.validateDrop(outline, info(*pasteboard), fromObject(inbox), -1), unsigned(DragOperation::None));
    EXPECT_FALSE(controller.acceptDrop(outline, info(*pasteboard), fromObject(inbox), -1));

    // A file list naming no file.
    pasteboard->declareTypes({ PasteboardType::FileNames }, nullptr);
    // Here too the type is present and only the empty list tells that there is nothing to import.
    pasteboard->setFileNames({});
    EXPECT_EQ(controller.validateDrop(outline, info(*pasteboard), fromObject(inbox), -1), unsigned(DragOperation::None));
    EXPECT_FALSE(controller.acceptDrop(outline, info(*pasteboard), fromObject(inbox), -1));

    // Nothing on the pasteboard at all.
    pasteboard->declareTypes({}, nullptr);
    EXPECT_EQ(controller.validateDrop(outline, info(*pasteboard), fromObject(inbox), -1), unsigned(DragOperation::None));
    EXPECT_FALSE(controller.acceptDrop(outline, info(*pasteboard), fromObject(inbox), -1));
    EXPECT_TRUE(shelf.requests.isEmpty());
}

} // namespace
} // namespace shelf_test
