/*
 * Shows where one item is found: its groups, its folder and its file as table rows, with the path
 * of the selected row beneath. A bound identifier enters through setValue, which looks up the
 * item, observes it and calls updateGroups; notifications about groups, the library or the item
 * enter at updateGroups directly. That method rebuilds m_groups, which the table callbacks index
 * by row, so a change to the list must be followed by a reload. Double clicks pass a group to
 * m_groupOpener and a file path to m_revealer.
 */
#include "items/CVWhereController.h"

#include "items/CVTableRowSeparatorCell.h"
#include "items/CVInfoWidgetHost.h"
#include "items/CVWhereItem.h"
#include "items/CVWhereView.h"
#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "model/CVItem.h"
#include "model/CVItemGroup.h"
#include "model/CVItemTypeGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryManager.h"
#include "model/CVRecentImportsGroup.h"
#include "model/CVTrashFolder.h"
#include "platform/binding/BindingMarker.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/core/Accessors.h"
#include "platform/core/NotificationCenter.h"
#include "platform/desktop/Workspace.h"
#include "platform/ui/control/PathControl.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/table/TableColumn.h"
#include "platform/ui/table/TableView.h"
#include "util/ui/CVImageAndTextCell.h"
#include "util/ui/CVPathView.h"

#include <QFileInfo>
#include <QHeaderView>

#include <algorithm>

using namespace platform;

namespace {
const QString NameColumn = QStringLiteral("Name");
}

CVWhereController::CVWhereController() : m_separatorCell(std::make_unique<CVTableRowSeparatorCell>())
{
    m_view = new CVWhereView(QRectF(0, 0, 220, 160));

    // The program's own list base takes the platform table's place here once it exists.
    m_whereTable = new TableView;
    m_whereTable->setHeaderHidden(true);
    m_whereTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_whereTable->header()->setStretchLastSection(true);
    m_whereTable->setRowHeight(18);
    // The path view describes a single row, so one row at most may be selected. None must be
    // possible too, since updateGroups clears the selection after each reload.
    m_whereTable->setAllowsMultipleSelection(false);
    m_whereTable->setAllowsEmptySelection(true);
    auto column = std::make_unique<TableColumn>(NameColumn);
    column->setEditable(false);
    column->setWidth(200);
    auto cell = std::make_unique<CVImageAndTextCell>();
    cell->setVerticalBorder(1);
    cell->setWraps(false);
    cell->setLineBreakMode(LineBreakMode::TruncatingTail);
    cell->setFont(TextAttributes::systemFont(TextAttributes::smallSystemFontSize()));
    column->setDataCell(std::move(cell));
    m_whereTable->addTableColumn(std::move(column));
    m_whereTable->setDataSource(this);
    m_whereTable->setDelegate(this);
    m_whereTable->setDoubleAction([this](TableView*) { tableDoubleClicked(); });
    auto* tableHost = new CVInfoWidgetHost(QRectF(0, CVWhereView::PathViewHeight, 220, 138), m_whereTable);
    m_view->addSubview(tableHost);

    m_pathView = new CVPathView(QRectF(0, 0, 220, CVWhereView::PathViewHeight));
    m_pathControl = new PathControl(QRectF(2, 2, 216, CVWhereView::PathViewHeight - 4));
    m_pathControl->setAutoresizingMask(View::WidthSizable);
    m_pathControl->setTarget(this);
    // The action is looked up by name on the target, so it has to match the method
    // pathDoubleClicked.
    m_pathControl->setDoubleAction(QStringLiteral("pathDoubleClicked:"));
    m_pathView->addSubview(m_pathControl);
    m_pathView->awakeFromNib();
    m_view->addSubview(m_pathView);
    m_view->setTableView(tableHost);
    m_view->setPathView(m_pathView);
    // The path view starts out visible; the first refreshPath that finds no selected row hides it.
    m_view->showPathView();

    m_revealer = [](const QString& path) { Workspace::selectFile(path); };

    NotificationCenter& center = NotificationCenter::defaultCenter();
    // An object that is not a CVGroup casts to null, which shouldShowGroup refuses. The test is
    // about the kind of group, not about whether the item belongs to it, so renaming an unrelated
    // group also rebuilds the rows.
    center.addObserver(this, CVGroup::CVGroupNameDidChangeNotification, nullptr, [this](const Notification& notification) {
        if (shouldShowGroup(dynamic_cast<const CVGroup*>(notification.object)))
            updateGroups();
    });
    // These changes can alter what shouldShowGroup answers or which groups exist, so the rows are
    // built again from the item whoever sent the notification.
    for (const QString& name : {CVItemTypeGroup::CVItemTypeGroupVisibilityDidChangeNotification,
                                CVRecentImportsGroup::CVRecentImportGroupDidChangeNotification,
                                CVLibrary::CVLibraryGroupsDidChangeNotification})
        center.addObserver(this, name, nullptr, [this](const Notification&) { updateGroups(); });
}

