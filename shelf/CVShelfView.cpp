/*
 * Lays out and paints the shelf's background, tab, content view and resize handle, and turns
 * pointer movement into delayed opening and closing of the shelf window. updateLayout() is the
 * centre: it computes m_layout from the bounds, screen edge, tab position and title length, and
 * drawing, hit testing and tracking areas all read that stored result. Changes of title, size or
 * observed settings therefore have to end in updateLayout(). The delegate decides about drags and
 * about closing after the pointer leaves; the window does the opening and closing.
 */
#include "shelf/CVShelfView.h"

#include "model/CVLibraryManager.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/view/TrackingArea.h"
#include "shelf/CVShelfResizeView.h"
#include "shelf/CVShelfTabControl.h"
#include "shelf/CVShelfWindow.h"
#include "util/ApplicationExtensions.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

const QString HideTabKey = QStringLiteral("CVShelfHideTab");
const QString ShowLibraryNameKey = QStringLiteral("CVShelfShowLibraryName");
const QString OnlyShowWhenShortcutKeyPressedKey = QStringLiteral("CVShelfOnlyShowWhenShortcutKeyPressed");
const QString TabPositionKey = QStringLiteral("ShelfTabPosition");

platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }

// A quarter circle from the path's current point to `to` around `centre` (a cubic with the circle's
// control distance).
void arcTo(QPainterPath& path, const QPointF& centre, const QPointF& to)
{
    constexpr double k = 0.5522847498;
    const QPointF from = path.currentPosition();
    // The corner of the square around the quarter circle. From (10, 0) to (0, 10) around (10, 10)
    // it is (0, 0), and the first control point is about (4.48, 0). This holds only when the two
    // radii are perpendicular.
    const QPointF corner = from + to - centre;
    path.cubicTo(from + k * (corner - from), to + k * (corner - to), to);
}

} // namespace

CVShelfView::CVShelfView(const QRectF& frame, QWidget* parent) : platform::View(frame, parent)
{
    // The tab control and the resize handle must exist before the observers are added and before
    // the first layout, since settingChanged() and updateLayout() use them unchecked.
    m_tabControl = new CVShelfTabControl(QRectF(0, 0, CVShelfGeometry::TabControlHeight, bounds().height()));
    addSubview(m_tabControl);
    m_tabControl->setHidden(defaults().boolForKey(HideTabKey));
    m_resizeView = new CVShelfResizeView(QRectF(0, 0, 12, 12));
    addSubview(m_resizeView);
    // CVShelfOnlyShowWhenShortcutKeyPressed is not observed: mouseEntered() reads it afresh each
    // time, and nothing drawn depends on it.
    for (const QString& key : {HideTabKey, ShowLibraryNameKey, TabPositionKey}) {
        m_observers.push_back(std::make_unique<platform::FunctionObserver>(
            &defaults(), key, platform::ObservingOption::New,
            [this, key](const QString&, platform::Object*, const platform::KeyValueChange&) { settingChanged(key); }));
    }
    platform::NotificationCenter::defaultCenter().addObserver(
        this, QStringLiteral("CVActiveLibraryDidChangeNotification"), nullptr,
        [this](const platform::Notification&) { updateTabTitle(); });
    updateTabTitle();
    updateLayout();
}

CVShelfView::~CVShelfView()
{
    // The notification block and the setting observers capture this, so both are released before
    // the rest of the view is torn down.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    m_observers.clear();
    // The content view belongs to its controller; it leaves with the view only as a child widget.
    if (m_contentView)
        m_contentView->setParent(nullptr);
}

int CVShelfView::screenEdge() { return CVShelfWindow::screenEdge(); }

void CVShelfView::setContentView(View* view)
{
    // Setting the same view again leaves its frame and hidden state as they are.
    if (view == m_contentView)
        return;
    if (m_contentView)
        m_contentView->removeFromSuperview();
    m_contentView = view;
    if (view) {
        // Placed below the tab control so that the tab stays on top where they overlap. The frame
        // comes from the last layout, so no new layout is needed.
        addSubview(view, Ordering::Below, m_tabControl);
        view->setFrame(m_layout.contentFrame);
        view->setHidden(false);
    }
}

QString CVShelfView::tabTitle() const { return m_tabControl->title(); }

void CVShelfView::setTabTitle(const QString& title)
{
    m_tabControl->setTitle(title);
    // The tab's length follows from its title, so a new title moves the tab and its outline.
    updateLayout();
}

