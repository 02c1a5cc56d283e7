/*
 * Checks the thumbnails mode of the items pane: its sizes, sort menu, row contents, rating clicks,
 * and which rows ask for thumbnails and keep what they read. ThumbnailsFixture adds a window with
 * a sort header, a table and their controller to the items fixture. showThumbnails() hands the
 * controller the library's items, and preparedCell() fills one shared cell as drawing would. Tests
 * about thumbnails install a RecordingThumbnailSource as the shared source, and have to take it
 * out again before it is destroyed. Work put off by the controller or the source needs the event
 * loop, which runFor() and runUntil() turn.
 */
#include "tests/items/ItemsFixture.h"

#include "items/CVItemThumbnailCell.h"
#include "model/CVItemThumbnailSource.h"
#include "items/CVThumbnailTableColumn.h"
#include "items/CVThumbnailsArrayController.h"
#include "items/CVThumbnailsTableHeaderView.h"
#include "items/CVThumbnailsTableView.h"
#include "model/CVItemFileStatus.h"
#include "platform/binding/UserDefaultsController.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/table/TableColumn.h"
#include "util/UserDefaultsExtensions.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

namespace {

using namespace platform;

// The settings these tests write for this mode. They are cleared before and after each test, so
// none starts with another's sort, size or extra line.
const QStringList ThumbnailsSettings = {
    CVThumbnailsArrayController::CVItemThumbnailsSortDescriptorsKey,
    CVThumbnailsArrayController::ThumbnailsIconSizeKey,
    CVThumbnailsArrayController::ThumbnailsAdditionalInfoKey,
};

void clearThumbnailsSettings()
{
    for (const QString& key : ThumbnailsSettings)
        UserDefaults::standardUserDefaults().removeObjectForKey(key);
}

// Writes the sort as a controller would find it at its start. The ASSERT leaves only this helper,
// which is why it returns void; the calling test goes on.
void storeSort(const QList<SortDescriptor>& descriptors)
{
    QVariantList archived;
    for (const SortDescriptor& descriptor : descriptors)
        archived.append(QVariant::fromValue(descriptor));
    ASSERT_TRUE(HSExtensions::archiveObject(UserDefaults::standardUserDefaults(), QVariant(archived),
                                            CVThumbnailsArrayController::CVItemThumbnailsSortDescriptorsKey));
}

// The items pane's fixture with a thumbnails table under its sort header beside the list.
class ThumbnailsFixture : public ItemsFixture {
protected:
    void SetUp() override
    {
        // Comes before the controller is made, since that reads its stored sort while it is being
        // set up.
        clearThumbnailsSettings();
        ItemsFixture::SetUp();
        // The items a new library starts with are left out of the names compared.
        for (const QVariant& object : CVItemsArrayController::itemsOfGroups({ library->libraryGroup() }))
            startingItems.append(dynamic_cast<CVItem*>(toObject(object)));
        // The window comes first because makeThumbnails() puts the header and the table into its
        // content view.
        thumbnailsWindow = std::make_unique<Window>(QRectF(0, 0, 360, 420));
        makeThumbnails();
        thumbnailsWindow->show();
    }
    // Takes things down against the order of their making: the controller, then the window with
    // its views, then the library and pane of the base fixture that the controller was using.
    void TearDown() override
    {
        thumbnails.reset();
        thumbnailsWindow.reset();
        ItemsFixture::TearDown();
        clearThumbnailsSettings();
    }
    // Works as a restart of the mode: the old controller and views go, and a new set reads
    // whatever the settings hold. The items do not come back by themselves; a test that needs them
    // calls showThumbnails() again.
    void makeThumbnails()
    {
        // The controller goes before its views, so it never holds deleted ones here. On the first
        // call all three are null, and deleting null does nothing.
        thumbnails.reset();
        delete header;
        delete thumbnailsTable;
        header = new CVThumbnailsTableHeaderView(QRectF(0, 0, 360, 22), thumbnailsWindow->contentView());
        header->setGeometry(0, 0, 360, 22);
        thumbnailsTable = new CVThumbnailsTableView(thumbnailsWindow->contentView());
        // The table begins below the header of 22, and 22 + 398 fills the window's height of 420.
        thumbnailsTable->setGeometry(0, 22, 360, 398);
        thumbnails = std::make_unique<CVThumbnailsArrayController>();
        // The pane is set before awakeFromNib(), so the controller already has it when it is
        // connected to its views.
        thumbnails->setItemsPane(&pane);
        thumbnails->awakeFromNib(thumbnailsTable, header);
    }
    void showThumbnails()
    {
        // The pane and the controller are given the same groups, so what the pane reports agrees
        // with the rows shown.
        pane.groups = { library->libraryGroup() };
        thumbnails->setContent(QVariant(CVItemsArrayController::itemsOfGroups(pane.groups)));
    }
    // Gives the names in the order of the rows, without the library's starting items, so a test
    // can compare against just the files it made.
    QStringList thumbnailNames() const
    {
        QStringList names;
        for (const QVariant& object : thumbnails->arrangedObjects()) {
            auto* item = dynamic_cast<CVItem*>(toObject(object));
            if (!startingItems.contains(item))
                names.append(item->name());
        }
        return names;
    }
    // The row's cell as it is filled before drawing.
    CVItemThumbnailCell& preparedCell(CVItem* item)
    {
        // The item must be among the shown ones; otherwise indexOf() gives -1 and there is no such
        // row.
        const qsizetype row = thumbnails->arrangedObjects().indexOf(fromObject(item));
        TableColumn* column = thumbnailsTable->tableColumnWithIdentifier(CVThumbnailTableColumn::CVThumbnailColumnIdentifier);
        thumbnails->willDisplayDataCell(thumbnailsTable, &cell, column, row);
        // This is the same cell on every call: the next call overwrites what an earlier reference
        // shows.
        return cell;
    }
    MenuItem* menuItem(const QString& title)
    {
        // Asks the header for its menu each time, so the check marks are those of the present
        // sort.
        Menu* menu = header->sortMenu();
        return menu->itemWithTitle(title);
    }

