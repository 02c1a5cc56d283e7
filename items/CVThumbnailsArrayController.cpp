/*
 * Feeds the thumbnails table with its sort, its icon size and the contents of its cells. Drawing
 * drives the reading: willDrawRowsAtIndexes reads the icons of the visible rows and a margin into
 * m_rowValues, and willDisplayDataCell fills the cell from the same map, reading only what a row
 * still lacks. A notice that touches a kept value drops it, so that the next drawing reads the
 * item again, while notices raised by the reading itself are ignored. Sort and size are stored in
 * the user defaults. awakeFromNib connects the table and header and has to run first.
 */
#include "items/CVThumbnailsArrayController.h"

#include "items/CVItemThumbnailCell.h"
#include "items/CVItemsTableCornerView.h"
#include "items/CVThumbnailTableColumn.h"
#include "items/CVThumbnailsRowHeightTransformer.h"
#include "items/CVThumbnailsTableHeaderView.h"
#include "items/CVThumbnailsTableView.h"
#include "model/CVGroup.h"
#include "model/CVItem.h"
#include "model/CVItemThumbnailSource.h"
#include "model/CVLabel.h"
#include "model/CVTag.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/binding/UserDefaultsController.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/drawing/TextAttributes.h"
#include "platform/ui/table/TableColumn.h"
#include "util/UserDefaultsExtensions.h"

#include <QHeaderView>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace platform;

namespace {

UserDefaults& defaults()
{
    return UserDefaults::standardUserDefaults();
}

// The sort keys of the header's menu and the texts they are shown by, in the menu's order.
const QList<std::pair<const char*, const char*>> SortKeyNames = {
    { "name", "Name" },           { "kind", "Kind" },        { "dateCreated", "Date Created" },
    { "dateModified", "Date Modified" }, { "dateAdded", "Date Added" }, { "rating", "Rating" },
    { "label.name", "Label" },    { "size", "Size" },
};

// Works on its own copy and swaps one character for one space, so the length stays the same:
// "a\r\nb" becomes "a", two spaces and "b".
QString flattenedComments(QString comments)
{
    for (QChar& c : comments)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    return comments;
}

} // namespace

CVThumbnailsArrayController::CVThumbnailsArrayController(QObject* parent)
    : CVItemsArrayController(parent)
{
}

CVThumbnailsArrayController::~CVThumbnailsArrayController()
{
    // The observers' blocks capture this controller, so they go first. Left to the base's
    // destructor, the call would reach only the base's version, because this class's part is gone
    // by then.
    unregisterObservations();
    if (m_headerView)
        m_headerView->setDelegate(nullptr);
}

QStringList CVThumbnailsArrayController::sortKeys()
{
    QStringList keys;
    for (const auto& [key, name] : SortKeyNames)
        keys.append(QString::fromLatin1(key));
    return keys;
}

QString CVThumbnailsArrayController::displayNameForSortKey(const QString& key)
{
    // A key outside the list gives an empty string. The list holds a handful of entries, so a
    // linear search is enough.
    for (const auto& [k, name] : SortKeyNames)
        if (key == QLatin1String(k))
            return localizedString(QString::fromLatin1(name));
    return {};
}

