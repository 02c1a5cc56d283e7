#include "platform/ui/table/TableColumn.h"
#include "platform/ui/table/TableView.h"
#include "platform/ui/table/TableViewDataSource.h"
#include "tests/util/ui/ControlsTestSupport.h"
#include "util/ui/CVRatingIndicator.h"

#include <QApplication>
#include <QKeyEvent>

using namespace platform;
using controlstest::click;
using controlstest::grey;
using controlstest::render;

namespace {

class RatingIndicatorTest : public controlstest::ControlsTest {
protected:
    CVRatingIndicator* makeRating(bool bordered = false)
    {
        auto* rating = new CVRatingIndicator(QRectF(10, 10, 65, 13));
        rating->setMaxValue(5);
        rating->setBordered(bordered);
        content()->addSubview(rating);
        return rating;
    }
    void TearDown() override
    {
        CVRatingIndicatorCell::setIgnoreNextMouseDown(false);
        ControlsTest::TearDown();
    }
};

// Runs of non-white pixels along a row, from x on.
int inkRuns(const QImage& image, int y, int fromX)
{
    int runs = 0;
    bool inRun = false;
    for (int x = fromX; x < image.width(); ++x) {
        const bool ink = grey(image, x, y) < 245;
        if (ink && !inRun)
            ++runs;
        inRun = ink;
    }
    return runs;
}

} // namespace

TEST_F(RatingIndicatorTest, ClicksGiveWholeRatingsBetweenTheMinimumAndMaximum)
{
    CVRatingIndicator* plain = makeRating();
    CVRatingIndicator* bordered = makeRating(true);
    CVRatingIndicator* fromOne = makeRating();
    fromOne->setMinValue(1);
    struct Case {
        CVRatingIndicator* control;
        double x;
        double rating;
    };
    // Unbordered: 13 points a star. Bordered: stars start 2 points in, 61 ÷ 5 = 12.2 points a star.
    const Case cases[] = {
        {plain, -4, 0},  {plain, 0, 0},    {plain, 6.4, 0},   {plain, 6.5, 1},   {plain, 26, 2},
        {plain, 32.5, 3}, {plain, 64, 5},  {plain, 90, 5},    {bordered, 2, 0},  {bordered, 8.1, 1},
        {bordered, 26, 2}, {bordered, 63, 5}, {fromOne, -4, 1}, {fromOne, 3, 1},  {fromOne, 20, 2},
    };
    for (const Case& each : cases)
        EXPECT_EQ(each.control->ratingCell()->ratingAtPoint(QPointF(each.x, 6), each.control), each.rating)
            << each.x << (each.control == bordered ? " bordered" : "");
    EXPECT_EQ(plain->ratingCell()->cellSize(), QSizeF(65, 13));
}

TEST_F(RatingIndicatorTest, TheRatingFollowsTheMouseAndIsSentWhileItMoves)
{
    CVRatingIndicator* rating = makeRating();
    controlstest::Recorder target;
    rating->setTarget(&target);
    rating->setAction(QStringLiteral("changed:"));
    // Down on the first star, through the fourth, let go past the end.
    click(rating, QPointF(8, 6), {QPointF(50, 6)}, QPointF(200, 40));
    EXPECT_EQ(rating->doubleValue(), 5.0);
    EXPECT_GE(target.received.size(), 2);  // continuous: sent while dragging and at the end
    EXPECT_EQ(rating->ratingCell()->firstPoint(), QPointF(8, 6));

    // A mouse-down the program asked to ignore leaves the value alone, once.
    CVRatingIndicatorCell::setIgnoreNextMouseDown(true);
    click(rating, QPointF(8, 6), {QPointF(20, 6)}, QPointF(20, 6));
    EXPECT_EQ(rating->doubleValue(), 5.0);
    EXPECT_FALSE(CVRatingIndicatorCell::ignoreNextMouseDown());
    click(rating, QPointF(20, 6), {}, QPointF(20, 6));
    EXPECT_EQ(rating->doubleValue(), 2.0);
}

TEST_F(RatingIndicatorTest, TheKeyboardStepsAndSetsTheRating)
{
    CVRatingIndicator* rating = makeRating();
    controlstest::Recorder target;
    rating->setTarget(&target);
    rating->setAction(QStringLiteral("changed:"));
    rating->setDoubleValue(2);
    struct Case {
        Qt::Key key;
        QString text;
        double rating;
    };
    const Case cases[] = {
        {Qt::Key_Right, QString(), 3}, {Qt::Key_Up, QString(), 4},   {Qt::Key_Right, QString(), 5},
        {Qt::Key_Right, QString(), 5}, {Qt::Key_Left, QString(), 4}, {Qt::Key_1, QStringLiteral("1"), 1},
        {Qt::Key_9, QStringLiteral("9"), 5}, {Qt::Key_0, QStringLiteral("0"), 0}, {Qt::Key_Down, QString(), 0},
    };
    for (const Case& each : cases) {
        QKeyEvent press(QEvent::KeyPress, each.key, Qt::NoModifier, each.text);
        QApplication::sendEvent(rating, &press);
        EXPECT_EQ(rating->doubleValue(), each.rating) << each.key;
    }
    // Only real changes are sent: 3, 4, 5, 4, 1, 5, 0.
    EXPECT_EQ(target.received.size(), 7);
}

