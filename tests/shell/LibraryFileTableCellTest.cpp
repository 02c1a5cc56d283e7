#include "shell/CVLibraryFileTableCell.h"

#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/drawing/Image.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

constexpr QRgb Background = 0xff203040;

// Draws the cell into a flipped 340 x 60 image over a dark blue background.
QImage render(CVLibraryFileTableCell& cell, const QRectF& frame)
{
    QImage image(340, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Background);
    QPainter painter(&image);
    platform::GraphicsContext context(&painter, true);
    platform::GraphicsContext::Scope scope(&context);
    cell.drawWithFrame(frame, nullptr);
    painter.end();
    return image;
}

platform::Image solid(QRgb color, int size)
{
    QImage bitmap(size, size, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(color);
    return platform::Image(bitmap);
}

// Pixels in the band that differ from the background, with their brightest grey level.
struct Ink {
    int count = 0;
    int brightest = 0;
    int darkest = 255;
};

Ink inkIn(const QImage& image, const QRect& band)
{
    Ink ink;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (pixel == Background)
                continue;
            ++ink.count;
            ink.brightest = std::max(ink.brightest, qGray(pixel));
            ink.darkest = std::min(ink.darkest, qGray(pixel));
        }
    return ink;
}

} // namespace

TEST(LibraryFileTableCellTest, IconNameAndPathLineSitWhereTheLayoutPutsThem)
{
    CVLibraryFileTableCell cell;
    cell.setStringValue(QStringLiteral("Research"));
    cell.setPathString(QStringLiteral("~/Documents/Research/Research.cvlibrary"));
    // A 64-pixel image is drawn at 32 by 32.
    cell.setImage(solid(0xffff0000, 64));
    const QRectF frame(10, 5, 300, 40);
    cell.setBackgroundStyle(platform::Cell::BackgroundStyle::Dark);
    const QImage dark = render(cell, frame);

    // The image: x 10..41, its bottom at 5 + ceil((40 + 32) / 2) = 41, so y 9..40.
    EXPECT_EQ(dark.pixel(10, 9), 0xffff0000u);
    EXPECT_EQ(dark.pixel(41, 40), 0xffff0000u);
    EXPECT_EQ(dark.pixel(25, 24), 0xffff0000u);
    EXPECT_NE(dark.pixel(25, 8), 0xffff0000u);
    EXPECT_NE(dark.pixel(25, 41), 0xffff0000u);
    EXPECT_NE(dark.pixel(42, 24), 0xffff0000u);
    EXPECT_NE(dark.pixel(9, 24), 0xffff0000u);

    // Text starts right of the image; the path line (y 27..40) is white on a selected row.
    EXPECT_EQ(inkIn(dark, QRect(0, 0, 10, 60)).count, 0);
    const Ink darkPath = inkIn(dark, QRect(42, 28, 290, 13));
    EXPECT_GT(darkPath.count, 20);
    EXPECT_GE(darkPath.brightest, 240);
    // The name draws in its own line (y 9..26), above the path line.
    EXPECT_GT(inkIn(dark, QRect(42, 9, 290, 16)).count, 20);
    // Nothing below the cell's frame.
    EXPECT_EQ(inkIn(dark, QRect(0, 46, 340, 14)).count, 0);

    // Unselected, the path line is grey: never white.
    cell.setBackgroundStyle(platform::Cell::BackgroundStyle::Light);
    const QImage light = render(cell, frame);
    const Ink lightPath = inkIn(light, QRect(42, 28, 290, 13));
    EXPECT_GT(lightPath.count, 20);
    EXPECT_LT(lightPath.brightest, 200);

    // Without an image the text starts at the frame's left edge.
    cell.setImage(platform::Image());
    const QImage plain = render(cell, frame);
    EXPECT_GT(inkIn(plain, QRect(10, 9, 32, 36)).count, 0);
    EXPECT_NE(plain.pixel(25, 24), 0xffff0000u);
}

TEST(LibraryFileTableCellTest, ExpansionFrameFollowsAPathLineWiderThanTheCell)
{
    CVLibraryFileTableCell cell;
    cell.setStringValue(QStringLiteral("Short"));
    cell.setImage(solid(0xff00ff00, 32));
    const QRectF frame(0, 0, 120, 40);
    cell.setPathString(QStringLiteral("~"));
    EXPECT_EQ(cell.expansionFrameWithFrame(frame, nullptr), QRectF());

    const QString longPath = QStringLiteral("~/Documents/Libraries/A rather long folder name/Research.cvlibrary");
    cell.setPathString(longPath);
    const double width = platform::GraphicsContext::sizeOfString(longPath, cell.pathAttributes()).width() + 32;
    ASSERT_GT(width, frame.width());
    EXPECT_EQ(cell.expansionFrameWithFrame(frame, nullptr), QRectF(0, 0, width, 40));

    // A copy carries the path line and the image and scrolls instead of wrapping.
    const auto copy = cell.copy();
    auto* copied = dynamic_cast<CVLibraryFileTableCell*>(copy.get());
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->pathString(), longPath);
    EXPECT_EQ(copied->stringValue(), QStringLiteral("Short"));
    EXPECT_FALSE(copied->image().isNull());
    EXPECT_FALSE(copied->wraps());
    EXPECT_TRUE(copied->isScrollable());
}
