#include "shell/CVGroupsController.h"

#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "model/CVImportGroup.h"
#include "model/CVItemGroup.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryManager.h"
#include "model/CVRecentImportsGroup.h"
#include "model/CVRootFolder.h"
#include "model/CVTrashFolder.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/cell/TextFieldCell.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/drawing/TextAttributes.h"
#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/table/TableColumn.h"
#include "platform/ui/view/View.h"
#include "util/StringExtensions.h"
#include "util/ui/CVOutlineView.h"
#include "util/ui/CVSourceHeaderView.h"
#include "util/ui/ColorExtensions.h"

#include <QHeaderView>

using namespace platform;

namespace {

const QString GroupsColumn = QStringLiteral("Groups");
constexpr double HeaderHeight = 22;

// The pane: the header bar on top, the outline filling the rest.
class GroupsPane : public View {
public:
    GroupsPane() : View(QRectF(0, 0, 220, 400)) {}
    bool isFlipped() const override { return true; }
    CVSourceHeaderView* header = nullptr;
    QWidget* outline = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        View::resizeEvent(event);
        if (header)
            header->setFrame(QRectF(0, 0, width(), HeaderHeight));
        if (outline)
            outline->setGeometry(0, int(HeaderHeight), width(), std::max(0, height() - int(HeaderHeight)));
    }
};

} // namespace

CVGroupsController::CVGroupsController(CVLibrary* library, QObject* parent) : QObject(parent), m_library(library)
{
    m_cell.setFont(TextAttributes::systemFont(TextAttributes::smallSystemFontSize()));
    m_cell.setVerticallyCentreText(true);
    m_cell.setShowItemCount(true);
    m_cell.setEditable(true);
    m_sectionCell = std::make_unique<TextFieldCell>();
    m_sectionCell->setFont(TextAttributes::boldSystemFont(TextAttributes::smallSystemFontSize()));
    m_sectionCell->setTextColor(CVExtensions::groupRowTextColor());
    observeUndoManager();
}

CVGroupsController::~CVGroupsController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_outline) {
        m_outline->setOutlineDataSource(nullptr);
        m_outline->setDelegate(nullptr);
    }
    delete m_view.data();
}

ManagedObjectContext* CVGroupsController::managedObjectContext() const
{
    return m_library ? m_library->managedObjectContext() : nullptr;
}

void CVGroupsController::observeUndoManager()
{
    ManagedObjectContext* context = managedObjectContext();
    UndoManager* undo = context ? context->undoManager() : nullptr;
    if (!undo)
        return;
    for (const QString& name : {UndoManagerDidUndoChangeNotification, UndoManagerDidRedoChangeNotification})
        NotificationCenter::defaultCenter().addObserver(this, name, undo, [this](const Notification&) { reload(); });
    // Whatever the model posts about groups changes the rows.
    for (const QString& name : {CVLibrary::CVLibraryGroupsDidChangeNotification, CVGroup::CVGroupNameDidChangeNotification,
                                CVGroup::CVGroupItemsDidChangeNotification, CVGroup::CVGroupIconDidChangeNotification})
        NotificationCenter::defaultCenter().addObserver(this, name, nullptr, [this](const Notification&) {
            if (m_outline && !m_reloading)
                m_outline->viewport()->update();
        });
}

View* CVGroupsController::view()
{
    if (!m_view)
        buildView();
    return m_view;
}

CVOutlineView* CVGroupsController::groupsOutline()
{
    view();
    return m_outline;
}

CVSourceHeaderView* CVGroupsController::sourceListHeader()
{
    view();
    return m_header;
}

