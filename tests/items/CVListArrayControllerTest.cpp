/*
 * Checks the list mode of the items pane, from its size arithmetic to the pixels it draws. Static
 * helpers of the controller and the cell are called directly with worked numbers. The other tests
 * work on the fixture's table and controller, mostly after show() has given them the library's
 * items. Settings written through the shared UserDefaultsController must show up in the table, and
 * a pinch or a sort made on the table must show up in the settings. Two tests grab the viewport
 * into an image and judge colours or dark pixels, so they depend on column widths and row frames.
 */
#include "tests/items/ItemsFixture.h"

#include "items/CVItemListCell.h"
#include "items/CVItemListFontSizeTransformer.h"
#include "items/CVItemsTableCornerView.h"
#include "items/CVItemsTableHeaderCell.h"
#include "platform/binding/UserDefaultsController.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/table/TableColumn.h"
#include "util/UserDefaultsExtensions.h"

#include <QImage>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QLineEdit>

namespace {

using namespace platform;

// The expected sizes follow one calculation: the magnification times 112 (the range 128 - 16),
// rounded away from zero, added to the truncated row height, then lowered to an even number and
// held between 16 and 128. For 120 by 0.5 that is 120 + 56 = 176, cut to 128.
TEST(ListModeGeometry, PinchStepsTheIconSizeInEvenStepsWithinLimits)
{
    struct Case {
        double rowHeight;
        double magnification;
        int expected;
    };
    const QList<Case> cases = {
        { 16, 0.06, 22 },  // d = 6.72: 16 + 7 = 23, lowered to even
        { 16, -0.06, 16 }, // 16 - 7 = 9, raised to the least
        { 120, 0.5, 128 }, // past the most
        { 40, -0.1, 28 },  // 40 - 12 = 28
        { 33.7, 0.02, 36 }, // the height truncated: 33 + ceil(2.24)
    };
    for (const Case& c : cases) {
        // Both inputs go into the message because every case fails at the same source line.
        EXPECT_EQ(CVListArrayController::iconSizeForMagnification(c.rowHeight, c.magnification), c.expected)
            << c.rowHeight << " by " << c.magnification;
    }
}

TEST(ListModeGeometry, IconSizeSetsCornersAndFont)
{
    // At 16 the radius is half the size, so the ends are fully round; one step up, at 17, it drops
    // to a fixed small corner.
    EXPECT_EQ(CVListArrayController::labelCornerRadiusForIconSize(16, 16), 8.0) << "a whole capsule";
    EXPECT_EQ(CVListArrayController::labelCornerRadiusForIconSize(17, 17), 3.0);
    CVItemListFontSizeTransformer font;
    EXPECT_EQ(font.transformedValue(17).toDouble(), 12.0);
    // 16.9 still counts as below 17: the value is compared as it is and not rounded up first.
    EXPECT_EQ(font.transformedValue(16.9).toDouble(), TextAttributes::smallSystemFontSize());
}

TEST(ListModeGeometry, RenameSelectsTheNameWithoutItsExtension)
{
    EXPECT_EQ(CVItemListCell::selectionLengthForName(QStringLiteral("Report.pdf"), QStringLiteral("Report.pdf"), false), 6);
    EXPECT_EQ(CVItemListCell::selectionLengthForName(QStringLiteral("Report"), QStringLiteral("Report.pdf"), true), 6)
        << "a hidden extension: all of the shown name";
    // The last dot begins the extension. "v1.2 notes" has 10 characters; a cut at the first dot
    // would select only the 2 of "v1".
    EXPECT_EQ(CVItemListCell::selectionLengthForName(QStringLiteral("v1.2 notes.txt"), QStringLiteral("v1.2 notes.txt"), false), 10);
    // Without a dot there is no extension to leave out, so all 6 characters are selected.
    EXPECT_EQ(CVItemListCell::selectionLengthForName(QStringLiteral("README"), QStringLiteral("README"), false), 6);
}

TEST_F(ItemsFixture, FirstStartShowsTheUsualColumnsAndListsThemInTheHeaderMenu)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Neither key is written by this test before it is read: one column starts off and the other
    // on, and the hidden state of the columns has to agree with the settings.
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("ShowDateCreatedColumn")));
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("ShowDateModifiedColumn")));
    EXPECT_TRUE(table->tableColumnWithIdentifier(QStringLiteral("DateCreated"))->isHidden());
    EXPECT_FALSE(table->tableColumnWithIdentifier(QStringLiteral("Size"))->isHidden());
    EXPECT_EQ(table->tableColumns().first()->width(), 200);

    Menu* menu = table->headerMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title(), QStringLiteral("Columns"));
    QStringList titles;
    for (MenuItem* item : menu->items())
        titles.append(item->title());
    // One item fewer than there are columns, and no "Name" among them: the menu offers no way to
    // hide the name column.
    EXPECT_EQ(titles.size(), table->tableColumns().size() - 1);
    EXPECT_FALSE(titles.contains(QStringLiteral("Name")));
    EXPECT_TRUE(titles.contains(QStringLiteral("Date Created")));

    // The setting shows the column, and the menu item follows it.
    UserDefaultsController::sharedUserDefaultsController().values()->setValueForKey(true, QStringLiteral("ShowDateCreatedColumn"));
    // Read straight after the write, with no event loop run in between, so the binding has to act
    // within the call that sets the value.
    EXPECT_FALSE(table->tableColumnWithIdentifier(QStringLiteral("DateCreated"))->isHidden());

    // Every header draws through the list's header cell; the corner too.
    for (TableColumn* column : table->tableColumns())
        EXPECT_TRUE(dynamic_cast<CVItemsTableHeaderCell*>(column->headerCell())) << column->identifier().toStdString();
    // The cast gives null for a missing corner view as well as for one of another class, so this
    // covers both.
    EXPECT_TRUE(dynamic_cast<CVItemsTableCornerView*>(table->cornerView()));
}

