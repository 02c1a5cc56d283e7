#pragma once

#include "platform/store/SortDescriptor.h"
#include "platform/binding/ObjectController.h"
#include "platform/binding/TreeNode.h"

#include <memory>
#include <utility>
#include <vector>

namespace platform {

// A controller of a tree of objects: the content objects are the top level, each object's children are
// read through the children key path (per node when childrenKeyPathForNode says so), and the arranged
// tree of TreeNodes is sorted by the sort descriptors at every level. Whether an object is a leaf is read
// from the leaf key path when one is set. The selection is a list of index paths into the arranged tree.
//
// The controller watches the children key of every object in the tree, so a model change of any
// children list rearranges the tree; nodes keep their identity for objects that stay in place. Objects
// whose children are not shown (leaves, cycles) are watched for their going away alone: an object that
// goes away takes its nodes, everything below them and its place in the content with it at once, and the
// selection keeps the rest. The model's children lists are read again at the next rearrangement, so the
// model takes an object out of them before the object goes, or with it.
class TreeController : public ObjectController {
public:
    TreeController();
    ~TreeController() override;

    QVariantList contentList() const { return m_contentList; }
    void setContent(const QVariant& content) override;

    QString childrenKeyPath() const { return m_childrenKeyPath; }
    void setChildrenKeyPath(const QString& keyPath);
    // The key path of node's children; the default is childrenKeyPath().
    virtual QString childrenKeyPathForNode(const TreeNode* node) const;
    QString leafKeyPath() const { return m_leafKeyPath; }
    void setLeafKeyPath(const QString& keyPath);

    QList<SortDescriptor> sortDescriptors() const { return m_sortDescriptors; }
    virtual void setSortDescriptors(const QList<SortDescriptor>& descriptors);
    // The arranged children of a node (the top level for the root): sorted by the sort descriptors.
    // Subclasses narrow or reorder further.
    virtual QVariantList arrangeChildren(const QVariantList& children, const TreeNode* parent) const;

    // The invisible root whose children are the arranged top level.
    virtual TreeNode* arrangedObjects() const { return m_root.get(); }
    virtual void rearrangeObjects();
    TreeNode* nodeForObject(const QVariant& object) const;

    QList<IndexPath> selectionIndexPaths() const { return m_selectionPaths; }
    virtual bool setSelectionIndexPaths(const QList<IndexPath>& paths);
    IndexPath selectionIndexPath() const { return m_selectionPaths.isEmpty() ? IndexPath() : m_selectionPaths.first(); }
    bool setSelectionIndexPath(const IndexPath& path);
    QList<TreeNode*> selectedNodes() const;
    QVariantList selectedObjects() const override;
    bool setSelectedObjects(const QVariantList& objects);

    bool avoidsEmptySelection() const { return m_avoidsEmptySelection; }
    void setAvoidsEmptySelection(bool flag) { m_avoidsEmptySelection = flag; }
    bool selectsInsertedObjects() const { return m_selectsInserted; }
    void setSelectsInsertedObjects(bool flag) { m_selectsInserted = flag; }

    bool canAddChild() const;
    bool canInsert() const { return isEditable(); }
    // add: a new object beside the selection (at the top level without one); addChild: a new object in the
    // selected node's children; insertObject places object at an index path of the arranged tree; remove
    // takes the selected objects out of their parents' children (or the content).
    void add() override;
    void addChild();
    void insertObject(const QVariant& object, const IndexPath& path);
    void remove() override;
    void removeObjectsAtArrangedObjectIndexPaths(const QList<IndexPath>& paths);

    void setValueForBinding(const QVariant& value, const QString& name, const Binding& binding) override;

protected:
    const KeyValueAccessors* accessors() const override;
    QStringList selectionKeys() const override;

private:
    class ChildrenObserver;
    friend class ChildrenObserver;

    void rebuild(const QVariantList& keepSelected);
    void finishRearranging(QList<IndexPath> selection);
    // An object of the tree is going away (only its address may be used): its nodes are dropped.
    void dropNodesOf(Object* object);
    void buildChildren(TreeNode* node, const QVariantList& arranged, int depth);
    void unobserveChildren();
    // The children list of the node's parent object (the content for the top level), and writes it back.
    QVariantList siblingsOf(const TreeNode* parent) const;
    void setSiblings(const TreeNode* parent, const QVariantList& children);
    void writeContent(const QVariantList& content);

    QVariantList m_contentList;
    QString m_childrenKeyPath;
    QString m_leafKeyPath;
    QList<SortDescriptor> m_sortDescriptors;
    std::unique_ptr<TreeNode> m_root;
    QList<IndexPath> m_selectionPaths;
    bool m_avoidsEmptySelection = false;
    bool m_selectsInserted = true;
    bool m_settingContent = false;
    bool m_settingSortDescriptors = false;
    std::unique_ptr<ChildrenObserver> m_childrenObserver;
    std::vector<std::pair<Object*, QString>> m_observed;
};

} // namespace platform
