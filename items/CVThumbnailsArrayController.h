#pragma once

#include "items/CVItemsArrayController.h"
#include "items/CVThumbnailsTableHeaderView.h"
#include "items/CVThumbnailsTableHeaderViewDelegate.h"
#include "items/CVThumbnailsTableViewDelegate.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QPointer>

#include <memory>
#include <optional>

class CVThumbnailTableColumn;

class CVThumbnailsTableView;

namespace platform {
class ImageView;
struct Notification;
}

// The controller of the thumbnails list: a one-column table whose rows a thumbnail cell draws (image,
// name, date, size and an extra line), under a sort header of its own. It keeps the one sort key chosen
// in the header under "ThumbnailsSortDescriptors", shows in the extra line what "ThumbnailsAdditionalInfo"
// asks for (or, left automatic, what the list is sorted by), follows "ThumbnailsIconSize" (the row height
// is the size plus 2; a pinch changes it) and "ShowLabelColors", and lets a selected row's dots set the
// item's rating.
//
// Thumbnails come from the library's thumbnail cache (CVItemThumbnailSource, through each item's
// iconImage) and are asked for only for the rows on screen and a margin around them, the rows on screen
// first; a row shows the item's icon until its thumbnail arrives, and an item scrolled out of reach
// withdraws the thumbnail it still waits for.
//
// The table is a CVThumbnailsTableView of one column ("Name",
// CVThumbnailTableColumn::CVThumbnailColumnIdentifier, as wide as the table, kit headers hidden) under a
// CVThumbnailsTableHeaderView (title of the sort key and arrows on a grey gradient; a click pops up the
// "Sort" menu of the eight keys, then "Ascending" and "Descending"; a grabber at its right end,
// headerDragView, for the split view), whose delegate (CVThumbnailsTableHeaderViewDelegate) is this
// controller. The stored sort is read before the table is connected ("dateImported" read as "dateAdded").
// Before each row is drawn it fills the reused CVItemThumbnailCell: the item's icon (its cached thumbnail
// while thumbnails are on), 12-point font, the date of the sort key (created, added, else modified), size, label colour, lock,
// and the extra line ("ThumbnailsAdditionalInfo" 0 follows the sort key: label, rating dots, else kind). Row
// height is "ThumbnailsIconSize" (64 while unset, 32 to 128) + 2 through CVThumbnailsRowHeightTransformer; a
// pinch stores even sizes (factor 0.96). A rating set over a selected row's dots goes through
// CVThumbnailsTableViewDelegate to the item, and sorted by rating the rows move a second later. At each
// drawing pass it reads the icons of the rows on screen and a margin (not again for the same rows and
// arrangement), which queues thumbnails for those without one; a row is redrawn when its item's icon
// changes. Comment changes and tag membership changes redraw the
// rows concerned.
//
// What a row shows of its item (icon, date, size, kind, label, lock) is read once while the row is in
// reach of the screen and kept for the row's later drawings (RowValues): drawing a row again reads no
// file and asks no cache. A kept row is read again when its item announces a change of its icon, name,
// label, dates or attributes, when the context names it changed, refreshed or deleted, when its file
// status changes, when a label's name or colour, the sort key or a thumbnail setting changes, and when
// the arrangement changes; rows scrolled out of reach are let go.
class CVThumbnailsArrayController : public CVItemsArrayController,
                                    public CVThumbnailsTableViewDelegate,
                                    public CVThumbnailsTableHeaderViewDelegate {
    Q_OBJECT

public:
    static inline const QString CVItemThumbnailsSortDescriptorsKey = QStringLiteral("ThumbnailsSortDescriptors");
    static inline const QString ThumbnailsIconSizeKey = QStringLiteral("ThumbnailsIconSize");
    static inline const QString ThumbnailsAdditionalInfoKey = QStringLiteral("ThumbnailsAdditionalInfo");
    static inline const QString ShowLabelColorsKey = QStringLiteral("ShowLabelColors");
    static constexpr int MinimumIconSize = 32;
    static constexpr int MaximumIconSize = 128;
    // The size rows take while the setting holds none.
    static constexpr int DefaultIconSize = 64;
    static constexpr double LabelCornerRadius = 5.0;

    explicit CVThumbnailsArrayController(QObject* parent = nullptr);
    ~CVThumbnailsArrayController() override;

    // Sets table and header up and connects them (run once).
    void awakeFromNib(CVThumbnailsTableView* table, CVThumbnailsTableHeaderView* header);
    CVThumbnailsTableHeaderView* headerView() const { return m_headerView; }
    // The header's grabber, an extra handle of the split view's divider.
    platform::ImageView* headerDragView() const;
    CVThumbnailTableColumn* thumbnailColumn() const { return m_column.get(); }
    // The rows to ask for: the visible rows first, then the margin's rows below and above them, nearest
    // first, all within the table's rows.
    static constexpr qsizetype DefaultMargin = 10;
    static QList<qsizetype> rowsToRequest(qsizetype firstVisible, qsizetype lastVisible, qsizetype rowCount,
                                          qsizetype margin = DefaultMargin);
    static QList<qsizetype> rowsToRequest(const platform::TableView* table, qsizetype margin = DefaultMargin);

    void registerObservations() override;
    void unregisterObservations() override;
    void setSortDescriptors(const QList<platform::SortDescriptor>& descriptors) override;

    // The sort stored under "ThumbnailsSortDescriptors": its first descriptor, "dateImported" read as
    // "dateAdded"; empty when nothing usable is stored.
    static QList<platform::SortDescriptor> storedSortDescriptors();
    // The thumbnail size a pinch of magnification gives from the current row height.
    static int iconSizeForMagnification(double rowHeight, double magnification);
    // The thumbnail size setting, within its limits.
    static int iconSize();
    // The sort keys of the header's menu, in order, and their display names.
    static QStringList sortKeys();
    static QString displayNameForSortKey(const QString& key);

    // -- Table delegate and data source.
    bool shouldEditTableColumn(platform::TableView* tableView, platform::TableColumn* column, qsizetype row) override;
    bool shouldTrackCell(platform::TableView* tableView, platform::Cell* cell, platform::TableColumn* column,
                         qsizetype row) override;
    void willDisplayDataCell(platform::TableView* tableView, platform::Cell* cell, platform::TableColumn* column,
                             qsizetype row) override;
    void magnifyWithEvent(CVItemsTableView* table, const platform::Event& event) override;
    void willDrawRowsAtIndexes(CVItemsTableView* table, const QList<qsizetype>& rows) override;
    CVItem* itemForRow(CVItemsTableView* table, qsizetype row) override;
    CVItem* itemForRow(platform::TableView* tableView, qsizetype row) override;
    QVariant objectValueForTableColumn(platform::TableView* tableView, platform::TableColumn* column, qsizetype row) override;
    void thumbnailCellDidChangeRating(CVItemThumbnailCell* cell, double rating, qsizetype row) override;

    // -- Header delegate.
    void tableViewHeaderSortDescriptorsDidChange(CVThumbnailsTableHeaderView* header) override;
    QStringList tableViewHeaderSortDescriptorKeyDisplayOrder(CVThumbnailsTableHeaderView* header) override;
    QString tableViewHeaderDisplayNameForSortDescriptorKey(CVThumbnailsTableHeaderView* header, const QString& key) override;

    // Asks for the thumbnails of the rows on screen and the margin, unless they were asked for last.
    void requestVisibleThumbnails();

    // What a row shows of its item, read once and kept while the row is in reach.
    struct RowValues {
        QImage icon;
        bool iconRead = false;
        // The rest of what the row shows, read when the row is first drawn.
        bool valuesRead = false;
        bool fileExists = false;
        QDateTime displayDate;
        std::optional<quint64> fileSize;
        QColor labelColor;
        QString labelName;
        bool locked = false;
        // Read only when the extra line shows it.
        std::optional<QString> kind;
    };
    // The values kept for item, or null when none are (for tests and the table's own checks).
    const RowValues* keptRowValues(const CVItem* item) const;
    qsizetype keptRowCount() const { return m_rowValues.size(); }

protected:
    void itemRatingDidChange(CVItem* item) override;
    // Redraws for an item in reach of the screen only, without looking the item up in the whole list.
    void itemIconDidChange(CVItem* item) override;
    // Each lets go of what the rows keep of the item (or of every row), then does what the base does.
    void itemNameDidChange(CVItem* item) override;
    void itemLabelDidChange(CVItem* item) override;
    void labelNameDidChange() override;
    void labelColorDidChange() override;
    void itemDateCreatedDidChange(CVItem* item) override;
    void itemDateModifiedDidChange(CVItem* item) override;
    void itemAttributesDidChange(CVItem* item) override;

private:
    // The kept values of item's row, read as far as asked for (the icon alone, or everything).
    RowValues rowValuesForItem(CVItem* item, bool everything, bool kind = false);
    void redrawItemInReach(const CVItem* item);
    // Lets go of the kept values of one item's row, or of every row.
    void forgetRowValues(const CVItem* item);
    void forgetAllRowValues();
    void objectsDidChange(const platform::Notification& notification);
    void applyIconSize();
    void itemCommentsDidChange(CVItem* item);
    void groupItemsDidChange(const platform::Notification& notification);

    QPointer<CVThumbnailsTableHeaderView> m_headerView;
    QHash<QString, QString> m_sortDescriptorDisplayNames;
    std::unique_ptr<CVThumbnailTableColumn> m_column;
    // The items of the last request, and what it covered.
    QSet<CVItem*> m_requestedItems;
    QList<qsizetype> m_lastRequest;
    QVariantList m_lastRequestArrangement;
    std::unique_ptr<platform::FunctionObserver> m_iconSizeObserver;
    std::unique_ptr<platform::FunctionObserver> m_labelColorsObserver;
    std::unique_ptr<platform::FunctionObserver> m_additionalInfoObserver;
    QHash<const CVItem*, RowValues> m_rowValues;
    // The item whose row is being read, whose announcements meanwhile are of what is being read.
    const CVItem* m_readingRowItem = nullptr;
    // The arrangement the kept values were read for.
    QVariantList m_rowValuesArrangement;
    std::vector<std::unique_ptr<platform::FunctionObserver>> m_thumbnailSettingObservers;
    bool m_observingHere = false;
    // While the controller reads icons itself, their first announcement draws nothing again.
    bool m_readingIcons = false;
    bool m_storingSort = false;
};
