/*
 * Looks model objects up in a tree of nodes and turns the hits into index paths, the form in which
 * a tree controller's selection is set here. The controller overloads start at the arranged root
 * and hand over to the node overloads, and both selecting functions go through them. The filter
 * works on a node directly and changes the tree in place.
 */
#include "util/TreeControllerExtensions.h"

#include "platform/core/KeyValueCoding.h"
#include "platform/binding/ObjectController.h"
#include "platform/binding/TreeController.h"
#include "util/StringExtensions.h"

namespace HSExtensions {

QVariant selectedObject(const platform::ObjectController& controller)
{
    const QVariantList selected = controller.selectedObjects();
    return selected.isEmpty() ? QVariant() : selected.first();
}

// The node passed in is not itself compared, only what lies below it.
platform::TreeNode* nodeForObject(const platform::TreeNode& node, const QVariant& object)
{
    const QList<platform::TreeNode*> children = node.childNodes();
    for (platform::TreeNode* child : children)
        if (child->representedObject() == object)
            return child;
    // One child's whole subtree is searched before the next child's, so a match three levels below
    // the first child is found before one directly below the second.
    for (platform::TreeNode* child : children)
        if (platform::TreeNode* found = nodeForObject(*child, object))
            return found;
    return nullptr;
}

std::optional<platform::IndexPath> indexPathOfObject(const platform::TreeNode& node, const QVariant& object)
{
    if (platform::TreeNode* found = nodeForObject(node, object))
        return found->indexPath();
    return std::nullopt;
}

platform::TreeNode* nodeForObject(const platform::TreeController& controller, const QVariant& object)
{
    const platform::TreeNode* root = controller.arrangedObjects();
    return root ? nodeForObject(*root, object) : nullptr;
}

std::optional<platform::IndexPath> indexPathOfObject(const platform::TreeController& controller, const QVariant& object)
{
    if (platform::TreeNode* found = nodeForObject(controller, object))
        return found->indexPath();
    return std::nullopt;
}

bool selectObjects(platform::TreeController& controller, const QVariantList& objects)
{
    QList<platform::IndexPath> paths;
    // Objects without a node are skipped, so three objects of which one is unknown give two paths.
    for (const QVariant& object : objects)
        if (const auto path = indexPathOfObject(controller, object))
            paths.append(*path);
    return controller.setSelectionIndexPaths(paths);
}

bool selectObject(platform::TreeController& controller, const QVariant& object)
{
    const auto path = indexPathOfObject(controller, object);
    if (!path)
        return false;
    return controller.setSelectionIndexPath(*path);
}

void filterForNodesWithStringValue(platform::TreeNode& node, const QString& string, const QString& key)
{
    // Runs from the last child to the first because a removal shifts the later ones down: removing
    // child 1 of three moves child 2 to index 1, and that one has already been tested.
    for (qsizetype index = node.childCount() - 1; index >= 0; --index) {
        const QVariant value = platform::valueForKeyPath(node.childAt(index)->representedObject(), key);
        // A value with no text form becomes an empty string, which contains no search text, so its
        // child goes.
        if (!containsString(value.toString(), string))
            node.removeChildAt(index);
    }
}

} // namespace HSExtensions