    std::unique_ptr<Window> thumbnailsWindow;
    // The header and the table belong to the window's content view; these are plain pointers that
    // dangle once the window is gone.
    CVThumbnailsTableHeaderView* header = nullptr;
    CVThumbnailsTableView* thumbnailsTable = nullptr;
    std::unique_ptr<CVThumbnailsArrayController> thumbnails;
    // Kept through a whole test on purpose: values left from one row must not show up in the next.
    CVItemThumbnailCell cell;
    QList<CVItem*> startingItems;
};

} // namespace

// The row is 2 higher than the thumbnail, so a row of 66 means size 64. The change is the
// magnification times 96 (the range 128 - 32), rounded away from zero and added to the row height,
// not to the size. That is why the slightest pinch out already gives two more, while pinching in
// needs a change beyond -2 to count.
TEST(ThumbnailsGeometry, PinchStepsTheSizeInEvenStepsWithinLimits)
{
    struct Case {
        double rowHeight;
        double magnification;
        int expected;
    };
    const QList<Case> cases = {
        { 130, 0.2, 128 },  // already the largest
        { 34, -0.2, 32 },   // already the smallest
        { 66, 0.005, 66 },  // d = 0.48, up to 1: 67 lowered to even, two more than the size 64
        { 66, -0.02, 64 },  // d = -1.92, down to -2: the size stays
        { 66, -0.03, 62 },  // d = -2.88, down to -3: 63 lowered to even
        { 50.9, 0.1, 60 },  // the height truncated: 50 + ceil(9.6)
    };
    // The case of 130 by 0.2 gives 130 + 20 = 150, held to 128; 34 by -0.2 gives 34 - 20 = 14,
    // held to 32.
    for (const Case& c : cases) {
        const int size = CVThumbnailsArrayController::iconSizeForMagnification(c.rowHeight, c.magnification);
        EXPECT_EQ(size, c.expected) << c.rowHeight << " by " << c.magnification;
        EXPECT_EQ(size % 2, 0);
    }
}

TEST_F(ThumbnailsFixture, SortMenuOffersTheKeysAndBothDirectionsAndItsChoiceIsStoredAndApplied)
{
    // The files are made out of order, so a list that was not sorted at all would not match the
    // names expected below.
    makeItem(QStringLiteral("b.txt"));
    makeItem(QStringLiteral("a.jpg"));
    makeItem(QStringLiteral("c.pdf"));
    showThumbnails();
    EXPECT_EQ(thumbnails->sortDescriptors(), CVItemsArrayController::defaultSortDescriptors()) << "nothing stored: names";
    EXPECT_EQ(header->titleString(), QStringLiteral("Name"));

    Menu* menu = header->sortMenu();
    EXPECT_EQ(menu->title(), QStringLiteral("Sort"));
    QStringList titles;
    // Separators go in as "-", which lets one comparison check the items, their order and the
    // place of the dividing line.
    for (MenuItem* item : menu->items())
        titles.append(item->isSeparatorItem() ? QStringLiteral("-") : item->title());
    EXPECT_EQ(titles, (QStringList { "Name", "Kind", "Date Created", "Date Modified", "Date Added", "Rating", "Label", "Size",
                                     "-", "Ascending", "Descending" }));
    // One key and one direction carry the mark together; a state of 1 is marked and 0 is not.
    EXPECT_EQ(menu->itemWithTitle(QStringLiteral("Name"))->state(), 1);
    EXPECT_EQ(menu->itemWithTitle(QStringLiteral("Kind"))->state(), 0);
    EXPECT_EQ(menu->itemWithTitle(QStringLiteral("Ascending"))->state(), 1);

    // Descending keeps the key and reverses the file manager's order of names.
    ASSERT_TRUE(menuItem(QStringLiteral("Descending"))->performAction());
    // Only the direction flips. The comparison by file name stays, since a plain text comparison
    // could order the names differently.
    EXPECT_EQ(thumbnails->sortDescriptors(),
              QList<SortDescriptor> { SortDescriptor(QStringLiteral("name"), false, QStringLiteral("filenameCompare:")) });
    EXPECT_EQ(thumbnailNames(), (QStringList { "c.pdf", "b.txt", "a.jpg" }));
    EXPECT_EQ(header->sortMenu()->itemWithTitle(QStringLiteral("Descending"))->state(), 1);

    // A key always sorts ascending; the header names it, the setting keeps it.
    ASSERT_TRUE(menuItem(QStringLiteral("Kind"))->performAction());
    // Descending was chosen just before, so this also shows that picking a key resets the
    // direction.
    EXPECT_EQ(thumbnails->sortDescriptors(),
              QList<SortDescriptor> { SortDescriptor(QStringLiteral("kind"), true, QStringLiteral("caseInsensitiveCompare:")) });
    EXPECT_EQ(header->titleString(), QStringLiteral("Kind"));
    EXPECT_EQ(CVThumbnailsArrayController::storedSortDescriptors(), thumbnails->sortDescriptors());
    // value(0) gives a default descriptor for an empty list, so the check also holds when the list
    // has stored nothing.
    EXPECT_NE(CVListArrayController::storedSortDescriptors().value(0).key(), QStringLiteral("kind")) << "the list keeps its own sort";

    // A new controller opens with the stored sort, and its header shows it.
    makeThumbnails();
    // No items are needed for this: the sort is taken from the settings while the controller
    // connects to its views.
    EXPECT_EQ(thumbnails->sortDescriptors().value(0).key(), QStringLiteral("kind"));
    EXPECT_EQ(header->sortDescriptors().value(0).key(), QStringLiteral("kind"));
}

