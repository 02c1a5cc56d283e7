#pragma once

#include "platform/binding/ArrayController.h"
#include "platform/ui/app/MenuItemValidation.h"
#include "platform/ui/table/TableViewDataSource.h"
#include "shelf/CVHUDPopUpButton.h"
#include "shelf/CVShelfTableView.h"
#include "shelf/CVShelfTableViewDelegate.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

class CVGroup;
class CVItem;
class CVItemsArrayController;
class CVShelfLibraryController;

namespace platform {
class FunctionObserver;
class Menu;
class OperationQueue;
class Timer;
}

// The item list of the shelf's Library pane: the items of the chosen group or the pane's search results,
// by name in the file manager's order, each row drawn by CVShelfItemThumbnailCell, with a path pop-up of
// the chosen group's folders above it. Items open in their applications or in tabs of the library window
// (by "DefaultOpenItemsAction", Command inverting it), preview with space, copy their link, show in the
// file manager, and drag out as item references, file copies and bookmarks, marked as coming from the
// shelf. Command-Up arrow climbs to the parent folder, or back to the groups list.
//
// Opening goes through the library window's active items controller, which the program names with
// setActiveItemsControllerProvider; without one the open commands are disabled. Main thread.
//
// A content of BackgroundSortThreshold items or more shows its first screen of rows at once, in their
// final order (the rows up to the visible ones picked out by a partial sort), while a worker sorts copies
// of all the names; the finished order then replaces the arrangement, the selected items and the scroll
// position staying as they were. addObjects places new items into the order already shown.
class CVShelfItemsController : public QObject,
                               public platform::ArrayController,
                               public platform::TableViewDataSource,
                               public CVShelfTableViewDelegate,
                               public platform::MenuItemValidation {
    Q_OBJECT

public:
    static inline const QString ItemsColumnIdentifier = QStringLiteral("Items");
    static inline const QString DefaultOpenItemsActionKey = QStringLiteral("DefaultOpenItemsAction");
    static constexpr double RowHeight = 40;
    static constexpr qsizetype BackgroundSortThreshold = 5000;
    // The rows sorted at once at least, beyond those the table shows.
    static constexpr qsizetype FirstScreenRows = 64;

    explicit CVShelfItemsController(QObject* parent = nullptr);
    ~CVShelfItemsController() override;

    // The library window's items controller, which opens items; null while there is none.
    static void setActiveItemsControllerProvider(std::function<CVItemsArrayController*()> provider);
    static CVItemsArrayController* activeItemsController();

    CVShelfTableView* itemsTable() const { return m_itemsTable; }
    CVHUDPopUpButton* pathPopup() const { return m_pathPopup; }
    CVShelfLibraryController* shelfLibraryController() const { return m_libraryController; }
    // Connects the table and the pop-up, and the pane the list belongs to.
    void awakeFromNib(CVShelfTableView* table, CVHUDPopUpButton* pathPopup, CVShelfLibraryController* libraryController);

    QList<CVItem*> itemsOfList() const;
    QList<CVItem*> selectedItems() const;
    void setContent(const QVariant& content) override;
    QVariantList arrangeObjects(const QVariantList& objects) const override;
    void rearrangeObjects() override;
    bool setSelectionIndexes(const QList<qsizetype>& indexes) override;
    // Adds objects to the content, each at its place among the rows already shown.
    void addObjects(const QVariantList& objects);
    // Whether a worker is still sorting the content; the rows beyond the first screen wait for it.
    bool isArranging() const { return m_arranging; }
    // Puts the first places of order (0 to names' size - 1, in turn) in their order by name, equal names
    // by place, the rest after them in no particular order.
    static void sortFirstByName(std::vector<qsizetype>& order, qsizetype first, const std::vector<QString>& names);
    qsizetype backgroundSortThreshold() const { return m_backgroundSortThreshold; }
    void setBackgroundSortThreshold(qsizetype count) { m_backgroundSortThreshold = std::max<qsizetype>(1, count); }

    // -- Actions.
    Q_INVOKABLE void openInApplication(QObject* sender);
    Q_INVOKABLE void openInTab(QObject* sender);
    Q_INVOKABLE void copyItemLink(QObject* sender);
    Q_INVOKABLE void revealInFinder(QObject* sender);
    Q_INVOKABLE void chooseSelectedGroup(QObject* sender);
    Q_INVOKABLE void tableDoubleClicked(QObject* sender);
    // Opens the selection as the event asks, or beeps when nothing is selected.
    void openSelectedItemsWithEvent(const platform::Event& event);
    // Opens items in their applications or in tabs, by the setting and the event's Command key.
    void openItems(const QList<CVItem*>& items, const platform::Event& event);
    // Whether opening items now opens tabs (true) or applications, for an event's modifiers.
    static bool opensInTabs(quint64 modifierFlags);
    Q_INVOKABLE void selectPrevious(QObject* sender);
    Q_INVOKABLE void selectNext(QObject* sender);
    bool validateMenuItem(platform::MenuItem* item) override;
    // Every selected item's file exists.
    bool selectedItemsExist() const;
    void updatePathPopup();

    // -- Data source.
    qsizetype numberOfRowsInTableView(platform::TableView* tableView) override;
    QVariant objectValueForTableColumn(platform::TableView* tableView, platform::TableColumn* column, qsizetype row) override;
    bool writeRowsWithIndexes(platform::TableView* tableView, const QList<qsizetype>& rows, platform::Pasteboard& pasteboard) override;

    // -- Delegate.
    void willDisplayDataCell(platform::TableView* tableView, platform::Cell* cell, platform::TableColumn* column, qsizetype row) override;
    bool shouldEditTableColumn(platform::TableView* tableView, platform::TableColumn* column, qsizetype row) override;
    QColor labelColorForRow(CVTableView* table, qsizetype row) override;
    std::optional<QImage> dragImageForRows(CVTableView* table, const QList<qsizetype>& rows, QPointF& offset) override;
    void tableViewEnterKeyPressed(CVTableView* table, const platform::Event& event) override;
    void tableViewSpaceKeyPressed(CVTableView* table, bool shiftKeyDown) override;
    void selectionDidChange(platform::TableView* tableView) override;
    void tableViewCancelOperation(CVShelfTableView* table, QObject* sender) override;
    void performFindPanelAction(CVTableView* table, QObject* sender) override;
    void tableViewCommandUpArrowKeyPressed(CVShelfTableView* table, const platform::Event& event) override;

private:
    CVItem* itemAtRow(qsizetype row) const;
    void syncTable();
    void redrawTable();
    void scrollSelectionToVisible();
    qsizetype firstScreenRows() const;
    void finishBackgroundSort(quint64 generation, const std::vector<qsizetype>& order);
    // Replaces the arrangement with arranged (the objects of content, in order), keeping the selected
    // objects and the scroll position.
    void showArrangement(const QVariantList& arranged, const std::function<void()>& apply);

    QPointer<CVShelfTableView> m_itemsTable;
    QPointer<CVHUDPopUpButton> m_pathPopup;
    CVShelfLibraryController* m_libraryController = nullptr;
    std::unique_ptr<platform::FunctionObserver> m_thumbnailsObserver;
    std::shared_ptr<platform::Timer> m_scrollTimer;
    bool m_syncingSelection = false;
    // An arrangement made ahead, which the next arrangeObjects answers.
    mutable std::optional<QVariantList> m_preparedArrangement;
    std::unique_ptr<platform::OperationQueue> m_sortQueue;
    qsizetype m_backgroundSortThreshold = BackgroundSortThreshold;
    mutable quint64 m_sortGeneration = 0;
    mutable bool m_arranging = false;
};
