#include "shell/CVSourceController.h"

#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "model/CVLibrary.h"
#include "model/CVTrashFolder.h"

#include <QFileInfo>

namespace {

constexpr int SmartGroupType = 60;
constexpr int FolderGroupType = 70;

} // namespace

CVSourceController::CVSourceController(CVLibrary* library, Selection selection)
    : m_library(library), m_selection(std::move(selection))
{
}

QList<CVGroup*> CVSourceController::selectedGroups() const { return m_selection ? m_selection() : QList<CVGroup*>(); }

CVGroup* CVSourceController::selectedGroup() const
{
    const QList<CVGroup*> groups = selectedGroups();
    return groups.isEmpty() ? nullptr : groups.first();
}

bool CVSourceController::canRemove() const
{
    CVGroup* group = selectedGroup();
    return group && group->canRemove();
}

bool CVSourceController::canEditGroup() const
{
    CVGroup* group = selectedGroup();
    return group && group->canEditName();
}

bool CVSourceController::canEditSmartGroup() const
{
    CVGroup* group = selectedGroup();
    return group && group->groupType() == SmartGroupType;
}

bool CVSourceController::canAddSubfolder() const
{
    CVGroup* group = selectedGroup();
    return group && group->groupType() == FolderGroupType;
}

bool CVSourceController::canRevealInFinder() const
{
    auto* folder = dynamic_cast<CVFolder*>(selectedGroup());
    return folder && !folder->absoluteFilename().isEmpty() && QFileInfo(folder->absoluteFilename()).isDir();
}

bool CVSourceController::canCopyGroupLink() const
{
    const QList<CVGroup*> groups = selectedGroups();
    return groups.size() == 1 && groups.first()->canCopyGroupLink();
}

bool CVSourceController::canEmptyTrash() const
{
    CVTrashFolder* trash = m_library ? m_library->trashFolder() : nullptr;
    return trash && (!trash->items().isEmpty() || !trash->folders().isEmpty());
}

bool CVSourceController::validateAction(const QString& action) const
{
    if (action == QLatin1String("renameGroup:"))
        return canEditGroup();
    if (action == QLatin1String("revealInFinder:"))
        return canRevealInFinder();
    if (action == QLatin1String("remove:"))
        return canRemove();
    if (action == QLatin1String("emptyTrash:"))
        return canEmptyTrash();
    if (action == QLatin1String("addSubfolder:"))
        return canAddSubfolder();
    if (action == QLatin1String("editSmartGroup:"))
        return canEditSmartGroup();
    if (action == QLatin1String("copyGroupLink:"))
        return canCopyGroupLink();
    return true;
}
