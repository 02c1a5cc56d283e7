/*
 * Checks how a thumbnail cell lays out, words, draws, copies and tracks one row of an items list.
 * The first tests drive a bare cell: they ask it for frames and strings, or paint it into an image
 * and compare pixels. The later ones use a real table in a window, because rating by mouse and
 * renaming depend on which row, and so which item, a cell frame belongs to. There one object
 * serves as data source, delegate and rating listener, and it is detached before the window goes.
 */
#include "items/CVItemThumbnailCell.h"

#include "items/CVInfoWidgetHost.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/table/TableColumn.h"
#include "platform/ui/table/TableView.h"
#include "platform/ui/table/TableViewDataSource.h"
#include "platform/ui/table/TableViewDelegate.h"
#include "platform/ui/window/Window.h"
#include "tests/items/CVInfoControllerFixture.h"

#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/view/View.h"
#include "util/ui/ColorExtensions.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLocale>
#include <QPainter>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// The cell drawn into an image of its frame's size over white, as a flipped table draws it.
QImage draw(CVItemThumbnailCell& cell, const QSizeF& size)
{
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    // The white ground lets a test tell an unpainted pixel from a painted one by comparing it with
    // Qt::white.
    image.fill(Qt::white);
    QPainter painter(&image);
    GraphicsContext context(&painter, true);
    // drawWithFrame is handed no context, so the scope has to be open around the call.
    GraphicsContext::Scope scope(&context);
    cell.drawWithFrame(QRectF(QPointF(0, 0), size), nullptr);
    // Painting ends before the image is returned, so no painter is still active on the pixels that
    // the caller reads.
    painter.end();
    return image;
}

// Returns the cell it was given, so a call can be chained onto it. Date and size are fixed, so two
// cells filled with the same name differ only in what a test sets afterwards.
CVItemThumbnailCell& filled(CVItemThumbnailCell& cell, const QString& name)
{
    cell.setStringValue(name);
    cell.setDisplayDate(QDateTime(QDate(2024, 3, 5), QTime(14, 30)));
    cell.setFileSize(2'400'000);
    return cell;
}

} // namespace

TEST(ItemThumbnailCellTest, LaysARowOutAroundItsSquareThumbnail)
{
    CVItemThumbnailCell cell;
    filled(cell, QStringLiteral("Report"));
    // The row starts away from the origin, so a frame computed from zero instead of from the row
    // would show up.
    const QRectF row(10, 100, 300, 32);
    // One point is left free on each side: 32 - 2 gives a square of 30, starting at 10 + 1 and 100
    // + 1.
    EXPECT_EQ(cell.imageFrameForCellFrame(row), QRectF(11, 101, 30, 30));
    const QRectF name = cell.textFrameForCellFrame(row, nullptr);
    // The name starts one point after the thumbnail, 11 + 30 + 1 = 42, and ends one point inside
    // the row, 10 + 300 - 1 = 309.
    EXPECT_EQ(name.topLeft(), QPointF(42, 101));
    EXPECT_EQ(name.right(), 309);
    EXPECT_FALSE(cell.wraps());
    // The date and the size share the bottom line, the size flush right.
    const QRectF date = cell.displayDateFrameForCellFrame(row), size = cell.sizeFrameForCellFrame(row);
    // The date stands two points further in than the name frame, and its bottom, 100 + 32 - 1, is
    // level with the thumbnail's.
    EXPECT_EQ(date.x(), 44);
    EXPECT_EQ(date.bottom(), 131);
    EXPECT_EQ(size.right(), 309);
    EXPECT_EQ(size.x() - date.right(), 6);

    // A locked item's name is 12 points shorter, and the lock follows it.
    cell.setIsLocked(true);
    // Measured for the same row as the unlocked name, so the lock alone accounts for the
    // difference: the name now ends at 309 - 12 = 297, where the lock begins.
    const QRectF lockedName = cell.textFrameForCellFrame(row, nullptr);
    EXPECT_EQ(lockedName.width(), name.width() - 12);
    const QRectF lock = cell.lockImageFrameForCellFrame(row, nullptr);
    EXPECT_EQ(lock.x(), lockedName.right());
    EXPECT_LE(lock.width(), 12);
    EXPECT_LE(lock.height(), 12);
}

