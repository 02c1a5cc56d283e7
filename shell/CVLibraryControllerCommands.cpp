// The library window's commands: new items, imports and exports, and the group, item, tag and view
// commands, each enabled exactly when it applies. Commands whose work belongs to parts of the window
// that are not there yet stay disabled; those that are there do their work.

#include "shell/CVLibraryController.h"

#include "content/EncryptedItemPlugIn/CVChangeEncryptionPassword.h"
#include "content/core/CVPlugInManager.h"
#include "exchange/CVFileCopyManager.h"
#include "exchange/CVFileExportJob.h"
#include "exchange/CVFileExportPanel.h"
#include "exchange/CVFileImportJob.h"
#include "exchange/CVImportBookmarkPanel.h"
#include "exchange/CVImportInfo.h"
#include "exchange/CVImportPathCheck.h"
#include "exchange/CVItemPasteboard.h"
#include "items/CVListArrayController.h"
#include "items/CVSlideshowController.h"
#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "model/CVGroupPasteboard.h"
#include "model/CVImportGroup.h"
#include "model/CVItem.h"
#include "model/CVItemGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVNote.h"
#include "model/CVRootFolder.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Workspace.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/panel/OpenPanel.h"
#include "platform/ui/panel/SavePanelDelegate.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/Predicate.h"
#include "platform/ui/toolbar/ToolbarItem.h"
#include "platform/ui/window/Window.h"
#include "shell/CVItemViewing.h"
#include "shell/CVGroupInspectorPanel.h"
#include "shell/CVGroupsController.h"
#include "shell/CVLibraryItemsController.h"
#include "shell/CVLibraryToolbarController.h"
#include "shell/CVNewBookmarkPanel.h"
#include "shell/CVNewWebArchivePanel.h"
#include "shell/CVNewWebPDFPanel.h"
#include "shell/CVOpenRequests.h"
#include "util/ui/CVToolbar.h"
#include "search/CVChangeTagsPanel.h"
#include "search/CVLabelController.h"
#include "search/CVSearchBarController.h"
#include "search/CVSearchRequest.h"
#include "platform/ui/control/SearchField.h"
#include "platform/ui/toolbar/Toolbar.h"
#include "shell/CVSourceController.h"
#include "shell/CVTagsController.h"
#include "util/ui/CVTagsOutlineView.h"
#include "shell/CVStandInLog.h"
#include "shell/CVViewOptionsPanel.h"
#include "shell/CVWindowAlertPresenter.h"
#include "exchange/CVLibraryImportPanel.h"
#include "exchange/CVZYMImportPanel.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"
#include "util/ui/CVOutlineView.h"
#include "util/ui/CVTabItem.h"
#include "util/ui/CVTabView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QSet>

using platform::localizedString;

namespace {

// Holds how files come in: 0 copying, 1 linking, 2 moving. importFiles presets its popup from it,
// and importFolders ticks its checkbox only when the value equals CVFileImportJob::Move.
const QString DefaultFileImportActionKey = QStringLiteral("DefaultFileImportAction");
// Zero shows new items in the items list; a value other than zero opens them in tabs instead.
// showNewItem and newFromClipboard both read it this way.
const QString DefaultNewItemsActionKey = QStringLiteral("DefaultNewItemsAction");
// Read only when the caller of showNewItemsInList allows renaming, so turning it on does not
// affect new web archives or PDFs.
const QString EditNewItemNameInListKey = QStringLiteral("EditNewItemNameInList");

platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }

// The commands that need the items list, its tabs or panels not built yet: always disabled for now.
const QSet<QString>& commandsWithoutTheirTarget()
{
    // The set is empty, so the first test in validateAction turns nothing away. A name added here,
    // written with its colon as in "newNote:", is disabled before the items pane or the source
    // list is asked.
    static const QSet<QString> actions = {};
    return actions;
}

// Climbs the parent chain starting with the view itself, so a container counts as being inside
// itself. With a null view the loop does not run and the answer is false, which lets callers pass
// a missing first responder.
bool isInside(QWidget* view, QWidget* container)
{
    for (QWidget* widget = view; widget; widget = widget->parentWidget())
        if (widget == container)
            return true;
    return false;
}

// Creating items cannot be undone.
void endUndoableChanges()
{
    // Pending changes are processed first so that the undo manager has registered them by the time
    // its stack is emptied; in the other order they could still turn up as an undoable step. The
    // whole stack goes, including steps older than the new item.
    if (platform::ManagedObjectContext* context = CVLibraryManager::sharedManager().openManagedObjectContext()) {
        context->processPendingChanges();
        if (platform::UndoManager* undo = context->undoManager())
            undo->removeAllActions();
    }
}

// The import panels never offer files inside the open library's folder.
class LibraryFilesFilter : public platform::SavePanelDelegate {
public:
    bool panelShouldEnableURL(platform::SavePanel*, const QUrl& url) override { return !insideLibrary(url); }
    // Second gate, asked when the user confirms a choice rather than while the panel lists files.
    // On refusal the error must be filled in before returning false, as it carries the text that
    // explains the refusal.
    bool panelValidateURL(platform::SavePanel*, const QUrl& url, platform::Error* error) override
    {
        if (!insideLibrary(url))
            return true;
        platform::setError(error, platform::Error::make(QStringLiteral("NSCocoaErrorDomain"), 1,
                                                        localizedString("Files inside the library folder cannot be imported.")));
        return false;
    }

private:
    static bool insideLibrary(const QUrl& url)
    {
        // A URL that is not a local file is never inside the library, so its path is not checked.
        // Only InsideLibraryFolder counts here: a folder that holds the library passes this filter
        // and is caught by importFolders once the panel has ended.
        return url.isLocalFile() && CVImportPathCheck::refusalForPath(url.toLocalFile()) ==
                                        CVImportPathCheck::Refusal::InsideLibraryFolder;
    }
};

LibraryFilesFilter& libraryFilesFilter()
{
    // The panels are given the filter's address and stay open after the import command has
    // returned, so the filter must outlive the command. It has no state, so one instance can serve
    // both import panels.
    static LibraryFilesFilter filter;
    return filter;
}

QStringList localPaths(const QList<QUrl>& urls)
{
    // Drops URLs that are not local files and tidies the rest, so "/a/b/../c/" becomes "/a/c". The
    // result can be shorter than the selection, even empty, and the callers treat an empty list
    // like a cancelled panel.
    QStringList paths;
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            paths.append(QDir::cleanPath(url.toLocalFile()));
    return paths;
}

int runModalAlert(const QString& message, const QString& informative)
{
    CVWindowAlertPresenter presenter;
    return presenter.runModalAlert({message, informative, {localizedString("OK")}});
}

} // namespace

// -- The source list and the target group

CVSourceController* CVLibraryController::sourceController() const
{
    // When the tags list is the one shown but has no controller, the answer is null and not the
    // groups list, so a command does not act on a list the user cannot see. Callers must be ready
    // for null and treat it as nothing selected.
    if (m_tagsVisible && m_tagsController)
        return m_tagsController;
    if (m_tagsVisible || !m_groupsController)
        return nullptr;
    return m_groupsController;
}

