/*
 * Draws one tab and turns mouse, menu and drag events on it into calls on the tab view, which it
 * reaches through its container. The view observes its tab item, and a change there makes the
 * container lay the row out again. A press activates the tab, drag events move this view and let
 * the container reorder the tabs, and the release hands its position back to the layout. Two
 * single-shot timers cover what must wait: activating a tab under a held drag and scrolling to a
 * tab after it was dropped.
 */
#include "util/ui/CVTabItemView.h"

#include "platform/core/LocalizedString.h"
#include "platform/core/Object.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/drawing/BezierPath.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/drawing/Gradient.h"
#include "platform/ui/drawing/TextAttributes.h"
#include "util/ui/CVTabItem.h"
#include "util/ui/CVTabItemContainerView.h"
#include "util/ui/CVTabView.h"

#include <cmath>

using namespace platform;

CVTabItemView::~CVTabItemView() = default;

void CVTabItemView::setTabItem(CVTabItem* tab)
{
    // The old observers go first, so changes to the previous tab no longer reach this view. A null
    // tab is allowed and leaves it without one, which the other methods check for.
    m_tabObservers.clear();
    m_tabItem = tab;
    if (!tab)
        return;
    // The active flag is not among these keys, because the container's layout after an activation
    // redraws the item views itself.
    for (const QString& key : {QStringLiteral("title"), QStringLiteral("isEdited"), QStringLiteral("isCloseable"),
                               QStringLiteral("isLocked")})
        m_tabObservers.push_back(std::make_unique<FunctionObserver>(
            tab, key, ObservingOptions(), [this](const QString&, Object*, const KeyValueChange& change) {
                // A prior notice comes before the value changes, so a layout now would still
                // measure the old title or marks.
                if (change.isPrior)
                    return;
                // A new title or mark may change the tab's width, and so the places of the tabs after it,
                // which move there at once.
                if (m_containerView)
                    m_containerView->updateItemsLayoutWithAnimation(false);
                update();
            }));
}

namespace {

TextAttributes titleAttributes()
{
    TextAttributes attributes;
    attributes.font = TextAttributes::systemFont(12.0);
    attributes.lineBreakMode = LineBreakMode::TruncatingTail;
    return attributes;
}

constexpr double LockWidth = 12.0;

} // namespace

CVTabItemView::CVTabItemView(const QRectF& frame, QWidget* parent) : View(frame, parent)
{
    m_makeActiveTimer.setSingleShot(true);
    m_makeActiveTimer.setInterval(HoverDelayMilliseconds);
    connect(&m_makeActiveTimer, &QTimer::timeout, this, [this] {
        if (CVTabView* tabs = m_containerView ? m_containerView->tabView() : nullptr; tabs && m_tabItem)
            tabs->setActiveTab(m_tabItem);
    });
    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(HoverDelayMilliseconds);
    // The wait gives the dropped tab time to slide to its place before it is scrolled into view.
    connect(&m_settleTimer, &QTimer::timeout, this, [this] {
        if (m_containerView)
            m_containerView->scrollItemViewToVisible(this);
    });
}

double CVTabItemView::widthForTabItem(const CVTabItem* tab)
{
    if (!tab)
        return 50.0;
    // A title 70.3 points wide gives 71 + 12 = 83, a close button makes it 101 and a lock 116. The
    // limits apply last, so a long title is held to 200 and drawn truncated.
    double width = std::ceil(GraphicsContext::sizeOfString(tab->title(), titleAttributes()).width()) + 12;
    if (tab->isCloseable())
        width += 18;
    if (tab->isLocked())
        width += 15;
    return std::clamp(width, 50.0, 200.0);
}

QRectF CVTabItemView::closeButtonRect() const
{
    // The null rectangle contains no point, so on a tab that cannot be closed a press goes on to
    // activate it.
    if (!m_tabItem || !m_tabItem->isCloseable())
        return QRectF();
    return QRectF(6, std::floor((Height - CloseButtonSize) / 2), CloseButtonSize, CloseButtonSize);
}

void CVTabItemView::mouseDown(const Event& event)
{
    const QPointF point = convertPointFromView(event.locationInWindow(), nullptr);
    CVTabView* tabs = m_containerView ? m_containerView->tabView() : nullptr;
    if (!tabs || !m_tabItem)
        return;
    // The press is only noted here; mouseUp closes the tab if the release is on the button too, so
    // sliding off it cancels.
    m_pressOnClose = closeButtonRect().contains(point);
    if (m_pressOnClose)
        return;
    tabs->setActiveTab(m_tabItem);
    // Measured in the row's coordinates, so the drag stays right when the row scrolls under the
    // mouse. A null point marks a tab that may not be dragged, and mouseDragged stops on it.
    m_lastMousePoint =
        m_tabItem->canDragTab() ? m_containerView->tabsDocumentView()->convertPointFromView(event.locationInWindow(), nullptr) : QPointF();
}

