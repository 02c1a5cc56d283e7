/*
 * Exercises the group cell of a source list, and a plainer image-and-text cell, without a real
 * list around them. A test sets flags and values on a cell, lets it lay itself out by
 * calculateRectsWithFrame or by drawing, then compares the frames it reports with drawn pixels or
 * worked-out numbers. The frames belong to the last layout, so one has to happen before they are
 * read. Colours depend on the key window and on the application being active, both controlled by
 * the shared fixture. Clicks on the accessories, copies and animation steps are tested too.
 */
#include "platform/ui/app/ApplicationDelegate.h"
#include "platform/ui/drawing/Color.h"
#include "tests/util/ui/SourceListTestSupport.h"
#include "util/ui/CVGroupsOutlineCell.h"
#include "util/ui/CVImageAndTextCell.h"
#include "util/ui/CVItemCountCell.h"

using namespace platform;
using namespace sourcelisttest;

namespace {

const QColor badgeColour(151, 171, 196);

Image icon(double side = 32)
{
    return Image::drawn(QSizeF(side, side), true, [side](GraphicsContext& context) {
        context.fillRect(QRectF(0, 0, side, side), QColor(200, 120, 40));
    });
}

// The columns of a pixel row whose colour is near colour: first and last.
std::pair<int, int> extent(const QImage& image, int y, const QColor& colour, int tolerance = 30)
{
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        if (near(image.pixel(x, y), colour, tolerance)) {
            if (first < 0)
                first = x;
            last = x;
        }
    return { first, last };
}

// The right-most column holding a pixel darker than light grey, in rows [top, bottom).
int lastInkColumn(const QImage& image, int top, int bottom, int before)
{
    // Columns are tried from before - 1 leftwards, so the first dark pixel met is the right-most
    // one. Column before itself is left out, and -1 means that no ink was found.
    for (int x = before - 1; x >= 0; --x)
        for (int y = top; y < bottom; ++y)
            if (qGray(image.pixel(x, y)) < 160)
                return x;
    return -1;
}

} // namespace

class SourceListCellTest : public WindowsFixture {};

TEST_F(SourceListCellTest, BadgeWidthsFollowTheNumber)
{
    int previous = 0;
    for (const qint64 count : { 1, 99, 1000, 100000 }) {
        SCOPED_TRACE(count);
        CVGroupsOutlineCell cell;
        cell.setShowItemCount(true);
        cell.setItemCount(count);
        // Drawing also lays the cell out, so countFrame and textFrame below belong to this 200 by
        // 18 frame.
        const QImage image = drawCell(cell, QSizeF(200, 18), rows);
        // Row 9 is the middle of the badge, which covers rows 2 to 15, so its rounded ends are
        // widest there. White digits in between do no harm, as extent keeps just the outermost
        // matches.
        const auto [left, right] = extent(image, 9, badgeColour, 12);
        // The badge ends three points before the right edge and is floor(14 + text width) - 6 wide, the
        // number written plainly.
        TextAttributes attributes;
        attributes.font = cell.itemCountCell().font();
        const double text = GraphicsContext::sizeOfString(QString::number(count), attributes).width();
        // For a number 20.4 points wide this is floor(34.4) - 6 = 28, so the badge starts at 197 -
        // 28 = 169.
        const int width = int(std::floor(14 + text)) - 6;
        EXPECT_NEAR(right, 196, 1);
        EXPECT_NEAR(right - left + 1, width, 1);
        EXPECT_EQ(cell.countFrame(), QRectF(197 - width, 2, width, 14));
        EXPECT_GT(width, previous);
        previous = width;
        EXPECT_EQ(cell.textFrame().right(), cell.countFrame().left());
    }
}