CVGroup* CVLibraryController::targetGroupForNewItems() const
{
    // Falls back to the library group when nothing is selected or the selected group refuses new
    // items. The result is null only when there is no library or it has no library group, so
    // callers still have to check it.
    CVSourceController* source = sourceController();
    CVGroup* selected = source ? source->selectedGroup() : nullptr;
    if (selected && selected->canAcceptNewItems())
        return selected;
    return m_library ? m_library->libraryGroup() : nullptr;
}

// -- Validation

namespace {

// The item of the active item tab; null while the group tab is shown.
CVItem* itemInActiveTab(CVLibraryItemsController* pane)
{
    // Item tabs carry the item's URI string as their identifier, so the identifier alone leads
    // back to the item. Only the group tab has a fixed identifier, which has to be ruled out
    // before the lookup.
    CVTabItem* tab = pane->tabView()->activeTab();
    if (!tab || tab->identifier() == CVLibraryItemsController::CVGroupTabIdentifier)
        return nullptr;
    return CVItem::itemWithURIRepresentationString(tab->identifier());
}

bool groupTabActive(CVLibraryItemsController* pane)
{
    // A missing active tab counts as the group tab. itemInActiveTab returns null in the same two
    // cases, so the slideshow command can use one test to choose between the list and a single
    // item.
    CVTabItem* tab = pane->tabView()->activeTab();
    return !tab || tab->identifier() == CVLibraryItemsController::CVGroupTabIdentifier;
}

// The items of the layout shown: the list's, or the thumbnails'.
QList<CVItem*> arrangedItems(CVLibraryItemsController* pane)
{
    // Keeps the order in which the layout shows the items, which becomes the order of the
    // slideshow. Entries that are not items are left out, and a pane without an array controller
    // gives an empty list.
    QList<CVItem*> items;
    if (CVItemsArrayController* shown = pane->itemsArrayController())
        for (const QVariant& value : shown->arrangedObjects())
            if (auto* item = dynamic_cast<CVItem*>(platform::toObject(value)))
                items << item;
    return items;
}

QList<CVItem*> selectedListItems(CVLibraryItemsController* pane)
{
    CVItemsArrayController* shown = pane->itemsArrayController();
    return shown ? shown->selectedItems() : QList<CVItem*>();
}

// Whether the keyboard focus is in the list the window shows (the groups list, or the tags list).
bool focusInShownSourceList(QWidget* focus, CVSourceController* source, CVGroupsController* groups)
{
    // Any widget within the shown list counts, not just its outline. The groups list is tested
    // against its whole view, the tags list against its source view; a missing source or focus
    // gives false.
    if (!source || !focus)
        return false;
    if (source == groups)
        return isInside(focus, groups->view());
    return isInside(focus, source->sourceView());
}

// A group can be exported when it is a folder (its directory, even empty) or holds items.
bool isExportableGroupSelection(CVSourceController* source)
{
    // The count is tested first because first() must not be called on an empty list. One empty
    // folder can be exported, one empty group of another type cannot, and two selected groups
    // cannot, whatever they hold.
    const QList<CVGroup*> selected = source->selectedGroups();
    return selected.size() == 1 &&
           (selected.first()->groupType() == CVFolderGroupType || selected.first()->totalNumberOfItems() > 0);
}

} // namespace

// Answers by the first test that matches, so the order matters: the disabled set, then the items
// pane, then the window's own rules. Action names include the trailing colon. The method only
// reads state, and several commands repeat its checks because they can be called without being
// validated first.
bool CVLibraryController::validateAction(const QString& action) const
{
    if (commandsWithoutTheirTarget().contains(action))
        return false;
    // An answer from the items pane is final. For remove: and revealInFinder: it gives none while
    // the focus is in the source list, and only then are the branches for those two further down
    // reached.
    if (const std::optional<bool> itemAnswer = validateItemAction(action))
        return *itemAnswer;
    CVSourceController* source = sourceController();
    // The cast gets past this method's const in order to call window(). The window is used here
    // only to read its first responder and its attached sheet, and it may be null.
    platform::Window* libraryWindow = const_cast<CVLibraryController*>(this)->window();
    QWidget* focus = libraryWindow ? libraryWindow->firstResponderView() : nullptr;
    // The two groups list tests differ on purpose of use: the first accepts any widget within the
    // list's view, the second only the outline itself. With the focus in a child widget of the
    // outline, Reveal can still apply while Remove does not.
    const bool focusInSourceList = source && m_groupsController && isInside(focus, m_groupsController->view());
    const bool focusOnSourceOutline = source && m_groupsController && focus == m_groupsController->groupsOutline();
    const bool focusOnTagsOutline = source && m_tagsVisible && m_tagsController && focus == m_tagsController->tagsOutline();

    if (action == QLatin1String("importFiles:") || action == QLatin1String("importFolders:")) {
        // Only a selected trash folder blocks an import. Having nothing selected is fine, because
        // targetGroupForNewItems then supplies the library group.
        CVGroup* selected = source ? source->selectedGroup() : nullptr;
        return !(selected && selected->isTrashFolder());
    }
    if (action == QLatin1String("exportFiles:")) {
        // Uses the same focus test as exportFiles, so the command is enabled for exactly the
        // source it will export from. Change the two together, or the menu would answer for one
        // list and the command act on the other.
        if (focusInShownSourceList(focus, source, m_groupsController))
            return isExportableGroupSelection(source);
        return !selectedListItems(m_itemsController).isEmpty();
    }
    // With the focus on the tags outline the tags controller decides. Otherwise the focus must be
    // on the groups outline and the source must agree; remove() sorts its targets by the same
    // outlines.
    if (action == QLatin1String("remove:"))
        return focusOnTagsOutline ? m_tagsController->canRemove() : focusOnSourceOutline && source->canRemove();
    if (action == QLatin1String("revealInFinder:"))
        return focusInSourceList && source->canRevealInFinder();
    if (action == QLatin1String("addSubfolder:") || action == QLatin1String("copyGroupLink:") ||
        action == QLatin1String("renameGroup:"))
        return source && source->validateAction(action);
    if (action == QLatin1String("removeGroup:"))
        return source && source->canRemove();
    if (action == QLatin1String("emptyTrash:"))
        return source && source->canEmptyTrash();
    if (action == QLatin1String("clearRecentImports:"))
        return m_groupsController && m_groupsController->canClearRecentImports();
    if (action == QLatin1String("newGroupWithItems:"))
        return m_itemsController->canGroupItems();
    if (action == QLatin1String("editSmartGroup:")) {
        // Looks at the selection of whichever list is shown. A smart group chosen in the tags list
        // is accepted too, since editSmartGroup passes it on to the groups list.
        CVGroup* selected = source ? source->selectedGroup() : nullptr;
        return selected && selected->groupType() == CVSmartGroupType;
    }
    // A slideshow of the list's items, or of the active tab's item.
    if (action == QLatin1String("startSlideshowForGroup:"))
        return !groupTabActive(m_itemsController) || !arrangedItems(m_itemsController).isEmpty();
    // While an item tab is in front this stays disabled, even if the list behind it still has a
    // selection. The group slideshow is the one that can show the active tab's item.
    if (action == QLatin1String("startSlideshowForSelectedItems:"))
        return groupTabActive(m_itemsController) && !selectedListItems(m_itemsController).isEmpty();
    // The tab and document commands.
    if (action == QLatin1String("closeAllTabs:"))
        return m_itemsController->canCloseAllTabs();
    if (action == QLatin1String("toggleInfo:") || action == QLatin1String("switchPreviewOrientation:") ||
        action == QLatin1String("showLandscapePreview:") || action == QLatin1String("showPortraitPreview:"))
        return m_itemsController->itemsPaneView() != nullptr;
    if (action == QLatin1String("closeCurrentTab:"))
        return m_itemsController->canCloseCurrentTab();
    if (action == QLatin1String("selectNextTab:"))
        return m_itemsController->canSelectNextTab();
    if (action == QLatin1String("selectPreviousTab:"))
        return m_itemsController->canSelectPreviousTab();
    if (action == QLatin1String("saveDocument:") || action == QLatin1String("revertDocumentToSaved:"))
        return m_itemsController->currentTabHasUnsavedChanges();
    if (action == QLatin1String("saveAllDocuments:"))
        return m_itemsController->canSaveAllDocuments();
    if (action == QLatin1String("saveDocumentAs:"))
        return m_itemsController->canSaveDocumentAs();
    // Looks at the types on the general pasteboard only; no item is made here. The commands ask
    // the same question again when they run, since the pasteboard can change in between.
    if (action == QLatin1String("newFromClipboard:") || action == QLatin1String("newFromClipboardFromDock:"))
        return m_library && canAddDataFromPasteboard(platform::Pasteboard::generalPasteboard());
    // A window that already has a sheet attached blocks all four commands. Three of them open a
    // sheet of their own on this window, and New Note follows the same rule.
    if (action == QLatin1String("newNote:") || action == QLatin1String("newBookmark:") ||
        action == QLatin1String("newWebArchive:") || action == QLatin1String("newWebPDF:"))
        return m_library && !(libraryWindow && libraryWindow->attachedSheet());
    // The panels show whatever the window shows, a selection or none.
    if (action == QLatin1String("showViewOptions:") || action == QLatin1String("showLabelEditor:"))
        return m_library != nullptr;
    // The sheet changes the selected items or all items of the selected group: one of them must hold
    // items, and no other sheet may be open.
    if (action == QLatin1String("changeTags:")) {
        if (!m_library || (libraryWindow && libraryWindow->attachedSheet()))
            return false;
        CVGroup* selected = source ? source->selectedGroup() : nullptr;
        return !selectedListItems(m_itemsController).isEmpty() || (selected && selected->countOfItems() > 0);
    }
    // The inspector shows the groups list's group.
    if (action == QLatin1String("showGroupInspector:"))
        return m_library != nullptr && !m_tagsVisible;
    // An action without a branch above counts as available. A new command that depends on a
    // selection, a tab or a sheet therefore needs its own test before this line.
    return true;
}

