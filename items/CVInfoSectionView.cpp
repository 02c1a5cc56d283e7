/*
 * Paints a section's background as a two-colour gradient, or nothing when drawing is switched off;
 * each setter stores its value and asks for a repaint.
 */
#include "items/CVInfoSectionView.h"

#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/Gradient.h"

using namespace platform;

CVInfoSectionView::CVInfoSectionView(const QRectF& frame, QWidget* parent)
    : View(frame, parent),
      m_startGradientColor(Color::calibratedWhite(0.95, 1.0)),
      m_endGradientColor(Color::calibratedWhite(0.9, 1.0))
{
}

void CVInfoSectionView::setDrawsBackground(bool flag)
{
    m_drawsBackground = flag;
    setNeedsDisplay();
}

void CVInfoSectionView::setStartGradientColor(const QColor& color)
{
    m_startGradientColor = color;
    setNeedsDisplay();
}

void CVInfoSectionView::setEndGradientColor(const QColor& color)
{
    m_endGradientColor = color;
    setNeedsDisplay();
}

// The dirty rectangle is ignored: a gradient fitted to a smaller area would squeeze the whole
// colour run into it.
void CVInfoSectionView::drawRect(const QRectF&)
{
    if (!m_drawsBackground)
        return;
    // 270 degrees: the start colour at the visual top, in either orientation.
    Gradient(m_startGradientColor, m_endGradientColor).drawInRect(bounds(), isFlipped() ? 90 : 270);
}
