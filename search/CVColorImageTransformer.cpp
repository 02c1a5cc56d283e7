/*
 * Draws small colour swatches as images: an oval one, which the transformer also returns for a
 * value, and a rectangular one for menus. Both fill their bounds with the same gradient and edge
 * them with a darker shade of its end colour. An invalid colour is accepted throughout and gives a
 * white to light grey swatch.
 */
#include "search/CVColorImageTransformer.h"

#include "platform/ui/drawing/BezierPath.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "util/ui/ColorExtensions.h"

namespace {

// This and swatchEndColor must test validity alike, or a swatch would mix a label colour with the
// neutral grey pair.
QColor swatchStartColor(const QColor& color)
{
    return color.isValid() ? CVExtensions::labelGradientStartColor(color) : platform::Color::whiteColor();
}

QColor swatchEndColor(const QColor& color)
{
    return color.isValid() ? CVExtensions::labelGradientEndColor(color) : platform::Color::lightGrayColor();
}

// The colour blended a level of the way towards black.
QColor shadowOf(const QColor& color, double level)
{
    // With level 0.2 each component is multiplied by 0.8, so 0.5 becomes 0.4; alpha is kept.
    // Converting to RGB first lets colours of other models be read by component.
    const QColor rgb = color.toRgb();
    return platform::Color::deviceRGB(rgb.redF() * (1 - level), rgb.greenF() * (1 - level), rgb.blueF() * (1 - level),
                                      rgb.alphaF());
}

} // namespace

platform::Gradient CVColorImageTransformer::labelGradient(const QColor& color)
{
    return platform::Gradient(swatchStartColor(color), swatchEndColor(color));
}

QColor CVColorImageTransformer::outlineColor(const QColor& color)
{
    return shadowOf(swatchEndColor(color), 0.2);
}

platform::Image CVColorImageTransformer::swatchForColor(const QColor& color)
{
    // The colour is captured by value, so the drawing code does not depend on the caller's
    // reference.
    return platform::Image::drawn(SwatchSize, false, [color](platform::GraphicsContext& context) {
        const QRectF bounds(QPointF(0, 0), SwatchSize);
        labelGradient(color).drawInBezierPath(platform::BezierPath::bezierPathWithOvalInRect(bounds), 270);
        platform::BezierPath outline = platform::BezierPath::bezierPathWithOvalInRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5));
        outline.setLineWidth(1);
        context.setStrokeColor(outlineColor(color));
        context.strokePath(outline);
    });
}

platform::Image CVColorImageTransformer::menuImageForColor(const QColor& color)
{
    return platform::Image::drawn(MenuSwatchSize, false, [color](platform::GraphicsContext& context) {
        const QRectF bounds(QPointF(0, 0), MenuSwatchSize);
        labelGradient(color).drawInRect(bounds, 270);
        // Stroke and fill get the same colour, so the frame has it whichever of the two frameRect
        // uses.
        context.setStrokeColor(outlineColor(color));
        context.setFillColor(outlineColor(color));
        context.frameRect(bounds, 1);
    });
}

QVariant CVColorImageTransformer::transformedValue(const QVariant& value) const
{
    // A value that cannot become a colour, an empty one included, is treated as an invalid colour,
    // so the result is still an image.
    const QColor color = value.canConvert<QColor>() ? value.value<QColor>() : QColor();
    return QVariant::fromValue(swatchForColor(color));
}
