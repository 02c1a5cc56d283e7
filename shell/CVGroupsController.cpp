/*
 * Feeds and drives the outline of a library's groups: it supplies rows and cells, tracks the
 * chosen group, and turns clicks, menu commands, renames and drops into model changes. A row item
 * is either a section name held as a string or a model object wrapped in a variant, and isSection
 * and groupOfItem tell them apart. Model changes come back as notifications that redraw rows or
 * rebuild the list, while m_reloading stops the outline's callbacks during a rebuild from being
 * taken for user actions. Expansion state lives in the model, so each reloadData is followed by
 * restoreExpandedItems. The view is built on first use, so m_outline can be null until view() has
 * run.
 */
#include "shell/CVGroupsController.h"

#include "content/core/CVPlugInManager.h"
#include "exchange/CVFileCopyManager.h"
#include "exchange/CVFileExportJob.h"
#include "exchange/CVFileExportPanel.h"
#include "exchange/CVFileImportJob.h"
#include "exchange/CVImportInfo.h"
#include "exchange/CVItemPasteboard.h"
#include "model/CVAlertPresenter.h"
#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "model/CVImportGroup.h"
#include "model/CVItem.h"
#include "model/CVItemGroup.h"
#include "model/CVLibraryGroup.h"
#include "model/CVItemTypeGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryManager.h"
#include "model/CVRecentImportsGroup.h"
#include "model/CVRootFolder.h"
#include "model/CVTrashFolder.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"
#include "platform/binding/UserDefaultsController.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/cell/TextFieldCell.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/drawing/TextAttributes.h"
#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/pasteboard/FilePromise.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "platform/ui/table/TableColumn.h"
#include "platform/ui/view/View.h"
#include "items/CVGroupsDropRules.h"
#include "shell/CVLibraryItemsController.h"
#include "shell/CVStandInLog.h"
#include "util/FileManagerExtensions.h"
#include "util/CVGroupsOutlineRowHeightTransformer.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"
#include "util/ui/CVOutlineView.h"
#include "util/ui/CVSourceHeaderView.h"
#include "util/ui/ColorExtensions.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <mutex>

using namespace platform;

namespace {

// Serves as both arguments of the outline's column. buildView hides the outline's own header, so
// this text is not what the user reads and needs no translation.
const QString GroupsColumn = QStringLiteral("Groups");
// Used for the header's first frame and again by resizeEvent, which starts the outline at this
// offset. The two must agree or the header and the first row overlap.
constexpr double HeaderHeight = 22;

// The pane: the header bar on top, the outline filling the rest.
class GroupsPane : public View {
public:
    GroupsPane() : View(QRectF(0, 0, 220, 400)) {}
    bool isFlipped() const override { return true; }
    // Both pointers are filled in by buildView after the pane exists, and a resize can come before
    // that, which is why resizeEvent tests each one.
    CVSourceHeaderView* header = nullptr;
    QWidget* outline = nullptr;

protected:
    // Places the two children by hand, as no layout object does it. In a pane 300 high the outline
    // starts at 22 and gets 278; in one only 10 high the clamp gives it 0 instead of -12.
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

// Q_INIT_RESOURCE declares an external function, so it has to be expanded outside any namespace;
// that is why this helper stands outside the anonymous one above. It registers the images that
// iconOfGroup loads by their ":/images/" paths.
static void initImages()
{
    Q_INIT_RESOURCE(images);
}

// Prepares the two shared cells and the subscriptions but creates no widget. Notifications can
// therefore arrive before there is an outline, and the handlers have to test for it.
CVGroupsController::CVGroupsController(CVLibrary* library, QObject* parent) : CVSourceController(library, parent), m_library(library)
{
    static std::once_flag once;
    // The resources belong to the process, not to one controller, so a second library window must
    // not repeat the registration.
    std::call_once(once, initImages);
    // One cell draws all the group rows. The font and count setting given here are starting
    // values; configureCellForGroup sets both again for each row drawn.
    m_cell.setFont(TextAttributes::systemFont(TextAttributes::smallSystemFontSize()));
    m_cell.setVerticallyCentreText(true);
    m_cell.setShowItemCount(true);
    m_cell.setEditable(true);
    // Section titles get a cell of their own, so their bold font and colour never have to be
    // undone before the next group row is drawn.
    m_sectionCell = std::make_unique<TextFieldCell>();
    m_sectionCell->setFont(TextAttributes::boldSystemFont(TextAttributes::smallSystemFontSize()));
    m_sectionCell->setTextColor(CVExtensions::groupRowTextColor());
    observeUndoManager();
    observeCopyJobs();
}

// Cuts the ways back into this object before the widgets go: settings observers first, then
// notifications, then the outline's data source and delegate.
CVGroupsController::~CVGroupsController()
{
    // The observers' callbacks capture this controller, so they must be gone before its members
    // are torn down.
    m_countsObserver.reset();
    m_sizeObserver.reset();
    NotificationCenter::defaultCenter().removeObserver(this);
    // The outline asks its data source and delegate for rows while it is alive, so both are
    // detached before the pane is deleted.
    if (m_outline) {
        m_outline->setOutlineDataSource(nullptr);
        m_outline->setDelegate(nullptr);
    }
    // The outline was created as a child of the pane and goes with it. If the view was never built
    // the pointer is null and the delete does nothing.
    delete m_view.data();
}

// Subscribes to more than undo: names, icons, members and changes of the tree are observed here
// too. The library needs a context with an undo manager by the time the constructor runs, since
// this returns before making any of these subscriptions without one.
void CVGroupsController::observeUndoManager()
{
    ManagedObjectContext* context = managedObjectContext();
    UndoManager* undo = context ? context->undoManager() : nullptr;
    if (!undo)
        return;
    // Bound to this context's undo manager, so undo in another library does not rebuild this list.
    // An undo can add, remove or move groups at once, hence the full reload and not a redraw of
    // single rows.
    for (const QString& name : {UndoManagerDidUndoChangeNotification, UndoManagerDidRedoChangeNotification})
        NotificationCenter::defaultCenter().addObserver(this, name, undo, [this](const Notification&) { reload(); });
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // A group's name or icon: its row.
    for (const QString& name : {CVGroup::CVGroupNameDidChangeNotification, CVGroup::CVGroupIconDidChangeNotification})
        center.addObserver(this, name, nullptr, [this](const Notification& notification) {
            // The subscription names no sender, so notices about other libraries' groups arrive
            // here as well; comparing contexts filters them out. Deleted groups are dropped before
            // they are looked up.
            auto* group = dynamic_cast<CVGroup*>(notification.object);
            if (!m_outline || m_reloading || !group || group->isDeleted() || group->managedObjectContext() != managedObjectContext())
                return;
            const QVariant item = fromObject(group);
            // A group inside a collapsed folder has no row and gives a negative index. It needs no
            // redraw now, because its cell is filled from the model when it next appears.
            if (m_outline->rowForItem(item) >= 0)
                m_outline->reloadItem(item);
        });
    // Members: the notices of one pass come coalesced into one that names only one of the groups, so
    // every row shown is drawn again (their counts may all have changed).
    center.addObserver(this, CVGroup::CVGroupItemsDidChangeNotification, nullptr, [this](const Notification& notification) {
        // The named group is used just to tell whether the notice concerns this library; which
        // group it is does not matter to the loop below.
        auto* group = dynamic_cast<CVGroup*>(notification.object);
        if (!m_outline || m_reloading || !group || group->isDeleted() || group->managedObjectContext() != managedObjectContext())
            return;
        for (qsizetype row = 0; row < m_outline->numberOfRows(); ++row)
            m_outline->reloadItem(m_outline->itemAtRow(row));
    });
    // Changes of the tree: the list is laid out again once the change is complete, the selection kept.
    for (const QString& name : {CVLibrary::CVLibraryGroupsDidChangeNotification, CVFolder::CVFolderParentDidChangeNotification,
                                CVFolder::CVFolderSubfoldersDidChangeNotification, CVFileImportJob::CVFileImportJobDidImportFolderNotification,
                                CVRecentImportsGroup::CVRecentImportGroupVisibilityDidChangeNotification,
                                QStringLiteral("CVLibraryImportOperationDidEndNotification")})
        center.addObserver(this, name, nullptr, [this](const Notification&) { scheduleReload(); });
    // Handled apart from the tree changes above because the notification carries the deleted
    // import groups, and these decide what is selected next.
    center.addObserver(this, CVRecentImportsGroup::CVRecentImportGroupDidChangeNotification, nullptr,
                       [this](const Notification& notification) { recentImportsGroupDidChange(notification); });
}

// Merges a burst of notices into one rebuild. The first call arms the timer and later ones return
// on the flag, so five notices from one import cost a single reload, run once control is back in
// the event loop.
void CVGroupsController::scheduleReload()
{
    if (m_reloadScheduled || !m_outline)
        return;
    m_reloadScheduled = true;
    // Passing this as the timer's context drops the call if the controller is destroyed before the
    // timer fires.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the work starts, so that a change announced during the rebuild can
        // schedule another one and is not lost.
        m_reloadScheduled = false;
        if (!m_outline)
            return;
        // Taken before the rebuild, while the selection still stands. A deleted group is replaced
        // by null, which selectGroup turns into the library group.
        CVGroup* previous = selectedGroup();
        if (previous && previous->isDeleted())
            previous = nullptr;
        // A name being edited (a new group's, just made) goes on being edited with what was typed: the
        // reload would close its editor, and what the user types next would be lost.
        CVGroup* edited = m_outline->editedRow() >= 0 ? groupOfItem(m_outline->itemAtRow(m_outline->editedRow())) : nullptr;
        // The editor's text, modified flag, selection and cursor are all copied before reloadData,
        // which may destroy the widget. After that the old pointer is merely tested for null and
        // compared, never dereferenced.
        QLineEdit* editor = edited ? m_outline->currentEditor() : nullptr;
        const QString typed = editor ? editor->text() : QString();
        const bool modified = editor && editor->isModified();
        const int selectionStart = editor ? editor->selectionStart() : -1;
        const int selectionLength = editor ? int(editor->selectedText().size()) : 0;
        const int cursor = editor ? editor->cursorPosition() : 0;
        // Without the flag, the selection and expansion callbacks fired by the rebuild would
        // overwrite the model's selection and stored expansion state.
        m_reloading = true;
        m_outline->reloadData();
        restoreExpandedItems();
        m_reloading = false;
        selectGroup(previous);
        // Stops here when nothing was being edited, or when the change that caused the reload
        // deleted the very group being named.
        if (!editor || edited->isDeleted())
            return;
        // The group may have moved or now lie in a collapsed folder, so its row is looked up
        // afresh; without a row there is nowhere to reopen the editor.
        const qsizetype row = m_outline->rowForItem(fromObject(edited));
        if (row < 0)
            return;
        m_outline->editColumn(0, row, true);
        QLineEdit* reopened = m_outline->currentEditor();
        // If the outline kept the same editor, its text and cursor are still as the user left them
        // and must not be reset.
        if (!reopened || reopened == editor)
            return;
        reopened->setFocus(Qt::OtherFocusReason);
        // QLineEdit::setText clears the modified flag and the selection and moves the cursor to
        // the end, so the three are restored after it, not before.
        reopened->setText(typed);
        reopened->setModified(modified);
        // selectionStart is -1 when nothing was selected. setSelection places the cursor itself,
        // so the saved cursor position is needed only in the other case.
        if (selectionStart >= 0)
            reopened->setSelection(selectionStart, selectionLength);
        else
            reopened->setCursorPosition(cursor);
    });
}

