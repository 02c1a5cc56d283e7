#pragma once

#include "platform/ui/app/MenuItemValidation.h"
#include "platform/ui/view/View.h"

#include <QTimer>

#include <memory>
#include <vector>

class CVTabItem;
class CVTabItemContainerView;

namespace platform {
class FunctionObserver;
class Menu;
}

// One tab of the bar: its shape, title, close button (the edited mark when its content has unsaved
// changes) and lock mark. A click activates it; the close button closes it (Option-click closes every
// tab), as does its context menu; the active tab can be dragged sideways to reorder the bar. A drag of
// items or data held over an inactive tab for a third of a second brings that tab to the front; nothing
// is dropped on a tab.
class CVTabItemView : public platform::View, public platform::MenuItemValidation {
    Q_OBJECT

public:
    static constexpr double Height = 24.0;
    static constexpr double CloseButtonSize = 12.0;
    // How long a drag is held over a tab before it comes to the front, and the pause after a drag of the
    // tab before it is scrolled into view.
    static constexpr int HoverDelayMilliseconds = 333;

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

    // "Close Tab" and "Close All Tabs", made once.
    platform::Menu* menuForEvent(const platform::Event& event) override;
    bool validateMenuItem(platform::MenuItem* item) override;
    Q_INVOKABLE void closeTab(QObject* sender);
    Q_INVOKABLE void closeAllTabs(QObject* sender);

    unsigned draggingEntered(const platform::DraggingInfo& info) override;
    void draggingExited(const platform::DraggingInfo& info) override;
    bool performDragOperation(const platform::DraggingInfo& info) override;
    bool isWaitingToActivate() const { return m_makeActiveTimer.isActive(); }

private:
    CVTabItem* m_tabItem = nullptr;
    CVTabItemContainerView* m_containerView = nullptr;
    QPointF m_lastMousePoint;
    bool m_beingDragged = false;
    bool m_draggedLeft = false;
    bool m_pressOnClose = false;
    std::vector<std::unique_ptr<platform::FunctionObserver>> m_tabObservers;
    std::unique_ptr<platform::Menu> m_menu;
    QTimer m_makeActiveTimer;
    QTimer m_settleTimer;
};
