#pragma once

#include "platform/ui/view/View.h"

#include <QList>

class CVTabItem;
class CVTabItemContainerView;
class CVTabItemView;
class CVTabView;

// The scrolling row of the bar's tabs: as wide as its tabs (at least as the bar), moved sideways inside
// the bar so that tabs past its right edge can be reached. A horizontal scroll moves it.
class CVTabResizingDocumentView : public platform::View {
    Q_OBJECT

public:
    explicit CVTabResizingDocumentView(CVTabItemContainerView* container);

    CVTabItemContainerView* containerView() const { return m_containerView; }
    void scrollWheel(const platform::Event& event) override;

private:
    CVTabItemContainerView* m_containerView;
};

// The one-point line under the bar over the width of the tall info panel, kept where the active tab opens
// into the content below. It follows the panel as it collapses, expands and changes width, and hides in
// the thumbnails layout, which has no tall panel.
class CVTabViewAdditionalBorderView : public platform::View {
    Q_OBJECT

public:
    using platform::View::View;
    void drawRect(const QRectF& dirtyRect) override;
};

// The bar of a CVTabView: one CVTabItemView per tab in a scrolling row, 3 points in from either end, each
// overlapping its left neighbour by a point. It lays the tabs out in the tab view's order (sliding them
// there over 0.2 s while it shows), keeps the active tab in view and reorders the tabs while the active
// one is dragged.
//
// A tab's width comes from its title, 50 to 200 points; the active tab moves past a neighbour's middle, and a
// tab that cannot be reordered is never passed. The border line reads "TallInfoWidth", "InfoViewVisible"
// and "PreviewOrientation" and follows the tall info panel's will-collapse and will-expand notices and
// the items pane's layout changes.
class CVTabItemContainerView : public platform::View {
    Q_OBJECT

public:
    static constexpr double HorizontalBorder = 3.0;
    static constexpr double LayoutAnimationDuration = 0.2;
    // A tab scrolled into view keeps this much room on either side where there is any.
    static constexpr double ScrollMargin = 50.0;

    explicit CVTabItemContainerView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~CVTabItemContainerView() override;

    CVTabView* tabView() const;
    CVTabResizingDocumentView* tabsDocumentView() const { return m_row; }
    CVTabViewAdditionalBorderView* additionalBorderView() const { return m_borderView; }
    void addItemViewForTabItem(CVTabItem* tab);
    void removeItemViewForTabItem(CVTabItem* tab);
    // Lays the tabs out, sliding them while the bar shows (and no close-all runs).
    void updateItemsLayout();
    void updateItemsLayoutWithAnimation(bool animate);
    // The item views, in the order they were added.
    QList<CVTabItemView*> itemViews() const;
    CVTabItemView* itemViewWithIdentifier(const QString& identifier) const;
    // The first item view other than ignored whose frame holds point (in the row's coordinates).
    CVTabItemView* itemViewAtPoint(const QPointF& point, const CVTabItemView* ignored) const;
    void tabViewDidActivateTab(CVTabItem* tab);
    // Moves the dragged tab past a neighbour it has crossed halfway.
    void updateForDraggedItemView(CVTabItemView* view);

    // The row's scrolling: how far it is moved left, and the widest that can be.
    double scrollOffset() const { return m_scrollOffset; }
    double maximumScrollOffset() const;
    void setScrollOffset(double offset);
    void scrollItemViewToVisible(CVTabItemView* view);
    // Where a tab stands once the tabs are laid out, in the row's coordinates (null for a tab not shown).
    QRectF layoutFrameForTab(const CVTabItem* tab) const;
    // Makes the row as wide as its tabs (at least the bar) and pulls it back when its last tab ends left
    // of the bar's right edge.
    void resizeToFit();

    // The border line's width (the tall info panel's), placed at the right edge; ignored while the line
    // is moving.
    void setAdditionalBorderWidth(double width);

    void drawRect(const QRectF& dirtyRect) override;
    void resizeSubviewsWithOldSize(const QSizeF& oldSize) override;

private:
    void placeRow();
    void updateBorderVisibility();
    void moveBorderView(double x, bool animate);

    CVTabResizingDocumentView* m_row = nullptr;
    CVTabViewAdditionalBorderView* m_borderView = nullptr;
    double m_scrollOffset = 0;
    bool m_borderAnimating = false;
};