// Works out the next selection while the outline still shows the old rows, then reloads. With the
// recent imports at row 1 and imports at rows 2 to 4, deleting the selected row 3 selects row 2;
// deleting rows 2 and 3 finds row 1 above them, which is no import, so the recent imports group
// itself is selected.
void CVGroupsController::recentImportsGroupDidChange(const Notification& notification)
{
    CVRecentImportsGroup* recent = m_library ? m_library->recentImportsGroup() : nullptr;
    // A hidden recent imports group has no rows, so a change inside it alters nothing on show.
    if (!recent || recent->hidden() || !m_outline)
        return;
    const qsizetype selectedRow = m_outline->selectedRow();
    // The present selection is the default and is replaced below only when its own row is among
    // the deleted ones.
    QVariant select = selectedRow >= 0 ? m_outline->itemAtRow(selectedRow) : QVariant();
    const QVariantList deleted = notification.userInfo.value(CVRecentImportsGroup::CVDeletedImportGroupsKey).toList();
    if (!deleted.isEmpty()) {
        QList<qsizetype> rows;
        // Import groups without a row, for example under a collapsed parent, return a negative
        // index and are left out.
        for (const QVariant& group : deleted)
            if (const qsizetype row = m_outline->rowForItem(group); row >= 0)
                rows.append(row);
        // Sorting puts the topmost deleted row first, so the candidate is the row above the whole
        // set and not one between two deleted rows.
        std::sort(rows.begin(), rows.end());
        if (!rows.isEmpty() && rows.contains(selectedRow)) {
            const QVariant above = rows.first() > 0 ? m_outline->itemAtRow(rows.first() - 1) : QVariant();
            auto* aboveGroup = groupOfItem(above);
            select = aboveGroup && aboveGroup->groupType() == CVImportGroupType && !deleted.contains(above) ? above : fromObject(recent);
        }
    }
    // A section or an empty selection yields null here and leaves the choice to reload. Otherwise
    // the group is selected after the reload, since reload itself would first look for the old
    // selection.
    if (CVGroup* group = groupOfItem(select)) {
        reload();
        selectGroup(group);
    } else {
        reload();
    }
}

// Builds the pane at the first request. groupsOutline and sourceListHeader call this for that side
// effect before handing out their pointers.
View* CVGroupsController::view()
{
    if (!m_view)
        buildView();
    return m_view;
}

CVGroupsOutlineView* CVGroupsController::groupsOutline()
{
    view();
    return m_outline;
}

CVSourceHeaderView* CVGroupsController::sourceListHeader()
{
    view();
    return m_header;
}

QWidget* CVGroupsController::sourceView() { return groupsOutline(); }

// Assembles the pane in an order that matters: the data source, the delegate and the row height
// are in place before the first reloadData, and the expansion state is applied once there are rows
// to expand.
void CVGroupsController::buildView()
{
    auto* pane = new GroupsPane;
    // Set before the rest is built, so a call to view() from any callback during construction
    // finds the pane and does not start building a second one.
    m_view = pane;
    m_header = new CVSourceHeaderView(QRectF(0, 0, 220, HeaderHeight));
    m_header->setTitle(localizedString("Groups"));
    m_header->setIsDraggable(true);
    m_header->setDragVertically(true);
    m_header->setDragViewAlignment(CVSourceHeaderView::AlignRight);
    pane->addSubview(m_header);
    pane->header = m_header;
    // The pane is both the parent widget, which ties the outline's lifetime to it, and the object
    // that positions the outline on resize.
    m_outline = new CVGroupsOutlineView(pane);
    pane->outline = m_outline;
    m_outline->header()->hide();
    TableColumn* column = m_outline->addTableColumn(std::make_unique<TableColumn>(GroupsColumn, GroupsColumn));
    column->setWidth(216);
    column->setEditable(true);
    // The same list is used by validateDrop and acceptDrop, so a type added to
    // groupsOutlineDragTypes must be handled in both.
    m_outline->registerForDraggedTypes(groupsOutlineDragTypes());
    m_outline->setOutlineDataSource(this);
    m_outline->setGroupsDelegate(this);
    m_outline->setAction([this](TableView*) { outlineClicked(); });
    m_outline->setDoubleAction([this](TableView* table) { outlineDoubleClicked(table->clickedRow()); });
    buildContextMenu();
    // Applied by hand for the first layout; the observer set up below takes care of later changes
    // of the setting.
    applyIconSizeMode();
    m_outline->reloadData();
    restoreExpandedItems();
    // The two settings of the rows: the counts redraw the list, the size lays it out again.
    UserDefaultsController* values = &UserDefaultsController::sharedUserDefaultsController();
    m_countsObserver = std::make_unique<FunctionObserver>(values, UserDefaultsController::keyPathForKey(CVShowGroupItemCountsKey), ObservingOptions{},
                                                          [this](const QString&, Object*, const KeyValueChange&) {
                                                              // A repaint is enough, because configureCellForGroup
                                                              // reads the count setting each time it fills the
                                                              // cell.
                                                              if (m_outline)
                                                                  m_outline->viewport()->update();
                                                          });
    m_sizeObserver = std::make_unique<FunctionObserver>(values, UserDefaultsController::keyPathForKey(CVGroupsIconSizeModeKey), ObservingOptions{},
                                                        [this](const QString&, Object*, const KeyValueChange&) {
                                                            // The new height is set before the reload, so the
                                                            // rows are laid out with it and not with the old
                                                            // one.
                                                            applyIconSizeMode();
                                                            reload();
                                                        });
}

// Passes the stored size mode through the transformer to get the common row height; the text and
// icon sizes that go with it are chosen in configureCellForGroup.
void CVGroupsController::applyIconSizeMode()
{
    if (m_outline)
        m_outline->setRowHeight(CVGroupsOutlineRowHeightTransformer().transformedValue(
                                    UserDefaults::standardUserDefaults().objectForKey(CVGroupsIconSizeModeKey)).toDouble());
}

