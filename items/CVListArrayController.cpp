/*
 * Builds the items list's table and keeps its look in step with the user's settings.
 * awakeFromNib() runs first: it creates the columns, binds each one but the name column to its own
 * visibility setting, connects the table, restores the sort and then applies the icon size. After
 * that the settings drive everything: an observer on the icon size calls applyIconSize(), and a
 * pinch only writes that setting. Sort changes pass through setSortDescriptors(), which stores
 * them for the next run. The destructor undoes the observers and bindings while the table and menu
 * can still be reached.
 */
#include "items/CVListArrayController.h"

#include "items/CVItemListCell.h"
#include "items/CVItemListFontSizeTransformer.h"
#include "items/CVItemListRowHeightTransformer.h"
#include "items/CVItemsTableCornerView.h"
#include "items/CVItemsTableHeaderCell.h"
#include "items/CVItemsTableView.h"
#include "model/CVItem.h"
#include "model/CVLabel.h"
#include "platform/binding/BindingOptions.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/binding/UserDefaultsController.h"
#include "platform/binding/ValueTransformer.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FontSize.h"
#include "platform/ui/cell/TextFieldCell.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/table/TableColumn.h"
#include "util/UserDefaultsExtensions.h"
#include "util/ui/CVRatingIndicatorCell.h"

#include <QHeaderView>

#include <cmath>

using namespace platform;

namespace {

UserDefaults& defaults()
{
    return UserDefaults::standardUserDefaults();
}

// A stored size below 16, 0 for instance, reads as 16, so the row height and font transformers get
// no smaller value. There is no upper limit here; iconSizeForMagnification() applies the 128 limit
// before a pinch is stored.
double iconSizeSetting()
{
    const double size = defaults().doubleForKey(CVListArrayController::ListIconSizeKey);
    return size < CVListArrayController::MinimumIconSize ? CVListArrayController::MinimumIconSize : size;
}

} // namespace

CVListArrayController::CVListArrayController(QObject* parent) : CVItemsArrayController(parent) {}

// Observers go first, so no settings change calls back into a controller being torn down. Then the
// bindings made in awakeFromNib() are undone, on the menu items and on the columns' "hidden",
// since both lead to the shared defaults controller. Either part is skipped when awakeFromNib()
// never got that far.
CVListArrayController::~CVListArrayController()
{
    unregisterObservations();
    if (m_columnsMenu)
        for (MenuItem* item : m_columnsMenu->items())
            unbindAll(item);
    if (CVItemsTableView* table = itemsTable())
        for (TableColumn* column : table->tableColumns())
            unbind(column, QStringLiteral("hidden"));
}

// awakeFromNib() adds the columns in this order, so the first entry is also the column that gets
// the wider first-run width.
QList<QPair<QString, QString>> CVListArrayController::columnIdentifiersAndTitles()
{
    return {
        { QStringLiteral("Name"), localizedString(QStringLiteral("Name")) },
        { QStringLiteral("Rating"), localizedString(QStringLiteral("Rating")) },
        { QStringLiteral("Kind"), localizedString(QStringLiteral("Kind")) },
        { QStringLiteral("DateModified"), localizedString(QStringLiteral("Date Modified")) },
        { QStringLiteral("DateCreated"), localizedString(QStringLiteral("Date Created")) },
        { QStringLiteral("DateAdded"), localizedString(QStringLiteral("Date Added")) },
        { QStringLiteral("Size"), localizedString(QStringLiteral("Size")) },
        { QStringLiteral("Label"), localizedString(QStringLiteral("Label")) },
        { QStringLiteral("Tags"), localizedString(QStringLiteral("Tags")) },
        { QStringLiteral("Comments"), localizedString(QStringLiteral("Comments")) },
    };
}

// "Rating" gives "ShowRatingColumn". The setting says shown, while a column has "hidden", hence
// the negating transformer in awakeFromNib().
QString CVListArrayController::showColumnKey(const QString& identifier)
{
    return formatString(ShowColumnKeyFormat, identifier);
}

