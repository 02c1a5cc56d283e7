/*
 * Keeps a value with its state and look, and measures, draws, tracks and edits it on behalf of a
 * view. Measuring, drawing and editing all take their text from stringValue, so what is sized is
 * what appears. drawWithFrame paints the frame and then the interior. trackMouse runs its own
 * event loop around startTrackingAt, continueTracking and stopTracking, and answers whether the
 * click counts. Editing borrows a shared kind of editor widget: selectWithFrame places and fills
 * it, and endEditing puts it away.
 */
#include "platform/ui/cell/Cell.h"

#include "platform/binding/Formatter.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/control/Control.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/window/FieldEditor.h"

#include <cmath>

namespace platform {

Cell::Cell() : m_font(TextAttributes::systemFont()) {}

Cell::Cell(const QString& text) : m_value(text), m_font(TextAttributes::systemFont()) {}

Cell::Cell(const Image& image) : m_image(image), m_font(TextAttributes::systemFont()) {}

Cell::~Cell() = default;

Cell::Cell(const Cell& other) = default;

Cell& Cell::operator=(const Cell& other) = default;

// A subclass must override this, or its copies lose everything beyond the base cell.
std::unique_ptr<Cell> Cell::copy() const { return std::unique_ptr<Cell>(new Cell(*this)); }

void Cell::setObjectValue(const QVariant& value) { m_value = value; }

QString Cell::stringValue() const
{
    if (m_formatter) {
        const QString text = m_formatter->stringForObjectValue(m_value);
        // A null text for a value that is not null means the formatter could not handle it, so the
        // plain conversion below is used. An empty text that is not null is accepted as the
        // answer.
        if (!text.isNull() || m_value.isNull())
            return text;
    }
    if (m_value.typeId() == QMetaType::Double || m_value.typeId() == QMetaType::Float) {
        const double number = m_value.toDouble();
        // Whole numbers go through an integer to avoid exponents: 1234567.0 gives "1234567", where
        // formatting the double would give "1.23457e+06". The bound keeps the cast within range,
        // and infinities and NaN fail the test and are formatted as doubles.
        return number == std::floor(number) && std::abs(number) < 1e15 ? QString::number(qint64(number))
                                                                       : QString::number(number);
    }
    return m_value.toString();
}

void Cell::setState(int state)
{
    // A negative state asks for mixed; where mixed is not allowed, -1 counts as on.
    if (state < 0)
        m_state = m_allowsMixedState ? MixedState : OnState;
    else
        m_state = state > 0 ? OnState : OffState;
}

int Cell::nextState() const
{
    if (m_allowsMixedState) {
        // On, off, mixed, on again.
        if (m_state == OnState)
            return OffState;
        if (m_state == OffState)
            return MixedState;
        return OnState;
    }
    return m_state == OnState ? OffState : OnState;
}

TextAttributes Cell::textAttributes() const
{
    TextAttributes attributes;
    attributes.font = m_font;
    attributes.alignment = m_alignment;
    attributes.lineBreakMode = m_lineBreakMode;
    // Being disabled wins over a dark background, so disabled text has the same colour on both.
    if (!m_enabled)
        attributes.foregroundColor = Color::disabledControlTextColor();
    else if (backgroundStyle() == BackgroundStyle::Dark)
        attributes.foregroundColor = Color::alternateSelectedControlTextColor();
    else
        attributes.foregroundColor = Color::controlTextColor();
    return attributes;
}

// The huge bounds stand for unlimited room, for overrides that fit themselves to the bounds; the
// base class ignores them.
QSizeF Cell::cellSize() const { return cellSizeForBounds(QRectF(0, 0, 1e5, 1e5)); }

QSizeF Cell::cellSizeForBounds(const QRectF&) const
{
    QSizeF size;
    if (!m_image.isNull())
        size = m_image.size();
    const QString text = stringValue();
    if (!text.isEmpty()) {
        const QSizeF textSize = GraphicsContext::sizeOfString(text, textAttributes());
        // The extra 4 in width is the 2 on each side that titleRectForBounds takes off again, so
        // the two must change together.
        size = QSizeF(size.width() + std::ceil(textSize.width()) + 4, std::max(size.height(), std::ceil(textSize.height()) + 2));
    }
    // These match the insets in drawingRectForBounds, 3 or 1 on each side. Bezeled text of 30.4 by
    // 14.2 measures 35 by 17, then 41 by 23, and its title rectangle is 41 - 6 - 4 = 31 wide, just
    // enough for the text.
    if (m_bezeled)
        size += QSizeF(6, 6);
    else if (m_bordered)
        size += QSizeF(2, 2);
    return size;
}

QRectF Cell::drawingRectForBounds(const QRectF& bounds) const
{
    if (m_bezeled)
        return bounds.adjusted(3, 3, -3, -3);
    if (m_bordered)
        return bounds.adjusted(1, 1, -1, -1);
    return bounds;
}

QRectF Cell::titleRectForBounds(const QRectF& bounds) const { return drawingRectForBounds(bounds).adjusted(2, 0, -2, 0); }

QRectF Cell::imageRectForBounds(const QRectF& bounds) const { return drawingRectForBounds(bounds); }

// An empty rectangle means the text fits and needs no expansion. Otherwise the frame keeps the
// title's origin and height and grows in width: an 80 wide text in a 50 wide title gives 84.
QRectF Cell::expansionFrameWithFrame(const QRectF& cellFrame, View*) const
{
    const QRectF title = titleRectForBounds(cellFrame);
    const double width = GraphicsContext::sizeOfString(stringValue(), textAttributes()).width();
    if (width <= title.width())
        return QRectF();
    return QRectF(title.x(), title.y(), width + 4, title.height());
}

void Cell::drawWithFrame(const QRectF& cellFrame, View* controlView)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    // A bezel takes precedence when both flags are set, as it does in the size and inset
    // calculations.
    if (m_bezeled) {
        context->fillRect(cellFrame, Color::textBackgroundColor());
        context->setFillColor(Color::calibratedWhite(0.6));
        context->frameRect(cellFrame);
    } else if (m_bordered) {
        context->setFillColor(Color::blackColor());
        context->frameRect(cellFrame);
    }
    drawInteriorWithFrame(cellFrame, controlView);
}

