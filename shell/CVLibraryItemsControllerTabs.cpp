// The items pane's item tabs: opening, finding, activating, saving, reverting and closing them, the
// close-all run that the program waits for before it quits or switches libraries, and the viewed
// encrypted items that are encrypted again when the preview or a tab lets go of them.

#include "shell/CVLibraryItemsController.h"

#include "content/CVPlugInEditor.h"
#include "items/CVInfoController.h"
#include "items/CVItemEditController.h"
#include "items/CVItemEditManager.h"
#include "items/CVListArrayController.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryManager.h"
#include "model/CVNote.h"
#include "platform/binding/BindingOptions.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/core/Error.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/window/Window.h"
#include "shell/CVStandInLog.h"
#include "util/ui/CVTabItem.h"

#include <memory>
#include <utility>

using platform::Alert;
using platform::NotificationCenter;
using platform::localizedString;

namespace {

// Not owned here: the pointer is stored as given, so the installed object has to outlive its use
// or be replaced by setViewedItemEncryption first. While it is null, viewedItemEncryption() falls
// back to a default object.
CVLibraryItemsController::ViewedItemEncryption* installedEncryption = nullptr;

// These names are used twice, to bind in showTabForItem and to unbind in removeTabBindings. A
// binding added in one place has to be added in the other, or it outlives the tab's removal.
const QString TitleBinding = QStringLiteral("title");
const QString IsEditedBinding = QStringLiteral("isEdited");
const QString IsLockedBinding = QStringLiteral("isLocked");
const QString DrawActiveTabBorderBinding = QStringLiteral("drawActiveTabBorder");

// A null item and an item with an empty name both give the localized "Untitled", so a tab always
// has something to click on.
QString tabTitle(const CVItem* item)
{
    const QString name = item ? item->name() : QString();
    return name.isEmpty() ? localizedString(QStringLiteral("Untitled")) : name;
}

// Read from the defaults at each call, so a changed setting takes effect at the next close without
// a restart.
bool saveTabbedItemsAutomatically()
{
    return platform::UserDefaults::standardUserDefaults().boolForKey(CVLibraryItemsController::SaveTabbedItemsAutomaticallyKey);
}

// An alert as a sheet on the window (run modally when there is none); done gets the button's code.
void beginAlert(platform::Window* window, const QString& message, const QString& informative, const QStringList& buttons,
                std::function<void(qint64)> done)
{
    auto alert = std::make_shared<Alert>();
    alert->setMessageText(message);
    alert->setInformativeText(informative);
    // The order of the titles decides the codes that done receives: the first title answers
    // FirstButtonReturn, the third ThirdButtonReturn. With "Save", "Cancel", "Don't Save", the
    // code for "Don't Save" is therefore ThirdButtonReturn, and reordering a caller's list changes
    // what its handler does.
    for (const QString& title : buttons)
        alert->addButtonWithTitle(title);
    // The handler keeps the alert until it has answered.
    alert->beginSheetModalForWindow(window, [alert, done = std::move(done)](Alert*, qint64 code, const QVariant&) { done(code); });
}

// Blocks until the user has answered, unlike beginAlert, so callers can go on to post
// notifications or return knowing that the message has been read.
void runAlert(const QString& message, const QString& informative)
{
    Alert alert;
    alert.setMessageText(message);
    alert.setInformativeText(informative);
    alert.addButtonWithTitle(localizedString(QStringLiteral("OK")));
    alert.runModal();
}

} // namespace

// Passing null brings back the default object.
void CVLibraryItemsController::setViewedItemEncryption(ViewedItemEncryption* encryption) { installedEncryption = encryption; }

CVLibraryItemsController::ViewedItemEncryption& CVLibraryItemsController::viewedItemEncryption()
{
    // Built at the first call and kept for the rest of the run. Callers get a reference and need
    // no null check.
    static ViewedItemEncryption nothingEncrypted;
    return installedEncryption ? *installedEncryption : nothingEncrypted;
}

// -- Finding tabs

platform::Window* CVLibraryItemsController::libraryWindow() const
{
    return m_tabView ? qobject_cast<platform::Window*>(m_tabView->window()) : nullptr;
}

bool CVLibraryItemsController::sheetAttachedToWindow() const
{
    platform::Window* window = libraryWindow();
    return window && window->attachedSheet();
}