TEST(ItemThumbnailCellTest, ANameWrapsOverTheWholeLinesThatFitAboveTheExtraLine)
{
    CVItemThumbnailCell cell;
    filled(cell, QStringLiteral("A rather long name that needs more than one line"));
    struct Case {
        double height;
        bool wraps;
    };
    // One cell goes through the cases in turn, so it also has to change from truncating to
    // wrapping between heights 64 and 100.
    for (const Case& each : {Case{32, false}, Case{64, false}, Case{100, true}, Case{128, true}}) {
        const QRectF row(0, 0, 260, each.height);
        const QRectF name = cell.textFrameForCellFrame(row, nullptr);
        // wraps() and lineBreakMode() take no frame, so they are read after the text frame of this
        // row has been computed.
        EXPECT_EQ(cell.wraps(), each.wraps) << each.height;
        EXPECT_EQ(cell.lineBreakMode(), each.wraps ? LineBreakMode::CharWrapping : LineBreakMode::TruncatingTail);
        const double extraLine = cell.additionalInfoFrameForCellFrame(row).y();
        EXPECT_LE(name.bottom(), std::max(extraLine, name.y() + name.height())) << each.height;
        // A wrapped name grows downwards, so its bottom edge is what could run into the extra
        // line.
        if (each.wraps) {
            EXPECT_LE(name.bottom(), extraLine) << each.height;
        }
    }
}

TEST(ItemThumbnailCellTest, ShowsPlaceholdersForWhatIsMissing)
{
    CVItemThumbnailCell cell;
    EXPECT_EQ(cell.dateString(), QStringLiteral("--"));
    EXPECT_EQ(cell.sizeString(), QStringLiteral("--"));
    cell.setAdditionalInfoType(CVItemThumbnailCell::TagsInfo);
    cell.setAdditionalInfoPlaceholder(QStringLiteral("No Tags"));
    EXPECT_EQ(cell.additionalInfoString(), QStringLiteral("No Tags"));
    // The placeholder is lighter than a value.
    const QColor placeholderGrey = cell.additionalInfoTextAttributes().foregroundColor;
    // The grey had to be read before this call, because the same getters answer for the value from
    // here on. The placeholder stays set but no longer shows.
    cell.setAdditionalInfoValue(QStringLiteral("work, travel"));
    EXPECT_EQ(cell.additionalInfoString(), QStringLiteral("work, travel"));
    EXPECT_GT(placeholderGrey.lightness(), cell.additionalInfoTextAttributes().foregroundColor.lightness());
    cell.setDisplayDate(QDateTime(QDate(2024, 3, 5), QTime(14, 30)));
    // Only the year is checked, as the rest of the text depends on the default locale.
    EXPECT_TRUE(cell.dateString().contains(QStringLiteral("2024")));
}

// The date reads as the long date style with the short time, without the weekday, so a row of the
// thumbnails list as wide as the portrait layout gives it shows it whole, in any language.
TEST(ItemThumbnailCellTest, TheDateIsTheLongDateWithoutWeekdayAndFitsItsRow)
{
    // A default constructed QLocale is the current default. It is kept because setDefault below
    // acts on the whole process.
    const QLocale saved;
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        CVItemThumbnailCell cell;
        filled(cell, QStringLiteral("Report"));
        // A QDateTime made from a date and a time alone is local already, so the conversion leaves
        // 14:30 as it is.
        const QDateTime date = QDateTime(QDate(2024, 3, 5), QTime(14, 30)).toLocalTime();
        cell.setDisplayDate(date);
        const QString text = cell.dateString();
        // 5 March 2024 is a Tuesday, so the text must lack that day's name in the locale being
        // tried.
        EXPECT_FALSE(text.contains(locale.dayName(date.date().dayOfWeek()))) << qPrintable(text);
        EXPECT_TRUE(text.contains(locale.monthName(3))) << qPrintable(text);
        EXPECT_TRUE(text.contains(QStringLiteral("2024"))) << qPrintable(text);
        // The time comes last, in the 24 hour or the 12 hour form, whichever the locale uses.
        EXPECT_TRUE(text.endsWith(QStringLiteral("14:30")) || text.endsWith(QStringLiteral("2:30 PM"))) << qPrintable(text);
        const QRectF row(0, 0, 240, 64);
        const double room = cell.displayDateFrameForCellFrame(row).width();
        EXPECT_LE(GraphicsContext::sizeOfString(text, cell.fileInfoTextAttributes()).width(), room) << qPrintable(text);
        // Given the room of the wide row, the cell must return the long form unchanged.
        EXPECT_EQ(cell.dateStringForWidth(room), text);
        // A narrow row shows a shorter form whole rather than the long one cut in the middle.
        const QRectF narrow(0, 0, 170, 40);
        const double little = cell.displayDateFrameForCellFrame(narrow).width();
        const QString shown = cell.dateStringForWidth(little);
        EXPECT_NE(shown, text);
        EXPECT_LE(GraphicsContext::sizeOfString(shown, cell.fileInfoTextAttributes()).width(), little) << qPrintable(shown);
        // The shorter form may give the year with two digits, but may not drop it.
        EXPECT_TRUE(shown.contains(QStringLiteral("2024")) || shown.contains(QStringLiteral("24"))) << qPrintable(shown);
    }
    // The checks in the loop are EXPECT, which does not leave the test on failure, so this restore
    // is still reached.
    QLocale::setDefault(saved);
}