void Cell::drawInteriorWithFrame(const QRectF& cellFrame, View*)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    if (!m_image.isNull()) {
        // Image and text are not laid out side by side here: the image is centred in the whole
        // drawing area and the text is drawn over it.
        const QRectF area = imageRectForBounds(cellFrame);
        QSizeF size = m_image.size();
        if (size.width() > area.width() || size.height() > area.height())
            size.scale(area.size(), Qt::KeepAspectRatio);
        const QRectF target(area.x() + std::floor((area.width() - size.width()) / 2),
                            area.y() + std::floor((area.height() - size.height()) / 2), size.width(), size.height());
        const Image drawn = m_image.isTemplate()
                                ? m_image.tinted(backgroundStyle() == BackgroundStyle::Dark ? Color::whiteColor()
                                                                                             : Color::calibratedWhite(0.25))
                                : m_image;
        context->drawImage(drawn, target, QRectF(), CompositingOperation::SourceOver, m_enabled ? 1.0 : 0.5);
    }
    const QString text = stringValue();
    if (!text.isEmpty())
        context->drawString(text, titleRectForBounds(cellFrame), textAttributes());
}

void Cell::highlight(bool flag, const QRectF&, View* controlView)
{
    m_highlighted = flag;
    if (controlView)
        controlView->setNeedsDisplay(true);
}

unsigned Cell::hitTestForEvent(const Event& event, const QRectF& cellFrame, View* controlView)
{
    const QPointF point = locationInView(event, controlView);
    if (!controlView || !controlView->mouseInRect(point, cellFrame))
        return CellHitNone;
    unsigned result = CellHitContentArea;
    // Added to the content bit rather than replacing it, so callers must test bits instead of
    // comparing the whole result.
    if (isSelectable() && titleRectForBounds(cellFrame).contains(point))
        result |= CellHitEditableTextArea;
    return result;
}

QPointF Cell::locationInView(const Event& event, View* view)
{
    // Without a view the position stays in window coordinates.
    return view ? view->convertPointFromView(event.locationInWindow(), nullptr) : event.locationInWindow();
}

// Answering false does not end trackMouse; it just leaves out continueTracking and the repeated
// actions during the drag.
bool Cell::startTrackingAt(const QPointF&, View*) { return m_continuous || m_sendActionOn != LeftMouseUpMask; }