// The string form of the item's object ID is the tab's identifier and also the key in
// m_tabEditControllers. A null item or a missing tab view gives null, which lets callers pass the
// result of a failed cast straight in.
CVTabItem* CVLibraryItemsController::tabForItem(CVItem* item) const
{
    return item && m_tabView ? m_tabView->tabItemWithIdentifier(item->objectID().URIRepresentationString()) : nullptr;
}

CVItemEditController* CVLibraryItemsController::editControllerForTab(const CVTabItem* tab) const
{
    // An identifier without an entry gives null. That is the case for the group tab, as
    // showTabForItem is where entries are made and it uses item identifiers.
    return tab ? m_tabEditControllers.value(tab->identifier()) : nullptr;
}

bool CVLibraryItemsController::hasTabForItem(CVItem* item) const { return tabForItem(item) != nullptr; }

CVItemEditController* CVLibraryItemsController::editControllerForItem(CVItem* item) const
{
    return editControllerForTab(tabForItem(item));
}

// Also true when there is no tab view or no active tab. Callers rely on this: once it has returned
// false, m_tabView and m_tabView->activeTab() may be used without a further check.
bool CVLibraryItemsController::groupTabActive() const
{
    return !m_tabView || !m_tabView->activeTab() || m_tabView->activeTab()->identifier() == CVGroupTabIdentifier;
}

CVItem* CVLibraryItemsController::itemInActiveTab() const
{
    if (groupTabActive())
        return nullptr;
    // The tab holds no item pointer, so the item is looked up again from the identifier.
    return CVItem::itemWithURIRepresentationString(m_tabView->activeTab()->identifier());
}

CVPlugInEditor* CVLibraryItemsController::editorOfActiveTab() const
{
    if (groupTabActive())
        return nullptr;
    CVItemEditController* editor = editControllerForTab(m_tabView->activeTab());
    return editor ? editor->pluginEditor() : nullptr;
}

// -- Opening and switching

void CVLibraryItemsController::showGroupTab(QObject*) { showGroupTab(); }

void CVLibraryItemsController::showGroupTab()
{
    CVStandInLog::record(QStringLiteral("CVLibraryItemsController showGroupTab"));
    if (CVTabView* tabs = tabView())
        tabs->setActiveTab(tabs->tabItemWithIdentifier(CVGroupTabIdentifier));
}

// Opening is idempotent: an item that already has a tab keeps it, and the call then does no more
// than activate it if asked. With activate false, the tab is added behind the current one.
void CVLibraryItemsController::showTabForItem(CVItem* item, bool activate)
{
    if (!item)
        return;
    CVStandInLog::record(QStringLiteral("CVLibraryItemsController showTabForItem ") + item->name() +
                         (activate ? QStringLiteral(" activate") : QString()));
    CVTabView* tabs = tabView();
    const QString identifier = item->objectID().URIRepresentationString();
    CVTabItem* tab = tabs->tabItemWithIdentifier(identifier);
    if (!tab) {
        // Registered with the first item tab rather than at construction, since the handlers act
        // on item tabs alone.
        observeForItemTabs();
        CVItemEditController* editor = CVItemEditManager::sharedManager().editorForItem(item, true);
        editor->setWindow(libraryWindow());
        // A tab opened on the previewed item starts as the preview shows it.
        if (m_previewView && m_previewView->item() == item && m_previewView->currentEditor())
            editor->setDisplayAttributes(m_previewView->currentEditor()->displayAttributes());
        // Entered before addTab, so that a delegate call made while the tab is being added or
        // activated can already find the editor through editControllerForTab.
        m_tabEditControllers.insert(identifier, editor);
        tab = tabs->addTab(tabTitle(item), identifier, editor->editView(), true, item->isEncrypted());
        platform::bind(tab, TitleBinding, item, QStringLiteral("name"));
        // The binding replaces the title given to addTab with the item's bare name. For an unnamed
        // item that is empty, so the "Untitled" text is put back here; itemNameDidChange does the
        // same after a later rename.
        if (tab->title().isEmpty())
            tab->setTitle(tabTitle(item));
        platform::bind(tab, IsEditedBinding, editor, CVItemEditController::IsItemEditedKey);
        platform::bind(tab, IsLockedBinding, item, QStringLiteral("isEncrypted"));
        // The value is negated: a tab whose editor has a toolbar draws no border, and one without
        // a toolbar does.
        platform::bind(tab, DrawActiveTabBorderBinding, editor, CVItemEditController::HasToolbarKey,
                       {{platform::BindingOption::ValueTransformerName, QStringLiteral("NSNegateBoolean")}});
        tab->setIsCloseable(true);
    }
    if (activate)
        tabs->setActiveTab(tab);
}