void CVListArrayController::awakeFromNib(CVItemsTableView* table)
{
    if (!table)
        return;
    table->setAutosaveName(ListTableAutosaveName);
    // Noted before any column is built, because the last step widens the first column only if no
    // column layout was stored at this point.
    const bool savedColumns =
        defaults().objectForKey(formatString(TableView::ColumnsAutosaveFormat, ListTableAutosaveName)).isValid();

    // The columns, as the list's layout has them.
    if (table->tableColumns().isEmpty())
        for (const auto& [identifier, title] : columnIdentifiersAndTitles()) {
            auto column = std::make_unique<TableColumn>(identifier, title);
            const QString key = keyPathForColumnIdentifier(identifier);
            // A column without a key path gets no prototype. Names are compared with their own
            // selector, the other columns with the general one; ascending is the initial
            // direction.
            if (!key.isEmpty())
                column->setSortDescriptorPrototype(
                    SortDescriptor(key, true, identifier == CVItemsTableNameColumnIdentifier ? QStringLiteral("filenameCompare:")
                                                                                              : QStringLiteral("compare:")));
            column->setEditable(identifier == CVItemsTableNameColumnIdentifier || identifier == QLatin1String("Rating"));
            column->setWidth(identifier == QLatin1String("Rating") ? 80 : 130);
            table->addTableColumn(std::move(column));
        }

    // The controller owns the menu and the table receives a plain pointer to it, so the menu has
    // to live as long as the table's header uses it.
    m_columnsMenu = std::make_unique<Menu>(localizedString(QStringLiteral("Columns")));
    UserDefaultsController& controller = UserDefaultsController::sharedUserDefaultsController();
    for (TableColumn* column : table->tableColumns()) {
        column->setHeaderCell(std::make_unique<CVItemsTableHeaderCell>(column->title()));
        const QString identifier = column->identifier();
        // The name column gets its header cell but no setting, binding or menu item, so it can't
        // be switched off from the menu.
        if (identifier == CVItemsTableNameColumnIdentifier)
            continue;
        const QString key = showColumnKey(identifier);
        // A default is written only where the setting has no value yet, so a choice made earlier
        // survives. DateCreated starts hidden and the other built-in columns start shown;
        // DateImported can only come from a table that already had its columns.
        if (!defaults().objectForKey(key).isValid())
            defaults().setBool(identifier != QLatin1String("DateCreated") && identifier != QLatin1String("DateImported"), key);
        const QString keyPath = UserDefaultsController::keyPathForKey(key);
        // The column and its menu item are bound to the same key and so follow one setting. With
        // "ShowKindColumn" true, "hidden" becomes false and the item's value true.
        bind(column, QStringLiteral("hidden"), &controller, keyPath,
             { { BindingOption::ValueTransformerName, ValueTransformer::NegateBooleanTransformerName } });
        MenuItem* item = m_columnsMenu->addItemWithTitle(column->title(), QStringLiteral("toggleColumnVisibility:"), QString());
        item->setTarget(this);
        bind(item, QStringLiteral("value"), &controller, keyPath);
    }
    table->setHeaderMenu(m_columnsMenu.get());

    // The new corner view takes over the frame of the one it replaces, or 15 by 17 if the table
    // had none.
    const QRectF cornerFrame = table->cornerView() ? table->cornerView()->frame() : QRectF(0, 0, 15, 17);
    table->setCornerView(new CVItemsTableCornerView(cornerFrame));

    // Read before the table is connected: connecting it hands the table's sort back, which is saved.
    const QList<SortDescriptor> stored = storedSortDescriptors();
    setItemsTable(table);
    // Must follow setItemsTable(), so that the stored sort replaces the one the table handed back
    // on connecting. The defaults are used only when nothing usable was stored.
    setSortDescriptors(stored.isEmpty() ? defaultSortDescriptors() : stored);

    if (TableColumn* name = table->tableColumnWithIdentifier(CVItemsTableNameColumnIdentifier)) {
        auto cell = std::make_unique<CVItemListCell>();
        // The new cell inherits the font of the cell it replaces. applyIconSize() below changes
        // only the size of that font, so the cells must be in place before it runs.
        if (Cell* previous = name->dataCell())
            cell->setFont(previous->font());
        cell->setVerticalBorder(0);
        cell->setScrollable(true);
        cell->setWraps(false);
        cell->setLineBreakMode(LineBreakMode::TruncatingTail);
        cell->setDrawsBackground(false);
        cell->setEditable(true);
        name->setDataCell(std::move(cell));
    }
    if (TableColumn* rating = table->tableColumnWithIdentifier(QStringLiteral("Rating"))) {
        auto cell = std::make_unique<CVRatingIndicatorCell>();
        cell->setEditable(true);
        rating->setDataCell(std::move(cell));
    }

    // The Initial option has the block run at once, which gives the table its starting value; the
    // table must therefore be connected already. Notices sent ahead of a change are skipped, as
    // the setting still has its old value then.
    m_labelColorsObserver = std::make_unique<FunctionObserver>(
        &controller, UserDefaultsController::keyPathForKey(ShowLabelColorsKey), ObservingOption::Initial,
        [this](const QString&, Object*, const KeyValueChange& change) {
            if (!change.isPrior && itemsTable())
                itemsTable()->setShowLabelColors(defaults().boolForKey(ShowLabelColorsKey));
        });
    table->setVerticalMotionCanBeginDrag(false);
    registerObservations();
    // The icon size observer is registered without the Initial option, so the first sizing has to
    // be asked for here.
    applyIconSize();
    // On a first run the first column gets 200 instead of the 130 set above; a stored layout keeps
    // its own widths.
    if (!savedColumns && !table->tableColumns().isEmpty())
        table->tableColumns().first()->setWidth(200);
}

