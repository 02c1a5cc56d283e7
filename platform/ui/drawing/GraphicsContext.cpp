/*
 * Draws fills, strokes, images and text through a QPainter, adding the fill and stroke colours,
 * compositing operation and shadow that the kit keeps in its own state. A Scope makes a context
 * current for its thread, which is how paths and gradients find it. Most drawing goes through
 * withShadow, which may run the given paint function twice, first into an offscreen layer for the
 * shadow and then on the real painter. In an unflipped view, images and text are turned over
 * locally, since Qt draws them with y pointing down.
 */
#include "platform/ui/drawing/GraphicsContext.h"

#include "platform/ui/drawing/BezierPath.h"
#include "platform/ui/drawing/Image.h"

#include <QFontMetricsF>
#include <QTextDocument>

#include <cmath>

namespace platform {

namespace {

// One per thread, so a context made current on one thread is not seen by another.
thread_local GraphicsContext* t_current = nullptr;

// One horizontal or vertical pass of a box blur over premultiplied ARGB pixels.
void boxBlurPass(QImage& image, int radius, bool horizontal)
{
    // withShadow passes half the blur rounded down, so a blur of 1 arrives as 0 and the shadow
    // stays sharp.
    if (radius <= 0)
        return;
    const int width = image.width();
    const int height = image.height();
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    std::vector<int> sums(4);
    std::vector<QRgb> line(length);
    for (int l = 0; l < lines; ++l) {
        // The line is copied before any pixel is written, because the sliding window later
        // subtracts original values at places the loop has already overwritten in the image.
        for (int i = 0; i < length; ++i)
            line[i] = horizontal ? reinterpret_cast<const QRgb*>(image.constScanLine(l))[i]
                                 : reinterpret_cast<const QRgb*>(image.constScanLine(i))[l];
        std::fill(sums.begin(), sums.end(), 0);
        // Pixels past either end add nothing while the divisor stays the full window, so the blur
        // fades to transparent at the image's edges.
        auto add = [&](int index, int sign) {
            if (index < 0 || index >= length)
                return;
            const QRgb p = line[index];
            sums[0] += sign * qAlpha(p);
            sums[1] += sign * qRed(p);
            sums[2] += sign * qGreen(p);
            sums[3] += sign * qBlue(p);
        };
        // Fills the window centred on pixel 0; the part at negative indices is ignored by add.
        for (int i = -radius; i <= radius; ++i)
            add(i, 1);
        const int window = 2 * radius + 1;
        for (int i = 0; i < length; ++i) {
            // With radius 1, a lone pixel of alpha 255 becomes three neighbours of 255 / 3 = 85.
            // Averaging premultiplied values weights each colour by its alpha, so clear pixels do
            // not tint the result.
            const QRgb value = qRgba(sums[1] / window, sums[2] / window, sums[3] / window, sums[0] / window);
            if (horizontal)
                reinterpret_cast<QRgb*>(image.scanLine(l))[i] = value;
            else
                reinterpret_cast<QRgb*>(image.scanLine(i))[l] = value;
            // Moves the window on by one, from centre i to i + 1, so the cost per pixel does not
            // grow with the radius.
            add(i - radius, -1);
            add(i + radius + 1, 1);
        }
    }
}

} // namespace

// The painter is used at once, so it must not be null, and it must stay alive as long as the
// context draws.
GraphicsContext::GraphicsContext(QPainter* painter, bool flipped) : m_painter(painter), m_flipped(flipped)
{
    m_painter->setRenderHint(QPainter::Antialiasing, true);
    m_painter->setRenderHint(QPainter::TextAntialiasing, true);
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
}

GraphicsContext::~GraphicsContext() = default;

GraphicsContext* GraphicsContext::current() { return t_current; }

// Remembers the context it replaces, so scopes may nest as long as they end in reverse order of
// their creation.
GraphicsContext::Scope::Scope(GraphicsContext* context) : m_previous(t_current) { t_current = context; }

GraphicsContext::Scope::~Scope() { t_current = m_previous; }

// State is kept in two places, the kit's in m_state and the clip, transform and render hints in
// the painter. Both are saved together and must be restored together.
void GraphicsContext::saveGraphicsState()
{
    m_saved.push_back(m_state);
    m_painter->save();
}

void GraphicsContext::restoreGraphicsState()
{
    // A restore without a matching save is ignored, so saves made on the painter by others are not
    // undone from here.
    if (m_saved.empty())
        return;
    m_state = m_saved.back();
    m_saved.pop_back();
    m_painter->restore();
}

void GraphicsContext::setFillColor(const QColor& color) { m_state.fill = color; }

void GraphicsContext::setStrokeColor(const QColor& color) { m_state.stroke = color; }

void GraphicsContext::setColor(const QColor& color)
{
    m_state.fill = color;
    m_state.stroke = color;
}

void GraphicsContext::setCompositingOperation(CompositingOperation operation) { m_state.operation = operation; }

void GraphicsContext::setImageInterpolation(ImageInterpolation interpolation)
{
    m_state.interpolation = interpolation;
    // The hint is part of the painter's state, so restoreGraphicsState brings it back along with
    // the recorded interpolation. Only None and Low turn smoothing off.
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform,
                             interpolation != ImageInterpolation::None && interpolation != ImageInterpolation::Low);
}

