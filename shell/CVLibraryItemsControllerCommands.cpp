// The item commands of the items pane: each acts on the target items (the list's selection in the group
// tab, the item of an item tab) and is enabled by its query, which the library window and the item
// menus ask.

#include "shell/CVLibraryItemsController.h"

#include "items/CVItemEditController.h"

#include "content/core/CVPlugIn.h"
#include "exchange/CVCopyLinkedFilesPanel.h"
#include "exchange/CVItemPasteboard.h"
#include "items/CVItemsArrayController.h"
#include "items/CVListArrayController.h"
#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "model/CVItem.h"
#include "model/CVLabel.h"
#include "model/CVLibraryConstants.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Workspace.h"
#include "platform/text/AttributedString.h"
#include "platform/text/RtfWriter.h"
#include "platform/text/TextAttributes.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/app/ValidatedUserInterfaceItem.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "util/CVStringExtensions.h"
#include "util/StringExtensions.h"
#include "util/ui/CVTabItem.h"
#include "util/ui/CVTabView.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

using platform::localizedString;

namespace {

// The tag comes from a validated interface item if the sender is one, otherwise from its dynamic
// "tag" property. A null sender and a sender without that property both give 0, so a caller cannot
// tell them from a real tag of 0.
int senderTag(QObject* sender)
{
    if (auto* item = dynamic_cast<platform::ValidatedUserInterfaceItem*>(sender))
        return item->tag();
    return sender ? sender->property("tag").toInt() : 0;
}

// Only a menu item carries an object. For another sender, or null, the result is an invalid
// variant, which representedObjectOf is then left to turn into a pointer.
QVariant senderRepresentedObject(QObject* sender)
{
    if (auto* item = dynamic_cast<platform::MenuItem*>(sender))
        return item->representedObject();
    return {};
}

// The dynamic cast makes this a type check as well: an object of another class comes back as null
// instead of a wrong pointer. Callers therefore test one pointer for both "no object" and "wrong
// kind of object".
template <typename T>
T* representedObjectOf(const QVariant& object)
{
    return dynamic_cast<T*>(platform::toObject(object));
}

// An item that has no folder counts as not in the trash.
bool isInTrash(const CVItem* item)
{
    const CVFolder* folder = item->folder();
    return folder && folder->isTrashFolder();
}

// An empty list passes, as std::all_of is true when there is nothing to check. The caller has to
// test for emptiness itself, as canMoveItemsToFolder does.
bool allFilesExist(const QList<CVItem*>& items)
{
    return std::all_of(items.begin(), items.end(), [](const CVItem* item) { return item->fileExists(); });
}

// The alert of one item that failed to encrypt or decrypt: with more items to go the user may stop.
bool continueAfterFailure(const QString& messageTemplate, const CVItem* item, const platform::Error& error, bool several)
{
    // The message template has to hold one %@ for the item's name; the reason goes below it as
    // informative text.
    platform::Alert alert;
    alert.setMessageText(platform::formatString(localizedString(messageTemplate), item->name()));
    alert.setInformativeText(error.localizedDescription());
    if (several) {
        alert.addButtonWithTitle(localizedString("Continue"));
        alert.addButtonWithTitle(localizedString("Cancel"));
    } else {
        alert.addButtonWithTitle(localizedString("OK"));
    }
    const qint64 answer = alert.runModal();
    // For a single item the answer does not matter and the result is true. With several, only
    // Continue, the first button added, goes on: if the second of three items fails and the user
    // cancels, the first keeps its new state and the third is not touched.
    return !several || answer == platform::Alert::FirstButtonReturn;
}

platform::Error encryptionUnavailable()
{
    return platform::Error::make(QStringLiteral("CVEncryptionErrorDomain"), 1,
                                 localizedString("Items cannot be encrypted or decrypted here."));
}

} // namespace

// -- Encryption that is not there yet

bool CVLibraryItemsController::ItemEncryption::encryptFileWithPassword(CVItem*, const QString&, platform::Error* error)
{
    platform::setError(error, encryptionUnavailable());
    return false;
}

bool CVLibraryItemsController::ItemEncryption::decryptFileWithPassword(CVItem*, const QString&, platform::Error* error)
{
    platform::setError(error, encryptionUnavailable());
    return false;
}