// Elements that don't convert to a sort descriptor are skipped, and of the rest only the first is
// returned: size followed by name comes back as size alone. A descriptor for "dateImported"
// changes its key but keeps its direction and selector.
QList<SortDescriptor> CVListArrayController::storedSortDescriptors()
{
    const QVariant stored = HSExtensions::unarchiveObjectForKey(defaults(), CVItemListSortDescriptorsKey,
                                                                { QStringLiteral("NSSortDescriptor") });
    QList<SortDescriptor> descriptors;
    for (const QVariant& element : stored.toList())
        if (element.canConvert<SortDescriptor>())
            descriptors.append(element.value<SortDescriptor>());
    if (descriptors.isEmpty())
        return {};
    SortDescriptor first = descriptors.first();
    if (first.key() == QLatin1String("dateImported"))
        first = SortDescriptor(QStringLiteral("dateAdded"), first.ascending(), first.selector());
    return { first };
}

// The base class always gets the new sort, but an empty list isn't stored, so the last real sort
// stays on disk. m_storingSort stops a second write if storing the value leads back here. The
// whole list is archived even though storedSortDescriptors() uses just its first element.
void CVListArrayController::setSortDescriptors(const QList<SortDescriptor>& descriptors)
{
    CVItemsArrayController::setSortDescriptors(descriptors);
    if (m_storingSort || descriptors.isEmpty())
        return;
    m_storingSort = true;
    QVariantList archived;
    for (const SortDescriptor& descriptor : descriptors)
        archived.append(QVariant::fromValue(descriptor));
    HSExtensions::archiveObject(defaults(), QVariant(archived), CVItemListSortDescriptorsKey);
    m_storingSort = false;
}

// May be called repeatedly: an existing icon size observer is kept, so one change of the setting
// doesn't resize the rows twice.
void CVListArrayController::registerObservations()
{
    CVItemsArrayController::registerObservations();
    if (m_iconSizeObserver)
        return;
    m_iconSizeObserver = std::make_unique<FunctionObserver>(
        &UserDefaultsController::sharedUserDefaultsController(), UserDefaultsController::keyPathForKey(ListIconSizeKey),
        ObservingOptions(), [this](const QString&, Object*, const KeyValueChange& change) {
            if (!change.isPrior)
                applyIconSize();
        });
}

void CVListArrayController::unregisterObservations()
{
    m_iconSizeObserver.reset();
    m_labelColorsObserver.reset();
    CVItemsArrayController::unregisterObservations();
}