void CVLibraryItemsController::showTabsForItems(const QList<CVItem*>& items)
{
    QStringList names;
    for (CVItem* item : items)
        names.append(item ? item->name() : QString());
    CVStandInLog::record(QStringLiteral("CVLibraryItemsController showTabsForItems ") + names.join(QLatin1Char(',')));
    // The tabs are added without activating them and the last one is activated at the end, so
    // opening five items starts the display of one editor and not of five in turn.
    for (CVItem* item : items)
        showTabForItem(item, false);
    // If the last entry is null, no tab is found for it and the active tab stays as it was.
    if (!items.isEmpty())
        if (CVTabItem* last = tabForItem(items.last()))
            m_tabView->setActiveTab(last);
}

void CVLibraryItemsController::selectNextTab(QObject* sender)
{
    if (m_tabView)
        m_tabView->selectNextTab(sender);
}

void CVLibraryItemsController::selectPreviousTab(QObject* sender)
{
    if (m_tabView)
        m_tabView->selectPreviousTab(sender);
}

bool CVLibraryItemsController::canSelectNextTab() const { return m_tabView && m_tabView->canSelectNextTab(); }

bool CVLibraryItemsController::canSelectPreviousTab() const { return m_tabView && m_tabView->canSelectPreviousTab(); }

// -- Observations

void CVLibraryItemsController::observeForItemTabs()
{
    // exchange returns the previous value while setting the flag, so the first call registers and
    // later ones return here. Without it, each new tab would add another set of observers.
    if (std::exchange(m_observingForItemTabs, true))
        return;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The sender filter is null, so renames of items without a tab arrive too; tabForItem sorts
    // those out.
    center.addObserver(this, CVItem::CVItemNameDidChangeNotification, nullptr, [this](const platform::Notification& notification) {
        itemNameDidChange(dynamic_cast<CVItem*>(notification.object));
    });
    center.addObserver(this, platform::ManagedObjectContext::ObjectsDidChangeNotification, nullptr,
                       [this](const platform::Notification& notification) {
                           // Deletions made in the library's own context; the others reach it by merging.
                           if (notification.object && notification.object == CVLibraryManager::sharedManager().managedObjectContext())
                               managedObjectsDidChange(notification.userInfo.value(platform::ManagedObjectContext::DeletedObjectsKey).toList());
                       });
    center.addObserver(this, platform::Window::DidBecomeKeyNotification, nullptr, [this](const platform::Notification& notification) {
        if (notification.object && notification.object == libraryWindow())
            libraryWindowDidBecomeKey();
    });
}

void CVLibraryItemsController::itemNameDidChange(CVItem* item)
{
    if (CVTabItem* tab = tabForItem(item))
        tab->setTitle(tabTitle(item));
}

void CVLibraryItemsController::managedObjectsDidChange(const QVariantList& deleted)
{
    // Handles deletions made anywhere in the program. Objects that are not items cast to null,
    // find no tab and are skipped. The tab is removed directly, without the question about unsaved
    // changes, because the item they belong to is gone.
    for (const QVariant& value : deleted) {
        auto* item = dynamic_cast<CVItem*>(platform::toObject(value));
        CVTabItem* tab = tabForItem(item);
        if (!tab)
            continue;
        // The removal lets the tab's edit controller go.
        m_tabView->removeTabWithIdentifier(tab->identifier());
    }
}

void CVLibraryItemsController::libraryWindowDidBecomeKey()
{
    // The group tab needs nothing here; for an item tab the editor's display is started again when
    // the window comes to the front.
    if (groupTabActive())
        return;
    if (CVItemEditController* editor = editControllerForTab(m_tabView->activeTab()))
        editor->beginDisplay();
}

// -- The tab view's delegate

