#pragma once

#include "platform/ui/animation/AnimationDelegate.h"
#include "platform/ui/view/View.h"

#include <QCursor>
#include <QPointer>

// The landscape layout: the list and preview (or an item's editor) at the left and the tall info panel
// as a column at the right. The column's width is the setting "TallInfoWidth" (220 while unset, at least
// 180); dragging its left edge, or the grip in the panel's Information header, changes it between 180
// and 280. The column collapses out past the right edge and expands back, animated while the view is
// shown in a window. The hosts decide when; this view lays out, animates, keeps the width and announces
// each step. A view narrower than 380 points lays nothing out.
//
// The column is hidden when the size animation finishes; will/did notifications are posted.
// CVTallInfoContainerView draws the column's dividing line.
class CVLandscapeView : public platform::View, public platform::AnimationDelegate {
public:
    static inline const QString CVTallInfoWidthKey = QStringLiteral("TallInfoWidth");
    static constexpr double CVMinTallInfoWidth = 180.0;
    static constexpr double CVDefaultTallInfoWidth = 220.0;
    static constexpr double CVMaxTallInfoWidth = 280.0;
    static constexpr double CVMinListAndPreviewWidth = 200.0;
    static inline const QString CVTallInfoWillCollapseNotification = QStringLiteral("CVTallInfoWillCollapseNotification");
    static inline const QString CVTallInfoDidCollapseNotification = QStringLiteral("CVTallInfoDidCollapseNotification");
    static inline const QString CVTallInfoWillExpandNotification = QStringLiteral("CVTallInfoWillExpandNotification");
    static inline const QString CVTallInfoDidExpandNotification = QStringLiteral("CVTallInfoDidExpandNotification");
    static inline const QString CVTallInfoFrameDidChangeNotification = QStringLiteral("CVTallInfoFrameDidChangeNotification");
    static inline const QString AnimateKey = QStringLiteral("animate");

    enum class ResizeCursor { None, ResizeLeft, ResizeRight, ResizeLeftRight };

    explicit CVLandscapeView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~CVLandscapeView() override;

    platform::View* listAndPreviewView() const { return m_listAndPreviewView; }
    void setListAndPreviewView(platform::View* view);
    platform::View* tallInfoView() const { return m_tallInfoView; }
    void setTallInfoView(platform::View* view);
    // The grip that also resizes the column (the tall panel's resize view); not owned.
    platform::View* tallInfoDragView() const { return m_tallInfoDragView; }
    void setTallInfoDragView(platform::View* view) { m_tallInfoDragView = view; }
    bool isTallInfoCollapsed() const { return m_isTallInfoCollapsed; }

    // Animated while the view is in a window and nothing above it is hidden.
    void collapseTallInfo();
    void expandTallInfo();
    void collapseTallInfoWithAnimation(bool animate);
    void expandTallInfoWithAnimation(bool animate);

    // The column width the layout uses: the setting, 220 for none, at least 180.
    static double storedTallInfoWidth();
    // The 6-point strip on the column's left edge that a drag resizes by.
    QRectF splitRect() const;
    // The cursor over the strip and grip now (none while collapsed).
    ResizeCursor resizeCursor() const;
    static QCursor cursorFor(ResizeCursor cursor);

    void resizeSubviewsWithOldSize(const QSizeF& oldSize) override;
    platform::View* hitTest(const QPointF& pointInSuperview) override;
    void mouseDown(const platform::Event& event) override;
    void mouseDragged(const platform::Event& event) override;
    void mouseUp(const platform::Event& event) override;
    void resetCursorRects() override;
    void viewDidMoveToWindow() override;
    void viewDidMoveToSuperview() override;
    void animationDidStop(QObject* target, const QString& key, bool finished) override;
    void cleanupAfterAnimation();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool canAnimate() const;
    bool isInResizeArea(const QPointF& point) const;
    QRectF dragViewRect() const;
    void updateFramePosting();

    QPointer<platform::View> m_listAndPreviewView;
    QPointer<platform::View> m_tallInfoView;
    QPointer<platform::View> m_tallInfoDragView;
    bool m_isTallInfoCollapsed = false;
    bool m_resizing = false;
    QPointF m_lastMousePoint;
};