QPainter::CompositionMode GraphicsContext::compositionMode(CompositingOperation operation)
{
    switch (operation) {
    case CompositingOperation::Clear: return QPainter::CompositionMode_Clear;
    case CompositingOperation::Copy: return QPainter::CompositionMode_Source;
    case CompositingOperation::SourceOver: return QPainter::CompositionMode_SourceOver;
    case CompositingOperation::SourceIn: return QPainter::CompositionMode_SourceIn;
    case CompositingOperation::SourceOut: return QPainter::CompositionMode_SourceOut;
    case CompositingOperation::SourceAtop: return QPainter::CompositionMode_SourceAtop;
    case CompositingOperation::DestinationOver: return QPainter::CompositionMode_DestinationOver;
    case CompositingOperation::DestinationIn: return QPainter::CompositionMode_DestinationIn;
    case CompositingOperation::DestinationOut: return QPainter::CompositionMode_DestinationOut;
    case CompositingOperation::DestinationAtop: return QPainter::CompositionMode_DestinationAtop;
    case CompositingOperation::Xor: return QPainter::CompositionMode_Xor;
    // Qt has no mode of this name; Multiply is used as its darkening counterpart.
    case CompositingOperation::PlusDarker: return QPainter::CompositionMode_Multiply;
    case CompositingOperation::PlusLighter: return QPainter::CompositionMode_Plus;
    }
    return QPainter::CompositionMode_SourceOver;
}

// The shadow is made from whatever paint draws, so paint must draw the same thing each time, and
// on the painter it is given, not on m_painter. The bounds are in the view's coordinates and must
// cover the drawing, since the layer is sized from them. With no shadow, a fully transparent one
// or empty bounds, paint runs just once.
void GraphicsContext::withShadow(const QRectF& bounds, const std::function<void(QPainter&)>& paint)
{
    const std::optional<Shadow>& shadow = m_state.shadow;
    if (shadow && shadow->shadowColor().alpha() > 0 && !bounds.isEmpty()) {
        const QTransform transform = m_painter->worldTransform();
        const int blur = int(std::ceil(shadow->shadowBlurRadius()));
        // Three passes spread the drawing by at most three times half the blur, so the padding
        // holds it all: a blur of 5 gives radius 2, a spread of 6 and a pad of 12.
        const int pad = 2 * blur + 2;
        const QRect device = transform.mapRect(bounds).toAlignedRect().adjusted(-pad, -pad, pad, pad);
        QImage layer(device.size(), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            QPainter layerPainter(&layer);
            layerPainter.setRenderHints(m_painter->renderHints());
            // First the view's transform and then a shift that puts the device rectangle's corner
            // at the layer's origin, so the layer matches the device pixel for pixel.
            layerPainter.setTransform(transform * QTransform::fromTranslate(-device.x(), -device.y()));
            paint(layerPainter);
        }
        // Three box passes approximate a Gaussian whose spread is the blur radius.
        const int radius = blur / 2;
        for (int pass = 0; pass < 3; ++pass) {
            boxBlurPass(layer, radius, true);
            boxBlurPass(layer, radius, false);
        }
        {
            QPainter tint(&layer);
            // SourceIn keeps the layer's alpha as a mask and replaces its colours, leaving the
            // blurred silhouette in the shadow's colour.
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(layer.rect(), shadow->shadowColor());
        }
        m_painter->save();
        // The layer is already in device pixels, so the view's transform would otherwise apply
        // twice. The offset therefore counts device pixels with positive height pointing up: a
        // height of -3 puts the shadow 3 pixels lower, in flipped and unflipped views alike.
        m_painter->resetTransform();
        m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        m_painter->drawImage(QPointF(device.x() + shadow->shadowOffset().width(),
                                     device.y() - shadow->shadowOffset().height()),
                             layer);
        m_painter->restore();
    }
    // Painted last so that the drawing lies over its own shadow.
    paint(*m_painter);
}

