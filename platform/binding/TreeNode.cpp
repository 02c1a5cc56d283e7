/*
 * Builds and walks a tree in which a parent owns its children through unique_ptr and a child
 * points back with a raw pointer. setChildren is the one place that fills the child list, and it
 * sets those back pointers too. indexPath climbs them to the root, and descendantNodeAtIndexPath
 * follows the same indexes down.
 */
#include "platform/binding/TreeNode.h"

#include "platform/core/Accessors.h"
#include "platform/core/KeyValueCoding.h"

namespace platform {

TreeNode::TreeNode(const QVariant& representedObject, TreeNode* parent)
    : m_representedObject(representedObject)
    , m_parent(parent)
{
}

TreeNode::~TreeNode() = default;

const KeyValueAccessors* TreeNode::accessors() const
{
    static const Accessors<TreeNode> table = Accessors<TreeNode>(Object::accessors())
        .property("representedObject", &TreeNode::representedObject)
        .property("parentNode", &TreeNode::parentNode)
        .property("childNodes", &TreeNode::childNodes)
        .property("isLeaf", &TreeNode::isLeaf);
    return &table;
}

QVariant TreeNode::valueForUndefinedKey(const QString& key) const
{
    // The test is on the parent, so a root answers an invalid QVariant even if it was given a
    // represented object.
    if (!m_parent)
        return {};
    return platform::valueForKeyPath(m_representedObject, key);
}

TreeNode* TreeNode::childAt(qsizetype index) const
{
    return index >= 0 && index < childCount() ? m_children[size_t(index)].get() : nullptr;
}

QList<TreeNode*> TreeNode::childNodes() const
{
    QList<TreeNode*> nodes;
    nodes.reserve(childCount());
    for (const auto& child : m_children)
        nodes.append(child.get());
    return nodes;
}

TreeNode* TreeNode::childForObject(const QVariant& object) const
{
    for (const auto& child : m_children)
        if (child->m_representedObject == object)
            return child.get();
    return nullptr;
}

TreeNode* TreeNode::descendantNodeAtIndexPath(const IndexPath& path) const
{
    const TreeNode* node = this;
    // An empty path gives this node itself; {1, 0} gives the first child of the second child.
    for (qsizetype index : path) {
        node = node->childAt(index);
        if (!node)
            return nullptr;
    }
    return const_cast<TreeNode*>(node);
}

IndexPath TreeNode::indexPath() const
{
    IndexPath path;
    for (const TreeNode* node = this; node->m_parent; node = node->m_parent) {
        const auto& siblings = node->m_parent->m_children;
        // Siblings are compared by address, since two may stand for equal objects. Prepending
        // keeps root-first order: the second child of the root's first child prepends 1, then 0,
        // giving {0, 1}.
        for (size_t i = 0; i < siblings.size(); ++i)
            if (siblings[i].get() == node) {
                path.prepend(qsizetype(i));
                break;
            }
    }
    return path;
}

std::vector<std::unique_ptr<TreeNode>> TreeNode::takeChildren()
{
    return std::move(m_children);
}

void TreeNode::setChildren(std::vector<std::unique_ptr<TreeNode>> children)
{
    // Assigning destroys any children still held, with their subtrees, so those to be kept must be
    // taken out first.
    m_children = std::move(children);
    for (auto& child : m_children)
        child->m_parent = this;
}

void TreeNode::removeChildAt(qsizetype index)
{
    if (index >= 0 && index < childCount())
        m_children.erase(m_children.begin() + index);
}

} // namespace platform
