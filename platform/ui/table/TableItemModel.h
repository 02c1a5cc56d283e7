#pragma once

#include <QAbstractItemModel>
#include <QVariant>

#include <memory>
#include <vector>

namespace platform {

class TableView;

// The Qt model behind a table or outline view: a tree of nodes, one per item the view has asked its data
// source for, loaded when a node's children are first needed. Everything it shows comes from the view,
// which asks its data source and delegate.
class TableItemModel final : public QAbstractItemModel {
    Q_OBJECT

public:
    struct Node {
        QVariant item;
        Node* parent = nullptr;
        std::vector<std::unique_ptr<Node>> children;
        bool loaded = false;
        qsizetype row = 0;
    };

    explicit TableItemModel(TableView* view);
    ~TableItemModel() override;

    Node* root() const { return m_root.get(); }
    Node* nodeForIndex(const QModelIndex& index) const;
    QModelIndex indexForNode(const Node* node, int column = 0) const;
    void ensureLoaded(Node* node) const;

    // Forgets every node; the view asks for everything again.
    void reset();
    // Asks again for node's children (and below).
    void reloadChildren(Node* node);
    // Asks again for the values of node's row.
    void refreshRow(Node* node);
    void columnsChanged();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;

private:
    TableView* m_view;
    std::unique_ptr<Node> m_root;
};

} // namespace platform