// Runs each stored form through a whole restart, and expects the controller, the header and the
// setting itself to agree afterwards.
TEST_F(ThumbnailsFixture, StoredSortIsReadByItsFirstKeyWithTheOlderDateKeyRenamed)
{
    struct Case {
        QList<SortDescriptor> stored;
        QList<SortDescriptor> expected;
    };
    const QList<Case> cases = {
        { { SortDescriptor(QStringLiteral("dateImported"), false, QStringLiteral("compare:")) },
          { SortDescriptor(QStringLiteral("dateAdded"), false, QStringLiteral("compare:")) } },
        { { SortDescriptor(QStringLiteral("rating"), true, QStringLiteral("compare:")), SortDescriptor(QStringLiteral("name")) },
          { SortDescriptor(QStringLiteral("rating"), true, QStringLiteral("compare:")) } },
        { {}, CVItemsArrayController::defaultSortDescriptors() },
    };
    for (const Case& c : cases) {
        // Has to come before makeThumbnails(), because a controller already running does not show
        // how a stored sort is read at the start.
        storeSort(c.stored);
        makeThumbnails();
        EXPECT_EQ(thumbnails->sortDescriptors(), c.expected);
        EXPECT_EQ(header->sortDescriptors(), c.expected);
        // Setting up writes the result back: dateImported becomes dateAdded in the setting too,
        // and an empty archive is replaced by the default sort.
        EXPECT_EQ(CVThumbnailsArrayController::storedSortDescriptors(), c.expected) << "stored again as read";
    }
}

TEST_F(ThumbnailsFixture, ExtraLineShowsTheSettingsChoiceOrWhatTheListIsSortedBy)
{
    CVItem* item = makeItem(QStringLiteral("Report.txt"));
    CVItem* plain = makeItem(QStringLiteral("Plain.txt"));
    item->setLabel(makeLabel(QStringLiteral("Urgent"), QColor(220, 40, 40)));
    item->setRating(3);
    // The line break and the tab are there to be flattened: each becomes one space in the row's
    // single line, giving "First line second part".
    item->setComments(QStringLiteral("First line\nsecond\tpart"));
    CVTag* tag = CVTag::tagWithName(QStringLiteral("Work"), context());
    tag->addItemsObject(item);
    // The label and the tag must be settled in the context before the rows are filled.
    context()->processPendingChanges();
    showThumbnails();

    struct Case {
        int setting;
        const char* sortKey;
        CVItem* item;
        int type;
        QString value;
        QString placeholder;
    };
    const QString kind = item->kind();
    // With setting 0 the sort key decides: label.name shows the label, rating the dots, and name
    // the kind. Any other setting tried here wins over the sort, as in the case of 2 with rating,
    // which still shows the kind. An item without a label, tags or comments gives an empty value
    // and leaves the text to the placeholder.
    const QList<Case> cases = {
        { 0, "name", item, CVItemThumbnailCell::KindInfo, kind, "" },
        { 0, "label.name", item, CVItemThumbnailCell::LabelInfo, "Urgent", "No Label" },
        { 0, "label.name", plain, CVItemThumbnailCell::LabelInfo, "", "No Label" },
        { 0, "rating", item, CVItemThumbnailCell::RatingInfo, "", "" },
        { 2, "rating", item, CVItemThumbnailCell::KindInfo, kind, "" },
        { 3, "name", item, CVItemThumbnailCell::LabelInfo, "Urgent", "No Label" },
        { 5, "name", item, CVItemThumbnailCell::TagsInfo, "Work", "No Tags" },
        { 5, "name", plain, CVItemThumbnailCell::TagsInfo, "", "No Tags" },
        { 6, "name", item, CVItemThumbnailCell::CommentsInfo, "First line second part", "No Comments" },
        { 6, "name", plain, CVItemThumbnailCell::CommentsInfo, "", "No Comments" },
    };
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    for (const Case& c : cases) {
        // Set anew for each case; the row must take the choice from the settings when it is
        // filled, since nothing else tells it.
        defaults.setInteger(c.setting, CVThumbnailsArrayController::ThumbnailsAdditionalInfoKey);
        thumbnails->setSortDescriptors({ SortDescriptor(QString::fromLatin1(c.sortKey)) });
        // A cell left with another row's text shows this row's.
        cell.setAdditionalInfoValue(QStringLiteral("stale"));
        CVItemThumbnailCell& prepared = preparedCell(c.item);
        // Names the case in the message, because all cases share the same checks.
        const std::string what = std::to_string(c.setting) + " by " + c.sortKey + " for " + c.item->name().toStdString();
        EXPECT_EQ(prepared.additionalInfoType(), c.type) << what;
        EXPECT_EQ(prepared.additionalInfoPlaceholder(), c.placeholder) << what;
        // Rating rows draw dots and no text, so the number is compared and the value left out.
        if (c.type == CVItemThumbnailCell::RatingInfo) {
            EXPECT_EQ(prepared.rating(), 3) << what;
        } else {
            EXPECT_EQ(prepared.additionalInfoValue(), c.value) << what;
        }
    }
}

