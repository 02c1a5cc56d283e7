/*
 * Connects a view to the cell that holds its value, font, action and look. Setters pass the change
 * to the cell and then ask for a repaint, and for a new layout where the size may differ. Mouse
 * clicks and performClick both end in didTrackMouseUpInside, the one place a subclass overrides to
 * change what a click does. The cell pointer must never be null, because the accessors use it
 * unchecked.
 */
#include "platform/ui/control/Control.h"

#include "platform/core/Accessors.h"
#include "platform/ui/app/Application.h"

#include <QEvent>

#include <cmath>

namespace platform {

Control::Control(const QRectF& frame, QWidget* parent) : Control(std::make_unique<Cell>(), frame, parent) {}

Control::Control(std::unique_ptr<Cell> cell, const QRectF& frame, QWidget* parent)
    : View(frame, parent), m_cell(std::move(cell))
{
    // A null cell is replaced by a plain one to keep the pointer valid.
    if (!m_cell)
        m_cell = std::make_unique<Cell>();
    m_cell->setControlView(this);
}

Control::~Control() = default;

const KeyValueAccessors* Control::accessors() const
{
    static const Accessors<Control> table = Accessors<Control>(View::accessors())
                                                .property("enabled", &Control::isEnabled, &Control::setEnabled)
                                                .property("objectValue", &Control::objectValue, &Control::setObjectValue)
                                                .property("value", &Control::objectValue, &Control::setObjectValue)
                                                .property("stringValue", &Control::stringValue, &Control::setStringValue)
                                                .property("doubleValue", &Control::doubleValue, &Control::setDoubleValue);
    return &table;
}

// Null is ignored and the old cell stays. The old cell is destroyed here, so pointers taken from
// cell() go stale. Button and ImageView cast cell() to their own cell type, so a replacement there
// must be of that type.
void Control::setCell(std::unique_ptr<Cell> cell)
{
    if (!cell)
        return;
    m_cell = std::move(cell);
    m_cell->setControlView(this);
    m_cell->setEnabled(QWidget::isEnabled());
    updateGeometry();
    update();
}

// The string, integer and double setters all arrive here, so an override of this method sees those
// values too.
void Control::setObjectValue(const QVariant& value)
{
    willChangeValueForKey(QStringLiteral("objectValue"));
    m_cell->setObjectValue(value);
    didChangeValueForKey(QStringLiteral("objectValue"));
    update();
}

void Control::setFont(const QFont& font)
{
    m_cell->setFont(font);
    updateGeometry();
    update();
}

void Control::setAlignment(TextAlignment alignment)
{
    m_cell->setAlignment(alignment);
    update();
}

void Control::setEnabled(bool enabled)
{
    if (enabled == QWidget::isEnabled())
        return;
    willChangeValueForKey(QStringLiteral("enabled"));
    QWidget::setEnabled(enabled);
    didChangeValueForKey(QStringLiteral("enabled"));
}

// The cell learns its enabled state here rather than in setEnabled, because Qt also sends this
// event when a parent widget is enabled or disabled.
void Control::changeEvent(QEvent* event)
{
    View::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        m_cell->setEnabled(QWidget::isEnabled());
        update();
    }
}

bool Control::sendAction(const QString& action, QObject* target)
{
    if (action.isEmpty())
        return false;
    return Application::sharedApplication().sendAction(action, target, this);
}

// Skips the cell's mouse tracking but runs the same hook as a real click, so subclass behaviour is
// kept.
void Control::performClick(QObject*)
{
    if (!isEnabled())
        return;
    m_cell->highlight(true, bounds(), this);
    m_cell->highlight(false, bounds(), this);
    didTrackMouseUpInside();
}

void Control::didTrackMouseUpInside() { sendAction(m_cell->action(), m_cell->target()); }

// Rounds up so that the content is not cut off: 70.2 by 21.5 becomes 71 by 22.
void Control::sizeToFit()
{
    const QSizeF size = m_cell->cellSize();
    setFrameSize(QSizeF(std::ceil(size.width()), std::ceil(size.height())));
}

void Control::updateCell(Cell*) { update(); }

QSize Control::sizeHint() const
{
    const QSizeF size = m_cell->cellSize();
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

void Control::drawRect(const QRectF&) { m_cell->drawWithFrame(bounds(), this); }

// Runs its own event loop until the button goes up. Press inside and drag out: tracking returns
// false, the highlight goes off and the loop waits. Dragging back in starts tracking again; a
// release outside ends the loop with no action.
void Control::mouseDown(const Event& event)
{
    if (!isEnabled())
        return;
    Application& application = Application::sharedApplication();
    const QRectF frame = bounds();
    const bool untilMouseUp = m_cell->prefersTrackingUntilMouseUp();
    const quint64 mask = Event::maskFor(Event::Type::LeftMouseDragged) | Event::maskFor(Event::Type::LeftMouseUp);
    Event current = event;
    while (true) {
        const QPointF point = Cell::locationInView(current, this);
        // A cell that tracks until mouse-up keeps control wherever the pointer is, so the position
        // is not tested for it.
        if (untilMouseUp || mouseInRect(point, frame)) {
            m_cell->highlight(true, frame, this);
            const bool upInside = m_cell->trackMouse(current, frame, this, untilMouseUp);
            m_cell->highlight(false, frame, this);
            if (upInside) {
                didTrackMouseUpInside();
                return;
            }
            // The release was already consumed by the cell, so waiting for another one here would
            // hang on to the mouse.
            if (m_cell->lastTrackingEndedWithMouseUp())
                return;
        }
        // Outside the control: wait for the mouse to come back or go up.
        current = application.nextEventMatchingMask(mask, -1);
        if (current.isNull() || current.type() == Event::Type::LeftMouseUp)
            return;
    }
}

} // namespace platform
