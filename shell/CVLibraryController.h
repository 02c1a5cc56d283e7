#pragma once

#include "exchange/CVItemPasteboard.h"
#include "platform/ui/app/MenuItemValidation.h"
#include "platform/ui/app/ToolbarItemValidation.h"
#include "platform/ui/splitview/SplitViewDelegate.h"
#include "platform/ui/table/DraggingInfo.h"
#include "platform/ui/window/WindowDelegate.h"
#include "platform/ui/window/WindowController.h"
#include "shell/CVLibraryWindow.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class CVChangeEncryptionPasswordPanel;
class CVChangeTagsPanel;
class CVGroup;
class CVGroupInspectorPanel;
class CVGroupsController;
class CVSmartGroupController;
class CVItem;
class CVLabelController;
class CVSourceController;
class CVLibrary;
class CVLibraryItemsController;
class CVSourceHeaderView;
class CVLibraryToolbarController;
class CVNewBookmarkPanel;
class CVNewWebArchivePanel;
class CVNewWebPDFPanel;
class CVNewWebItemPanel;
class CVSearchBarController;
class CVTagsController;
class CVViewOptionsPanel;

namespace platform {
class Button;
class FieldEditor;
class Menu;
class Pasteboard;
class SegmentedControl;
class SplitView;
class TextField;
class View;
}

