#include "platform/data/FontSize.h"
#include "platform/ui/drawing/BezierPath.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/drawing/Gradient.h"
#include "platform/ui/drawing/Image.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>

using namespace platform;

namespace {

// Draws into a 40 x 40 image with a context of the given flipping, as a view's drawRect would run.
QImage draw(bool flipped, const std::function<void(GraphicsContext&)>& paint)
{
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    if (!flipped) {
        painter.translate(0, 40);
        painter.scale(1, -1);
    }
    GraphicsContext context(&painter, flipped);
    GraphicsContext::Scope scope(&context);
    paint(context);
    painter.end();
    return image;
}

} // namespace

TEST(GraphicsContext, UnflippedCoordinatesGrowUpwards)
{
    // A rect at the low y of an unflipped context is at the visual bottom.
    const QImage unflipped = draw(false, [](GraphicsContext& c) { c.fillRect(QRectF(0, 0, 40, 10), Qt::red); });
    EXPECT_TRUE(uitest::near(unflipped.pixel(20, 35), Qt::red));
    EXPECT_TRUE(uitest::near(unflipped.pixel(20, 5), Qt::white));
    const QImage flipped = draw(true, [](GraphicsContext& c) { c.fillRect(QRectF(0, 0, 40, 10), Qt::red); });
    EXPECT_TRUE(uitest::near(flipped.pixel(20, 5), Qt::red));
}

TEST(GraphicsContext, RectFillCopiesAndFramesStayInside)
{
    const QImage image = draw(true, [](GraphicsContext& c) {
        c.fillRect(QRectF(0, 0, 40, 40), Qt::blue);
        // A clear fill clears rather than blending nothing in.
        c.fillRect(QRectF(0, 0, 10, 10), Color::clearColor());
        c.setFillColor(Qt::black);
        c.frameRect(QRectF(20, 20, 10, 10));
    });
    EXPECT_EQ(qAlpha(image.pixel(5, 5)), 0);
    EXPECT_TRUE(uitest::near(image.pixel(20, 20), Qt::black));
    EXPECT_TRUE(uitest::near(image.pixel(29, 29), Qt::black));
    EXPECT_TRUE(uitest::near(image.pixel(30, 30), Qt::blue));
    EXPECT_TRUE(uitest::near(image.pixel(25, 25), Qt::blue));
}

TEST(GraphicsContext, GradientAngleFollowsTheViewsCoordinates)
{
    const Gradient gradient(Qt::black, Qt::white);
    struct Row {
        bool flipped;
        double angle;
        bool blackAtTop;
    };
    const Row rows[] = {{false, 90, false}, {false, 270, true}, {true, 90, true}, {true, 270, false}};
    for (const Row& row : rows) {
        const QImage image = draw(row.flipped, [&](GraphicsContext&) { gradient.drawInRect(QRectF(0, 0, 40, 40), row.angle); });
        const int top = qRed(image.pixel(20, 1));
        const int bottom = qRed(image.pixel(20, 38));
        EXPECT_EQ(top < bottom, row.blackAtTop) << "flipped " << row.flipped << " angle " << row.angle;
    }
    EXPECT_EQ(gradient.interpolatedColorAtLocation(0.5).red(), 128);
}

TEST(GraphicsContext, ArcsRunClockwiseOnScreenInFlippedViews)
{
    // A quarter sector from 270 degrees growing: in a flipped view it spans 12 to 3 o'clock.
    const QImage image = draw(true, [](GraphicsContext& c) {
        BezierPath sector;
        sector.moveToPoint(QPointF(20, 20));
        sector.appendBezierPathWithArcWithCenter(QPointF(20, 20), 15, 270, 360);
        sector.closePath();
        c.setFillColor(Qt::red);
        c.fillPath(sector);
    });
    EXPECT_TRUE(uitest::near(image.pixel(27, 13), Qt::red));   // upper right
    EXPECT_TRUE(uitest::near(image.pixel(13, 13), Qt::white)); // upper left
    EXPECT_TRUE(uitest::near(image.pixel(27, 27), Qt::white)); // lower right
    // Equal angles add no arc; a wrap past 360 sweeps the short way up.
    BezierPath empty;
    empty.appendBezierPathWithArcWithCenter(QPointF(0, 0), 10, 270, 270);
    EXPECT_LE(empty.elementCount(), 1);
    BezierPath half;
    half.appendBezierPathWithArcWithCenter(QPointF(0, 0), 10, 270, 90);
    EXPECT_NEAR(half.bounds().left(), 0, 0.01);
    EXPECT_NEAR(half.bounds().right(), 10, 0.01);
}