// Section rows have a fixed height of 24 in size mode 1; in the other modes, and for group rows,
// the common height set by applyIconSizeMode applies.
double CVGroupsController::heightOfRowByItem(OutlineView* outlineView, const QVariant& item)
{
    if (isSection(item) && UserDefaults::standardUserDefaults().integerForKey(CVGroupsIconSizeModeKey) == 1)
        return 24;
    return outlineView->rowHeight();
}

// Gives null for section names, invalid items and objects that are not groups, so callers use the
// result both as the group and as the test for one.
CVGroup* CVGroupsController::groupOfItem(const QVariant& item)
{
    return dynamic_cast<CVGroup*>(toObject(item));
}

// Splits one sorted list into sections, relying on sortGroupsForSourceList to put the library
// kinds first and the trash last. For library, recent imports, a hidden type group, folder X,
// group Y and trash, the library section gets the first two, the groups section X and Y, and the
// trash section the trash folder.
QList<CVGroup*> CVGroupsController::groupsOfSection(const QString& section) const
{
    if (!m_library)
        return {};
    QList<CVGroup*> sorted = m_library->groups();
    CVGroup::sortGroupsForSourceList(sorted);
    // Answered from the library's own trash folder and not from the sorted list, so the section is
    // simply empty if there is none.
    if (section == CVTrashOutlineItem) {
        if (CVTrashFolder* trash = m_library->trashFolder())
            return {trash};
        return {};
    }
    QList<CVGroup*> libraryItems;
    // The library group is taken from its accessor to guarantee it comes first. The loop skips
    // that type for this reason; otherwise it would be listed twice.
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
            // A hidden group is left out but still stepped over, so it does not turn up in the
            // groups section either.
            if (!recent || !recent->hidden())
                libraryItems.append(group);
            continue;
        }
        if (type == CVItemTypeGroupType) {
            auto* typeGroup = dynamic_cast<CVItemTypeGroup*>(group);
            if (!typeGroup || !typeGroup->hidden())
                libraryItems.append(group);
            continue;
        }
        // The first group of any other kind ends the library section, and index stays on it as the
        // start of the groups section.
        break;
    }
    if (section == CVLibraryOutlineItem)
        return libraryItems;
    QList<CVGroup*> groups;
    for (; index < sorted.size(); ++index) {
        // Whatever follows the trash in the sorted list is ignored, as the trash has a section of
        // its own.
        if (sorted.at(index)->groupType() == CVTrashFolderGroupType)
            break;
        groups.append(sorted.at(index));
    }
    return groups;
}

// Only folders and the recent imports group have child rows; any other group, and null, gives an
// empty list. The outline's child indexes refer to this order, which is why the drop code also
// looks children up through orderedChildren.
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

// An invalid item stands for the invisible root, whose children are the sections. The count must
// come from the same lists that child() indexes, or rows would be missing or empty.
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
    // value() returns an invalid variant for an index out of range, matching the explicit range
    // check on the group lists below.
    if (!item.isValid())
        return arrangedObjects().value(index);
    // The list is computed afresh on each request, so the model may have shrunk since the outline
    // asked for the count; the range check then answers with an invalid item.
    const QList<CVGroup*> children = isSection(item) ? groupsOfSection(item.toString()) : childrenOfGroup(groupOfItem(item));
    return index >= 0 && index < children.size() ? fromObject(children.at(index)) : QVariant();
}

// The recent imports group can open even when it is empty, while a folder needs at least one
// child. Other groups are leaves.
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
        // Upper case is applied after the translation, so translators supply ordinary text. A
        // section that is neither the library nor the groups is taken to be the trash.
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
    // The result can be ignored here, because renameGroupTo puts the row back itself when it
    // refuses the text.
    renameGroupTo(groupOfItem(item), value);
}

// Returns true only when the model was changed. Empty text, a name that may not be edited and a
// name that fails the folder's checks all leave the group as it was.
bool CVGroupsController::renameGroupTo(CVGroup* group, const QVariant& value)
{
    if (!group)
        return false;
    // A refused edit would leave the typed text in the row, so the row is loaded again from the
    // model.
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
        // The name is passed by pointer, so validation may alter it; the steps below work on the
        // value it leaves behind.
        if (!folder->validateName(&name, &error)) {
            Application::sharedApplication().presentError(error);
            return restore();
        }
        // A folder's name also names a directory, so it is trimmed and made fit for a file name.
        // Text of three spaces passes the first check for emptiness but is empty after trimming,
        // hence the second check.
        name = HSExtensions::stringSanitizedForFileName(HSExtensions::stringByTrimmingWhitespace(name));
        if (name.isEmpty() || name == group->name())
            return restore();
    } else if (name == group->name()) {
        // An ordinary group is compared as typed, without trimming. An equal name makes no undo
        // step and needs no redraw.
        return false;
    }
    group->setName(name);
    if (UndoManager* undo = managedObjectContext() ? managedObjectContext()->undoManager() : nullptr)
        undo->setActionName(localizedString("Rename Group"));
    // The whole list is rebuilt and not just the row, then the group is selected and scrolled into
    // view wherever its row now stands.
    reload();
    selectGroup(group);
    return true;
}

bool CVGroupsController::isGroupItem(OutlineView*, const QVariant& item) { return isSection(item); }

// Keeping section rows out of the selection means that selected rows normally stand for groups.
bool CVGroupsController::shouldSelectItem(OutlineView*, const QVariant& item) { return !isSection(item); }

// The library and trash sections stay open. The condition must match shouldShowOutlineCellForItem,
// or a row would have a triangle that does nothing.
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
    // Of the section rows only Groups has a triangle; group rows have theirs whenever they can open.
    return !isSection(item) || item.toString() == CVGroupsOutlineItem;
}

// Hands out one of two shared cells, so a cell holds the state of a single row at a time and
// willDisplayDataCell has to fill m_cell before each row is drawn.
Cell* CVGroupsController::dataCellForTableColumn(OutlineView*, TableColumn* column, const QVariant& item)
{
    if (!column)
        return nullptr;
    return isSection(item) ? static_cast<Cell*>(m_sectionCell.get()) : &m_cell;
}

void CVGroupsController::willDisplayDataCell(OutlineView*, Cell* cell, TableColumn*, const QVariant& item)
{
    // Section rows use the other cell and already have their text from objectValueForTableColumn,
    // so there is nothing to set up for them.
    if (cell != &m_cell)
        return;
    CVGroup* group = groupOfItem(item);
    if (!group)
        return;
    configureCellForGroup(m_cell, group);
}

