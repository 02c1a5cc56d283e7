#include "shell/CVLibraryItemsController.h"

#include "content/core/CVPlugIn.h"
#include "items/CVItemsTableView.h"
#include "items/CVListArrayController.h"
#include "model/CVGroup.h"
#include "content/core/CVPlugInManager.h"
#include "model/CVItem.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/menu/Menu.h"
#include "shell/CVStandInLog.h"
#include "util/ui/CVSolidColorView.h"
#include "util/ui/CVTabItem.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

using platform::NotificationCenter;

CVLibraryItemsController::CVLibraryItemsController(QObject* parent) : QObject(parent)
{
    CVStandInLog::record(QStringLiteral("CVLibraryItemsController init"));
    NotificationCenter::defaultCenter().addObserver(this, CVGroup::CVGroupItemsDidChangeNotification, nullptr,
                                                    [this](const platform::Notification& notification) {
                                                        groupItemsDidChange(dynamic_cast<CVGroup*>(notification.object));
                                                    });
}

CVLibraryItemsController::~CVLibraryItemsController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    // The list's controller lets its table go before the table does.
    m_listArrayController.reset();
}

void CVLibraryItemsController::setSourceSelection(std::function<QList<CVGroup*>()> selection, std::function<void()> reload)
{
    m_sourceSelection = std::move(selection);
    m_reloadSource = std::move(reload);
}

QList<CVGroup*> CVLibraryItemsController::selectedGroups() const
{
    return m_sourceSelection ? m_sourceSelection() : QList<CVGroup*>();
}

void CVLibraryItemsController::reloadSourceList()
{
    if (m_reloadSource)
        m_reloadSource();
}

void CVLibraryItemsController::bindItemsArrayControllersToSource()
{
    m_bound = true;
    if (m_listArrayController)
        m_listArrayController->setContent(QVariant(CVItemsArrayController::itemsOfGroups(selectedGroups())));
}

void CVLibraryItemsController::unbindItemsArrayControllers()
{
    m_bound = false;
}

void CVLibraryItemsController::bindItemsArrayControllers()
{
    bindItemsArrayControllersToSource();
}

void CVLibraryItemsController::groupItemsDidChange(CVGroup*)
{
    // One notification stands for every group changed in a pass of the event loop, so it may name
    // another group than a selected one that changed too.
    if (m_bound && !selectedGroups().isEmpty())
        bindItemsArrayControllersToSource();
}

void CVLibraryItemsController::closeAllTabs(QObject*)
{
    CVStandInLog::record(QStringLiteral("CVLibraryItemsController closeAllTabs"));
    QTimer::singleShot(0, this, [this]() {
        const bool cancelled = m_reviewCancels;
        if (!cancelled) {
            m_openTabs = 0;
            if (m_tabView)
                for (CVTabItem* tab : m_tabView->tabItems())
                    if (tab->isCloseable())
                        m_tabView->removeTabWithIdentifier(tab->identifier());
        }
        NotificationCenter::defaultCenter().postNotificationName(
            cancelled ? CVLibraryItemsControllerDidCancelCloseAllTabsNotification
                      : CVLibraryItemsControllerDidCloseAllTabsNotification,
            this);
    });
}

void CVLibraryItemsController::commitInfoEditing()
{
    CVStandInLog::record(QStringLiteral("CVLibraryItemsController commitEditing"));
}

void CVLibraryItemsController::closeCurrentTab(QObject*)
{
    if (m_openTabs > 0)
        --m_openTabs;
    if (m_tabView && m_tabView->activeTab() && m_tabView->activeTab()->isCloseable())
        m_tabView->removeTabWithIdentifier(m_tabView->activeTab()->identifier());
    CVStandInLog::record(QStringLiteral("CVLibraryItemsController closeCurrentTab"));
}

void CVLibraryItemsController::showGroupTab(QObject*)
{
    if (m_tabView)
        m_tabView->setActiveTab(m_tabView->tabItemWithIdentifier(CVGroupTabIdentifier));
    CVStandInLog::record(QStringLiteral("CVLibraryItemsController showGroupTab"));
}

void CVLibraryItemsController::menuNeedsUpdate(platform::Menu* menu)
{
    CVStandInLog::record(QStringLiteral("CVLibraryItemsController menuNeedsUpdate ") + menu->title());
}

void CVLibraryItemsController::showTabForItem(CVItem* item, bool activate)
{
    ++m_openTabs;
    addItemTab(item, activate);
    CVStandInLog::record(QStringLiteral("CVLibraryItemsController showTabForItem ") + (item ? item->name() : QString()) +
                         (activate ? QStringLiteral(" activate") : QString()));
}

void CVLibraryItemsController::showTabsForItems(const QList<CVItem*>& items)
{
    QStringList names;
    for (CVItem* item : items) {
        names.append(item->name());
        addItemTab(item, false);
    }
    m_openTabs += int(items.size());
    CVStandInLog::record(QStringLiteral("CVLibraryItemsController showTabsForItems ") + names.join(QLatin1Char(',')));
}