bool CVLibraryController::validateMenuItem(platform::MenuItem* item)
{
    const QString action = item->action();
    // The layout items show which layout is chosen; the info item says what it will do.
    if (action == QLatin1String("showLandscapePreview:") || action == QLatin1String("showPortraitPreview:")) {
        // Each item compares whether it is the portrait item with whether portrait is stored. With
        // portrait stored, the portrait item gets true == true and is ticked, and the landscape
        // item gets false == true and is not. Any stored value other than portrait ticks the
        // landscape item.
        const bool portrait =
            defaults().integerForKey(CVLibraryItemsController::PreviewOrientationKey) == CVLibraryItemsController::PortraitOrientation;
        item->setState((action == QLatin1String("showPortraitPreview:")) == portrait ? 1 : 0);
    } else if (action == QLatin1String("toggleInfo:")) {
        item->setTitle(defaults().boolForKey(CVLibraryItemsController::InfoViewVisibleKey) ? localizedString("Hide Info")
                                                                                            : localizedString("Show Info"));
    }
    return validateAction(action);
}

bool CVLibraryController::validateToolbarItem(platform::ToolbarItem* item)
{
    // The button changes its action, label and tooltip here, before the action is read below. One
    // plain item among the targets is enough to make it encrypt: two encrypted items and one plain
    // one give encryptItems:. No targets also give encryptItems:, which validateAction then
    // judges.
    if (item->itemIdentifier() == CVLibraryToolbarController::EncryptItem) {
        // The encrypt button decrypts while every item it would act on is encrypted.
        const QList<CVItem*> items = m_itemsController->targetItems();
        const bool decrypting =
            !items.isEmpty() && std::all_of(items.begin(), items.end(), [](const CVItem* target) { return target->isEncrypted(); });
        item->setAction(decrypting ? QStringLiteral("decryptItems:") : QStringLiteral("encryptItems:"));
        item->setLabel(decrypting ? localizedString("Decrypt") : localizedString("Encrypt"));
        item->setToolTip(decrypting ? localizedString("Decrypt Selected Items") : localizedString("Encrypt Selected Items"));
    }
    // Must be read after the block above, which may just have replaced the action; an earlier copy
    // would validate the command the button had before.
    const QString action = item->action();
    // The encrypt button needs the items list's selection; the remove button follows its menu item.
    if (action == QLatin1String("encryptItems:") || action == QLatin1String("decryptItems:") ||
        action == QLatin1String("remove:") || action == QLatin1String("printDocument:"))
        return validateAction(action);
    // Toolbar items with other actions stay enabled even when the menu item for the same action is
    // disabled, so those commands have to cope with having nothing to do.
    return true;
}

// -- New items

void CVLibraryController::showNewItem(CVItem* item, CVGroup* group, bool mayRenameInList)
{
    if (defaults().integerForKey(DefaultNewItemsActionKey) != 0)
        m_itemsController->showTabForItem(item, true);
    else
        showNewItemsInList({item}, group, mayRenameInList);
}

// Brings the window to a state in which the new items can be selected, then selects them. The
// steps build on each other: end the search, show the group tab, select the group, fill the list,
// and only then pick the items. An empty list leaves the window as it was, and the later calls to
// first() rely on that check.
void CVLibraryController::showNewItemsInList(const QList<CVItem*>& items, CVGroup* group, bool mayRenameInList)
{
    if (items.isEmpty())
        return;
    // A search would keep its found items in the pane, where the new ones need not appear, so it
    // is ended before the group is shown.
    clearSearch();
    m_itemsController->showGroupTab();
    // The tags list keeps showing when it can show the group; otherwise the groups list takes its place.
    if (m_tagsVisible && m_tagsController && m_tagsController->canSelectGroup(group)) {
        m_tagsController->selectGroup(group);
    } else {
        if (m_tagsVisible)
            showGroups(nullptr);
        // A group that is already selected is not selected again. When the tags list was showing,
        // showGroups has run just before, so the selection is made in the list that is now
        // visible.
        if (m_groupsController && m_groupsController->selectedGroup() != group)
            m_groupsController->selectGroup(group);
    }
    // The list takes the new items in now (it would at the end of this pass) to select them.
    m_itemsController->bindItemsArrayControllersToSource();
    // Fetched after the tab, the group and the binding are settled, because the pane returns the
    // controller of the layout it shows at that moment. It can be null, in which case nothing is
    // selected.
    CVItemsArrayController* list = m_itemsController->itemsArrayController();
    // Renaming concerns the first item only. With three pasted items and the setting on, the first
    // is selected with its name being edited; with the setting off, all three are selected.
    if (mayRenameInList && defaults().boolForKey(EditNewItemNameInListKey)) {
        CVStandInLog::record(QStringLiteral("CVItemsArrayController selectAndRenameItem ") + items.first()->name());
        if (list)
            list->selectAndRenameItem(items.first());
        return;
    }
    CVStandInLog::record(QStringLiteral("CVItemsArrayController selectItem ") + items.first()->name());
    if (list)
        list->selectItems(items);
}