// Up to and including size 16 the radius is half the row height, which makes the ends fully round:
// a row of 18 gives 9. Above 16 it is a fixed 3.
double CVListArrayController::labelCornerRadiusForIconSize(double iconSize, double rowHeight)
{
    return iconSize > CVItemListCellMaxRoundedLabelHeight ? CVItemListCellCornerRadius : rowHeight / 2;
}

// Does nothing until a table is connected. Row height and font size both derive from the one
// setting, read once, so they can't disagree within a pass.
void CVListArrayController::applyIconSize()
{
    CVItemsTableView* table = itemsTable();
    if (!table)
        return;
    const double size = iconSizeSetting();
    table->setRowHeight(CVItemListRowHeightTransformer().transformedValue(size).toDouble());
    const double fontSize = CVItemListFontSizeTransformer().transformedValue(size).toDouble();
    for (TableColumn* column : table->tableColumns())
        if (Cell* cell = column->dataCell()) {
            // The font is copied and only its size replaced, so family and style stay as the cell
            // had them.
            QFont font = cell->font();
            setFontSize(font, fontSize);
            cell->setFont(font);
        }
    // Reads the row height back from the table, so it has to come after setRowHeight(); otherwise
    // small labels would be rounded for the old height.
    table->setLabelCornerRadius(labelCornerRadiusForIconSize(size, table->rowHeight()));
    table->viewport()->update();
}

// Only names can be edited as text, and only while the item's file exists, since a rename needs a
// file. An empty row answers false.
bool CVListArrayController::shouldEditTableColumn(TableView*, TableColumn* column, qsizetype row)
{
    if (!column || column->identifier() != CVItemsTableNameColumnIdentifier)
        return false;
    CVItem* item = itemAtRow(row);
    return item && item->fileExists();
}

// The column's cell is reused from row to row, so each value is set again for every item,
// including an invalid colour for an item without a label. Skipping one would leave the previous
// row's value showing. The table passed in must be a CVTableView, as the cast isn't checked.
void CVListArrayController::willDisplayDataCell(TableView* tableView, Cell* cell, TableColumn* column, qsizetype row)
{
    if (!cell || !column)
        return;
    auto* table = static_cast<CVTableView*>(tableView);
    if (column->identifier() == CVItemsTableNameColumnIdentifier)
        if (auto* nameCell = dynamic_cast<CVItemListCell*>(cell))
            if (CVItem* item = itemAtRow(row)) {
                PreparingRows preparing(this);
                nameCell->setImage(Image(item->iconImage()));
                CVLabel* label = item->label();
                nameCell->setLabelColor(label ? label->color() : QColor());
                nameCell->setIsLocked(item->isEncrypted());
                nameCell->setLabelCornerRadius(table->labelCornerRadius());
                nameCell->setShowLabelColors(table->showLabelColors());
            }
    // The other branch matters too: it returns a reused cell to one truncated line after the icons
    // shrink. A size of 31.9 still truncates.
    if (dynamic_cast<TextFieldCell*>(cell)) {
        // Large icons leave room for a second line of text.
        if (std::floor(iconSizeSetting()) >= 32)
            cell->setLineBreakMode(LineBreakMode::WordWrapping);
        else
            cell->setLineBreakMode(LineBreakMode::TruncatingTail);
    }
}

int CVListArrayController::iconSizeForMagnification(double rowHeight, double magnification)
{
    const double d = magnification * 100 * 1.12;
    int n = int(rowHeight) + int(magnification > 0 ? std::ceil(d) : std::floor(d));
    if (n > 0 && n % 2 == 1)
        --n;
    return std::clamp(n, MinimumIconSize, MaximumIconSize);
}

// Writes the setting and nothing else. The observer from registerObservations() then calls
// applyIconSize(), so a pinch and a change made elsewhere take the same path.
void CVListArrayController::magnifyWithEvent(CVItemsTableView* table, const Event& event)
{
    defaults().setInteger(iconSizeForMagnification(table->rowHeight(), event.magnification()), ListIconSizeKey);
}