void CVLibraryItemsController::setItemEncryption(std::unique_ptr<ItemEncryption> encryption)
{
    // Null puts the refusing base object back instead of leaving the pointer empty. The queries
    // and commands below dereference m_itemEncryption without a test, so it must not become null.
    // Ownership passes to this controller.
    m_itemEncryption = encryption ? std::move(encryption) : std::make_unique<ItemEncryption>();
}

// -- Targets

CVItemsArrayController* CVLibraryItemsController::activeItemsController() const
{
    // The controller of the layout shown (the list before any layout is shown).
    return m_itemsArrayController ? m_itemsArrayController : m_listArrayController.get();
}

// This is the one place that decides what a command acts on. In the group tab it is the list's
// selection, which may hold any number of items; in an item tab it is a list of one, or an empty
// list if the tab has no item. Commands that loop over the result thus do nothing when there is no
// target.
QList<CVItem*> CVLibraryItemsController::targetItems() const
{
    if (groupTabActive()) {
        CVItemsArrayController* controller = activeItemsController();
        return controller ? controller->selectedItems() : QList<CVItem*>();
    }
    CVItem* item = itemInActiveTab();
    return item ? QList<CVItem*>{item} : QList<CVItem*>();
}

// With several items selected this is the first of them, not null. Where the command makes sense
// for one item only, the query has to check the count, as canCopyItemLink does for the group tab.
CVItem* CVLibraryItemsController::singleItem() const
{
    const QList<CVItem*> items = targetItems();
    return items.isEmpty() ? nullptr : items.first();
}

// The editor goes with targetItems: the preview's in the group tab, the tab's own in an item tab.
// Both may be null, so callers test the result before use.
CVPlugInEditor* CVLibraryItemsController::targetEditor() const
{
    if (groupTabActive())
        return m_previewView ? m_previewView->currentEditor() : nullptr;
    return editorOfActiveTab();
}

// -- Queries

bool CVLibraryItemsController::canRemove() const
{
    // Removing is a matter of the list, so an item tab in front disables it even while the list
    // behind still has a selection. canMoveToDeletedItems follows the same rule.
    CVItemsArrayController* controller = activeItemsController();
    return groupTabActive() && controller && controller->canRemove();
}

bool CVLibraryItemsController::canMoveToDeletedItems() const
{
    CVItemsArrayController* controller = activeItemsController();
    return groupTabActive() && controller && controller->canMoveToDeletedItems();
}

// An item tab answers true without looking for its item; setRating then loops over targetItems,
// which is empty if there is none.
bool CVLibraryItemsController::canSetRating() const { return !groupTabActive() || !targetItems().isEmpty(); }

bool CVLibraryItemsController::canOpenSelectionInApplication() const
{
    if (groupTabActive()) {
        CVItemsArrayController* controller = activeItemsController();
        return controller && controller->canOpenSelectionInApplication();
    }
    // The same note and encryption conditions stand in openSelectionInApplication and have to
    // change together. An encrypted item whose file exists gives false while it is locked and true
    // while it is being viewed; a note gives false in either case.
    CVItem* item = itemInActiveTab();
    return item && item->itemType() != CVNoteItemType && !(item->isEncrypted() && !m_itemEncryption->isBeingViewed(item)) &&
           item->fileExists();
}

bool CVLibraryItemsController::canOpenSelectionInTab() const { return groupTabActive() && !targetItems().isEmpty(); }

// In the group tab the selection must be exactly one item, because the command writes the link of
// singleItem, which would pass over the rest of a larger selection without a word.
bool CVLibraryItemsController::canCopyItemLink() const { return !groupTabActive() || targetItems().size() == 1; }

bool CVLibraryItemsController::canSetNameToSelectedText() const
{
    // One item chosen in the list, whichever tab is in front.
    CVItemsArrayController* controller = activeItemsController();
    if (!controller || controller->selectedItems().size() != 1)
        return false;
    CVItem* item = singleItem();
    CVPlugInEditor* editor = targetEditor();
    // The text is run through generateFilename here too, because a selection can be non-empty and
    // still leave no usable file name. The command makes the same test before it renames.
    return item && item->fileExists() && editor && !CVExtensions::generateFilename(editor->selectedText()).isEmpty();
}

bool CVLibraryItemsController::canZoomPreviewActualSize() const
{
    CVPlugInEditor* editor = targetEditor();
    return editor && editor->canZoomPreviewActualSize();
}

bool CVLibraryItemsController::canZoomPreviewIn() const
{
    CVPlugInEditor* editor = targetEditor();
    return editor && editor->canZoomPreviewIn();
}