// The note is made in the target group, shown, saved, and then the undo stack is emptied. Emptying
// comes last so that changes made while showing and saving the note are covered as well. Without a
// target group or a note nothing is shown or saved.
void CVLibraryController::newNote(QObject*)
{
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    CVGroup* group = targetGroupForNewItems();
    if (!group)
        return;
    CVNote* note = CVNote::noteItemInGroup(group, manager.managedObjectContext());
    if (!note)
        return;
    showNewItem(note, group, true);
    manager.saveLibrary();
    endUndoableChanges();
}

// Unlike targetGroupForNewItems this does not fall back to the library group, so a sheet can tell
// that no usable group was selected. newWebItemSheetDidEnd puts the library group in place when
// the sheet ends without a group.
CVGroup* CVLibraryController::selectedGroupForNewItems() const
{
    CVSourceController* source = sourceController();
    CVGroup* selected = source ? source->selectedGroup() : nullptr;
    return selected && selected->canAcceptNewItems() ? selected : nullptr;
}

// The panel is made once and then reused, so both settings for removing the original are set at
// every opening rather than only when it is created. The end of the sheet is handled by
// newWebItemSheetDidEnd, shared by the three web sheets.
void CVLibraryController::newBookmark(QObject*)
{
    if (!m_newBookmarkPanel)
        m_newBookmarkPanel = std::make_unique<CVNewBookmarkPanel>();
    m_newBookmarkPanel->setRemoveOriginal(false);
    m_newBookmarkPanel->setShowRemoveOriginalButton(false);
    m_newBookmarkPanel->showSheetOnWindow(window(), selectedGroupForNewItems(), [this](qint64 code) {
        newWebItemSheetDidEnd(m_newBookmarkPanel.get(), code, true);
    });
}

void CVLibraryController::newWebArchive(QObject*)
{
    if (!m_newWebArchivePanel)
        m_newWebArchivePanel = std::make_unique<CVNewWebArchivePanel>();
    m_newWebArchivePanel->setRemoveOriginal(false);
    m_newWebArchivePanel->setShowRemoveOriginalButton(false);
    // Passes false for renaming, unlike the bookmark sheet: a new web archive is shown in the
    // list, but its name is not opened for editing, whatever the setting says.
    m_newWebArchivePanel->showSheetOnWindow(window(), selectedGroupForNewItems(), [this](qint64 code) {
        newWebItemSheetDidEnd(m_newWebArchivePanel.get(), code, false);
    });
}

// Return code 1 is the only one that keeps the item; with another code, no item or no library
// group, nothing is added, saved or shown. The controller owns the panel and keeps it afterwards,
// so nothing is released here.
void CVLibraryController::newWebItemSheetDidEnd(CVNewWebItemPanel* panel, qint64 returnCode, bool mayRenameInList)
{
    CVItem* item = panel ? panel->newItem() : nullptr;
    CVLibraryGroup* libraryGroup = m_library ? m_library->libraryGroup() : nullptr;
    if (returnCode != 1 || !item || !libraryGroup)
        return;
    // The library group gets the item before the sheet's group is considered, so the item belongs
    // to the library even when that group refuses it.
    libraryGroup->addItemsObject(item);
    CVGroup* group = panel->group();
    // Comparing with the library group avoids adding the item to it twice. The else branch covers
    // three cases, no group, the library group itself and a group that refuses items, and all of
    // them show the item in the library group.
    if (group && group != libraryGroup && group->canAcceptNewItems())
        group->addItemsObject(item);
    else
        group = libraryGroup;
    CVLibraryManager::sharedManager().saveLibrary();
    showNewItem(item, group, mayRenameInList);
    endUndoableChanges();
}

void CVLibraryController::newWebPDF(QObject*)
{
    if (!m_newWebPDFPanel)
        m_newWebPDFPanel = std::make_unique<CVNewWebPDFPanel>();
    m_newWebPDFPanel->showSheetOnWindow(window(), selectedGroupForNewItems(), [this](qint64 code) {
        newWebItemSheetDidEnd(m_newWebPDFPanel.get(), code, false);
    });
}

bool CVLibraryController::canAddDataFromPasteboard(const platform::Pasteboard& pasteboard)
{
    return !pasteboard.availableTypeFromArray(CVPlugInManager::sharedManager().readablePasteboardTypes()).isEmpty();
}

// Makes the items, then announces them as one import whose type is worked out from the items. An
// empty result stands for a missing group, unreadable data and nothing made alike, so callers need
// a single test. Saving and clearing the undo stack are left to the caller.
QList<CVItem*> CVLibraryController::addDataOnPasteboard(platform::Pasteboard& pasteboard, CVGroup* group)
{
    if (!group || !canAddDataFromPasteboard(pasteboard))
        return {};
    const QList<CVItem*> items =
        CVItemPasteboard::itemsFromDataOnPasteboard(pasteboard, CVPlugInManager::sharedManager().readablePasteboardTypes(), group);
    if (items.isEmpty())
        return {};
    CVGroupPasteboard::addImportedItems(group, items, CVGroupPasteboard::importDataTypeForItems(items));
    return items;
}

// Applies the same rule as targetGroupForNewItems: the selected group if it takes new items, else
// the library group. The early check stops the command before a group is chosen when there is no
// library group or nothing readable on the pasteboard.
void CVLibraryController::newFromClipboard(QObject*)
{
    platform::Pasteboard& pasteboard = platform::Pasteboard::generalPasteboard();
    CVLibraryGroup* libraryGroup = m_library ? m_library->libraryGroup() : nullptr;
    if (!libraryGroup || !canAddDataFromPasteboard(pasteboard))
        return;
    CVSourceController* source = sourceController();
    CVGroup* group = source ? source->selectedGroup() : nullptr;
    if (!group || !group->canAcceptNewItems())
        group = libraryGroup;
    const QList<CVItem*> items = addDataOnPasteboard(pasteboard, group);
    if (items.isEmpty())
        return;
    CVLibraryManager::sharedManager().saveLibrary();
    // Makes the same choice as showNewItem, but for a whole list: every item made from the
    // pasteboard is passed on, either to tabs or to the items list.
    if (defaults().integerForKey(DefaultNewItemsActionKey) != 0)
        m_itemsController->showTabsForItems(items);
    else
        showNewItemsInList(items, group, true);
    endUndoableChanges();
}