// Copy replaces what lies beneath, so a translucent fill colour is stored as it is and not
// blended.
void GraphicsContext::fillRect(const QRectF& rect) { fillRectUsingOperation(rect, CompositingOperation::Copy); }

void GraphicsContext::fillRect(const QRectF& rect, const QColor& color)
{
    const QColor saved = m_state.fill;
    // The other overload reads its colour from the state, so the colour is swapped in for this one
    // call and put back.
    m_state.fill = color;
    fillRect(rect);
    m_state.fill = saved;
}

void GraphicsContext::fillRectUsingOperation(const QRectF& rect, CompositingOperation operation)
{
    const QColor color = m_state.fill;
    withShadow(rect, [&](QPainter& painter) {
        painter.save();
        painter.setCompositionMode(compositionMode(operation));
        // Axis-aligned fills stay crisp on whole points.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillRect(rect, color);
        painter.restore();
    });
}

void GraphicsContext::frameRect(const QRectF& rect, double width)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    // The frame lies inside the rectangle, and its strips stop at half of each side. The side
    // strips leave out the corners, so nothing is painted twice: a 10 by 6 rectangle with width 2
    // gives two strips of 10 by 2 and two of 2 by 2.
    const double w = std::min(width, rect.width() / 2.0);
    const double h = std::min(width, rect.height() / 2.0);
    fillRect(QRectF(rect.x(), rect.y(), rect.width(), h));
    fillRect(QRectF(rect.x(), rect.bottom() - h, rect.width(), h));
    fillRect(QRectF(rect.x(), rect.y() + h, w, rect.height() - 2 * h));
    fillRect(QRectF(rect.right() - w, rect.y() + h, w, rect.height() - 2 * h));
}

void GraphicsContext::fillPath(const BezierPath& path)
{
    const QColor color = m_state.fill;
    // Unlike fillRect, paths follow the operation set on the context and keep antialiasing on.
    const CompositingOperation operation = m_state.operation;
    withShadow(path.bounds(), [&](QPainter& painter) {
        painter.save();
        painter.setCompositionMode(compositionMode(operation));
        painter.fillPath(path.painterPath(), color);
        painter.restore();
    });
}

void GraphicsContext::strokePath(const BezierPath& path)
{
    QPen pen = path.pen();
    pen.setColor(m_state.stroke);
    // A cosmetic pen keeps the same width on the device whatever the transform, so a line of width
    // 0 still shows.
    if (pen.widthF() <= 0)
        pen.setCosmetic(true);
    const CompositingOperation operation = m_state.operation;
    // The path's bounds follow its geometry, but a stroke reaches half its width beyond them;
    // growing by the full width leaves room for it in the shadow layer.
    const double grow = path.lineWidth();
    withShadow(path.bounds().adjusted(-grow, -grow, grow, grow), [&](QPainter& painter) {
        painter.save();
        painter.setCompositionMode(compositionMode(operation));
        painter.strokePath(path.painterPath(), pen);
        painter.restore();
    });
}