void CVThumbnailsArrayController::awakeFromNib(CVThumbnailsTableView* table, CVThumbnailsTableHeaderView* header)
{
    // Without a table nothing is set up at all; without a header the table still works and only
    // the header steps are skipped.
    if (!table)
        return;
    m_headerView = header;
    if (table->tableColumns().isEmpty())
        table->addTableColumn(CVThumbnailTableColumn::makeColumn());
    // One column as wide as the table, whatever its width.
    table->setHeaderHidden(true);
    table->header()->setStretchLastSection(true);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Read before the table is connected: connecting it hands it the controller's sort, which is stored.
    const QList<SortDescriptor> stored = storedSortDescriptors();
    // The table has to be known before the observers and applyIconSize below, which all reach it
    // through itemsTable().
    setItemsTable(table);
    setSortDescriptors(stored.isEmpty() ? defaultSortDescriptors() : stored);

    // Filled before the header gets its delegate, since the header's questions about names are
    // answered from this map.
    for (const QString& key : sortKeys())
        m_sortDescriptorDisplayNames.insert(key, displayNameForSortKey(key));

    if (m_headerView) {
        // The header learns the current sort and table first and its delegate last, so on first
        // set-up these calls cannot come back here as a sort chosen by the user.
        m_headerView->setSortDescriptors(sortDescriptors());
        m_headerView->setTableView(table);
        m_headerView->setDelegate(this);
    }

    // The frame is taken from the corner view about to be replaced; a table without one gets 15 by
    // 17.
    const QRectF cornerFrame = table->cornerView() ? table->cornerView()->frame() : QRectF(0, 0, 15, 17);
    table->setCornerView(new CVItemsTableCornerView(cornerFrame));

    // Found by identifier rather than position: a table that arrives with columns of its own gets
    // the thumbnail cell only if one of them is named so.
    if (TableColumn* column = table->tableColumnWithIdentifier(CVThumbnailTableColumn::CVThumbnailColumnIdentifier)) {
        column->setEditable(true);
        auto cell = std::make_unique<CVItemThumbnailCell>();
        cell->setEditable(true);
        column->setDataCell(std::move(cell));
        m_column = std::make_unique<CVThumbnailTableColumn>(column);
    }
    table->setLabelCornerRadius(LabelCornerRadius);
    // Initial runs the block at registration too, which gives the table its first value. The block
    // reads the setting itself and skips the notice sent before a change, when the old value would
    // still be there.
    m_labelColorsObserver = std::make_unique<FunctionObserver>(
        &UserDefaultsController::sharedUserDefaultsController(), UserDefaultsController::keyPathForKey(ShowLabelColorsKey),
        ObservingOption::Initial, [this](const QString&, Object*, const KeyValueChange& change) {
            if (!change.isPrior && itemsTable())
                itemsTable()->setShowLabelColors(defaults().boolForKey(ShowLabelColorsKey));
        });
    registerObservations();
    // The icon size observer reports later changes only, so the first row height has to be set
    // here.
    applyIconSize();
}

ImageView* CVThumbnailsArrayController::headerDragView() const
{
    return m_headerView ? m_headerView->dragView() : nullptr;
}

// The sort

QList<SortDescriptor> CVThumbnailsArrayController::storedSortDescriptors()
{
    // Elements that are not sort descriptors are skipped, and only the first of the rest is used.
    // A stored list of "dateImported" ascending and "name" comes back as "dateAdded" ascending
    // alone; an empty result makes awakeFromNib take the default sort.
    const QVariant stored = HSExtensions::unarchiveObjectForKey(defaults(), CVItemThumbnailsSortDescriptorsKey,
                                                                { QStringLiteral("NSSortDescriptor") });
    QList<SortDescriptor> descriptors;
    for (const QVariant& element : stored.toList())
        if (element.canConvert<SortDescriptor>())
            descriptors.append(element.value<SortDescriptor>());
    if (descriptors.isEmpty())
        return {};
    // An older version sorted by "dateImported": the same date is now "dateAdded".
    for (SortDescriptor& descriptor : descriptors)
        if (descriptor.key() == QLatin1String("dateImported")) {
            descriptor = SortDescriptor(QStringLiteral("dateAdded"), descriptor.ascending(), descriptor.selector());
            break;
        }
    return { descriptors.first() };
}

void CVThumbnailsArrayController::setSortDescriptors(const QList<SortDescriptor>& descriptors)
{
    CVItemsArrayController::setSortDescriptors(descriptors);
    // The date a row shows follows the sort key.
    forgetAllRowValues();
    // An empty list is applied but not stored, so the last stored sort survives it. While the flag
    // is set, a nested call caused by the write below still changes the sort but does not write
    // again.
    if (m_storingSort || descriptors.isEmpty())
        return;
    m_storingSort = true;
    QVariantList archived;
    for (const SortDescriptor& descriptor : descriptors)
        archived.append(QVariant::fromValue(descriptor));
    HSExtensions::archiveObject(defaults(), QVariant(archived), CVItemThumbnailsSortDescriptorsKey);
    m_storingSort = false;
}

