#pragma once

#include "items/CVItemsTableDelegate.h"
#include "platform/binding/ArrayController.h"
#include "platform/ui/table/TableViewDataSource.h"
#include "platform/ui/window/Window.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CVGroup;
class CVItem;
class CVItemsPane;
class CVItemsTableView;
class CVLibrary;

namespace platform {
class FunctionObserver;
class ManagedObjectContext;
class Menu;
class OperationQueue;
class Pasteboard;
struct Notification;
class Timer;
class Window;
}

// The controller behind an items table: its content is the items of the selected groups (or any list
// given to it, such as a search's results), arranged by one sort key, with names in the file manager's
// order. In the tags view trashed items are hidden unless "ShowTrashTags" is on; with "TagItemsDisplayMode"
// 1 several selected groups show only the items in all of them. It keeps the selected row in view, opens,
// reveals and renames items, and removes them from a group, moves them to the trash or deletes them from
// the trash after asking. It is the table's data source and delegate.
//
// Large contents are arranged in the background: the sort values are read on the main thread in slices,
// sorted on a worker and the result put in place at once, so the window never waits long.
//
// The name key always sorts through "filenameCompare:". With "TagItemsDisplayMode" 1 and no search bar,
// several selected groups keep only items in all of them (tags carried, the folder, the first label, every
// other group). Contents of BackgroundArrangementThreshold items or more arrange in the background: the sort
// values are read in slices of 8 ms, sorted on the controller's serial queue (plain copies, no model object),
// and put in place in one step, a generation count dropping stale results. Each item's sort value is read
// once and kept, while the controller observes, until a change notice or a change of the context names the
// item (or, for keys read through other objects, any change): sorting the same items again reads nothing.
// It keeps the selection by object across rearrangements and re-sorts a second after a change of the sort key's value. Opening goes to tabs or
// applications by "DefaultOpenItemsAction" (Command inverts it; more than ten ask first). Removing from a
// user group plays the table's disappearing-item effect first; the trash asks by "ConfirmItemDelete"; removal
// from the trash removes the files; a removal from the library takes out of the groups only the items whose
// move to the trash succeeded. Questions go through the library manager's alert presenter. The table's drag
// and drop goes through DragAndDropHooks that the pane installs.
class CVItemsArrayController : public QObject,
                               public platform::ArrayController,
                               public platform::TableViewDataSource,
                               public CVItemsTableDelegate {
    Q_OBJECT

public:
    static inline const QString CVItemsTableNameColumnIdentifier = QStringLiteral("Name");
    static inline const QString VisibleSourceKey = QStringLiteral("VisibleSource");
    static inline const QString ShowTrashTagsKey = QStringLiteral("ShowTrashTags");
    static inline const QString TagItemsDisplayModeKey = QStringLiteral("TagItemsDisplayMode");
    static inline const QString ConfirmItemDeleteKey = QStringLiteral("ConfirmItemDelete");
    static inline const QString DefaultOpenItemsActionKey = QStringLiteral("DefaultOpenItemsAction");
    static inline const QString GenerateItemThumbnailsKey = QStringLiteral("GenerateItemThumbnails");
    static inline const QString GenerateWebThumbnailsKey = QStringLiteral("GenerateWebThumbnails");
    // Contents of at least this many items are arranged in the background.
    static constexpr qsizetype BackgroundArrangementThreshold = 5000;
    // The most time one slice of reading sort values takes on the main thread.
    static constexpr int ArrangementSliceMilliseconds = 8;
    // At most this many items move to the trash at once; more move a slice at a time.
    static constexpr qsizetype TrashMoveSliceThreshold = 200;
    // About the most time one slice of a move to the trash takes on the main thread.
    static constexpr int TrashMoveSliceMilliseconds = 40;
    // The delays of the one-shot timers (seconds).
    static constexpr double SelectNextScrollDelay = 0.1;
    static constexpr double RearrangeDelay = 1.0;

    // The table's drag and drop, carried out by a helper the pane installs: the types the table takes,
    // writing dragged rows, validating and accepting drops, the drag image and the end of a drag. Any
    // part left empty refuses (no drag, no drop, the standard image).
    struct DragAndDropHooks {
        std::function<QStringList()> itemsTableDragTypes;
        std::function<bool(CVItemsTableView*, const QList<qsizetype>&, platform::Pasteboard&)> writeRows;
        std::function<unsigned(CVItemsTableView*, const platform::DraggingInfo&, qsizetype, platform::TableDropOperation)>
            validateDrop;
        std::function<bool(CVItemsTableView*, const platform::DraggingInfo&, qsizetype, platform::TableDropOperation)>
            acceptDrop;
        std::function<std::optional<QImage>(CVItemsTableView*, const QList<qsizetype>&, QPointF&)> dragImage;
        std::function<void(CVItemsTableView*, unsigned)> dragOperationDidEnd;
    };

    explicit CVItemsArrayController(QObject* parent = nullptr);
    ~CVItemsArrayController() override;

    // -- Connections.
    // The table this controller feeds; it becomes the table's data source and delegate.
    CVItemsTableView* itemsTable() const { return m_itemsTable; }
    virtual void setItemsTable(CVItemsTableView* table);
    CVItemsPane* itemsPane() const { return m_itemsPane; }
    void setItemsPane(CVItemsPane* pane) { m_itemsPane = pane; }
    platform::Window* libraryWindow() const { return m_libraryWindow; }
    void setLibraryWindow(platform::Window* window) { m_libraryWindow = window; }
    // The library context the items belong to (the open library's main context by default).
    platform::ManagedObjectContext* managedObjectContext() const;
    void setManagedObjectContext(platform::ManagedObjectContext* context) { m_context = context; }
    void setDragAndDropHooks(DragAndDropHooks hooks) { m_dragAndDrop = std::move(hooks); }
    const DragAndDropHooks& dragAndDropHooks() const { return m_dragAndDrop; }

    // The distinct items of groups, in the order first met: the content for a selection of groups.
    static QVariantList itemsOfGroups(const QList<CVGroup*>& groups);

    // -- Arrangement.
    void setContent(const QVariant& content) override;
    QVariantList arrangeObjects(const QVariantList& objects) const override;
    void rearrangeObjects() override;
    // Keeps the first descriptor only; names always compare in the file manager's order.
    void setSortDescriptors(const QList<platform::SortDescriptor>& descriptors) override;
    static QList<platform::SortDescriptor> defaultSortDescriptors();
    // Whether a background arrangement is under way (its result not yet in place).
    bool isArranging() const { return m_arrangement != nullptr; }
    // Called once by the subclass at the end of its set-up: the model notifications and settings.
    virtual void registerObservations();
    virtual void unregisterObservations();

    // The context menu of the table (the items pane's item menu); not owned.
    platform::Menu* menuForEvent(CVTableView* table, const platform::Event& event) override;
    void setItemsMenu(platform::Menu* menu) { m_itemsMenu = menu; }

    // -- Selection and scrolling.
    QList<CVItem*> selectedItems() const;
    bool setSelectedObjects(const QVariantList& objects) override;
    void selectItem(CVItem* item);
    void selectItems(const QList<CVItem*>& items);
    void selectAndRenameItem(CVItem* item);
    // Selects objects now, or, while a background arrangement is under way, once its result is in place.
    void selectObjectsWhenArranged(const QVariantList& objects);
    void scrollSelectionToVisible();
    void saveSelectionPosition();
    void restoreSelectionPosition();
    void restoreSelectionPositionForMoveOrDelete();
    bool hasSavedSelectionPosition() const { return m_savedSelectionIndexes.has_value(); }
    void selectNext() override;
    void selectPrevious() override;
    Q_INVOKABLE void selectNext(QObject* sender) { (void)sender, selectNext(); }
    Q_INVOKABLE void selectPrevious(QObject* sender) { (void)sender, selectPrevious(); }

    // -- Opening, revealing, renaming.
    Q_INVOKABLE void openSelectionInApplication(QObject* sender);
    Q_INVOKABLE void openSelectionInTab(QObject* sender);
    void openItemsInApplication(const QList<CVItem*>& items);
    void openItemsInTab(const QList<CVItem*>& items);
    // In tabs or applications by "DefaultOpenItemsAction", the Command key inverting it.
    void openItems(const QList<CVItem*>& items, quint64 modifierFlags);
    Q_INVOKABLE void tableDoubleClicked(QObject* sender);
    Q_INVOKABLE void revealInFinder(QObject* sender);
    Q_INVOKABLE void renameItem(QObject* sender);

    // -- Removal.
    using platform::ArrayController::remove;
    Q_INVOKABLE void remove(QObject* sender);
    Q_INVOKABLE void moveToDeletedItems(QObject* sender);
    void removeItems(const QList<CVItem*>& items);
    // Moves the items to the trash and takes them out of every group, then calls done with the items that
    // moved (an item whose file could not be moved, or that could not be hidden again, stays where it
    // was). A few items move at once, done being called before this returns; more move a slice at a time
    // over turns of the event loop, the list's content put back once all have moved. An item deleted or a
    // library closed meanwhile is passed over; a second call finishes the move still under way first.
    void removeItemsFromLibrary(const QList<CVItem*>& items, std::function<void(const QList<CVItem*>& moved)> done = {});
    // Whether a move to the trash is under way.
    bool isMovingItemsToTrash() const { return m_trashMove != nullptr; }
    void removeItemsFromTrash(const QList<CVItem*>& items);

    // -- Validation.
    bool canRemove() const { return !selectionIndexes().isEmpty() && !m_trashMove; }
    bool selectedItemsExist() const;
    bool canPrintDocument() const { return selectedItemsExist(); }
    bool canRevealInFinder() const { return selectedItemsExist(); }
    bool canOpenSelectionInApplication() const;
    bool canMoveToDeletedItems() const;
    // By action name ("revealInFinder:", "remove:", ...); other actions are enabled.
    bool validateAction(const QString& action) const;

    // -- Timers' work.
    void timedRearrange();
    void timedScrollRowToVisible(const QVariantMap& userInfo);
    // The one-shot timers scheduled and not yet fired.
    int pendingTimerCount() const;

    // -- Data source.
    qsizetype numberOfRowsInTableView(platform::TableView* tableView) override;
    QVariant objectValueForTableColumn(platform::TableView* tableView, platform::TableColumn* column, qsizetype row) override;
    void setObjectValue(platform::TableView* tableView, const QVariant& value, platform::TableColumn* column,
                        qsizetype row) override;
    void sortDescriptorsDidChange(platform::TableView* tableView, const QList<platform::SortDescriptor>& old) override;
    bool writeRowsWithIndexes(platform::TableView* tableView, const QList<qsizetype>& rows,
                              platform::Pasteboard& pasteboard) override;
    unsigned validateDrop(platform::TableView* tableView, const platform::DraggingInfo& info, qsizetype row,
                          platform::TableDropOperation operation) override;
    bool acceptDrop(platform::TableView* tableView, const platform::DraggingInfo& info, qsizetype row,
                    platform::TableDropOperation operation) override;
    // The key path a column shows and sorts by, by its identifier.
    static QString keyPathForColumnIdentifier(const QString& identifier);

    // -- Delegate.
    void tableViewEnterKeyPressed(CVTableView* table, const platform::Event& event) override;
    void tableViewSpaceKeyPressed(CVTableView* table, bool shiftKeyDown) override;
    void tableViewDeleteSelection(CVTableView* table) override;
    void tableViewEndedEditing(CVTableView* table, const QVariantMap& userInfo) override;
    bool shouldSelectRow(platform::TableView* tableView, qsizetype row) override;
    bool selectionShouldChange(platform::TableView* tableView) override;
    QColor labelColorForRow(CVTableView* table, qsizetype row) override;
    void selectionDidChange(platform::TableView* tableView) override;
    CVItem* itemForRow(CVItemsTableView* table, qsizetype row) override;
    bool implementsDiscardEditing() const override { return true; }
    void discardEditingForColumn(CVTableView* table, qsizetype column, qsizetype row) override;
    void willDrawRowsAtIndexes(CVItemsTableView* table, const QList<qsizetype>& rows) override;
    void swipeWithEvent(CVItemsTableView* table, const platform::Event& event) override;
    std::optional<QImage> dragImageForRows(CVTableView* table, const QList<qsizetype>& rows, QPointF& offset) override;
    void dragOperationDidEnd(platform::TableView* tableView, unsigned operation) override;

protected:
    CVItem* itemAtRow(qsizetype row) const;
    qsizetype rowOfItem(const CVItem* item) const;
    CVLibrary* library() const;
    // The first sort key, empty without one.
    QString firstSortKey() const;
    void scheduleRearrange();
    void scheduleScrollRowToVisible(double delay, const QVariantMap& userInfo = {});
    // While rows are being prepared or drawn, an icon read for them is about to show: its change notice
    // draws nothing again (an item without an icon would otherwise announce one at every reading).
    class PreparingRows {
    public:
        explicit PreparingRows(CVItemsArrayController* controller) : m_controller(controller), m_was(controller->m_preparingRows)
        {
            controller->m_preparingRows = true;
        }
        ~PreparingRows() { m_controller->m_preparingRows = m_was; }

    private:
        CVItemsArrayController* m_controller;
        bool m_was;
    };
    // Redraws the whole table, or one item's row.
    void redrawTable();
    void redrawItem(const CVItem* item);
    // Notification handlers; subclasses may handle some otherwise.
    virtual void itemNameDidChange(CVItem* item);
    virtual void itemIconDidChange(CVItem* item);
    virtual void itemLabelDidChange(CVItem* item);
    virtual void labelNameDidChange();
    virtual void labelColorDidChange();
    virtual void itemRatingDidChange(CVItem* item);
    virtual void itemDateCreatedDidChange(CVItem* item);
    virtual void itemDateModifiedDidChange(CVItem* item);
    virtual void itemAttributesDidChange(CVItem* item);
    // The user's answer to a sheet (1000 for the first button); -1001 when no presenter can show it.
    int runSheet(const QString& message, const QString& informative, const QStringList& buttons) const;

private:
    struct Arrangement;
    struct SortKeyCache;
    struct DeferredKeeping;
    struct TrashMove;
    // Moves the next slice of the move to the trash under way, and ends it after its last.
    void continueTrashMove();
    void syncTableWithArrangement();
    void syncTableSelection();
    void startBackgroundArrangement(const QVariantList& content, const QList<platform::SortDescriptor>& descriptors,
                                    bool settingContent);
    void continueBackgroundArrangement(quint64 generation);
    void finishBackgroundArrangement(quint64 generation, std::shared_ptr<std::vector<qsizetype>> order);
    void cancelBackgroundArrangement();
    // Keeps the dates of a finished arrangement that the worker made into keys, a slice at a time.
    void keepDeferredDates(DeferredKeeping keeping);
    // Sort values read once are kept until their item changes; these drop what may have changed.
    void forgetSortValuesOfItem(const CVItem* item);
    void forgetSortValuesForKey(const QString& key);
    void objectsDidChange(const platform::Notification& notification);
    QVariantList narrowed(QVariantList arranged) const;
    QList<platform::SortDescriptor> normalizedSortDescriptors(const QList<platform::SortDescriptor>& descriptors) const;
    void removeWithQuestion(const QList<CVItem*>& items, int kind);
    void moveToTrashKeepingPosition(const QList<CVItem*>& items, bool confirmed);
    void deleteFromTrashKeepingPosition(const QList<CVItem*>& items);
    void mixedRemovalKeepingPosition(const QList<CVItem*>& items);
    void removeFromUserGroups(const QList<CVItem*>& items);
    // Takes objects out of the content, the rest keeping their order.
    void removeObjectsKeepingOrder(const QVariantList& objects);
    void savePositionForRemoval();
    void restorePositionAfterRemoval();
    bool openWithConfirmation(const QList<CVItem*>& items, const QString& informative) const;
    bool itemIsShown(const CVItem* item) const;

    QPointer<CVItemsTableView> m_itemsTable;
    CVItemsPane* m_itemsPane = nullptr;
    QPointer<platform::Window> m_libraryWindow;
    QPointer<platform::Menu> m_itemsMenu;
    platform::ManagedObjectContext* m_context = nullptr;
    DragAndDropHooks m_dragAndDrop;
    std::optional<QList<qsizetype>> m_savedSelectionIndexes;
    QRectF m_savedVisibleRect;
    std::optional<QList<qsizetype>> m_removalIndexes;
    QRectF m_removalVisibleRect;
    bool m_syncingTable = false;
    bool m_syncingSort = false;
    bool m_preparingRows = false;
    bool m_observing = false;
    std::vector<std::unique_ptr<platform::FunctionObserver>> m_settingsObservers;
    std::unique_ptr<platform::FunctionObserver> m_arrangedObserver;
    std::unique_ptr<platform::FunctionObserver> m_selectionObserver;
    std::vector<std::shared_ptr<platform::Timer>> m_timers;
    // The sort the next arrangement takes instead of sorting again (a background result).
    mutable std::optional<QVariantList> m_presorted;
    std::unique_ptr<Arrangement> m_arrangement;
    std::optional<QVariantList> m_selectionWhenArranged;
    std::unique_ptr<SortKeyCache> m_sortKeys;
    quint64 m_arrangementGeneration = 0;
    std::unique_ptr<platform::OperationQueue> m_arrangementQueue;
    std::unique_ptr<TrashMove> m_trashMove;
};
