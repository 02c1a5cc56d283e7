#pragma once

#include "items/CVItemsArrayController.h"

#include <memory>

namespace platform {
class Menu;
}

// The controller of the items list: it lays the list's table out (its columns with their header cells,
// the column chooser in the header's menu, the corner view, the name cell), keeps the sort under
// "ItemListSortDescriptors" and each column's visibility under "Show<identifier>Column", and follows
// "ListIconSize" (row height, font size, label corners, name wrapping) and "ShowLabelColors". A pinch
// changes the icon size.
//
// Columns: "Name", "Rating", "Kind", "DateModified", "DateCreated", "DateAdded", "Size", "Label", "Tags",
// "Comments", with CVItemsTableHeaderCell headers, the "Columns" header menu, CVItemsTableCornerView, and
// CVItemListCell names that select the name without its extension when renamed. Row height and font follow
// through CVItemListRowHeightTransformer / CVItemListFontSizeTransformer; names wrap at 32 and above.
class CVListArrayController : public CVItemsArrayController {
    Q_OBJECT

public:
    static inline const QString CVItemListSortDescriptorsKey = QStringLiteral("ItemListSortDescriptors");
    static inline const QString ListIconSizeKey = QStringLiteral("ListIconSize");
    static inline const QString ShowLabelColorsKey = QStringLiteral("ShowLabelColors");
    static inline const QString ShowColumnKeyFormat = QStringLiteral("Show%@Column");
    static inline const QString ListTableAutosaveName = QStringLiteral("ItemsList");
    static constexpr double CVItemListCellMaxRoundedLabelHeight = 16.0;
    static constexpr double CVItemListCellCornerRadius = 3.0;
    static constexpr int MinimumIconSize = 16;
    static constexpr int MaximumIconSize = 128;

    explicit CVListArrayController(QObject* parent = nullptr);
    ~CVListArrayController() override;

    // The list's columns by identifier, in their order, with their titles.
    static QList<QPair<QString, QString>> columnIdentifiersAndTitles();
    static QString showColumnKey(const QString& identifier);

    // Lays table out and connects it (run once).
    void awakeFromNib(CVItemsTableView* table);
    platform::Menu* columnsMenu() const { return m_columnsMenu.get(); }

    void registerObservations() override;
    void unregisterObservations() override;
    void setSortDescriptors(const QList<platform::SortDescriptor>& descriptors) override;

    // The icon size a pinch of magnification gives from the current row height.
    static int iconSizeForMagnification(double rowHeight, double magnification);
    // The label corner radius for an icon size and row height.
    static double labelCornerRadiusForIconSize(double iconSize, double rowHeight);
    // The sort stored under "ItemListSortDescriptors", read back: its first descriptor, "dateImported"
    // read as "dateAdded"; empty when nothing usable is stored.
    static QList<platform::SortDescriptor> storedSortDescriptors();

    bool shouldEditTableColumn(platform::TableView* tableView, platform::TableColumn* column, qsizetype row) override;
    void willDisplayDataCell(platform::TableView* tableView, platform::Cell* cell, platform::TableColumn* column,
                             qsizetype row) override;
    void magnifyWithEvent(CVItemsTableView* table, const platform::Event& event) override;
    Q_INVOKABLE void toggleColumnVisibility(QObject* sender) { (void)sender; }

private:
    void applyIconSize();

    std::unique_ptr<platform::Menu> m_columnsMenu;
    std::unique_ptr<platform::FunctionObserver> m_iconSizeObserver;
    std::unique_ptr<platform::FunctionObserver> m_labelColorsObserver;
    bool m_storingSort = false;
};
