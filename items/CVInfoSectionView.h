#pragma once

#include "platform/ui/view/View.h"

#include <QColor>

// The background of an info-panel section: a vertical gradient, light at the top. Sections lay their
// fields out from the top (flipped).
class CVInfoSectionView : public platform::View {
public:
    explicit CVInfoSectionView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

    bool isFlipped() const override { return true; }
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool flag);
    QColor startGradientColor() const { return m_startGradientColor; }
    void setStartGradientColor(const QColor& color);
    QColor endGradientColor() const { return m_endGradientColor; }
    void setEndGradientColor(const QColor& color);

    void drawRect(const QRectF& dirtyRect) override;

private:
    bool m_drawsBackground = true;
    QColor m_startGradientColor;
    QColor m_endGradientColor;
};