void CVThumbnailsArrayController::tableViewHeaderSortDescriptorsDidChange(CVThumbnailsTableHeaderView* header)
{
    if (!header)
        return;
    // This also stores the new sort. The redraw is needed even if no row moves, because the date
    // in each row may now be another one.
    setSortDescriptors(header->sortDescriptors());
    redrawTable();
}

QStringList CVThumbnailsArrayController::tableViewHeaderSortDescriptorKeyDisplayOrder(CVThumbnailsTableHeaderView*)
{
    return sortKeys();
}

QString CVThumbnailsArrayController::tableViewHeaderDisplayNameForSortDescriptorKey(CVThumbnailsTableHeaderView*,
                                                                                    const QString& key)
{
    return m_sortDescriptorDisplayNames.value(key);
}

// Size

int CVThumbnailsArrayController::iconSize()
{
    // Presence is checked first, so that a size never set gives the default; a stored one is
    // brought into the allowed range, whatever wrote it.
    if (!defaults().objectForKey(ThumbnailsIconSizeKey).isValid())
        return DefaultIconSize;
    return std::clamp(int(defaults().integerForKey(ThumbnailsIconSizeKey)), MinimumIconSize, MaximumIconSize);
}

int CVThumbnailsArrayController::iconSizeForMagnification(double rowHeight, double magnification)
{
    // The step is rounded away from zero and an odd positive result is lowered to the even number
    // below. From a height of 64, a magnification of 0.05 gives 4.8, rounded to 5, so 69 and then
    // 68; -0.05 gives 59 and then 58. The limits are applied last.
    const double d = magnification * 100 * 0.96;
    int n = int(int(rowHeight) + (magnification > 0 ? std::ceil(d) : std::floor(d)));
    if (n > 0 && n % 2 == 1)
        --n;
    return std::clamp(n, MinimumIconSize, MaximumIconSize);
}

void CVThumbnailsArrayController::magnifyWithEvent(CVItemsTableView* table, const Event& event)
{
    // Only the setting is written. m_iconSizeObserver then calls applyIconSize, so a pinch and a
    // change made elsewhere take the same path. The table must not be null.
    defaults().setInteger(iconSizeForMagnification(table->rowHeight(), event.magnification()), ThumbnailsIconSizeKey);
}

void CVThumbnailsArrayController::applyIconSize()
{
    CVItemsTableView* table = itemsTable();
    if (!table)
        return;
    const double height = CVThumbnailsRowHeightTransformer().transformedValue(iconSize()).toDouble();
    // An unchanged height ends here, without a repaint and without losing the record of the last
    // request.
    if (table->rowHeight() == height)
        return;
    table->setRowHeight(height);
    // Another height brings other rows into reach. With the record emptied, the next drawing goes
    // through the whole request again instead of taking it for a repeat.
    m_lastRequest.clear();
    table->viewport()->update();
}

// Rows

bool CVThumbnailsArrayController::shouldEditTableColumn(TableView*, TableColumn* column, qsizetype row)
{
    if (!column || column->identifier() != CVThumbnailTableColumn::CVThumbnailColumnIdentifier)
        return false;
    // A row whose file is missing cannot be edited, nor can a row without an item.
    CVItem* item = itemAtRow(row);
    return item && item->fileExists();
}

bool CVThumbnailsArrayController::shouldTrackCell(TableView* tableView, Cell*, TableColumn*, qsizetype row)
{
    // A first click selects the row; only a selected row's dots take a rating.
    return tableView && tableView->isRowSelected(row);
}

CVItem* CVThumbnailsArrayController::itemForRow(CVItemsTableView*, qsizetype row)
{
    return itemAtRow(row);
}

CVItem* CVThumbnailsArrayController::itemForRow(TableView*, qsizetype row)
{
    return itemAtRow(row);
}

