#pragma once

#include "platform/ui/view/View.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>

class CVTabItem;
class CVTabItemContainerView;
class CVTabView;

// What a tab view tells its owner, all on the main thread; every message has a default that does nothing.
class CVTabViewDelegate {
public:
    // Answers to shouldCloseTab: close now, keep the tab, or answer later through replyToClose.
    enum CloseReply { CloseCancel = 0, CloseNow = 1, CloseLater = 2 };

    virtual ~CVTabViewDelegate() = default;
    virtual void tabViewWillAddTab(CVTabView*) {}
    virtual void tabViewDidAddTab(CVTabView*, CVTabItem*) {}
    virtual void tabViewWillDeactivateTab(CVTabView*, CVTabItem*) {}
    virtual void tabViewDidActivateTab(CVTabView*, CVTabItem*) {}
    virtual int tabViewShouldCloseTab(CVTabView*, CVTabItem*) { return CloseNow; }
    virtual void tabViewDidRemoveTab(CVTabView*, CVTabItem*) {}
};

// A bar of tabs, 24 points high along the top, over a content area that shows the content view of the
// active tab. The tab view owns its tabs and the content view registered for each; it asks its delegate
// before a tab closes (the answer may come later, while a save question is open) and posts
// CVTabViewDidActivateTabNotification whenever a tab becomes active.
//
// Close-all runs one tab at a time; an answer that comes later arrives through replyToClose.
class CVTabView : public platform::View {
    Q_OBJECT

public:
    static inline const QString CVTabViewDidActivateTabNotification = QStringLiteral("CVTabViewDidActivateTabNotification");
    static inline const QString CVTabItemKey = QStringLiteral("CVTabItemKey");
    static constexpr double BarHeight = 24.0;

    explicit CVTabView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~CVTabView() override;

    CVTabViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(CVTabViewDelegate* delegate) { m_delegate = delegate; }

    // Adds a tab at the right end; the first tab becomes active. An empty title or identifier, or one
    // already in use, is a programming error: it throws std::logic_error before anything changes.
    CVTabItem* addTab(const QString& title, const QString& identifier, platform::View* contentView, bool isCloseable,
                      bool isLocked);
    // Removes the tab without asking; the active tab hands the activation to its left neighbour first
    // (to the one after it when it is the first).
    void removeTabWithIdentifier(const QString& identifier);
    // Asks the delegate, then removes the tab or not; during a close-all run goes on with the next tab.
    void closeTabWithIdentifier(const QString& identifier);
    // The delegate's late answer (1 close, 0 keep) to the question about a tab.
    void replyToClose(int reply, const QString& identifier);
    // Closes every closeable tab, each activated before its question, until one is refused.
    Q_INVOKABLE void closeAllTabs();
    bool isClosingAll() const { return m_isClosingAll; }

    CVTabItem* tabItemWithIdentifier(const QString& identifier) const;
    CVTabItem* activeTab() const { return m_activeTab; }
    void setActiveTab(CVTabItem* tab);
    int numberOfTabs() const { return int(m_tabItems.size()); }
    QList<CVTabItem*> tabItems() const;
    platform::View* contentViewForIdentifier(const QString& identifier) const { return m_contentViews.value(identifier); }
    platform::View* currentContentView() const { return m_currentContentView; }
    platform::View* contentContainerView() const { return m_contentContainerView; }
    CVTabItemContainerView* tabItemContainerView() const { return m_container; }
    // What a drag held over a tab may carry for the tab to come to the front.
    const QStringList& itemDragTypes() const { return m_itemDragTypes; }
    void setItemDragTypes(const QStringList& types);
    // The width of the line under the bar that stays drawn over the tall info panel.
    void setAdditionalBorderWidth(double width);

    void showTabControl();
    void hideTabControl();
    bool tabControlIsVisible() const { return m_tabControlIsVisible; }

    void moveTabItemBeforeItem(CVTabItem* tab, CVTabItem* reference);
    void moveTabItemAfterItem(CVTabItem* tab, CVTabItem* reference);
    Q_INVOKABLE void selectNextTab(QObject* sender);
    Q_INVOKABLE void selectPreviousTab(QObject* sender);
    bool canSelectNextTab() const;
    bool canSelectPreviousTab() const;

    void resizeSubviewsWithOldSize(const QSizeF& oldSize) override;

private:
    QRectF frameForTabItemContainer() const;
    QRectF frameForContentView() const;
    int indexOfTab(const CVTabItem* tab) const;
    void finishClosing(const QString& identifier);

    CVTabItemContainerView* m_container = nullptr;
    QHash<QString, platform::View*> m_contentViews;
    platform::View* m_currentContentView = nullptr;
    platform::View* m_contentContainerView = nullptr;
    std::vector<std::unique_ptr<CVTabItem>> m_tabItems;
    CVTabItem* m_activeTab = nullptr;
    CVTabViewDelegate* m_delegate = nullptr;
    bool m_tabControlIsVisible = true;
    bool m_isClosingAll = false;
    QStringList m_itemDragTypes;
};