void CVLibraryItemsController::showGroupTab()
{
    if (m_tabView)
        m_tabView->setActiveTab(m_tabView->tabItemWithIdentifier(CVGroupTabIdentifier));
    CVStandInLog::record(QStringLiteral("CVLibraryItemsController showGroupTab"));
}

CVTabView* CVLibraryItemsController::tabView()
{
    if (!m_tabView) {
        m_tabView = new CVTabView(QRectF(0, 0, 600, 400));
        m_tabView->hideTabControl();
        m_tabView->setDelegate(this);
        auto* items = new CVSolidColorView(QRectF(0, 0, 600, 400));
        items->setBackgroundColor(Qt::white);
        // The group tab: the items list of the selected groups.
        m_listTable = new CVItemsTableView(items);
        auto* layout = new QVBoxLayout(items);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_listTable);
        m_listArrayController = std::make_unique<CVListArrayController>();
        m_listArrayController->setItemsPane(this);
        m_listArrayController->awakeFromNib(m_listTable);
        CVTabItem* group = m_tabView->addTab(QStringLiteral("Library"), CVGroupTabIdentifier, items, false, false);
        group->setCanDragTab(false);
        group->setCanReorderTab(false);
        group->setDrawActiveTabBorder(true);
    }
    return m_tabView;
}

void CVLibraryItemsController::addItemTab(CVItem* item, bool activate)
{
    if (!item || !m_tabView)
        return;
    const QString identifier = item->objectID().URIRepresentationString();
    CVTabItem* tab = m_tabView->tabItemWithIdentifier(identifier);
    if (!tab) {
        auto* editorPlace = new CVSolidColorView(QRectF(0, 0, 600, 400));
        editorPlace->setBackgroundColor(Qt::white);
        const QString title = item->name().isEmpty() ? QStringLiteral("Untitled") : item->name();
        tab = m_tabView->addTab(title, identifier, editorPlace, true, false);
        // Until the items pane arrives, the item's plug-in editor fills its tab.
        CVPlugIn* plugIn = CVPlugInManager::sharedManager().pluginForItem(item);
        if (CVPlugInEditor* editor = plugIn ? plugIn->editorForItem(item) : nullptr) {
            auto* layout = new QVBoxLayout(editorPlace);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(editor->view());
            editor->beginDisplay();
            m_editors[identifier].reset(editor);
        }
    }
    if (activate)
        m_tabView->setActiveTab(tab);
    updateTabControl();
}

void CVLibraryItemsController::tabViewDidRemoveTab(CVTabView*, CVTabItem* tab)
{
    if (auto found = tab ? m_editors.find(tab->identifier()) : m_editors.end(); found != m_editors.end()) {
        std::unique_ptr<CVPlugInEditor> editor = std::move(found->second);
        m_editors.erase(found);
        // What was typed is kept: the editor saves before it goes.
        if (editor->commitEditing() && editor->isItemEdited())
            editor->saveItem();
        editor->endDisplay();
    }
    updateTabControl();
}

void CVLibraryItemsController::updateTabControl()
{
    if (!m_tabView)
        return;
    if (m_tabView->numberOfTabs() > 1)
        m_tabView->showTabControl();
    else
        m_tabView->hideTabControl();
}

void CVLibraryItemsController::printItem(CVItem* item, bool showingPrintPanel)
{
    CVStandInLog::record(QStringLiteral("CVLibraryItemsController printItem ") + (item ? item->name() : QString()) +
                         (showingPrintPanel ? QStringLiteral(" panel") : QString()));
}

void CVLibraryItemsController::showSearchResults(const QList<CVItem*>& items)
{
    m_searchResults = items;
    m_showingSearchResults = true;
    CVStandInLog::record(QStringLiteral("CVLibraryItemsController showSearchResults %1").arg(items.size()));
}

void CVLibraryItemsController::endSearch()
{
    if (!m_showingSearchResults)
        return;
    m_searchResults.clear();
    m_showingSearchResults = false;
    CVStandInLog::record(QStringLiteral("CVLibraryItemsController endSearch"));
}

void CVLibraryItemsController::closeTabWithoutSaveForItems(const QList<CVItem*>& items)
{
    if (!m_tabView)
        return;
    for (CVItem* item : items) {
        const QString identifier = item->objectID().URIRepresentationString();
        // The editor goes first, unsaved, so the tab's removal has nothing to save.
        if (auto found = m_editors.find(identifier); found != m_editors.end()) {
            std::unique_ptr<CVPlugInEditor> editor = std::move(found->second);
            m_editors.erase(found);
            editor->endDisplay();
        }
        if (m_tabView->tabItemWithIdentifier(identifier)) {
            m_tabView->removeTabWithIdentifier(identifier);
            if (m_openTabs > 0)
                --m_openTabs;
        }
    }
}