QString CVShelfView::currentTabTitle()
{
    // The library's name needs both the setting and an open library; otherwise the tab shows the
    // application's name.
    if (defaults().boolForKey(ShowLibraryNameKey) && CVLibraryManager::sharedManager().library())
        return CVLibraryManager::sharedManager().libraryDisplayName();
    return HSExtensions::applicationName();
}

void CVShelfView::updateTabTitle() { setTabTitle(currentTabTitle()); }

void CVShelfView::settingChanged(const QString& key)
{
    if (key == HideTabKey)
        m_tabControl->setHidden(defaults().boolForKey(HideTabKey));
    // The position affects neither the title nor the tab's visibility, so a new layout is enough
    // and the window need not be shown again.
    if (key == TabPositionKey) {
        updateLayout();
        return;
    }
    updateTabTitle();
    // The window shows itself again at once with the new tab (or without it).
    if (auto* shelfWindow = qobject_cast<CVShelfWindow*>(window()); shelfWindow && shelfWindow->isVisible()) {
        shelfWindow->orderOut(nullptr);
        shelfWindow->updateLayout();
        shelfWindow->orderFront(nullptr);
    }
}

void CVShelfView::updateLayout()
{
    const QRectF b = bounds();
    const int edge = screenEdge();
    const qint64 position = defaults().integerForKey(TabPositionKey);
    // Length is measured along the strip, so the limit is the view's height, not its width.
    const double length = m_tabControl->cellWidthForBounds(b.height());
    // The handle's present size goes in and only its place is taken from the layout, apart from
    // the image that matches its corner.
    m_layout = CVShelfGeometry::viewLayout(b, edge, position, length, m_resizeView->frame().size());
    m_tabControl->setTabGeometry(m_layout.tabFrame, m_layout.tabRotation, m_layout.tabRect, edge, position);
    if (m_contentView)
        m_contentView->setFrame(m_layout.contentFrame);
    m_resizeView->setImageName(m_layout.resizeImage);
    m_resizeView->setFrame(m_layout.resizeFrame);
    // Has to follow the new layout, because the tracking area covers m_layout.contentFrame.
    updateTrackingAreas();
    setNeedsDisplay();
}

void CVShelfView::resizeSubviewsWithOldSize(const QSizeF&) { updateLayout(); }

// Traces the body and the tab's bump as one path, where l is the bump's length along the height.
// The body's side lies at x = 28 without a tab and at 30 with one, and the bump reaches out to x =
// 2.
QPainterPath CVShelfView::outlinePath(double w, double h, int edge, qint64 tabPosition, double l, bool hideTab)
{
    // Built for the right screen edge (the tab strip on the left) and mirrored for the left edge. The
    // path runs 2 points inside the bounds and stays open along the screen edge.
    const double r = CVShelfGeometry::WindowCornerRadius;
    QPainterPath path;
    path.moveTo(w, 2);
    if (hideTab) {
        path.lineTo(28 + r, 2);
        arcTo(path, QPointF(28 + r, 2 + r), QPointF(28, 2 + r));
        path.lineTo(28, h - 2 - r);
        arcTo(path, QPointF(28 + r, h - 2 - r), QPointF(28 + r, h - 2));
        path.lineTo(w, h - 2);
    } else {
        // The bump's extent along the height.
        double bottom = 0;
        // With h = 400 and l = 100, the bump runs from 298 to 398 for TabTop, from 2 to 102 for
        // TabBottom and from 150 to 250 in the middle.
        if (tabPosition == CVShelfGeometry::TabTop)
            bottom = h - 2 - l;
        else if (tabPosition == CVShelfGeometry::TabBottom)
            bottom = 2;
        else
            bottom = std::floor(h / 2 - l / 2);
        // A bump longer than the view is cut to it: h = 80 and l = 100 in the middle give -10,
        // raised to 2, and a top of min(78, 102) = 78.
        bottom = std::max(2.0, bottom);
        const double top = std::min(h - 2, bottom + l);
        // A bump starting at 2 shares the body's corner, so a single arc is drawn. Otherwise the
        // path rounds the body's corner at x = 30, climbs to the bump and steps out to x = 2.
        if (bottom <= 2) {
            path.lineTo(2 + r, 2);
            arcTo(path, QPointF(2 + r, 2 + r), QPointF(2, 2 + r));
        } else {
            path.lineTo(30 + r, 2);
            arcTo(path, QPointF(30 + r, 2 + r), QPointF(30, 2 + r));
            path.lineTo(30, bottom);
            path.lineTo(2 + r, bottom);
            arcTo(path, QPointF(2 + r, bottom + r), QPointF(2, bottom + r));
        }
        path.lineTo(2, top - r);
        arcTo(path, QPointF(2 + r, top - r), QPointF(2 + r, top));
        // When the bump ends at h - 2 its arc already reaches the far side; otherwise the path
        // steps back to x = 30 and rounds the body's second corner.
        if (top < h - 2) {
            path.lineTo(30, top);
            path.lineTo(30, h - 2 - r);
            arcTo(path, QPointF(30 + r, h - 2 - r), QPointF(30 + r, h - 2));
        }
        path.lineTo(w, h - 2);
    }
    // Maps x to w - x: the bump's side moves from 2 to w - 2, and the open ends move from w to 0,
    // the left screen edge.
    if (edge == CVShelfGeometry::LeftEdge) {
        QTransform mirror;
        mirror.translate(w, 0);
        mirror.scale(-1, 1);
        path = mirror.map(path);
    }
    return path;
}