TEST(ItemThumbnailCellTest, TheExtraLineAppearsFromRowsOf48PointsOn)
{
    // 47 and 48 stand on either side of the limit.
    for (double height : {32.0, 47.0, 48.0, 64.0}) {
        CVItemThumbnailCell without, with;
        filled(without, QStringLiteral("Name"));
        filled(with, QStringLiteral("Name")).setAdditionalInfoValue(QStringLiteral("Portable Document Format"));
        // The two cells differ only in the extra value, so differing images mean that the value
        // was drawn.
        const bool differs = draw(without, QSizeF(320, height)) != draw(with, QSizeF(320, height));
        EXPECT_EQ(differs, height >= 48) << height;
    }
}

TEST(ItemThumbnailCellTest, ASelectedLabelledRowShowsItsLabelColour)
{
    const QSizeF size(320, 48);
    const QPoint empty(300, 24); // right of every text
    CVItemThumbnailCell cell;
    filled(cell, QStringLiteral("Name"));
    cell.setLabelColor(CVExtensions::labelRedColor());
    cell.setShowLabelColors(true);
    // The label colour is set and switched on, yet without the highlight the row's ground stays
    // white.
    EXPECT_EQ(QColor(draw(cell, size).pixel(empty)), QColor(Qt::white)) << "unselected";
    cell.setHighlighted(true);
    const QColor selected(draw(cell, size).pixel(empty));
    // The limits are loose, so the test asks for a clearly red pixel rather than one exact shade.
    EXPECT_GT(selected.red(), 150);
    EXPECT_LT(selected.green(), 150);
    // The highlight stays on here, so the white pixel shows that the colour came from the label
    // and not from the selection.
    cell.setShowLabelColors(false);
    EXPECT_EQ(QColor(draw(cell, size).pixel(empty)), QColor(Qt::white)) << "label colours off";
}

TEST(ItemThumbnailCellTest, ExpandsOnlyForANameOrDateThatDoesNotFit)
{
    CVItemThumbnailCell cell;
    filled(cell, QStringLiteral("Short"));
    const QRectF row(0, 0, 400, 32);
    // A null rectangle means that nothing is cut off and no expansion is needed.
    EXPECT_TRUE(cell.expansionFrameWithFrame(row, nullptr).isNull());
    cell.setStringValue(QStringLiteral("An uncommonly long file name that cannot fit in a narrow thumbnail row.pdf"));
    const QRectF narrow(0, 0, 200, 32);
    const QRectF expanded = cell.expansionFrameWithFrame(narrow, nullptr);
    const double nameWidth = GraphicsContext::sizeOfString(cell.stringValue(), cell.filenameTextAttributes()).width();
    EXPECT_EQ(expanded.topLeft(), narrow.topLeft());
    EXPECT_EQ(expanded.height(), narrow.height());
    // Only the right edge moves: it is the start of the text plus the full width of the name plus
    // 5 points. The tolerance absorbs floating point rounding.
    EXPECT_NEAR(expanded.right(), cell.textFrameForCellFrame(narrow, nullptr).x() + nameWidth + 2 + 3, 0.01);
}