void CVThumbnailsArrayController::thumbnailCellDidChangeRating(CVItemThumbnailCell*, double rating, qsizetype row)
{
    // Only the item is written here; the row's redraw belongs to itemRatingDidChange.
    if (CVItem* item = itemAtRow(row))
        item->setRating(rating);
}

// The column has one data cell for its rows, so what the cell shows is set anew before each row is
// drawn; a value left out would stay as the previous row had it.
void CVThumbnailsArrayController::willDisplayDataCell(TableView* tableView, Cell* cell, TableColumn* column, qsizetype row)
{
    if (!column || column->identifier() != CVThumbnailTableColumn::CVThumbnailColumnIdentifier)
        return;
    auto* thumbnail = dynamic_cast<CVItemThumbnailCell*>(cell);
    CVItem* item = itemAtRow(row);
    if (!thumbnail || !item)
        return;
    PreparingRows preparing(this);

    // The extra line: what the setting asks for, or left automatic, what the list is sorted by.
    const QString sortKey = firstSortKey();
    // Zero means automatic: a list sorted by "label.name" shows the label, one sorted by "rating"
    // the dots, and one sorted by "size" or anything else the kind. Tags and comments appear only
    // when the setting names them.
    int type = int(defaults().integerForKey(ThumbnailsAdditionalInfoKey));
    if (type == 0)
        type = sortKey == QLatin1String("label.name") ? CVItemThumbnailCell::LabelInfo
             : sortKey == QLatin1String("rating")     ? CVItemThumbnailCell::RatingInfo
                                                      : CVItemThumbnailCell::KindInfo;

    // The kind is read only when the extra line shows it; the other values are wanted for any
    // type.
    const RowValues values = rowValuesForItem(item, true, type == CVItemThumbnailCell::KindInfo);
    thumbnail->setImage(Image(values.icon));
    // Created when the first row is prepared and kept for the life of the process, so that drawing
    // a row does not look up the system font again.
    static const QFont* font = new QFont(TextAttributes::systemFont(12));
    thumbnail->setFont(*font);
    thumbnail->setDisplayDate(values.displayDate);
    thumbnail->setFileSize(values.fileSize);
    thumbnail->setLabelColor(values.labelColor);
    thumbnail->setIsLocked(values.locked);
    if (auto* table = dynamic_cast<CVTableView*>(tableView))
        thumbnail->setShowLabelColors(table->showLabelColors());

    thumbnail->setAdditionalInfoType(type);
    switch (type) {
    case CVItemThumbnailCell::KindInfo:
        // Dereferenced without a check, which holds only because the same KindInfo test made the
        // call above read the kind. The two conditions have to change together.
        thumbnail->setAdditionalInfoValue(*values.kind);
        thumbnail->setAdditionalInfoPlaceholder(QString());
        break;
    case CVItemThumbnailCell::LabelInfo:
        thumbnail->setAdditionalInfoValue(values.labelName);
        thumbnail->setAdditionalInfoPlaceholder(localizedString(QStringLiteral("No Label")));
        break;
    case CVItemThumbnailCell::RatingInfo:
        // Rating, tags and comments are read from the item at each drawing and are not part of the
        // kept values. Their change notices therefore need only a redraw, with nothing to forget.
        thumbnail->setRating(item->rating());
        thumbnail->setAdditionalInfoPlaceholder(QString());
        break;
    case CVItemThumbnailCell::TagsInfo:
        thumbnail->setAdditionalInfoValue(item->localizedTagsString());
        thumbnail->setAdditionalInfoPlaceholder(localizedString(QStringLiteral("No Tags")));
        break;
    case CVItemThumbnailCell::CommentsInfo:
        // Line breaks and tabs become spaces, since the comments share one extra line.
        thumbnail->setAdditionalInfoValue(flattenedComments(item->comments()));
        thumbnail->setAdditionalInfoPlaceholder(localizedString(QStringLiteral("No Comments")));
        break;
    default:
        // Other values show nothing the controller knows of.
        break;
    }
}