CVWhereController::~CVWhereController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    // The item's own registrations too: a later change of an item at the same address must not reach
    // this controller.
    observeItem(m_item, false);
    unbindAll(this);
    // The table is cut off from this controller before the rows and the view go, so nothing it
    // does while being destroyed calls back here.
    if (m_whereTable) {
        m_whereTable->setDelegate(nullptr);
        m_whereTable->setDataSource(nullptr);
    }
    m_groups.clear();
    delete m_view.data();
}

CVLibrary* CVWhereController::library() const
{
    // The library of the item's own context comes first. The shared manager's is the fallback,
    // both without an item and when that context has no library; the result can still be null, so
    // callers check it.
    if (m_item)
        if (CVLibraryManager::managerForContext(m_item->managedObjectContext()).library())
            return CVLibraryManager::managerForContext(m_item->managedObjectContext()).library();
    return CVLibraryManager::sharedManager().library();
}

void CVWhereController::setValueForBinding(const QVariant& value, const QString& name, const Binding&)
{
    if (name == QLatin1String("value"))
        setValue(value);
}

void CVWhereController::setValue(const QVariant& value)
{
    // An unchanged value ends here, so setting the same identifier again does not repeat the
    // lookup, even if the first one found no item.
    if (value == m_value && value.isValid() == m_value.isValid())
        return;
    m_value = value;
    CVItem* found = nullptr;
    // Binding markers, null and the two placeholder texts stand for no single item, so they must
    // not be looked up as identifiers. They leave found at null, which empties the list below.
    const bool placeholder = isMarker(value) || isNullValue(value) ||
                             value == QVariant(CVWhereViewMultipleValuesPlaceholder) ||
                             value == QVariant(CVWhereViewNoSelectionPlaceholder);
    // The shared library is asked directly, because library() would at this point still follow the
    // item being replaced.
    if (!placeholder)
        if (CVLibrary* library = CVLibraryManager::sharedManager().library())
            found = library->itemWithIdentifier(value.toString());
    setItem(found);
    updateGroups();
}

void CVWhereController::observeItem(CVItem* item, bool observe)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The address one byte into this object serves only as a second identity and is never read
    // through. It lets the item's registrations be removed without touching those made under this.
    const void* token = reinterpret_cast<const char*>(this) + 1; // the item's own registrations
    if (!observe) {
        // Removal goes by the token alone and drops whatever was registered under it, so the item
        // passed in does not matter here and may be null.
        center.removeObserver(token);
        return;
    }
    if (!item)
        return;
    for (const QString& name : {CVItem::CVItemFolderDidChangeNotification, CVItem::CVItemGroupsDidChangeNotification})
        center.addObserver(token, name, item, [this](const Notification&) { updateGroups(); });
}

void CVWhereController::setItem(CVItem* item)
{
    // The old registrations must go first: both items share one token, so removing after adding
    // would drop the new ones as well.
    observeItem(m_item, false);
    m_item = item;
    observeItem(m_item, true);
}

bool CVWhereController::shouldShowGroup(const CVGroup* group) const
{
    if (!group)
        return false;
    switch (group->groupType()) {
    case CVRatingGroupType:
    case CVUntaggedGroupType:
        return false;
    case CVItemTypeGroupType:
        // An item type group answers for itself through its own "hidden" value.
        return !group->valueForKey(QStringLiteral("hidden")).toBool();
    case CVRecentImportsGroupType:
    case CVImportGroupType: {
        // Import groups have no switch of their own here: they follow the "hidden" value of the
        // library's recent imports group. The group's own library is preferred to the
        // controller's, and without a recent imports group they are shown.
        CVLibrary* library = group->library() ? group->library() : this->library();
        CVRecentImportsGroup* recent = library ? library->recentImportsGroup() : nullptr;
        return !recent || !recent->valueForKey(QStringLiteral("hidden")).toBool();
    }
    default:
        return true;
    }
}