// Sets each varying property on every call, including those that are off, because the cell still
// carries the values of the row drawn before it. A new property needs a reset here too, or it will
// spill over into other rows.
void CVGroupsController::configureCellForGroup(CVGroupsOutlineCell& cell, CVGroup* group) const
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    auto* folder = dynamic_cast<CVFolder*>(group);
    const bool isFolder = folder && group->groupType() == CVFolderGroupType;
    // A folder whose directory cannot be found on disk is shown in red; groups that are not
    // folders have no directory to miss.
    cell.setTextColor(folder && !folder->folderExists() ? QColor(Qt::red) : Color::controlTextColor());
    // Mode 0 is the compact layout with 16-pixel icons and a border of 1; any other value gives
    // 24-pixel icons, 12-point text and no border.
    const bool large = defaults.integerForKey(CVGroupsIconSizeModeKey) != 0;
    cell.setVerticalBorder(large ? 0 : 1);
    cell.setFont(TextAttributes::systemFont(large ? 12 : TextAttributes::smallSystemFontSize()));
    const QImage icon = iconOfGroup(group);
    const int side = large ? 24 : 16;
    // The side is a bounding box and not the final size: a 32 by 16 icon becomes 16 by 8 in the
    // compact layout. A null icon is replaced by an empty image, which also clears the previous
    // row's.
    cell.setImage(icon.isNull() ? Image() : Image(icon.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // A setting that was never stored counts as on. boolForKey alone could not tell that case from
    // a stored false.
    cell.setShowItemCount(defaults.objectForKey(CVShowGroupItemCountsKey).isValid() ? defaults.boolForKey(CVShowGroupItemCountsKey) : true);
    const bool expanded = m_outline && m_outline->isItemExpanded(fromObject(group));
    // An expanded folder shows its own count, since its subfolders have rows with theirs;
    // collapsed, it shows the total. The choice of jobs below follows the same rule.
    cell.setItemCount(isFolder && expanded ? group->countOfItems() : group->totalNumberOfItems());

    // Progress and error marks are cleared first, because the loop below only ever turns them on.
    cell.setShowProgress(false);
    cell.setShowErrorButton(false);
    cell.setProgressValue(0);
    cell.setProgressMaxValue(0);
    // While a sync runs, the library row shows that progress alone; the early return keeps file
    // jobs from drawing over it.
    if (m_library && group == static_cast<CVGroup*>(m_library->libraryGroup()) && m_syncRunning) {
        cell.setShowSyncProgress(true);
        cell.animateProgress();
        return;
    }
    cell.setShowSyncProgress(false);
    CVFileCopyManager& jobs = CVFileCopyManager::sharedManager();
    // A collapsed folder also stands for the jobs of its subfolders, whose own rows are out of
    // sight.
    const auto groupJobs = isFolder && !expanded ? jobs.jobsForFolderAndSubfolders(folder) : jobs.jobsForGroup(group);
    double value = 0;
    double maximum = 0;
    for (const auto& job : groupJobs) {
        // Running jobs are added up into one bar: 3 of 10 files and 5 of 20 give 8 of 30. A job
        // waiting on conflicts adds no files but shows the error button, so a row can have both.
        if (job->isExecuting()) {
            cell.setShowProgress(true);
            value += double(job->numberOfFilesCopied());
            maximum += double(job->numberOfFilesToCopy());
        } else if (job->isResolvingConflicts()) {
            cell.setShowErrorButton(true);
        }
    }
    cell.setProgressMaxValue(maximum);
    cell.setProgressValue(value);
    if (cell.showProgress())
        cell.animateProgress();
}

// Asks the model first and falls back to a bundled image chosen by the group's type. A null group
// gives a null image, which the caller must handle.
QImage CVGroupsController::iconOfGroup(CVGroup* group)
{
    QImage icon = group ? group->iconImage() : QImage();
    if (!icon.isNull() || !group)
        return icon;
    // Kinds whose model answers no icon of their own.
    QString name;
    switch (group->groupType()) {
    case CVLibraryGroupType: name = QStringLiteral("LibraryGroup"); break;
    case CVRecentImportsGroupType: name = QStringLiteral("RecentImportsGroup"); break;
    case CVSmartGroupType: name = QStringLiteral("SmartGroup"); break;
    case CVImportGroupType: name = QStringLiteral("ImportGroup"); break;
    case CVFolderGroupType:
    case CVRootFolderGroupType: name = QStringLiteral("GenericFolderIcon"); break;
    // Plain item groups and any type not named above share this icon, so a new kind of group still
    // gets a picture.
    default: name = QStringLiteral("ItemGroup"); break;
    }
    return QImage(QStringLiteral(":/images/%1.png").arg(name));
}

// Turns an object ID into the row to animate. A group with no row of its own, or an ID that is no
// group, falls back to the library group's row, so the activity shows somewhere. Without a
// context, outline or library the answer is an invalid item.
std::optional<QVariant> CVGroupsController::itemWithIdentifier(CVOutlineView*, const QVariant& identifier)
{
    ManagedObjectContext* context = managedObjectContext();
    if (!context || !m_outline || !m_library)
        return QVariant();
    auto* group = dynamic_cast<CVGroup*>(context->objectWithID(identifier.value<ManagedObjectID>()));
    const QVariant item = rowItemShowingGroup(group);
    return item.isValid() ? item : fromObject(static_cast<CVGroup*>(m_library->libraryGroup()));
}

// Finds the row that stands for a group at this moment. For folder C inside B inside a collapsed
// A, neither C nor B has a row, so A is returned.
QVariant CVGroupsController::rowItemShowingGroup(CVGroup* group) const
{
    if (!group || !m_outline)
        return QVariant();
    if (m_outline->rowForItem(fromObject(group)) >= 0)
        return fromObject(group);
    // A folder hidden in a collapsed one shows on its nearest ancestor with a row.
    auto* folder = dynamic_cast<CVFolder*>(group);
    // Only ordinary folders are traced upwards; any other group without a row gives an invalid
    // item and leaves the fallback to the caller.
    if (!folder || folder->groupType() != CVFolderGroupType)
        return QVariant();
    for (CVFolder* parent = folder->parent(); parent && parent->groupType() == CVFolderGroupType; parent = parent->parent())
        if (m_outline->rowForItem(fromObject(parent)) >= 0)
            return fromObject(parent);
    return QVariant();
}

void CVGroupsController::observeCopyJobs()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Only imports animate their rows; exports show their progress whenever the row is drawn.
    const auto importJob = [](const Notification& notification) -> CVFileCopyJob* {
        // Returns null for exports and for senders that are not copy jobs, so each handler below
        // needs just one test.
        auto* job = dynamic_cast<CVFileCopyJob*>(notification.object);
        return job && job->isFileImportJob() ? job : nullptr;
    };
    // Animations are keyed by the target's object ID and not by its row, as rows move when the
    // list is rebuilt. The stop handlers must use the same key.
    center.addObserver(this, CVFileCopyJob::CVFileCopyJobDidStartNotification, nullptr, [this, importJob](const Notification& n) {
        if (CVFileCopyJob* job = importJob(n); job && job->targetGroup() && m_outline)
            m_outline->startAnimationForItemWithIdentifier(QVariant::fromValue(job->targetGroup()->objectID()));
    });
    center.addObserver(this, CVFileCopyJob::CVFileCopyJobDidUpdateProgressNotification, nullptr, [this, importJob](const Notification& n) {
        if (CVFileCopyJob* job = importJob(n))
            reloadRowsOfJob(job);
    });
    // Each of these four ends the animation, including a job halted by conflicts; its row then
    // shows the error button instead.
    for (const QString& name : {CVFileCopyJob::CVFileCopyJobDidCancelNotification, CVFileCopyJob::CVFileCopyJobDidFindConflictsNotification,
                                CVFileCopyJob::CVFileCopyJobDidEncounterErrorNotification, CVFileCopyJob::CVFileCopyJobDidEndNotification})
        center.addObserver(this, name, nullptr, [this, importJob](const Notification& n) {
            if (CVFileCopyJob* job = importJob(n); job && job->targetGroup() && m_outline)
                m_outline->stopAnimationForItemWithIdentifier(QVariant::fromValue(job->targetGroup()->objectID()));
        });
    center.addObserver(this, CVISyncOperationDidStartNotification, nullptr, [this](const Notification&) {
        // Recorded even without an outline, so that a view built during the sync draws the library
        // row correctly.
        m_syncRunning = true;
        if (m_outline && m_library)
            m_outline->startAnimationForItemWithIdentifier(QVariant::fromValue(m_library->libraryGroup()->objectID()));
    });
    center.addObserver(this, CVISyncOperationDidEndNotification, nullptr, [this](const Notification&) {
        // Cleared before the animation stops, so that a redraw caused by stopping no longer shows
        // the sync indicator.
        m_syncRunning = false;
        if (m_outline && m_library)
            m_outline->stopAnimationForItemWithIdentifier(QVariant::fromValue(m_library->libraryGroup()->objectID()));
    });
}

// Collects the rows first and reloads them afterwards, each one once: ten folders imported into
// the same parent redraw that parent a single time per progress notice.
void CVGroupsController::reloadRowsOfJob(CVFileCopyJob* job)
{
    if (!m_outline)
        return;
    QVariantList rows;
    const auto add = [&rows](const QVariant& item) {
        if (item.isValid() && !rows.contains(item))
            rows.append(item);
    };
    // A job without a target gives an invalid item, which add() drops.
    add(rowItemShowingGroup(job->targetGroup()));
    const auto* import = dynamic_cast<CVFileImportJob*>(job);
    for (CVFolder* folder : import ? import->importedFolders() : QList<CVFolder*>()) {
        // Both the imported folder's own row and its nearest visible ancestor are refreshed,
        // because the ancestor may show totals that include the new files. Ancestors further up
        // are not touched.
        if (m_outline->rowForItem(fromObject(folder)) >= 0)
            add(fromObject(folder));
        for (CVFolder* parent = folder->parent(); parent && parent->groupType() == CVFolderGroupType; parent = parent->parent())
            if (m_outline->rowForItem(fromObject(parent)) >= 0) {
                add(fromObject(parent));
                break;
            }
    }
    for (const QVariant& row : rows)
        m_outline->reloadItem(row);
}

// Carries the outline's selection into the controller. During a rebuild rows vanish and return,
// and passing on those passing states would lose the user's selection.
void CVGroupsController::selectionDidChange(OutlineView*)
{
    if (m_reloading || !m_outline)
        return;
    // The groups of the selected rows, in the outline's order; section rows select nothing.
    QList<CVGroup*> groups;
    for (qsizetype row : m_outline->selectedRowIndexes())
        if (CVGroup* group = groupOfItem(m_outline->itemAtRow(row)))
            groups.append(group);
    // An empty selection goes through the setter for a single group, so the list setter is never
    // given an empty list.
    if (groups.isEmpty())
        setSelectedGroup(nullptr);
    else
        setSelectedGroups(groups);
}