QVariant CVThumbnailsArrayController::objectValueForTableColumn(TableView* tableView, TableColumn* column, qsizetype row)
{
    // The one column shows the name: read straight from the item rather than through its key path.
    if (column && column->identifier() == CVThumbnailTableColumn::CVThumbnailColumnIdentifier)
        if (CVItem* item = itemAtRow(row))
            return item->name();
    return CVItemsArrayController::objectValueForTableColumn(tableView, column, row);
}

// Kept row values

const CVThumbnailsArrayController::RowValues* CVThumbnailsArrayController::keptRowValues(const CVItem* item) const
{
    // The pointer leads into the hash, so it is good only until m_rowValues next changes; null
    // means nothing is kept for the item.
    const auto found = m_rowValues.constFind(item);
    return found == m_rowValues.cend() ? nullptr : &found.value();
}

CVThumbnailsArrayController::RowValues CVThumbnailsArrayController::rowValuesForItem(CVItem* item, bool everything,
                                                                                  bool kind)
{
    // Another arrangement may hold other items: nothing kept for the last one is trusted.
    const QVariantList arranged = arrangedObjects();
    // Comparing address and size spares a comparison of all elements. It works because Qt's lists
    // share their data until changed, and because the copy held here keeps the old data alive, so
    // a new list cannot turn up at the same address.
    if (arranged.constData() != m_rowValuesArrangement.constData() || arranged.size() != m_rowValuesArrangement.size()) {
        m_rowValues.clear();
        m_rowValuesArrangement = arranged;
    }
    // An item not yet kept starts as an empty RowValues with nothing marked as read.
    RowValues values = m_rowValues.value(item);
    // The file status the item keeps: a file found missing or back reads the row again.
    const bool exists = item->fileExists();
    // The flag means something only once a part has been read; a fresh entry has no earlier status
    // to compare with.
    if ((values.iconRead || values.valuesRead) && values.fileExists != exists)
        values = RowValues();
    values.fileExists = exists;
    // Parts are read separately. A margin row asked for with everything false gets its icon alone;
    // when it is drawn later, the icon is reused and only the dates, size, label, lock and perhaps
    // the kind are read.
    const bool complete = values.iconRead && (!everything || values.valuesRead) && (!kind || values.kind);
    if (complete)
        return values;
    // Reading may change the item (values taken from its file are stored): what it announces meanwhile
    // is what is being read.
    const CVItem* was = std::exchange(m_readingRowItem, item);
    if (!values.iconRead) {
        // While this is set, itemIconDidChange ignores icon notices for any item, not just this
        // one. The former value is put back afterwards, so a reading nested in another does not
        // end the outer one's protection.
        const bool reading = std::exchange(m_readingIcons, true);
        values.icon = item->iconImage();
        m_readingIcons = reading;
        values.iconRead = true;
    }
    if (everything && !values.valuesRead) {
        const QString sortKey = firstSortKey();
        // Any sort other than by creation or adding date shows the modification date, so a list
        // sorted by "name" does too. Because the result depends on the sort, setSortDescriptors
        // forgets the kept values.
        values.displayDate = sortKey == QLatin1String("dateCreated") ? item->dateCreated()
                           : sortKey == QLatin1String("dateAdded")   ? item->dateAdded()
                                                                     : item->dateModified();
        values.fileSize = item->size();
        CVLabel* label = item->label();
        values.labelColor = label ? label->color() : QColor();
        values.labelName = label ? label->name() : QString();
        values.locked = item->isEncrypted();
        values.valuesRead = true;
    }
    // Kept apart from the values above because it is wanted only for the kind line; unset means
    // not read yet, which an empty text would not tell.
    if (kind && !values.kind)
        values.kind = item->kind();
    m_readingRowItem = was;
    // Stored only now, from a local copy: the readings above may change m_rowValues, and a
    // reference into it would not survive that.
    m_rowValues.insert(item, values);
    return values;
}

void CVThumbnailsArrayController::forgetRowValues(const CVItem* item)
{
    // The item being read is spared, as rowValuesForItem is about to store its fresh values.
    // Nothing is redrawn here; that is left to the callers.
    if (item != m_readingRowItem)
        m_rowValues.remove(item);
}