// Unlike newFromClipboard this ignores the selected group, always adds to the library group, and
// neither selects the items nor opens tabs for them. A missing library group needs no check of its
// own, because addDataOnPasteboard returns an empty list for it.
void CVLibraryController::newFromClipboardFromDock(QObject*)
{
    platform::Pasteboard& pasteboard = platform::Pasteboard::generalPasteboard();
    CVLibraryGroup* libraryGroup = m_library ? m_library->libraryGroup() : nullptr;
    const QList<CVItem*> items = addDataOnPasteboard(pasteboard, libraryGroup);
    if (items.isEmpty())
        return;
    CVLibraryManager::sharedManager().saveLibrary();
    // With the setting on, the items already made and saved are submitted as an import of type
    // CreatedItems together with their group. With it off, the command ends with the items simply
    // saved in the library group.
    if (defaults().boolForKey(QStringLiteral("CVShelfShowOptionsForImports"))) {
        auto info = CVImportInfo::importInfoWithType(CVImportInfo::CreatedItems);
        info->setCreatedItems(items);
        info->setTargetGroup(libraryGroup);
        CVOpenRequests::submitImport(info);
    }
    endUndoableChanges();
}

// -- Imports and exports

void CVLibraryController::importFiles(QObject*)
{
    // The panel is parented to the controller but schedules its own deletion in the callback, on
    // OK and on Cancel alike. The popup belongs to the panel's accessory view, so the callback has
    // to read it before the panel goes.
    auto* panel = new platform::OpenPanel;
    panel->setParent(this);
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(false);
    panel->setAllowsMultipleSelection(true);
    panel->setDelegate(&libraryFilesFilter());
    auto* accessory = new QWidget;
    auto* layout = new QHBoxLayout(accessory);
    layout->addWidget(new QLabel(localizedString("Import files by:")));
    auto* popup = new QComboBox;
    popup->addItems({localizedString("Copying"), localizedString("Linking"), localizedString("Moving")});
    // Keeps a stored value within the three entries: 7 becomes 2 and -1 becomes 0. An index
    // outside the popup would leave no entry chosen, and currentIndex() would then pass -1 to the
    // import job as its operation.
    popup->setCurrentIndex(int(qBound<qint64>(qint64(0), defaults().integerForKey(DefaultFileImportActionKey), qint64(2))));
    popup->setObjectName(QStringLiteral("importFilesPopup"));
    layout->addWidget(popup);
    panel->setAccessoryView(accessory);
    // Chosen before the sheet opens, so the files go to the group that was selected when the
    // command was given, not to one selected later.
    CVGroup* target = targetGroupForNewItems();
    panel->beginSheetModalForWindow(window(), [panel, popup, target](qint64 result) {
        const QStringList paths = localPaths(panel->URLs());
        const int operation = popup->currentIndex();
        panel->deleteLater();
        if (result != platform::SavePanel::OKButton || paths.isEmpty() || !target)
            return;
        // The popup's index is passed on unchanged as the job's operation. The entries must
        // therefore keep their order, copying, linking, moving; reordering them or inserting one
        // would change what an import does to the original files.
        CVFileCopyManager::sharedManager().addJob(CVFileImportJob::importJobForFiles(paths, target, operation));
    });
}

void CVLibraryController::importFolders(QObject*)
{
    auto* panel = new platform::OpenPanel;
    panel->setParent(this);
    panel->setCanChooseFiles(false);
    panel->setCanChooseDirectories(true);
    panel->setAllowsMultipleSelection(true);
    panel->setDelegate(&libraryFilesFilter());
    auto* removeOriginals = new QCheckBox(localizedString("Remove original folders after importing"));
    removeOriginals->setObjectName(QStringLiteral("removeOriginalFolderCheckbox"));
    // Folders can be copied or moved but not linked. A stored default of linking leaves the box
    // unticked, and the folders are copied unless the user ticks it.
    removeOriginals->setChecked(defaults().integerForKey(DefaultFileImportActionKey) == CVFileImportJob::Move);
    panel->setAccessoryView(removeOriginals);
    CVGroup* target = targetGroupForNewItems();
    panel->beginSheetModalForWindow(window(), [panel, removeOriginals, target](qint64 result) {
        const QStringList folders = localPaths(panel->URLs());
        const bool move = removeOriginals->isChecked();
        panel->deleteLater();
        if (result != platform::SavePanel::OKButton || folders.isEmpty() || !target)
            return;
        // All chosen folders are checked before any job is made, and one bad folder stops the
        // whole import. If the second of three holds the library folder, the alert names it and
        // the other two are not imported either.
        for (const QString& folder : folders) {
            if (CVImportPathCheck::refusalForPath(folder) == CVImportPathCheck::Refusal::HoldsLibraryFolder) {
                runModalAlert(localizedString("You cannot import a folder that contains the current library folder."),
                              platform::formatString(localizedString("The folder \"%@\" cannot be imported."), folder));
                return;
            }
        }
        CVFileCopyManager::sharedManager().addJob(
            CVFileImportJob::importJobForFiles(folders, target, move ? CVFileImportJob::Move : CVFileImportJob::Copy));
    });
}

void CVLibraryController::importBookmarks(QObject*)
{
    auto* panel = new platform::OpenPanel;
    panel->setParent(this);
    panel->setTitle(localizedString("Choose a HTML bookmarks file to import:"));
    panel->setPrompt(localizedString("Import"));
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(false);
    panel->setAllowsMultipleSelection(false);
    panel->setAllowedFileTypes({QStringLiteral("html"), QStringLiteral("htm")});
    panel->beginSheetModalForWindow(window(), [this, panel](qint64 result) {
        const QStringList paths = localPaths(panel->URLs());
        panel->deleteLater();
        if (result != platform::SavePanel::OKButton || paths.isEmpty())
            return;
        CVImportBookmarkPanel& sheet = CVImportBookmarkPanel::sharedPanel();
        // The second sheet opens only after a file was chosen. Its return code is ignored: the end
        // handler goes by importedFolder(), and a null folder leaves the window as it is. The null
        // argument means that no group is passed for the bookmarks.
        sheet.showSheetToImportBookmarksFromFile(paths.first(), nullptr, window(), [this, &sheet](qint64) {
            if (CVFolder* folder = sheet.importedFolder()) {
                if (m_tagsVisible)
                    showGroups(nullptr);
                if (m_groupsController) {
                    // The folder was made after the list was last filled, so the list is reloaded
                    // before the folder is selected. The switch from the tags list comes first, so
                    // that the selection is made in a visible list.
                    m_groupsController->reload();
                    m_groupsController->selectGroup(folder);
                }
            }
        });
    });
}

void CVLibraryController::importZYMLibrary(QObject*)
{
    CVZYMImportPanel::sharedImportPanel().showImportSheetOnWindow(window());
}

