/*
 * Keeps an ordered list of owned tabs in step with a bar of item views above and a content area
 * below that holds the active tab's view. Adding, removing, stepping and closing all change the
 * active tab through setActiveTab, which swaps the content view and then tells the bar, the
 * delegate and the notification's observers. Closing asks the delegate first; a yes, at once or
 * through replyToClose, ends in finishClosing, which also drives a close-all run through
 * m_isClosingAll.
 */
#include "util/ui/CVTabView.h"

#include "platform/core/NotificationCenter.h"
#include "util/ui/CVTabItem.h"
#include "util/ui/CVTabItemContainerView.h"
#include "util/ui/CVTabItemView.h"

#include <stdexcept>

using namespace platform;

CVTabView::CVTabView(const QRectF& frame, QWidget* parent) : View(frame, parent)
{
    // Both frames are computed with the bar counted as visible, its initial state, and from bounds
    // that the base constructor has already set.
    m_container = new CVTabItemContainerView(frameForTabItemContainer());
    m_container->setAutoresizingMask(WidthSizable | MinYMargin);
    addSubview(m_container);
    m_contentContainerView = new View(frameForContentView());
    m_contentContainerView->setAutoresizingMask(WidthSizable | HeightSizable);
    addSubview(m_contentContainerView);
}

// The delegate is not owned. Clearing the pointer before the members go means that no null-checked
// call can reach it during teardown.
CVTabView::~CVTabView() { m_delegate = nullptr; }

void CVTabView::setItemDragTypes(const QStringList& types)
{
    // Only the item views that exist now are registered here; the stored list is what
    // itemDragTypes() reports from then on.
    m_itemDragTypes = types;
    for (CVTabItemView* item : m_container->itemViews())
        item->registerForDraggedTypes(types);
}

void CVTabView::setAdditionalBorderWidth(double width)
{
    m_container->setAdditionalBorderWidth(width);
}

// The bar lies at the top edge, or just beyond it when hidden. In a 400 by 300 view at the origin,
// y is 276 shown and 300 hidden when not flipped, and 0 and -24 when flipped.
QRectF CVTabView::frameForTabItemContainer() const
{
    const QRectF box = bounds();
    const double shownY = isFlipped() ? box.y() : box.y() + box.height() - BarHeight;
    const double hiddenY = isFlipped() ? box.y() - BarHeight : box.y() + box.height();
    return QRectF(box.x(), m_tabControlIsVisible ? shownY : hiddenY, box.width(), BarHeight);
}

QRectF CVTabView::frameForContentView() const
{
    QRectF box = bounds();
    if (!m_tabControlIsVisible)
        return box;
    // A view shorter than the bar gets an empty content area, not one of negative height. Only
    // flipped coordinates need the shift below the bar; otherwise the area starts at the bottom
    // and losing height at the top is enough.
    box.setHeight(std::max(0.0, box.height() - BarHeight));
    if (isFlipped())
        box.translate(0, BarHeight);
    return box;
}

void CVTabView::resizeSubviewsWithOldSize(const QSizeF& oldSize)
{
    // The frames computed afterwards replace whatever autoresizing gave, so the bar keeps its
    // fixed height and a hidden bar stays outside the bounds.
    View::resizeSubviewsWithOldSize(oldSize);
    if (m_container)
        m_container->setFrame(frameForTabItemContainer());
    if (m_contentContainerView)
        m_contentContainerView->setFrame(frameForContentView());
}

QList<CVTabItem*> CVTabView::tabItems() const
{
    QList<CVTabItem*> tabs;
    for (const auto& tab : m_tabItems)
        tabs.append(tab.get());
    return tabs;
}

int CVTabView::indexOfTab(const CVTabItem* tab) const
{
    for (size_t i = 0; i < m_tabItems.size(); ++i)
        if (m_tabItems[i].get() == tab)
            return int(i);
    return -1;
}

CVTabItem* CVTabView::tabItemWithIdentifier(const QString& identifier) const
{
    for (const auto& tab : m_tabItems)
        if (tab->identifier() == identifier)
            return tab.get();
    return nullptr;
}