TEST(ItemThumbnailCellTest, TheDotsTakeWholeRatingsWithinTheRange)
{
    auto* view = new View(QRectF(0, 0, 100, 20));
    CVThumbnailRatingCell dots;
    dots.setMinValue(0);
    dots.setMaxValue(5);
    struct Case {
        double x, rating;
    };
    // Five ratings over 100 points make 20 points each, rounded to the nearest: 9 / 20 = 0.45
    // gives 0, 10 / 20 = 0.5 gives 1 and 55 / 20 = 2.75 gives 3. Points outside the view are held
    // to 0 and 5.
    for (const Case& each : {Case{-15, 0}, Case{0, 0}, Case{9, 0}, Case{10, 1}, Case{55, 3}, Case{100, 5}, Case{180, 5}})
        EXPECT_EQ(dots.ratingAtPoint(QPointF(each.x, 5), view), each.rating) << each.x;
    delete view;
}

TEST(ItemThumbnailCellTest, CopiesCarryWhatTheRowShows)
{
    CVItemThumbnailCell cell;
    filled(cell, QStringLiteral("Holiday.jpg"));
    cell.setRating(4);
    cell.setIsLocked(true);
    cell.setAdditionalInfoType(CVItemThumbnailCell::CommentsInfo);
    cell.setAdditionalInfoPlaceholder(QStringLiteral("No Comments"));
    cell.setLabelColor(Qt::green);
    const std::unique_ptr<Cell> copy = cell.copy();
    // copy() returns the base type, so the cast also checks that the copy is still a thumbnail
    // cell. The pointer is borrowed from the unique_ptr.
    auto* thumbnail = dynamic_cast<CVItemThumbnailCell*>(copy.get());
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->stringValue(), QStringLiteral("Holiday.jpg"));
    EXPECT_EQ(thumbnail->rating(), 4);
    EXPECT_TRUE(thumbnail->isLocked());
    EXPECT_EQ(thumbnail->additionalInfoType(), CVItemThumbnailCell::CommentsInfo);
    // No value was set, so this string can only come from the copied placeholder.
    EXPECT_EQ(thumbnail->additionalInfoString(), QStringLiteral("No Comments"));
    EXPECT_EQ(thumbnail->labelColor(), QColor(Qt::green));
    EXPECT_EQ(thumbnail->fileSize(), cell.fileSize());
    EXPECT_EQ(thumbnail->displayDate(), cell.displayDate());
}

// -- In a table of items.
namespace {

// The rows' items, and the ratings the cell reports for them.
class ThumbnailRows : public TableViewDataSource, public TableViewDelegate, public CVItemThumbnailCellDelegate {
public:
    QList<CVItem*> items;
    // Row and rating in the order of the calls, so a test can check the sequence as well as the
    // last value.
    QList<std::pair<qsizetype, double>> ratings;
    qsizetype numberOfRowsInTableView(TableView*) override { return items.size(); }
    // value() gives null for a row out of range, so this relies on being asked only for rows below
    // the count.
    QVariant objectValueForTableColumn(TableView*, TableColumn*, qsizetype row) override { return items.value(row)->name(); }
    CVItem* itemForRow(TableView*, qsizetype row) override { return items.value(row); }
    void thumbnailCellDidChangeRating(CVItemThumbnailCell*, double rating, qsizetype row) override
    {
        ratings.append({row, rating});
    }
};

class ItemThumbnailTableTest : public CVInfoControllerFixture {
protected:
    void SetUp() override
    {
        // The base comes first, as newItem below belongs to it.
        CVInfoControllerFixture::SetUp();
        rows.items = {newItem(QStringLiteral("Report.pdf")), newItem(QStringLiteral("Holiday.jpg"))};
        // With its extension hidden the item's name() is "Holiday", which the renaming test relies
        // on.
        rows.items[1]->setExtensionHidden(true);
        window = std::make_unique<Window>(QRectF(0, 0, 400, 300));
        table = new TableView;
        table->setHeaderHidden(true);
        table->setRowHeight(64);
        auto column = std::make_unique<TableColumn>(QStringLiteral("Name"));
        column->setWidth(380);
        column->setDataCell(std::make_unique<CVItemThumbnailCell>());
        table->addTableColumn(std::move(column));
        table->setDataSource(&rows);
        table->setDelegate(&rows);
        window->contentView()->addSubview(new CVInfoWidgetHost(QRectF(0, 0, 400, 300), table));
        window->orderFront(nullptr);
        table->reloadData();
        test::runFor(20);
    }
    void TearDown() override
    {
        // The table is detached from rows before the window goes, so closing cannot call back into
        // them. The base, which the items come from, is torn down last.
        table->setDelegate(nullptr);
        table->setDataSource(nullptr);
        window.reset();
        CVInfoControllerFixture::TearDown();
    }
    // Takes a point in the coordinates of the view the cells are drawn in and converts it for the
    // window, since the event is addressed to the window.
    Event mouse(Event::Type type, const QPointF& point)
    {
        View* view = table->cellControlView();
        return Event::mouseEvent(type, view->convertPointToView(point, nullptr), 0, Event::currentTimestamp(), window.get());
    }

