#pragma once

#include "content/CVPlugInEditor.h"
#include "items/CVItemsPane.h"
#include "items/CVItemsTableView.h"
#include "items/CVPreviewView.h"

#include <functional>
#include <map>
#include <memory>

#include "platform/core/Object.h"
#include "platform/ui/menu/MenuDelegate.h"
#include "platform/ui/splitview/SplitView.h"
#include "util/ui/CVTabView.h"

#include <QList>
#include <QObject>
#include <QPointer>

class CVGroup;
class CVItem;
class CVItemsTableDragAndDrop;
class CVListArrayController;

namespace platform {
class FunctionObserver;
class View;
}

// The library window's items pane, with its item tabs. Its group tab shows the items list of the groups
// selected in the source list (or the library search's results while a search runs) above the preview of
// the list's selection; the list's drag and drop imports into the shown group and hands dragged items out
// as files. The rest is a stand-in until the whole pane arrives: a tab per opened item (with its editor),
// a count of open tabs and whether closing them all would be agreed to, and a note of each request in
// CVStandInLog.
//
// It owns a CVTabView, which the window puts in the items pane's place. The first tab is the group tab
// ("Group", neither closeable nor movable); an opened item gets a closeable tab keyed by its object-ID URI,
// and the bar shows while more than one tab is open. The group tab is a stacked platform::SplitView (divider
// saved as "LandscapeSplitView"): the list above the one CVPreviewView, which follows the list controller's
// "selectionIndexes" and "arrangedObjects", answers the pane's preview questions (previewCanSaveChanges,
// savePreviewedItem, paging), keeps a new untouched note that has a tab, and begins or ends its display as
// the group tab is shown or left. The list's drag and drop is a CVItemsTableDragAndDrop whose delegate (the
// controller's DragAndDropSide) answers rows from the list controller and drop rules from
// CVGroupsDropRules::dragOperation; the hooks are installed before awakeFromNib. The library window tells it
// when the groups list's selection changes, and any group-items notice refreshes the content. While a search
// runs (showSearchResults until endSearch) the list's content is the results, isSearchBarVisible answers yes
// (so the arranging skips the tags narrowing) and group-items notices leave the list alone.
class CVLibraryItemsController : public QObject,
                                 public platform::Object,
                                 public platform::MenuDelegate,
                                 public CVTabViewDelegate,
                                 public CVPreviewViewDelegate,
                                 public CVItemsPane {
    Q_OBJECT

public:
    // Posted (object: the pane) when a close-all-tabs request has closed every tab, or when the user
    // cancelled the review of unsaved tabs.
    static inline const QString CVLibraryItemsControllerDidCloseAllTabsNotification =
        QStringLiteral("CVLibraryItemsControllerDidCloseAllTabsNotification");
    static inline const QString CVLibraryItemsControllerDidCancelCloseAllTabsNotification =
        QStringLiteral("CVLibraryItemsControllerDidCancelCloseAllTabsNotification");

    explicit CVLibraryItemsController(QObject* parent = nullptr);
    ~CVLibraryItemsController() override;

    // The items list: its controller and table (made with the tab view).
    CVListArrayController* listArrayController() const { return m_listArrayController.get(); }
    CVItemsTableView* listTableView() const { return m_listTable; }
    // The preview of the list's selection, below the list (made with the tab view), and the split view
    // holding both (its divider saved as "LandscapeSplitView").
    CVPreviewView* previewView() const { return m_previewView; }
    platform::SplitView* listAndPreviewSplitView() const { return m_listAndPreviewSplit; }
    static inline const QString CVLandscapeSplitViewIdentifier = QStringLiteral("LandscapeSplitView");
    // The list's drag and drop (made with the tab view).
    CVItemsTableDragAndDrop* listDragAndDrop() const { return m_dragAndDrop.get(); }
    // Where the selected groups come from (the visible source list), and the list's reload.
    void setSourceSelection(std::function<QList<CVGroup*>()> selection, std::function<void()> reload = {});
    // The list shows the items of the selected groups: now, and again whenever a selected group's
    // members change.
    void bindItemsArrayControllersToSource();

    // CVItemsPane.
    QList<CVGroup*> selectedGroups() const override;
    void reloadSourceList() override;
    void unbindItemsArrayControllers() override;
    void bindItemsArrayControllers() override;
    bool isSearchBarVisible() const override { return m_showingSearchResults; }
    int searchGroupScope() const override;
    bool previewCanSaveChanges() override;
    void savePreviewedItem() override;
    bool canScrollPreviewUp() const override;
    bool canScrollPreviewDown() const override;
    void scrollPreviewUp() override;
    void scrollPreviewDown() override;
    QWidget* previewInitialFirstResponder() const override;

    // CVPreviewViewDelegate: a new note left untouched goes, unless a tab shows it.
    bool previewViewShouldDeleteNote(CVPreviewView* previewView, CVItem* note) override;

    // Whether any item tab is open.
    bool canCloseAllTabs() const { return m_openTabs > 0; }
    // Closes every tab; the answer comes by one of the two notifications on the next pass of the event
    // loop, after the review of unsaved tabs.
    Q_INVOKABLE void closeAllTabs(QObject* sender);
    // Commits pending edits of the info panel.
    void commitInfoEditing();
    // Whether an item tab (not the group tab) is active, and closing it; the newest tab opened is active.
    bool canCloseCurrentTab() const { return m_openTabs > 0; }
    Q_INVOKABLE void closeCurrentTab(QObject* sender);
    // The tab in front: whether it is the group tab, the item of an item tab (nullptr in the group tab, or
    // when the tab's item has gone), and the editor showing that item (nullptr in the group tab).
    bool groupTabActive() const;
    CVItem* itemInActiveTab() const;
    CVPlugInEditor* editorOfActiveTab() const;
    // Brings the group tab (the items of the selected group) to the front.
    Q_INVOKABLE void showGroupTab(QObject* sender);

    // Item tabs: open items (activating the tab), and bring the group tab (the items list) to the front.
    void showTabForItem(CVItem* item, bool activate);
    void showTabsForItems(const QList<CVItem*>& items) override;
    void showGroupTab();
    // Closes the tabs of these items without saving what was typed there (their files are going away).
    void closeTabWithoutSaveForItems(const QList<CVItem*>& items);
    // Prints the item's file, with or without the print panel.
    void printItem(CVItem* item, bool showingPrintPanel);

    // What the stand-in stands for: tabs opened, and the outcome of the next review.
    void openTab() { ++m_openTabs; }
    int openTabCount() const { return m_openTabs; }
    void setReviewCancels(bool cancels) { m_reviewCancels = cancels; }

    void menuNeedsUpdate(platform::Menu* menu) override;

    // The library search: the items found so far, shown in the group tab in place of the selected groups'
    // items (each call replaces the previous results), until endSearch brings the groups' items back.
    void showSearchResults(const QList<CVItem*>& items);
    void endSearch();
    bool isShowingSearchResults() const { return m_showingSearchResults; }
    const QList<CVItem*>& searchResults() const { return m_searchResults; }

    // The pane's tab view, made at the first call; the bar shows while an item tab is open.
    CVTabView* tabView();
    // The group tab's identifier.
    static inline const QString CVGroupTabIdentifier = QStringLiteral("Group");

    // CVTabViewDelegate.
    void tabViewDidRemoveTab(CVTabView* view, CVTabItem* tab) override;

private:
    void addItemTab(CVItem* item, bool activate);
    void updateTabControl();

    void groupItemsDidChange(CVGroup* group);
    // The list's content: the search's results while a search runs, else the selected groups' items.
    void updateListContent();
    void listSelectionDidChange();
    void installDragAndDrop();

    QPointer<CVTabView> m_tabView;
    std::unique_ptr<CVListArrayController> m_listArrayController;
    QPointer<CVItemsTableView> m_listTable;
    QPointer<CVPreviewView> m_previewView;
    QPointer<platform::SplitView> m_listAndPreviewSplit;
    std::unique_ptr<platform::FunctionObserver> m_listSelectionObserver;
    std::unique_ptr<platform::FunctionObserver> m_listArrangedObserver;
    bool m_previewShown = true;
    class DragAndDropSide;
    std::unique_ptr<DragAndDropSide> m_dragAndDropSide;
    std::unique_ptr<CVItemsTableDragAndDrop> m_dragAndDrop;
    std::function<QList<CVGroup*>()> m_sourceSelection;
    std::function<void()> m_reloadSource;
    bool m_bound = false;
    // The editors shown in the item tabs, by tab identifier; saved and ended when their tab goes.
    std::map<QString, std::unique_ptr<CVPlugInEditor>> m_editors;
    int m_openTabs = 0;
    QList<CVItem*> m_searchResults;
    bool m_showingSearchResults = false;
    bool m_reviewCancels = false;
};