// Reads the selection stored with the library. The tree is walked first, root and trash included,
// before the stored groups are read.
QList<CVGroup*> CVGroupsController::savedSelection() const
{
    QList<CVGroup*> result;
    if (!m_library)
        return result;
    m_library->groups();
    QList<CVFolder*> folders;
    if (CVRootFolder* root = m_library->rootFolder())
        folders.append(root);
    if (CVTrashFolder* trash = m_library->trashFolder())
        folders.append(trash);
    // The list works as a stack: each folder is taken off the end and its subfolders are put on.
    // The results of groups() are unused here and in the line before the walk, so those calls
    // matter only for what they set up in the model.
    while (!folders.isEmpty()) {
        CVFolder* folder = folders.takeLast();
        folder->groups();
        folders.append(folder->folders());
    }
    // The stored list is typed as plain managed objects; entries that are not groups are passed
    // over.
    for (ManagedObject* object : m_library->selectedGroups())
        if (auto* group = dynamic_cast<CVGroup*>(object))
            result.append(group);
    return result;
}

// Stores what the user opened so that the next rebuild can restore it. Rebuilds open items too,
// and the flag keeps those from being written back. Sections match neither cast, so their state is
// not stored.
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
    // Collapsing a parent can take the selected row off the list. The library group is chosen
    // then, as selecting the hidden group again would make selectGroup reopen the parent just
    // closed.
    if (selectedGroup() && m_outline->rowForItem(fromObject(selectedGroup())) < 0 && m_library)
        selectGroup(static_cast<CVGroup*>(m_library->libraryGroup()));
}