void CVShelfView::drawRect(const QRectF&)
{
    platform::GraphicsContext* context = platform::GraphicsContext::current();
    if (!context)
        return;
    QPainter* painter = context->painter();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF b = bounds();
    // The tab frame is unturned, so its width is the tab's length along the strip.
    const QPainterPath path = outlinePath(b.width(), b.height(), screenEdge(), defaults().integerForKey(TabPositionKey),
                                          m_layout.tabFrame.width(), defaults().boolForKey(HideTabKey));
    // Filling closes the open path implicitly, while stroking does not, so no line is drawn along
    // the screen edge.
    painter->fillPath(path, QColor::fromRgbF(0.15, 0.15, 0.15, 0.8));
    QPen pen(QColor::fromRgbF(1, 1, 1, 0.5), 2);
    pen.setJoinStyle(Qt::RoundJoin);
    painter->strokePath(path, pen);
    painter->restore();
}

unsigned CVShelfView::draggingEntered(const platform::DraggingInfo& info)
{
    // Done before the delegate is asked, so a pending opening is cancelled whatever the answer to
    // the drag is.
    if (auto* shelfWindow = qobject_cast<CVShelfWindow*>(window()))
        shelfWindow->cancelOpenTab();
    if (!m_delegate)
        return platform::DragOperation::None;
    return m_delegate->shelfViewOperationForDraggingInfo(this, info).value_or(platform::DragOperation::None);
}

platform::View* CVShelfView::hitTest(const QPointF& point)
{
    // The column at the screen edge of a closed left-edge shelf clicks the tab (toggling the shelf).
    const QRectF f = m_layout.tabFrame;
    if (screenEdge() == CVShelfGeometry::LeftEdge && !m_tabControl->isHidden()) {
        // The point arrives in the superview's coordinates, while the layout's rectangles are in
        // this view's own.
        const QPointF local = point - frame().topLeft();
        if (local.x() == f.x()) {
            m_tabControl->performClick();
            return m_tabControl;
        }
        if (m_layout.tabRect.contains(local))
            return m_tabControl;
    }
    return View::hitTest(point);
}

void CVShelfView::updateTrackingAreas()
{
    // The old area is removed first, so there is at most one and it matches the current content
    // frame.
    if (m_dragTrackingArea) {
        removeTrackingArea(m_dragTrackingArea);
        m_dragTrackingArea = nullptr;
    }
    // With the tab hidden there is nothing to click, so entering the content area stands in for
    // it, also during a mouse drag. With the tab shown no area is added here.
    if (defaults().boolForKey(HideTabKey)) {
        m_dragTrackingArea = addTrackingArea(std::make_unique<platform::TrackingArea>(
            m_layout.contentFrame,
            platform::TrackingArea::MouseEnteredAndExited | platform::TrackingArea::ActiveAlways |
                platform::TrackingArea::EnabledDuringMouseDrag,
            this));
    }
}

void CVShelfView::mouseEntered(const platform::Event&)
{
    if (defaults().boolForKey(OnlyShowWhenShortcutKeyPressedKey))
        return;
    if (auto* shelfWindow = qobject_cast<CVShelfWindow*>(window()))
        shelfWindow->openTabAfterDelay();
}

void CVShelfView::mouseExited(const platform::Event& event)
{
    const QPointF point = convertPointFromView(event.locationInWindow(), nullptr);
    // An exit reported while the pointer is still over the content area does not count as leaving
    // the shelf.
    if (m_layout.contentFrame.contains(point))
        return;
    // No delegate, or a delegate that gives no answer, keeps the shelf open.
    if (!m_delegate || !m_delegate->shelfViewShouldCloseTabAfterMouseExited(this).value_or(false))
        return;
    if (auto* shelfWindow = qobject_cast<CVShelfWindow*>(window()))
        shelfWindow->closeTabAfterDelay();
}
