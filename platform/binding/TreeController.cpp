/*
 * Keeps a tree of nodes in step with a model of nested objects, along with a selection held as
 * sorted index paths. Changes of content, key paths, sort order or an observed children list end
 * in rebuild, which remakes the tree through buildChildren and finds the selected objects again;
 * an object going away takes the shorter route through dropNodesOf. Both open the
 * "arrangedObjects" and selection announcements themselves and leave closing them to
 * finishRearranging. Edits write the model list first and then rebuild once, with m_settingContent
 * holding back the reactions that their own writes set off.
 */
#include "platform/binding/TreeController.h"

#include "platform/core/Accessors.h"
#include "platform/core/KeyValueCoding.h"
#include "platform/binding/Binding.h"
#include "platform/binding/BindingMarker.h"
#include "platform/binding/BindingOptions.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/binding/SortDescriptorValues.h"

#include <QSet>

#include <algorithm>
#include <unordered_map>

namespace platform {

namespace {

// Trees deeper than this are cycles in the model, not folders.
constexpr int MaximumTreeDepth = 256;

// What a node whose children are not shown watches of its object: nothing but its going away, as "self"
// never changes.
const QString SelfKey = QStringLiteral("self");

// The order counts: writeContent writes to the first of these names that has a binding and to no
// other.
const QStringList ContentBindingNames = { QStringLiteral("contentArray"), QStringLiteral("contentSet"),
                                          QStringLiteral("content") };

QVariantList pathsToVariant(const QList<IndexPath>& paths)
{
    QVariantList list;
    for (const IndexPath& path : paths)
        list.append(QVariant::fromValue(path));
    return list;
}

bool hasAncestorFor(const TreeNode* node, const QVariant& object)
{
    // The root has no parent and stands for no object, so it is left out of the comparison. With A
    // holding B and B holding A, the inner A finds the outer one here and is shown without
    // children.
    for (const TreeNode* n = node; n; n = n->parentNode())
        if (n->parentNode() && n->representedObject() == object)
            return true;
    return false;
}

} // namespace

// Receives the notifications of the objects in the tree on the controller's behalf. A changed
// children list rearranges everything, and an object going away loses its nodes.
class TreeController::ChildrenObserver final : public KeyValueObserver {
public:
    explicit ChildrenObserver(TreeController* controller)
        : m_controller(controller)
    {
    }
    void observeValueForKeyPath(const QString&, Object*, const KeyValueChange& change, void*) override
    {
        // The prior notification comes before the children have changed, so there is nothing new
        // to read yet. During the controller's own writes the caller rebuilds once when it is
        // done, and a rebuild here would destroy nodes it still points to.
        if (change.isPrior || m_controller->m_settingContent)
            return;
        m_controller->rearrangeObjects();
    }
    void observedObjectWillGoAway(Object* object) override
    {
        // The object's registrations go with it; the next rearrangement must not try to remove them.
        std::erase_if(m_controller->m_observed, [object](const auto& entry) { return entry.first == object; });
        m_controller->dropNodesOf(object);
    }

private:
    TreeController* m_controller;
};

TreeController::TreeController()
    : m_root(std::make_unique<TreeNode>())
    , m_childrenObserver(std::make_unique<ChildrenObserver>(this))
{
}

TreeController::~TreeController()
{
    // Bindings go first so that none delivers a value to a controller being torn down. The
    // observer must then come off the model objects, which may outlive it.
    unbindAll(this);
    unobserveChildren();
}

const KeyValueAccessors* TreeController::accessors() const
{
    // Built once and shared by the instances, starting from the base class's table. "content" is
    // redefined to answer the list instead of a single object.
    static const Accessors<TreeController> table = Accessors<TreeController>(ObjectController::accessors())
        .value("sortDescriptors", [](const TreeController* c) { return sortDescriptorsToVariant(c->sortDescriptors()); },
               [](TreeController* c, const QVariant& v) { c->setSortDescriptors(sortDescriptorsFromVariant(v)); })
        .value("content", [](const TreeController* c) { return QVariant(c->contentList()); },
               [](TreeController* c, const QVariant& v) { c->setContent(v); })
        .value("arrangedObjects", [](const TreeController* c) { return fromObject(c->arrangedObjects()); })
        .value("selectionIndexPaths", [](const TreeController* c) { return QVariant(pathsToVariant(c->selectionIndexPaths())); },
               [](TreeController* c, const QVariant& v) {
                   QList<IndexPath> paths;
                   // A marker is no list of paths, so it clears the selection.
                   if (!isMarker(v))
                       for (const QVariant& path : v.toList())
                           paths.append(path.value<IndexPath>());
                   c->setSelectionIndexPaths(paths);
               })
        .value("selectionIndexPath", [](const TreeController* c) { return QVariant::fromValue(c->selectionIndexPath()); })
        .value("selectedNodes", [](const TreeController* c) {
            QVariantList list;
            for (TreeNode* node : c->selectedNodes())
                list.append(fromObject(node));
            return QVariant(list);
        })
        .value("selectedObjects", [](const TreeController* c) { return QVariant(c->selectedObjects()); },
               [](TreeController* c, const QVariant& v) { c->setSelectedObjects(listFromContent(v)); })
        .property("canAddChild", &TreeController::canAddChild)
        .property("canInsert", &TreeController::canInsert);
    return &table;
}

QStringList TreeController::selectionKeys() const
{
    return ObjectController::selectionKeys()
           + QStringList { QStringLiteral("selectionIndexPaths"), QStringLiteral("selectionIndexPath"),
                           QStringLiteral("selectedNodes"), QStringLiteral("canAddChild") };
}

void TreeController::setContent(const QVariant& content)
{
    // The selection is remembered as objects, since paths mean nothing in the new content. With B
    // selected at {1} in A, B, C, new content B, C selects B again at {0}.
    const QVariantList keep = selectedObjects();
    willChangeValueForKey(QStringLiteral("content"));
    m_contentList = listFromContent(content);
    didChangeValueForKey(QStringLiteral("content"));
    rebuild(keep);
}

void TreeController::setChildrenKeyPath(const QString& keyPath)
{
    m_childrenKeyPath = keyPath;
    rearrangeObjects();
}

QString TreeController::childrenKeyPathForNode(const TreeNode*) const
{
    return childrenKeyPath();
}

void TreeController::setLeafKeyPath(const QString& keyPath)
{
    m_leafKeyPath = keyPath;
    rearrangeObjects();
}

void TreeController::setSortDescriptors(const QList<SortDescriptor>& descriptors)
{
    willChangeValueForKey(QStringLiteral("sortDescriptors"));
    m_sortDescriptors = descriptors;
    didChangeValueForKey(QStringLiteral("sortDescriptors"));
    // A bound sort order goes back to what it is bound to.
    if (!m_settingSortDescriptors)
        if (Binding* binding = bindingForName(this, BindingName::SortDescriptors)) {
            m_settingSortDescriptors = true;
            binding->setModelValue(sortDescriptorsToVariant(m_sortDescriptors));
            m_settingSortDescriptors = false;
        }
    rearrangeObjects();
}

QVariantList TreeController::arrangeChildren(const QVariantList& children, const TreeNode*) const
{
    // Returns a sorted copy; the model's own list keeps its order, which is why arranged indexes
    // and model indexes can differ.
    return SortDescriptor::sortedArray(children, m_sortDescriptors);
}

void TreeController::rearrangeObjects()
{
    rebuild(selectedObjects());
}

void TreeController::unobserveChildren()
{
    // Registrations are removed by object and key, one for each that buildChildren added. An
    // object shown in two places has two entries.
    for (const auto& [object, key] : m_observed)
        object->removeObserver(m_childrenObserver.get(), key);
    m_observed.clear();
}

// Makes node's children match the arranged list, then does the same for each child one level down.
// It registers the observer on the objects it meets, so unobserveChildren must have run before the
// top call or the registrations would double.
void TreeController::buildChildren(TreeNode* node, const QVariantList& arranged, int depth)
{
    // Nodes of objects that stay under the same parent keep their identity (and so their expansion in views).
    std::vector<std::unique_ptr<TreeNode>> old = node->takeChildren();
    std::unordered_map<const void*, size_t> oldByObject;
    for (size_t i = 0; i < old.size(); ++i)
        if (Object* object = toObject(old[i]->representedObject()))
            oldByObject.emplace(object, i);

    std::vector<std::unique_ptr<TreeNode>> children;
    children.reserve(size_t(arranged.size()));
    for (const QVariant& object : arranged) {
        std::unique_ptr<TreeNode> child;
        Object* pointer = toObject(object);
        if (pointer) {
            auto it = oldByObject.find(pointer);
            // The slot is empty once its node has been moved out. If an object is listed twice,
            // the first occurrence takes the old node and the second gets a new one.
            if (it != oldByObject.end() && old[it->second]) {
                child = std::move(old[it->second]);
            }
        } else {
            // Plain values have no address to look up, so they are matched by equality among the
            // nodes not yet taken.
            for (auto& candidate : old)
                if (candidate && candidate->representedObject() == object) {
                    child = std::move(candidate);
                    break;
                }
        }
        if (!child)
            child = std::make_unique<TreeNode>(object, node);
        children.push_back(std::move(child));
    }
    // The children are attached before the recursion, because hasAncestorFor and overrides of
    // childrenKeyPathForNode may look up the parent chain.
    node->setChildren(std::move(children));

    for (TreeNode* child : node->childNodes()) {
        const QVariant object = child->representedObject();
        bool leaf = false;
        if (!m_leafKeyPath.isEmpty())
            leaf = platform::valueForKeyPath(object, m_leafKeyPath).toBool();
        const QString key = childrenKeyPathForNode(child);
        // Without a children key there is nothing to expand, whatever the leaf key path says.
        if (key.isEmpty())
            leaf = true;
        child->setLeaf(leaf);
        // The top level has depth 0. A node stopped by the depth limit or by a repeated ancestor
        // is not marked as a leaf; it just gets no children.
        const bool showsChildren = !leaf && depth < MaximumTreeDepth && !hasAncestorFor(node, object);
        // Every object of the tree is watched, so its nodes go when it does.
        if (Object* pointer = toObject(object)) {
            const QString& watched = showsChildren ? key : SelfKey;
            pointer->addObserver(m_childrenObserver.get(), watched,
                                 showsChildren ? ObservingOptions(ObservingOption::Prior) : ObservingOptions());
            m_observed.emplace_back(pointer, watched);
        }
        // The call is made even when no children are shown: a reused node may still hold children
        // from before, and the empty list removes them.
        buildChildren(child,
                      showsChildren ? arrangeChildren(listFromContent(platform::valueForKeyPath(object, key)), child)
                                    : QVariantList(),
                      depth + 1);
    }
}

// The end of every rearrangement: the selection that survived (the first row when none did and the
// controller avoids an empty selection), in order, then the change announced.
void TreeController::finishRearranging(QList<IndexPath> selection)
{
    // An empty tree leaves the selection empty even when the controller avoids that, as there is
    // no row to select.
    if (selection.isEmpty() && m_avoidsEmptySelection && m_root->childCount() > 0)
        selection.append(IndexPath { 0 });
    // setSelectionIndexPaths compares its sorted input with m_selectionPaths, and
    // selectionIndexPath answers the first entry, so the list has to be stored in order.
    std::sort(selection.begin(), selection.end());
    m_selectionPaths = selection;
    selectionDidChange();
    didChangeValueForKey(QStringLiteral("arrangedObjects"));
}

void TreeController::rebuild(const QVariantList& keepSelected)
{
    // Both announcements open while the old tree and selection are still in place, so observers
    // asking for old values get them.
    willChangeValueForKey(QStringLiteral("arrangedObjects"));
    selectionWillChange();
    unobserveChildren();
    buildChildren(m_root.get(), arrangeChildren(m_contentList, m_root.get()), 0);

    QList<IndexPath> selection;
    if (!keepSelected.isEmpty()) {
        // Objects are looked up by address in a set, while plain values are compared with
        // keepSelected. An object shown in several places is selected in each of them.
        QSet<const void*> wanted;
        for (const QVariant& object : keepSelected)
            if (Object* pointer = toObject(object))
                wanted.insert(pointer);
        std::function<void(const TreeNode*)> collect = [&](const TreeNode* node) {
            for (TreeNode* child : node->childNodes()) {
                const QVariant object = child->representedObject();
                Object* pointer = toObject(object);
                if (pointer ? wanted.contains(pointer) : keepSelected.contains(object))
                    selection.append(child->indexPath());
                collect(child);
            }
        };
        collect(m_root.get());
    }
    finishRearranging(std::move(selection));
}

// Removes the nodes of an object on its way out without rereading the model, whose lists may still
// name it. The object is compared by address and not otherwise used. Objects below a dropped node
// stay registered until the next unobserveChildren.
void TreeController::dropNodesOf(Object* object)
{
    // The nodes standing for the object, outermost first: the nodes below them go with them.
    std::vector<TreeNode*> gone;
    std::function<void(TreeNode*)> collect = [&](TreeNode* node) {
        for (TreeNode* child : node->childNodes()) {
            if (toObject(child->representedObject()) == object)
                gone.push_back(child);
            else
                collect(child);
        }
    };
    collect(m_root.get());
    const auto isGone = [object](const QVariant& value) { return toObject(value) == object; };
    const bool inContent = std::any_of(m_contentList.cbegin(), m_contentList.cend(), isGone);
    // Returns before anything is announced when the object is neither shown nor part of the
    // content.
    if (gone.empty() && !inContent)
        return;

    // Survivors are held as nodes, not paths, because dropping a sibling shifts the paths: with
    // {0} and {2} selected, dropping the node at {0} turns {2} into {1}.
    QList<TreeNode*> keptSelection;
    for (TreeNode* selected : selectedNodes()) {
        bool dropped = false;
        // Walks up from the selected node, so one below a dropped node leaves the selection too.
        for (const TreeNode* node = selected; node && !dropped; node = node->parentNode())
            dropped = std::find(gone.cbegin(), gone.cend(), node) != gone.cend();
        if (!dropped)
            keptSelection.append(selected);
    }

    willChangeValueForKey(QStringLiteral("arrangedObjects"));
    selectionWillChange();
    if (inContent) {
        willChangeValueForKey(QStringLiteral("content"));
        m_contentList.removeIf(isGone);
        didChangeValueForKey(QStringLiteral("content"));
    }
    // The dropped nodes live on until everyone has heard of the change: views still hold them as items.
    std::vector<std::unique_ptr<TreeNode>> dropped;
    // No node in gone lies below another, so each parent is still attached. Taking the children,
    // moving the node out, erasing its empty slot and putting the rest back works again for a
    // second node of the same parent.
    for (TreeNode* node : gone) {
        TreeNode* parent = node->parentNode();
        std::vector<std::unique_ptr<TreeNode>> children = parent->takeChildren();
        for (auto& child : children)
            if (child.get() == node)
                dropped.push_back(std::move(child));
        std::erase(children, nullptr);
        parent->setChildren(std::move(children));
    }
    // Paths are read once all nodes are out, when they have their final values.
    QList<IndexPath> selection;
    for (const TreeNode* node : std::as_const(keptSelection))
        selection.append(node->indexPath());
    finishRearranging(std::move(selection));
}

TreeNode* TreeController::nodeForObject(const QVariant& object) const
{
    // Searches depth first, so of several nodes for one object the first from the top is found.
    // The root itself is never returned.
    std::function<TreeNode*(const TreeNode*)> find = [&](const TreeNode* node) -> TreeNode* {
        for (TreeNode* child : node->childNodes()) {
            if (child->representedObject() == object)
                return child;
            if (TreeNode* found = find(child))
                return found;
        }
        return nullptr;
    };
    return find(m_root.get());
}

bool TreeController::setSelectionIndexPaths(const QList<IndexPath>& paths)
{
    QList<IndexPath> selection;
    // Empty paths, paths without a node and repeats are dropped, so {1}, {1}, {9} in a tree of
    // three rows becomes {1}.
    for (const IndexPath& path : paths)
        if (!path.isEmpty() && m_root->descendantNodeAtIndexPath(path) && !selection.contains(path))
            selection.append(path);
    std::sort(selection.begin(), selection.end());
    // An unchanged selection is not announced, which also ends a round trip through a binding.
    if (selection == m_selectionPaths)
        return false;
    selectionWillChange();
    m_selectionPaths = selection;
    selectionDidChange();
    return true;
}

bool TreeController::setSelectionIndexPath(const IndexPath& path)
{
    return setSelectionIndexPaths(path.isEmpty() ? QList<IndexPath>() : QList<IndexPath> { path });
}

QList<TreeNode*> TreeController::selectedNodes() const
{
    QList<TreeNode*> nodes;
    for (const IndexPath& path : m_selectionPaths)
        if (TreeNode* node = m_root->descendantNodeAtIndexPath(path))
            nodes.append(node);
    return nodes;
}

QVariantList TreeController::selectedObjects() const
{
    QVariantList objects;
    for (TreeNode* node : selectedNodes())
        objects.append(node->representedObject());
    return objects;
}

bool TreeController::setSelectedObjects(const QVariantList& objects)
{
    QList<IndexPath> paths;
    // Objects that are not in the tree are skipped, and one shown in several places is selected at
    // its first node.
    for (const QVariant& object : objects)
        if (TreeNode* node = nodeForObject(object))
            paths.append(node->indexPath());
    return setSelectionIndexPaths(paths);
}

bool TreeController::canAddChild() const
{
    const QList<TreeNode*> nodes = selectedNodes();
    return isEditable() && nodes.size() == 1 && !nodes.first()->isLeaf();
}

QVariantList TreeController::siblingsOf(const TreeNode* parent) const
{
    // This is the model's list in the model's order, without the sorting or narrowing of
    // arrangeChildren.
    if (!parent || parent == m_root.get())
        return m_contentList;
    return listFromContent(platform::valueForKeyPath(parent->representedObject(), childrenKeyPathForNode(parent)));
}

// Writes the model only; the nodes stay as they are until the caller rebuilds.
void TreeController::setSiblings(const TreeNode* parent, const QVariantList& children)
{
    if (!parent || parent == m_root.get()) {
        writeContent(children);
        return;
    }
    // Keeps ChildrenObserver from rebuilding in the middle of the edit.
    m_settingContent = true;
    platform::setValueForKeyPath(parent->representedObject(), QVariant(children), childrenKeyPathForNode(parent));
    m_settingContent = false;
}

void TreeController::writeContent(const QVariantList& content)
{
    // The bound model may send the new value straight back. The flag makes setValueForBinding
    // ignore it, and the list is stored below whether or not there is a binding.
    m_settingContent = true;
    for (const QString& name : ContentBindingNames)
        if (Binding* binding = bindingForName(this, name)) {
            binding->setModelValue(QVariant(content));
            break;
        }
    m_settingContent = false;
    willChangeValueForKey(QStringLiteral("content"));
    m_contentList = content;
    didChangeValueForKey(QStringLiteral("content"));
}

void TreeController::insertObject(const QVariant& object, const IndexPath& path)
{
    if (path.isEmpty() || isNullValue(object))
        return;
    // All but the last index lead to the parent. For {2, 5} the parent is the node at {2}; with
    // three model siblings the 5 is clamped to 3 and the object goes to the end.
    TreeNode* parent = m_root->descendantNodeAtIndexPath(path.first(path.size() - 1));
    if (!parent)
        return;
    QVariantList siblings = siblingsOf(parent);
    // The arranged index names a place among the arranged children; the model list takes it at the same
    // place when it can, at its end otherwise (sorting decides the shown place anyway).
    const qsizetype index = std::clamp<qsizetype>(path.last(), 0, siblings.size());
    siblings.insert(index, object);
    // Taken before the model is written, for the case where the new object is not to be selected.
    const QVariantList keep = selectedObjects();
    setSiblings(parent, siblings);
    rebuild(m_selectsInserted ? QVariantList { object } : keep);
}

void TreeController::add()
{
    if (!canAdd())
        return;
    const QVariant object = newObject();
    if (isNullValue(object))
        return;
    const QList<TreeNode*> nodes = selectedNodes();
    // With several nodes selected the last one decides. If it is {1, 0} and its parent shows three
    // children, the path becomes {1, 3}, after the last of them.
    const TreeNode* parent = nodes.isEmpty() ? m_root.get() : nodes.last()->parentNode();
    IndexPath path = parent->indexPath();
    path.append(parent->childCount());
    insertObject(object, path);
}

void TreeController::addChild()
{
    if (!canAddChild())
        return;
    const QVariant object = newObject();
    if (isNullValue(object))
        return;
    // canAddChild has made sure that exactly one node is selected, so first() is valid.
    TreeNode* parent = selectedNodes().first();
    IndexPath path = parent->indexPath();
    path.append(parent->childCount());
    insertObject(object, path);
}

void TreeController::remove()
{
    if (canRemove())
        removeObjectsAtArrangedObjectIndexPaths(m_selectionPaths);
}

// Removes the objects at the paths from the model lists, then rebuilds once. remove passes
// m_selectionPaths itself, which rebuild replaces, so paths must not be read after the grouping
// loop.
void TreeController::removeObjectsAtArrangedObjectIndexPaths(const QList<IndexPath>& paths)
{
    // Grouped by parent, so each children list is written once.
    std::vector<std::pair<TreeNode*, QVariantList>> removals;
    for (const IndexPath& path : paths) {
        TreeNode* node = m_root->descendantNodeAtIndexPath(path);
        if (!node)
            continue;
        TreeNode* parent = node->parentNode();
        auto it = std::find_if(removals.begin(), removals.end(), [parent](const auto& r) { return r.first == parent; });
        if (it == removals.end())
            removals.emplace_back(parent, QVariantList { node->representedObject() });
        else
            it->second.append(node->representedObject());
    }
    if (removals.empty())
        return;
    const QVariantList removedObjects = [&] {
        QVariantList all;
        for (const auto& r : removals)
            all += r.second;
        return all;
    }();
    for (const auto& [parent, objects] : removals) {
        QVariantList siblings = siblingsOf(parent);
        // Entries equal to the object all leave this list, not just the one at the given path.
        for (const QVariant& object : objects)
            siblings.removeAll(object);
        setSiblings(parent, siblings);
    }
    // What was removed is left out of the selection to keep, or it would be selected again
    // wherever else it is still shown.
    QVariantList keep;
    for (const QVariant& object : selectedObjects())
        if (!removedObjects.contains(object))
            keep.append(object);
    rebuild(keep);
}

void TreeController::setValueForBinding(const QVariant& value, const QString& name, const Binding& binding)
{
    if (name == BindingName::SortDescriptors) {
        // Set when the value is the echo of the controller's own write; taking it would sort and
        // rebuild a second time.
        if (!m_settingSortDescriptors) {
            m_settingSortDescriptors = true;
            setSortDescriptors(sortDescriptorsFromVariant(value));
            m_settingSortDescriptors = false;
        }
    } else if (ContentBindingNames.contains(name)) {
        if (!m_settingContent)
            setContent(value);
    } else {
        ObjectController::setValueForBinding(value, name, binding);
    }
}

} // namespace platform