void CVLibraryController::importLibrary(QObject* sender)
{
    auto* panel = new platform::OpenPanel;
    panel->setParent(this);
    panel->setCanChooseFiles(true);
    panel->setAllowedFileTypes({CVLibraryManager::CVLibraryFileType});
    panel->beginSheetModalForWindow(window(), [this, panel, sender](qint64 result) {
        const QStringList paths = localPaths(panel->URLs());
        panel->deleteLater();
        if (result != platform::SavePanel::OKButton || paths.isEmpty())
            return;
        const QString current = CVLibraryManager::sharedManager().libraryFilename();
        // Canonical paths have symbolic links resolved, so the open library is recognised even
        // when it was picked through a link. A plain comparison of the two strings would miss
        // that.
        if (QFileInfo(paths.first()).canonicalFilePath() == QFileInfo(current).canonicalFilePath()) {
            runModalAlert(localizedString("You cannot import the current library."),
                          localizedString("Please choose another library to import."));
            // Asks again by starting the whole command over with a new panel; the old one is
            // already scheduled for deletion. The sender is captured only for this call.
            importLibrary(sender);
            return;
        }
        CVLibraryImportPanel::sharedImportPanel().showSheetOnWindowToImportCorvaleLibraryAtPath(window(), paths.first());
    });
}

namespace {

void showExportSheet(const std::shared_ptr<CVFileExportJob>& job, platform::Window* window)
{
    CVFileExportPanel::sharedExportPanel().showSheetForExportJob(job, window);
}

// The group goes into a folder of the name chosen in a save panel (proposed as the group's name made
// safe for a file name); the name is made safe and free in the chosen folder, so the export never
// lands outside it or in a folder already there.
void exportGroup(CVGroup* group, platform::Window* window, QObject* owner)
{
    if (!group)
        return;
    auto* panel = new platform::SavePanel;
    panel->setParent(owner);
    panel->setCanCreateDirectories(true);
    panel->setPrompt(localizedString("Export"));
    panel->setNameFieldStringValue(HSExtensions::stringSanitizedForFileName(group->name()));
    // The callback keeps the ID instead of the pointer, because the group may be deleted or the
    // library closed while the panel is up. The group is looked up again once the panel has ended.
    const platform::ManagedObjectID groupID = group->objectID();
    panel->beginSheetModalForWindow(window, [panel, groupID, window](qint64 result) {
        // A URL that is not a local file becomes an empty string, which the test below treats like
        // Cancel.
        const QString chosen = panel->URL().isLocalFile() ? panel->URL().toLocalFile() : QString();
        panel->deleteLater();
        if (result != platform::SavePanel::OKButton || chosen.isEmpty())
            return;
        platform::ManagedObjectContext* context = CVLibraryManager::sharedManager().openManagedObjectContext();
        // Null when no library is open, when the ID leads to no object, or when the object is not
        // a group. Together with the isDeleted() test this ends the export quietly instead of
        // exporting a group that is gone.
        auto* chosenGroup = context ? dynamic_cast<CVGroup*>(context->existingObjectWithID(groupID)) : nullptr;
        if (!chosenGroup || chosenGroup->isDeleted())
            return;
        const QFileInfo info(chosen);
        const QString directory = info.path();
        // The name is made safe a second time because the user may have typed another one in the
        // panel. For "/exports/Papers" the directory is "/exports" and the name "Papers", and the
        // name is then made unique within that directory.
        const QString name = HSExtensions::makeFilenameUniqueInDirectory(
            HSExtensions::stringSanitizedForFileName(info.fileName()), directory);
        const QString path = QDir(directory).filePath(name);
        // Last check before the job is made: a name with nothing left, or a path that does not lie
        // in the chosen directory, ends in an alert. The alert shows the name as typed, not the
        // cleaned one, so the user recognises it.
        if (name.isEmpty() || !HSExtensions::isPathInsideFolder(path, directory)) {
            runModalAlert(localizedString("The group was not exported."),
                          platform::formatString(localizedString("The folder \"%@\" could not be created in %@."),
                                                 info.fileName(), directory));
            return;
        }
        showExportSheet(CVFileExportJob::exportJobForGroup(chosenGroup, path), window);
    });
}

// The items' files go flat into a folder chosen in an open panel.
void exportItems(const QList<CVItem*>& items, platform::Window* window, QObject* owner)
{
    if (items.isEmpty())
        return;
    auto* panel = new platform::OpenPanel;
    panel->setParent(owner);
    panel->setCanChooseFiles(false);
    panel->setCanChooseDirectories(true);
    panel->setAllowsMultipleSelection(false);
    panel->setCanCreateDirectories(true);
    panel->setPrompt(localizedString("Export"));
    // The items travel by object ID: any of them may be deleted while the panel is up.
    QList<platform::ManagedObjectID> itemIDs;
    for (CVItem* item : items)
        itemIDs << item->objectID();
    panel->beginSheetModalForWindow(window, [panel, itemIDs, window](qint64 result) {
        const QStringList folders = localPaths(panel->URLs());
        panel->deleteLater();
        if (result != platform::SavePanel::OKButton || folders.isEmpty())
            return;
        platform::ManagedObjectContext* context = CVLibraryManager::sharedManager().openManagedObjectContext();
        QList<CVItem*> chosen;
        // Looks every item up again in the order of the selection and leaves out those that are
        // gone. If two of five were deleted while the panel was up, three are exported; if none
        // remain, or no library is open, the export sheet does not appear.
        for (const platform::ManagedObjectID& id : itemIDs)
            if (auto* item = context ? dynamic_cast<CVItem*>(context->existingObjectWithID(id)) : nullptr; item && !item->isDeleted())
                chosen << item;
        if (!chosen.isEmpty())
            showExportSheet(CVFileExportJob::exportJobForItems(chosen, folders.first()), window);
    });
}

} // namespace

// The focus is read before a panel opens, as the panel would take it. Focus in the shown source
// list exports the selected group, and focus anywhere else exports the items selected in the list,
// the same split that validateAction uses.
void CVLibraryController::exportFiles(QObject*)
{
    platform::Window* libraryWindow = window();
    QWidget* focus = libraryWindow ? libraryWindow->firstResponderView() : nullptr;
    CVSourceController* source = sourceController();
    if (focusInShownSourceList(focus, source, m_groupsController))
        exportGroup(source->selectedGroup(), libraryWindow, this);
    else
        exportItems(selectedListItems(m_itemsController), libraryWindow, this);
}

// -- Groups, items, tags and views

void CVLibraryController::addSubfolder(QObject* sender)
{
    // Subfolders are made by the groups list, so that list is brought to the front first and the
    // new folder appears where the user can see it.
    if (m_tagsVisible)
        showGroups(sender);
    m_groupsController->addSubfolder(sender);
}

void CVLibraryController::addTagBundle(QObject* sender)
{
    if (m_tagsController)
        m_tagsController->addTagBundle(sender);
}

void CVLibraryController::addSmartGroup(QObject* sender)
{
    if (m_tagsVisible)
        showGroups(sender);
    if (m_groupsController)
        m_groupsController->addSmartGroup(sender);
}

void CVLibraryController::editSmartGroup(QObject* sender)
{
    // The groups list can edit its own selection directly. A smart group selected in the tags list
    // takes the detour through editSmartGroupOfTagsList.
    if (m_tagsVisible && m_tagsController)
        editSmartGroupOfTagsList(m_tagsController->selectedGroup());
    else if (m_groupsController)
        m_groupsController->editSmartGroup(sender);
}