void CVWhereController::updateGroups()
{
    // For a deleted item the rows are left as they stand, and its groups and folder are not read.
    if (m_item && m_item->isDeleted())
        return;
    CVLibrary* library = this->library();
    if (!library)
        return;
    std::vector<std::unique_ptr<CVWhereItem>> rows;
    if (m_item) {
        // With three groups, one of them a rating group, and a folder, the list gets two group
        // rows, the folder, the separator and the item: five rows. The trash row below can make it
        // six.
        for (CVItemGroup* group : m_item->groups())
            if (shouldShowGroup(group))
                rows.push_back(CVWhereItem::whereItemForGroup(group));
        if (CVFolder* folder = m_item->folder()) {
            rows.push_back(CVWhereItem::whereItemForGroup(folder));
            // A plain folder that counts as trash brings a second row, for the library's trash
            // folder itself.
            if (folder->groupType() == CVFolderGroupType && folder->isTrashFolder() && library->trashFolder())
                rows.push_back(CVWhereItem::whereItemForGroup(library->trashFolder()));
        }
        rows.push_back(CVWhereItem::whereItemSeparator());
        rows.push_back(CVWhereItem::whereItemForItem(m_item));
    }
    // The sort is stable, so rows that lessThan holds equal keep the order in which they were
    // added. It also decides where the separator and the item's own row end up.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return CVWhereItem::lessThan(a.get(), b.get()); });
    willChangeValueForKey(QStringLiteral("groups"));
    // This destroys the former rows, so pointers obtained earlier from groups() or selectedRow()
    // are invalid from here on. The calls around it tell observers of "groups" about the swap.
    m_groups = std::move(rows);
    didChangeValueForKey(QStringLiteral("groups"));
    if (m_whereTable) {
        m_whereTable->reloadData();
        // A selected index would now point at whatever row took that place, so the selection is
        // dropped.
        m_whereTable->deselectAll();
    }
    refreshPath();
}

// The pointers are borrowed: m_groups keeps ownership, and they last until the next updateGroups.
QList<CVWhereItem*> CVWhereController::groups() const
{
    QList<CVWhereItem*> rows;
    for (const auto& row : m_groups)
        rows.append(row.get());
    return rows;
}

CVWhereItem* CVWhereController::selectedRow() const
{
    if (!m_whereTable)
        return nullptr;
    const qsizetype row = m_whereTable->selectedRow();
    // The sign is tested before the cast to size_t, since -1 would turn into a huge index. A
    // negative or outdated row gives null.
    return row >= 0 && row < qsizetype(m_groups.size()) ? m_groups[size_t(row)].get() : nullptr;
}

void CVWhereController::refreshPath()
{
    CVWhereItem* row = selectedRow();
    // A group row shows one cell per group on its path, while a file row shows its directory as a
    // URL.
    if (row && row->isGroup()) {
        std::vector<std::unique_ptr<PathComponentCell>> cells;
        for (CVGroup* group : row->groupsPath()) {
            auto cell = std::make_unique<PathComponentCell>();
            cell->setTitle(group->name());
            cell->setControlSize(Cell::ControlSize::Small);
            cell->setFont(TextAttributes::systemFont(TextAttributes::smallSystemFontSize()));
            cell->setLineBreakMode(LineBreakMode::TruncatingTail);
            cell->setImage(Image(group->iconImage()).resized(QSizeF(14, 14)));
            // The cell carries its group along, which is how pathDoubleClicked gets from a clicked
            // cell back to the group.
            cell->setRepresentedObject(fromObject(group));
            cells.push_back(std::move(cell));
        }
        m_pathControl->setPathComponentCells(std::move(cells));
    } else {
        m_pathControl->setURL(row ? row->itemDirectoryURL() : QUrl());
    }
    if (!m_view)
        return;
    // The view is switched only when its state has to change: visible while a row is selected,
    // hidden otherwise.
    if (row && !m_view->pathViewVisible())
        m_view->showPathView();
    else if (!row && m_view->pathViewVisible())
        m_view->hidePathView();
}

