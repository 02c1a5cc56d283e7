#pragma once

#include "content/CVPlugInEditor.h"
#include "items/CVItemsPane.h"
#include "items/CVItemsTableView.h"
#include "items/CVPreviewView.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/core/Object.h"
#include "platform/ui/menu/MenuDelegate.h"
#include "platform/ui/splitview/SplitView.h"
#include "util/ui/CVTabView.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class CVGroup;
class CVItem;
class CVItemEditController;
class CVItemsTableDragAndDrop;
class CVListArrayController;

namespace platform {
class Error;
class FunctionObserver;
class Window;
class View;
}

// The library window's items pane, with its item tabs. Its group tab shows the items list of the groups
// selected in the source list (or the library search's results while a search runs) above the preview of
// the list's selection; the list's drag and drop imports into the shown group and hands dragged items out
// as files. Beside the group tab, each item opened in a tab gets a closeable tab of its own showing the
// item in its own editor with its own info panel; the tabs are saved, reverted and closed here, and all
// of them close in order before the program quits or switches libraries. The rest is a stand-in until
// the whole pane arrives, with a note of each request in CVStandInLog.
class CVLibraryItemsController : public QObject,
                                 public platform::Object,
                                 public platform::MenuDelegate,
                                 public CVTabViewDelegate,
                                 public CVPreviewViewDelegate,
                                 public CVItemsPane {
    Q_OBJECT

public:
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

    // Commits pending edits of the info panel.
    void commitInfoEditing();
    // Prints the item's file, with or without the print panel.
    void printItem(CVItem* item, bool showingPrintPanel);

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



    // -- Item tabs (CVLibraryItemsControllerTabs.cpp) --------------------------------------------------
    // Posted (object: the pane) when a tab was removed and only the group tab is left, or when the
    // review of several unsaved tabs was answered "Discard Changes"; and when a close was refused (the
    // review or a tab's question answered "Cancel", or a tab whose edits could not be committed or saved).
    // A close-all therefore always ends with one of them. They are posted outside a close-all too.
    static inline const QString CVLibraryItemsControllerDidCloseAllTabsNotification =
        QStringLiteral("CVLibraryItemsControllerDidCloseAllTabsNotification");
    static inline const QString CVLibraryItemsControllerDidCancelCloseAllTabsNotification =
        QStringLiteral("CVLibraryItemsControllerDidCancelCloseAllTabsNotification");
    static inline const QString SaveTabbedItemsAutomaticallyKey = QStringLiteral("SaveTabbedItemsAutomatically");

    // What the pane asks of item encryption: whether an item is being viewed decrypted, encrypting its
    // viewed file again, and the password for that when none is remembered. Until encryption arrives
    // nothing is encrypted: nothing is being viewed, hiding always succeeds and no password is asked.
    class ViewedItemEncryption {
    public:
        static constexpr qint64 EmptyPasswordError = 10003;
        virtual ~ViewedItemEncryption() = default;
        virtual bool isBeingViewed(CVItem* item) { return (void)item, false; }
        virtual bool hideViewedFile(CVItem* item, platform::Error* error) { return (void)item, (void)error, true; }
        // The password the user enters to hide the item, or nothing when the user cancelled.
        virtual std::optional<QString> askPasswordToHide(CVItem* item) { return (void)item, std::nullopt; }
    };
    // Not owned; null puts the built-in answers back.
    static void setViewedItemEncryption(ViewedItemEncryption* encryption);
    static ViewedItemEncryption& viewedItemEncryption();

    // The tab in front: whether it is the group tab, the item of an item tab (nullptr in the group tab, or
    // when the tab's item has gone), and the editor showing that item (nullptr in the group tab).
    bool groupTabActive() const;
    CVItem* itemInActiveTab() const;
    CVPlugInEditor* editorOfActiveTab() const;
    bool hasTabForItem(CVItem* item) const;
    // The edit controller of the item's tab; null when no tab shows the item.
    CVItemEditController* editControllerForItem(CVItem* item) const;
    // Brings the group tab (the items of the selected group) to the front.
    Q_INVOKABLE void showGroupTab(QObject* sender);
    void showGroupTab();
    // Finds or makes the item's tab, bringing it to the front when asked; one tab per item.
    void showTabForItem(CVItem* item, bool activate);
    // Opens a tab for each item in order and brings the last one's to the front.
    void showTabsForItems(const QList<CVItem*>& items) override;
    Q_INVOKABLE void selectNextTab(QObject* sender);
    Q_INVOKABLE void selectPreviousTab(QObject* sender);
    bool canSelectNextTab() const;
    bool canSelectPreviousTab() const;

    // Closes the tab in front, asking about unsaved edits first; never the group tab.
    Q_INVOKABLE void closeCurrentTab(QObject* sender);
    bool canCloseCurrentTab() const;
    // Closes every item tab, asking where edits are unsaved; ends with one of the two notifications,
    // possibly after several passes of the event loop.
    Q_INVOKABLE void closeAllTabs(QObject* sender);
    bool canCloseAllTabs() const;
    // Closes the tabs of these items at once, dropping their edits (the items are going away).
    void closeTabWithoutSaveForItems(const QList<CVItem*>& items);

    // Save and revert act on the preview in the group tab, else on the tab in front.
    Q_INVOKABLE void saveDocument(QObject* sender);
    Q_INVOKABLE void saveDocumentAs(QObject* sender);
    Q_INVOKABLE void revertDocumentToSaved(QObject* sender);
    Q_INVOKABLE void saveAllDocuments(QObject* sender);
    bool currentTabHasUnsavedChanges() const;
    bool canSaveAllDocuments() const;
    bool canSaveDocumentAs() const;

    // Encrypts a viewed item again (asking for the password when none is remembered); false, after
    // saying why, when it stays decrypted. hideAllEncryptedItems does it for the preview's item and the
    // item of every tab.
    bool hideViewedItem(CVItem* item);
    bool hideAllEncryptedItems();
    // The preview moving on: an item shown in a tab stays viewed.
    bool previewViewShouldHideViewedItem(CVPreviewView* previewView, CVItem* item) const;
    bool previewViewHideViewedItem(CVPreviewView* previewView, CVItem* item);

    // CVTabViewDelegate.
    void tabViewWillAddTab(CVTabView* view) override;
    void tabViewWillDeactivateTab(CVTabView* view, CVTabItem* tab) override;
    void tabViewDidActivateTab(CVTabView* view, CVTabItem* tab) override;
    int tabViewShouldCloseTab(CVTabView* view, CVTabItem* tab) override;
    void tabViewDidRemoveTab(CVTabView* view, CVTabItem* tab) override;

private:
    void observeForItemTabs();
    void itemNameDidChange(CVItem* item);
    void managedObjectsDidChange(const QVariantList& deleted);
    void libraryWindowDidBecomeKey();
    CVItemEditController* editControllerForTab(const CVTabItem* tab) const;
    CVTabItem* tabForItem(CVItem* item) const;
    void closeTabAlertDidEnd(qint64 returnCode, const QString& identifier);
    void closeAllTabsAlertDidEnd(qint64 returnCode);
    // Ends a tab's close that could not keep the edits: says why, keeps the tab and stops a close-all.
    void refuseClose(CVItem* item, const QString& reason);
    void postDidCloseAllTabs();
    void postDidCancelCloseAllTabs();
    void removeTabBindings(CVTabItem* tab);
    platform::Window* libraryWindow() const;
    bool sheetAttachedToWindow() const;

    bool m_observingForItemTabs = false;
    void releaseItemTabs();
    // The edit controllers of this pane's tabs by tab identifier, let go with the pane.
    QHash<QString, CVItemEditController*> m_tabEditControllers;
    // -- End of item tabs --------------------------------------------------------------------------------

private:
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
    class DragAndDropSide;
    std::unique_ptr<DragAndDropSide> m_dragAndDropSide;
    std::unique_ptr<CVItemsTableDragAndDrop> m_dragAndDrop;
    std::function<QList<CVGroup*>()> m_sourceSelection;
    std::function<void()> m_reloadSource;
    bool m_bound = false;
    QList<CVItem*> m_searchResults;
    bool m_showingSearchResults = false;
};
