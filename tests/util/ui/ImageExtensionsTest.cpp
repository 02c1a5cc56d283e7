#include "util/ui/ImageExtensions.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace HSExtensions;
using platform::Image;

namespace {

// An image in bands of colour from left to right: each pair is (width, colour).
Image bands(int height, std::initializer_list<std::pair<int, QColor>> columns)
{
    int width = 0;
    for (const auto& column : columns)
        width += column.first;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    int x = 0;
    for (const auto& [w, colour] : columns) {
        painter.fillRect(x, 0, w, height, colour);
        x += w;
    }
    painter.end();
    return Image(image);
}

QColor pixel(const Image& image, int x, int y)
{
    return image.bitmap().pixelColor(x, y);
}

} // namespace

TEST(ImageExtensions, FittingAndCoveringGeometry)
{
    struct Fit {
        QSizeF size, maximum, expected;
    };
    const Fit fits[] = {
        { { 1000, 500 }, { 200, 200 }, { 200, 100 } },
        { { 500, 1000 }, { 200, 200 }, { 100, 200 } },
        { { 100, 50 }, { 200, 200 }, { 100, 50 } },   // never enlarged
        { { 1000, 300 }, { 200, 50 }, { 166, 50 } },  // the width gives 200 x 60: too high
        { { 300, 1000 }, { 50, 200 }, { 50, 166 } },
    };
    for (const Fit& fit : fits)
        EXPECT_EQ(sizeFittedIntoMaxSize(fit.size, fit.maximum), fit.expected) << fit.size.width() << "x" << fit.size.height();

    struct Cover {
        QSizeF size, target;
        QRectF expected;
    };
    const Cover covers[] = {
        { { 400, 300 }, { 100, 100 }, { -17, 0, 133, 100 } },
        { { 300, 400 }, { 100, 100 }, { 0, -17, 100, 133 } },
        { { 100, 100 }, { 50, 50 }, { 0, 0, 50, 50 } },
        // A wide target is covered too, not only spanned in height.
        { { 100, 100 }, { 300, 100 }, { 0, -100, 300, 300 } },
        { { 0, 100 }, { 50, 50 }, { 0, 0, 0, 0 } },
    };
    for (const Cover& cover : covers)
        EXPECT_EQ(rectCoveringSize(cover.size, cover.target), cover.expected) << cover.size.width() << "x" << cover.size.height();

    // An image whose size in points differs from its pixels is fitted by its pixels; an image without
    // pixels by its size in points.
    Image image = bands(500, { { 1000, Qt::red } });
    image.setSize(QSizeF(10, 5));
    EXPECT_EQ(imageSizeWithMaxSize(image, QSizeF(200, 200)), QSizeF(200, 100));
    Image noPixels;
    noPixels.setSize(QSizeF(400, 200));
    EXPECT_EQ(imageSizeWithMaxSize(noPixels, QSizeF(200, 200)), QSizeF(200, 100));
    EXPECT_EQ(imageSizeWithMaxSize(Image(), QSizeF(200, 200)), QSizeF(0, 0));
}

TEST(ImageExtensions, BitmapTypes)
{
    struct Row {
        const char* extension;
        qsizetype type;
    };
    const Row rows[] = { { "jpg", JPEGFileType }, { "jpeg", JPEGFileType }, { "png", PNGFileType },
                         { "tif", TIFFFileType }, { "gif", GIFFileType }, { "bmp", BMPFileType },
                         { "txt", BitmapImageTypeNotFound }, { "", BitmapImageTypeNotFound } };
    for (const Row& row : rows)
        EXPECT_EQ(bitmapImageTypeForFileType(QString::fromLatin1(row.extension)), row.type) << row.extension;
    EXPECT_EQ(fileExtensionForBitmapImageType(PNGFileType), QStringLiteral("png"));
    EXPECT_EQ(bitmapImageTypeForFileType(fileExtensionForBitmapImageType(JPEGFileType)), JPEGFileType);
    EXPECT_TRUE(fileExtensionForBitmapImageType(6).isNull());
    EXPECT_TRUE(fileExtensionForBitmapImageType(-1).isNull());
}