bool CVLibraryItemsController::canZoomPreviewOut() const
{
    CVPlugInEditor* editor = targetEditor();
    return editor && editor->canZoomPreviewOut();
}

bool CVLibraryItemsController::canCopyItemsToLibraryFolder() const
{
    // One item that is not an alias, or whose file is missing, disables the command for the whole
    // selection. The emptiness test comes first because all_of would accept an empty list.
    const QList<CVItem*> items = targetItems();
    return !items.isEmpty() &&
           std::all_of(items.begin(), items.end(), [](const CVItem* item) { return item->fileExists() && item->isAlias(); });
}

bool CVLibraryItemsController::canMoveItemsToFolder(const CVGroup* group) const
{
    // The menu hands over a CVGroup; a group that is not a folder casts to null here and is
    // refused. One item that already lies in the folder is enough to disable the entry: with three
    // items of which one is there, the answer is false.
    const auto* folder = dynamic_cast<const CVFolder*>(group);
    const QList<CVItem*> items = targetItems();
    return folder && !items.isEmpty() && folder->folderExists() && allFilesExist(items) &&
           std::none_of(items.begin(), items.end(), [folder](const CVItem* item) { return item->folder() == folder; });
}

bool CVLibraryItemsController::canAddItemsToGroup(const CVGroup* group) const
{
    const QList<CVItem*> items = targetItems();
    if (!group || items.isEmpty())
        return false;
    // The members go into a set once, so that each target item costs one lookup instead of a walk
    // through the group. A single item that is in the trash or already a member refuses the whole
    // selection, so addItemsToGroup can pass the list on unfiltered.
    const QList<CVItem*> members = group->items();
    const QSet<const CVItem*> inGroup(members.begin(), members.end());
    return std::none_of(items.begin(), items.end(), [&](const CVItem* item) { return isInTrash(item) || inGroup.contains(item); });
}

bool CVLibraryItemsController::canGroupItems() const
{
    const QList<CVItem*> items = targetItems();
    // Unlike canAddItemsToGroup there is no group to compare with, so only the trash rules an item
    // out; the selection must come from the list.
    return groupTabActive() && !items.isEmpty() && std::none_of(items.begin(), items.end(), isInTrash);
}

// Favorites belong to the shelf, whose favorites are not kept yet: no item can be added.
bool CVLibraryItemsController::canAddToFavorites() const { return false; }

// This and canHideEncryptedItem differ only in the last condition, isBeingViewed, so for a given
// item at most one of the two is enabled. Both need exactly one target, since items.first() is
// read only after the size has been checked.
bool CVLibraryItemsController::canViewEncryptedItem() const
{
    const QList<CVItem*> items = targetItems();
    return m_itemEncryption->canEncrypt() && items.size() == 1 && items.first()->fileExists() && items.first()->isEncrypted() &&
           !m_itemEncryption->isBeingViewed(items.first());
}

bool CVLibraryItemsController::canHideEncryptedItem() const
{
    const QList<CVItem*> items = targetItems();
    return m_itemEncryption->canEncrypt() && items.size() == 1 && items.first()->fileExists() && items.first()->isEncrypted() &&
           m_itemEncryption->isBeingViewed(items.first());
}

bool CVLibraryItemsController::canDecryptItems() const
{
    // Every item must be encrypted and locked, while canEncryptItems wants every item unencrypted.
    // A selection of one encrypted and one plain file therefore disables both commands.
    const QList<CVItem*> items = targetItems();
    return m_itemEncryption->canEncrypt() && !items.isEmpty() && std::all_of(items.begin(), items.end(), [this](const CVItem* item) {
               return item->fileExists() && item->isEncrypted() && !m_itemEncryption->isBeingViewed(item);
           });
}

bool CVLibraryItemsController::canEncryptItems() const
{
    const QList<CVItem*> items = targetItems();
    return m_itemEncryption->canEncrypt() && !items.isEmpty() &&
           std::all_of(items.begin(), items.end(), [](const CVItem* item) { return item->fileExists() && !item->isEncrypted(); });
}

bool CVLibraryItemsController::canPrintDocument() const
{
    // An item tab asks the plug-in behind its editor, as printing goes through that editor. The
    // group tab leaves the answer to the list controller, because printDocument can also open
    // files in their applications there.
    if (!groupTabActive()) {
        CVPlugInEditor* editor = editorOfActiveTab();
        return editor && editor->plugIn() && editor->plugIn()->canPrint();
    }
    CVItemsArrayController* controller = activeItemsController();
    return controller && controller->canPrintDocument();
}