void CVGroupsController::buildView()
{
    auto* pane = new GroupsPane;
    m_view = pane;
    m_header = new CVSourceHeaderView(QRectF(0, 0, 220, HeaderHeight));
    m_header->setTitle(localizedString("Groups"));
    m_header->setIsDraggable(true);
    m_header->setDragVertically(true);
    m_header->setDragViewAlignment(CVSourceHeaderView::AlignRight);
    pane->addSubview(m_header);
    pane->header = m_header;
    m_outline = new CVOutlineView(pane);
    pane->outline = m_outline;
    m_outline->header()->hide();
    m_outline->setRowHeight(18);
    TableColumn* column = m_outline->addTableColumn(std::make_unique<TableColumn>(GroupsColumn, GroupsColumn));
    column->setWidth(216);
    column->setEditable(true);
    m_outline->setOutlineDataSource(this);
    m_outline->setDelegate(this);
    m_outline->reloadData();
    restoreExpandedItems();
}

CVGroup* CVGroupsController::groupOfItem(const QVariant& item)
{
    return dynamic_cast<CVGroup*>(toObject(item));
}

QList<CVGroup*> CVGroupsController::groupsOfSection(const QString& section) const
{
    if (!m_library)
        return {};
    QList<CVGroup*> sorted = m_library->groups();
    CVGroup::sortGroupsForSourceList(sorted);
    if (section == CVTrashOutlineItem) {
        if (CVTrashFolder* trash = m_library->trashFolder())
            return {trash};
        return {};
    }
    QList<CVGroup*> libraryItems;
    if (CVGroup* libraryGroup = static_cast<CVGroup*>(m_library->libraryGroup()))
        libraryItems.append(libraryGroup);
    qsizetype index = 0;
    for (; index < sorted.size(); ++index) {
        CVGroup* group = sorted.at(index);
        const int type = group->groupType();
        if (type == CVLibraryGroupType)
            continue;
        if (type == CVRecentImportsGroupType) {
            auto* recent = dynamic_cast<CVRecentImportsGroup*>(group);
            if (!recent || !recent->hidden())
                libraryItems.append(group);
            continue;
        }
        if (type == CVItemTypeGroupType) {
            libraryItems.append(group);
            continue;
        }
        break;
    }
    if (section == CVLibraryOutlineItem)
        return libraryItems;
    QList<CVGroup*> groups;
    for (; index < sorted.size(); ++index) {
        if (sorted.at(index)->groupType() == CVTrashFolderGroupType)
            break;
        groups.append(sorted.at(index));
    }
    return groups;
}

static QList<CVGroup*> childrenOfGroup(CVGroup* group)
{
    if (auto* folder = dynamic_cast<CVFolder*>(group))
        return folder->orderedChildren();
    if (auto* recent = dynamic_cast<CVRecentImportsGroup*>(group)) {
        QList<CVGroup*> children;
        for (CVImportGroup* import : recent->orderedImportGroups())
            children.append(static_cast<CVGroup*>(import));
        return children;
    }
    return {};
}

qsizetype CVGroupsController::numberOfChildrenOfItem(OutlineView*, const QVariant& item)
{
    if (!item.isValid())
        return arrangedObjects().size();
    if (isSection(item))
        return groupsOfSection(item.toString()).size();
    return childrenOfGroup(groupOfItem(item)).size();
}

QVariant CVGroupsController::child(OutlineView*, qsizetype index, const QVariant& item)
{
    if (!item.isValid())
        return arrangedObjects().value(index);
    const QList<CVGroup*> children = isSection(item) ? groupsOfSection(item.toString()) : childrenOfGroup(groupOfItem(item));
    return index >= 0 && index < children.size() ? fromObject(children.at(index)) : QVariant();
}

bool CVGroupsController::isItemExpandable(OutlineView*, const QVariant& item)
{
    if (isSection(item))
        return true;
    CVGroup* group = groupOfItem(item);
    if (!group)
        return false;
    if (group->groupType() == CVRecentImportsGroupType)
        return true;
    auto* folder = dynamic_cast<CVFolder*>(group);
    return folder && !folder->orderedChildren().isEmpty();
}

