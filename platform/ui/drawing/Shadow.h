#pragma once

#include <QColor>
#include <QSizeF>

namespace platform {

// A drop shadow for what is drawn after it is set. The offset is in base coordinates, y up, whatever the
// view's flipping: (0, -3) always falls below the shape on screen.
class Shadow {
public:
    Shadow() = default;
    Shadow(const QSizeF& offset, double blurRadius, const QColor& color);

    QSizeF shadowOffset() const { return m_offset; }
    void setShadowOffset(const QSizeF& offset) { m_offset = offset; }
    double shadowBlurRadius() const { return m_blurRadius; }
    void setShadowBlurRadius(double radius) { m_blurRadius = radius; }
    QColor shadowColor() const { return m_color; }
    void setShadowColor(const QColor& color) { m_color = color; }

    // Makes this the shadow of the current graphics context (until the state is restored).
    void set() const;

    bool operator==(const Shadow& other) const = default;

private:
    QSizeF m_offset;
    double m_blurRadius = 0.0;
    QColor m_color = QColor::fromRgbF(0, 0, 0, 1.0 / 3.0);
};

} // namespace platform
