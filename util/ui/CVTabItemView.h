#pragma once

#include "platform/ui/view/View.h"

#include <memory>
#include <vector>

class CVTabItem;
class CVTabItemContainerView;

namespace platform {
class FunctionObserver;
}

// One tab of the bar: its shape, title, close button (the edited mark when its content has unsaved
// changes) and lock mark. A click activates it; the close button closes it (Option-click closes every
// tab); the active tab can be dragged sideways to reorder the bar.
class CVTabItemView : public platform::View {
    Q_OBJECT

public:
    static constexpr double Height = 24.0;
    static constexpr double CloseButtonSize = 12.0;

    explicit CVTabItemView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~CVTabItemView() override;

    // 12-point title width rounded up, plus 12, 18 more when closeable, 15 more when locked; 50 to 200.
    static double widthForTabItem(const CVTabItem* tab);

    CVTabItem* tabItem() const { return m_tabItem; }
    // The tab shown; a change of its title, edited mark, close button or lock draws it (and the bar) anew.
    void setTabItem(CVTabItem* tab);
    CVTabItemContainerView* containerView() const { return m_containerView; }
    void setContainerView(CVTabItemContainerView* container) { m_containerView = container; }
    bool isBeingDragged() const { return m_beingDragged; }
    bool draggedLeft() const { return m_draggedLeft; }
    // Where the close button sits, in the tab's coordinates (none when the tab cannot be closed).
    QRectF closeButtonRect() const;

    void mouseDown(const platform::Event& event) override;
    void mouseDragged(const platform::Event& event) override;
    void mouseUp(const platform::Event& event) override;
    void drawRect(const QRectF& dirtyRect) override;

private:
    CVTabItem* m_tabItem = nullptr;
    CVTabItemContainerView* m_containerView = nullptr;
    QPointF m_lastMousePoint;
    bool m_beingDragged = false;
    bool m_draggedLeft = false;
    bool m_pressOnClose = false;
    std::vector<std::unique_ptr<platform::FunctionObserver>> m_tabObservers;
};