void CVLibraryItemsController::tabViewWillAddTab(CVTabView* view)
{
    // Asked before the new tab is counted: a count of 1 means the group tab stands alone and the
    // first item tab is about to join it. tabViewDidRemoveTab hides the control again when the
    // count drops back below 2.
    if (view->numberOfTabs() == 1)
        view->showTabControl();
}

// Counterpart of tabViewDidActivateTab: whichever view began displaying there, the preview or an
// item's editor, ends it here.
void CVLibraryItemsController::tabViewWillDeactivateTab(CVTabView*, CVTabItem* tab)
{
    if (tab->identifier() == CVGroupTabIdentifier) {
        if (m_previewView)
            m_previewView->endDisplay();
    } else if (CVItemEditController* editor = editControllerForTab(tab)) {
        editor->endDisplay();
    }
}

void CVLibraryItemsController::tabViewDidActivateTab(CVTabView*, CVTabItem* tab)
{
    if (tab->identifier() == CVGroupTabIdentifier) {
        if (m_previewView)
            m_previewView->beginDisplay();
        return;
    }
    CVItemEditController* editor = editControllerForTab(tab);
    if (!editor)
        return;
    // The focus is set before the display begins. An editor without an initial responder leaves
    // the focus where it is.
    if (platform::Window* window = libraryWindow())
        if (QWidget* responder = editor->initialFirstResponder())
            window->makeFirstResponder(responder);
    editor->beginDisplay();
}

// Decides for one tab. CloseNow and CloseCancel settle it at once; CloseLater means that a sheet
// is open and the answer follows through replyToClose. Each refusal also posts the cancel
// notification, so that a close-all run waiting for the tabs learns that it has stopped.
int CVLibraryItemsController::tabViewShouldCloseTab(CVTabView*, CVTabItem* tab)
{
    CVItemEditController* editor = editControllerForTab(tab);
    if (!editor)
        return CloseNow;
    // Pending input is committed before isEdited is read, because committing can itself turn an
    // unedited tab into an edited one. Read the other way round, text still in a field could be
    // lost without a question.
    if (!editor->commitEditing()) {
        postDidCancelCloseAllTabs();
        return CloseCancel;
    }
    if (!tab->isEdited())
        return CloseNow;
    CVItem* item = editor->item();
    if (saveTabbedItemsAutomatically()) {
        // Display ends before the save here, the same order as for "Save" in closeTabAlertDidEnd.
        editor->endDisplay();
        if (!editor->saveItem()) {
            // The tab stays, with its edits, and the user hears why.
            refuseClose(item, localizedString(QStringLiteral("The tab stays open so that your changes are not lost.")));
            return CloseCancel;
        }
        return CloseNow;
    }
    // The identifier is captured and not the tab, and the controller through a QPointer, since
    // either can go while the sheet is open. The tab is looked up afresh once the answer comes.
    const QString identifier = tab->identifier();
    QPointer<CVLibraryItemsController> self(this);
    beginAlert(libraryWindow(),
               platform::formatString(localizedString(QStringLiteral("Do you want to save the changes to \"%@\" before closing?")),
                                      item ? item->name() : QString()),
               localizedString(QStringLiteral("Your changes will be lost if you don't save them.")),
               {localizedString(QStringLiteral("Save")), localizedString(QStringLiteral("Cancel")),
                localizedString(QStringLiteral("Don't Save"))},
               [self, identifier](qint64 code) {
                   if (self)
                       self->closeTabAlertDidEnd(code, identifier);
               });
    return CloseLater;
}

// Second half of a close answered with CloseLater. Each path that has a tab view calls
// replyToClose exactly once; leaving it out would keep the tab view waiting for an answer.
void CVLibraryItemsController::closeTabAlertDidEnd(qint64 returnCode, const QString& identifier)
{
    CVTabItem* tab = m_tabView ? m_tabView->tabItemWithIdentifier(identifier) : nullptr;
    CVItemEditController* editor = editControllerForTab(tab);
    if (!tab || !editor) {
        // The tab went while the question was open; a close-all waiting for it goes on.
        if (m_tabView)
            m_tabView->replyToClose(CloseNow, identifier);
        return;
    }
    if (returnCode == Alert::FirstButtonReturn) {
        // Input may still be uncommitted when the sheet is answered, so it is committed again. A
        // failed commit skips the save and counts as not saved.
        bool saved = editor->commitEditing();
        if (saved) {
            editor->endDisplay();
            saved = editor->saveItem();
        }
        if (!saved) {
            // The tab view gets its answer before refuseClose runs its modal alert, so the close
            // is already settled while the message is on screen.
            m_tabView->replyToClose(CloseCancel, identifier);
            refuseClose(editor->item(), localizedString(QStringLiteral("The tab stays open so that your changes are not lost.")));
            return;
        }
        m_tabView->replyToClose(CloseNow, identifier);
    } else if (returnCode == Alert::ThirdButtonReturn) {
        // The edits are given up before the reply, so that the removal that follows finds nothing
        // left to save.
        editor->closeWithoutSave();
        m_tabView->replyToClose(CloseNow, identifier);
    } else {
        // "Cancel", or a question that could not be shown: the tab and its edits stay.
        m_tabView->replyToClose(CloseCancel, identifier);
        postDidCancelCloseAllTabs();
    }
}