// The groups list edits smart groups: the tags list's one becomes its selection first.
void CVLibraryController::editSmartGroupOfTagsList(CVGroup* group)
{
    // Rejects a missing group and any type other than a smart group, because the group comes
    // straight from the tags list's selection, which can be something else.
    if (!group || group->groupType() != CVSmartGroupType || !m_groupsController)
        return;
    if (m_groupsController->selectedGroup() != group)
        m_groupsController->selectGroup(group);
    // The selection is read back because the groups list may not have taken it. If it did, that
    // list edits the group as usual; if not, the sheet is opened for the group directly, so that a
    // different selected group is not edited by mistake.
    if (m_groupsController->selectedGroup() == group)
        m_groupsController->editSmartGroup(nullptr);
    else
        showSmartGroupSheet(group);
}

void CVLibraryController::renameGroup(QObject* sender)
{
    if (m_tagsVisible && m_tagsController)
        m_tagsController->renameGroup(sender);
    else if (m_groupsController)
        m_groupsController->renameGroup(sender);
}

void CVLibraryController::copyGroupLink(QObject* sender)
{
    if (CVSourceController* source = sourceController())
        source->copyGroupLink(sender);
}

void CVLibraryController::emptyTrash(QObject* sender)
{
    // Asks canEmptyTrash() again right before acting, so a call that did not pass through menu
    // validation cannot empty a trash that the list says is not ready for it.
    if (CVSourceController* source = sourceController(); source && source->canEmptyTrash())
        source->emptyTrash(sender);
}

void CVLibraryController::clearRecentImports(QObject* sender)
{
    if (m_groupsController)
        m_groupsController->clearRecentImports(sender);
}

void CVLibraryController::remove(QObject* sender)
{
    platform::Window* libraryWindow = window();
    QWidget* focus = libraryWindow ? libraryWindow->firstResponderView() : nullptr;
    // The focus must be the outline itself, and the outline must belong to the list that is shown.
    // In every other case, including focus in some other part of the source pane, the command goes
    // to the items pane and concerns items, not groups.
    if (!m_tagsVisible && m_groupsController && focus == m_groupsController->groupsOutline()) {
        m_groupsController->remove(sender);
        return;
    }
    if (m_tagsVisible && m_tagsController && focus == m_tagsController->tagsOutline()) {
        m_tagsController->remove(sender);
        return;
    }
    m_itemsController->remove(sender);
}

void CVLibraryController::revealInFinder(QObject* sender)
{
    if (!focusInSourceList())
        m_itemsController->revealInFinder(sender);
    else if (CVSourceController* source = sourceController())
        source->revealInFinder(sender);
}

void CVLibraryController::addToFavorites(QObject* sender) { m_itemsController->addToFavorites(sender); }

// A new group under the root folder holds the items selected; it shows selected in the list with its
// name being edited.
void CVLibraryController::newGroupWithItems(QObject* sender)
{
    // The selected items are read at the very start, because selecting the new group further down
    // changes what the list shows and with it the selection.
    const QList<CVItem*> items = selectedListItems(m_itemsController);
    platform::ManagedObjectContext* context = CVLibraryManager::sharedManager().managedObjectContext();
    CVRootFolder* root = m_library ? m_library->rootFolder() : nullptr;
    if (items.isEmpty() || !context || !root || !m_itemsController->canGroupItems())
        return;
    auto* group = dynamic_cast<CVItemGroup*>(context->insertNewObjectForEntityForName(QStringLiteral("ItemGroup")));
    if (!group)
        return;
    root->addGroupsObject(group);
    group->addItems(items);
    // Processing the changes first gives the undo manager a step to which the name below can
    // apply. The stack is not emptied here, unlike after new items, so the grouping remains
    // undoable.
    context->processPendingChanges();
    if (platform::UndoManager* undo = context->undoManager())
        undo->setActionName(localizedString("New Group with Items"));
    // The tags list stays in front if it can select the new group. Otherwise the groups list
    // replaces it, and this has to happen before sourceController() is called, which returns the
    // list shown at that time.
    if (m_tagsVisible && !(m_tagsController && m_tagsController->canSelectGroup(group)))
        showGroups(sender);
    CVSourceController* source = sourceController();
    if (!source)
        return;
    // The order matters: the reload makes the new group known to the list, the focus moves there
    // so that typing goes to the name, the group is selected, and renameGroup then acts on that
    // selection.
    source->reload();
    if (platform::Window* libraryWindow = window(); libraryWindow && source->sourceView())
        libraryWindow->makeFirstResponder(source->sourceView());
    source->selectGroup(group);
    source->renameGroup(sender);
}

void CVLibraryController::changeTags(QObject*)
{
    // Validates again because the command can be called directly; a second sheet or an empty
    // selection stops it here. The sheet gets both the selected items and the selected group, and
    // chosenItems() later tells which items the user settled on.
    platform::Window* libraryWindow = window();
    if (!libraryWindow || !validateAction(QStringLiteral("changeTags:")))
        return;
    if (!m_changeTagsPanel)
        m_changeTagsPanel = std::make_unique<CVChangeTagsPanel>();
    CVSourceController* source = sourceController();
    m_changeTagsPanel->showSheetToChangeTagsOnItems(selectedListItems(m_itemsController), source ? source->selectedGroup() : nullptr,
                                                    libraryWindow, [this](CVChangeTagsPanel* panel, qint64 returnCode) {
                                                        changeTagsPanelDidEnd(panel, returnCode);
                                                    });
}

void CVLibraryController::changeTagsPanelDidEnd(CVChangeTagsPanel* panel, qint64 returnCode)
{
    if (returnCode != 1 || !panel)
        return;
    const QList<CVItem*> items = panel->chosenItems();
    if (items.isEmpty())
        return;
    // The list takes the change in once, not once per item, and keeps the items chosen in it.
    CVItemsArrayController* list = m_itemsController->itemsArrayController();
    // Saved before the list is unbound, since unbinding can lose the selection. It is handed back
    // only if there was one, so an empty selection is not forced on the list.
    const QVariantList selected = list ? list->selectedObjects() : QVariantList();
    // The bindings are taken off before the tags change and put back right after, with no return
    // in between. An early exit added between the two calls would leave the items list unbound.
    m_itemsController->unbindItemsArrayControllers();
    panel->applyToItems();
    m_itemsController->bindItemsArrayControllers();
    if (CVItemsArrayController* shown = m_itemsController->itemsArrayController(); shown && !selected.isEmpty())
        shown->selectObjectsWhenArranged(selected);
    // The change stays undoable as one step named "Change Tags", so unlike the commands for new
    // items this does not call endUndoableChanges.
    if (platform::ManagedObjectContext* context = CVLibraryManager::sharedManager().managedObjectContext()) {
        context->processPendingChanges();
        if (platform::UndoManager* undo = context->undoManager())
            undo->setActionName(localizedString("Change Tags"));
    }
}

void CVLibraryController::findItems(QObject*)
{
    platform::Window* libraryWindow = window();
    if (!libraryWindow || !m_toolbarController)
        return;
    // The toolbar is shown before its items are looked at, so that the search field is visible by
    // the time it receives the focus. A toolbar without the search item is still shown, but the
    // focus then stays where it was.
    platform::Toolbar* toolbar = m_toolbarController->toolbar();
    if (!toolbar->isVisible())
        toolbar->setVisible(true);
    // The search field may have been taken out of the toolbar.
    if (!toolbar->itemIdentifiers().contains(CVLibraryToolbarController::SearchItem))
        return;
    libraryWindow->makeFirstResponder(m_toolbarController->searchField());
}

