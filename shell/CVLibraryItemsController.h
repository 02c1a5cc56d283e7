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
#include "platform/ui/splitview/SplitViewDelegate.h"
#include "util/ui/CVTabView.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class CVFolder;
class CVGroup;
class CVInfoController;
class CVItem;
class CVItemsArrayController;
class CVItemEditController;
class CVItemsTableDragAndDrop;
class CVLabel;
class CVLandscapeView;
class CVListArrayController;
class CVPortraitView;
class CVSearchBarController;
class CVTallInfoController;
class CVThumbnailsArrayController;
class CVThumbnailsTableHeaderView;
class CVThumbnailsTableView;
class CVWideInfoController;

namespace platform {
class Error;
class FunctionObserver;
class Menu;
class MenuItem;
class Pasteboard;
class View;
class Window;
}

// The library window's items pane, with its item tabs. Its group tab shows the items of the groups
// selected in the source list (several groups: each item once), or the library search's results while
// the search bar shows, in one of two layouts chosen by "PreviewOrientation": the list above the preview
// with the tall info panel at the side (landscape, 0), or the thumbnails beside the preview with the wide
// info panel below it (portrait, 1). The one preview moves between the two, and follows the selection of
// the layout's items controller. The list's drag and drop imports into the shown group and hands dragged
// items out as files. Beside the group tab, each item opened in a tab gets a closeable tab of its own
// showing the item in its own editor with its own info panel; the tabs are saved, reverted and closed
// here, and all of them close in order before the program quits or switches libraries.
//
// It owns a CVTabView, which the window puts in the items pane's place. The first tab is the group tab
// ("Group", neither closeable nor movable); an opened item gets a closeable tab keyed by its object-ID URI,
// and the bar shows while more than one tab is open. The list's drag and drop is a CVItemsTableDragAndDrop
// whose delegate (the controller's DragAndDropSide) answers rows from the active items controller and drop
// rules from CVGroupsDropRules::dragOperation; the hooks are installed before awakeFromNib. While a search
// runs (showSearchResults until endSearch) the content is the results, isSearchBarVisible answers yes (so
// the arranging skips the tags narrowing) and group-items notices leave the content alone.
class CVLibraryItemsController : public QObject,
                                 public platform::Object,
                                 public platform::MenuDelegate,
                                 public platform::MenuItemValidation,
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
    // The preview of the active items controller's selection (made with the tab view).
    CVPreviewView* previewView() const { return m_previewView; }
    static inline const QString CVLandscapeSplitViewIdentifier = QStringLiteral("LandscapeSplitView");
    // The list's drag and drop (made with the tab view).
    CVItemsTableDragAndDrop* listDragAndDrop() const { return m_dragAndDrop.get(); }
    // Where the selected groups come from (the visible source list), and the list's reload.
    void setSourceSelection(std::function<QList<CVGroup*>()> selection, std::function<void()> reload = {});
    // The list shows the items of the selected groups: now, and again whenever a selected group's
    // members change.
    void bindItemsArrayControllersToSource();

    // -- Layouts, info panels and search bar ------------------------------------------------------------
    // Posted (object: the pane) after every switchToPreviewOrientation, whether the layout changed or not.
    static inline const QString CVPreviewOrientationDidChangeNotification =
        QStringLiteral("CVPreviewOrientationDidChangeNotification");
    static inline const QString PreviewOrientationKey = QStringLiteral("PreviewOrientation");
    static inline const QString InfoViewVisibleKey = QStringLiteral("InfoViewVisible");
    static inline const QString CVPortraitSplitViewIdentifier = QStringLiteral("PortraitSplitView");
    // The list and the preview each keep this much height; the thumbnails this much width, the preview
    // beside them this much; a first portrait layout puts its divider here.
    static constexpr double CVMinListHeight = 100.0;
    static constexpr double CVMinLandscapePreviewHeight = 100.0;
    static constexpr double CVMinThumbnailsListWidth = 180.0;
    static constexpr double CVMinPortraitPreviewWidth = 350.0;
    static constexpr double CVDefaultThumbnailsListWidth = 200.0;
    static constexpr double SearchBarAnimationDuration = 0.25;
    enum PreviewOrientation { LandscapeOrientation = 0, PortraitOrientation = 1 };

    // The group tab's content: the search bar and the layout shown.
    platform::View* itemsPaneView() const { return m_itemsPaneView; }
    // Landscape: the landscape view holds the split view (list above the preview container) and, at its
    // side, the tall info container.
    CVLandscapeView* landscapeView() const;
    platform::SplitView* landscapeSplitView() const { return m_landscapeSplitView; }
    platform::View* landscapePreviewContainerView() const { return m_landscapePreviewContainer; }
    platform::View* tallInfoContainerView() const { return m_tallInfoContainer; }
    // Portrait: the split view holds the thumbnails (header above table) left and the portrait view right,
    // which holds the preview container above the wide info container.
    platform::SplitView* portraitSplitView() const { return m_portraitSplitView; }
    CVPortraitView* portraitView() const;
    CVThumbnailsArrayController* thumbnailsArrayController() const { return m_thumbnailsArrayController.get(); }
    CVThumbnailsTableView* thumbnailsTableView() const;
    CVThumbnailsTableHeaderView* thumbnailsHeaderView() const;
    platform::View* portraitPreviewContainerView() const { return m_portraitPreviewContainer; }
    platform::View* wideInfoContainerView() const { return m_wideInfoContainer; }
    // The items controller and info panel of the layout shown.
    CVItemsArrayController* itemsArrayController() const { return m_itemsArrayController; }
    CVInfoController* infoController() const { return m_infoController; }
    CVTallInfoController* tallInfoController() const { return m_tallInfoController.get(); }
    CVWideInfoController* wideInfoController() const { return m_wideInfoController.get(); }
    // The layout shown (the root lies in the items pane view).
    bool isLandscapeShown() const;
    bool isPortraitShown() const;

    // Shows the layout stored under "PreviewOrientation", or the one given (other values switch nothing),
    // rebinds the items controllers, carries the selection over and posts the notification.
    Q_INVOKABLE void switchPreviewOrientation(QObject* sender);
    void switchToPreviewOrientation(int orientation);
    Q_INVOKABLE void switchToLandscapeOrientation(QObject* sender);
    Q_INVOKABLE void switchToPortraitOrientation(QObject* sender);
    // Expands or collapses the info panel of the layout shown and stores the new "InfoViewVisible".
    Q_INVOKABLE void toggleInfo(QObject* sender);
    void toggleWideInfo();
    void toggleTallInfo();

    // The search bar over the layout: the window hands its bar over once; shown, the items controller
    // shows the search's results, hidden, the selected groups' items.
    void setSearchBarController(CVSearchBarController* controller);
    CVSearchBarController* searchBarController() const { return m_searchBarController; }
    bool searchBarVisible() const;
    void showSearchBar();
    void hideSearchBar();
    void bindItemsArrayControllersToSearch();

    // CVItemsPane.
    QList<CVGroup*> selectedGroups() const override;
    void reloadSourceList() override;
    void unbindItemsArrayControllers() override;
    void bindItemsArrayControllers() override;
    bool isSearchBarVisible() const override { return searchBarVisible(); }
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
    // Saves the edits of the preview's and the tabs' editors of a viewed item; false when one stays unsaved.
    bool saveEditorsOfViewedItem(CVItem* item);
    // The preview moving on: an item shown in a tab stays viewed.
    bool previewViewShouldHideViewedItem(CVPreviewView* previewView, CVItem* item) const override;
    bool previewViewHideViewedItem(CVPreviewView* previewView, CVItem* item) override;

    // CVTabViewDelegate.
    void tabViewWillAddTab(CVTabView* view) override;
    void tabViewWillDeactivateTab(CVTabView* view, CVTabItem* tab) override;
    void tabViewDidActivateTab(CVTabView* view, CVTabItem* tab) override;
    int tabViewShouldCloseTab(CVTabView* view, CVTabItem* tab) override;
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
    void listSelectionDidChange();
    void installDragAndDrop();

    // -- Layouts (CVLibraryItemsControllerLayout.cpp).
    class LayoutSide;
    void buildLayouts(const QRectF& frame);
    void observeLayoutSettings();
    void layoutItemsPaneView();
    void placeLayoutRoot(QWidget* root);
    void movePreviewInto(platform::View* container);
    void setItemsArrayController(CVItemsArrayController* controller);
    CVItemsArrayController* controllerForStoredOrientation() const;
    CVItemsArrayController* otherItemsArrayController(CVItemsArrayController* controller) const;
    void updateGroupTabTitle();
    double searchBarHeight() const;
    // The frame of a widget of the items pane view in the view's own (unflipped) coordinates, and back.
    QRectF frameInItemsPane(QWidget* widget) const;
    void setFrameInItemsPane(QWidget* widget, const QRectF& frame) const;
    QRect geometryForItemsPaneFrame(const QRectF& frame) const;
    // The search bar and the layout root moved to their places for a bar shown or hidden, in one animation.
    void moveSearchBar(bool shown);

    QPointer<CVTabView> m_tabView;
    std::unique_ptr<CVListArrayController> m_listArrayController;
    QPointer<CVItemsTableView> m_listTable;
    QPointer<CVPreviewView> m_previewView;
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
    // Item commands and menus.
    CVItemsArrayController* activeItemsController() const;
    void openItemsWithApplication(const QString& identifier);
    void addMenuItemForGroupsInFolder(CVFolder* folder, int level, platform::Menu* menu);
    void addMenuItemForGroup(CVGroup* group, int level, platform::Menu* menu);
    std::unique_ptr<ItemEncryption> m_itemEncryption = std::make_unique<ItemEncryption>();
    QPointer<platform::Menu> m_itemsMenu;

    // -- Layouts, info panels and search bar.
    // The two split views' delegate (a LayoutSide).
    std::unique_ptr<platform::SplitViewDelegate> m_layoutSide;
    QPointer<platform::View> m_itemsPaneView;
    // Detached layout roots are kept here (unparented) for the next switch.
    std::unique_ptr<CVLandscapeView> m_detachedLandscapeView;
    std::unique_ptr<platform::SplitView> m_detachedPortraitSplitView;
    QPointer<CVLandscapeView> m_landscapeView;
    QPointer<platform::SplitView> m_landscapeSplitView;
    QPointer<platform::View> m_landscapePreviewContainer;
    QPointer<platform::View> m_tallInfoContainer;
    QPointer<platform::SplitView> m_portraitSplitView;
    QPointer<platform::View> m_thumbnailsSide;
    QPointer<CVPortraitView> m_portraitView;
    QPointer<CVThumbnailsTableView> m_thumbnailsTable;
    QPointer<CVThumbnailsTableHeaderView> m_thumbnailsHeader;
    QPointer<platform::View> m_portraitPreviewContainer;
    QPointer<platform::View> m_wideInfoContainer;
    std::unique_ptr<CVThumbnailsArrayController> m_thumbnailsArrayController;
    std::unique_ptr<CVTallInfoController> m_tallInfoController;
    std::unique_ptr<CVWideInfoController> m_wideInfoController;
    CVItemsArrayController* m_itemsArrayController = nullptr;
    CVInfoController* m_infoController = nullptr;
    CVSearchBarController* m_searchBarController = nullptr;
    QPointer<QWidget> m_searchBarView;
    // Whether the bar was last shown (it keeps to that place when the pane resizes).
    bool m_searchBarShown = false;
    std::unique_ptr<platform::FunctionObserver> m_thumbnailsSelectionObserver;
    std::unique_ptr<platform::FunctionObserver> m_thumbnailsArrangedObserver;
    std::unique_ptr<platform::FunctionObserver> m_orientationObserver;
    std::unique_ptr<platform::FunctionObserver> m_tallInfoWidthObserver;
    bool m_searchBarAnimating = false;
};