// The cancel notification comes after the alert has been dismissed, so whoever is waiting reacts
// once the user has read the reason.
void CVLibraryItemsController::refuseClose(CVItem* item, const QString& reason)
{
    runAlert(platform::formatString(localizedString(QStringLiteral("The changes to \"%@\" could not be saved.")),
                                    item ? item->name() : QString()),
             reason);
    postDidCancelCloseAllTabs();
}

// The common end of each item tab, whether closed by the user, discarded in a close-all or removed
// because its item was deleted. The order matters: hide the viewed file, unbind, release the
// editor, then delete an empty note, because the earlier steps still use the item.
void CVLibraryItemsController::tabViewDidRemoveTab(CVTabView* view, CVTabItem* tab)
{
    // The tab is already out of the count here. Fewer than 2 means that at most the group tab is
    // left, so closing the last of three item tabs gives 1 and reports the run as finished.
    const bool lastItemTab = view->numberOfTabs() < 2;
    if (tab->identifier() != CVGroupTabIdentifier) {
        // take removes the entry as well, so later lookups for this identifier give null. Without
        // an editor, the item is found from the identifier instead.
        CVItemEditController* editor = m_tabEditControllers.take(tab->identifier());
        CVItem* item = editor ? editor->item() : CVItem::itemWithURIRepresentationString(tab->identifier());
        const bool previewed = m_previewView && item && m_previewView->item() == item;
        // A viewed item is encrypted again once no tab shows it, unless the preview still does.
        if (item && !previewed) {
            platform::Error error;
            if (!viewedItemEncryption().hideViewedFile(item, &error))
                CVLibraryManager::sharedManager().presentError(error);
        }
        removeTabBindings(tab);
        if (editor)
            CVItemEditManager::sharedManager().removeEditor(editor);
        // A new note the user left empty goes with its tab.
        auto* note = dynamic_cast<CVNote*>(item);
        if (note && note->itemType() == CVNoteItemType && !previewed && note->isEmptyAndUnchanged())
            if (CVLibrary* library = CVLibraryManager::sharedManager().library())
                library->deleteEmptyNote(note);
    }
    // Reported last, once the tab is all gone: whoever waits for it may let the pane go.
    if (lastItemTab) {
        view->hideTabControl();
        postDidCloseAllTabs();
    }
}

void CVLibraryItemsController::removeTabBindings(CVTabItem* tab)
{
    // Undoes the four bindings made in showTabForItem while the item and the editor they observe
    // are still there; the editor is released right afterwards.
    for (const QString& name : {TitleBinding, IsEditedBinding, IsLockedBinding, DrawActiveTabBorderBinding})
        platform::unbind(tab, name);
}

// One of the two possible ends of a close-all run; postDidCancelCloseAllTabs is the other. A path
// that posted neither would leave a quit or library switch waiting.
void CVLibraryItemsController::postDidCloseAllTabs()
{
    NotificationCenter::defaultCenter().postNotificationName(CVLibraryItemsControllerDidCloseAllTabsNotification, this);
}

void CVLibraryItemsController::postDidCancelCloseAllTabs()
{
    NotificationCenter::defaultCenter().postNotificationName(CVLibraryItemsControllerDidCancelCloseAllTabsNotification, this);
}

// -- Closing

bool CVLibraryItemsController::canCloseCurrentTab() const { return !groupTabActive(); }