// The date on a row is the one the list is sorted by, when the sort is by creation or by adding;
// for the other keys tried here it is the date modified.
TEST_F(ThumbnailsFixture, RowsShowTheDateTheListIsSortedByAndTheItemsOwnMarks)
{
    CVItem* item = makeItem(QStringLiteral("Dated.txt"), "twelve bytes");
    const QDateTime created(QDate(2020, 3, 4), QTime(5, 6));
    item->setDateCreated(created);
    item->setLabel(makeLabel(QStringLiteral("Green"), QColor(0, 200, 0)));
    context()->processPendingChanges();
    showThumbnails();

    // Built after the label is set and the rows are shown, so the item's own dates are already
    // final when they are copied.
    const std::pair<const char*, QDateTime> cases[] = {
        { "dateCreated", created }, { "dateAdded", item->dateAdded() }, { "name", item->dateModified() }, { "size", item->dateModified() },
    };
    for (const auto& [key, date] : cases) {
        thumbnails->setSortDescriptors({ SortDescriptor(QString::fromLatin1(key)) });
        EXPECT_EQ(preparedCell(item).displayDate(), date) << key;
    }
    // The shared cell still holds the row as filled for the last case, so the remaining marks are
    // read from it without filling it again.
    EXPECT_EQ(cell.fileSize(), item->size());
    EXPECT_EQ(cell.labelColor(), QColor(0, 200, 0));
    EXPECT_FALSE(cell.isLocked());
    EXPECT_EQ(cell.font(), TextAttributes::systemFont(12));
}

// The size is stored and the height follows: size + 2 gives 82 for 80. A pinch works back from the
// height to a new size.
TEST_F(ThumbnailsFixture, RowHeightFollowsTheThumbnailSizeAndAPinchStoresIt)
{
    EXPECT_EQ(thumbnailsTable->rowHeight(), CVThumbnailsArrayController::DefaultIconSize + 2) << "no size stored yet";
    UserDefaultsController::sharedUserDefaultsController().values()->setValueForKey(80, CVThumbnailsArrayController::ThumbnailsIconSizeKey);
    EXPECT_EQ(thumbnailsTable->rowHeight(), 82);
    EXPECT_EQ(thumbnailsTable->labelCornerRadius(), 5.0);

    Event pinch = Event::mouseEvent(Event::Type::Magnify, {}, 0, 0, nullptr);
    pinch.setMagnification(0.005);
    thumbnailsTable->magnifyWithEvent(pinch);
    // 82 + 1 = 83, lowered to 82: the row's height becomes the new size, and the row itself grows
    // to 84.
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(CVThumbnailsArrayController::ThumbnailsIconSizeKey), 82);
    EXPECT_EQ(thumbnailsTable->rowHeight(), 84);
    // An integer never stored reads as 0, so the pinch has not touched the list's key.
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(CVListArrayController::ListIconSizeKey), 0)
        << "the list's size is its own";
}