namespace {
class Ratings : public TableViewDataSource {
public:
    QList<double> values = {1, 4};
    qsizetype numberOfRowsInTableView(TableView*) override { return values.size(); }
    QVariant objectValueForTableColumn(TableView*, TableColumn*, qsizetype row) override { return values.value(row); }
};
} // namespace

TEST_F(RatingIndicatorTest, InATableADragKeepsRatingTheRowWhereItBegan)
{
    Ratings source;
    TableView table;
    table.setDataSource(&source);
    TableColumn* column = table.addTableColumn(std::make_unique<TableColumn>(QStringLiteral("Rating")));
    column->setWidth(75);
    column->setDataCell(std::make_unique<CVRatingIndicatorCell>());
    table.resize(200, 200);
    table.show();
    table.reloadData();

    CVRatingIndicatorCell cell;
    cell.setMaxValue(5);
    cell.setControlView(table.cellControlView());
    cell.awakeFromNib();
    EXPECT_TRUE(cell.isContinuous());
    const QRectF first = table.frameOfCell(0, 0);
    const QRectF second = table.frameOfCell(0, 1);
    ASSERT_FALSE(first.isEmpty());
    // The stars span the cell less 5 points at each side.
    const QPointF start(first.x() + 5 + 13 * 1.6, first.center().y());
    cell.startTrackingAt(start, table.cellControlView());
    EXPECT_EQ(cell.doubleValue(), 2.0);
    // Into the next row, further right: the rating still uses the first row's cell.
    const QPointF below(first.x() + 5 + 13 * 3.8, second.center().y());
    cell.continueTracking(start, below, table.cellControlView());
    EXPECT_EQ(cell.doubleValue(), 4.0);
    cell.stopTracking(below, QPointF(first.x() - 20, second.center().y()), table.cellControlView(), true);
    EXPECT_EQ(cell.doubleValue(), 0.0);
}

TEST_F(RatingIndicatorTest, DotsMarkTheEmptyPositionsWhenHighlightedOrAskedTo)
{
    CVRatingIndicator* rating = makeRating();
    struct Case {
        double value;
        double maximum;
        bool alwaysDots;
        bool highlighted;
        int dots;  // in the slots after the filled stars
    };
    const Case cases[] = {
        {3, 5, true, false, 2}, {3, 5, false, true, 2}, {3, 5, false, false, 0},
        {0, 5, true, false, 5}, {5, 5, true, false, 0}, {0, 0, true, true, 0},
    };
    for (const Case& each : cases) {
        rating->setMaxValue(each.maximum);
        rating->setDoubleValue(each.value);
        rating->setAlwaysDrawDots(each.alwaysDots);
        rating->cell()->setHighlighted(each.highlighted);
        const QImage image = render(rating);
        // Dots sit on row 7 of the 13-point control (y + 0.5 + ceil(11 ÷ 2) in this flipped view).
        const int fromX = int(each.value) * 13;
        EXPECT_EQ(inkRuns(image, 7, fromX), each.dots) << each.value << " of " << each.maximum;
        if (each.dots == 2) {
            EXPECT_LT(grey(image, 45, 7), 235);  // the fourth slot, centred
            EXPECT_LT(grey(image, 58, 7), 235);  // the fifth
        }
    }
}

TEST_F(RatingIndicatorTest, ABorderedControlIsAWhiteFieldWithAGreyBevelAndDarkStars)
{
    CVRatingIndicator* rating = makeRating(true);
    rating->setDoubleValue(2);
    rating->cell()->setHighlighted(true);
    const QImage image = render(rating, Qt::red);
    EXPECT_NEAR(grey(image, 30, 0), 128, 2);   // top row
    EXPECT_NEAR(grey(image, 30, 12), 222, 2);  // bottom row
    EXPECT_NEAR(grey(image, 0, 6), 191, 2);    // outline
    EXPECT_NEAR(grey(image, 1, 6), 242, 2);    // inner bevel column
    EXPECT_EQ(image.pixel(50, 6), qRgb(255, 255, 255));
    // Stars start 2 points in and stay dark on the white field though the cell is highlighted.
    EXPECT_LT(grey(image, 8, 6), 120);
    EXPECT_LT(grey(image, 20, 6), 120);
    EXPECT_GT(grey(image, 33, 6), 200);  // the third position is empty (highlighted: a dot on row 6 or 7 at most)
}