void CVLibraryItemsController::closeCurrentTab(QObject*)
{
    if (m_tabView && !groupTabActive())
        m_tabView->closeTabWithIdentifier(m_tabView->activeTab()->identifier());
}

// The group tab counts too, so a count of 1 means that no item tab is open.
bool CVLibraryItemsController::canCloseAllTabs() const { return m_tabView && m_tabView->numberOfTabs() > 1; }

void CVLibraryItemsController::closeAllTabs(QObject*)
{
    // Nothing to close: the answer is there at once, so that a waiting quit or switch goes on.
    if (!canCloseAllTabs()) {
        postDidCloseAllTabs();
        return;
    }
    // With automatic saving there is nothing to ask, and tabViewShouldCloseTab saves tab by tab.
    if (!saveTabbedItemsAutomatically()) {
        qint64 edited = 0;
        for (CVTabItem* tab : m_tabView->tabItems())
            if (tab->isEdited())
                ++edited;
        // A single edited tab goes straight to closeAllTabs, where its own save question is
        // enough. From two on, the user is first asked whether to review them or drop them
        // together.
        if (edited > 1) {
            QPointer<CVLibraryItemsController> self(this);
            beginAlert(libraryWindow(),
                       platform::formatString(localizedString(QStringLiteral("You have %ld tabs with unsaved changes. Do you want to review these changes before closing?")),
                                              edited),
                       localizedString(QStringLiteral("If you do not review the tabs, all your changes will be lost.")),
                       {localizedString(QStringLiteral("Review Changes...")), localizedString(QStringLiteral("Cancel")),
                        localizedString(QStringLiteral("Discard Changes"))},
                       [self](qint64 code) {
                           if (self)
                               self->closeAllTabsAlertDidEnd(code);
                       });
            return;
        }
    }
    m_tabView->closeAllTabs();
}

void CVLibraryItemsController::closeAllTabsAlertDidEnd(qint64 returnCode)
{
    if (!m_tabView)
        return;
    if (returnCode == Alert::FirstButtonReturn) {
        // "Review Changes..." starts the ordinary close, in which each edited tab puts its own
        // question through tabViewShouldCloseTab.
        m_tabView->closeAllTabs();
    } else if (returnCode == Alert::ThirdButtonReturn) {
        // The edits are dropped, but every tab still goes through its clean-up (a viewed item is
        // encrypted again, an empty new note goes); the last removal reports the tabs closed.
        int removed = 0;
        for (CVTabItem* tab : m_tabView->tabItems()) {
            if (!tab->isCloseable())
                continue;
            if (CVItemEditController* editor = editControllerForTab(tab))
                editor->closeWithoutSave();
            m_tabView->removeTabWithIdentifier(tab->identifier());
            ++removed;
        }
        // With nothing removed, no tabViewDidRemoveTab call reports the end, so it is reported
        // here.
        if (removed == 0)
            postDidCloseAllTabs();
    } else {
        postDidCancelCloseAllTabs();
    }
}

// For items that are going away: no question is asked and nothing is saved. Items without a tab
// are passed over.
void CVLibraryItemsController::closeTabWithoutSaveForItems(const QList<CVItem*>& items)
{
    for (CVItem* item : items) {
        CVTabItem* tab = tabForItem(item);
        if (!tab)
            continue;
        // The edits go with the item: the tab's removal has nothing to save.
        if (CVItemEditController* editor = editControllerForTab(tab))
            editor->closeWithoutSave();
        m_tabView->removeTabWithIdentifier(tab->identifier());
    }
}

// -- Saving and reverting

void CVLibraryItemsController::saveDocument(QObject*)
{
    if (groupTabActive()) {
        // Input pending in the info pane is committed before the previewed item is saved, so that
        // it is part of the same save.
        commitInfoEditing();
        if (m_previewView)
            m_previewView->saveItem();
    } else if (CVItemEditController* editor = editControllerForTab(m_tabView->activeTab())) {
        editor->saveDocument(this);
    }
}

void CVLibraryItemsController::saveDocumentAs(QObject* sender)
{
    if (groupTabActive()) {
        if (CVPlugInEditor* editor = m_previewView ? m_previewView->currentEditor() : nullptr)
            editor->saveDocumentAs(sender);
    } else if (CVItemEditController* editor = editControllerForTab(m_tabView->activeTab())) {
        editor->saveDocumentAs(sender);
    }
}