TEST(GraphicsContext, ShadowFallsBelowInBothFlippings)
{
    for (bool flipped : {false, true}) {
        const QImage image = draw(flipped, [&](GraphicsContext& c) {
            c.setShadow(Shadow(QSizeF(0, -6), 0, Qt::black));
            c.setFillColor(Qt::red);
            // The visual middle band, whatever the flipping.
            c.fillPath(BezierPath::bezierPathWithRect(QRectF(10, 15, 20, 10)));
        });
        EXPECT_TRUE(uitest::near(image.pixel(20, 20), Qt::red)) << flipped;
        EXPECT_TRUE(uitest::near(image.pixel(20, 28), Qt::black)) << flipped;  // below the shape
        EXPECT_TRUE(uitest::near(image.pixel(20, 12), Qt::white)) << flipped;  // nothing above
    }
}

TEST(GraphicsContext, ImagesDrawUprightAndComposite)
{
    // An image red on its top half and blue on its bottom half.
    QImage bitmap(10, 10, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::blue);
    QPainter(&bitmap).fillRect(QRect(0, 0, 10, 5), Qt::red);
    const Image image(bitmap);
    for (bool flipped : {false, true}) {
        const QImage drawn = draw(flipped, [&](GraphicsContext& c) { c.drawImage(image, QRectF(0, 0, 40, 40)); });
        EXPECT_TRUE(uitest::near(drawn.pixel(20, 5), Qt::red)) << flipped;
        EXPECT_TRUE(uitest::near(drawn.pixel(20, 35), Qt::blue)) << flipped;
    }
    // Source-in keeps the image only where something was drawn; source-atop keeps the destination's alpha.
    QImage transparent(40, 40, QImage::Format_ARGB32_Premultiplied);
    transparent.fill(Qt::transparent);
    {
        QPainter painter(&transparent);
        GraphicsContext context(&painter, true);
        context.fillRect(QRectF(0, 0, 20, 40), Qt::green);
        context.drawImage(image, QRectF(0, 0, 40, 40), QRectF(), CompositingOperation::SourceAtop, 1.0);
    }
    EXPECT_TRUE(uitest::near(transparent.pixel(10, 5), Qt::red));
    EXPECT_EQ(qAlpha(transparent.pixel(30, 5)), 0);
    // A template image tinted takes the colour where it is opaque.
    const Image tinted = image.tinted(Qt::green);
    EXPECT_TRUE(uitest::near(tinted.bitmap().pixel(5, 8), Qt::green));
}

TEST(GraphicsContext, TextIsMeasuredAndTruncated)
{
    TextAttributes attributes;
    attributes.font = TextAttributes::systemFont(13);
    attributes.lineBreakMode = LineBreakMode::TruncatingMiddle;
    const QString title = QStringLiteral("A long group name that does not fit");
    const QSizeF full = GraphicsContext::sizeOfString(title, attributes);
    EXPECT_GT(full.width(), 100);
    const QString shown = GraphicsContext::truncatedString(title, 100, attributes);
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_TRUE(shown.startsWith(QLatin1Char('A')));
    EXPECT_TRUE(shown.endsWith(QLatin1String("fit")));
    EXPECT_LE(GraphicsContext::sizeOfString(shown, attributes).width(), 100);
    // Text in an unflipped view is drawn upright from the rect's visual top.
    const QImage image = draw(false, [&](GraphicsContext& c) {
        TextAttributes big = attributes;
        big.font = TextAttributes::systemFont(20);
        c.drawString(QStringLiteral("TT"), QRectF(0, 20, 40, 20), big);
    });
    int darkTop = 0, darkBottom = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (qRed(image.pixel(x, y)) < 100)
                (y < 20 ? darkTop : darkBottom)++;
    EXPECT_GT(darkTop, 10);
    EXPECT_EQ(darkBottom, 0);
}

// A font's size is its size in the units frames are laid out in: a 13-point font is 13 pixels, its line
// fits a band little higher than that, and fractional sizes come back as they were given.
TEST(GraphicsContext, FontSizesAreFrameUnits)
{
    for (const double size : {9.5, 10.0, 11.0, 13.0, 20.0}) {
        SCOPED_TRACE(size);
        const QFont font = TextAttributes::systemFont(size);
        EXPECT_EQ(fontSize(font), size);
        EXPECT_NEAR(QFontInfo(font).pixelSize(), size, 0.5);
        EXPECT_LE(QFontMetricsF(font).height(), std::ceil(size * 1.25));
    }
    QFont pixels = TextAttributes::systemFont();
    pixels.setPixelSize(15);
    EXPECT_EQ(fontSize(pixels), 15);
}

TEST(Color, HueSaturationBrightness)
{
    const Color::HSB white = Color::hsbComponents(Color::whiteColor());
    EXPECT_DOUBLE_EQ(white.saturation, 0.0);
    EXPECT_DOUBLE_EQ(white.brightness, 1.0);
    EXPECT_EQ(white.hue, 0.0);
    const QColor red = Color::deviceHSB(0.0, 1.0, 1.0);
    EXPECT_EQ(red, QColor(255, 0, 0));
    EXPECT_EQ(Color::calibratedWhite(0.4).red(), 102);
}