CVTabItem* CVTabView::addTab(const QString& title, const QString& identifier, View* contentView, bool isCloseable,
                             bool isLocked)
{
    if (identifier.isEmpty())
        throw std::logic_error("No identifier specified");
    if (title.isEmpty())
        throw std::logic_error("No title specified");
    if (tabItemWithIdentifier(identifier))
        throw std::logic_error(QStringLiteral("A tab already exists with the identifier %1").arg(identifier).toStdString());
    // The delegate hears of the addition only after all the checks have passed, so a throwing call
    // sends it nothing.
    if (m_delegate)
        m_delegate->tabViewWillAddTab(this);
    auto owned = std::make_unique<CVTabItem>(title, identifier);
    CVTabItem* tab = owned.get();
    tab->setIsCloseable(isCloseable);
    tab->setIsLocked(isLocked);
    m_tabItems.push_back(std::move(owned));
    m_container->addItemViewForTabItem(tab);
    // A tab may come without content. A content view becomes a child of the tab view, hidden until
    // its tab is activated, and must be registered before setActiveTab below looks it up.
    if (contentView) {
        contentView->setParent(this);
        contentView->hide();
        m_contentViews.insert(identifier, contentView);
    }
    if (m_delegate)
        m_delegate->tabViewDidAddTab(this, tab);
    // This comes after tabViewDidAddTab, so the delegate knows the first tab before it is told of
    // its activation.
    if (!m_activeTab)
        setActiveTab(tab);
    return tab;
}

void CVTabView::setActiveTab(CVTabItem* tab)
{
    // Activating the tab that is already active does nothing: no delegate call and no
    // notification.
    if (!tab || (m_activeTab && m_activeTab->identifier() == tab->identifier()))
        return;
    if (m_activeTab) {
        m_activeTab->setIsActiveTab(false);
        if (m_delegate)
            m_delegate->tabViewWillDeactivateTab(this, m_activeTab);
    }
    // The outgoing tab has been told and marked inactive by now, while m_activeTab still named it
    // during the delegate call.
    m_activeTab = tab;
    tab->setIsActiveTab(true);
    View* next = m_contentViews.value(tab->identifier());
    // The old content view is only taken off screen. Making it a child of the tab view again keeps
    // it owned and ready for the next activation.
    if (m_currentContentView && m_currentContentView != next) {
        m_currentContentView->removeFromSuperview();
        m_currentContentView->setParent(this);
        m_currentContentView->hide();
    }
    if (next) {
        if (next->superview() != m_contentContainerView)
            m_contentContainerView->addSubview(next);
        next->setAutoresizingMask(WidthSizable | HeightSizable);
        next->setFrame(m_contentContainerView->bounds());
        next->setHidden(false);
        next->show();
    }
    // This is null for a tab without content, which leaves the content area empty.
    m_currentContentView = next;
    m_container->tabViewDidActivateTab(tab);
    if (m_delegate)
        m_delegate->tabViewDidActivateTab(this, tab);
    NotificationCenter::defaultCenter().postNotificationName(CVTabViewDidActivateTabNotification, this,
                                                             {{CVTabItemKey, QVariant::fromValue(static_cast<void*>(tab))}});
}

void CVTabView::removeTabWithIdentifier(const QString& identifier)
{
    CVTabItem* tab = tabItemWithIdentifier(identifier);
    if (!tab)
        return;
    const int index = indexOfTab(tab);
    if (tab == m_activeTab) {
        // With three tabs, removing index 0 picks index 1 and removing index 2 picks index 1. For
        // a sole tab, index 1 is out of range and nothing is activated.
        const int heir = index > 0 ? index - 1 : index + 1;
        if (heir < int(m_tabItems.size()))
            setActiveTab(m_tabItems[size_t(heir)].get());
    }
    // The tab stays alive until its owner has heard of the removal.
    std::unique_ptr<CVTabItem> removed = std::move(m_tabItems[size_t(index)]);
    m_tabItems.erase(m_tabItems.begin() + index);
    m_container->removeItemViewForTabItem(tab);
    if (View* content = m_contentViews.take(identifier)) {
        // This holds only when no other tab took over; otherwise setActiveTab has already replaced
        // the current view.
        if (content == m_currentContentView)
            m_currentContentView = nullptr;
        content->removeFromSuperview();
        content->hide();
        // Deletion waits for the event loop, so code of the view that is still running can return
        // first.
        content->deleteLater();
    }
    if (m_activeTab == tab)
        m_activeTab = nullptr;
    // The tab can no longer be found by identifier here, and its pointer is valid only until this
    // method returns.
    if (m_delegate)
        m_delegate->tabViewDidRemoveTab(this, tab);
}

