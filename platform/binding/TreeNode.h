#pragma once

#include "platform/core/Object.h"

#include <QList>
#include <QVariant>

#include <memory>
#include <vector>

namespace platform {

using IndexPath = QList<qsizetype>;

// One node of a tree controller's arranged tree: the object it stands for, its parent and its arranged
// children. Nodes belong to their parent (the root to the controller) and survive rearrangement while
// their object stays in the same place of the tree, so views may keep them as items.
class TreeNode final : public Object {
public:
    explicit TreeNode(const QVariant& representedObject = {}, TreeNode* parent = nullptr);
    ~TreeNode() override;

    QVariant representedObject() const { return m_representedObject; }
    TreeNode* parentNode() const { return m_parent; }
    qsizetype childCount() const { return qsizetype(m_children.size()); }
    TreeNode* childAt(qsizetype index) const;
    QList<TreeNode*> childNodes() const;
    // The child standing for object, or null.
    TreeNode* childForObject(const QVariant& object) const;
    // The node at an index path below this one, or null.
    TreeNode* descendantNodeAtIndexPath(const IndexPath& path) const;
    IndexPath indexPath() const;
    bool isLeaf() const { return m_leaf; }
    void setLeaf(bool leaf) { m_leaf = leaf; }

    // Replaces the children; children given back from takeChildren keep their identity.
    std::vector<std::unique_ptr<TreeNode>> takeChildren();
    void setChildren(std::vector<std::unique_ptr<TreeNode>> children);
    // Drops the child at index (a subclass narrowing what the tree shows).
    void removeChildAt(qsizetype index);

    QString className() const override { return QStringLiteral("TreeNode"); }
    // Keys of its own aside, a node answers for its represented object, so "arrangedObjects.name" reads
    // through the tree; the root, which stands for nothing, answers nothing.
    QVariant valueForUndefinedKey(const QString& key) const override;

protected:
    const KeyValueAccessors* accessors() const override;

private:
    QVariant m_representedObject;
    TreeNode* m_parent;
    std::vector<std::unique_ptr<TreeNode>> m_children;
    bool m_leaf = false;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::IndexPath)
