#pragma once

#include "platform/ui/view/View.h"

#include <QColor>

// A view filled with one colour, white unless told otherwise: the background of the framework's windows.
class HVNSolidColorView : public platform::View {
    Q_OBJECT

public:
    explicit HVNSolidColorView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

    QColor backgroundColor() const { return m_backgroundColor; }
    // Takes effect at the next redraw; the view is not marked for one.
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }

    void drawRect(const QRectF& dirtyRect) override;

private:
    QColor m_backgroundColor = Qt::white;
};