void CVLibraryController::search(QObject*)
{
    // A missing toolbar gives an empty term, which takes the path that ends a search rather than
    // starting one.
    platform::SearchField* field = m_toolbarController ? m_toolbarController->searchField() : nullptr;
    const QString term = field ? field->stringValue() : QString();
    // searchBarController() makes the scope bar if needed, so the direct uses of
    // m_searchBarController below rely on this call having come first.
    CVSearchRequest* request = searchBarController()->searchRequest();
    if (!term.isEmpty()) {
        m_itemsController->showGroupTab();
        CVSourceController* source = sourceController();
        const QList<CVGroup*> groups = source ? source->selectedGroups() : QList<CVGroup*>();
        m_searchBarController->setCurrentGroupName(groups.isEmpty() ? QString() : groups.first()->name());
        setSearchBarVisible(true);
        // Each key searches once: the groups restart the search only when they are other groups.
        if (request->selectedGroups() != groups)
            request->setSelectedGroups(groups);
        // Set after the groups, so that a new term is searched for in the right ones. While the
        // user types within one group the groups compare equal, and only the changed term reaches
        // the request.
        request->setSearchTerm(term);
        // A term already searched for: what was found stands.
        handSearchResultsToItemsPane();
    } else {
        // Clears the term first, so that the request is no longer searching when the bar is hidden
        // and the pane returns to the group's own items.
        request->setSearchTerm(QString());
        setSearchBarVisible(false);
        m_itemsController->endSearch();
    }
}

void CVLibraryController::setLabel(QObject* sender) { m_itemsController->setLabel(sender); }

void CVLibraryController::showLibrary(QObject* sender)
{
    // The window is shown before anything is done in it. The groups list then replaces the tags
    // list, the group tab comes to the front, and only after that is the library group selected
    // and the outline given the focus.
    showWindow(sender);
    showGroups(sender);
    m_itemsController->showGroupTab();
    if (m_groupsController && m_library) {
        m_groupsController->selectGroup(m_library->libraryGroup());
        if (platform::Window* libraryWindow = window())
            libraryWindow->makeFirstResponder(m_groupsController->groupsOutline());
    }
}

void CVLibraryController::showGroupInspector(QObject* sender)
{
    // The binding is made once, together with the panel, and stays for later openings. The panel
    // therefore follows every change of "selectedGroup", and repeating this command only shows it
    // again.
    if (!m_groupInspector) {
        m_groupInspector = std::make_unique<CVGroupInspectorPanel>();
        // The panel follows the selection of the list shown.
        platform::bind(m_groupInspector.get(), QStringLiteral("selectedGroup"), this, QStringLiteral("selectedGroup"));
    }
    m_groupInspector->showWindow(sender);
}

void CVLibraryController::showViewOptions(QObject* sender)
{
    if (!m_viewOptions)
        m_viewOptions = std::make_unique<CVViewOptionsPanel>();
    m_viewOptions->showWindow(sender);
}

void CVLibraryController::showLabelEditor(QObject* sender)
{
    if (!m_labelController)
        m_labelController = std::make_unique<CVLabelController>();
    m_labelController->showWindow(sender);
}

void CVLibraryController::startSlideshowForGroup(QObject*)
{
    // Makes the same choice as validateAction: with the group tab in front all items in their
    // shown order, otherwise the one item of the active tab.
    QList<CVItem*> items;
    if (groupTabActive(m_itemsController))
        items = arrangedItems(m_itemsController);
    else if (CVItem* item = itemInActiveTab(m_itemsController))
        items << item;
    CVSlideshowController::sharedController().startSlideshowForItems(items);
}

void CVLibraryController::startSlideshowForSelectedItems(QObject*)
{
    CVSlideshowController::sharedController().startSlideshowForItems(selectedListItems(m_itemsController));
}

void CVLibraryController::changeEncryptionPassword(QObject*)
{
    // Every item file the change reads must be an encrypted one: viewed items are hidden first.
    if (!m_itemsController->hideAllEncryptedItems())
        return;
    // The panel reaches the keychain only through these two functions, one that reads the password
    // and one that saves it. They capture nothing, so they do not depend on the controller.
    if (!m_changePasswordPanel)
        m_changePasswordPanel = std::make_unique<CVChangeEncryptionPasswordPanel>(CVChangeEncryptionPasswordPanel::Keychain {
            [] { return CVItemViewing::keychainPassword(); }, [](const QString& password) { CVItemViewing::saveKeychainPassword(password); }});
    // The panel gets a function, not a finished list, so the items are collected when it asks for
    // them and not when the command is given. Without an open library the list is empty.
    m_changePasswordPanel->showChangeEncryptionPasswordPanel([] {
        QList<CVChangeEncryptionPasswordOperation::Target> targets;
        platform::ManagedObjectContext* context = CVLibraryManager::sharedManager().openManagedObjectContext();
        if (!context)
            return targets;
        platform::FetchRequest request(QStringLiteral("Item"), platform::Predicate::predicateWithFormat(QStringLiteral("isEncrypted == YES")));
        // Each target pairs the item's name with its file. An alias lies outside the library's own
        // storage and gives its alias path; any other item gives its path in the library. Deleted
        // items are left out.
        for (platform::ManagedObject* object : context->executeFetchRequest(request))
            if (auto* item = dynamic_cast<CVItem*>(object); item && !item->isDeleted())
                targets.append({item->name(), item->isAlias() ? item->aliasAbsoluteFilename() : item->libraryAbsoluteFilename()});
        return targets;
    });
}

// The pane follows "PreviewOrientation"; storing the choice switches its layout.
void CVLibraryController::showLandscapePreview(QObject*)
{
    defaults().setInteger(CVLibraryItemsController::LandscapeOrientation, CVLibraryItemsController::PreviewOrientationKey);
}

void CVLibraryController::showPortraitPreview(QObject*)
{
    defaults().setInteger(CVLibraryItemsController::PortraitOrientation, CVLibraryItemsController::PreviewOrientationKey);
}

void CVLibraryController::switchPreviewOrientation(QObject* sender) { m_itemsController->switchPreviewOrientation(sender); }

void CVLibraryController::toggleInfo(QObject* sender) { m_itemsController->toggleInfo(sender); }

// Adds the items to the given group as one import and saves them before selecting. Unlike
// showNewItemsInList it leaves the tab, the selected group and a running search as they are, and
// it does not start a rename.
void CVLibraryController::addDroppedItems(const QList<CVItem*>& items, CVGroup* libraryGroup)
{
    CVGroupPasteboard::addImportedItems(libraryGroup, items, CVGroupPasteboard::importDataTypeForItems(items));
    CVLibraryManager::sharedManager().saveLibrary();
    // The list takes the new items in now (it would at the end of this pass) to select them.
    m_itemsController->bindItemsArrayControllersToSource();
    if (CVItemsArrayController* list = m_itemsController->itemsArrayController())
        list->selectItems(items);
    endUndoableChanges();
}