// The sort travels from the table through the controller into the settings, and back through
// storedSortDescriptors(). The cases write the archive themselves in order to feed it forms that
// the table would not store now.
TEST_F(ItemsFixture, SortIsStoredAndReadBackByItsFirstKey)
{
    table->setSortDescriptors({ SortDescriptor(QStringLiteral("size"), false) });
    EXPECT_EQ(CVListArrayController::storedSortDescriptors(), QList<SortDescriptor> { SortDescriptor(QStringLiteral("size"), false) });

    struct Case {
        QList<SortDescriptor> stored;
        QList<SortDescriptor> expected;
    };
    // The older key dateImported is read as dateAdded with its direction kept, two descriptors are
    // cut to the first, and an empty archive stays empty here; the default by name comes in only
    // when a controller is set up.
    const QList<Case> cases = {
        { { SortDescriptor(QStringLiteral("dateImported"), false) }, { SortDescriptor(QStringLiteral("dateAdded"), false) } },
        { { SortDescriptor(QStringLiteral("rating")), SortDescriptor(QStringLiteral("name")) }, { SortDescriptor(QStringLiteral("rating")) } },
        { {}, {} },
    };
    for (const Case& c : cases) {
        QVariantList archived;
        for (const SortDescriptor& descriptor : c.stored)
            archived.append(QVariant::fromValue(descriptor));
        // A failed write must end the test, because the value of the case before would still be
        // stored and would be compared instead.
        ASSERT_TRUE(HSExtensions::archiveObject(UserDefaults::standardUserDefaults(), QVariant(archived),
                                                CVListArrayController::CVItemListSortDescriptorsKey));
        EXPECT_EQ(CVListArrayController::storedSortDescriptors(), c.expected);
    }
    // A list set up afresh takes the stored sort (connecting its table must not save the default over
    // it), or names when nothing is stored.
    table->setSortDescriptors({ SortDescriptor(QStringLiteral("size"), false) });
    {
        // The inner block ends this controller before the next one is made, so the two are not
        // connected to the same setting at once.
        CVListArrayController restarted;
        auto* other = new CVItemsTableView(window->contentView());
        restarted.awakeFromNib(other);
        EXPECT_EQ(restarted.sortDescriptors(), QList<SortDescriptor> { SortDescriptor(QStringLiteral("size"), false) });
        // Read a second time after awakeFromNib(): had connecting the table saved its own sort,
        // the stored size key would be gone by now.
        EXPECT_EQ(CVListArrayController::storedSortDescriptors(), QList<SortDescriptor> { SortDescriptor(QStringLiteral("size"), false) });
        // The table is deleted while its controller still lives, so the controller has to bear
        // losing its view first.
        delete other;
    }
    UserDefaults::standardUserDefaults().removeObjectForKey(CVListArrayController::CVItemListSortDescriptorsKey);
    CVListArrayController fresh;
    auto* other = new CVItemsTableView(window->contentView());
    fresh.awakeFromNib(other);
    EXPECT_EQ(fresh.sortDescriptors(), CVItemsArrayController::defaultSortDescriptors());
    delete other;
}

