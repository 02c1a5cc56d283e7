#pragma once

#include "platform/ui/view/View.h"

#include <QColor>

// A view that fills its bounds with one background colour (white to begin with).
class CVSolidColorView : public platform::View {
    Q_OBJECT

public:
    explicit CVSolidColorView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

    QColor backgroundColor() const { return m_backgroundColor; }
    // Does not redraw by itself.
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }

    bool isOpaque() const override { return m_backgroundColor.isValid() && m_backgroundColor.alphaF() > 0; }
    void drawRect(const QRectF& dirtyRect) override;

private:
    QColor m_backgroundColor;
};
