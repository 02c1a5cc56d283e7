/*
 * Lights a label and its value field together while the pointer is over the pair, and moves
 * editing in and out of the value. The label does the work: it holds the tracking area and,
 * through eventFilter, hears of the pointer over the value field and the superview. These reports
 * end in pointerEnteredPair or pointerLeftPair, which set the flag on both fields, and drawRect
 * paints each field's part from its own flag. The target field must be connected before
 * awakeFromNib, where the area and the event filters are set up once.
 */
#include "util/ui/PFInspectorTextField.h"

#include "platform/core/Accessors.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/view/TrackingArea.h"
#include "platform/ui/window/FieldEditor.h"
#include "platform/ui/window/Window.h"
#include "util/ui/BezierPathExtensions.h"
#include "util/ui/PFInspectorTextFieldCell.h"

#include <QEvent>
#include <QMouseEvent>
#include <QTimer>

using namespace platform;

PFInspectorTextField::PFInspectorTextField(const QRectF& frame, QWidget* parent)
    : TextField(std::make_unique<PFInspectorTextFieldCell>(), frame, parent)
{
    setEditable(true);
    setBezeled(false);
    setBordered(false);
    setDrawsBackground(false);
}

PFInspectorTextField::~PFInspectorTextField()
{
    // A watched widget may be destroyed before this field; its QPointer is then null and is
    // skipped.
    for (const QPointer<QWidget>& watched : m_watched)
        if (watched)
            watched->removeEventFilter(this);
}

const KeyValueAccessors* PFInspectorTextField::accessors() const
{
    static const Accessors<PFInspectorTextField> table =
        Accessors<PFInspectorTextField>(TextField::accessors())
            .property("mouseInside", &PFInspectorTextField::mouseInside, &PFInspectorTextField::setMouseInside);
    return &table;
}

bool PFInspectorTextField::shouldRollover() const
{
    // Not while the value is being edited.
    if (m_targetField && m_targetField->currentEditor())
        return false;
    // A label follows its value field's editability, not its own, which the constructor turns on
    // for labels and values alike.
    if (isLabel())
        return m_targetField->isEditable();
    return isEditable();
}

void PFInspectorTextField::setMouseInside(bool inside)
{
    willChangeValueForKey(QStringLiteral("mouseInside"));
    m_mouseInside = inside;
    if (isLabel())
        setTextColor(inside ? Color::whiteColor() : Color::controlTextColor());
    didChangeValueForKey(QStringLiteral("mouseInside"));
    update();
}

void PFInspectorTextField::setPairMouseInside(bool inside)
{
    setMouseInside(inside);
    if (m_targetField)
        m_targetField->setMouseInside(inside);
}

// The result is in this view's own coordinates, as the tracking area needs. Frames (10, 20, 60,
// 17) and (74, 20, 100, 17) unite to (10, 20, 164, 17), gap included, which becomes (0, 0, 164,
// 17) in the label. Without a target or a superview it is just the bounds.
QRectF PFInspectorTextField::pairRectInLabel() const
{
    View* superview = this->superview();
    if (!m_targetField || !superview)
        return bounds();
    const QRectF both = frame().united(m_targetField->frame());
    return convertRectFromView(both, superview);
}

void PFInspectorTextField::awakeFromNib()
{
    TextField::awakeFromNib();
    if (isLabel() && !m_pairArea) {
        m_pairArea = addTrackingArea(std::make_unique<TrackingArea>(
            pairRectInLabel(), TrackingArea::MouseEnteredAndExited | TrackingArea::ActiveInKeyWindow | TrackingArea::ActiveInActiveApp,
            this));
        watchPair();
    }
    cell()->setFocusRingType(Cell::FocusRingType::None);
    // The field grows by one point above and below: y 20, height 17 becomes y 19, height 19. The
    // tracking area was made from the old frame, so it is updated afterwards.
    const QRectF current = frame();
    setFrame(QRectF(current.x(), current.y() - 1, current.width(), current.height() + 2));
    updateTrackingAreas();
}

void PFInspectorTextField::watchPair()
{
    // The area reaches over the value field and the gap between the two, where this view hears nothing
    // of the pointer by itself: the value field and the common superview tell it.
    for (QWidget* widget : {static_cast<QWidget*>(m_targetField.data()), static_cast<QWidget*>(superview())}) {
        if (!widget)
            continue;
        widget->installEventFilter(this);
        widget->setMouseTracking(true);
        m_watched.append(widget);
    }
}

void PFInspectorTextField::viewDidMoveToWindow()
{
    TextField::viewDidMoveToWindow();
    updateTrackingAreas();
}

void PFInspectorTextField::updateTrackingAreas()
{
    TextField::updateTrackingAreas();
    if (m_pairArea)
        m_pairArea->setRect(pairRectInLabel());
}

void PFInspectorTextField::pointerEnteredPair()
{
    // Raising the counter cancels a leave check that is still waiting.
    ++m_leaveCheck;
    if (shouldRollover() && !m_mouseInside)
        setPairMouseInside(true);
}