bool CVLibraryItemsController::canRevealInFinder() const
{
    if (groupTabActive()) {
        CVItemsArrayController* controller = activeItemsController();
        return controller && controller->canRevealInFinder();
    }
    CVItem* item = itemInActiveTab();
    return item && item->fileExists();
}

bool CVLibraryItemsController::canOpenWithApplication() const
{
    if (groupTabActive()) {
        CVItemsArrayController* controller = activeItemsController();
        return controller && controller->selectedItemsExist();
    }
    CVItem* item = itemInActiveTab();
    return item && item->fileExists();
}

// Tells whether validateItemCommand knows the action. The names include the trailing colon, and
// the set has to be kept in step with the chain of tests there: a name added only here would be
// reported as enabled at all times.
bool CVLibraryItemsController::isItemCommand(const QString& action)
{
    static const QSet<QString> actions = {
        QStringLiteral("renameItem:"),           QStringLiteral("remove:"),
        QStringLiteral("moveToDeletedItems:"),   QStringLiteral("openSelectionInTab:"),
        QStringLiteral("openSelectionInApplication:"), QStringLiteral("revealInFinder:"),
        QStringLiteral("zoomPreviewActualSize:"), QStringLiteral("zoomPreviewIn:"),
        QStringLiteral("zoomPreviewOut:"),       QStringLiteral("setRating:"),
        QStringLiteral("setLabel:"),             QStringLiteral("copyItemLink:"),
        QStringLiteral("addItemsToGroup:"),      QStringLiteral("moveItemsToFolder:"),
        QStringLiteral("addToFavorites:"),       QStringLiteral("viewEncryptedItem:"),
        QStringLiteral("hideEncryptedItem:"),    QStringLiteral("encryptItems:"),
        QStringLiteral("decryptItems:"),         QStringLiteral("copyItemsToLibraryFolder:"),
        QStringLiteral("setNameToSelectedText:"), QStringLiteral("printDocument:"),
        QStringLiteral("openWithApplicationURL:"), QStringLiteral("openWithOtherApplication:"),
    };
    return actions.contains(action);
}

// Maps an action name to its query. The represented object matters only for addItemsToGroup: and
// moveItemsToFolder:, whose answer depends on the entry's target; if it is missing or of another
// class the query gets null and refuses. An action that is not listed gives true, so callers
// should ask isItemCommand first if they need to tell the two apart.
bool CVLibraryItemsController::validateItemCommand(const QString& action, const QVariant& representedObject) const
{
    if (action == QLatin1String("renameItem:"))
        return groupTabActive() && !targetItems().isEmpty();
    if (action == QLatin1String("remove:"))
        return canRemove();
    if (action == QLatin1String("moveToDeletedItems:"))
        return canMoveToDeletedItems();
    if (action == QLatin1String("openSelectionInTab:"))
        return canOpenSelectionInTab();
    if (action == QLatin1String("openSelectionInApplication:"))
        return canOpenSelectionInApplication();
    if (action == QLatin1String("revealInFinder:"))
        return canRevealInFinder();
    if (action == QLatin1String("zoomPreviewActualSize:"))
        return canZoomPreviewActualSize();
    if (action == QLatin1String("zoomPreviewIn:"))
        return canZoomPreviewIn();
    if (action == QLatin1String("zoomPreviewOut:"))
        return canZoomPreviewOut();
    if (action == QLatin1String("setRating:"))
        return canSetRating();
    if (action == QLatin1String("setLabel:"))
        return canSetLabel();
    if (action == QLatin1String("copyItemLink:"))
        return canCopyItemLink();
    if (action == QLatin1String("addItemsToGroup:"))
        return canAddItemsToGroup(representedObjectOf<CVGroup>(representedObject));
    if (action == QLatin1String("moveItemsToFolder:"))
        return canMoveItemsToFolder(representedObjectOf<CVGroup>(representedObject));
    if (action == QLatin1String("addToFavorites:"))
        return canAddToFavorites();
    if (action == QLatin1String("viewEncryptedItem:"))
        return canViewEncryptedItem();
    if (action == QLatin1String("hideEncryptedItem:"))
        return canHideEncryptedItem();
    if (action == QLatin1String("encryptItems:"))
        return canEncryptItems();
    if (action == QLatin1String("decryptItems:"))
        return canDecryptItems();
    if (action == QLatin1String("copyItemsToLibraryFolder:"))
        return canCopyItemsToLibraryFolder();
    if (action == QLatin1String("setNameToSelectedText:"))
        return canSetNameToSelectedText();
    if (action == QLatin1String("printDocument:"))
        return canPrintDocument();
    if (action == QLatin1String("openWithApplicationURL:") || action == QLatin1String("openWithOtherApplication:"))
        return canOpenWithApplication();
    return true;
}