// One setting drives the row height, the label corners and the wrapping of cells. The last part
// goes the other way, from a gesture on the table to the setting.
TEST_F(ItemsFixture, IconSizeSettingSetsRowsAndWrapping)
{
    UserDefaultsController& values = UserDefaultsController::sharedUserDefaultsController();
    values.values()->setValueForKey(48, CVListArrayController::ListIconSizeKey);
    EXPECT_EQ(table->rowHeight(), 48);
    EXPECT_EQ(table->labelCornerRadius(), 3.0);
    CVItem* item = makeItem(QStringLiteral("wrapped name.txt"));
    show({ library->libraryGroup() });
    TableColumn* kind = table->tableColumnWithIdentifier(QStringLiteral("Kind"));
    TextFieldCell cell;
    // The cell is filled by a direct call, as it would be before drawing, so wrapping can be read
    // without painting. Row 0 will do, whichever item stands there.
    controller->willDisplayDataCell(table, &cell, kind, 0);
    EXPECT_TRUE(cell.wraps());
    values.values()->setValueForKey(16, CVListArrayController::ListIconSizeKey);
    // Compared with the table's own row height rather than with a number: at the small size the
    // corner is half of whatever the row measures.
    EXPECT_EQ(table->labelCornerRadius(), table->rowHeight() / 2);
    controller->willDisplayDataCell(table, &cell, kind, 0);
    EXPECT_FALSE(cell.wraps());

    // A pinch goes to the setting.
    Event pinch = Event::mouseEvent(Event::Type::Magnify, {}, 0, 0, nullptr);
    pinch.setMagnification(0.06);
    table->magnifyWithEvent(pinch);
    // The rows are at size 16 again, so 0.06 gives 16 + 7 = 23, lowered to 22. Starting from 48
    // the result would be another one.
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(CVListArrayController::ListIconSizeKey), 22);
    (void)item;
}

TEST_F(ItemsFixture, NameColumnAloneIsEditableAndOnlyForPresentFiles)
{
    CVItem* present = makeItem(QStringLiteral("present.txt"));
    CVItem* missing = makeItem(QStringLiteral("missing.txt"));
    // Only the file goes; the item stays in the library and keeps its row, which is the state the
    // second check needs.
    QFile::remove(missing->libraryAbsoluteFilename());
    missing->updateAbsoluteFilename();
    show({ library->libraryGroup() });
    // Rows are looked up and not assumed, since they depend on the sort and on the items a new
    // library starts with.
    const qsizetype presentRow = controller->arrangedObjects().indexOf(fromObject(present));
    const qsizetype missingRow = controller->arrangedObjects().indexOf(fromObject(missing));
    TableColumn* name = table->tableColumnWithIdentifier(QStringLiteral("Name"));
    EXPECT_TRUE(controller->shouldEditTableColumn(table, name, presentRow));
    EXPECT_FALSE(controller->shouldEditTableColumn(table, name, missingRow));
    // The file is present here, so a refusal can come only from the column.
    EXPECT_FALSE(controller->shouldEditTableColumn(table, table->tableColumnWithIdentifier(QStringLiteral("Comments")), presentRow));
}