// Follows a click from the pointer through the table's cell to the item, then asks where a drag
// would rate and where it would move items.
TEST_F(ThumbnailsFixture, RatingSetOverASelectedRowsDotsReachesTheItem)
{
    CVItem* first = makeItem(QStringLiteral("a.txt"));
    CVItem* second = makeItem(QStringLiteral("b.txt"));
    showThumbnails();
    // The dots exist only while the extra line shows the rating, so this setting comes before any
    // frame is asked for.
    UserDefaults::standardUserDefaults().setInteger(CVItemThumbnailCell::RatingInfo,
                                                    CVThumbnailsArrayController::ThumbnailsAdditionalInfoKey);
    thumbnails->setSelectionIndexes({ 1 });
    TableColumn* column = thumbnailsTable->tableColumnWithIdentifier(CVThumbnailTableColumn::CVThumbnailColumnIdentifier);
    // Row 1 is b.txt under the default sort by name, and it is the selected one. Only there may
    // the cell follow the mouse.
    EXPECT_TRUE(thumbnails->shouldTrackCell(thumbnailsTable, &cell, column, 1));
    EXPECT_FALSE(thumbnails->shouldTrackCell(thumbnailsTable, &cell, column, 0)) << "a first click only selects";

    // A click on the fourth dot of the selected row, through the table's own cell.
    auto* rowCell = dynamic_cast<CVItemThumbnailCell*>(column->dataCell());
    ASSERT_TRUE(rowCell);
    // The table's own cell has to be filled for row 1 before it is tracked, so that it shows the
    // rating of that row.
    thumbnails->willDisplayDataCell(thumbnailsTable, rowCell, column, 1);
    View* view = thumbnailsTable->cellControlView();
    const QRectF frame = thumbnailsTable->frameOfCell(0, 1);
    const QRectF dots = rowCell->ratingIndicatorFrameForCellFrame(frame, view);
    // The frame is split into five equal dots; 3.5 dot widths from the left is the middle of the
    // fourth, hence the rating of 4.
    const QPointF point(dots.x() + dots.width() / 5 * 3.5, dots.center().y());
    // Events carry window coordinates, so the point in the view is converted each time one is
    // made.
    const auto mouse = [&](Event::Type type) {
        return Event::mouseEvent(type, view->convertPointToView(point, nullptr), 0, Event::currentTimestamp(),
                                 thumbnailsWindow.get());
    };
    // Queued before tracking starts: trackMouse() follows the button until it is let go, and with
    // no release waiting it would not come back.
    Application::sharedApplication().postEvent(mouse(Event::Type::LeftMouseUp), false);
    rowCell->trackMouse(mouse(Event::Type::LeftMouseDown), frame, view, true);
    EXPECT_EQ(second->rating(), 4);
    // Guards against the rating landing on the wrong row.
    EXPECT_EQ(first->rating(), 0);

    // A drag from those dots sets the rating and moves no items; from the name, or from an unselected
    // row's dots, it drags the items.
    EXPECT_TRUE(thumbnailsTable->isRatingOfSelectedRowAtPoint(point));
    EXPECT_FALSE(thumbnailsTable->isRatingOfSelectedRowAtPoint(rowCell->textFrameForCellFrame(frame, view).center()));
    const QRectF firstFrame = thumbnailsTable->frameOfCell(0, 0);
    EXPECT_FALSE(thumbnailsTable->isRatingOfSelectedRowAtPoint(rowCell->ratingIndicatorFrameForCellFrame(firstFrame, view).center()));
    UserDefaults::standardUserDefaults().setInteger(CVItemThumbnailCell::KindInfo, CVThumbnailsArrayController::ThumbnailsAdditionalInfoKey);
    // Same point, same selection: only the extra line has changed, so the answer depends on what
    // the row shows and not just on where it is.
    EXPECT_FALSE(thumbnailsTable->isRatingOfSelectedRowAtPoint(point)) << "the row shows no dots";
}

// The delay keeps a row from jumping away under the pointer while it is being rated: the item
// changes at once, its place in the list later.
TEST_F(ThumbnailsFixture, SortedByRatingARatingChangeMovesTheRowASecondLater)
{
    CVItem* a = makeItem(QStringLiteral("a.txt"));
    CVItem* b = makeItem(QStringLiteral("b.txt"));
    a->setRating(1);
    b->setRating(2);
    showThumbnails();
    thumbnails->setSortDescriptors({ SortDescriptor(QStringLiteral("rating"), false) });
    EXPECT_EQ(thumbnailNames(), (QStringList { "b.txt", "a.txt" }));
    // Reports a rating of 5 for row 1, which is a.txt while b.txt leads with 2 against 1.
    thumbnails->thumbnailCellDidChangeRating(&cell, 5, 1);
    EXPECT_EQ(a->rating(), 5);
    EXPECT_EQ(thumbnailNames(), (QStringList { "b.txt", "a.txt" })) << "not at once";
    // The new order is already waiting on a timer; without one the wait below could only run out.
    EXPECT_GT(thumbnails->pendingTimerCount(), 0);
    // The limit is far above the delay, so a slow machine does not fail the test; it ends as soon
    // as the order is right.
    EXPECT_TRUE(test::runUntil([&] { return thumbnailNames() == QStringList { "a.txt", "b.txt" }; }, 30000));
}