// The entries whose target is this controller (the filled menus, the context menu's own entries).
bool CVLibraryItemsController::validateMenuItem(platform::MenuItem* item)
{
    const QString action = item->action();
    CVItemsArrayController* controller = activeItemsController();
    // These three handlers go to the list controller whichever tab is in front, so the list's
    // selection decides here, without the group tab condition that validateItemCommand adds.
    if (action == QLatin1String("renameItem:") || action == QLatin1String("remove:") || action == QLatin1String("moveToDeletedItems:"))
        return controller && !controller->selectedItems().isEmpty();
    if (action == QLatin1String("revealInFinder:"))
        return controller && controller->selectedItemsExist();
    // For these the answer is the same as for the library window. The represented object is passed
    // on so that each group or folder entry of a filled menu is judged by its own target. Actions
    // not named in this method, printDocument: among them, stay enabled.
    if (action == QLatin1String("openSelectionInApplication:") || action == QLatin1String("openSelectionInTab:") ||
        action == QLatin1String("setRating:") || action == QLatin1String("setLabel:") || action == QLatin1String("encryptItems:") ||
        action == QLatin1String("decryptItems:") || action == QLatin1String("addItemsToGroup:") ||
        action == QLatin1String("moveItemsToFolder:") || action == QLatin1String("setNameToSelectedText:") ||
        action == QLatin1String("copyItemLink:") || action == QLatin1String("openWithApplicationURL:") ||
        action == QLatin1String("openWithOtherApplication:") || action == QLatin1String("copyItemsToLibraryFolder:"))
        return validateItemCommand(action, item->representedObject());
    return true;
}

// -- Commands handed to the list

void CVLibraryItemsController::renameItem(QObject* sender)
{
    if (CVItemsArrayController* controller = activeItemsController())
        controller->renameItem(sender);
}

void CVLibraryItemsController::remove(QObject* sender)
{
    if (CVItemsArrayController* controller = activeItemsController())
        controller->remove(sender);
}

void CVLibraryItemsController::moveToDeletedItems(QObject* sender)
{
    if (CVItemsArrayController* controller = activeItemsController())
        controller->moveToDeletedItems(sender);
}

void CVLibraryItemsController::openSelectionInTab(QObject* sender)
{
    if (CVItemsArrayController* controller = activeItemsController())
        controller->openSelectionInTab(sender);
}

void CVLibraryItemsController::openSelectionInApplication(QObject* sender)
{
    // The list controller opens its own selection. The code after the return handles the item tab
    // alone and repeats the query's conditions, since the command can be called without
    // validation.
    if (groupTabActive()) {
        if (CVItemsArrayController* controller = activeItemsController())
            controller->openSelectionInApplication(sender);
        return;
    }
    CVItem* item = itemInActiveTab();
    // A note has no other application; an encrypted item opens only while it is shown decrypted.
    if (!item || item->itemType() == CVNoteItemType || (item->isEncrypted() && !m_itemEncryption->isBeingViewed(item)))
        return;
    platform::Error error;
    // The file's existence is not checked beforehand; if it cannot be opened, the error is shown
    // to the user.
    if (!platform::Workspace::openFile(item->absoluteFilename(), QString(), &error))
        platform::Application::sharedApplication().presentError(error);
}

void CVLibraryItemsController::revealInFinder(QObject* sender)
{
    if (groupTabActive()) {
        if (CVItemsArrayController* controller = activeItemsController())
            controller->revealInFinder(sender);
        return;
    }
    if (CVItem* item = itemInActiveTab()) {
        // The file is selected inside its parent directory, so both paths are derived from the
        // item's absolute filename.
        const QString path = item->absoluteFilename();
        platform::Workspace::selectFile(path, QFileInfo(path).absolutePath());
    }
}

void CVLibraryItemsController::zoomPreviewActualSize(QObject*)
{
    if (CVPlugInEditor* editor = targetEditor())
        editor->zoomPreviewActualSize();
}

