#include "items/CVItemThumbnailCell.h"

#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/view/View.h"
#include "util/ui/ColorExtensions.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// The cell drawn into an image of its frame's size over white, as a flipped table draws it.
QImage draw(CVItemThumbnailCell& cell, const QSizeF& size)
{
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    GraphicsContext context(&painter, true);
    GraphicsContext::Scope scope(&context);
    cell.drawWithFrame(QRectF(QPointF(0, 0), size), nullptr);
    painter.end();
    return image;
}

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
    const QRectF row(10, 100, 300, 32);
    EXPECT_EQ(cell.imageFrameForCellFrame(row), QRectF(11, 101, 30, 30));
    const QRectF name = cell.textFrameForCellFrame(row, nullptr);
    EXPECT_EQ(name.topLeft(), QPointF(42, 101));
    EXPECT_EQ(name.right(), 309);
    EXPECT_FALSE(cell.wraps());
    // The date and the size share the bottom line, the size flush right.
    const QRectF date = cell.displayDateFrameForCellFrame(row), size = cell.sizeFrameForCellFrame(row);
    EXPECT_EQ(date.x(), 44);
    EXPECT_EQ(date.bottom(), 131);
    EXPECT_EQ(size.right(), 309);
    EXPECT_EQ(size.x() - date.right(), 6);

    // A locked item's name is 12 points shorter, and the lock follows it.
    cell.setIsLocked(true);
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
    for (const Case& each : {Case{32, false}, Case{64, false}, Case{100, true}, Case{128, true}}) {
        const QRectF row(0, 0, 260, each.height);
        const QRectF name = cell.textFrameForCellFrame(row, nullptr);
        EXPECT_EQ(cell.wraps(), each.wraps) << each.height;
        EXPECT_EQ(cell.lineBreakMode(), each.wraps ? LineBreakMode::CharWrapping : LineBreakMode::TruncatingTail);
        const double extraLine = cell.additionalInfoFrameForCellFrame(row).y();
        EXPECT_LE(name.bottom(), std::max(extraLine, name.y() + name.height())) << each.height;
        if (each.wraps)
            EXPECT_LE(name.bottom(), extraLine) << each.height;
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
    cell.setAdditionalInfoValue(QStringLiteral("work, travel"));
    EXPECT_EQ(cell.additionalInfoString(), QStringLiteral("work, travel"));
    EXPECT_GT(placeholderGrey.lightness(), cell.additionalInfoTextAttributes().foregroundColor.lightness());
    cell.setDisplayDate(QDateTime(QDate(2024, 3, 5), QTime(14, 30)));
    EXPECT_TRUE(cell.dateString().contains(QStringLiteral("2024")));
}

TEST(ItemThumbnailCellTest, TheExtraLineAppearsFromRowsOf48PointsOn)
{
    for (double height : {32.0, 47.0, 48.0, 64.0}) {
        CVItemThumbnailCell without, with;
        filled(without, QStringLiteral("Name"));
        filled(with, QStringLiteral("Name")).setAdditionalInfoValue(QStringLiteral("Portable Document Format"));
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
    EXPECT_EQ(QColor(draw(cell, size).pixel(empty)), QColor(Qt::white)) << "unselected";
    cell.setHighlighted(true);
    const QColor selected(draw(cell, size).pixel(empty));
    EXPECT_GT(selected.red(), 150);
    EXPECT_LT(selected.green(), 150);
    cell.setShowLabelColors(false);
    EXPECT_EQ(QColor(draw(cell, size).pixel(empty)), QColor(Qt::white)) << "label colours off";
}

TEST(ItemThumbnailCellTest, ExpandsOnlyForANameOrDateThatDoesNotFit)
{
    CVItemThumbnailCell cell;
    filled(cell, QStringLiteral("Short"));
    const QRectF row(0, 0, 400, 32);
    EXPECT_TRUE(cell.expansionFrameWithFrame(row, nullptr).isNull());
    cell.setStringValue(QStringLiteral("An uncommonly long file name that cannot fit in a narrow thumbnail row.pdf"));
    const QRectF narrow(0, 0, 200, 32);
    const QRectF expanded = cell.expansionFrameWithFrame(narrow, nullptr);
    const double nameWidth = GraphicsContext::sizeOfString(cell.stringValue(), cell.filenameTextAttributes()).width();
    EXPECT_EQ(expanded.topLeft(), narrow.topLeft());
    EXPECT_EQ(expanded.height(), narrow.height());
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
    auto* thumbnail = dynamic_cast<CVItemThumbnailCell*>(copy.get());
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->stringValue(), QStringLiteral("Holiday.jpg"));
    EXPECT_EQ(thumbnail->rating(), 4);
    EXPECT_TRUE(thumbnail->isLocked());
    EXPECT_EQ(thumbnail->additionalInfoType(), CVItemThumbnailCell::CommentsInfo);
    EXPECT_EQ(thumbnail->additionalInfoString(), QStringLiteral("No Comments"));
    EXPECT_EQ(thumbnail->labelColor(), QColor(Qt::green));
    EXPECT_EQ(thumbnail->fileSize(), cell.fileSize());
    EXPECT_EQ(thumbnail->displayDate(), cell.displayDate());
}