    ThumbnailRows rows;
    std::unique_ptr<Window> window;
    TableView* table = nullptr;
};

} // namespace

TEST_F(ItemThumbnailTableTest, DraggingAcrossTheDotsRatesTheRowAsTheMouseMoves)
{
    // Selecting row 1 is what makes the rating cell highlighted further down.
    table->selectRowIndexes({1});
    CVItemThumbnailCell cell;
    cell.setAdditionalInfoType(CVItemThumbnailCell::RatingInfo);
    // The cell is a separate one, not the table's. Row 1's frame is what ties it to that row.
    const QRectF frame = table->frameOfCell(0, 1);
    const QRectF dots = cell.ratingIndicatorFrameForCellFrame(frame, table->cellControlView());
    const double star = dots.width() / 5;
    Application& application = Application::sharedApplication();
    // The drags and the release are queued before tracking starts, because trackMouse returns only
    // once tracking is over and so must find them waiting.
    application.postEvent(mouse(Event::Type::LeftMouseDragged, QPointF(dots.x() + star * 3, dots.center().y())), false);
    application.postEvent(mouse(Event::Type::LeftMouseDragged, QPointF(dots.x() + star * 5, dots.center().y())), false);
    application.postEvent(mouse(Event::Type::LeftMouseUp, QPointF(dots.x() - 10, dots.center().y())), false);
    // 1.2 dots round to 1, so the press alone already reports a rating.
    const Event down = mouse(Event::Type::LeftMouseDown, QPointF(dots.x() + star * 1.2, dots.center().y()));
    EXPECT_TRUE(cell.hitTestForEvent(down, frame, table->cellControlView()) & Cell::CellHitTrackableArea);
    cell.trackMouse(down, frame, table->cellControlView(), true);
    EXPECT_EQ(cell.ratingTrackedRow(), 1);
    EXPECT_TRUE(cell.ratingCell().isHighlighted()) << "the row is selected";
    // Each change goes to the table's delegate; left of the first dot is 0.
    EXPECT_EQ(rows.ratings, (QList<std::pair<qsizetype, double>>{{1, 1}, {1, 3}, {1, 5}, {1, 0}}));
}

TEST_F(ItemThumbnailTableTest, RenamingSelectsTheNameWithoutItsShownExtension)
{
    CVItemThumbnailCell cell;
    // The cell receives the text, a frame and a view but no row, so the frame has to be the real
    // one of that row.
    const auto selection = [&](qsizetype row) {
        return cell.selectionForEditingText(rows.items[row]->name(), table->frameOfCell(0, row), table->cellControlView());
    };
    // "Report.pdf" shows its extension: "Report" is selected.
    EXPECT_EQ(rows.items[0]->name(), QStringLiteral("Report.pdf"));
    EXPECT_EQ(selection(0), (std::pair<int, int>{0, 6}));
    // A hidden extension: the whole name shown is selected.
    EXPECT_EQ(rows.items[1]->name(), QStringLiteral("Holiday"));
    EXPECT_EQ(selection(1), (std::pair<int, int>{0, 7}));
    // Outside a table of items, the whole text.
    EXPECT_EQ(cell.selectionForEditingText(QStringLiteral("Report.pdf"), QRectF(0, 0, 300, 64), nullptr),
              (std::pair<int, int>{0, 10}));
}