void CVLibraryItemsController::zoomPreviewIn(QObject*)
{
    if (CVPlugInEditor* editor = targetEditor())
        editor->zoomPreviewIn();
}

void CVLibraryItemsController::zoomPreviewOut(QObject*)
{
    if (CVPlugInEditor* editor = targetEditor())
        editor->zoomPreviewOut();
}

// -- Ratings, labels, groups and folders

void CVLibraryItemsController::setRating(QObject* sender)
{
    // The rating is the sender's tag, read once for all targets: a menu entry with tag 3 gives
    // each item 3.0, and a sender without a tag gives 0.
    const double rating = senderTag(sender);
    for (CVItem* item : targetItems())
        item->setRating(rating);
}

void CVLibraryItemsController::setLabel(QObject* sender)
{
    // A null label is passed on to the items as well, unlike in addItemsToGroup, where a null
    // group ends the command.
    CVLabel* label = representedObjectOf<CVLabel>(senderRepresentedObject(sender));
    for (CVItem* item : targetItems())
        item->setLabel(label);
}

void CVLibraryItemsController::copyItemLink(QObject*)
{
    if (CVItem* item = singleItem())
        CVItemPasteboard::writeLinkToPasteboard(item, platform::Pasteboard::generalPasteboard());
}

void CVLibraryItemsController::addItemsToGroup(QObject* sender)
{
    CVGroup* group = representedObjectOf<CVGroup>(senderRepresentedObject(sender));
    const QList<CVItem*> items = targetItems();
    if (group && !items.isEmpty())
        group->addItems(items);
}

void CVLibraryItemsController::moveItemsToFolder(QObject* sender)
{
    // The cast goes straight to CVFolder, so an entry that carries a plain group does nothing.
    auto* folder = representedObjectOf<CVFolder>(senderRepresentedObject(sender));
    if (!folder)
        return;
    // One pass over the context's changes for all of them: the folders and groups take the move in once.
    CVItem::moveItemsToFolder(targetItems(), folder, [folder](CVItem* item) { return item->folder() != folder; }, true);
}

void CVLibraryItemsController::addToFavorites(QObject*)
{
    // Nothing to add to until the shelf keeps favorites (canAddToFavorites).
}

// -- Encryption

void CVLibraryItemsController::viewEncryptedItem(QObject*)
{
    // Viewing starts from the editor, not from the item: only an editor that the encryption
    // recognises as that of an encrypted item is handed on. In the group tab without a preview
    // there is no editor and nothing happens.
    CVPlugInEditor* editor = targetEditor();
    if (editor && m_itemEncryption->isEncryptedItemEditor(editor))
        m_itemEncryption->viewItem(editor);
}

void CVLibraryItemsController::hideEncryptedItem(QObject*)
{
    if (CVItem* item = singleItem())
        hideViewedItem(item);
}

void CVLibraryItemsController::encryptItems(QObject*)
{
    const QList<CVItem*> items = targetItems();
    // The count picks the wording of the password panel: one item is named, several are not. The
    // emptiness test keeps first() from being called on an empty list.
    const bool several = items.size() > 1;
    const int requestType = several ? EncryptItems : EncryptOneItem;
    const QString name = several || items.isEmpty() ? QString() : items.first()->name();

    // A password kept for this library is used as it is; otherwise the user is warned once, then asked.
    std::optional<QString> password = m_itemEncryption->storedPassword();
    // An empty stored password counts as none. The warning comes before the panel, and its key is
    // set only after Continue, so a user who cancels sees it again next time. Cancelling either
    // the warning or the panel ends the command before any file is touched.
    if (!password || password->isEmpty()) {
        platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
        if (!defaults.boolForKey(CVEncryptionWarningDisplayedKey)) {
            platform::Alert warning;
            warning.setAlertStyle(platform::Alert::Style::Critical);
            warning.setMessageText(localizedString("Encryption Warning"));
            warning.setInformativeText(platform::formatString(
                QStringLiteral("%@\n\n%@"),
                localizedString("Corvale will encrypt the files using a strong encryption technique that requires the original password to view the file."),
                localizedString("If you forget the password used, there will be no way to view or decrypt the files.")));
            warning.addButtonWithTitle(localizedString("Continue"));
            warning.addButtonWithTitle(localizedString("Cancel"));
            if (warning.runModal() != platform::Alert::FirstButtonReturn)
                return;
            defaults.setBool(true, CVEncryptionWarningDisplayedKey);
        }
        password = m_itemEncryption->runPasswordPanel(requestType, name);
        if (!password)
            return;
    }

    for (CVItem* item : items) {
        // If the preview shows this item, its content is saved before the file is encrypted, for
        // the same reason as the tab's editor below.
        if (m_previewView && m_previewView->item() == item)
            m_previewView->saveItem();
        // What is typed in the item's tab goes into the file before it is encrypted, or the item stays.
        if (CVItemEditController* editor = editControllerForItem(item))
            if (!editor->commitEditing() || !editor->saveItem())
                continue;
        platform::Error error;
        // The order of the two tests matters: the alert appears only if encryption fails, and the
        // loop ends only if the user then chooses to stop. Items already encrypted stay so.
        if (!m_itemEncryption->encryptFileWithPassword(item, *password, &error) &&
            !continueAfterFailure(QStringLiteral("Unable to encrypt \"%@\"."), item, error, several))
            return;
    }
}