bool Cell::continueTracking(const QPointF&, const QPointF&, View*) { return true; }

void Cell::stopTracking(const QPointF&, const QPointF&, View*, bool) {}

bool Cell::sendActionFromControlView()
{
    // A control sends the action itself; for another view, or none, the application sends it with
    // no sender.
    if (auto* control = qobject_cast<Control*>(controlView()))
        return control->sendAction(m_action, m_target);
    return Application::sharedApplication().sendAction(m_action, m_target, nullptr);
}

// Holds the caller until the mouse is released, the pointer leaves cellFrame or no event comes.
// With untilMouseUp, leaving does not end it and a release anywhere answers true; otherwise true
// needs a release inside.
bool Cell::trackMouse(const Event& event, const QRectF& cellFrame, View* controlView, bool untilMouseUp)
{
    Application& application = Application::sharedApplication();
    // Cleared first so that, after a false answer, the caller can tell a release from a pointer
    // that left with the button still down.
    m_trackingEndedWithMouseUp = false;
    const QPointF start = locationInView(event, controlView);
    bool tracking = startTrackingAt(start, controlView);
    if (m_continuous && m_action.size() && (m_sendActionOn & LeftMouseDownMask))
        sendActionFromControlView();
    QPointF last = start;
    const quint64 mask = Event::maskFor(Event::Type::LeftMouseDragged) | Event::maskFor(Event::Type::LeftMouseUp);
    while (true) {
        const Event next = application.nextEventMatchingMask(mask, -1);
        // With no further event the tracking is closed as not released, so stopTracking still runs
        // to match startTrackingAt.
        if (next.isNull()) {
            stopTracking(last, last, controlView, false);
            return false;
        }
        const QPointF point = locationInView(next, controlView);
        const bool inside = controlView && controlView->mouseInRect(point, cellFrame);
        if (next.type() == Event::Type::LeftMouseUp) {
            m_trackingEndedWithMouseUp = true;
            stopTracking(last, point, controlView, true);
            return untilMouseUp || inside;
        }
        // Returns while the button is still down, leaving later drags and the release in the queue
        // for the caller.
        if (!untilMouseUp && !inside) {
            stopTracking(last, point, controlView, false);
            return false;
        }
        // Once continueTracking answers false it is not asked again, but the loop still waits for
        // an end. The continuous action is sent for that last drag as well.
        if (tracking) {
            tracking = continueTracking(last, point, controlView);
            if (m_continuous && !m_action.isEmpty())
                sendActionFromControlView();
        }
        last = point;
    }
}

std::pair<int, int> Cell::selectionForEditingText(const QString& text, const QRectF&, View*) const
{
    return { 0, int(text.size()) };
}

void Cell::editWithFrame(const QRectF& rect, View* controlView, FieldEditor* editor, QObject* delegate, const Event&)
{
    // The negative start makes selectWithFrame skip the selection and send the editor to its end.
    selectWithFrame(rect, controlView, editor, delegate, -1, 0);
}

void Cell::selectWithFrame(const QRectF& rect, View* controlView, FieldEditor* editor, QObject* delegate,
                           int selectionStart, int selectionLength)
{
    if (!editor || !controlView)
        return;
    // Reparenting hides a Qt widget, which is why show comes later; it is skipped when the editor
    // is already in this view.
    if (editor->parentWidget() != controlView)
        editor->setParent(controlView);
    editor->setDelegate(delegate);
    editor->setFont(m_font);
    editor->setText(stringValue());
    // Rounds outward so no part of the cell is left uncovered: x 10.4 with width 50.3 becomes 10
    // with width 51.
    editor->setGeometry(controlView->toWidget(rect).toAlignedRect());
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
    // Comes after setText because the positions refer to the new text.
    if (selectionStart >= 0)
        editor->setSelection(selectionStart, selectionLength);
    else
        editor->end(false);
}

// Does not copy the text back into the cell, so whoever ends the editing must read it from the
// editor. The editor remains a child of the view, ready for the next edit.
void Cell::endEditing(FieldEditor* editor)
{
    if (!editor)
        return;
    editor->hide();
    // Cleared after hiding, so whatever the editor reports while it hides can still reach the
    // delegate, and nothing later does.
    editor->setDelegate(nullptr);
}

} // namespace platform