// Label colours: a labelled unselected row shows its band, a selected one only the selection.
TEST_F(ItemsFixture, LabelledRowsDrawTheirBandUnlessSelected)
{
    CVItem* labelled = makeItem(QStringLiteral("labelled.txt"));
    CVItem* plain = makeItem(QStringLiteral("plain.txt"));
    labelled->setLabel(makeLabel(QStringLiteral("Green"), QColor(0, 200, 0)));
    // The label must be settled in the context before the list is filled.
    context()->processPendingChanges();
    show({ library->libraryGroup() });
    const qsizetype row = controller->arrangedObjects().indexOf(fromObject(labelled));
    // Looks at one pixel of row r. x = 240 lies past the first column, which starts 200 wide.
    // White or grey fails the test because its red and blue are as high as its green.
    auto greenAt = [&](qsizetype r) {
        // grab() paints the viewport anew on each call, so a change of setting or selection shows
        // without waiting for a paint event.
        const QImage image = table->viewport()->grab().toImage();
        const QRectF rect = table->rectOfRow(r);
        // Beside the rating's dots, near the row's top.
        const QColor pixel = image.pixelColor(240, int(rect.top()) + 3);
        return pixel.green() > 120 && pixel.red() < 120 && pixel.blue() < 120;
    };
    UserDefaultsController::sharedUserDefaultsController().values()->setValueForKey(false, CVListArrayController::ShowLabelColorsKey);
    // Selecting the other row keeps the labelled one unselected; otherwise its band would be
    // missing for the wrong reason.
    controller->selectItem(plain);
    EXPECT_FALSE(greenAt(row)) << "label colours are off";
    UserDefaultsController::sharedUserDefaultsController().values()->setValueForKey(true, CVListArrayController::ShowLabelColorsKey);
    EXPECT_TRUE(table->showLabelColors());
    EXPECT_TRUE(greenAt(row));
    controller->selectItem(labelled);
    EXPECT_FALSE(greenAt(row)) << "a selected row shows the selection only";
}

TEST_F(ItemsFixture, ContextClickSelectsTheRowUnderIt)
{
    makeItem(QStringLiteral("a.txt"));
    makeItem(QStringLiteral("b.txt"));
    show({ library->libraryGroup() });
    // Starts on row 0, so that finding row 1 selected afterwards can only be the work of the
    // click.
    controller->setSelectionIndexes({ 0 });
    const QPointF inRows = table->rectOfRow(1).center();
    QWidget* top = table->window();
    const QPointF inTop = table->viewport()->mapTo(top, inRows);
    // Widgets count y from the top and the event's location counts from the bottom, hence the
    // height minus y after mapping to the top-level window.
    const Event click = Event::mouseEvent(Event::Type::RightMouseDown, QPointF(inTop.x(), top->height() - inTop.y()), 0, 0,
                                          window.get());
    Menu items(QStringLiteral("Items"));
    controller->setItemsMenu(&items);
    // menuForEvent() is expected to do two things: return the controller's menu and move the
    // selection to the clicked row.
    EXPECT_EQ(table->menuForEvent(click), &items);
    EXPECT_EQ(controller->selectionIndexes(), (QList<qsizetype> { 1 }));
    // The menu is a local of this test, so the controller must let go of it before it is
    // destroyed.
    controller->setItemsMenu(nullptr);
}