// Clips can only shrink this way; a wider one comes back through restoreGraphicsState.
void GraphicsContext::clipToRect(const QRectF& rect) { m_painter->setClipRect(rect, Qt::IntersectClip); }

// Gives paint a local space with its origin at the rectangle's top left and y pointing down,
// whichever way the view runs. In an unflipped view with a rectangle at y 10 and height 20, local
// y 5 lands at 30 - 5 = 25.
void GraphicsContext::drawFlipped(const QRectF& rect, const std::function<void(QPainter&, const QRectF&)>& paint)
{
    m_painter->save();
    if (m_flipped) {
        m_painter->translate(rect.x(), rect.y());
    } else {
        m_painter->translate(rect.x(), rect.y() + rect.height());
        m_painter->scale(1.0, -1.0);
    }
    paint(*m_painter, QRectF(0, 0, rect.width(), rect.height()));
    m_painter->restore();
}

void GraphicsContext::drawImage(const Image& image, const QRectF& destination, const QRectF& source,
                                CompositingOperation operation, double fraction)
{
    if (image.isNull() || destination.isEmpty())
        return;
    const QImage& bitmap = image.bitmap();
    const QSizeF size = image.size();
    QRectF pixels(bitmap.rect());
    // An empty source means the whole image. Otherwise points become pixels and y is turned over:
    // for an image of 100 by 50 points with 200 by 100 pixels, the source 10, 5, 20, 10 becomes x
    // 20, y (50 - 5 - 10) * 2 = 70, width 40 and height 20.
    if (source.isValid() && !source.isEmpty() && size.width() > 0 && size.height() > 0) {
        // Image coordinates run upwards from the image's bottom edge.
        const double sx = bitmap.width() / size.width();
        const double sy = bitmap.height() / size.height();
        pixels = QRectF(source.x() * sx, (size.height() - source.y() - source.height()) * sy, source.width() * sx,
                        source.height() * sy);
    }
    withShadow(destination, [&](QPainter& painter) {
        painter.save();
        painter.setCompositionMode(compositionMode(operation));
        // Multiplied into the painter's opacity, so a fade already in force still counts.
        painter.setOpacity(painter.opacity() * fraction);
        // Turned over by hand and not through drawFlipped, which draws on m_painter, while this
        // may be painting the shadow layer.
        if (m_flipped) {
            painter.drawImage(destination, bitmap, pixels);
        } else {
            painter.translate(destination.x(), destination.y() + destination.height());
            painter.scale(1.0, -1.0);
            painter.drawImage(QRectF(0, 0, destination.width(), destination.height()), bitmap, pixels);
        }
        painter.restore();
    });
}

namespace {

Qt::Alignment horizontalAlignment(TextAlignment alignment)
{
    switch (alignment) {
    case TextAlignment::Right: return Qt::AlignRight;
    case TextAlignment::Center: return Qt::AlignHCenter;
    case TextAlignment::Justified: return Qt::AlignJustify;
    case TextAlignment::Left:
    case TextAlignment::Natural: break;
    }
    return Qt::AlignLeft;
}

bool truncates(LineBreakMode mode)
{
    return mode == LineBreakMode::TruncatingHead || mode == LineBreakMode::TruncatingMiddle ||
           mode == LineBreakMode::TruncatingTail;
}

} // namespace

QString GraphicsContext::truncatedString(const QString& string, double width, const TextAttributes& attributes)
{
    if (!truncates(attributes.lineBreakMode))
        return string;
    // The names tell opposite things apart by side: truncating the head removes the start of the
    // text, which Qt calls eliding left.
    const Qt::TextElideMode mode = attributes.lineBreakMode == LineBreakMode::TruncatingHead     ? Qt::ElideLeft
                                   : attributes.lineBreakMode == LineBreakMode::TruncatingMiddle ? Qt::ElideMiddle
                                                                                                 : Qt::ElideRight;
    QString line = string;
    // The result is a single line, so line breaks become spaces and words on either side stay
    // apart.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QFontMetricsF(attributes.font).elidedText(line, mode, width);
}