// Brings the outline in line with the expansion flags in the model, from the outside in, since an
// item has a row only after its parent has been opened. It clears m_reloading at the end, so a
// caller that still needs the flag must set it again.
void CVGroupsController::restoreExpandedItems()
{
    if (!m_outline)
        return;
    m_reloading = true;
    // Sections keep no stored state, so each rebuild opens them all. This also has to come first,
    // because the items below are rows inside them.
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

// Descends only into folders it has opened; anything below a closed folder has no row to act on. A
// deeper folder keeps its stored flag and is restored once its parent opens.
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

// Opens whatever hides the group so that it gets a row. It does not select, and it gives no sign
// if the group still has none, so selectGroup looks the row up again.
void CVGroupsController::expandAllParentsForGroup(CVGroup* group)
{
    if (!m_outline || !group)
        return;
    // Groups that cannot lie in a folder have one possible container: the recent imports for an
    // import group, otherwise the groups section.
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
    // The climb goes from the inside out, and prepending reverses it: for a group in B inside A
    // the list ends up as A, B. A must be expanded first, because B has no row until then. The
    // root is left out, as it is not shown as a row.
    for (; parent && parent->groupType() != CVRootFolderGroupType; parent = parent->parent())
        ancestors.prepend(parent);
    for (CVFolder* ancestor : ancestors)
        m_outline->expandItem(fromObject(ancestor));
}

// The common way to change the selection from code: it updates both the outline and the
// controller. Null and tag groups are replaced by the library group, so passing null means "back
// to the library".
void CVGroupsController::selectGroup(CVGroup* group)
{
    if ((!group || group->isTagGroup()) && m_library)
        group = static_cast<CVGroup*>(m_library->libraryGroup());
    if (m_outline && group) {
        const QVariant item = fromObject(group);
        // Parents are opened only when the group has no row, which leaves the user's collapsed
        // folders alone otherwise.
        if (m_outline->rowForItem(item) < 0)
            expandAllParentsForGroup(group);
        const qsizetype row = m_outline->rowForItem(item);
        if (row >= 0) {
            m_outline->scrollRowToVisible(row);
            m_outline->selectRowIndexes({row});
        }
    }
    // Runs even without an outline or a row, so the selected group is correct before the view is
    // built and for groups the list cannot show.
    setSelectedGroup(group);
}

// Rebuilds at once, unlike scheduleReload, and makes no attempt to save an open name editor.
// Commands use it when they need the new rows on the very next line.
void CVGroupsController::reload()
{
    if (!m_outline)
        return;
    m_reloading = true;
    m_outline->reloadData();
    restoreExpandedItems();
    // restoreExpandedItems has just cleared the flag; it is set again so that selecting the row
    // below is not reported as a choice by the user.
    m_reloading = true;
    if (selectedGroup()) {
        const qsizetype row = m_outline->rowForItem(fromObject(selectedGroup()));
        if (row >= 0)
            m_outline->selectRowIndexes({row});
    }
    m_reloading = false;
    // The selected group may have gone with the change (an undone add): fall back to the outline's selection.
    const qsizetype row = m_outline->selectedRow();
    CVGroup* shown = row >= 0 ? groupOfItem(m_outline->itemAtRow(row)) : nullptr;
    // After an undone add the group has no row and the outline may have no selection: shown is
    // null, differs from the selected group, and selectGroup falls back to the library group.
    if (shown != selectedGroup())
        selectGroup(shown);
}

// A new group goes inside the selected folder if that is open on screen, and beside it if it is
// closed. With a nested group selected it becomes a sibling; in any other case, the trash
// included, it goes into the root folder.
CVFolder* CVGroupsController::parentForNewGroup() const
{
    CVGroup* selected = selectedGroup();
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

// Unlike parentForNewGroup this reads the model's expansion flag and also requires existing
// subfolders, so a folder without any gets the new one beside it. The trash is never used as the
// container.
CVFolder* CVGroupsController::parentForNewFolder() const
{
    CVGroup* selected = selectedGroup();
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

// Does nothing while the outline is off screen or the group has no row, so callers reload and
// select first to be sure the row exists.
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
    // The parent link is made before pending changes are processed, so the list never sees the new
    // group without a place in the tree.
    parent->addGroupsObject(group);
    context->processPendingChanges();
    if (UndoManager* undo = context->undoManager())
        undo->setActionName(localizedString("New Group"));
    reload();
    selectGroup(group);
    // Editing comes last, because a reload after this point would close the editor.
    startEditingGroup(group);
    return group;
}

// Returns null when a subfolder is asked for and the selection is no folder. As a subfolder it
// goes into the selected folder; otherwise parentForNewFolder decides.
CVFolder* CVGroupsController::newFolder(bool asSubfolder)
{
    ManagedObjectContext* context = managedObjectContext();
    CVFolder* parent = asSubfolder ? dynamic_cast<CVFolder*>(selectedGroup()) : parentForNewFolder();
    if (!context || !parent || !m_library)
        return nullptr;
    auto* folder = dynamic_cast<CVFolder*>(context->insertNewObjectForEntityForName(QStringLiteral("Folder")));
    if (!folder)
        return nullptr;
    // The directory is made by the name's change, so the folder needs its parent first.
    const QString name = HSExtensions::makeFilenameUniqueInDirectory(localizedString("Untitled Folder"), parent->absoluteFilename());
    parent->addFoldersObject(folder);
    folder->setName(name);
    // The top level of the list is read from the library's groups, so a folder placed in the root
    // is added there as well. A nested folder is reached through its parent's children and must
    // not appear at the top too.
    if (!asSubfolder && parent == m_library->rootFolder())
        m_library->addGroupsObject(folder);
    context->processPendingChanges();
    if (UndoManager* undo = context->undoManager())
        undo->setActionName(localizedString("New Folder"));
    // Saved before the user starts to type a name, so the library already knows the folder under
    // its untitled name, even if editing is cancelled.
    CVLibraryManager::sharedManager().saveLibrary();
    reload();
    selectGroup(folder);
    startEditingGroup(folder);
    return folder;
}

// didEnd is called once before this returns, with or without an outline, and does not wait for the
// effect. The animation gets an empty callback for that reason; passing didEnd on would run it
// twice.
void CVGroupsController::showRemoveAnimationForGroup(CVGroup* group, const std::function<void()>& didEnd)
{
    // The effect plays over the row's image on its own; the model changes at once, so the commands and
    // the list see the removal straight away.
    if (m_outline && m_outline->isVisible()) {
        const qsizetype row = m_outline->rowForItem(fromObject(group));
        if (row >= 0)
            m_outline->showDeleteAnimationForRows({row}, [] {});
    }
    if (didEnd)
        didEnd();
}

void CVGroupsController::addGroup(QObject*) { newGroup(); }
void CVGroupsController::addFolder(QObject*) { newFolder(false); }
void CVGroupsController::addSubfolder(QObject*)
{
    if (dynamic_cast<CVFolder*>(selectedGroup()))
        newFolder(true);
}
void CVGroupsController::renameGroup(QObject*)
{
    if (selectedGroup() && selectedGroup()->canEditName())
        startEditingGroup(selectedGroup());
}
void CVGroupsController::remove(QObject*)
{
    // Removing a folder can delete other selected groups that lie inside it, so each one is
    // checked again just before its turn.
    for (CVGroup* group : selectedGroups())
        if (!group->isDeleted() && group->canRemove())
            removeGroup(group);
}

// Picks the first operation in the user's order of preference that the source allows. With action
// 1, a source offering copy and link, and a target offering just copy, link comes first and is
// allowed, but is turned into a copy.
unsigned CVGroupsController::fileDropOperation(qint64 action, unsigned sourceMask, unsigned targetOperation)
{
    if (targetOperation == DragOperation::None)
        return DragOperation::None;
    const bool copy = sourceMask & DragOperation::Copy;
    const bool link = sourceMask & DragOperation::Link;
    // A generic drag counts as a move, so a source that does not name a move outright can still
    // take part in one.
    const bool move = sourceMask & (DragOperation::Generic | DragOperation::Move);
    // A folder target offers no link: a chosen link becomes a copy.
    const unsigned linkOperation = (targetOperation & DragOperation::Link) ? DragOperation::Link : DragOperation::Copy;
    unsigned order[3];
    if (action == 0) {
        order[0] = DragOperation::Copy, order[1] = DragOperation::Link, order[2] = DragOperation::Move;
    } else if (action == 1) {
        order[0] = DragOperation::Link, order[1] = DragOperation::Copy, order[2] = DragOperation::Move;
    } else {
        // Any action other than 0 or 1 prefers to move.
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
    // Reached when the source's mask holds none of the three operations.
    return DragOperation::None;
}

// Translates the drop operation into the import job's numbers: 1 for a link, 2 for a move, 0 for a
// copy. A refused drop also gives 0, so the caller has to rule that out beforehand.
int CVGroupsController::fileImportOperationType(qint64 action, unsigned sourceMask, unsigned targetOperation)
{
    switch (fileDropOperation(action, sourceMask, targetOperation)) {
    case DragOperation::Link: return 1;
    case DragOperation::Move: return 2;
    default: return 0;
    }
}

// Finds the group that a drag of items, files or links would land on. A negative child index means
// "on the item", any other means "between its children". Drops on sections or empty space are led
// to a nearby group, with the library group as the fallback.
CVGroup* CVGroupsController::dropTargetForProposal(const QVariant& item, qsizetype childIndex) const
{
    if (!m_library)
        return nullptr;
    CVGroup* libraryGroup = static_cast<CVGroup*>(m_library->libraryGroup());
    // An index past the end means the gap below the last row and resolves to the last group: with
    // three groups, index 3 gives the third.
    const auto itemOf = [](const QList<CVGroup*>& items, qsizetype index) -> CVGroup* {
        if (items.isEmpty())
            return nullptr;
        return index < items.size() ? items.at(index) : items.last();
    };
    if (!item.isValid()) {
        if (childIndex < 0)
            return libraryGroup;
        const QVariantList sections = arrangedObjects();
        // Below the last section lies the trash, so a drop there is aimed at the trash folder.
        if (childIndex >= sections.size())
            return m_library->trashFolder();
        CVGroup* first = itemOf(groupsOfSection(sections.at(childIndex).toString()), 0);
        return first ? first : libraryGroup;
    }
    if (isSection(item)) {
        // A drop on the section title itself has index -1, which the clamp turns into 0, the
        // section's first group.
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
    if (selectedGroup() && selectedGroup()->canRemove())
        removeGroup(selectedGroup());
}

void CVGroupsController::outlineViewEnterKeyPressed(CVOutlineView*, const Event&) { renameGroup(nullptr); }

// -- Drag and drop

QStringList CVGroupsController::groupsOutlineDragTypes()
{
    QStringList types = {CVGroupPasteboard::CVGroupPboardType, CVItem::CVItemsPboardType, CVGroupPasteboard::CVItemLinkPboardType,
                         PasteboardType::FileNames, PasteboardType::FilesPromise};
    for (const QString& type : CVPlugInManager::sharedManager().readablePasteboardTypes())
        if (!types.contains(type))
            types.append(type);
    return types;
}

// Turns the gap in an open folder into a group: an empty folder stands for itself, and an index
// past the end gives the last child. The index must not be negative.
static CVGroup* orderedChildOfFolder(CVFolder* folder, qsizetype index)
{
    const QList<CVGroup*> children = folder->orderedChildren();
    if (children.isEmpty())
        return folder;
    return index < children.size() ? children.at(index) : children.last();
}

// Answers two questions for a dragged group: which group receives it, and which row to highlight.
// They differ where the target has no row, as with the root folder, for which a section is
// highlighted.
CVGroupsController::GroupDrop CVGroupsController::groupDropForProposal(const QVariant& item, qsizetype childIndex) const
{
    GroupDrop drop;
    if (!m_library)
        return drop;
    CVFolder* root = m_library->rootFolder();
    const QVariantList sections = arrangedObjects();
    if (!item.isValid()) {
        drop.destination = root;
        // Empty space that belongs to no section highlights the groups section, which shows the
        // contents of the root.
        drop.item = childIndex >= 0 && childIndex < sections.size() ? sections.at(childIndex) : QVariant(CVGroupsOutlineItem);
    } else if (isSection(item)) {
        const QList<CVGroup*> groups = groupsOfSection(item.toString());
        if (childIndex < 0) {
            drop.destination = root;
            drop.item = CVGroupsOutlineItem;
        } else if (groups.isEmpty()) {
            drop.destination = root;
            drop.item = item;
        } else {
            // A gap between rows counts as the group just below it, and the gap after the last one
            // as the last group.
            drop.destination = childIndex < groups.size() ? groups.at(childIndex) : groups.last();
            drop.item = fromObject(drop.destination);
        }
    } else if (CVGroup* group = groupOfItem(item); group && childIndex < 0) {
        drop.destination = group;
        drop.item = item;
    } else if (auto* folder = dynamic_cast<CVFolder*>(group)) {
        drop.destination = orderedChildOfFolder(folder, childIndex);
        drop.item = fromObject(drop.destination);
    } else {
        return {};
    }
    // A folder the outline shows no row for is highlighted as its place in its parent.
    if (auto* folder = dynamic_cast<CVFolder*>(groupOfItem(drop.item));
        folder && folder->parent() && m_outline && m_outline->rowForItem(drop.item) < 0) {
        // The index comes from the parent's orderedChildren, the same list destinationForDrop
        // reads, so the drop that follows resolves to this very folder.
        drop.childIndex = folder->parent()->orderedChildren().indexOf(folder);
        drop.item = fromObject(folder->parent());
    }
    return drop;
}

// Used when the drop is carried out, with the item and index that validateDrop may already have
// redirected through setDropItem. It therefore maps positions more plainly than the proposal
// methods, and whatever it cannot place goes to the root folder.
CVGroup* CVGroupsController::destinationForDrop(const QVariant& item, qsizetype childIndex) const
{
    if (!m_library)
        return nullptr;
    if (CVGroup* group = groupOfItem(item)) {
        if (childIndex < 0)
            return group;
        if (auto* folder = dynamic_cast<CVFolder*>(group))
            return orderedChildOfFolder(folder, childIndex);
        return group;
    }
    if (isSection(item) && childIndex >= 0) {
        const QList<CVGroup*> groups = groupsOfSection(item.toString());
        if (childIndex < groups.size())
            return groups.at(childIndex);
    }
    return m_library->rootFolder();
}

// Starts the drag of a single group: of several items only the first is taken. False means that no
// drag begins.
bool CVGroupsController::writeItems(OutlineView*, const QVariantList& items, Pasteboard& pasteboard)
{
    CVGroup* group = items.isEmpty() ? nullptr : groupOfItem(items.first());
    if (!group || !group->canDragGroup())
        return false;
    // An edit still open in the info pane is stored first, so the drag carries current data.
    if (libraryItemsController())
        libraryItemsController()->commitInfoEditing();
    CVGroupPasteboard::Contents contents;
    if (!CVGroupPasteboard::writeToPasteboard(group, contents))
        return false;
    pasteboard.declareTypes({CVGroupPasteboard::CVGroupPboardType}, nullptr);
    if (!pasteboard.setString(contents.data.value(CVGroupPasteboard::CVGroupPboardType).toString(), CVGroupPasteboard::CVGroupPboardType))
        return false;
    auto* folder = dynamic_cast<CVFolder*>(group);
    // The promise lets the group be dropped as a folder of files, with this controller supplying
    // them in namesOfPromisedFilesDroppedAtDestination. A folder missing from disk has nothing to
    // export and makes no promise.
    if (!folder || folder->folderExists())
        FilePromise::writePromise(pasteboard, {CVGroupPasteboard::FolderFileType}, this);
    return true;
}

// Decides while the drag hovers: it picks the best data type, finds the target, moves the
// highlight there and returns the operation to offer. Nothing in the model changes here;
// acceptDrop does the work and makes its own checks.
unsigned CVGroupsController::validateDrop(OutlineView* outlineView, const DraggingInfo& info, const QVariant& item, qsizetype childIndex)
{
    if (!info.pasteboard || !m_library)
        return DragOperation::None;
    Pasteboard& pasteboard = *info.pasteboard;
    const QStringList types = groupsOutlineDragTypes();
    const QString best = pasteboard.availableTypeFromArray(types);
    if (best.isEmpty())
        return DragOperation::None;
    // Dragged groups take a separate path, because they may go to the root folder, which has no
    // row, while items and files need a real group.
    if (best == CVGroupPasteboard::CVGroupPboardType) {
        const GroupDrop drop = groupDropForProposal(item, childIndex);
        if (!drop.destination)
            return DragOperation::None;
        outlineView->setDropItem(drop.item, drop.childIndex);
        return CVGroupsDropRules::dragOperation(drop.destination, pasteboard, {CVGroupPasteboard::CVGroupPboardType});
    }
    CVGroup* target = dropTargetForProposal(item, childIndex);
    if (!target)
        return DragOperation::None;
    QVariant highlight = fromObject(target);
    // A folder without a row cannot be highlighted, so its parent is marked in its place.
    if (auto* folder = dynamic_cast<CVFolder*>(target); folder && folder->parent() && m_outline && m_outline->rowForItem(highlight) < 0)
        highlight = fromObject(folder->parent());
    // Index -1 marks the whole row and not a gap, since the data goes into the group and not to a
    // position in the list.
    outlineView->setDropItem(highlight, -1);
    const unsigned mask = info.sourceOperationMask;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (best == CVItem::CVItemsPboardType)
        return CVGroupsDropRules::dragOperation(target, pasteboard, types);
    if (best == PasteboardType::FileNames) {
        // What the target allows is worked out first, then weighed against the user's default
        // action and the operations the source offers.
        const unsigned offered = CVGroupsDropRules::dragOperation(target, pasteboard, {PasteboardType::FileNames});
        return fileDropOperation(defaults.integerForKey(CVDefaultFileImportActionKey), mask, offered);
    }
    const unsigned operation = CVGroupsDropRules::dragOperation(target, pasteboard, types);
    if (operation == DragOperation::None)
        return DragOperation::None;
    // Web links follow a preference of their own. This comes after the general check, so a target
    // that refuses the data is never offered a capture.
    if (CVGroupsDropRules::isWebLink(pasteboard))
        return CVGroupsDropRules::webLinkDropOperation(defaults.integerForKey(CVDefaultWebLinkDragActionKey), mask, operation,
                                                      CVGroupsDropRules::canMakeWebCapture(pasteboard));
    if (best == PasteboardType::FilesPromise)
        return CVGroupsDropRules::dragOperation(target, pasteboard, {PasteboardType::FilesPromise});
    return operation;
}

// Hands the files to the copy manager as one job. True means the job was queued; progress and
// errors arrive later through the notifications handled in observeCopyJobs.
bool CVGroupsController::importFilesForDrop(const QStringList& files, CVGroup* destination, int operationType)
{
    if (files.isEmpty() || !destination)
        return false;
    CVFileCopyManager::sharedManager().addJob(CVFileImportJob::importJobForFiles(files, destination, operationType));
    return true;
}

// The result is either true or no value at all, so callers test has_value and not the boolean
// inside.
std::optional<bool> CVGroupsController::importPromisedFilesForDrop(Pasteboard& pasteboard, CVGroup* destination)
{
    // The files arrive in a fresh folder of the library's imports; the import core imports them once
    // they are all there.
    bool received = false;
    // The callback captures local variables by reference and its outcome is read on the next
    // lines, so it has to run before addFilePromise returns.
    CVGroupPasteboard::addFilePromise(destination, [&](const QString& folder) {
        Error error;
        const QStringList names = FilePromise::receivePromisedFiles(pasteboard, folder, &error);
        // An empty list without an error still counts as received; only an empty list with an
        // error is a failure.
        received = !names.isEmpty() || error.isNull();
        if (!received)
            util::logLine(formatString(QStringLiteral("Unable to receive promised files: %@"), error.description()));
        return names;
    }, false);
    if (!received)
        return std::nullopt;
    return true;
}

// Drops the items one by one and stops at the first refusal. Items before it keep their new place,
// so pending changes are processed and the list reloaded whatever the outcome.
bool CVGroupsController::acceptItemsDrop(const QList<CVItem*>& items, CVGroup* destination)
{
    bool accepted = true;
    try {
        for (CVItem* item : items) {
            QString failure;
            if (!CVGroupsDropRules::dropItem(item, destination, &failure)) {
                m_lastDropFailure = failure;
                accepted = false;
                break;
            }
        }
    } catch (const std::exception& exception) {
        util::logLine(formatString(QStringLiteral("Exception when moving files: %@"), QString::fromUtf8(exception.what())));
    }
    if (ManagedObjectContext* context = managedObjectContext())
        context->processPendingChanges();
    reload();
    return accepted;
}

// Moves a dragged group to its destination. Folders move with their directory through
// moveToFolder, item groups only change their parent, and the trash leads to removal.
bool CVGroupsController::acceptGroupDrop(CVGroup* group, CVGroup* destination)
{
    if (!m_library || !group)
        return false;
    CVFolder* root = m_library->rootFolder();
    auto* folder = dynamic_cast<CVFolder*>(destination);
    const bool toTrash = folder && folder->groupType() == CVTrashFolderGroupType;
    if (auto* dragged = dynamic_cast<CVFolder*>(group)) {
        // A destination that is not a folder means the drop landed among top-level groups, so the
        // root folder takes the group.
        if (!folder)
            folder = root;
        // When deletions are to be confirmed, the drop takes the same path as the Remove command
        // and not a direct move to the trash.
        if (toTrash && UserDefaults::standardUserDefaults().boolForKey(CVConfirmFolderDeleteKey)) {
            removeGroup(group);
            return true;
        }
        // Noted before the move, because reload falls back to another row when the group ends up
        // inside a closed folder.
        const bool wasSelected = selectedGroup() == group;
        // A refused move leaves a message for the user in m_lastDropFailure and skips the reload.
        if (!dragged->moveToFolder(folder)) {
            m_lastDropFailure = formatString(localizedString("The folder %@ could not be moved into %@."), dragged->name(), folder->name());
            return false;
        }
        if (ManagedObjectContext* context = managedObjectContext())
            context->processPendingChanges();
        reload();
        if (wasSelected)
            selectGroup(group);
        return true;
    }
    if (toTrash) {
        removeGroup(group);
        reload();
        return true;
    }
    auto* itemGroup = dynamic_cast<CVItemGroup*>(group);
    // Other kinds, such as import groups, cannot be put into a folder.
    if (!itemGroup)
        return false;
    if (!folder)
        folder = root;
    const bool wasSelected = selectedGroup() == group;
    folder->addGroupsObject(itemGroup);
    if (ManagedObjectContext* context = managedObjectContext())
        context->processPendingChanges();
    reload();
    // A selected group stays selected in its new place, its new parents opened to show it.
    if (wasSelected)
        selectGroup(group);
    return true;
}

// Carries the drop out. The best type is determined again with the same list as in validateDrop,
// then items, groups, files and promises each go to their own helper; web links, pictures and text
// are dealt with at the end.
bool CVGroupsController::acceptDrop(OutlineView*, const DraggingInfo& info, const QVariant& item, qsizetype childIndex)
{
    if (!info.pasteboard || !m_library)
        return false;
    // Cleared at the start, so that a message from an earlier drop is not taken for this one's.
    m_lastDropFailure.clear();
    if (libraryItemsController())
        libraryItemsController()->commitInfoEditing();
    Pasteboard& pasteboard = *info.pasteboard;
    CVGroup* destination = destinationForDrop(item, childIndex);
    // Only the absence of a root folder can leave the drop without a destination here.
    if (!destination)
        return false;
    const QStringList types = groupsOutlineDragTypes();
    const QString best = pasteboard.availableTypeFromArray(types);
    const unsigned mask = info.sourceOperationMask;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (best == CVItem::CVItemsPboardType)
        return acceptItemsDrop(CVGroupsDropRules::itemsFromPasteboard(pasteboard), destination);
    if (best == CVGroupPasteboard::CVGroupPboardType)
        return acceptGroupDrop(CVGroupsDropRules::groupFromPasteboard(pasteboard), destination);
    if (best == PasteboardType::FileNames) {
        const unsigned offered = CVGroupsDropRules::dragOperation(destination, pasteboard, {PasteboardType::FileNames});
        // A refusal has to be caught here, because fileImportOperationType would turn it into 0
        // and the files would be copied.
        if (offered == DragOperation::None)
            return false;
        const int type = fileImportOperationType(defaults.integerForKey(CVDefaultFileImportActionKey), mask, offered);
        return importFilesForDrop(pasteboard.fileNames(), destination, type);
    }
    if (best == PasteboardType::FilesPromise) {
        const std::optional<bool> received = importPromisedFilesForDrop(pasteboard, destination);
        return received.has_value();
    }
    const unsigned offered = CVGroupsDropRules::dragOperation(destination, pasteboard, types);
    if (offered == DragOperation::None)
        return false;
    // A web link to be captured goes to the download queue; every other web link, picture or text becomes
    // new items through the content plug-ins, kept in an import group of their own.
    if (CVGroupsDropRules::isWebLink(pasteboard)) {
        const qint64 action = defaults.integerForKey(CVDefaultWebLinkDragActionKey);
        const unsigned operation =
            CVGroupsDropRules::webLinkDropOperation(action, mask, offered, CVGroupsDropRules::canMakeWebCapture(pasteboard));
        if (operation == DragOperation::None)
            return false;
        // A capture needs both a copy operation and an action other than 0. A copy with action 0,
        // or a link, goes on to become ordinary items below.
        if (operation == DragOperation::Copy && action != 0)
            return CVGroupPasteboard::addWebLinkDownload(destination, pasteboard.url(), int(action));
    }
    // An empty result means nothing on the pasteboard could be turned into an item; the drop is
    // refused before an import group is made.
    const QList<CVItem*> made = CVItemPasteboard::itemsFromDataOnPasteboard(pasteboard, types, destination);
    if (made.isEmpty())
        return false;
    CVGroupPasteboard::addImportedItems(destination, made, CVGroupPasteboard::importDataTypeForItems(made));
    if (ManagedObjectContext* context = managedObjectContext())
        context->processPendingChanges();
    reload();
    return true;
}

// Called when the promise from writeItems is redeemed. It makes the export folder, opens the
// export sheet and returns the folder's name at once; the files follow through the export job.
QStringList CVGroupsController::namesOfPromisedFilesDroppedAtDestination(const QString& destinationFolder)
{
    m_lastDropFailure.clear();
    CVGroup* group = CVGroupsDropRules::groupFromPasteboard(Pasteboard::pasteboardWithName(Pasteboard::DragPboard));
    if (!group)
        return {};
    // The name is made fit for a file first and unique second. The other way round, cleaning could
    // turn a unique name back into one that is taken.
    const QString name = HSExtensions::makeFilenameUniqueInDirectory(HSExtensions::stringSanitizedForFileName(group->name()),
                                                                    destinationFolder);
    const QString path = QDir(destinationFolder).filePath(name);
    Error error;
    // The path must lie within the destination, whatever the group is called. mkdir creates only
    // the last level and fails if the folder exists, so the destination itself has to be there
    // already.
    if (name.isEmpty() || !HSExtensions::isPathInsideFolder(path, destinationFolder) || !QDir().mkdir(path)) {
        m_lastDropFailure = formatString(localizedString("The folder \"%@\" could not be created in %@."), name, destinationFolder);
        util::logLine(formatString(QStringLiteral("Unable to create export folder at path %@"), path));
        const Error failure =
            Error::make(QStringLiteral("NSCocoaErrorDomain"), 513, m_lastDropFailure, localizedString("The group was not exported."));
        // The library manager's presenter is used if there is one; otherwise the application shows
        // the error, so the failure is reported either way.
        if (CVAlertPresenter* presenter = CVLibraryManager::sharedManager().alertPresenter())
            presenter->presentError(failure);
        else
            Application::sharedApplication().presentError(failure);
        return {};
    }
    CVFileExportPanel::sharedExportPanel().showSheetForExportJob(CVFileExportJob::exportJobForGroup(group, path),
                                                               libraryWindow());
    return {name};
}

// -- Commands

void CVGroupsController::buildContextMenu()
{
    m_contextMenu = new Menu(QString(), m_outline);
    // The action strings name this controller's commands, and validateMenuItem compares two of
    // them literally. Renaming a command means changing its string in both places.
    const auto add = [this](const QString& title, const QString& action) {
        MenuItem* item = m_contextMenu->addItemWithTitle(title, action);
        item->setTarget(this);
        return item;
    };
    add(localizedString("New Group"), QStringLiteral("addGroup:"));
    add(localizedString("New Smart Group..."), QStringLiteral("addSmartGroup:"));
    add(localizedString("New Folder"), QStringLiteral("addFolder:"));
    add(localizedString("New Subfolder"), QStringLiteral("addSubfolder:"));
    m_contextMenu->addItem(MenuItem::separatorItem());
    add(localizedString("Rename"), QStringLiteral("renameGroup:"));
    add(localizedString("Edit Smart Group..."), QStringLiteral("editSmartGroup:"));
    add(localizedString("Add to Favorites"), QStringLiteral("addToFavorites:"));
    add(localizedString("Clear Recent Imports"), QStringLiteral("clearRecentImports:"));
    m_contextMenu->addItem(MenuItem::separatorItem());
    add(localizedString("Remove"), QStringLiteral("remove:"));
    m_outline->setMenu(m_contextMenu);
}

// Either import groups or items are enough, since clearRecentImports empties both.
bool CVGroupsController::canClearRecentImports() const
{
    CVRecentImportsGroup* recent = m_library ? m_library->recentImportsGroup() : nullptr;
    return recent && (!recent->importGroups().isEmpty() || !recent->items().isEmpty());
}

bool CVGroupsController::canAddToFavorites() const
{
    // A favorite of the store holds no group to come back to, so none is made until it can.
    return false;
}

// Answers for the two commands with rules of their own and leaves the rest to the base class. A
// null item has an empty action and therefore goes to the base class too.
bool CVGroupsController::validateMenuItem(MenuItem* item)
{
    const QString action = item ? item->action() : QString();
    if (action == QStringLiteral("clearRecentImports:"))
        return canClearRecentImports();
    if (action == QStringLiteral("addToFavorites:"))
        return canAddToFavorites();
    return CVSourceController::validateMenuItem(item);
}

void CVGroupsController::addSmartGroup(QObject*)
{
    if (libraryItemsController())
        libraryItemsController()->commitInfoEditing();
    // The editor is a callable set from outside. Null asks it for a new smart group, while
    // editSmartGroup passes the one to change.
    if (m_smartGroupEditor)
        m_smartGroupEditor(nullptr);
    else
        CVStandInLog::record(QStringLiteral("CVGroupsController addSmartGroup"));
}

// Works on the selected group, not on a clicked row, so a caller such as outlineDoubleClicked must
// select the group first.
void CVGroupsController::editSmartGroup(QObject*)
{
    if (!selectedGroup() || selectedGroup()->groupType() != CVSmartGroupType)
        return;
    if (m_smartGroupEditor)
        m_smartGroupEditor(selectedGroup());
    else
        CVStandInLog::record(QStringLiteral("CVGroupsController editSmartGroup ") + selectedGroup()->name());
}

void CVGroupsController::clearRecentImports(QObject*)
{
    CVRecentImportsGroup* recent = m_library ? m_library->recentImportsGroup() : nullptr;
    ManagedObjectContext* context = managedObjectContext();
    if (!recent || !context)
        return;
    // The list is kept before the groups are detached, because the loop below still needs them in
    // order to delete them.
    const QList<CVImportGroup*> imports = recent->importGroups();
    recent->removeImportGroups(imports);
    // The items stay in the library; only the list of recent imports forgets them.
    recent->removeItems(recent->items());
    // Detaching comes first, so the recent imports never refer to a deleted group. One that was
    // already deleted is not deleted a second time.
    for (CVImportGroup* import : imports)
        if (!import->isDeleted())
            context->deleteObject(import);
    context->processPendingChanges();
    reload();
}

void CVGroupsController::addToFavorites(QObject*)
{
    if (!canAddToFavorites())
        return;
}

// A click brings the group tab forward even when the selection stays the same, a case in which
// selectionDidChange may not be called.
void CVGroupsController::outlineClicked()
{
    if (libraryItemsController())
        libraryItemsController()->showGroupTab(this);
}

bool CVGroupsController::outlineViewShowInfoWithEvent(CVGroupsOutlineView*, const Event&)
{
    // The group inspector belongs to the window: the command goes up the responder chain.
    Application::sharedApplication().sendAction(QStringLiteral("showGroupInspector:"), nullptr, this);
    return true;
}

// Folders and the recent imports open or close, and a smart group opens in its editor. Clicks on
// empty space have a negative row and sections have no group; both are ignored.
void CVGroupsController::outlineDoubleClicked(qsizetype row)
{
    if (!m_outline || row < 0)
        return;
    const QVariant item = m_outline->itemAtRow(row);
    CVGroup* group = groupOfItem(item);
    if (!group)
        return;
    const int type = group->groupType();
    if (type == CVFolderGroupType || type == CVRecentImportsGroupType) {
        if (m_outline->isItemExpanded(item))
            m_outline->collapseItem(item);
        else
            m_outline->expandItem(item);
    } else if (type == CVSmartGroupType) {
        // editSmartGroup acts on the selected group, so the clicked one has to be selected before
        // the call.
        selectGroup(group);
        editSmartGroup(nullptr);
    }
}