QVariant CVGroupsController::objectValueForTableColumn(OutlineView*, TableColumn*, const QVariant& item)
{
    if (isSection(item)) {
        const QString section = item.toString();
        if (section == CVLibraryOutlineItem)
            return localizedString("Library").toUpper();
        if (section == CVGroupsOutlineItem)
            return localizedString("Groups").toUpper();
        return localizedString("Trash").toUpper();
    }
    CVGroup* group = groupOfItem(item);
    return group ? group->name() : QString();
}

void CVGroupsController::setObjectValue(OutlineView*, const QVariant& value, TableColumn*, const QVariant& item)
{
    renameGroupTo(groupOfItem(item), value);
}

bool CVGroupsController::renameGroupTo(CVGroup* group, const QVariant& value)
{
    if (!group)
        return false;
    const auto restore = [this, group] {
        if (m_outline)
            m_outline->reloadItem(fromObject(group));
        return false;
    };
    if (!group->canEditName())
        return restore();
    QString name = value.toString();
    if (name.isEmpty())
        return restore();
    if (auto* folder = dynamic_cast<CVFolder*>(group)) {
        Error error;
        if (!folder->validateName(&name, &error)) {
            Application::sharedApplication().presentError(error);
            return restore();
        }
        name = HSExtensions::stringSanitizedForFileName(HSExtensions::stringByTrimmingWhitespace(name));
        if (name.isEmpty() || name == group->name())
            return restore();
    } else if (name == group->name()) {
        return false;
    }
    group->setName(name);
    if (UndoManager* undo = managedObjectContext() ? managedObjectContext()->undoManager() : nullptr)
        undo->setActionName(localizedString("Rename Group"));
    reload();
    selectGroup(group);
    return true;
}

bool CVGroupsController::isGroupItem(OutlineView*, const QVariant& item) { return isSection(item); }

bool CVGroupsController::shouldSelectItem(OutlineView*, const QVariant& item) { return !isSection(item); }

bool CVGroupsController::shouldCollapseItem(OutlineView*, const QVariant& item)
{
    return !isSection(item) || item.toString() == CVGroupsOutlineItem;
}

bool CVGroupsController::shouldEditTableColumn(OutlineView*, TableColumn*, const QVariant& item)
{
    CVGroup* group = groupOfItem(item);
    return group && group->canEditName();
}

bool CVGroupsController::shouldShowOutlineCellForItem(OutlineView*, const QVariant& item)
{
    return isSection(item) && item.toString() == CVGroupsOutlineItem;
}

Cell* CVGroupsController::dataCellForTableColumn(OutlineView*, TableColumn* column, const QVariant& item)
{
    if (!column)
        return nullptr;
    return isSection(item) ? static_cast<Cell*>(m_sectionCell.get()) : &m_cell;
}