void GraphicsContext::drawString(const QString& string, const QRectF& rect, const TextAttributes& attributes)
{
    if (string.isEmpty() || rect.width() <= 0 || rect.height() <= 0)
        return;
    // withShadow takes its shadow from the state, so one given in the attributes is put there for
    // this call only; without one, the context's own shadow applies.
    const std::optional<Shadow> savedShadow = m_state.shadow;
    if (attributes.shadow)
        m_state.shadow = attributes.shadow;
    withShadow(rect, [&](QPainter& painter) {
        painter.save();
        if (m_flipped) {
            painter.translate(rect.x(), rect.y());
        } else {
            painter.translate(rect.x(), rect.y() + rect.height());
            painter.scale(1.0, -1.0);
        }
        const QRectF local(0, 0, rect.width(), rect.height());
        // Text that does not fit is cut at the rectangle's edges.
        painter.setClipRect(local, Qt::IntersectClip);
        QFont font = attributes.font;
        font.setUnderline(attributes.underline);
        painter.setFont(font);
        painter.setPen(attributes.foregroundColor);
        if (attributes.backgroundColor)
            painter.fillRect(QRectF(QPointF(0, 0), sizeOfString(string, attributes)).intersected(local),
                             *attributes.backgroundColor);
        int flags = int(horizontalAlignment(attributes.alignment)) | Qt::AlignTop;
        QString text = string;
        // Truncated text is shortened to the width first and then kept on one line. Clipping sets
        // no flag, so explicit line breaks still hold but long lines are not wrapped.
        if (truncates(attributes.lineBreakMode)) {
            text = truncatedString(string, rect.width(), attributes);
            flags |= Qt::TextSingleLine;
        } else if (attributes.lineBreakMode == LineBreakMode::WordWrapping) {
            flags |= Qt::TextWordWrap;
        } else if (attributes.lineBreakMode == LineBreakMode::CharWrapping) {
            flags |= Qt::TextWrapAnywhere;
        }
        painter.drawText(local, flags, text);
        painter.restore();
    });
    m_state.shadow = savedShadow;
}

void GraphicsContext::drawString(const QString& string, const QPointF& point, const TextAttributes& attributes)
{
    // The rectangle is measured from the unwrapped text, so wrapping is turned off to keep
    // rounding from pushing a word to a second line. A width of 40.2 is rounded up and given one
    // more, making 42. The point is the rectangle's origin: its top left in a flipped view, its
    // bottom left otherwise.
    TextAttributes single = attributes;
    if (single.lineBreakMode == LineBreakMode::WordWrapping || single.lineBreakMode == LineBreakMode::CharWrapping)
        single.lineBreakMode = LineBreakMode::Clipping;
    const QSizeF size = sizeOfString(string, attributes);
    drawString(string, QRectF(point, QSizeF(std::ceil(size.width()) + 1, std::ceil(size.height()))), single);
}

QSizeF GraphicsContext::sizeOfString(const QString& string, const TextAttributes& attributes)
{
    const QFontMetricsF metrics(attributes.font);
    // Text with line breaks is laid out in a box too large to wrap it. A single line takes its
    // advance and the font's height, so an empty string has no width but still a line's height.
    if (string.contains(QLatin1Char('\n')))
        return metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, string).size();
    return QSizeF(metrics.horizontalAdvance(string), metrics.height());
}

void GraphicsContext::drawTextDocument(QTextDocument& document, const QRectF& rect)
{
    // QTextDocument lays out downwards from its origin, which is the space drawFlipped provides;
    // the local rectangle also limits what is drawn.
    drawFlipped(rect, [&](QPainter& painter, const QRectF& local) { document.drawContents(&painter, local); });
}

} // namespace platform