void CVLibraryItemsController::decryptItems(QObject*)
{
    const QList<CVItem*> items = targetItems();
    const bool several = items.size() > 1;
    // Unlike encryptItems this does not look for a stored password: the user is asked each time,
    // once for all the items. No answer from the panel leaves the files as they are.
    const std::optional<QString> password =
        m_itemEncryption->runPasswordPanel(several ? DecryptItems : DecryptOneItem, several || items.isEmpty() ? QString() : items.first()->name());
    if (!password)
        return;
    for (CVItem* item : items) {
        // A viewed item is encrypted again first; one that cannot be has had its own alert.
        if (m_itemEncryption->isBeingViewed(item) && !hideViewedItem(item))
            continue;
        platform::Error error;
        if (!m_itemEncryption->decryptFileWithPassword(item, *password, &error) &&
            !continueAfterFailure(QStringLiteral("Unable to decrypt \"%@\"."), item, error, several))
            return;
    }
}

// -- Linked files, names, links

void CVLibraryItemsController::copyItemsToLibraryFolder(QObject*)
{
    const QList<CVItem*> items = targetItems();
    if (items.isEmpty())
        return;
    CVItemsArrayController* controller = activeItemsController();
    // The panel takes over from here, including the confirmation. It is given the list's library
    // window, or null if there is no list controller.
    CVCopyLinkedFilesPanel::sharedPanel().confirmCopyingItems(items, controller ? controller->libraryWindow() : nullptr);
}

void CVLibraryItemsController::setNameToSelectedText(QObject*)
{
    CVItem* item = singleItem();
    CVPlugInEditor* editor = targetEditor();
    if (!item || !editor)
        return;
    QString filename = CVExtensions::generateFilename(editor->selectedText());
    if (filename.isEmpty())
        return;
    const QString current = item->filename();
    const QString extension = HSExtensions::pathExtension(current);
    // The current extension is added before the names are compared and made unique, so that both
    // steps work on the full file name. If the text yields "Report" and the file is "scan.pdf",
    // the candidate is "Report.pdf".
    if (!extension.isEmpty())
        filename += QLatin1Char('.') + extension;
    // An unchanged name has to stop here: the item's own file would otherwise count as a clash in
    // the next step and the item would get a different name for no reason.
    if (HSExtensions::fileNamesEqual(filename, current))
        return;
    // The rename happens beside the item's file in the library (a linked item's link record).
    QString unique = HSExtensions::makeFilenameUniqueInDirectory(filename, item->libraryDirectory());
    // With a hidden extension the item is named without it, "Report" rather than "Report.pdf". The
    // extension must be non-empty, or a name such as "v1.2" from a file without one would lose its
    // ".2".
    if (!extension.isEmpty() && item->extensionHidden())
        unique = HSExtensions::stringByDeletingPathExtension(unique);
    item->setName(unique);
}

// -- Printing

void CVLibraryItemsController::printDocument(QObject*)
{
    if (!groupTabActive()) {
        if (CVPlugInEditor* editor = editorOfActiveTab())
            editor->printShowingPrintPanel(true, {});
        return;
    }
    const QList<CVItem*> items = targetItems();
    CVPlugInEditor* editor = m_previewView ? m_previewView->currentEditor() : nullptr;
    // Only a single item can print through the preview, since the preview has one current editor.
    // Several items, or one the plug-in cannot print, go on to their applications.
    if (items.size() == 1 && editor && editor->plugIn() && editor->plugIn()->canPrint()) {
        editor->printShowingPrintPanel(true, {});
        return;
    }
    // The desktop cannot ask an application to print a file it opens: the files open in their
    // applications, which print them from there.
    QStringList paths;
    // All paths are gathered before the first file is opened, so the opening loop no longer
    // touches the items. A file that fails to open shows its error and the rest still follow.
    for (CVItem* item : items)
        paths << item->absoluteFilename();
    for (const QString& path : paths) {
        platform::Error error;
        if (!platform::Workspace::openFile(path, QString(), &error))
            platform::Application::sharedApplication().presentError(error);
    }
}