void CVLibraryItemsController::revertDocumentToSaved(QObject* sender)
{
    // An item tab leaves the question to its edit controller; for the preview it is asked here.
    if (!groupTabActive()) {
        if (CVItemEditController* editor = editControllerForTab(m_tabView->activeTab()))
            editor->revertDocumentToSaved(sender);
        return;
    }
    if (!m_previewView || !m_previewView->item())
        return;
    QPointer<CVLibraryItemsController> self(this);
    beginAlert(libraryWindow(),
               platform::formatString(localizedString(QStringLiteral("Do you want to revert to the most recently saved revision of the document \"%@\"?")),
                                      m_previewView->item()->name()),
               localizedString(QStringLiteral("Your current changes will be lost.")),
               {localizedString(QStringLiteral("Revert")), localizedString(QStringLiteral("Cancel"))}, [self](qint64 code) {
                   // The preview is checked again because the sheet may have been open for a
                   // while. When the revert fails, the undo history stays untouched.
                   if (!self || code != Alert::FirstButtonReturn || !self->m_previewView || !self->m_previewView->revertToSaved())
                       return;
                   if (platform::ManagedObjectContext* context = CVLibraryManager::sharedManager().managedObjectContext()) {
                       // Pending changes are processed first, so that the undo actions they
                       // register are there to be removed as well. Left in place, those actions
                       // would undo steps from before the revert.
                       context->processPendingChanges();
                       if (platform::UndoManager* undo = context->undoManager())
                           undo->removeAllActions();
                   }
               });
}

void CVLibraryItemsController::saveAllDocuments(QObject*)
{
    if (!m_tabView)
        return;
    for (CVTabItem* tab : m_tabView->tabItems()) {
        CVItemEditController* editor = editControllerForTab(tab);
        // Committing comes before isEdited is read, so input still in a field counts. A tab that
        // refuses to commit is skipped and the others are still saved.
        if (editor && editor->commitEditing() && tab->isEdited())
            editor->saveDocument(this);
    }
}

bool CVLibraryItemsController::currentTabHasUnsavedChanges() const
{
    if (groupTabActive())
        return m_previewView && m_previewView->isItemEdited();
    CVItemEditController* editor = editControllerForTab(m_tabView->activeTab());
    return editor && editor->isItemEdited();
}

// Looks at the tabs alone, as saveAllDocuments does; edits in the preview do not count.
bool CVLibraryItemsController::canSaveAllDocuments() const
{
    if (!m_tabView)
        return false;
    for (CVTabItem* tab : m_tabView->tabItems())
        if (tab->isEdited())
            return true;
    return false;
}

bool CVLibraryItemsController::canSaveDocumentAs() const
{
    if (!groupTabActive()) {
        CVItemEditController* editor = editControllerForTab(m_tabView->activeTab());
        return editor && editor->canSaveDocumentAs();
    }
    // For the preview, the first selected item decides: its file has to exist, and the preview's
    // current editor has to be able to export.
    CVItemsArrayController* shown = activeItemsController();
    const QList<CVItem*> selected = shown ? shown->selectedItems() : QList<CVItem*>();
    if (selected.isEmpty() || !selected.first()->fileExists())
        return false;
    CVPlugInEditor* editor = m_previewView ? m_previewView->currentEditor() : nullptr;
    return editor && editor->canExportFiles();
}

// -- Viewed encrypted items

bool CVLibraryItemsController::saveEditorsOfViewedItem(CVItem* item)
{
    // Stays true when no editor holds edits to the item, so a clean item can be hidden straight
    // away.
    bool saved = true;
    if (m_previewView && m_previewView->item() == item && m_previewView->isItemEdited()) {
        CVPlugInEditor* editor = m_previewView->currentEditor();
        // A save that reports success is not enough: the item must also no longer count as edited
        // afterwards. The same test applies to the tabs below.
        saved = editor && editor->commitEditing() && m_previewView->saveItem() && !m_previewView->isItemEdited();
    }
    // saved stands last in the condition so that an earlier failure does not short-circuit the
    // rest: each edited tab of the item still gets its save, and one failure makes the result
    // false.
    if (m_tabView)
        for (CVTabItem* tab : m_tabView->tabItems())
            if (CVItemEditController* editor = editControllerForTab(tab); editor && editor->item() == item && editor->isItemEdited())
                saved = editor->commitEditing() && editor->saveItem() && !editor->isItemEdited() && saved;
    return saved;
}

