/*
 * Delays a click's action until a short flash has run. sendAction only stores the action and
 * target and starts the timer; each tick calls flashButton, which toggles the cell's highlight
 * and, on the fourth tick, sends the stored action and orders the window out.
 */
#include "util/ui/CVRolloverButton.h"

#include "platform/ui/app/Application.h"
#include "platform/ui/window/Window.h"

using namespace platform;

CVRolloverButton::CVRolloverButton(const QRectF& frame, QWidget* parent)
    : Button(std::make_unique<CVRolloverButtonCell>(), frame, parent)
{
    setShowsBorderOnlyWhileMouseInside(true);
    setBordered(false);
    m_flashTimer.setInterval(50);
    connect(&m_flashTimer, &QTimer::timeout, this, [this]() { flashButton(); });
}

bool CVRolloverButton::sendAction(const QString& action, QObject* target)
{
    m_pendingAction = action;
    m_pendingTarget = target;
    m_flashCount = 0;
    m_flashTimer.start();
    return true;
}

void CVRolloverButton::flashButton()
{
    View* redrawn = superview() ? superview() : this;
    // Counts 0, 1 and 2 give on, off, on at 50, 100 and 150 ms; the tick at 200 ms ends the flash.
    if (m_flashCount < 3) {
        rolloverCell()->setDrawHighlight(m_flashCount % 2 == 0);
        redrawn->setNeedsDisplay(true);
        ++m_flashCount;
        return;
    }
    rolloverCell()->setDrawHighlight(false);
    redrawn->setNeedsDisplay(true);
    m_flashTimer.stop();
    const QString action = m_pendingAction;
    QObject* target = m_pendingTarget;
    // Cleared before sending, so a click made during the action keeps its own pending values.
    m_pendingAction.clear();
    m_pendingTarget = nullptr;
    const QPointer<CVRolloverButton> self(this);
    if (!action.isEmpty())
        Application::sharedApplication().sendAction(action, target, this);
    // The action may have closed the window and taken the button with it.
    if (!self)
        return;
    if (Window* window = this->window())
        window->orderOut(this);
}
