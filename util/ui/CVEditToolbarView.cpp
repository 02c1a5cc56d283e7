/*
 * Keeps the enabled state of a toolbar's controls in step with its delegate. Validation is a
 * cycle: validateControls asks about the subviews and requests another pass, which puts an event
 * filter on the application; the filter waits for a tracking event, removes itself and queues
 * validateControls on a zero timer. Cancelling breaks the cycle by removing the filter and raising
 * the generation, which turns a queued call into a no-op.
 */
#include "util/ui/CVEditToolbarView.h"

#include "platform/ui/control/Control.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/Gradient.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "util/ui/CVEditToolbarViewDelegate.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QTimer>

using namespace platform;

namespace {
// The events of the user pressing something: a mouse button held, or any input while a menu is open.
bool isTrackingEvent(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return true;
    case QEvent::MouseMove:
        // Plain hovering does not count; a move needs a held button or an open popup.
        return static_cast<const QMouseEvent*>(event)->buttons() != Qt::NoButton || QApplication::activePopupWidget();
    case QEvent::KeyPress:
        return QApplication::activePopupWidget() != nullptr;
    default:
        return false;
    }
}
} // namespace

CVEditToolbarView::CVEditToolbarView(const QRectF& frame, QWidget* parent) : View(frame, parent) {}

CVEditToolbarView::~CVEditToolbarView()
{
    cancelValidation();
    m_delegate = nullptr;
}

void CVEditToolbarView::setDelegate(CVEditToolbarViewDelegate* delegate)
{
    m_delegate = delegate;
    if (!m_delegate)
        cancelValidation();
}

void CVEditToolbarView::viewWillMoveToWindow(Window* newWindow)
{
    View::viewWillMoveToWindow(newWindow);
    // This first pass runs ahead of the move; whether passes repeat is settled in
    // viewDidMoveToWindow.
    if (newWindow)
        validateControls(this);
}

void CVEditToolbarView::viewDidMoveToWindow()
{
    View::viewDidMoveToWindow();
    if (window() && m_delegate)
        requestValidation();
    else
        cancelValidation();
}

void CVEditToolbarView::validateControls(QObject*)
{
    if (m_delegate) {
        const QList<View*> views = subviews();
        for (View* view : views) {
            auto* control = qobject_cast<Control*>(view);
            if (!control)
                continue;
            const std::optional<bool> enabled = m_delegate->validateEditToolbarControl(control);
            if (!enabled)
                break;  // a delegate that does not validate leaves every control alone
            control->setEnabled(*enabled);
        }
    }
    // Asked for even when the delegate gave no answer, so it is consulted again after the next
    // tracking event.
    if (window() && m_delegate)
        requestValidation();
}

void CVEditToolbarView::requestValidation()
{
    // Repeated requests collapse into one, as the filter is already installed while m_pending is
    // set.
    if (m_pending)
        return;
    m_pending = true;
    qApp->installEventFilter(this);
}

void CVEditToolbarView::cancelValidation()
{
    // qApp is null once the application object is gone, which a view may outlive.
    if (m_pending && qApp)
        qApp->removeEventFilter(this);
    m_pending = false;
    m_queued = false;
    // A timer already started still fires, but finds its number outdated: queued at generation 3
    // and cancelled to 4, it validates nothing.
    ++m_generation;
}

bool CVEditToolbarView::eventFilter(QObject* watched, QEvent* event)
{
    // While a timer waits, a direct validateControls call can install the filter again; m_queued
    // then stops a second timer from being started.
    if (m_pending && !m_queued && isTrackingEvent(event)) {
        // Runs once this event has been handled, as the next pass of the loop begins.
        m_queued = true;
        m_pending = false;
        qApp->removeEventFilter(this);
        const quint64 generation = m_generation;
        // With this view as the timer's context, Qt drops the call if the view is destroyed first.
        QTimer::singleShot(0, this, [this, generation]() {
            m_queued = false;
            if (generation == m_generation)
                validateControls(this);
        });
    }
    // The filter only watches; what happens to the event is left to the base class.
    return View::eventFilter(watched, event);
}

void CVEditToolbarView::drawRect(const QRectF&)
{
    GraphicsContext* context = GraphicsContext::current();
    const QRectF rect = bounds();
    Gradient(Color::deviceWhite(0.87), Color::deviceWhite(0.76)).drawInRect(rect, 270);
    // The bottom edge: the low y of this unflipped view.
    context->fillRect(QRectF(rect.x(), isFlipped() ? rect.bottom() - 1 : rect.y(), rect.width(), 1), Color::grayColor());
}
