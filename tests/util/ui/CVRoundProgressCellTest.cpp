#include "platform/ui/drawing/Color.h"
#include "tests/util/ui/SourceListTestSupport.h"
#include "util/ui/CVRoundProgressCell.h"

using namespace platform;
using namespace sourcelisttest;

namespace {

const QColor badge(151, 171, 196);
constexpr double dialSide = 40;
// The dial of a 40-point frame: centre (19.5, 19.5), radius 18; probes halfway out in each quadrant.
const QPoint northEast(28, 10), southEast(28, 28), southWest(10, 28), northWest(10, 10);
const QPoint upper(19, 6), lower(19, 32);

QImage draw(CVRoundProgressCell& cell, const QColor& ground = Qt::white)
{
    QImage image(static_cast<int>(dialSide), static_cast<int>(dialSide), QImage::Format_ARGB32_Premultiplied);
    image.fill(ground);
    QPainter painter(&image);
    GraphicsContext context(&painter, true);
    GraphicsContext::Scope scope(&context);
    RowsView view(QRectF(0, 0, dialSide, dialSide));
    cell.drawWithFrame(QRectF(0, 0, dialSide, dialSide), &view);
    painter.end();
    return image;
}

} // namespace

TEST(CVRoundProgressCellTest, SectorsFillClockwiseFromTwelveOClock)
{
    struct Case {
        double progress, max;
        bool ne, se, sw, nw;
    };
    const Case cases[] = {
        { 0.0, 1.0, false, false, false, false },
        { 0.25, 1.0, true, false, false, false },
        { 5.0, 10.0, true, true, false, false },   // 50 %
        { 0.75, 1.0, true, true, true, false },
        { 1.0, 1.0, true, true, true, true },      // done: the whole disc
        { 5.0, 0.0, false, false, false, false },  // no maximum, no sector
        { 2.5, 1.0, true, true, true, true },      // past the maximum is shown as done
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 of %2").arg(c.progress).arg(c.max).toStdString());
        CVRoundProgressCell cell;
        cell.setBackgroundColor(badge);
        cell.setProgressValue(c.progress);
        cell.setMaxValue(c.max);
        const QImage image = draw(cell);
        EXPECT_EQ(near(image.pixel(northEast), badge), c.ne);
        EXPECT_EQ(near(image.pixel(southEast), badge), c.se);
        EXPECT_EQ(near(image.pixel(southWest), badge), c.sw);
        EXPECT_EQ(near(image.pixel(northWest), badge), c.nw);
        // The circle itself, two points wide, at the dial's right edge.
        EXPECT_TRUE(near(image.pixel(37, 19), badge, 40));
    }
}

TEST(CVRoundProgressCellTest, TheHandStepsRoundTheDial)
{
    CVRoundProgressCell cell;
    cell.setBackgroundColor(badge);
    const QColor hand = Color::calibratedWhite(0.15);
    // A fresh cell: the hand points up over the line to the top; nothing below the centre.
    QImage image = draw(cell);
    EXPECT_TRUE(near(image.pixel(upper), hand));
    EXPECT_TRUE(isWhite(image.pixel(lower)));
    for (int step = 0; step < 10; ++step)
        cell.animate();
    EXPECT_NEAR(cell.animateValue(), 0.5, 1e-9);
    image = draw(cell);
    EXPECT_TRUE(near(image.pixel(lower), hand));
    // The line to the top stays in the dial's colour.
    EXPECT_TRUE(near(image.pixel(upper), badge, 40));
    for (int step = 0; step < 9; ++step)
        cell.animate();
    EXPECT_NEAR(cell.animateValue(), 0.95, 1e-9);
    cell.animate();
    EXPECT_EQ(cell.animateValue(), 0.0);

    // In a selected row the dial is white and the hand stays dark.
    const QColor selection(40, 90, 200);
    cell.setBackgroundStyle(Cell::BackgroundStyle::Dark);
    cell.setProgressValue(0.25);
    image = draw(cell, selection);
    EXPECT_TRUE(isWhite(image.pixel(northEast)));
    EXPECT_TRUE(near(image.pixel(southWest), selection));
    EXPECT_TRUE(near(image.pixel(upper), hand));

    // Copies carry all four values.
    cell.setMinValue(0.1);
    std::unique_ptr<Cell> copy = cell.copy();
    auto* progress = dynamic_cast<CVRoundProgressCell*>(copy.get());
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->progressValue(), 0.25);
    EXPECT_EQ(progress->minValue(), 0.1);
    EXPECT_EQ(progress->maxValue(), 1.0);
}