void CVGroupsController::willDisplayDataCell(OutlineView*, Cell* cell, TableColumn*, const QVariant& item)
{
    if (cell != &m_cell)
        return;
    CVGroup* group = groupOfItem(item);
    if (!group)
        return;
    const QImage icon = group->iconImage();
    m_cell.setImage(icon.isNull() ? Image() : Image(icon.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    m_cell.setItemCount(group->totalNumberOfItems());
}

void CVGroupsController::selectionDidChange(OutlineView*)
{
    if (m_reloading || !m_outline)
        return;
    const qsizetype row = m_outline->selectedRow();
    setSelectedGroup(row >= 0 ? groupOfItem(m_outline->itemAtRow(row)) : nullptr);
}

void CVGroupsController::setSelectedGroup(CVGroup* group)
{
    if (group == m_selectedGroup)
        return;
    m_selectedGroup = group;
    NotificationCenter::defaultCenter().postNotificationName(CVSelectedGroupsDidChangeNotification, this);
}

void CVGroupsController::itemDidExpand(OutlineView*, const QVariant& item)
{
    if (m_reloading)
        return;
    if (auto* folder = dynamic_cast<CVFolder*>(groupOfItem(item)))
        folder->setIsExpanded(true);
    else if (auto* recent = dynamic_cast<CVRecentImportsGroup*>(groupOfItem(item)))
        recent->setIsExpanded(true);
}

void CVGroupsController::itemDidCollapse(OutlineView*, const QVariant& item)
{
    if (m_reloading)
        return;
    if (auto* folder = dynamic_cast<CVFolder*>(groupOfItem(item)))
        folder->setIsExpanded(false);
    else if (auto* recent = dynamic_cast<CVRecentImportsGroup*>(groupOfItem(item)))
        recent->setIsExpanded(false);
    if (m_selectedGroup && m_outline->rowForItem(fromObject(m_selectedGroup)) < 0 && m_library)
        selectGroup(static_cast<CVGroup*>(m_library->libraryGroup()));
}

void CVGroupsController::restoreExpandedItems()
{
    if (!m_outline)
        return;
    m_reloading = true;
    for (const QVariant& section : arrangedObjects())
        m_outline->expandItem(section);
    if (m_library) {
        if (CVRecentImportsGroup* recent = m_library->recentImportsGroup()) {
            if (recent->isExpanded())
                m_outline->expandItem(fromObject(recent));
            else
                m_outline->collapseItem(fromObject(recent));
        }
        if (CVRootFolder* root = m_library->rootFolder())
            restoreExpandedItemsInFolder(root);
    }
    m_reloading = false;
}

void CVGroupsController::restoreExpandedItemsInFolder(CVFolder* folder)
{
    for (CVFolder* subfolder : folder->folders()) {
        if (subfolder->isExpanded() && !subfolder->folders().isEmpty()) {
            m_outline->expandItem(fromObject(subfolder));
            restoreExpandedItemsInFolder(subfolder);
        } else {
            m_outline->collapseItem(fromObject(subfolder));
        }
    }
}

void CVGroupsController::expandAllParentsForGroup(CVGroup* group)
{
    if (!m_outline || !group)
        return;
    if (!group->canNestInFolder()) {
        if (group->groupType() == CVImportGroupType && m_library && m_library->recentImportsGroup())
            m_outline->expandItem(fromObject(m_library->recentImportsGroup()));
        else
            m_outline->expandItem(CVGroupsOutlineItem);
        return;
    }
    QList<CVFolder*> ancestors;
    CVFolder* parent = nullptr;
    if (auto* folder = dynamic_cast<CVFolder*>(group))
        parent = folder->parent();
    else if (auto* itemGroup = dynamic_cast<CVItemGroup*>(group))
        parent = itemGroup->parent();
    for (; parent && parent->groupType() != CVRootFolderGroupType; parent = parent->parent())
        ancestors.prepend(parent);
    for (CVFolder* ancestor : ancestors)
        m_outline->expandItem(fromObject(ancestor));
}

void CVGroupsController::selectGroup(CVGroup* group)
{
    if ((!group || group->isTagGroup()) && m_library)
        group = static_cast<CVGroup*>(m_library->libraryGroup());
    if (m_outline && group) {
        const QVariant item = fromObject(group);
        if (m_outline->rowForItem(item) < 0)
            expandAllParentsForGroup(group);
        const qsizetype row = m_outline->rowForItem(item);
        if (row >= 0) {
            m_outline->scrollRowToVisible(row);
            m_outline->selectRowIndexes({row});
        }
    }
    setSelectedGroup(group);
}

void CVGroupsController::reload()
{
    if (!m_outline)
        return;
    m_reloading = true;
    m_outline->reloadData();
    restoreExpandedItems();
    m_reloading = true;
    if (m_selectedGroup) {
        const qsizetype row = m_outline->rowForItem(fromObject(m_selectedGroup));
        if (row >= 0)
            m_outline->selectRowIndexes({row});
    }
    m_reloading = false;
    // The selected group may have gone with the change (an undone add): fall back to the outline's selection.
    const qsizetype row = m_outline->selectedRow();
    CVGroup* shown = row >= 0 ? groupOfItem(m_outline->itemAtRow(row)) : nullptr;
    if (shown != m_selectedGroup)
        selectGroup(shown);
}

CVFolder* CVGroupsController::parentForNewGroup() const
{
    CVGroup* selected = m_selectedGroup;
    if (auto* folder = dynamic_cast<CVFolder*>(selected); folder && folder->groupType() == CVFolderGroupType) {
        if (m_outline && m_outline->isItemExpanded(fromObject(folder)))
            return folder;
        if (folder->parent())
            return folder->parent();
    } else if (auto* group = dynamic_cast<CVItemGroup*>(selected); group && group->canNestInFolder() && group->parent()) {
        return group->parent();
    }
    return m_library ? m_library->rootFolder() : nullptr;
}

CVFolder* CVGroupsController::parentForNewFolder() const
{
    CVGroup* selected = m_selectedGroup;
    if (auto* folder = dynamic_cast<CVFolder*>(selected)) {
        if (folder->isExpanded() && !folder->folders().isEmpty() && folder->groupType() != CVTrashFolderGroupType)
            return folder;
        if (folder->parent())
            return folder->parent();
    } else if (auto* group = dynamic_cast<CVItemGroup*>(selected); group && group->canNestInFolder() && group->parent()) {
        return group->parent();
    }
    return m_library ? m_library->rootFolder() : nullptr;
}

void CVGroupsController::startEditingGroup(CVGroup* group)
{
    if (!m_outline || !m_outline->isVisible())
        return;
    const qsizetype row = m_outline->rowForItem(fromObject(group));
    if (row >= 0)
        m_outline->editColumn(0, row, true);
}

CVGroup* CVGroupsController::newGroup()
{
    ManagedObjectContext* context = managedObjectContext();
    CVFolder* parent = parentForNewGroup();
    if (!context || !parent)
        return nullptr;
    auto* group = dynamic_cast<CVItemGroup*>(context->insertNewObjectForEntityForName(QStringLiteral("ItemGroup")));
    if (!group)
        return nullptr;
    parent->addGroupsObject(group);
    context->processPendingChanges();
    if (UndoManager* undo = context->undoManager())
        undo->setActionName(localizedString("New Group"));
    reload();
    selectGroup(group);
    startEditingGroup(group);
    return group;
}

CVFolder* CVGroupsController::newFolder(bool asSubfolder)
{
    ManagedObjectContext* context = managedObjectContext();
    CVFolder* parent = asSubfolder ? dynamic_cast<CVFolder*>(m_selectedGroup) : parentForNewFolder();
    if (!context || !parent || !m_library)
        return nullptr;
    auto* folder = dynamic_cast<CVFolder*>(context->insertNewObjectForEntityForName(QStringLiteral("Folder")));
    if (!folder)
        return nullptr;
    // The directory is made by the name's change, so the folder needs its parent first.
    const QString name = HSExtensions::makeFilenameUniqueInDirectory(localizedString("Untitled Folder"), parent->absoluteFilename());
    parent->addFoldersObject(folder);
    folder->setName(name);
    if (!asSubfolder && parent == m_library->rootFolder())
        m_library->addGroupsObject(folder);
    context->processPendingChanges();
    if (UndoManager* undo = context->undoManager())
        undo->setActionName(localizedString("New Folder"));
    CVLibraryManager::sharedManager().saveLibrary();
    reload();
    selectGroup(folder);
    startEditingGroup(folder);
    return folder;
}

bool CVGroupsController::removeGroup(CVGroup* group)
{
    ManagedObjectContext* context = managedObjectContext();
    if (!group || !context || !group->canRemove() || !m_library)
        return false;
    if (auto* folder = dynamic_cast<CVFolder*>(group)) {
        if (!folder->isTrashFolder()) {
            if (!folder->moveToFolder(m_library->trashFolder()))
                return false;
        } else {
            context->deleteObject(folder);
        }
    } else {
        context->deleteObject(group);
    }
    context->processPendingChanges();
    if (UndoManager* undo = context->undoManager())
        undo->setActionName(localizedString("Remove Group"));
    if (m_selectedGroup == group)
        m_selectedGroup = nullptr;
    reload();
    if (!m_selectedGroup)
        selectGroup(nullptr);
    return true;
}

void CVGroupsController::addGroup(QObject*) { newGroup(); }
void CVGroupsController::addFolder(QObject*) { newFolder(false); }
void CVGroupsController::addSubfolder(QObject*)
{
    if (dynamic_cast<CVFolder*>(m_selectedGroup))
        newFolder(true);
}
void CVGroupsController::renameGroup(QObject*)
{
    if (m_selectedGroup && m_selectedGroup->canEditName())
        startEditingGroup(m_selectedGroup);
}
void CVGroupsController::remove(QObject*) { removeGroup(m_selectedGroup); }

unsigned CVGroupsController::fileDropOperation(qint64 action, unsigned sourceMask, unsigned targetOperation)
{
    if (targetOperation == DragOperation::None)
        return DragOperation::None;
    const bool copy = sourceMask & DragOperation::Copy;
    const bool link = sourceMask & DragOperation::Link;
    const bool move = sourceMask & (DragOperation::Generic | DragOperation::Move);
    // A folder target offers no link: a chosen link becomes a copy.
    const unsigned linkOperation = (targetOperation & DragOperation::Link) ? DragOperation::Link : DragOperation::Copy;
    unsigned order[3];
    if (action == 0) {
        order[0] = DragOperation::Copy, order[1] = DragOperation::Link, order[2] = DragOperation::Move;
    } else if (action == 1) {
        order[0] = DragOperation::Link, order[1] = DragOperation::Copy, order[2] = DragOperation::Move;
    } else {
        order[0] = DragOperation::Move, order[1] = DragOperation::Copy, order[2] = DragOperation::Link;
    }
    for (unsigned operation : order) {
        if (operation == DragOperation::Copy && copy)
            return DragOperation::Copy;
        if (operation == DragOperation::Link && link)
            return linkOperation;
        if (operation == DragOperation::Move && move)
            return DragOperation::Move;
    }
    return DragOperation::None;
}

int CVGroupsController::fileImportOperationType(qint64 action, unsigned sourceMask, unsigned targetOperation)
{
    switch (fileDropOperation(action, sourceMask, targetOperation)) {
    case DragOperation::Link: return 1;
    case DragOperation::Move: return 2;
    default: return 0;
    }
}

CVGroup* CVGroupsController::dropTargetForProposal(const QVariant& item, qsizetype childIndex) const
{
    if (!m_library)
        return nullptr;
    CVGroup* libraryGroup = static_cast<CVGroup*>(m_library->libraryGroup());
    const auto itemOf = [](const QList<CVGroup*>& items, qsizetype index) -> CVGroup* {
        if (items.isEmpty())
            return nullptr;
        return index < items.size() ? items.at(index) : items.last();
    };
    if (!item.isValid()) {
        if (childIndex < 0)
            return libraryGroup;
        const QVariantList sections = arrangedObjects();
        if (childIndex >= sections.size())
            return m_library->trashFolder();
        CVGroup* first = itemOf(groupsOfSection(sections.at(childIndex).toString()), 0);
        return first ? first : libraryGroup;
    }
    if (isSection(item)) {
        CVGroup* target = itemOf(groupsOfSection(item.toString()), std::max<qsizetype>(childIndex, 0));
        return target ? target : libraryGroup;
    }
    CVGroup* group = groupOfItem(item);
    if (childIndex < 0)
        return group;
    if (auto* folder = dynamic_cast<CVFolder*>(group)) {
        CVGroup* child = itemOf(folder->orderedChildren(), childIndex);
        return child ? child : folder;
    }
    return group;
}

void CVGroupsController::outlineViewDeleteSelection(CVOutlineView*)
{
    if (m_selectedGroup && m_selectedGroup->canRemove())
        removeGroup(m_selectedGroup);
}

void CVGroupsController::outlineViewEnterKeyPressed(CVOutlineView*, const Event&) { renameGroup(nullptr); }