void CVThumbnailsArrayController::forgetAllRowValues()
{
    // The rows in reach are not asked for again by this: each one is read anew when
    // willDisplayDataCell next prepares it.
    m_rowValues.clear();
}

// Thumbnails

QList<qsizetype> CVThumbnailsArrayController::rowsToRequest(qsizetype firstVisible, qsizetype lastVisible,
                                                            qsizetype rowCount, qsizetype margin)
{
    // With rows 3 to 5 visible out of 8 and a margin of 3, the result is 3, 4, 5, 6, 2, 7, 1, 0:
    // the visible rows, then one below and one above in turn, leaving out those beyond the ends.
    QList<qsizetype> rows;
    if (rowCount <= 0)
        return rows;
    // The first row is clamped before it serves as the lower bound for the last, which keeps the
    // bounds in order as std::clamp requires. Rows 12 to 15 of a table of 10 both become 9.
    firstVisible = std::clamp<qsizetype>(firstVisible, 0, rowCount - 1);
    lastVisible = std::clamp<qsizetype>(lastVisible, firstVisible, rowCount - 1);
    for (qsizetype row = firstVisible; row <= lastVisible; ++row)
        rows.append(row);
    for (qsizetype step = 1; step <= margin; ++step) {
        if (lastVisible + step < rowCount)
            rows.append(lastVisible + step);
        if (firstVisible - step >= 0)
            rows.append(firstVisible - step);
    }
    return rows;
}

QList<qsizetype> CVThumbnailsArrayController::rowsToRequest(const TableView* table, qsizetype margin)
{
    if (!table)
        return {};
    const QList<qsizetype> visible = table->rowsInRect(table->visibleRect());
    // With no row in view, as in a table that has no height yet, the request starts from row 0 and
    // its margin; an empty table still gives no rows.
    if (visible.isEmpty())
        return rowsToRequest(0, 0, table->numberOfRows(), margin);
    // The lowest and highest row are searched for, so the order in which the table lists its
    // visible rows does not matter.
    const auto [first, last] = std::minmax_element(visible.begin(), visible.end());
    return rowsToRequest(*first, *last, table->numberOfRows(), margin);
}

void CVThumbnailsArrayController::willDrawRowsAtIndexes(CVItemsTableView*, const QList<qsizetype>&)
{
    // The request reads the icons of the rows on screen (the base's reading of every drawn row's icon at
    // each drawing is what the kept values spare), then the margin's.
    requestVisibleThumbnails();
}

void CVThumbnailsArrayController::requestVisibleThumbnails()
{
    CVItemsTableView* table = itemsTable();
    if (!table)
        return;
    const QList<qsizetype> rows = rowsToRequest(table);
    const QVariantList arranged = arrangedObjects();
    // A redraw of the same rows asks for nothing new.
    if (rows == m_lastRequest && arranged.constData() == m_lastRequestArrangement.constData() &&
        arranged.size() == m_lastRequestArrangement.size())
        return;
    // Recorded before the reading below, so a drawing that starts meanwhile finds the same rows
    // and returns at once. The arrangement is kept as a copy for the same reason as in
    // rowValuesForItem.
    m_lastRequest = rows;
    m_lastRequestArrangement = arranged;
    QSet<CVItem*> requested;
    requested.reserve(rows.size());
    for (qsizetype row : rows)
        if (CVItem* item = itemAtRow(row))
            requested.insert(item);
    // Items scrolled out of reach give up the thumbnails they still wait for; they ask again when shown.
    CVItemThumbnailSource* source = CVItemThumbnailSource::shared();
    // m_requestedItems still holds the previous request here, so the items to withdraw are those
    // in it but not in the new set.
    if (source && platform::UserDefaults::standardUserDefaults().boolForKey(CVItem::GenerateItemThumbnailsKey))
        for (CVItem* item : std::as_const(m_requestedItems))
            if (!requested.contains(item))
                source->withdrawThumbnailRequestForItem(item);
    // Rows out of reach keep nothing.
    m_rowValues.removeIf([&requested](const std::pair<const CVItem* const&, RowValues&>& entry) {
        // The cast only matches the set's element type; the pointer is compared, and the item is
        // not changed through it.
        return !requested.contains(const_cast<CVItem*>(entry.first));
    });
    // The rows on screen first, then the margin: an item without a thumbnail asks for one as it is read.
    for (qsizetype row : rows)
        if (CVItem* item = itemAtRow(row); item && !m_requestedItems.contains(item))
            rowValuesForItem(item, false);
    // Replaced last, because both loops above compare the previous request with the new one. Items
    // in both were read before and are not read again here.
    m_requestedItems = std::move(requested);
}

