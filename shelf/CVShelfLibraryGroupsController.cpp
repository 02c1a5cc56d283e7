/*
 * Opens the group selected in an outline through the pane controller and passes Find on to that
 * pane's search field. Both key handlers share openSelectedGroup, which turns the selected row
 * into a group.
 */
#include "shelf/CVShelfLibraryGroupsController.h"

#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "shelf/CVShelfLibraryController.h"
#include "util/ui/CVOutlineView.h"

using namespace platform;

CVShelfLibraryGroupsController::CVShelfLibraryGroupsController(QObject* parent) : CVShelfGroupsController(parent) {}

QList<CVGroup*> CVShelfLibraryGroupsController::childrenForFolder(CVFolder* folder) const
{
    return folder ? folder->orderedChildren() : QList<CVGroup*>();
}

bool CVShelfLibraryGroupsController::shouldSelectItem(OutlineView*, const QVariant&) { return true; }

void CVShelfLibraryGroupsController::openSelectedGroup(CVOutlineView* outline)
{
    // Until a pane controller is set, the keys and Find do nothing.
    if (!outline || !m_libraryController)
        return;
    // A negative row means no selection; a row whose item is not a group opens nothing either.
    const qsizetype row = outline->selectedRow();
    if (row < 0)
        return;
    if (CVGroup* group = groupOf(outline->itemAtRow(row)))
        m_libraryController->setSelectedGroup(group);
}

void CVShelfLibraryGroupsController::outlineViewEnterKeyPressed(CVOutlineView* outline, const Event&) { openSelectedGroup(outline); }

void CVShelfLibraryGroupsController::outlineViewSpaceKeyPressed(CVOutlineView* outline, const Event&) { openSelectedGroup(outline); }

void CVShelfLibraryGroupsController::performFindPanelAction(CVOutlineView*, QObject*)
{
    if (m_libraryController)
        m_libraryController->makeSearchFieldFirstResponder();
}