void CVTabItemView::mouseDragged(const Event& event)
{
    if (!m_tabItem || !m_tabItem->isActiveTab() || m_lastMousePoint.isNull() || !m_containerView)
        return;
    // Set before the calls below: it makes the layout leave this view where it is, and makes
    // scrolling follow its actual frame.
    m_beingDragged = true;
    View* row = m_containerView->tabsDocumentView();
    const QPointF mouse = row->convertPointFromView(event.locationInWindow(), nullptr);
    const double dx = mouse.x() - m_lastMousePoint.x();
    // No sideways movement counts as left.
    m_draggedLeft = !(dx > 0);
    const QRectF f = frame();
    double x = std::max(f.x() + dx, CVTabItemContainerView::HorizontalBorder);
    // The right end keeps the same margin: in a row 400 wide, a tab of 80 stops at 317.
    if (x + f.width() + CVTabItemContainerView::HorizontalBorder > row->frame().width())
        x = row->bounds().right() - (f.width() + CVTabItemContainerView::HorizontalBorder);
    // Advances by how far the tab went, not the mouse. A tab at 10 pulled 20 to the left stops at
    // 3, so the point moves by 7, and the mouse has to come back 13 before the tab moves right
    // again. This keeps the grip at the same spot on the tab.
    m_lastMousePoint.setX(m_lastMousePoint.x() + (x - f.x()));
    setFrameOrigin(QPointF(x, f.y()));
    // Needs the new origin set above, since it compares this view's frame with its neighbours.
    m_containerView->updateForDraggedItemView(this);
    // The row follows the dragged tab past the bar's edges.
    m_containerView->scrollItemViewToVisible(this);
}

void CVTabItemView::mouseUp(const Event& event)
{
    CVTabView* tabs = m_containerView ? m_containerView->tabView() : nullptr;
    if (m_pressOnClose) {
        m_pressOnClose = false;
        if (tabs && m_tabItem && closeButtonRect().contains(convertPointFromView(event.locationInWindow(), nullptr))) {
            if (event.modifierFlags() & Event::AlternateKeyMask)
                tabs->closeAllTabs();
            else
                tabs->closeTabWithIdentifier(m_tabItem->identifier());
        }
        return;
    }
    const bool dragged = m_beingDragged;
    // Cleared before the layout below, which would otherwise skip this tab and leave it where it
    // was dropped.
    m_beingDragged = false;
    m_lastMousePoint = QPointF();
    if (dragged && m_containerView) {
        m_containerView->updateItemsLayout();
        m_settleTimer.start();
    }
}

// -- Context menu

Menu* CVTabItemView::menuForEvent(const Event&)
{
    // Built on first use and kept by this view; the caller gets a plain pointer that it does not
    // own. The action names are matched again in validateMenuItem, so they must stay the same in
    // both.
    if (!m_menu) {
        m_menu = std::make_unique<Menu>(localizedString("Tab Menu"));
        m_menu->addItemWithTitle(localizedString("Close Tab"), QStringLiteral("closeTab:"))->setTarget(this);
        m_menu->addItemWithTitle(localizedString("Close All Tabs"), QStringLiteral("closeAllTabs:"))->setTarget(this);
    }
    return m_menu.get();
}

bool CVTabItemView::validateMenuItem(MenuItem* item)
{
    if (item->action() == QLatin1String("closeTab:"))
        return m_tabItem && m_tabItem->isCloseable();
    if (item->action() == QLatin1String("closeAllTabs:")) {
        CVTabView* tabs = m_containerView ? m_containerView->tabView() : nullptr;
        return tabs && tabs->numberOfTabs() > 0;
    }
    return true;
}

void CVTabItemView::closeTab(QObject* sender)
{
    CVTabView* tabs = m_containerView ? m_containerView->tabView() : nullptr;
    if (!tabs || !m_tabItem)
        return;
    // Option-clicking a close button closes every tab.
    if (qobject_cast<Button*>(sender) &&
        (Application::sharedApplication().currentEvent().modifierFlags() & Event::AlternateKeyMask))
        tabs->closeAllTabs();
    else
        tabs->closeTabWithIdentifier(m_tabItem->identifier());
}

