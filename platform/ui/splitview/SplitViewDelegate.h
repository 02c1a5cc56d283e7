#pragma once

#include <QRectF>

class QWidget;

namespace platform {

class SplitView;

// The optional hooks of a split view's delegate. Each default behaves as a delegate that does not take
// part; resizeSubviewsWithOldSize replaces the split view's own layout only where
// implementsResizeSubviews() says so.
class SplitViewDelegate {
public:
    virtual ~SplitViewDelegate() = default;

    virtual double constrainMinCoordinate(SplitView* splitView, double proposedMinimum, int dividerIndex)
    {
        (void)splitView;
        (void)dividerIndex;
        return proposedMinimum;
    }
    virtual double constrainMaxCoordinate(SplitView* splitView, double proposedMaximum, int dividerIndex)
    {
        (void)splitView;
        (void)dividerIndex;
        return proposedMaximum;
    }
    virtual double constrainSplitPosition(SplitView* splitView, double proposedPosition, int dividerIndex)
    {
        (void)splitView;
        (void)dividerIndex;
        return proposedPosition;
    }
    virtual bool canCollapseSubview(SplitView* splitView, QWidget* subview)
    {
        (void)splitView;
        (void)subview;
        return false;
    }
    virtual bool shouldCollapseSubviewForDoubleClickOnDivider(SplitView* splitView, QWidget* subview, int dividerIndex)
    {
        (void)splitView;
        (void)subview;
        (void)dividerIndex;
        return true;
    }
    virtual bool shouldAdjustSizeOfSubview(SplitView* splitView, QWidget* subview)
    {
        (void)splitView;
        (void)subview;
        return true;
    }
    // A further area (in the split view's coordinates) where the divider can be grabbed; empty for none.
    virtual QRectF additionalEffectiveRectOfDividerAtIndex(SplitView* splitView, int dividerIndex)
    {
        (void)splitView;
        (void)dividerIndex;
        return {};
    }
    virtual bool implementsResizeSubviews() const { return false; }
    virtual void resizeSubviewsWithOldSize(SplitView* splitView, const QSizeF& oldSize)
    {
        (void)splitView;
        (void)oldSize;
    }
    virtual void splitViewWillResizeSubviews(SplitView* splitView) { (void)splitView; }
    virtual void splitViewDidResizeSubviews(SplitView* splitView) { (void)splitView; }
};

} // namespace platform
