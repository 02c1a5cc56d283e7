// The library window's item commands: the item menu, the items tables' context menu, the toolbar and
// the editors' context menus reach the window controller, which hands them to the items pane and
// enables them by the pane's queries.

#include "shell/CVLibraryController.h"

#include "platform/ui/window/Window.h"
#include "shell/CVGroupsController.h"
#include "shell/CVLibraryItemsController.h"
#include "shell/CVTagsController.h"
#include "util/ui/CVGroupsOutlineView.h"
#include "util/ui/CVOutlineView.h"
#include "util/ui/CVTagsOutlineView.h"

namespace {

// Climbs the parent chain starting at the view itself, so a container counts as inside itself. A
// null view or a null container answers false, which lets callers pass views that do not exist
// yet.
bool isInside(const QWidget* view, const QWidget* container)
{
    for (const QWidget* widget = view; widget && container; widget = widget->parentWidget())
        if (widget == container)
            return true;
    return false;
}

} // namespace

// Answers from the window's current first responder, so the result can change between two calls.
// Without a window or a focused view the answer is false.
bool CVLibraryController::focusInSourceList() const
{
    platform::Window* libraryWindow = const_cast<CVLibraryController*>(this)->window();
    QWidget* focus = libraryWindow ? libraryWindow->firstResponderView() : nullptr;
    if (!focus)
        return false;
    // The outline is compared on its own as well, so focus on it counts even when it does not lie
    // below the controller's view. The tags below are tested the same way.
    if (m_groupsController && (isInside(focus, m_groupsController->view()) || focus == m_groupsController->groupsOutline()))
        return true;
    return m_tagsController && (isInside(focus, m_tagsController->sourceView()) || focus == m_tagsController->tagsOutline());
}

// The answer has three values: true or false is the items pane's verdict, while no value means the
// action is not decided here and the caller has to look elsewhere.
std::optional<bool> CVLibraryController::validateItemAction(const QString& action) const
{
    if (!CVLibraryItemsController::isItemCommand(action))
        return std::nullopt;
    // These two actions also make sense for a group or a tag. With the focus in the tags outline,
    // "remove:" gets no value here, while any other item command still goes to the pane.
    if ((action == QLatin1String("remove:") || action == QLatin1String("revealInFinder:")) && focusInSourceList())
        return std::nullopt;
    return m_itemsController->validateItemCommand(action);
}

// The sender is passed on untouched because the pane reads its arguments from it, such as the
// rating from its tag. None of these checks whether the command is enabled, and all of them need
// m_itemsController to be set.
void CVLibraryController::renameItem(QObject* sender) { m_itemsController->renameItem(sender); }
void CVLibraryController::moveToDeletedItems(QObject* sender) { m_itemsController->moveToDeletedItems(sender); }
void CVLibraryController::openSelectionInTab(QObject* sender) { m_itemsController->openSelectionInTab(sender); }
void CVLibraryController::openSelectionInApplication(QObject* sender) { m_itemsController->openSelectionInApplication(sender); }
void CVLibraryController::zoomPreviewActualSize(QObject* sender) { m_itemsController->zoomPreviewActualSize(sender); }
void CVLibraryController::zoomPreviewIn(QObject* sender) { m_itemsController->zoomPreviewIn(sender); }
void CVLibraryController::zoomPreviewOut(QObject* sender) { m_itemsController->zoomPreviewOut(sender); }
void CVLibraryController::setRating(QObject* sender) { m_itemsController->setRating(sender); }
void CVLibraryController::copyItemLink(QObject* sender) { m_itemsController->copyItemLink(sender); }
void CVLibraryController::addItemsToGroup(QObject* sender) { m_itemsController->addItemsToGroup(sender); }
void CVLibraryController::moveItemsToFolder(QObject* sender) { m_itemsController->moveItemsToFolder(sender); }
void CVLibraryController::viewEncryptedItem(QObject* sender) { m_itemsController->viewEncryptedItem(sender); }
void CVLibraryController::hideEncryptedItem(QObject* sender) { m_itemsController->hideEncryptedItem(sender); }
void CVLibraryController::encryptItems(QObject* sender) { m_itemsController->encryptItems(sender); }
void CVLibraryController::decryptItems(QObject* sender) { m_itemsController->decryptItems(sender); }
void CVLibraryController::copyItemsToLibraryFolder(QObject* sender) { m_itemsController->copyItemsToLibraryFolder(sender); }
void CVLibraryController::setNameToSelectedText(QObject* sender) { m_itemsController->setNameToSelectedText(sender); }
void CVLibraryController::printDocument(QObject* sender) { m_itemsController->printDocument(sender); }
