#pragma once

#include "platform/binding/ValueTransformer.h"
#include "platform/ui/drawing/Gradient.h"
#include "platform/ui/drawing/Image.h"

#include <QColor>
#include <QSizeF>

// A label colour as the round swatch shown in front of a label's name (one way: a colour, or none for
// the no-label swatch, to an image). Also the drawing the label lists share: the label gradient of a
// colour (white to light grey without one), its outline colour and the oblong swatch of a colour menu.
class CVColorImageTransformer final : public platform::ValueTransformer {
public:
    static constexpr QSizeF SwatchSize = QSizeF(10, 10);
    static constexpr QSizeF MenuSwatchSize = QSizeF(20, 12);

    QVariant transformedValue(const QVariant& value) const override;

    // The swatch of a colour: an oval of the label gradient at 270 degrees inside a one-point outline.
    static platform::Image swatchForColor(const QColor& color);
    // The colour menu's swatch: the gradient at 270 degrees in a one-point frame of the outline colour.
    static platform::Image menuImageForColor(const QColor& color);
    // From the lighter to the darker form of the colour; white to light grey for an invalid colour.
    static platform::Gradient labelGradient(const QColor& color);
    // The gradient's end colour darkened by a fifth (black for an invalid colour's grey darkened).
    static QColor outlineColor(const QColor& color);
};