// A thumbnail cache that answers at once with a picture of the item's file and keeps what it was asked.
class RecordingThumbnailSource : public CVItemThumbnailSource {
public:
    QImage cachedIconImageForItem(CVItem* item) override
    {
        // Counted so a test can tell a row drawn from kept values from one that read its icon
        // again.
        ++reads;
        return m_made.value(item);
    }
    bool hasCachedIconForItem(CVItem* item) override { return m_made.contains(item); }
    void generateNewThumbnailForItem(CVItem* item) override
    {
        // Noted before the file is looked at, so a request counts even when the file is no
        // picture.
        asked.insert(item);
        QImage image(item->absoluteFilename());
        // A file that is no picture gets no thumbnail and no announcement; the item simply stays
        // without one.
        if (image.isNull())
            return;
        // The image is stored now but announced later, so for a while it exists without the row
        // having been told.
        m_made.insert(item, image.scaled(64, 64, Qt::KeepAspectRatio));
        // Announced later, on the main thread, as the library's cache announces what its workers made.
        MainThread::performLater([alive = std::weak_ptr<bool>(m_alive), this, item] {
            // Not after the test that made it has ended.
            if (alive.expired())
                return;
            // Recorded before the notification goes out, so it already holds when observers run.
            announced.insert(item);
            NotificationCenter::defaultCenter().postNotificationName(CVItem::CVItemIconDidChangeNotification, item);
        });
    }
    void withdrawThumbnailRequestForItem(CVItem* item) override
    {
        withdrawn.insert(item);
        // Clears the mark on the item, so a withdrawn request no longer counts as an attempt made.
        item->setAttemptedToGenerateThumbnail(false);
    }
    QSet<CVItem*> asked;
    QSet<CVItem*> withdrawn;
    QSet<CVItem*> announced;
    int reads = 0;

private:
    // Keyed by item pointers it does not own, so the source must not be used after the library is
    // gone.
    QHash<CVItem*, QImage> m_made;
    // Destroyed along with the source. Announcements still queued hold only a weak pointer to it,
    // find it expired and return before touching this.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The same cases as for the rendering class: both functions have to agree on the order, visible
// rows from top to bottom and then the margin outward, below before above.
TEST(ThumbnailRowsTest, RowsAskedForAreTheVisibleOnesThenTheMarginNearestFirst)
{
    using Rows = QList<qsizetype>;
    struct Case {
        qsizetype first, last, count, margin;
        Rows expected;
    };
    const Case cases[] = {
        {10, 12, 100, 2, Rows{10, 11, 12, 13, 9, 14, 8}},
        {0, 2, 100, 2, Rows{0, 1, 2, 3, 4}},           // nothing above the first row
        {97, 99, 100, 2, Rows{97, 98, 99, 96, 95}},    // nothing below the last
        {0, 50, 3, 10, Rows{0, 1, 2}},                 // a short list: every row once
        {0, 0, 0, 10, Rows{}},
    };
    for (const Case& each : cases)
        EXPECT_EQ(CVThumbnailsArrayController::rowsToRequest(each.first, each.last, each.count, each.margin), each.expected)
            << each.first << "-" << each.last << " of " << each.count;
}

TEST_F(ThumbnailsFixture, OnlyTheRowsOnScreenAndAMarginAskForThumbnails)
{
    RecordingThumbnailSource source;
    // Installed before the items are shown, so that requests made by the first drawing are
    // recorded as well.
    CVItemThumbnailSource::setShared(&source);
    // Thumbnails are asked for only with this setting on. It is not among the keys the fixture
    // clears, so the test removes it at its end.
    UserDefaults::standardUserDefaults().setBool(true, CVItem::GenerateItemThumbnailsKey);
    // Pictures, so a row with its thumbnail shows the file's own pixels.
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(QColor(30, 160, 90));
    QList<CVItem*> items;
    for (int i = 0; i < 120; ++i) {
        // The number is padded to three digits, so sorting by name keeps the order of making:
        // without it "Picture 10" could come before "Picture 2".
        items.append(makeItem(QStringLiteral("Picture %1.png").arg(i, 3, 10, QLatin1Char('0')), QByteArray()));
        picture.save(items.last()->absoluteFilename());
    }
    showThumbnails();
    // Lets the table lay out and draw its rows, since the rows in reach depend on its size and
    // scroll position.
    test::runFor(30);
    // Called directly so the test does not depend on when the controller would get to it by
    // itself.
    thumbnails->requestVisibleThumbnails();

    // Goes from the row to its item by way of the arranged objects, so it holds whatever the sort
    // puts in that row.
    const auto asked = [&](qsizetype row) {
        return source.asked.contains(dynamic_cast<CVItem*>(toObject(thumbnails->arrangedObjects().value(row))));
    };
    const QList<qsizetype> reach = CVThumbnailsArrayController::rowsToRequest(thumbnailsTable);
    // An empty reach would make the comparison below pass for a table that asked for nothing.
    ASSERT_FALSE(reach.isEmpty());
    EXPECT_LT(reach.size(), 40) << "the rows on screen and a margin, not the whole list";
    // Checks both directions for the first 120 rows: those in reach have asked, and the others
    // have not.
    for (qsizetype row = 0; row < 120; ++row)
        EXPECT_EQ(asked(row), reach.contains(row)) << row;

    // Once its thumbnail is announced, the row shows it rather than the file's icon.
    ASSERT_TRUE(test::runUntil([&] { return source.announced.contains(items.first()); }));
    CVItemThumbnailCell& prepared = preparedCell(items.first());
    const QImage shown = prepared.image().bitmap();
    ASSERT_FALSE(shown.isNull());
    // The picture has a single colour, so the centre shows it exactly after scaling; a file icon
    // would hardly match it.
    EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)), QColor(30, 160, 90));

    // Scrolled to the end, the rows there ask; the first rows withdraw what they still wait for.
    thumbnailsTable->scrollRowToVisible(119);
    test::runFor(30);
    thumbnails->requestVisibleThumbnails();
    EXPECT_TRUE(asked(119));
    EXPECT_TRUE(asked(110));
    // Row 60 was jumped over and never shown, so it must not have asked on the way.
    EXPECT_FALSE(asked(60));
    EXPECT_TRUE(source.withdrawn.contains(items.first()));
    // The last item is in reach now, so its request has to stand while the first one's is
    // withdrawn.
    EXPECT_FALSE(source.withdrawn.contains(items.last()));
    EXPECT_EQ(thumbnails->keptRowValues(items.first()), nullptr) << "a row out of reach keeps nothing";
    EXPECT_NE(thumbnails->keptRowValues(items.last()), nullptr);
    // The source is a local of this test; left installed, it would be used after its end.
    CVItemThumbnailSource::setShared(nullptr);
    UserDefaults::standardUserDefaults().removeObjectForKey(CVItem::GenerateItemThumbnailsKey);
}

