#pragma once

#include "platform/binding/TreeNode.h"
#include "platform/ui/table/TableView.h"

#include <QPair>
#include <QSet>

#include <memory>
#include <utility>
#include <vector>

namespace platform {

class OutlineViewDataSource;
class OutlineViewDelegate;

// A table whose rows are a tree of items from its data source, expanded and collapsed by the user or
// the program (the delegate may refuse either). Reloading all or one item keeps the expanded items
// expanded and the selected items selected where they remain. Drops are proposed as (item, child index)
// pairs, -1 meaning onto the item, and validation may retarget them with setDropItem.
//
// Instead of a data source, the outline may be bound to a tree controller: "content" to its
// "arrangedObjects", "selectionIndexPaths" and "sortDescriptors" to its own, and each column's "value" to
// "arrangedObjects.KEY". The items are then the controller's TreeNodes, a column shows KEY of each node's
// represented object, and edits, selection and header clicks go back to the controller. When the
// controller's tree goes away first (the controller with it), the outline shows nothing until it is given
// new content.
//
// An outline's delegate may hide a row's disclosure triangle (frameOfOutlineCellAtRow is then empty and the
// row takes the click).
class OutlineView : public TableView {
    Q_OBJECT

public:
    static inline const QString ItemDidExpandNotification = QStringLiteral("NSOutlineViewItemDidExpandNotification");
    static inline const QString ItemDidCollapseNotification = QStringLiteral("NSOutlineViewItemDidCollapseNotification");
    static inline const QString OutlineSelectionDidChangeNotification = QStringLiteral("NSOutlineViewSelectionDidChangeNotification");
    static inline const QString ItemKey = QStringLiteral("NSObject");

    explicit OutlineView(QWidget* parent = nullptr);
    ~OutlineView() override;

    void setOutlineDataSource(OutlineViewDataSource* dataSource) { m_outlineDataSource = dataSource; }
    OutlineViewDataSource* outlineDataSource() const { return m_outlineDataSource; }
    void setOutlineDelegate(OutlineViewDelegate* delegate) { m_outlineDelegate = delegate; }
    OutlineViewDelegate* outlineDelegate() const { return m_outlineDelegate; }

    void reloadData() override;
    // Asks again for item's values and, with reloadChildren, for everything below it.
    void reloadItem(const QVariant& item, bool reloadChildren = false);

    void expandItem(const QVariant& item, bool expandChildren = false);
    void collapseItem(const QVariant& item, bool collapseChildren = false);
    bool isItemExpanded(const QVariant& item) const;
    bool isExpandable(const QVariant& item) const;
    QVariant parentForItem(const QVariant& item) const;
    qsizetype levelForItem(const QVariant& item) const;
    qsizetype levelForRow(qsizetype row) const;

    void setDropItem(const QVariant& item, qsizetype childIndex);
    QVariant dropItem() const { return m_dropItem; }
    qsizetype dropChildIndex() const { return m_dropChildIndex; }

    qsizetype childCountOf(const QVariant* parentItem) const override;
    QVariant childItem(qsizetype index, const QVariant* parentItem) const override;
    bool itemIsExpandable(const QVariant& item) const override;
    QVariant objectValueFor(TableColumn* column, const QVariant& item) const override;
    void setObjectValueFor(const QVariant& value, TableColumn* column, const QVariant& item) override;
    bool isCellEditable(TableColumn* column, const QVariant& item) const override;
    bool selectionShouldChange() const override;
    bool shouldSelectItem(const QVariant& item) const override;
    bool shouldTrackCellFor(Cell* cell, TableColumn* column, const QVariant& item) const override;
    bool isGroupItem(const QVariant& item) const override;
    void willDisplayCellFor(DisplayedCell& cell, TableColumn* column, const QVariant& item) const override;
    void willDisplayDataCellFor(Cell* cell, TableColumn* column, const QVariant& item) const override;
    Cell* dataCellFor(TableColumn* column, const QVariant& item) const override;
    double heightOfItem(const QVariant& item, bool* implemented) const override;
    void sortDescriptorsDidChange(const QList<SortDescriptor>& oldDescriptors) override;
    bool writeRowsToPasteboard(const QList<qsizetype>& rows, Pasteboard& pasteboard) override;
    unsigned validateDropAt(const DraggingInfo& info) override;
    bool acceptDropAt(const DraggingInfo& info) override;
    void dragOperationDidEnd(unsigned operation) override;
    void notifySelectionDidChange() override;
    void setValueForBinding(const QVariant& value, const QString& name, const Binding& binding) override;
    // Where a row's disclosure triangle sits (viewport coordinates); empty for a row that is not
    // expandable or whose triangle the delegate hides. An empty frame draws no triangle and takes no clicks.
    virtual QRectF frameOfOutlineCellAtRow(qsizetype row) const;
    // The root of the bound tree controller's arranged tree, or null.
    TreeNode* contentRoot() const { return m_contentRoot; }

protected:
    void restoreAfterReload(const QVariantList& selected) override;
    void proposeDrop(const QPointF& location) override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // A click in the indentation of a row without a triangle, moved onto the row's content.
    std::unique_ptr<QMouseEvent> clickPastHiddenTriangle(const QMouseEvent* event) const;
    TableItemModel::Node* nodeForItem(const QVariant& item) const;
    QVariantList expandedItems() const;
    void expandItems(TableItemModel::Node* node, const QVariantList& items);
    void itemExpanded(const QModelIndex& index);
    void itemCollapsed(const QModelIndex& index);

    TreeNode* nodeOfItem(const QVariant& item) const;
    // KEY of a column bound to "arrangedObjects.KEY", empty otherwise.
    static QString boundKeyOf(TableColumn* column);
    void selectIndexPaths(const QVariant& paths);

    // The bound tree's root, watched for its going away.
    void setContentRoot(TreeNode* root);
    void contentRootWillGoAway();
    // The represented objects' shown keys are watched once read, so a change redraws the outline; the
    // watch ends with each new content, or with the object when it goes away first.
    class ShownValueObserver;
    void watchShownValue(Object* object, const QString& key) const;
    void unwatchShownValues();

    TreeNode* m_contentRoot = nullptr;
    std::unique_ptr<ShownValueObserver> m_shownValueObserver;
    mutable std::vector<std::pair<Object*, QString>> m_watchedValues;
    mutable QSet<QPair<Object*, QString>> m_watchedValueSet;
    bool m_syncingIndexPaths = false;
    OutlineViewDataSource* m_outlineDataSource = nullptr;
    OutlineViewDelegate* m_outlineDelegate = nullptr;
    QVariant m_dropItem;
    qsizetype m_dropChildIndex = -1;
    QVariantList m_pendingExpanded;
    bool m_changingExpansion = false;
};

} // namespace platform
