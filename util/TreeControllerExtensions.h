#pragma once

#include "platform/binding/TreeNode.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace platform {
class ObjectController;
class TreeController;
}

// Finding and selecting model objects in array and tree controllers. Objects are found by equality with a
// node's represented object: among the top-level nodes first, then, node by node, below each of them, and
// the same way at every level (so a shallow match wins over a deeper one). Main thread only.
namespace HSExtensions {

// The first selected object, or an invalid value with none.
QVariant selectedObject(const platform::ObjectController& controller);

platform::TreeNode* nodeForObject(const platform::TreeController& controller, const QVariant& object);
// The node's index path in the whole tree, or nothing when the object has no node.
std::optional<platform::IndexPath> indexPathOfObject(const platform::TreeController& controller, const QVariant& object);
// Selects the index paths of the objects that have nodes (none found clears the selection); answers the
// controller's answer.
bool selectObjects(platform::TreeController& controller, const QVariantList& objects);
// False when the object has no node; otherwise selects its index path and answers the controller's answer.
bool selectObject(platform::TreeController& controller, const QVariant& object);

// Below node: the descendant standing for object, searched as above.
platform::TreeNode* nodeForObject(const platform::TreeNode& node, const QVariant& object);
std::optional<platform::IndexPath> indexPathOfObject(const platform::TreeNode& node, const QVariant& object);
// Removes every child of node whose represented object's value for key does not contain string (case
// insensitive); grandchildren stay as they are. Callers pass a non-empty string.
void filterForNodesWithStringValue(platform::TreeNode& node, const QString& string, const QString& key);

} // namespace HSExtensions