// Draws the thumbnails table with a dozen items under its header and keeps the picture beside the test
// program (rendered/thumbnails-mode.png) to be looked at; the check only makes sure rows were drawn.
TEST_F(ThumbnailsFixture, RendersTheThumbnailsTable)
{
    const QString folder = manager.libraryFolderPathForType(2);
    QDir().mkpath(folder);
    const QList<QColor> colours = { QColor(90, 150, 230), QColor(240, 170, 60), QColor(70, 170, 90), QColor(200, 80, 120) };
    CVLabel* orange = makeLabel(QStringLiteral("Orange"), QColor(247, 160, 60));
    const QStringList names = { "Harbour at dusk.png", "Quarterly report with a long name that wraps.pdf", "Notes.txt",
                                "Garden.png", "Invoice 2024-05.pdf", "Recipe.txt", "Mountains.png", "Letter.rtf",
                                "Budget.csv", "Beach.png", "Minutes.txt", "Sketch.png" };
    QList<CVItem*> items;
    // The index spreads the marks: ratings run from 0 to 5 twice, and items 1, 4, 7 and 10 get the
    // orange label, so the picture shows many combinations.
    for (int i = 0; i < names.size(); ++i) {
        CVItem* item = makeItem(names[i], "Some text of the item");
        if (names[i].endsWith(QLatin1String(".png"))) {
            // A new QImage holds undefined pixels; the gradient is painted over all of it before
            // anything else.
            QImage photo(320, 200, QImage::Format_RGB32);
            QPainter painter(&photo);
            QLinearGradient sky(0, 0, 0, 200);
            sky.setColorAt(0, colours[i % colours.size()]);
            sky.setColorAt(1, QColor(250, 230, 200));
            painter.fillRect(photo.rect(), sky);
            painter.setBrush(QColor(40, 110, 50));
            painter.drawEllipse(QRectF(-60, 130, 440, 160));
            painter.end();
            // Replaces the text that makeItem() wrote, so the file holds a real picture the source
            // can load.
            photo.save(item->absoluteFilename(), "PNG");
        }
        item->setRating(i % 6);
        if (i % 3 == 1)
            item->setLabel(orange);
        items.append(item);
    }
    context()->processPendingChanges();
    // With setting 0 the extra line follows the sort, so sorting by rating below also brings up
    // the dots.
    UserDefaults::standardUserDefaults().setInteger(0, CVThumbnailsArrayController::ThumbnailsAdditionalInfoKey);
    UserDefaultsController::sharedUserDefaultsController().values()->setValueForKey(true, CVListArrayController::ShowLabelColorsKey);
    RecordingThumbnailSource source;
    CVItemThumbnailSource::setShared(&source);
    UserDefaults::standardUserDefaults().setBool(true, CVItem::GenerateItemThumbnailsKey);
    showThumbnails();
    // Goes through the menu and not the controller, so the header names the key in the picture as
    // well.
    ASSERT_TRUE(menuItem(QStringLiteral("Rating"))->performAction());
    thumbnails->selectItem(items[1]);
    test::runFor(30);
    // The run before lets the rows be laid out; the run after delivers the announcements, so the
    // rows are drawn with their thumbnails.
    thumbnails->requestVisibleThumbnails();
    test::runFor(30);

    QWidget* content = thumbnailsWindow->contentView();
    const QImage image = content->grab().toImage();
    const QString rendered = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
    QDir().mkpath(rendered);
    image.save(rendered + QStringLiteral("/thumbnails-mode.png"));
    int coloured = 0;
    // Samples every third pixel from below the header, over the left 70 pixels where the
    // thumbnails stand. Greys and white have little saturation, so paper icons and the background
    // hardly count.
    for (int y = 30; y < image.height(); y += 3)
        for (int x = 0; x < 70; x += 3)
            if (QColor(image.pixel(x, y)).saturation() > 60)
                ++coloured;
    EXPECT_GT(coloured, 100) << "thumbnails drawn at the rows' left";
    CVItemThumbnailSource::setShared(nullptr);
    UserDefaults::standardUserDefaults().removeObjectForKey(CVItem::GenerateItemThumbnailsKey);
}