// Prints through the item's own tab, opening one if needed, and reports the outcome to done, which
// may be empty. Early exits report false, so a caller waiting for the answer is not left hanging.
void CVLibraryItemsController::printItem(CVItem* item, bool showingPrintPanel, std::function<void(bool printed)> done)
{
    if (!item || !tabView()) {
        if (done)
            done(false);
        return;
    }
    const QString identifier = item->objectID().URIRepresentationString();
    // This has to be settled before the tab is shown, because afterwards the tab exists in either
    // case. It decides whether the tab is closed at the end: one the user already had open is only
    // brought to the front and stays.
    const bool openedForPrinting = !m_tabView->tabItemWithIdentifier(identifier);
    if (openedForPrinting)
        showTabForItem(item, true);
    else
        m_tabView->setActiveTab(m_tabView->tabItemWithIdentifier(identifier));
    // The editor is looked up only now, after the tab is in place, because a newly opened item may
    // have had none before.
    CVItemEditController* editor = editControllerForItem(item);
    QPointer<CVLibraryItemsController> self(this);
    // Printing may finish later, so the closure holds the identifier instead of the item and a
    // QPointer that turns null if the controller is destroyed. The tab is looked up again because
    // it may have been closed meanwhile. The caller's done runs in any of these cases.
    auto finished = [self, identifier, openedForPrinting, done](bool printed) {
        if (self && openedForPrinting && self->m_tabView && self->m_tabView->tabItemWithIdentifier(identifier))
            self->m_tabView->removeTabWithIdentifier(identifier);
        if (done)
            done(printed);
    };
    CVPlugInEditor* pluginEditor = editor ? editor->pluginEditor() : nullptr;
    if (!pluginEditor || !pluginEditor->plugIn() || !pluginEditor->plugIn()->canPrint()) {
        // The same closure ends a failed attempt, so a tab opened just for printing does not stay
        // behind.
        finished(false);
        return;
    }
    editor->printShowingPrintPanel(showingPrintPanel, finished);
}

// -- Services

QObject* CVLibraryItemsController::validRequestorForSendType(const QString& sendType, const QString& returnType)
{
    // The controller offers itself only for services that take text and give nothing back: a
    // return type means the service would replace the selection, which items cannot take. Null
    // lets the search for a requestor go on elsewhere.
    const bool textType = sendType == platform::PasteboardType::Rtf || sendType == platform::PasteboardType::String;
    if (returnType.isEmpty() && textType && (!groupTabActive() || !targetItems().isEmpty()))
        return this;
    return nullptr;
}

bool CVLibraryItemsController::writeSelectionToPasteboard(platform::Pasteboard& pasteboard, const QStringList& types)
{
    const QList<CVItem*> items = targetItems();
    if (items.isEmpty())
        return false;
    // The types are declared before any data is set, with no owner, as the data is written right
    // below and nothing has to be supplied later.
    pasteboard.declareTypes(types, nullptr);
    if (types.contains(platform::PasteboardType::Rtf)) {
        platform::AttributedString text;
        for (qsizetype index = 0; index < items.size(); ++index) {
            if (index > 0)
                text.append(QStringLiteral("\n"), {});
            // The rich text shows the names, each linked to its item, while the plain text below
            // holds the link addresses, as it cannot hide them behind a name. For two items A and
            // B the first is A, a line break and B; the second is two addresses on two lines.
            // Neither ends with a line break.
            text.append(items[index]->name(), {{platform::LinkAttributeName, CVItemPasteboard::linkURL(items[index])}});
        }
        pasteboard.setData(platform::RtfWriter::write(text), platform::PasteboardType::Rtf);
    }
    if (types.contains(platform::PasteboardType::String)) {
        QStringList links;
        for (CVItem* item : items)
            links << CVItemPasteboard::linkURL(item).toString();
        pasteboard.setString(links.join(QLatin1Char('\n')), platform::PasteboardType::String);
    }
    return true;
}