void CVTabView::closeTabWithIdentifier(const QString& identifier)
{
    CVTabItem* tab = tabItemWithIdentifier(identifier);
    if (!tab)
        return;
    const int reply = m_delegate ? m_delegate->tabViewShouldCloseTab(this, tab) : CVTabViewDelegate::CloseNow;
    // CloseLater matches neither branch, so the tab stays and a close-all run remains pending
    // until replyToClose is called.
    if (reply == CVTabViewDelegate::CloseNow)
        finishClosing(identifier);
    else if (reply == CVTabViewDelegate::CloseCancel)
        m_isClosingAll = false;
}

void CVTabView::replyToClose(int reply, const QString& identifier)
{
    if (reply == CVTabViewDelegate::CloseNow)
        finishClosing(identifier);
    else if (reply == CVTabViewDelegate::CloseCancel)
        m_isClosingAll = false;
}

// Removes one tab and, during a close-all run, starts the search for the next, so the run advances
// by one tab per yes.
void CVTabView::finishClosing(const QString& identifier)
{
    removeTabWithIdentifier(identifier);
    if (m_isClosingAll)
        closeAllTabs();
}

// Each call handles one tab at most and relies on finishClosing to call it again. With A active, B
// not closeable and C closeable, A goes first and B becomes active; the loop then activates and
// closes C, and a last pass finds nothing and clears the flag.
void CVTabView::closeAllTabs()
{
    m_isClosingAll = true;
    if (m_activeTab && m_activeTab->isCloseable()) {
        closeTabWithIdentifier(m_activeTab->identifier());
        return;
    }
    for (CVTabItem* tab : tabItems()) {
        if (tab->isCloseable()) {
            setActiveTab(tab);
            closeTabWithIdentifier(tab->identifier());
            return;
        }
    }
    m_isClosingAll = false;
}

void CVTabView::moveTabItemBeforeItem(CVTabItem* tab, CVTabItem* reference)
{
    const int from = indexOfTab(tab);
    if (from < 0 || !reference || tab == reference || indexOfTab(reference) < 0)
        return;
    std::unique_ptr<CVTabItem> moved = std::move(m_tabItems[size_t(from)]);
    m_tabItems.erase(m_tabItems.begin() + from);
    // The reference is looked up after the erase because positions may have shifted. Moving A
    // before C in A, B, C leaves B, C, where C is at 1, and gives B, A, C. The tab object keeps
    // its address, so m_activeTab stays valid.
    m_tabItems.insert(m_tabItems.begin() + indexOfTab(reference), std::move(moved));
    m_container->updateItemsLayout();
}

void CVTabView::moveTabItemAfterItem(CVTabItem* tab, CVTabItem* reference)
{
    const int from = indexOfTab(tab);
    if (from < 0 || !reference || tab == reference || indexOfTab(reference) < 0)
        return;
    std::unique_ptr<CVTabItem> moved = std::move(m_tabItems[size_t(from)]);
    m_tabItems.erase(m_tabItems.begin() + from);
    // One past the reference, again counted after the erase; for a last reference this is the end
    // of the list.
    m_tabItems.insert(m_tabItems.begin() + indexOfTab(reference) + 1, std::move(moved));
    m_container->updateItemsLayout();
}

bool CVTabView::canSelectNextTab() const
{
    const int index = indexOfTab(m_activeTab);
    // Without an active tab the index is -1 and the answer is no. There is no wrapping: of three
    // tabs, index 2 has no next.
    return index >= 0 && index < numberOfTabs() - 1;
}

bool CVTabView::canSelectPreviousTab() const { return indexOfTab(m_activeTab) > 0; }

void CVTabView::selectNextTab(QObject*)
{
    if (canSelectNextTab())
        setActiveTab(m_tabItems[size_t(indexOfTab(m_activeTab) + 1)].get());
}

void CVTabView::selectPreviousTab(QObject*)
{
    if (canSelectPreviousTab())
        setActiveTab(m_tabItems[size_t(indexOfTab(m_activeTab) - 1)].get());
}

void CVTabView::showTabControl()
{
    if (m_tabControlIsVisible)
        return;
    // The flag must change before the frames are set, since both frame methods read it.
    m_tabControlIsVisible = true;
    m_container->setHidden(false);
    m_container->setFrame(frameForTabItemContainer());
    m_contentContainerView->setFrame(frameForContentView());
}

void CVTabView::hideTabControl()
{
    if (!m_tabControlIsVisible)
        return;
    m_tabControlIsVisible = false;
    // The bar slides out of view above the content, which grows to the whole view.
    m_container->setFrame(frameForTabItemContainer());
    m_contentContainerView->setFrame(frameForContentView());
    m_container->setHidden(true);
}
