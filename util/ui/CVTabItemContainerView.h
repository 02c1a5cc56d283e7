#pragma once

#include "platform/ui/view/View.h"

class CVTabItem;
class CVTabItemView;
class CVTabView;

// The bar of a CVTabView: one CVTabItemView per tab, 3 points in from either end, each overlapping its
// left neighbour by a point. It lays the tabs out in the tab view's order and reorders them while the
// active one is dragged.
//
// A tab's width comes from its title, 50 to 200 points; the active tab moves past a neighbour's middle, and a
// tab that cannot be reordered is never passed. The bar has no scrolling row yet.
class CVTabItemContainerView : public platform::View {
    Q_OBJECT

public:
    static constexpr double HorizontalBorder = 3.0;

    explicit CVTabItemContainerView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

    CVTabView* tabView() const;
    void addItemViewForTabItem(CVTabItem* tab);
    void removeItemViewForTabItem(CVTabItem* tab);
    void updateItemsLayout();
    CVTabItemView* itemViewWithIdentifier(const QString& identifier) const;
    // The first item view other than ignored whose frame holds point.
    CVTabItemView* itemViewAtPoint(const QPointF& point, const CVTabItemView* ignored) const;
    void tabViewDidActivateTab(CVTabItem* tab);
    // Moves the dragged tab past a neighbour it has crossed halfway.
    void updateForDraggedItemView(CVTabItemView* view);

    void drawRect(const QRectF& dirtyRect) override;
};