TEST_F(ItemsFixture, EscapeDuringARenameBringsTheNameBack)
{
    CVItem* item = makeItem(QStringLiteral("kept.txt"));
    show({ library->libraryGroup() });
    controller->selectAndRenameItem(item);
    // A row of 0 or more means an edit is open; the negative value checked below means none is.
    ASSERT_GE(table->editedRow(), 0);
    auto* editor = table->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    editor->setText(QStringLiteral("typed"));
    // The call stands in for the Escape key. "typed" is in the editor by now, so an edit that was
    // stored instead of dropped would change the name.
    table->cancelOperation(nullptr);
    EXPECT_LT(table->editedRow(), 0);
    EXPECT_EQ(item->name(), QStringLiteral("kept.txt"));
}

} // namespace

namespace {

// Counts the paint events of the widget it is installed on. It only watches and never takes an
// event away.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False passes the event on; true would swallow the paint, and the rows would never read
        // their icons.
        return false;
    }
    int paints = 0;
};

// Reading an icon while rows are drawn announces it (each time, for a file the desktop has no icon for);
// that must not draw the list again, or the list draws for ever and starves the window.
TEST_F(ItemsFixture, DrawingRowsSettlesWhateverTheIconsAnnounce)
{
    for (int i = 0; i < 5; ++i)
        makeItem(QStringLiteral("plain %1.unknown-kind").arg(i));
    show({ library->libraryGroup() });
    PaintCounter counter;
    // The rows are painted on the viewport, not on the table widget itself, so the filter has to
    // sit there.
    table->viewport()->installEventFilter(&counter);
    table->viewport()->update();
    QElapsedTimer timer;
    timer.start();
    // A repaint set off by drawing arrives as a later event, so events are pumped for 300 ms to
    // let a loop show itself.
    while (timer.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    table->viewport()->removeEventFilter(&counter);
    // At least one paint proves that the rows were drawn at all; without it the upper limit would
    // also hold for a table that painted nothing.
    EXPECT_GE(counter.paints, 1);
    EXPECT_LE(counter.paints, 3);
}

} // namespace

// The name's text stands on the same line as the text of the other columns of its row.
TEST_F(ItemsFixture, TheNameTextLinesUpWithTheOtherColumnsText)
{
    makeItem(QStringLiteral("HHH.txt"), "1234567");
    show({ library->libraryGroup() });
    const QImage image = table->viewport()->grab().toImage();
    // The first and last rows of dark pixels in a rectangle of the image.
    auto inkRows = [&](const QRectF& rect) {
        int top = -1;
        int bottom = -1;
        for (int y = std::max(0, int(rect.top())); y < std::min(image.height(), int(rect.bottom())); ++y)
            for (int x = std::max(0, int(rect.left())); x < std::min(image.width(), int(rect.right())); ++x)
                if (qGray(image.pixel(x, y)) < 110) {
                    if (top < 0)
                        top = y;
                    bottom = y;
                    // One dark pixel settles this line; the break leaves only the inner loop, so
                    // bottom goes on to the last inked line.
                    break;
                }
        return std::pair<int, int>(top, bottom);
    };
    const qsizetype nameColumn = table->columnWithIdentifier(QStringLiteral("Name"));
    const qsizetype sizeColumn = table->columnWithIdentifier(QStringLiteral("Size"));
    ASSERT_GE(nameColumn, 0);
    ASSERT_GE(sizeColumn, 0);
    QRectF name = table->frameOfCell(nameColumn, 0);
    // Right of the icon: the text only.
    name.setLeft(name.left() + name.height() + 4);
    const auto nameInk = inkRows(name);
    const auto sizeInk = inkRows(table->frameOfCell(sizeColumn, 0));
    // Without these two checks a pair of empty scans, both -1, would pass as perfectly aligned.
    ASSERT_GE(nameInk.first, 0);
    ASSERT_GE(sizeInk.first, 0);
    // Capitals and digits: the same height, so the same top and bottom on one line.
    EXPECT_NEAR(nameInk.first, sizeInk.first, 1);
    // One pixel of play is allowed for the smoothing of the glyphs' edges.
    EXPECT_NEAR(nameInk.second, sizeInk.second, 1);
}
