#pragma once

#include "content/CVPlugInEditor.h"
#include "items/CVItemsPane.h"
#include "items/CVItemsTableView.h"
#include "items/CVPreviewView.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/core/Error.h"
#include "platform/core/Object.h"
#include "platform/ui/app/MenuItemValidation.h"
#include "platform/ui/menu/MenuDelegate.h"
#include "platform/ui/splitview/SplitView.h"
#include "util/ui/CVTabView.h"

#include <QList>
#include <QObject>
#include <QPointer>

class CVFolder;
class CVGroup;
class CVItem;
class CVItemsArrayController;
class CVItemsTableDragAndDrop;
class CVLabel;
class CVListArrayController;

namespace platform {
class FunctionObserver;
class Menu;
class MenuItem;
class Pasteboard;
class View;
}

// The library window's items pane, with its item tabs. Its group tab shows the items list of the groups
// selected in the source list (or the library search's results while a search runs) above the preview of
// the list's selection; the list's drag and drop imports into the shown group and hands dragged items out
// as files. The rest is a stand-in until the whole pane arrives: a tab per opened item (with its editor),
// a count of open tabs and whether closing them all would be agreed to, and a note of each request in
// CVStandInLog.
class CVLibraryItemsController : public QObject,
                                 public platform::Object,
                                 public platform::MenuDelegate,
                                 public platform::MenuItemValidation,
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

    // What the stand-in stands for: tabs opened, and the outcome of the next review.
    void openTab() { ++m_openTabs; }
    int openTabCount() const { return m_openTabs; }
    void setReviewCancels(bool cancels) { m_reviewCancels = cancels; }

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


    // -- Item commands and item menus (CVLibraryItemsControllerCommands.cpp, CVLibraryItemsControllerMenus.cpp).
    //    Every command acts on the target items: the list's selection while the group tab is in front,
    //    else the item of the active item tab. The library window forwards the item menu's and the
    //    toolbar's actions here and enables them by validateItemCommand.
    static inline const QString CVEncryptionWarningDisplayedKey = QStringLiteral("EncryptionWarningDisplayed");
    static constexpr int CVMainItemsMenuTag = 4004;
    static constexpr int CVLabelsMenuTag = 5001;
    static constexpr int CVRatingsMenuTag = 5002;
    static constexpr int CVSendToGroupMenuTag = 5003;
    static constexpr int CVOpenWithMenuItemTag = 5004;
    // The password panel's requests.
    enum CVEncryptionPasswordRequestType { EncryptOneItem = 0, EncryptItems = 1, DecryptOneItem = 2, DecryptItems = 3 };

    // What the encryption commands need of item encryption. This one answers that nothing is encrypted or
    // being viewed and that nothing can be encrypted here, so those commands stay disabled until the
    // encryption of item files is there to take its place (setItemEncryption).
    class ItemEncryption {
    public:
        virtual ~ItemEncryption() = default;
        virtual bool canEncrypt() const { return false; }
        virtual bool isBeingViewed(const CVItem* item) const { return (void)item, false; }
        // The library's password kept in the keychain; none when there is none.
        virtual std::optional<QString> storedPassword() const { return std::nullopt; }
        // The password panel; none when the user cancelled.
        virtual std::optional<QString> runPasswordPanel(int requestType, const QString& itemName)
        {
            return (void)requestType, (void)itemName, std::nullopt;
        }
        virtual bool encryptFileWithPassword(CVItem* item, const QString& password, platform::Error* error);
        virtual bool decryptFileWithPassword(CVItem* item, const QString& password, platform::Error* error);
        // Whether the editor shows an encrypted item with its password prompt, and viewing it there.
        virtual bool isEncryptedItemEditor(const CVPlugInEditor* editor) const { return (void)editor, false; }
        virtual void viewItem(CVPlugInEditor* editor) { (void)editor; }
        // Encrypts a viewed item again; false when it could not be (the user has been told).
        virtual bool hideViewedItem(CVItem* item) { return (void)item, true; }
    };
    void setItemEncryption(std::unique_ptr<ItemEncryption> encryption);
    ItemEncryption& itemEncryption() const { return *m_itemEncryption; }

    // The target items, the one item a single-item command acts on, and the editor that shows the item
    // (the preview's in the group tab).
    QList<CVItem*> targetItems() const;
    CVItem* singleItem() const;
    CVPlugInEditor* targetEditor() const;

    Q_INVOKABLE void renameItem(QObject* sender);
    Q_INVOKABLE void remove(QObject* sender);
    Q_INVOKABLE void moveToDeletedItems(QObject* sender);
    Q_INVOKABLE void openSelectionInTab(QObject* sender);
    Q_INVOKABLE void openSelectionInApplication(QObject* sender);
    Q_INVOKABLE void revealInFinder(QObject* sender);
    Q_INVOKABLE void zoomPreviewActualSize(QObject* sender);
    Q_INVOKABLE void zoomPreviewIn(QObject* sender);
    Q_INVOKABLE void zoomPreviewOut(QObject* sender);
    // The sender's tag is the rating; its represented object the label, the group or the folder.
    Q_INVOKABLE void setRating(QObject* sender);
    Q_INVOKABLE void setLabel(QObject* sender);
    Q_INVOKABLE void copyItemLink(QObject* sender);
    Q_INVOKABLE void addItemsToGroup(QObject* sender);
    Q_INVOKABLE void moveItemsToFolder(QObject* sender);
    Q_INVOKABLE void addToFavorites(QObject* sender);
    Q_INVOKABLE void viewEncryptedItem(QObject* sender);
    Q_INVOKABLE void hideEncryptedItem(QObject* sender);
    Q_INVOKABLE void encryptItems(QObject* sender);
    Q_INVOKABLE void decryptItems(QObject* sender);
    Q_INVOKABLE void copyItemsToLibraryFolder(QObject* sender);
    Q_INVOKABLE void setNameToSelectedText(QObject* sender);
    Q_INVOKABLE void printDocument(QObject* sender);
    // Prints the item through its tab (opened for the print and closed after it when it had none), with
    // or without the print panel; done is told whether it printed.
    void printItem(CVItem* item, bool showingPrintPanel, std::function<void(bool printed)> done = {});

    bool canRemove() const;
    bool canMoveToDeletedItems() const;
    bool canSetRating() const;
    bool canSetLabel() const { return canSetRating(); }
    bool canOpenSelectionInApplication() const;
    bool canOpenSelectionInTab() const;
    bool canCopyItemLink() const;
    bool canSetNameToSelectedText() const;
    bool canZoomPreviewActualSize() const;
    bool canZoomPreviewIn() const;
    bool canZoomPreviewOut() const;
    bool canCopyItemsToLibraryFolder() const;
    bool canMoveItemsToFolder(const CVGroup* folder) const;
    bool canAddItemsToGroup(const CVGroup* group) const;
    bool canGroupItems() const;
    bool canAddToFavorites() const;
    bool canViewEncryptedItem() const;
    bool canHideEncryptedItem() const;
    bool canDecryptItems() const;
    bool canEncryptItems() const;
    bool canPrintDocument() const;
    bool canRevealInFinder() const;
    bool canOpenWithApplication() const;

    // The actions this controller carries out for the library window, and whether one is enabled now
    // (representedObject: the group or folder of a send-to-group entry).
    static bool isItemCommand(const QString& action);
    bool validateItemCommand(const QString& action, const QVariant& representedObject = {}) const;
    bool validateMenuItem(platform::MenuItem* item) override;

    // The selection offered to other programs, as the items' linked names (rich text) or their links, one
    // a line (plain text). The desktop has no Services menu that asks a program for its selection, so
    // nothing calls these on Linux yet.
    QObject* validRequestorForSendType(const QString& sendType, const QString& returnType);
    bool writeSelectionToPasteboard(platform::Pasteboard& pasteboard, const QStringList& types);

    // The menus it fills as they open: the item menu (the main menu's and the items tables' context
    // menu), the labels, ratings, send-to-group and open-with menus.
    void menuNeedsUpdate(platform::Menu* menu) override;
    void updateItemsMenu(platform::Menu* menu);
    void updateOpenWithMenu(platform::Menu* menu);
    void updateLabelsMenu(platform::Menu* menu);
    void updateRatingsMenu(platform::Menu* menu);
    void updateSendToGroupMenu(platform::Menu* menu);
    // On (1) when every selected item carries the label (none: no label), mixed (-1) when some do, else
    // off (0).
    int menuItemStateForLabel(const CVLabel* label) const;
    // The items tables' context menu, made at the first call.
    platform::Menu* itemsMenu();
    // Adds the item menu's entries (open, label, rating, groups, open with, ...) to menu.
    static void addItemMenuEntries(platform::Menu* menu);
    Q_INVOKABLE void openWithApplicationURL(QObject* sender);
    Q_INVOKABLE void openWithOtherApplication(QObject* sender);

    // One candidate of the open-with menu: the application's desktop id, version (may be empty), name and
    // the entry's path; the title is made from them.
    struct OpenWithRecord {
        QString identifier;
        QString version;
        QString displayName;
        QString path;
        QString menuTitle;
    };
    // The candidates as the menu lists them: copies of one version once, sorted by name then newest
    // version first, titled with "(default)" for the common default and with their version where one
    // identifier occurs more than once; the default's record first.
    static QList<OpenWithRecord> openWithMenuRecords(QList<OpenWithRecord> records, const QString& defaultPath);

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
    // Item commands and menus.
    CVItemsArrayController* activeItemsController() const;
    void openItemsWithApplication(const QString& identifier);
    void addMenuItemForGroupsInFolder(CVFolder* folder, int level, platform::Menu* menu);
    void addMenuItemForGroup(CVGroup* group, int level, platform::Menu* menu);
    std::unique_ptr<ItemEncryption> m_itemEncryption = std::make_unique<ItemEncryption>();
    QPointer<platform::Menu> m_itemsMenu;
};