// True means that nothing is left to hide, which includes a null item. False means the item stays
// decrypted; the user has then seen the reason or has declined to give a password.
bool CVLibraryItemsController::hideViewedItem(CVItem* item)
{
    if (!item)
        return true;
    ViewedItemEncryption& encryption = viewedItemEncryption();
    // Edits still in an editor go into the viewed copy, and so into the encrypted file, first: saved
    // after the copy went, they would be written where the encrypted file is.
    if (encryption.isBeingViewed(item) && !saveEditorsOfViewedItem(item)) {
        runAlert(platform::formatString(localizedString(QStringLiteral("Unable to hide the encrypted item \"%@\".")), item->name()),
                 localizedString(QStringLiteral("Its changes could not be saved. The item stays decrypted so that they are not lost.")));
        return false;
    }
    platform::Error error;
    if (encryption.hideViewedFile(item, &error))
        return true;
    // A missing password is the one error that can be mended here: ask, remember it for the item
    // and try once more. A second failure falls through to the alert below with its own error.
    if (error.code() == ViewedItemEncryption::EmptyPasswordError) {
        const std::optional<QString> password = encryption.askPasswordToHide(item);
        // No password means that the user declined, so no alert follows.
        if (!password)
            return false;
        CVItemEditManager::sharedManager().setPasswordForItem(*password, item);
        // Cleared so that the alert cannot show the first attempt's message for the second.
        error = platform::Error();
        if (encryption.hideViewedFile(item, &error))
            return true;
    }
    runAlert(platform::formatString(localizedString(QStringLiteral("Unable to hide the encrypted item \"%@\".")), item->name()),
             error.localizedDescription());
    return false;
}

bool CVLibraryItemsController::hideAllEncryptedItems()
{
    ViewedItemEncryption& encryption = viewedItemEncryption();
    bool hidden = true;
    CVItem* previewed = m_previewView ? m_previewView->item() : nullptr;
    // The preview goes first. The tabs are then asked afresh whether their item is still being
    // viewed, as the same item may be shown in both places.
    if (previewed && encryption.isBeingViewed(previewed))
        hidden = hideViewedItem(previewed) && hidden;
    if (m_tabView)
        for (CVTabItem* tab : m_tabView->tabItems())
            if (CVItemEditController* editor = editControllerForTab(tab))
                if (encryption.isBeingViewed(editor->item()))
                    hidden = hideViewedItem(editor->item()) && hidden;
    return hidden;
}

bool CVLibraryItemsController::previewViewShouldHideViewedItem(CVPreviewView*, CVItem* item) const
{
    // Counterpart of the previewed test in tabViewDidRemoveTab: whichever lets go of the item
    // last, preview or tab, encrypts it again.
    return !hasTabForItem(item);
}

bool CVLibraryItemsController::previewViewHideViewedItem(CVPreviewView*, CVItem* item) { return hideViewedItem(item); }

bool CVLibraryItemsController::previewViewShouldDeleteNote(CVPreviewView*, CVItem* note)
{
    // The note is kept while a sheet is open on the window or while a tab shows it. In the latter
    // case tabViewDidRemoveTab makes the decision when the tab goes.
    if (!note || sheetAttachedToWindow() || hasTabForItem(note))
        return false;
    // A note being dragged stays.
    const platform::Pasteboard& drag = platform::Pasteboard::pasteboardWithName(platform::Pasteboard::DragPboard);
    if (drag.types().contains(CVItem::CVItemsPboardType)) {
        // The drag pasteboard carries items as URI strings, so the note is compared in that form.
        const QString uri = note->objectID().URIRepresentationString();
        for (const QVariant& dragged : drag.propertyListForType(CVItem::CVItemsPboardType).toList())
            if (dragged.toString() == uri)
                return false;
    }
    return true;
}

void CVLibraryItemsController::releaseItemTabs()
{
    // The pane's tabs go with it: their edit controllers are let go, nothing is saved here (a quit or a
    // switch closed the tabs first).
    for (CVItemEditController* editor : std::exchange(m_tabEditControllers, QHash<QString, CVItemEditController*>()))
        CVItemEditManager::sharedManager().removeEditor(editor);
}
