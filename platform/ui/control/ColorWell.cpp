/*
 * Shows a colour swatch that a click turns on or off as a source for the shared colour panel. A
 * file-wide list holds the active wells, and m_active must agree with it, so activate and
 * deactivate change both together. Activating hands the well's colour to the panel; the way back
 * is takeColorFrom, which stores the panel's colour and then sends the action.
 */
#include "platform/ui/control/ColorWell.h"

#include "platform/core/Accessors.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/panel/ColorPanel.h"

#include <QPointer>

namespace platform {

namespace {
// The entries are guarded pointers, so a well that is gone reads as null and activeWells can skip
// it.
QList<QPointer<ColorWell>>& activeList()
{
    static QList<QPointer<ColorWell>> wells;
    return wells;
}
} // namespace

ColorWell::ColorWell(const QRectF& frame, QWidget* parent) : Control(frame, parent) {}

ColorWell::~ColorWell() { activeList().removeAll(QPointer<ColorWell>(this)); }

const KeyValueAccessors* ColorWell::accessors() const
{
    static const Accessors<ColorWell> table =
        Accessors<ColorWell>(Control::accessors()).property("color", &ColorWell::color, &ColorWell::setColor);
    return &table;
}

// Returns a separate list, which lets activate loop over it while deactivate removes entries from
// the shared one.
QList<ColorWell*> ColorWell::activeWells()
{
    QList<ColorWell*> wells;
    for (const QPointer<ColorWell>& well : activeList())
        if (well)
            wells.append(well);
    return wells;
}

// An equal colour returns before any notification or repaint. No action is sent from here, so
// setting a colour from code stays silent towards the target.
void ColorWell::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    willChangeValueForKey(QStringLiteral("color"));
    m_color = color;
    didChangeValueForKey(QStringLiteral("color"));
    update();
}

void ColorWell::activate(bool exclusive)
{
    if (exclusive)
        for (ColorWell* other : activeWells())
            if (other != this)
                other->deactivate();
    // A well that is already active is not appended twice, but the panel below still gets its
    // colour and comes forward again.
    if (!m_active) {
        m_active = true;
        activeList().append(this);
    }
    ColorPanel& panel = ColorPanel::sharedColorPanel();
    panel.setColor(m_color);
    panel.orderFront(this);
    update();
}

void ColorWell::deactivate()
{
    if (!m_active)
        return;
    m_active = false;
    activeList().removeAll(QPointer<ColorWell>(this));
    update();
}

void ColorWell::setBordered(bool bordered)
{
    m_bordered = bordered;
    update();
}

// The action goes out even when the panel's colour equals the current one, since only setColor
// stops early on equality.
void ColorWell::takeColorFrom(ColorPanel* panel)
{
    if (!panel || !m_active)
        return;
    setColor(panel->color());
    sendAction(action(), target());
}

// Replaces the base class's tracking loop: the press itself toggles the well, and no action is
// sent for it.
void ColorWell::mouseDown(const Event&)
{
    if (!isEnabled())
        return;
    if (m_active)
        deactivate();
    else
        activate(true);
}

void ColorWell::drawRect(const QRectF&)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    QRectF swatch = bounds();
    if (m_bordered) {
        context->fillRect(swatch, m_active ? Color::calibratedWhite(0.55) : Color::calibratedWhite(0.85));
        context->setFillColor(Color::calibratedWhite(0.45));
        context->frameRect(swatch);
        // The swatch shrinks by 5 and then by 1 on each side, so a bordered well of 50 by 30 keeps
        // 38 by 18 for the colour.
        swatch = swatch.adjusted(5, 5, -5, -5);
        context->setFillColor(Color::calibratedWhite(0.4));
        context->frameRect(swatch);
        swatch = swatch.adjusted(1, 1, -1, -1);
    }
    // Transparent colours show over a white and black split.
    if (m_color.alpha() < 255) {
        context->fillRect(swatch, Color::whiteColor());
        context->fillRect(QRectF(swatch.x(), swatch.y(), swatch.width() / 2, swatch.height()), Color::blackColor());
    }
    context->setFillColor(m_color);
    context->fillRectUsingOperation(swatch, CompositingOperation::SourceOver);
}

} // namespace platform