TEST_F(SourceListCellTest, LayoutOfTheAccessories)
{
    struct Case {
        const char* name;
        bool count, progress, sync, error;
        qint64 items;
        bool countShown, progressShown, errorShown;
    };
    // A badge needs its flag, a count that is not 0 and no progress in the row; a warning can
    // stand beside either. Sync progress replaces the rest and is reported through progressFrame
    // too, so its case expects progressShown.
    const Case cases[] = {
        { "badge", true, false, false, false, 5, true, false, false },
        { "no items, no badge", true, false, false, false, 0, false, false, false },
        { "badge off", false, false, false, false, 5, false, false, false },
        { "progress hides the badge", true, true, false, false, 5, false, true, false },
        { "progress and warning", true, true, false, true, 5, false, true, true },
        { "warning and badge", true, false, false, true, 5, true, false, true },
        { "sync hides everything else", true, true, true, true, 5, false, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVGroupsOutlineCell cell;
        cell.setImage(icon());
        cell.setShowItemCount(c.count);
        cell.setShowProgress(c.progress);
        cell.setShowSyncProgress(c.sync);
        cell.setShowErrorButton(c.error);
        cell.setItemCount(c.items);
        const QRectF frame(10, 20, 200, 18);
        cell.calculateRectsWithFrame(frame);
        EXPECT_EQ(!cell.countFrame().isNull(), c.countShown);
        EXPECT_EQ(!cell.progressFrame().isNull(), c.progressShown);
        EXPECT_EQ(!cell.errorFrame().isNull(), c.errorShown);
        // The right-most accessory is three points from the edge, the next three points from it, and the
        // title ends where the left-most begins (at the edge when there is none).
        double edge = frame.right();
        QList<QRectF> shown;
        for (const QRectF& rect : { cell.progressFrame(), cell.errorFrame(), cell.countFrame() })
            if (!rect.isNull())
                shown.append(rect);
        // Sorting by position lets the walk go from right to left without fixing which accessory
        // stands outermost.
        std::sort(shown.begin(), shown.end(), [](const QRectF& a, const QRectF& b) { return a.x() > b.x(); });
        for (const QRectF& rect : shown) {
            // With the frame ending at 210, a progress 16 wide covers 191 to 207, and the
            // accessory left of it ends at 188.
            EXPECT_EQ(rect.right(), edge - 3);
            EXPECT_EQ(rect.y(), frame.y() + std::floor((frame.height() - rect.height()) / 2));
            edge = rect.x();
        }
        EXPECT_EQ(cell.textFrame().right(), edge);
        if (c.progressShown) {
            EXPECT_EQ(cell.progressFrame().size(), QSizeF(16, 16));
        }
        // The icon stands 3 points in from 10 and 1 point in from 20, and 18 less a point above
        // and below leaves 16. The title follows at 13 + 16 = 29.
        EXPECT_EQ(cell.imageFrame(), QRectF(13, 21, 16, 16));
        EXPECT_EQ(cell.textFrame().left(), 29);
    }
}

TEST_F(SourceListCellTest, IconSidesAreEvenAndTheTitleStartsWithoutAnIcon)
{
    CVGroupsOutlineCell cell;
    cell.setImage(icon());
    // The side is the height less 2, lowered to an even number: 19 gives 17 and so 16, 21 gives 19
    // and so 18.
    for (const auto& [height, side] : { std::pair(18.0, 16.0), std::pair(19.0, 16.0), std::pair(32.0, 30.0), std::pair(21.0, 18.0) }) {
        cell.calculateRectsWithFrame(QRectF(0, 0, 150, height));
        EXPECT_EQ(cell.imageFrame().size(), QSizeF(side, side)) << height;
    }
    cell.setVerticalBorder(0);
    cell.calculateRectsWithFrame(QRectF(0, 0, 150, 32));
    EXPECT_EQ(cell.imageFrame(), QRectF(3, 0, 32, 32));
    cell.setVerticallyCentreText(true);
    cell.calculateRectsWithFrame(QRectF(0, 0, 150, 32));
    EXPECT_EQ(cell.textFrame(), QRectF(35, 8, 115, 16));

    // Without an icon the title starts at the cell's own left edge, at any indentation.
    CVGroupsOutlineCell plain;
    plain.calculateRectsWithFrame(QRectF(37, 0, 150, 18));
    EXPECT_EQ(plain.textFrame().left(), 37);
    EXPECT_TRUE(plain.imageFrame().isNull());
    CVImageAndTextCell base;
    EXPECT_EQ(base.titleRectForBounds(QRectF(37, 0, 150, 18)).left(), 37);
    base.setImage(icon());
    base.setHorizontalBorder(7);
    // The border is added first and the sum rounded down: 37.5 + 7 = 44.5 gives 44, and the title
    // starts after the icon at 44 + 16 = 60.
    EXPECT_EQ(base.imageRectForBounds(QRectF(37.5, 0, 150, 18)), QRectF(44, 1, 16, 16));
    EXPECT_EQ(base.titleRectForBounds(QRectF(37.5, 0, 150, 18)).left(), 60);
    // The title stops at the cell's right edge, border and icon notwithstanding.
    EXPECT_EQ(base.titleRectForBounds(QRectF(37.5, 0, 150, 18)).right(), 187.5);
    // The border of 7 is not carried over: a copy starts with the default, so whoever copies a
    // cell has to set a special border again.
    const std::unique_ptr<Cell> copy = base.copy();
    EXPECT_EQ(static_cast<CVImageAndTextCell*>(copy.get())->horizontalBorder(), CVImageAndTextCell::DefaultHorizontalBorder);
}

TEST_F(SourceListCellTest, LongTitlesAreCutBeforeTheBadgeAndShownInFullAsATooltip)
{
    CVGroupsOutlineCell cell;
    cell.setFont(TextAttributes::systemFont(11));
    cell.setShowItemCount(true);
    cell.setItemCount(42);
    cell.setStringValue(QStringLiteral("A group with a name far too long for its row"));
    const QRectF frame(0, 0, 140, 18);
    const QImage image = drawCell(cell, frame.size(), rows);
    const QRectF text = cell.textFrame();
    const QRectF badge = cell.countFrame();
    // The title's ink stops before the badge begins; it reaches into the last part of its room.
    const int ink = lastInkColumn(image, 0, 18, int(badge.left()));
    EXPECT_LT(ink, int(badge.left()));
    EXPECT_GT(ink, int(text.right()) - 20);
    TextAttributes attributes;
    attributes.font = cell.font();
    const double width = GraphicsContext::sizeOfString(cell.stringValue(), attributes).width();
    // The expansion frame keeps the place and height of the title and is 4 points wider than the
    // full text, measured in the cell's own font. A null frame means that the title fits.
    EXPECT_EQ(cell.expansionFrameWithFrame(frame, rows), QRectF(text.x(), text.y(), width + 4, text.height()));
    cell.setStringValue(QStringLiteral("Short"));
    EXPECT_TRUE(cell.expansionFrameWithFrame(frame, rows).isNull());
}

TEST_F(SourceListCellTest, BadgeColoursFollowTheRowAndTheWindow)
{
    const QColor selection(40, 90, 200);
    const QColor grey = Color::calibratedWhite(0.53);
    const QColor highlightText(131, 160, 196);
    struct Case {
        const char* name;
        bool highlighted, active, applicationActive;
        QColor badge, text;
    };
    // Selection swaps the colours: the badge turns white and the number takes a colour. For an
    // unselected row both the window and the application must be active, or the badge is grey.
    const Case cases[] = {
        { "normal, active", false, true, true, badgeColour, Qt::white },
        { "normal, other window in front", false, false, true, grey, Qt::white },
        { "normal, application inactive", false, true, false, grey, Qt::white },
        { "selected, active", true, true, true, Qt::white, highlightText },
        { "selected, inactive", true, false, true, Qt::white, grey },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setListActive(c.active, c.applicationActive);
        CVGroupsOutlineCell cell;
        cell.setShowItemCount(true);
        cell.setItemCount(8);
        cell.setBackgroundStyle(c.highlighted ? Cell::BackgroundStyle::Dark : Cell::BackgroundStyle::Light);
        cell.setHighlighted(c.highlighted);
        QImage image(200, 18, QImage::Format_ARGB32_Premultiplied);
        // A white badge would not show on white, so a selected row gets the selection colour
        // behind it; drawCell fills with white and cannot be used here.
        image.fill(c.highlighted ? selection : QColor(Qt::white));
        {
            QPainter painter(&image);
            GraphicsContext context(&painter, true);
            GraphicsContext::Scope scope(&context);
            cell.drawWithFrame(QRectF(0, 0, 200, 18), rows);
        }
        const QRectF frame = cell.countFrame();
        // The pill's rounded end, and the number's ink in its middle.
        EXPECT_TRUE(near(image.pixel(int(frame.left()) + 3, 9), c.badge));
        bool textFound = false;
        // Four columns at either end are skipped to stay clear of the rounding. A pixel counts if
        // it is near the number's colour and not near the badge's, so the fill cannot pass for a
        // digit.
        for (int x = int(frame.left()) + 4; x < int(frame.right()) - 4 && !textFound; ++x)
            for (int y = 4; y < 14 && !textFound; ++y)
                textFound = near(image.pixel(x, y), c.text, 20) && !near(image.pixel(x, y), c.badge, 20);
        EXPECT_TRUE(textFound);
    }
}

namespace {

// Receives the accessories' actions. They are given by name, so showActivity has to be invokable
// through the meta-object, which is also why the file includes its own moc output at the end.
class ActivityDelegate : public QObject, public ApplicationDelegate {
    Q_OBJECT

public:
    Q_INVOKABLE void showActivity(QObject*) { ++shown; }
    int shown = 0;
};

} // namespace

TEST_F(SourceListCellTest, AccessoriesAreTrackedAndSendTheirActionsUpTheChain)
{
    ActivityDelegate delegate;
    Application& application = Application::sharedApplication();
    application.setDelegate(&delegate);
    CVGroupsOutlineCell cell;
    cell.setShowProgress(true);
    cell.setShowErrorButton(true);
    cell.setProgressCellAction(QStringLiteral("showActivity:"));
    cell.setErrorCellAction(QStringLiteral("showActivity:"));
    cell.setStringValue(QStringLiteral("Imports"));
    const QRectF frame(0, 40, 300, 18);
    cell.calculateRectsWithFrame(frame);
    const auto eventAt = [&](Event::Type type, const QPointF& point) {
        return Event::mouseEvent(type, rows->convertPointToView(point, nullptr), 0, Event::currentTimestamp(), list.get());
    };
    // trackMouse does not return before the tracking is over, so the release has to be waiting in
    // the queue when the press is handed in.
    const auto click = [&](const QPointF& point) {
        application.postEvent(eventAt(Event::Type::LeftMouseUp, point), false);
        return cell.trackMouse(eventAt(Event::Type::LeftMouseDown, point), frame, rows, false);
    };
    const QPointF progress = cell.progressFrame().center();
    const QPointF warning = cell.errorFrame().center();
    const QPointF title = cell.textFrame().center();
    EXPECT_EQ(cell.hitTestForEvent(eventAt(Event::Type::LeftMouseDown, progress), frame, rows),
              Cell::CellHitContentArea | Cell::CellHitTrackableArea);
    EXPECT_EQ(cell.hitTestForEvent(eventAt(Event::Type::LeftMouseDown, warning), frame, rows),
              Cell::CellHitContentArea | Cell::CellHitTrackableArea);
    EXPECT_EQ(cell.hitTestForEvent(eventAt(Event::Type::LeftMouseDown, title), frame, rows),
              Cell::CellHitContentArea | Cell::CellHitEditableTextArea);
    EXPECT_TRUE(click(progress));
    EXPECT_EQ(delegate.shown, 1);
    EXPECT_TRUE(click(warning));
    EXPECT_EQ(delegate.shown, 2);
    click(title);
    EXPECT_EQ(delegate.shown, 2);
    // Hidden accessories take no clicks.
    cell.setShowProgress(false);
    cell.setShowErrorButton(false);
    // No layout is asked for in between: the hit test itself has to follow the new flags and find
    // the title there.
    EXPECT_EQ(cell.hitTestForEvent(eventAt(Event::Type::LeftMouseDown, progress), frame, rows), Cell::CellHitContentArea | Cell::CellHitEditableTextArea);
    // The delegate is a local object, so the application must let go of it before the test ends.
    application.setDelegate(nullptr);

    // Copies keep the flags and own their accessories; the sync progress starts afresh.
    cell.setShowItemCount(true);
    cell.setShowSyncProgress(true);
    cell.setItemCount(3);
    const std::unique_ptr<Cell> copy = cell.copy();
    auto* copied = dynamic_cast<CVGroupsOutlineCell*>(copy.get());
    ASSERT_TRUE(copied);
    EXPECT_TRUE(copied->showItemCount());
    EXPECT_FALSE(copied->showSyncProgress());
    EXPECT_EQ(copied->itemCount(), 3);
    EXPECT_NE(&copied->itemCountCell(), &cell.itemCountCell());
    EXPECT_EQ(copied->progressCellAction(), QStringLiteral("showActivity:"));
}

TEST_F(SourceListCellTest, AnimationStepsTheShownProgress)
{
    CVGroupsOutlineCell cell;
    cell.setShowSyncProgress(true);
    const int frames = cell.syncProgressCell().frameCount();
    // With a single frame the index could not reach 1 below, and a full round would prove nothing.
    ASSERT_GT(frames, 1);
    for (int step = 0; step < frames; ++step)
        cell.animateProgress();
    EXPECT_EQ(cell.syncProgressCell().frameIndex(), 0);
    cell.animateProgress();
    EXPECT_EQ(cell.syncProgressCell().frameIndex(), 1);
    EXPECT_EQ(cell.progressCell().animateValue(), 0.0);
    // Once the ordinary progress is switched on, a step moves it by 0.05 and leaves the sync
    // progress at frame 1.
    cell.setShowProgress(true);
    cell.animateProgress();
    EXPECT_NEAR(cell.progressCell().animateValue(), 0.05, 1e-9);
    EXPECT_EQ(cell.syncProgressCell().frameIndex(), 1);
    cell.setBackgroundStyle(Cell::BackgroundStyle::Dark);
    EXPECT_EQ(cell.itemCountCell().backgroundStyle(), Cell::BackgroundStyle::Dark);
    EXPECT_EQ(cell.progressCell().backgroundStyle(), Cell::BackgroundStyle::Dark);
}

#include "SourceListCellTest.moc"