TEST(ImageExtensions, CroppedAndResizedImagesByPixel)
{
    // 400 x 300: green and yellow edge bands that a square crop cuts away, red then blue between.
    const Image source = bands(300, { { 40, Qt::green }, { 160, Qt::red }, { 160, Qt::blue }, { 40, Qt::yellow } });
    const Image cropped = croppedImageToFitSize(source, QSizeF(100, 100), PNGFileType);
    ASSERT_EQ(cropped.bitmap().size(), QSize(100, 100));
    for (int y : { 0, 50, 99 }) {
        EXPECT_EQ(pixel(cropped, 0, y), QColor(Qt::red)) << y;
        EXPECT_EQ(pixel(cropped, 40, y), QColor(Qt::red)) << y;
        EXPECT_EQ(pixel(cropped, 60, y), QColor(Qt::blue)) << y;
        EXPECT_EQ(pixel(cropped, 99, y), QColor(Qt::blue)) << y;
    }
    EXPECT_EQ(croppedImageToFitSize(source, QSizeF(0, 0), PNGFileType), source);

    // Through JPEG: the colours survive within its loss.
    const Image jpeg = croppedImageToFitSize(source, QSizeF(100, 100), JPEGFileType);
    ASSERT_EQ(jpeg.bitmap().size(), QSize(100, 100));
    EXPECT_GT(pixel(jpeg, 20, 50).red(), 200);
    EXPECT_LT(pixel(jpeg, 20, 50).blue(), 60);

    const Image wide = bands(500, { { 500, Qt::red }, { 500, Qt::blue } });
    const Image resized = resizedImageWithMaxSize(wide, QSizeF(200, 200), PNGFileType);
    ASSERT_EQ(resized.bitmap().size(), QSize(200, 100));
    EXPECT_EQ(pixel(resized, 50, 50), QColor(Qt::red));
    EXPECT_EQ(pixel(resized, 150, 50), QColor(Qt::blue));
    // An image that fits, or an empty maximum, is answered as it is.
    EXPECT_EQ(resizedImageWithMaxSize(resized, QSizeF(200, 200), PNGFileType), resized);
    EXPECT_EQ(resizedImageWithMaxSize(wide, QSizeF(), PNGFileType), wide);
}

TEST(ImageExtensions, BadgesTintsAndReflectionsByPixel)
{
    const Image icon = bands(16, { { 32, Qt::red } });
    const Image badged = iconWithAliasBadge(icon);
    ASSERT_EQ(badged.bitmap().size(), QSize(32, 32));
    EXPECT_EQ(pixel(badged, 30, 2).alpha(), 0);  // above the centred icon
    EXPECT_EQ(pixel(badged, 30, 12), QColor(Qt::red));
    EXPECT_EQ(pixel(badged, 30, 29).alpha(), 0); // below it
    const QColor badge = pixel(badged, 4, 27);   // the badge sits in the lower left corner
    EXPECT_EQ(badge.alpha(), 255);
    EXPECT_NE(badge, QColor(Qt::red));

    const Image half = bands(10, { { 10, Qt::red }, { 10, Qt::transparent } });
    const Image tinted = imageWithColorOverlay(half, QColor(Qt::blue));
    EXPECT_EQ(pixel(tinted, 5, 5), QColor(Qt::blue));
    EXPECT_EQ(pixel(tinted, 15, 5).alpha(), 0);

    // 10 x 10, red above blue: the reflection's lower part shows blue first, fading.
    QImage stacked(10, 10, QImage::Format_ARGB32_Premultiplied);
    stacked.fill(Qt::red);
    QPainter painter(&stacked);
    painter.fillRect(0, 5, 10, 5, Qt::blue);
    painter.end();
    const Image reflection = imageReflectionOfSize(Image(stacked), QSizeF(10, 10));
    ASSERT_EQ(reflection.bitmap().size(), QSize(10, 21));
    EXPECT_EQ(pixel(reflection, 5, 5).alpha(), 0);
    const QColor top = pixel(reflection, 5, 11);
    const QColor bottom = pixel(reflection, 5, 19);
    EXPECT_GT(top.blue(), 200);
    EXPECT_EQ(top.red(), 0);
    EXPECT_NEAR(top.alpha(), 100, 8);
    EXPECT_GT(bottom.red(), 200);
    EXPECT_LT(bottom.alpha(), top.alpha());
}
