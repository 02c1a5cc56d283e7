/*
 * Drives a tree controller over the Forest model and checks both directions of the link. Changes
 * to the model's children lists must show up in the arranged nodes, and adding or removing through
 * the controller must be written back to those lists. Index paths always refer to the arranged
 * order, so the same object has a different path after each sort. Each test declares the forest
 * before its controllers, so the model objects outlive them.
 */
#include "platform/core/Accessors.h"
#include "platform/core/KeyValueCoding.h"
#include "platform/binding/BindingMarker.h"
#include "platform/binding/BindingOptions.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/binding/SortDescriptorValues.h"
#include "platform/binding/TreeController.h"
#include "tests/platform/binding/TestObjects.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace platform;
using test::Forest;
using test::outline;

TEST(TreeControllerTest, SortsEveryLevelAndKeepsSelectionAndNodes)
{
    Forest forest;
    TreeController controller;
    controller.setChildrenKeyPath("children");
    controller.setContent(forest.roots());
    EXPECT_EQ(outline(controller.arrangedObjects()), "b(y x) a(z(w))");

    controller.setSortDescriptors({ SortDescriptor("name") });
    EXPECT_EQ(outline(controller.arrangedObjects()), "a(z(w)) b(x y)");

    // In the sorted outline "a(z(w)) b(x y)" the path 1, 1 means the second root, b, and its
    // second child, y.
    ASSERT_TRUE(controller.setSelectionIndexPath({ 1, 1 }));
    EXPECT_EQ(controller.selectedObjects(), QVariantList({ fromObject(forest.y) }));
    EXPECT_EQ(controller.valueForKeyPath("selection.name"), QVariant("y"));
    // Kept to compare node identity after the rearrangement below.
    TreeNode* nodeB = controller.arrangedObjects()->childAt(1);

    // A model change of a children list rearranges; the selection follows its object, nodes stay.
    test::Person* c = forest.make("c");
    forest.b->setChildren({ fromObject(forest.y), fromObject(forest.x), fromObject(c) });
    EXPECT_EQ(outline(controller.arrangedObjects()), "a(z(w)) b(c x y)");
    // The new c sorts before x and y, which pushes y from position 1 to position 2 under b.
    EXPECT_EQ(controller.selectionIndexPath(), IndexPath({ 1, 2 }));
    EXPECT_EQ(controller.arrangedObjects()->childAt(1), nodeB);
    EXPECT_EQ(controller.nodeForObject(fromObject(forest.w))->indexPath(), IndexPath({ 0, 0, 0 }));

    controller.setSortDescriptors({ SortDescriptor("name", false) });
    EXPECT_EQ(outline(controller.arrangedObjects()), "b(y x c) a(z(w))");
    // Descending order puts b first among the roots and y first below it.
    EXPECT_EQ(controller.selectionIndexPath(), IndexPath({ 0, 0 }));
}

TEST(TreeControllerTest, AddsAndRemovesThroughTheModel)
{
    Forest forest;
    TreeController controller;
    controller.setChildrenKeyPath("children");
    controller.setContent(forest.roots());
    test::Person* fresh = forest.make("new");
    // The factory hands out the same object each time, so this setup suits a single add.
    controller.setObjectFactory([fresh] { return fromObject(fresh); });

    controller.setSelectedObjects({ fromObject(forest.z) });
    ASSERT_TRUE(controller.canAddChild());
    controller.addChild();
    // The child goes to the end of the selected object's own list, and the selection then moves to
    // it.
    EXPECT_EQ(forest.z->children(), QVariantList({ fromObject(forest.w), fromObject(fresh) }));
    EXPECT_EQ(controller.selectedObjects(), QVariantList({ fromObject(fresh) }));

    // Without sort descriptors the paths follow content order: 0, 0 is y under b, and 1, 0, 1 is
    // the new object after w under z.
    controller.setSelectionIndexPaths({ { 0, 0 }, { 1, 0, 1 } });
    controller.remove();
    EXPECT_EQ(forest.b->children(), QVariantList({ fromObject(forest.x) }));
    EXPECT_EQ(forest.z->children(), QVariantList({ fromObject(forest.w) }));
    EXPECT_TRUE(controller.selectionIndexPaths().isEmpty());
    EXPECT_EQ(outline(controller.arrangedObjects()), "b(x) a(z(w))");
}

TEST(TreeControllerTest, PerNodeChildrenKeysLeavesAndNarrowing)
{
    class Narrowed : public TreeController {
    public:
        // An empty key path means that no children are read for the node, so b becomes a leaf
        // although its model list holds y and x.
        QString childrenKeyPathForNode(const TreeNode* node) const override
        {
            // The bundle "b" shows nothing below it through its own key.
            return platform::valueForKey(node->representedObject(), "name") == QVariant("b") ? QString() : childrenKeyPath();
        }
        QVariantList arrangeChildren(const QVariantList& children, const TreeNode* parent) const override
        {
            QVariantList kept;
            // The base class arranges first and the filter runs on its result, so the order is
            // kept. With w dropped, z is shown without children.
            for (const QVariant& child : TreeController::arrangeChildren(children, parent))
                if (platform::valueForKey(child, "name") != QVariant("w"))
                    kept.append(child);
            return kept;
        }
    };
    Forest forest;
    Narrowed controller;
    controller.setChildrenKeyPath("children");
    controller.setContent(forest.roots());
    EXPECT_EQ(outline(controller.arrangedObjects()), "b a(z)");
    EXPECT_TRUE(controller.arrangedObjects()->childAt(0)->isLeaf());

    forest.y->setFlag(true);
    TreeController leaves;
    leaves.setChildrenKeyPath("children");
    leaves.setLeafKeyPath("flag");
    // The leaf flag wins over the list: y now has the child w, yet the outline shows y alone.
    forest.y->setChildren({ fromObject(forest.w) });
    leaves.setContent(QVariantList { fromObject(forest.b) });
    EXPECT_EQ(outline(leaves.arrangedObjects()), "b(y x)");
    EXPECT_TRUE(leaves.arrangedObjects()->childAt(0)->childAt(0)->isLeaf());

    // A cycle in the model does not hang the tree.
    forest.x->setChildren({ fromObject(forest.b) });
    // The b below x appears as a node but is not expanded again, which ends the recursion.
    EXPECT_EQ(outline(leaves.arrangedObjects()), "b(y x(b))");
}