void CVTabItemView::closeAllTabs(QObject*)
{
    if (CVTabView* tabs = m_containerView ? m_containerView->tabView() : nullptr)
        tabs->closeAllTabs();
}

// -- A drag held over the tab

unsigned CVTabItemView::draggingEntered(const DraggingInfo&)
{
    // The active tab has nothing to switch to, so it starts no timer.
    if (!m_tabItem || m_tabItem->isActiveTab())
        return DragOperation::None;
    m_makeActiveTimer.start();
    return DragOperation::Generic;
}

void CVTabItemView::draggingExited(const DraggingInfo&)
{
    m_makeActiveTimer.stop();
}

bool CVTabItemView::performDragOperation(const DraggingInfo&)
{
    // The drop is refused, as the tab serves only to bring its content forward; stopping the timer
    // prevents a late activation.
    m_makeActiveTimer.stop();
    return false;
}

void CVTabItemView::drawRect(const QRectF&)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context || !m_tabItem)
        return;
    const QRectF r = bounds().adjusted(0.5, 0.5, -0.5, -0.5);
    // The base lies below the bounds, so the outline's closing line falls outside them and the tab
    // looks open at the bottom. Bounds 22 high give a base at -0.5 and a top at 22.
    const double y0 = r.y() - 1;
    const double yT = r.y() + r.height() + 0.5;
    BezierPath path;
    path.moveToPoint(QPointF(r.x(), y0));
    path.lineToPoint(QPointF(r.x(), yT - 5));
    path.appendBezierPathWithArcWithCenter(QPointF(r.x() + 5, yT - 5), 5, 180, 90, true);
    path.lineToPoint(QPointF(r.right() - 5, yT));
    path.appendBezierPathWithArcWithCenter(QPointF(r.right() - 5, yT - 5), 5, 90, 0, true);
    path.lineToPoint(QPointF(r.right(), y0));
    path.closePath();
    context->setStrokeColor(Color::blackColor());
    path.stroke();
    const bool active = m_tabItem->isActiveTab();
    const Gradient gradient = active ? Gradient(Color::calibratedWhite(0.98), Color::calibratedWhite(0.90))
                                     : Gradient(Color::calibratedWhite(0.78), Color::calibratedWhite(0.68));
    // Filling after the stroke covers its inner half, which leaves a thinner outline.
    gradient.drawInBezierPath(path, 270);

    const QRectF close = closeButtonRect();
    if (!close.isNull()) {
        // The close mark, or a dot while the tab's content has unsaved changes.
        context->saveGraphicsState();
        context->setColor(Color::calibratedWhite(0.35));
        if (m_tabItem->isEdited()) {
            BezierPath::bezierPathWithOvalInRect(close.adjusted(3, 3, -3, -3)).fill();
        } else {
            const QRectF mark = close.adjusted(3, 3, -3, -3);
            BezierPath::strokeLineFromPoint(mark.topLeft(), mark.bottomRight());
            BezierPath::strokeLineFromPoint(mark.bottomLeft(), mark.topRight());
        }
        context->restoreGraphicsState();
    }
    // The same 15 points that widthForTabItem adds for a lock.
    const double lock = m_tabItem->isLocked() ? LockWidth + 3 : 0;
    const double x = close.isNull() ? 6 : close.right() + 6;
    // A plain tab 100 wide gets 99 - 11.5 + 1 = 88.5 points here, enough for the 88 of text its
    // width was worked out from.
    const QRectF titleRect(x, std::ceil(y0 + (r.height() + 1.5) / 2 - 8), r.width() - (x - r.x() + 6 + lock) + 1, 16);
    TextAttributes attributes = titleAttributes();
    if (!m_tabItem->isCloseable())
        attributes.alignment = TextAlignment::Center;
    context->drawString(m_tabItem->title(), titleRect, attributes);
    if (m_tabItem->isLocked()) {
        const QRectF lockRect(r.right() - 6 - LockWidth, titleRect.y() + 2, LockWidth, LockWidth);
        context->saveGraphicsState();
        context->setColor(Color::calibratedWhite(0.35));
        BezierPath::bezierPathWithRoundedRect(QRectF(lockRect.x() + 2, lockRect.y(), LockWidth - 4, 7), 1, 1).fill();
        context->restoreGraphicsState();
    }
    context->saveGraphicsState();
    // The active tab has no line along its bottom unless its item asks for one, so it runs into
    // the content below.
    if (!active || m_tabItem->drawActiveTabBorder())
        context->fillRect(QRectF(bounds().x(), bounds().y(), bounds().width(), 1), Color::calibratedWhite(0.4));
    context->restoreGraphicsState();
}