TEST_F(ThumbnailsFixture, AControllerOutlivesTheWindowOfItsTableAndHeader)
{
    makeItem(QStringLiteral("a.txt"));
    showThumbnails();
    thumbnails->requestVisibleThumbnails();
    // Deletes the header and the table along with the window. The fixture's plain pointers to them
    // must not be used after this line.
    thumbnailsWindow.reset();
    // The controller has to notice the end of its views and answer null rather than keep their old
    // addresses.
    EXPECT_EQ(thumbnails->headerView(), nullptr);
    EXPECT_EQ(thumbnails->headerDragView(), nullptr);
    // The controller's own end is part of the test: it must not reach for the deleted table or
    // header.
    thumbnails.reset();
}

// A row's values are read once and kept for its later drawings; each kind of change to its item (or to
// what the row shows of it) is seen at the row's next drawing.
TEST_F(ThumbnailsFixture, AKeptRowShowsItsItemsChangesAndReadsNothingAgainOtherwise)
{
    RecordingThumbnailSource source;
    CVItemThumbnailSource::setShared(&source);
    UserDefaults::standardUserDefaults().setBool(true, CVItem::GenerateItemThumbnailsKey);
    CVItem* item = makeItem(QStringLiteral("Kept.txt"), "twelve bytes");
    CVLabel* green = makeLabel(QStringLiteral("Green"), QColor(0, 200, 0));
    CVLabel* red = makeLabel(QStringLiteral("Red"), QColor(200, 0, 0));
    item->setLabel(green);
    context()->processPendingChanges();
    showThumbnails();
    // Sorting by name makes the row show the date modified, which one of the cases below changes.
    thumbnails->setSortDescriptors({ SortDescriptor(QStringLiteral("name")) });

    preparedCell(item);
    ASSERT_NE(thumbnails->keptRowValues(item), nullptr);
    // The count to compare with, taken after the first filling has read the icon.
    const int reads = source.reads;
    EXPECT_GT(reads, 0);
    preparedCell(item);
    preparedCell(item);
    EXPECT_EQ(source.reads, reads) << "a kept row draws again without asking for its icon";

    item->updateIconImage();
    preparedCell(item);
    EXPECT_GT(source.reads, reads) << "an icon change reads the icon again";

    const QDateTime modified(QDate(2021, 6, 7), QTime(8, 9));
    // Each case makes one change and then tells from the next filling whether the row shows it.
    struct Case {
        const char* change;
        std::function<void()> make;
        std::function<bool(const CVItemThumbnailCell&)> shown;
    };
    // The cases run in order on one item and build on each other: the colour change works on the
    // red label that the first case has set. Only the last settles the context itself, because
    // that change is announced in no other way.
    const QList<Case> cases = {
        { "label set", [&] { item->setLabel(red); }, [](const CVItemThumbnailCell& c) { return c.labelColor() == QColor(200, 0, 0); } },
        { "label colour", [&] { red->setColor(QColor(0, 0, 210)); },
          [](const CVItemThumbnailCell& c) { return c.labelColor() == QColor(0, 0, 210); } },
        { "date modified", [&] { item->setDateModified(modified); },
          [&](const CVItemThumbnailCell& c) { return c.displayDate() == modified; } },
        { "file rewritten, the watch's new attributes",
          [&] {
              test::writeFile(item->absoluteFilename(), QByteArray(5000, 'x'));
              item->setFileAttributes(QVariantMap());
          },
          [](const CVItemThumbnailCell& c) { return c.fileSize() == std::optional<quint64>(5000); } },
        { "encrypted, no notice but the context's",
          [&] {
              item->setIsEncrypted(true);
              context()->processPendingChanges();
          },
          [](const CVItemThumbnailCell& c) { return c.isLocked(); } },
    };
    for (const Case& c : cases) {
        c.make();
        // Each case fills the cell anew; values kept from the case before would fail it.
        EXPECT_TRUE(c.shown(preparedCell(item))) << c.change;
    }

    // The file gone, as the watch tells: the row reads its item again.
    preparedCell(item);
    ASSERT_TRUE(QFile::remove(item->absoluteFilename()));
    // Removing the file tells nobody in the program, so the notice that the watch would give is
    // given by hand.
    CVItemFileStatus::invalidate(item);
    preparedCell(item);
    // The row is kept again after being read anew, now with the file marked as gone, and it still
    // shows the item's kind.
    ASSERT_NE(thumbnails->keptRowValues(item), nullptr);
    EXPECT_FALSE(thumbnails->keptRowValues(item)->fileExists);
    EXPECT_EQ(cell.additionalInfoValue(), item->kind());

    // Another sort key shows another date: no row keeps the one it read.
    thumbnails->setSortDescriptors({ SortDescriptor(QStringLiteral("dateAdded")) });
    // Kept values include the date, which depends on the sort key, so a new sort must drop them
    // for all rows and not just for this one.
    EXPECT_EQ(thumbnails->keptRowCount(), 0);
    EXPECT_EQ(preparedCell(item).displayDate(), item->dateAdded());
    CVItemThumbnailSource::setShared(nullptr);
    UserDefaults::standardUserDefaults().removeObjectForKey(CVItem::GenerateItemThumbnailsKey);
}