void PFInspectorTextField::pointerLeftPair()
{
    // Crossing from one field to the other leaves one before it enters the other: decide once both are told.
    const quint64 check = ++m_leaveCheck;
    // If the leave took number 5 and the enter that follows raises the counter to 6, this check
    // finds its 5 stale and does nothing. With this field as its context, the timer never fires
    // into a destroyed field.
    QTimer::singleShot(0, this, [this, check]() {
        if (check != m_leaveCheck)
            return;
        const bool over = underMouse() || (m_targetField && m_targetField->underMouse()) || m_pointerOverSuperviewPair;
        // During editing shouldRollover is false and the highlight stays as it is, which is why
        // mouseDown and becomeFirstResponder clear it themselves.
        if (!over && shouldRollover() && m_mouseInside)
            setPairMouseInside(false);
    });
}

void PFInspectorTextField::mouseEntered(const Event& event)
{
    if (m_pairArea && event.trackingArea() == m_pairArea) {
        pointerEnteredPair();
        return;
    }
    TextField::mouseEntered(event);
}

void PFInspectorTextField::mouseExited(const Event& event)
{
    if (m_pairArea && event.trackingArea() == m_pairArea) {
        pointerLeftPair();
        return;
    }
    TextField::mouseExited(event);
}

bool PFInspectorTextField::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_pairArea)
        return TextField::eventFilter(watched, event);
    Window* window = this->window();
    // Only entering asks for the key window; a leave is passed on regardless, so the highlight can
    // still go out after the window has lost that status.
    const bool active = window && window->isKeyWindow();
    if (watched == m_targetField.data()) {
        if (event->type() == QEvent::Enter && active)
            pointerEnteredPair();
        else if (event->type() == QEvent::Leave)
            pointerLeftPair();
    } else if (watched == superview()) {
        if (event->type() == QEvent::MouseMove) {
            auto* move = static_cast<QMouseEvent*>(event);
            // The move arrives in superview coordinates, while the area's rectangle is in the
            // label's. Only crossing the rectangle's edge is reported, not each move inside it.
            const QPointF local = fromWidget(mapFrom(superview(), move->position().toPoint()));
            const bool inside = m_pairArea->rect().contains(local);
            if (inside != m_pointerOverSuperviewPair) {
                m_pointerOverSuperviewPair = inside;
                if (inside && active)
                    pointerEnteredPair();
                else if (!inside)
                    pointerLeftPair();
            }
        } else if (event->type() == QEvent::Leave && m_pointerOverSuperviewPair) {
            m_pointerOverSuperviewPair = false;
            pointerLeftPair();
        }
    }
    return TextField::eventFilter(watched, event);
}

void PFInspectorTextField::endEditingOf(PFInspectorTextField* field)
{
    if (!field || !field->currentEditor())
        return;
    if (Window* window = field->window())
        window->makeFirstResponder(nullptr);
    // Outside an active window the focus may not move: end the editing here, committing the text.
    if (field->currentEditor())
        field->endEditing(false);
}

void PFInspectorTextField::mouseDown(const Event& event)
{
    if (!isLabel()) {
        TextField::mouseDown(event);
        return;
    }
    PFInspectorTextField* target = m_targetField;
    if (target->currentEditor()) {
        endEditingOf(target);
    } else if (Window* window = this->window()) {
        window->makeFirstResponder(target);
    } else if (target->isSelectable()) {
        // Without a window there is no responder to switch, so the field is asked directly, and
        // only if it is selectable.
        target->becomeFirstResponder();
    }
    setMouseInside(false);
    if (m_targetField)
        m_targetField->setMouseInside(false);
}

bool PFInspectorTextField::becomeFirstResponder()
{
    // A value field has no target, so it reaches its label through the label outlet.
    if (m_labelField)
        m_labelField->setMouseInside(false);
    setMouseInside(false);
    return TextField::becomeFirstResponder();
}

void PFInspectorTextField::returnPressed() { endEditingOf(this); }

void PFInspectorTextField::resetCursorRects()
{
    if (isEditable())
        addCursorRect(bounds(), QCursor(Qt::IBeamCursor));
}

void PFInspectorTextField::drawRect(const QRectF& dirtyRect)
{
    // The fill lies under the text, so it is painted before the base class draws. A label 19
    // points high gets a radius of 9.5.
    if (m_mouseInside) {
        GraphicsContext* context = GraphicsContext::current();
        const QRectF rect = bounds();
        if (isLabel()) {
            // Rounded at the left end, square at the right, where the value's fill takes over.
            const double radius = rect.height() / 2;
            context->setFillColor(Color::calibratedWhite(0.6));
            context->fillPath(PF_NSBezierPathAdditions::bezierPathWithRoundedRect(rect, radius, 0, 0, radius));
        } else {
            context->fillRect(rect, Color::calibratedWhite(0.8));
        }
    }
    TextField::drawRect(dirtyRect);
}
