#pragma once

#include "platform/ui/control/Control.h"

#include <QColor>

namespace platform {

class ColorPanel;

// A swatch of a colour. Clicking it makes it the active well, which opens the colour panel with its colour;
// while active, colours chosen in the panel become the well's and send its action.
class ColorWell : public Control {
    Q_OBJECT

public:
    explicit ColorWell(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~ColorWell() override;

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    bool isActive() const { return m_active; }
    // With exclusive, other active wells stop being active.
    void activate(bool exclusive);
    void deactivate();
    bool isBordered() const { return m_bordered; }
    void setBordered(bool bordered);
    // The colour the panel's user chose, when this well is active.
    void takeColorFrom(ColorPanel* panel);

    static QList<ColorWell*> activeWells();

    void drawRect(const QRectF& dirtyRect) override;
    void mouseDown(const Event& event) override;

protected:
    const KeyValueAccessors* accessors() const override;

private:
    QColor m_color = QColor(Qt::white);
    bool m_active = false;
    bool m_bordered = true;
};

} // namespace platform