// The library window: its toolbar, the split view of the source list (the groups list or the tags list)
// and the items pane, and the bottom bar with the add button and the status text. It notes its
// start-up steps in CVStandInLog.
//
// Built in code: a CVLibraryWindow, the toolbar of its CVLibraryToolbarController, a CVSinglePixelSplitView
// of the source list and the items pane's place (divider saved under "Library"), and a bottom bar with the
// add button, the groups/tags switch and the status text. As the split view's delegate it keeps the source
// list's width while the window is resized until the items pane would be narrower than 530 points, and the
// divider stays between 120 points and the width less 530. "VisibleSource" (0 groups, 1 tags) chooses the
// list shown.
//
// The commands are in CVLibraryControllerCommands.cpp, with validateAction, which the menu and toolbar
// validation answer by; sourceController() is the shown list, which answers for its selection (remove,
// rename, smart group, subfolder, reveal, group link, empty trash). Where the first responder decides, the
// groups outline counts as the source list. Import Files greys out the library's own files, Import Folders
// refuses a folder holding the library folder, Import Library refuses the open library and asks again, Import
// Bookmarks imports an HTML file into a new folder, selected when the sheet ends; Export exports the one
// selected group with the focus in the shown source list (a folder or a group with items, into a save panel's
// name made safe and free in the chosen folder), else the items list's selection into a chosen folder.
// Commands whose work belongs to parts not built yet answer disabled (commandsWithoutTheirTarget).
//
// search: with text shows the scope bar (CVSearchBarController, made at the first search) above the tab view
// and sets the library search request's term and groups; its found items, sorted by name, go to the items
// pane through CVLibraryItemsController::showSearchResults at every delivery, and an empty field ends it
// (endSearch, bar hidden). The field shows the request's term whatever set it. Find focuses the field,
// showing the toolbar first. The group inspector follows the window's observable "selectedGroup" (the shown
// list's selected group, refreshed on CVSelectedGroupsDidChangeNotification and list switches).
class CVLibraryController : public platform::WindowController, public platform::SplitViewDelegate,
                            public platform::WindowDelegate, public CVLibraryWindowDelegate,
                            public platform::MenuItemValidation, public platform::ToolbarItemValidation {
    Q_OBJECT

public:
    // The settings it reads and writes.
    static inline const QString CVVisibleSourceKey = QStringLiteral("VisibleSource");
    static inline const QString CVLibrarySplitViewAutosaveName = QStringLiteral("Library");
    static inline const QString CVPreserveSearchFieldKey = QStringLiteral("PreserveSearchField");
    // Posted by the window (object: the window) when the modifier keys changed, with the flags under
    // CVLibraryWindowFlagsKey.
    static inline const QString CVLibraryWindowFlagsDidChangeNotification = CVLibraryWindow::CVLibraryWindowFlagsDidChangeNotification;
    static inline const QString CVLibraryWindowFlagsKey = CVLibraryWindow::CVLibraryWindowFlagsKey;
    // Posted by the items pane's tab view with the activated tab (or its identifier) under CVTabItemKey.
    static inline const QString CVTabViewDidActivateTabNotification = QStringLiteral("CVTabViewDidActivateTabNotification");
    static inline const QString CVTabItemKey = QStringLiteral("CVTabItem");
    static inline const QString CVGroupTabIdentifier = QStringLiteral("Group");
    static inline const QString CVTrashFolderWillEmptyNotification = QStringLiteral("CVTrashFolderWillEmptyNotification");
    // Posted (object: the controller) when the source list shown changed.
    static inline const QString CVLibrarySourceViewDidChangeNotification = QStringLiteral("CVLibrarySourceViewDidChangeNotification");
    // The narrowest source list, and the narrowest items pane (portrait preview and thumbnails list).
    static constexpr double CVMinSourceListWidth = 120;
    static constexpr double CVMinItemsPaneWidth = 350 + 180;

    CVLibraryController();
    ~CVLibraryController() override;

    // The application's name alone for the default library, else "<application> - <library>".
    static QString libraryWindowTitle();

    CVLibraryItemsController* libraryItemsController() const { return m_itemsController; }
    CVGroupsController* groupsController() const { return m_groupsController; }
    CVTagsController* tagsController() const { return m_tagsController; }
    // The smart-group sheet, made when a smart group is first added or edited (null before).
    CVSmartGroupController* smartGroupController() const { return m_smartGroupController.get(); }
    CVLibrary* library() const { return m_library; }
    platform::SplitView* librarySplitView() const { return m_splitView; }
    CVLibraryToolbarController* toolbarController() const { return m_toolbarController; }
    platform::SegmentedControl* sourceSegmentedControl() const { return m_sourceSegmentedControl; }
    // The scope bar of the library search, made at the first search; shown while the search field holds
    // text, above the items pane.
    CVSearchBarController* searchBarController();
    bool isSearchBarVisible() const { return m_searchBarVisible; }
    bool groupsListVisible() const { return m_tagsVisible == false; }
    // Closes the window with the group inspector and the View Options window.
    void close() override;
    // The selected group of the list shown ("selectedGroup", observable): what the group inspector shows.
    CVGroup* selectedGroup() const { return m_shownSelectedGroup; }
    // The window's panels, made on first use (null before).
    CVGroupInspectorPanel* groupInspectorPanel() const { return m_groupInspector.get(); }
    CVViewOptionsPanel* viewOptionsPanel() const { return m_viewOptions.get(); }
    CVLabelController* labelController() const { return m_labelController.get(); }
    CVChangeTagsPanel* changeTagsPanel() const { return m_changeTagsPanel.get(); }
    CVNewBookmarkPanel* newBookmarkPanel() const { return m_newBookmarkPanel.get(); }
    CVNewWebArchivePanel* newWebArchivePanel() const { return m_newWebArchivePanel.get(); }
    CVNewWebPDFPanel* newWebPDFPanel() const { return m_newWebPDFPanel.get(); }

    // The visible source list follows "VisibleSource": 0 the groups list, 1 the tags list.
    Q_INVOKABLE void showGroups(QObject* sender);
    Q_INVOKABLE void showTags(QObject* sender);
    Q_INVOKABLE void changeSource(QObject* sender);
    Q_INVOKABLE void addGroup(QObject* sender);
    Q_INVOKABLE void addFolder(QObject* sender);
    void switchToGroups();
    void switchToTags();

    // Drops onto the window outside the source lists and item tables go to the library group: files are
    // imported, refused are items, item links and groups. The types, best first.
    static QStringList libraryWindowDragTypes();
    unsigned libraryWindowDragOperation(const platform::DraggingInfo& info);
    bool libraryWindowPerformDragOperation(const platform::DraggingInfo& info);
    // Items a drop on the window made: kept in an import group, saved and selected in the list.
    void addDroppedItems(const QList<CVItem*>& items, CVGroup* libraryGroup);

    // The add button: with Option held it shows the smart badge and has no menu; otherwise its own image
    // and the menu of new groups. Leaving the window puts it back, as the key-up is not seen then.
    void windowFlagsDidChange(quint64 modifierFlags);
    platform::Button* addGroupButton() const { return m_addGroupButton; }
    platform::Menu* addButtonMenu() const { return m_addButtonMenu; }
    platform::TextField* statusField() const { return m_statusField; }
    // Empties the search term and hides the search bar (another group selected unless
    // "PreserveSearchField" is on, and before the trash is emptied).
    void clearSearch();

    // Library window delegate: the Close command closes the active item tab instead of the window; drags
    // onto the window import into the library group.
    std::optional<bool> libraryWindowShouldClose(CVLibraryWindow* window) override;
    std::optional<unsigned> libraryWindowDragOperationForDraggingInfo(CVLibraryWindow* window, const platform::DraggingInfo& info) override;
    std::optional<bool> libraryWindowPerformDragOperationForDraggingInfo(CVLibraryWindow* window,
                                                                         const platform::DraggingInfo& info) override;
    // Window delegate: inspector fields get the raised field editor.
    void windowDidBecomeKey(platform::Window* window) override;
    void windowDidResignKey(platform::Window* window) override;
    platform::FieldEditor* windowWillReturnFieldEditor(platform::Window* window, QObject* client) override;
    // -- Commands (CVLibraryControllerCommands.cpp). New items:
    Q_INVOKABLE void newNote(QObject* sender);
    Q_INVOKABLE void newBookmark(QObject* sender);
    Q_INVOKABLE void newWebArchive(QObject* sender);
    Q_INVOKABLE void newWebPDF(QObject* sender);
    Q_INVOKABLE void newFromClipboard(QObject* sender);
    Q_INVOKABLE void newFromClipboardFromDock(QObject* sender);
    // Imports and exports:
    Q_INVOKABLE void importFiles(QObject* sender);
    Q_INVOKABLE void importFolders(QObject* sender);
    Q_INVOKABLE void importBookmarks(QObject* sender);
    Q_INVOKABLE void importZYMLibrary(QObject* sender);
    Q_INVOKABLE void importLibrary(QObject* sender);
    Q_INVOKABLE void exportFiles(QObject* sender);
    // Groups, items, tags and views:
    Q_INVOKABLE void addSubfolder(QObject* sender);
    Q_INVOKABLE void addTagBundle(QObject* sender);
    Q_INVOKABLE void addSmartGroup(QObject* sender);
    Q_INVOKABLE void editSmartGroup(QObject* sender);
    Q_INVOKABLE void renameGroup(QObject* sender);
    Q_INVOKABLE void copyGroupLink(QObject* sender);
    Q_INVOKABLE void emptyTrash(QObject* sender);
    Q_INVOKABLE void clearRecentImports(QObject* sender);
    Q_INVOKABLE void remove(QObject* sender);
    Q_INVOKABLE void revealInFinder(QObject* sender);
    Q_INVOKABLE void addToFavorites(QObject* sender);
    Q_INVOKABLE void newGroupWithItems(QObject* sender);
    Q_INVOKABLE void changeTags(QObject* sender);
    // Applies the sheet's change when it ended with Change (1).
    void changeTagsPanelDidEnd(CVChangeTagsPanel* panel, qint64 returnCode);
    Q_INVOKABLE void findItems(QObject* sender);
    Q_INVOKABLE void search(QObject* sender);
    Q_INVOKABLE void setLabel(QObject* sender);
    Q_INVOKABLE void showLibrary(QObject* sender);
    Q_INVOKABLE void showGroupInspector(QObject* sender);
    Q_INVOKABLE void showViewOptions(QObject* sender);
    Q_INVOKABLE void showLabelEditor(QObject* sender);
    Q_INVOKABLE void startSlideshowForGroup(QObject* sender);
    Q_INVOKABLE void startSlideshowForSelectedItems(QObject* sender);
    Q_INVOKABLE void changeEncryptionPassword(QObject* sender);
    // -- Item commands (CVLibraryControllerItemCommands.cpp): handed to the items pane, which acts on its
    //    target items and answers their validation. remove:, revealInFinder:, addToFavorites: and
    //    setLabel: above go there too unless the focus is in the source list.
    Q_INVOKABLE void renameItem(QObject* sender);
    Q_INVOKABLE void moveToDeletedItems(QObject* sender);
    Q_INVOKABLE void openSelectionInTab(QObject* sender);
    Q_INVOKABLE void openSelectionInApplication(QObject* sender);
    Q_INVOKABLE void zoomPreviewActualSize(QObject* sender);
    Q_INVOKABLE void zoomPreviewIn(QObject* sender);
    Q_INVOKABLE void zoomPreviewOut(QObject* sender);
    Q_INVOKABLE void setRating(QObject* sender);
    Q_INVOKABLE void copyItemLink(QObject* sender);
    Q_INVOKABLE void addItemsToGroup(QObject* sender);
    Q_INVOKABLE void moveItemsToFolder(QObject* sender);
    Q_INVOKABLE void viewEncryptedItem(QObject* sender);
    Q_INVOKABLE void hideEncryptedItem(QObject* sender);
    Q_INVOKABLE void encryptItems(QObject* sender);
    Q_INVOKABLE void decryptItems(QObject* sender);
    Q_INVOKABLE void copyItemsToLibraryFolder(QObject* sender);
    Q_INVOKABLE void setNameToSelectedText(QObject* sender);
    Q_INVOKABLE void printDocument(QObject* sender);
    // The items pane's answer for an item command; none for other actions, and for remove: and
    // revealInFinder: while the focus is in the source list (the list's own commands then).
    std::optional<bool> validateItemAction(const QString& action) const;
    bool focusInSourceList() const;
    // The items pane's layout and info panel: the list or the thumbnails (the choice is kept in
    // "PreviewOrientation", which the pane follows), the stored layout shown again, the info panel shown
    // or hidden.
    Q_INVOKABLE void showLandscapePreview(QObject* sender);
    Q_INVOKABLE void showPortraitPreview(QObject* sender);
    Q_INVOKABLE void switchPreviewOrientation(QObject* sender);
    Q_INVOKABLE void toggleInfo(QObject* sender);
    // The tab and document commands, carried out by the items pane on the tab in front (the group tab:
    // the preview).
    Q_INVOKABLE void closeCurrentTab(QObject* sender);
    Q_INVOKABLE void closeAllTabs(QObject* sender);
    Q_INVOKABLE void selectNextTab(QObject* sender);
    Q_INVOKABLE void selectPreviousTab(QObject* sender);
    Q_INVOKABLE void saveDocument(QObject* sender);
    Q_INVOKABLE void saveDocumentAs(QObject* sender);
    Q_INVOKABLE void saveAllDocuments(QObject* sender);
    Q_INVOKABLE void revertDocumentToSaved(QObject* sender);
    // The list shown on the left, as the commands see it.
    CVSourceController* sourceController() const;
    // Where a new item goes: the source list's selected group when it takes new items, otherwise the
    // library group.
    CVGroup* targetGroupForNewItems() const;
    // The source list's selected group when it takes new items; none otherwise (the sheets then use
    // the library group).
    CVGroup* selectedGroupForNewItems() const;
    // Shows a new item in group as the "DefaultNewItemsAction" and "EditNewItemNameInList" settings say.
    void showNewItem(CVItem* item, CVGroup* group, bool mayRenameInList);
    // Shows new items in the items list of group: selected, or the first one's name being edited.
    void showNewItemsInList(const QList<CVItem*>& items, CVGroup* group, bool mayRenameInList);
    // Whether the pasteboard holds data the content plug-ins make items of.
    static bool canAddDataFromPasteboard(const platform::Pasteboard& pasteboard);
    // New items from the pasteboard's data, in group and the library group, announced as an import.
    static QList<CVItem*> addDataOnPasteboard(platform::Pasteboard& pasteboard, CVGroup* group);
    // Whether the command is available now; the menu and toolbar validation answer by it.
    bool validateAction(const QString& action) const;
    bool validateMenuItem(platform::MenuItem* item) override;
    bool validateToolbarItem(platform::ToolbarItem* item) override;

    // -- Services (CVLibraryControllerServices.cpp): what other programs hand the library, as a
    //    pasteboard; every import goes to the library group. False, with the error text for the caller
    //    when there is one, when nothing was added.
    bool addToLibrary(platform::Pasteboard& pasteboard, const QString& userData, QString* error);
    // The text file a service call prepared away from the main thread, as the item addToLibrary makes of
    // the text (selected, saved); the prepared file is used up either way.
    bool addPreparedTextToLibrary(const CVItemPasteboard::PreparedFile& file, QString* error);
    bool moveToLibrary(platform::Pasteboard& pasteboard, const QString& userData, QString* error);
    bool linkToLibrary(platform::Pasteboard& pasteboard, const QString& userData, QString* error);
    bool searchInLibrary(platform::Pasteboard& pasteboard, const QString& userData, QString* error);

    // Split view rules.
    double constrainMinCoordinate(platform::SplitView* splitView, double proposedMinimum, int dividerIndex) override;
    double constrainMaxCoordinate(platform::SplitView* splitView, double proposedMaximum, int dividerIndex) override;
    bool shouldAdjustSizeOfSubview(platform::SplitView* splitView, QWidget* subview) override;
    bool implementsResizeSubviews() const override { return true; }
    void resizeSubviewsWithOldSize(platform::SplitView* splitView, const QSizeF& oldSize) override;
    QRectF additionalEffectiveRectOfDividerAtIndex(platform::SplitView* splitView, int dividerIndex) override;

protected:
    std::unique_ptr<platform::Window> makeWindow() override;
    void windowDidLoad() override;
    const platform::KeyValueAccessors* accessors() const override;

private:
    // The end of a service's adding of items: selected in the list (or handed to the shelf's import view),
    // saved, and not undoable.
    bool finishAddingItems(const QList<CVItem*>& items, QString* error);
    void showSmartGroupSheet(CVGroup* group);
    void editSmartGroupOfTagsList(CVGroup* group);
    // Follows the shown list's selection into "selectedGroup".
    void updateSelectedGroup();
    void showSourceView(QWidget* view);
    void layoutItemsPane();
    void setSearchBarVisible(bool visible);
    void observeLibrarySearch();
    void handSearchResultsToItemsPane();
    // The end of the bookmark and web archive sheets: the new item goes into the sheet's group too
    // when that takes items, and is shown there.
    void newWebItemSheetDidEnd(CVNewWebItemPanel* panel, qint64 returnCode, bool mayRenameInList);
    CVSourceHeaderView* visibleSourceHeader() const;

    CVLibraryItemsController* m_itemsController;
    CVLibrary* m_library = nullptr;
    CVGroupsController* m_groupsController = nullptr;
    std::unique_ptr<CVSmartGroupController> m_smartGroupController;
    CVTagsController* m_tagsController = nullptr;
    platform::SplitView* m_splitView = nullptr;
    platform::View* m_sourcePane = nullptr;
    platform::View* m_itemsPane = nullptr;
    QPointer<platform::View> m_tagsView;
    CVSourceHeaderView* m_tagsHeader = nullptr;
    platform::SegmentedControl* m_sourceSegmentedControl = nullptr;
    platform::Button* m_addGroupButton = nullptr;
    platform::TextField* m_statusField = nullptr;
    platform::Menu* m_addButtonMenu = nullptr;
    QPointer<platform::FieldEditor> m_raisedTextView;
    CVLibraryToolbarController* m_toolbarController = nullptr;
    std::unique_ptr<CVSearchBarController> m_searchBarController;
    bool m_searchBarVisible = false;
    bool m_tagsVisible = false;
    CVGroup* m_shownSelectedGroup = nullptr;
    std::unique_ptr<CVGroupInspectorPanel> m_groupInspector;
    std::unique_ptr<CVViewOptionsPanel> m_viewOptions;
    // The Labels window and the change-tags sheet: made on first use, then kept.
    std::unique_ptr<CVLabelController> m_labelController;
    std::unique_ptr<CVChangeTagsPanel> m_changeTagsPanel;
    // Made on first use of Change Encryption Password, then kept.
    std::unique_ptr<CVChangeEncryptionPasswordPanel> m_changePasswordPanel;
    std::unique_ptr<CVNewBookmarkPanel> m_newBookmarkPanel;
    std::unique_ptr<CVNewWebArchivePanel> m_newWebArchivePanel;
    std::unique_ptr<CVNewWebPDFPanel> m_newWebPDFPanel;
};