void CVThumbnailsArrayController::itemIconDidChange(CVItem* item)
{
    if (m_readingIcons)
        return;
    // Only the icon is marked unread; the dates, size and label stay, so a finished thumbnail
    // costs one icon reading.
    if (auto found = m_rowValues.find(item); found != m_rowValues.end() && item != m_readingRowItem)
        found->iconRead = false;
    // An item outside the visible rows and the margin has nothing on screen to refresh.
    if (!m_requestedItems.contains(item))
        return;
    redrawTable();
}

void CVThumbnailsArrayController::itemNameDidChange(CVItem* item)
{
    // Forgotten before the base is told, so that if the base redraws, the row is not filled from
    // the old values. The handlers below keep the same order.
    forgetRowValues(item);
    CVItemsArrayController::itemNameDidChange(item);
}

void CVThumbnailsArrayController::itemLabelDidChange(CVItem* item)
{
    forgetRowValues(item);
    CVItemsArrayController::itemLabelDidChange(item);
}

void CVThumbnailsArrayController::labelNameDidChange()
{
    // The notice does not say which label changed, so no row's values can be kept.
    forgetAllRowValues();
    CVItemsArrayController::labelNameDidChange();
    redrawTable();
}

void CVThumbnailsArrayController::labelColorDidChange()
{
    forgetAllRowValues();
    CVItemsArrayController::labelColorDidChange();
}

void CVThumbnailsArrayController::itemDateCreatedDidChange(CVItem* item)
{
    // The base comes between forgetting and redrawing, and the redraw is limited to items of the
    // last request.
    forgetRowValues(item);
    CVItemsArrayController::itemDateCreatedDidChange(item);
    redrawItemInReach(item);
}

void CVThumbnailsArrayController::itemDateModifiedDidChange(CVItem* item)
{
    forgetRowValues(item);
    CVItemsArrayController::itemDateModifiedDidChange(item);
    redrawItemInReach(item);
}

void CVThumbnailsArrayController::itemAttributesDidChange(CVItem* item)
{
    forgetRowValues(item);
    CVItemsArrayController::itemAttributesDidChange(item);
    redrawItemInReach(item);
}

void CVThumbnailsArrayController::redrawItemInReach(const CVItem* item)
{
    // A row being read shows what it reads.
    if (item != m_readingRowItem && m_requestedItems.contains(const_cast<CVItem*>(item)))
        redrawTable();
}

void CVThumbnailsArrayController::objectsDidChange(const Notification& notification)
{
    // Any change of an item may change what its row shows: the row reads it again when next drawn. (A
    // change the row must show at once comes with its own notice, which redraws.)
    if (m_rowValues.isEmpty())
        return;
    // Inserted objects are left out: a new item has no kept values to drop.
    for (const QString& kind : { ManagedObjectContext::UpdatedObjectsKey, ManagedObjectContext::RefreshedObjectsKey,
                                 ManagedObjectContext::DeletedObjectsKey })
        for (const QVariant& object : notification.userInfo.value(kind).toList())
            if (const auto* item = dynamic_cast<const CVItem*>(toObject(object)); item && item != m_readingRowItem)
                m_rowValues.remove(item);
}

// Notifications and settings

