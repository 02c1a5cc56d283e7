#include "util/ui/CVTabItemContainerView.h"

#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/drawing/Gradient.h"
#include "util/ui/CVTabItem.h"
#include "util/ui/CVTabItemView.h"
#include "util/ui/CVTabView.h"

using namespace platform;

CVTabItemContainerView::CVTabItemContainerView(const QRectF& frame, QWidget* parent) : View(frame, parent) {}

CVTabView* CVTabItemContainerView::tabView() const { return qobject_cast<CVTabView*>(superview()); }

CVTabItemView* CVTabItemContainerView::itemViewWithIdentifier(const QString& identifier) const
{
    for (View* view : subviews())
        if (auto* item = qobject_cast<CVTabItemView*>(view); item && item->tabItem() && item->tabItem()->identifier() == identifier)
            return item;
    return nullptr;
}

CVTabItemView* CVTabItemContainerView::itemViewAtPoint(const QPointF& point, const CVTabItemView* ignored) const
{
    for (View* view : subviews())
        if (auto* item = qobject_cast<CVTabItemView*>(view); item && item != ignored && item->frame().contains(point))
            return item;
    return nullptr;
}

void CVTabItemContainerView::addItemViewForTabItem(CVTabItem* tab)
{
    double x = HorizontalBorder;
    for (View* view : subviews())
        if (qobject_cast<CVTabItemView*>(view))
            x = std::max(x, view->frame().x() + view->frame().width() - 1);
    auto* item = new CVTabItemView(QRectF(x, bounds().height() - CVTabItemView::Height,
                                          CVTabItemView::widthForTabItem(tab), CVTabItemView::Height));
    item->setTabItem(tab);
    item->setContainerView(this);
    item->setAutoresizingMask(MinYMargin);
    addSubview(item);
    item->show();
    updateItemsLayout();
}

void CVTabItemContainerView::removeItemViewForTabItem(CVTabItem* tab)
{
    if (CVTabItemView* item = itemViewWithIdentifier(tab->identifier())) {
        item->removeFromSuperview();
        item->deleteLater();
    }
    updateItemsLayout();
}

void CVTabItemContainerView::updateItemsLayout()
{
    CVTabView* tabs = tabView();
    if (!tabs)
        return;
    double x = HorizontalBorder;
    for (CVTabItem* tab : tabs->tabItems()) {
        CVTabItemView* item = itemViewWithIdentifier(tab->identifier());
        if (!item)
            continue;
        const double width = CVTabItemView::widthForTabItem(tab);
        if (!item->isBeingDragged())
            item->setFrame(QRectF(x, bounds().height() - CVTabItemView::Height, width, CVTabItemView::Height));
        x += item->frame().width() - 1;
        item->setZPosition(tab->isActiveTab() ? 100 : 0);
        item->setNeedsDisplay();
    }
    setNeedsDisplay();
}

void CVTabItemContainerView::tabViewDidActivateTab(CVTabItem*) { updateItemsLayout(); }

void CVTabItemContainerView::updateForDraggedItemView(CVTabItemView* view)
{
    CVTabView* tabs = tabView();
    if (!tabs || !view->tabItem())
        return;
    const QRectF f = view->frame();
    if (CVTabItemView* q = itemViewAtPoint(f.topLeft(), view);
        q && view->draggedLeft() && q->tabItem()->canReorderTab() && f.x() < q->frame().x() + q->frame().width() / 2) {
        tabs->moveTabItemBeforeItem(view->tabItem(), q->tabItem());
        return;
    }
    if (CVTabItemView* r = itemViewAtPoint(QPointF(f.x() + f.width(), f.y()), view);
        r && !view->draggedLeft() && r->tabItem()->canReorderTab() && f.x() + f.width() > r->frame().x() + r->frame().width() / 2)
        tabs->moveTabItemAfterItem(view->tabItem(), r->tabItem());
}

void CVTabItemContainerView::drawRect(const QRectF&)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    const QRectF box = bounds();
    Gradient(Color::calibratedWhite(0.82), Color::calibratedWhite(0.70)).drawInRect(box, 270);
    context->fillRect(QRectF(box.x(), box.y(), box.width(), 1), Color::calibratedWhite(0.4));
}