void CVWhereController::openWhereItem(CVWhereItem* row)
{
    if (!row || row->isSeparator())
        return;
    if (CVGroup* group = row->group()) {
        // The opener gets the item along with the group, whereas a double click in the path passes
        // null for it. Without an opener a group row does nothing.
        if (m_groupOpener)
            m_groupOpener(group, m_item);
        return;
    }
    CVItem* item = row->item();
    if (!item || !m_revealer)
        return;
    // For a missing /Pictures/a.png the revealer gets /Pictures.
    const QString path = item->absoluteFilename();
    // A missing file: its folder, where it should be.
    m_revealer(QFileInfo::exists(path) ? path : QFileInfo(path).path());
}

void CVWhereController::tableDoubleClicked()
{
    // The clicked row counts here, not the selected one, and a double click that hit no row falls
    // outside the range and is ignored.
    const qsizetype clicked = m_whereTable->clickedRow();
    if (clicked >= 0 && clicked < qsizetype(m_groups.size()))
        openWhereItem(m_groups[size_t(clicked)].get());
}

void CVWhereController::pathDoubleClicked(QObject*)
{
    PathComponentCell* cell = m_pathControl->clickedPathComponentCell();
    if (!cell)
        return;
    // Cells built from a group's path hold a CVGroup; those the control made from a URL do not,
    // and go on to open that URL.
    if (auto* group = dynamic_cast<CVGroup*>(toObject(cell->representedObject()))) {
        if (m_groupOpener)
            m_groupOpener(group, nullptr);
        return;
    }
    if (!cell->url().isEmpty())
        Workspace::openUrl(cell->url());
}

qsizetype CVWhereController::numberOfRowsInTableView(TableView*) { return qsizetype(m_groups.size()); }

QVariant CVWhereController::objectValueForTableColumn(TableView*, TableColumn*, qsizetype row)
{
    return row >= 0 && row < qsizetype(m_groups.size()) ? QVariant(m_groups[size_t(row)]->name()) : QVariant();
}

void CVWhereController::selectionDidChange(TableView*) { refreshPath(); }

Cell* CVWhereController::dataCellForTableColumn(TableView* tableView, TableColumn* column, qsizetype row)
{
    // The table asks once without a column, for a cell across the whole row, and then for each
    // column. A separator answers only the first and an ordinary row only the second, so neither
    // is drawn twice.
    const bool separator = row >= 0 && row < qsizetype(m_groups.size()) && m_groups[size_t(row)]->isSeparator();
    // A separator spans the row: its cell is the one without a column.
    if (!column)
        return separator ? m_separatorCell.get() : nullptr;
    if (separator)
        return nullptr;
    return TableViewDelegate::dataCellForTableColumn(tableView, column, row);
}

void CVWhereController::willDisplayDataCell(TableView*, Cell* cell, TableColumn* column, qsizetype row)
{
    if (!column || column->identifier() != NameColumn || row < 0 || row >= qsizetype(m_groups.size()))
        return;
    // The column has a single data cell for all its rows, so the icon must be set before each
    // drawing or a row would show its predecessor's.
    if (auto* imageAndText = dynamic_cast<CVImageAndTextCell*>(cell))
        imageAndText->setImage(Image(m_groups[size_t(row)]->iconImage()));
}

bool CVWhereController::shouldSelectRow(TableView*, qsizetype row)
{
    // Keeping separators out of the selection means refreshPath deals only with group and file
    // rows.
    return row >= 0 && row < qsizetype(m_groups.size()) && !m_groups[size_t(row)]->isSeparator();
}

double CVWhereController::heightOfRow(TableView* tableView, qsizetype row)
{
    if (row >= 0 && row < qsizetype(m_groups.size()) && m_groups[size_t(row)]->isSeparator())
        return SeparatorRowHeight;
    // The fallback of 18 equals the row height set in the constructor.
    return tableView ? tableView->rowHeight() : 18;
}

const KeyValueAccessors* CVWhereController::accessors() const
{
    // The table is built at the first call and then shared by all controllers. It adds "value" to
    // the entries inherited from Object, so access by that name goes through setValue and updates
    // the list.
    static const Accessors<CVWhereController> table =
        Accessors<CVWhereController>(Object::accessors())
            .property(QStringLiteral("value"), &CVWhereController::value, &CVWhereController::setValue);
    return &table;
}