void CVThumbnailsArrayController::registerObservations()
{
    CVItemsArrayController::registerObservations();
    // The base is called each time, but the observers below are added once, until
    // unregisterObservations clears the flag. Adding them twice would run each block twice for one
    // change.
    if (m_observingHere)
        return;
    m_observingHere = true;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, CVItem::CVItemCommentsDidChangeNotification, nullptr, [this](const Notification& notification) {
        if (CVItem* item = dynamic_cast<CVItem*>(notification.object))
            itemCommentsDidChange(item);
    });
    center.addObserver(this, CVGroup::CVGroupItemsDidChangeNotification, nullptr,
                       [this](const Notification& notification) { groupItemsDidChange(notification); });
    center.addObserver(this, ManagedObjectContext::ObjectsDidChangeNotification, nullptr,
                       [this](const Notification& notification) { objectsDidChange(notification); });
    UserDefaultsController& controller = UserDefaultsController::sharedUserDefaultsController();
    // No option is given, so the block runs on later changes only; the first drawing reads the
    // setting by itself. The extra line is worked out at each drawing, so a redraw is enough.
    m_additionalInfoObserver = std::make_unique<FunctionObserver>(
        &controller, UserDefaultsController::keyPathForKey(ThumbnailsAdditionalInfoKey), ObservingOptions(),
        [this](const QString&, Object*, const KeyValueChange& change) {
            if (!change.isPrior)
                redrawTable();
        });
    // Thumbnails on or off, web thumbnails on or off: every row's icon is another.
    for (const QString& key : { GenerateItemThumbnailsKey, GenerateWebThumbnailsKey })
        m_thumbnailSettingObservers.push_back(std::make_unique<FunctionObserver>(
            &controller, UserDefaultsController::keyPathForKey(key), ObservingOptions(),
            [this](const QString&, Object*, const KeyValueChange& change) {
                if (!change.isPrior)
                    forgetAllRowValues();
            }));
    m_iconSizeObserver = std::make_unique<FunctionObserver>(
        &controller, UserDefaultsController::keyPathForKey(ThumbnailsIconSizeKey), ObservingOptions(),
        [this](const QString&, Object*, const KeyValueChange& change) {
            if (!change.isPrior)
                applyIconSize();
        });
}

void CVThumbnailsArrayController::unregisterObservations()
{
    // Resetting the pointers ends the observations. The label colour observer made in awakeFromNib
    // goes with them, and clearing the flag lets registerObservations add its own again.
    m_additionalInfoObserver.reset();
    m_iconSizeObserver.reset();
    m_labelColorsObserver.reset();
    m_thumbnailSettingObservers.clear();
    m_observingHere = false;
    CVItemsArrayController::unregisterObservations();
}

void CVThumbnailsArrayController::itemRatingDidChange(CVItem* item)
{
    // Sorted by rating, the base rearranges a second later; the row shows the new dots at once.
    CVItemsArrayController::itemRatingDidChange(item);
    // No kept value is dropped, since the rating is read from the item at each drawing.
    redrawItem(item);
}

void CVThumbnailsArrayController::itemCommentsDidChange(CVItem* item)
{
    redrawItem(item);
}

void CVThumbnailsArrayController::groupItemsDidChange(const Notification& notification)
{
    // Only tags change what a row shows (its tags line).
    if (!dynamic_cast<CVTag*>(notification.object))
        return;
    // A set, so that an item listed both as inserted and as deleted counts once and can still take
    // the single-row path.
    QSet<CVItem*> changed;
    for (const QString& key : { ManagedObjectContext::InsertedObjectsKey, ManagedObjectContext::DeletedObjectsKey })
        for (const QVariant& object : notification.userInfo.value(key).toList())
            if (auto* item = dynamic_cast<CVItem*>(toObject(object)))
                changed.insert(item);
    // One changed item costs a single row's redraw. With several, the first one found in the list
    // redraws the whole table once and ends the search; if none of them has a row, nothing is
    // redrawn.
    if (changed.size() == 1) {
        redrawItem(*changed.begin());
        return;
    }
    for (CVItem* item : changed)
        if (rowOfItem(item) >= 0) {
            redrawTable();
            return;
        }
}
