/*
 * Supplies the shelf's control images by name, drawing in code those that the general image lookup
 * does not have. imageNamed tries that lookup first, then hudDrawnImage, which picks a drawing
 * from the name and hands segments and progress frames to their own helpers. A drawn image is
 * registered under its name, while an unknown name gives a null image. The drawings are unflipped,
 * so y grows upwards, and pieces meant to be joined leave their shared edges open.
 */
#include "shelf/CVHUDImages.h"

#include "shelf/CVHUDStyle.h"

#include "platform/ui/drawing/BezierPath.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/Gradient.h"
#include "platform/ui/drawing/GraphicsContext.h"

#include <QRegularExpression>

#include <cmath>

using namespace platform;

namespace {

constexpr double hudSegmentHeight = 20.0;
constexpr double hudSegmentCapWidth = 6.0;
constexpr double hudScrollerWidth = 15.0;

// One end, the middle or the divider of a segment: a dark glass pill, lighter while pressed or selected.
Image hudSegmentPiece(const QString& piece, bool highlighted)
{
    const double width = piece == QLatin1String("Divider") ? 1.0 : piece == QLatin1String("Middle") ? 4.0 : hudSegmentCapWidth;
    return Image::drawn(QSizeF(width, hudSegmentHeight), false, [=](GraphicsContext& context) {
        const QColor top = highlighted ? Color::calibratedWhite(0.55, 0.85) : Color::calibratedWhite(0.35, 0.7);
        const QColor bottom = highlighted ? Color::calibratedWhite(0.30, 0.85) : Color::calibratedWhite(0.12, 0.7);
        if (piece == QLatin1String("Divider")) {
            // Spans y 1 to 19, clear of the outlines that the neighbouring pieces stroke at 0.5
            // and 19.5.
            context.fillRect(QRectF(0, 1, 1, hudSegmentHeight - 2), CVHUDStyle::borderColor());
            return;
        }
        // The caps are halves of a pill twice their width; the middle a band of the same gradient.
        QRectF pill(0, 0.5, width, hudSegmentHeight - 1);
        // In an image 6 wide, the left pill runs from x 0.5 to 12.5 and the right one from -6.5 to
        // 5.5. The far side falls outside the image, so no outline is drawn where a cap meets the
        // middle.
        if (piece == QLatin1String("Left"))
            pill = QRectF(0.5, 0.5, width * 2, hudSegmentHeight - 1);
        else if (piece == QLatin1String("Right"))
            pill = QRectF(-width - 0.5, 0.5, width * 2, hudSegmentHeight - 1);
        const double radius = piece == QLatin1String("Middle") ? 0.0 : (hudSegmentHeight - 1) / 2;
        BezierPath path = BezierPath::bezierPathWithRoundedRect(pill, radius, radius);
        // Angle 90 in this unflipped drawing: the first colour at the bottom.
        Gradient(bottom, top).drawInBezierPath(path, 90);
        context.setStrokeColor(CVHUDStyle::borderColor());
        // Only the top and bottom edges are stroked; outlining the whole band would put a vertical
        // line at every joint.
        if (piece == QLatin1String("Middle")) {
            BezierPath::strokeLineFromPoint(QPointF(0, 0.5), QPointF(width, 0.5));
            BezierPath::strokeLineFromPoint(QPointF(0, hudSegmentHeight - 0.5), QPointF(width, hudSegmentHeight - 0.5));
        } else {
            context.strokePath(path);
        }
    });
}

Image hudProgressFrame(int frame)
{
    return Image::drawn(QSizeF(16, 16), false, [frame](GraphicsContext& context) {
        const int count = CVHUDImages::progressFrameCount;
        for (int i = 0; i < count; ++i) {
            // Spoke 0 points straight up and the angle falls as i grows, so the spokes run
            // clockwise.
            const double angle = (90.0 - 360.0 * i / count) * M_PI / 180.0;
            // The spoke the frame stands at is brightest; the ones behind it fade out.
            const int age = (frame - i + count) % count;
            BezierPath spoke;
            spoke.moveToPoint(QPointF(8 + 3.5 * std::cos(angle), 8 + 3.5 * std::sin(angle)));
            // The outer end at 7 plus half the line width for the round cap reaches 7.8 from the
            // centre, just inside the 16-unit square.
            spoke.lineToPoint(QPointF(8 + 7 * std::cos(angle), 8 + 7 * std::sin(angle)));
            spoke.setLineWidth(1.6);
            spoke.setLineCapStyle(BezierPath::LineCap::Round);
            // Age 0 is opaque, and the oldest spoke stays a little above 0.2. For frame 0, spoke 1
            // has age count - 1 and is the faintest, so the bright spoke moves clockwise as the
            // frame number rises.
            context.setStrokeColor(Color::calibratedWhite(1.0, 1.0 - 0.8 * age / count));
            context.strokePath(spoke);
        }
    });
}

Image hudDrawnImage(const QString& name)
{
    // A trailing H asks for the highlighted piece: HUDSegmentLeftH is the left cap, lit. The
    // divider has no such form and gives a null image.
    static const QRegularExpression segment(QStringLiteral("^HUDSegment(Left|Right|Middle|Divider)(H?)$"));
    if (const QRegularExpressionMatch match = segment.match(name); match.hasMatch()) {
        if (match.captured(1) == QLatin1String("Divider") && !match.captured(2).isEmpty())
            return Image();
        return hudSegmentPiece(match.captured(1), !match.captured(2).isEmpty());
    }
    static const QRegularExpression progress(QStringLiteral("^HUDProgress(\\d\\d)$"));
    if (const QRegularExpressionMatch match = progress.match(name); match.hasMatch()) {
        // Names count from 01 and frames from 0, so HUDProgress01 draws frame 0; 00 and numbers
        // past the last frame give a null image.
        const int number = match.captured(1).toInt();
        return number >= 1 && number <= CVHUDImages::progressFrameCount ? hudProgressFrame(number - 1) : Image();
    }
    if (name == QLatin1String("HUDScrollerBackground"))
        return Image::drawn(QSizeF(hudScrollerWidth, 16), false, [](GraphicsContext& context) {
            Gradient(Color::calibratedWhite(0.10, 0.9), Color::calibratedWhite(0.16, 0.9)).drawInRect(QRectF(0, 0, hudScrollerWidth, 16), 0);
        });
    if (name == QLatin1String("HUDScrollerTop") || name == QLatin1String("HUDScrollerBottom")) {
        // With y growing upwards, the top arrow has its base at 5 and its tip at 9; the bottom one
        // swaps them.
        const bool up = name == QLatin1String("HUDScrollerTop");
        return Image::drawn(QSizeF(hudScrollerWidth, 14), false, [up](GraphicsContext& context) {
            context.fillRect(QRectF(0, 0, hudScrollerWidth, 14), Color::calibratedWhite(0.12, 0.9));
            BezierPath arrow;
            arrow.moveToPoint(QPointF(4.5, up ? 5 : 9));
            arrow.lineToPoint(QPointF(10.5, up ? 5 : 9));
            arrow.lineToPoint(QPointF(7.5, up ? 9 : 5));
            arrow.closePath();
            context.setFillColor(Color::calibratedWhite(0.85));
            context.fillPath(arrow);
        });
    }
    if (name.startsWith(QLatin1String("HUDScrollerKnob"))) {
        // 15 is the length of the prefix HUDScrollerKnob; what follows must be one of the three
        // parts.
        const QString part = name.mid(15);
        if (part != QLatin1String("Top") && part != QLatin1String("Middle") && part != QLatin1String("Bottom"))
            return Image();
        const double height = part == QLatin1String("Middle") ? 2.0 : 6.0;
        return Image::drawn(QSizeF(hudScrollerWidth - 2, height), false, [part, height](GraphicsContext&) {
            const double width = hudScrollerWidth - 2;
            // The knob is a rounded bar; the caps hold its rounded ends.
            QRectF bar(2, 0, width - 4, height);
            // Each cap shows half of a bar 12 high. The top one spans -6 to 6, so only its upper
            // end is rounded within the image; the radius of 4.5 leaves the cut edge at the full
            // width of 9 to meet the middle.
            if (part == QLatin1String("Top"))
                bar = QRectF(2, -height, width - 4, height * 2);
            else if (part == QLatin1String("Bottom"))
                bar = QRectF(2, 0, width - 4, height * 2);
            const double radius = part == QLatin1String("Middle") ? 0.0 : (width - 4) / 2;
            Gradient(Color::calibratedWhite(0.62), Color::calibratedWhite(0.48))
                .drawInBezierPath(BezierPath::bezierPathWithRoundedRect(bar, radius, radius), 0);
        });
    }
    if (name == QLatin1String("SearchTemplate")) {
        Image image = Image::drawn(QSizeF(14, 14), false, [](GraphicsContext& context) {
            BezierPath lens = BezierPath::bezierPathWithOvalInRect(QRectF(1.5, 4.5, 8, 8));
            lens.setLineWidth(1.6);
            context.setStrokeColor(Color::blackColor());
            context.strokePath(lens);
            BezierPath handle;
            // Starts on the lens's ring: its centre is (5.5, 8.5) and its radius 4, and this point
            // lies about 3.96 away.
            handle.moveToPoint(QPointF(8.3, 5.7));
            handle.lineToPoint(QPointF(12.5, 1.5));
            handle.setLineWidth(2);
            handle.setLineCapStyle(BezierPath::LineCap::Round);
            context.strokePath(handle);
        });
        image.setTemplate(true);
        return image;
    }
    if (name == QLatin1String("CancelTemplate")) {
        Image image = Image::drawn(QSizeF(14, 14), false, [](GraphicsContext& context) {
            context.setFillColor(Color::blackColor());
            context.fillPath(BezierPath::bezierPathWithOvalInRect(QRectF(0.5, 0.5, 13, 13)));
            BezierPath cross;
            cross.moveToPoint(QPointF(4.5, 4.5));
            cross.lineToPoint(QPointF(9.5, 9.5));
            cross.moveToPoint(QPointF(9.5, 4.5));
            cross.lineToPoint(QPointF(4.5, 9.5));
            cross.setLineWidth(1.6);
            // Clear erases instead of painting, so the cross becomes a hole in the disc. The disc
            // must therefore be filled first.
            context.setCompositingOperation(CompositingOperation::Clear);
            context.strokePath(cross);
        });
        image.setTemplate(true);
        return image;
    }
    if (name == QLatin1String("PopupArrows"))
        return Image::drawn(QSizeF(7, 11), false, [](GraphicsContext& context) {
            context.setFillColor(Color::blackColor());
            // The two triangles stop at y 6.5 and 4.5, leaving a gap of 2 between them.
            BezierPath up;
            up.moveToPoint(QPointF(0, 6.5));
            up.lineToPoint(QPointF(7, 6.5));
            up.lineToPoint(QPointF(3.5, 11));
            up.closePath();
            context.fillPath(up);
            BezierPath down;
            down.moveToPoint(QPointF(0, 4.5));
            down.lineToPoint(QPointF(7, 4.5));
            down.lineToPoint(QPointF(3.5, 0));
            down.closePath();
            context.fillPath(down);
        });
    return Image();
}

} // namespace

Image CVHUDImages::imageNamed(const QString& name)
{
    // An image already available under the name takes precedence over the drawing.
    Image image = Image::imageNamed(name);
    if (!image.isNull())
        return image;
    image = hudDrawnImage(name);
    // Null results are not registered, so an unknown name is tried again at each call.
    if (!image.isNull())
        Image::registerImage(name, image);
    return image;
}
