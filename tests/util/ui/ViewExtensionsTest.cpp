/*
 * Checks helpers that answer questions about views, windows, outlines, trees, menus and colours:
 * which view of a class lies above or below another, which window is frontmost, where a page
 * scroll ends, and how an item or object is found and selected. The tests build small hierarchies
 * by hand and compare positions in them. A lookup that finds nothing answers with null, an invalid
 * QVariant, an empty optional or false, depending on its result type. Source feeds the outline
 * test from Entry objects by key, as data source and delegate at once.
 */
#include "platform/core/KeyValueCoding.h"
#include "platform/binding/ArrayController.h"
#include "platform/binding/TreeController.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/table/OutlineView.h"
#include "platform/ui/table/OutlineViewDataSource.h"
#include "platform/ui/table/OutlineViewDelegate.h"
#include "platform/ui/table/TableColumn.h"
#include "tests/util/ui/SourceListTestSupport.h"
#include "util/ui/ColorExtensions.h"
#include "util/ui/MenuExtensions.h"
#include "util/ui/OutlineViewExtensions.h"
#include "util/TreeControllerExtensions.h"
#include "util/ui/ViewExtensions.h"
#include "util/ui/WindowExtensions.h"

#include <QLineEdit>
#include <QScrollArea>

using namespace platform;
using namespace sourcelisttest;

namespace {

// Adds nothing to View; its distinct type is what the class lookups search for.
class MarkedView : public View {
public:
    using View::View;
};

// Answers true to isPanel(), so a window of this type can cover the document in the check that
// counts panels.
class Panel : public Window {
public:
    using Window::Window;
    bool isPanel() const override { return true; }
};

} // namespace

TEST(ViewExtensionsTest, FindingViewsByClass)
{
    View root(QRectF(0, 0, 100, 100));
    auto* first = new View(QRectF(0, 0, 10, 10));
    auto* second = new View(QRectF(0, 0, 10, 10));
    auto* deep = new MarkedView(QRectF(0, 0, 10, 10));
    auto* direct = new MarkedView(QRectF(0, 0, 10, 10));
    root.addSubview(first);
    first->addSubview(second);
    second->addSubview(deep);
    root.addSubview(direct);
    // The earlier subtree wins over a later direct subview, however deep its match lies.
    EXPECT_EQ(HSExtensions::subviewOfClass<MarkedView>(&root), deep);
    // The search covers subviews only, so a view without any finds nothing even when it is of the
    // class itself.
    EXPECT_EQ(HSExtensions::subviewOfClass<MarkedView>(direct), nullptr);
    // Ancestors only: a view is not its own superview.
    EXPECT_FALSE(HSExtensions::isDescendantOfViewOfClass<MarkedView>(deep));
    auto* inner = new View(QRectF(0, 0, 5, 5));
    deep->addSubview(inner);
    EXPECT_TRUE(HSExtensions::isDescendantOfViewOfClass<MarkedView>(inner));
    EXPECT_EQ(HSExtensions::superviewOfClass<MarkedView>(inner), deep);
    // Five views lie below root (first, second, deep, inner and direct) and five lines are
    // expected, so root has none of its own. Walked depth first, the fourth line is inner, three
    // levels below first, and it begins with at least twelve spaces.
    EXPECT_EQ(HSExtensions::hierarchyLinesForView(&root, 0).size(), 5);
    EXPECT_TRUE(HSExtensions::hierarchyLinesForView(&root, 0).at(3).startsWith(QString(12, ' ')));

    QScrollArea area;
    auto* document = new View(QRectF(0, 0, 50, 50));
    area.setWidget(document);
    EXPECT_EQ(HSExtensions::enclosingClipView(document), area.viewport());
    // Unlike the superview lookup, this one counts the starting view: the viewport is its own
    // enclosing clip view.
    EXPECT_EQ(HSExtensions::enclosingClipView(area.viewport()), area.viewport());
    EXPECT_EQ(HSExtensions::enclosingClipView(&root), nullptr);
}

TEST(ViewExtensionsTest, FrontmostWindowsPassOverBorderlessOverlaysAndPanels)
{
    Window document(QRectF(0, 0, 200, 100));
    Window overlay(QRectF(0, 0, 50, 50), Window::Borderless);
    {
        // Takes the key status and is destroyed at the end of the block, so that no window is key
        // when the first checks run. The overlay is ordered front last and therefore lies above
        // the document.
        Window gone(QRectF(0, 0, 50, 50));
        gone.makeKeyAndOrderFront(nullptr);
        document.orderFront(nullptr);
        overlay.orderFront(nullptr);
    }
    // No key window: the first titled window in front-to-back order is frontmost, not the overlay.
    ASSERT_EQ(Application::sharedApplication().keyWindow(), nullptr);
    EXPECT_TRUE(HSExtensions::isFrontmostWindow(&document));
    EXPECT_FALSE(HSExtensions::isFrontmostWindow(&overlay));

    Window front(QRectF(0, 0, 50, 50));
    front.orderFront(nullptr);
    EXPECT_FALSE(HSExtensions::isFrontmostWindow(&document));
    document.makeKeyAndOrderFront(nullptr);
    EXPECT_TRUE(HSExtensions::isFrontmostWindow(&document));
    EXPECT_TRUE(HSExtensions::isFrontmostWindowIncludingPanels(&document));

    Panel panel(QRectF(0, 0, 50, 50), Window::Titled | Window::UtilityWindow);
    panel.makeKeyAndOrderFront(nullptr);
    EXPECT_FALSE(HSExtensions::isFrontmostWindowIncludingPanels(&document));
    EXPECT_FALSE(HSExtensions::isFrontmostWindow(nullptr));
}

TEST_F(WindowsFixture, FirstResponderFollowsTheFocusAndTheFrontWindow)
{
    // The field is a child of rows, so the last check shows that focus in a child does not make
    // the view itself first responder.
    auto* field = new QLineEdit(rows);
    field->show();
    rows->setFocus();
    EXPECT_TRUE(HSExtensions::isFirstResponder(rows));
    EXPECT_FALSE(HSExtensions::isFirstResponder(field));
    setListActive(false);
    // With the list inactive, only the variant for inactive windows accepts rows; the plain one
    // says no.
    EXPECT_TRUE(HSExtensions::isFirstResponderForInactiveWindow(rows));
    EXPECT_FALSE(HSExtensions::isFirstResponder(rows));
    setListActive(true);
    field->setFocus();
    EXPECT_FALSE(HSExtensions::isFirstResponder(rows));
}

TEST(ViewExtensionsTest, PageScrollingEndsExactlyAtEitherEnd)
{
    for (const bool flipped : { true, false }) {
        SCOPED_TRACE(flipped ? "flipped" : "unflipped");
        QScrollArea area;
        // With no frame, and content 80 wide in an area of 120, which leaves room for the vertical
        // bar, the visible height should be the full 100 that the steps below count on. The
        // assertion confirms it.
        area.setFrameShape(QFrame::NoFrame);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        area.resize(120, 100);
        // Content two and a half visible heights long.
        View* shown = flipped ? new RowsView(QRectF(0, 0, 80, 250)) : new View(QRectF(0, 0, 80, 250));
        area.setWidget(shown);
        area.show();
        ASSERT_EQ(area.viewport()->height(), 100);
        // Measured in the content's own coordinates, where 250 high less 100 visible gives 150 as
        // the furthest offset. Flipped, y grows on the way down; unflipped, it shrinks.
        const auto visibleY = [&] { return shown->visibleRect().y(); };
        // The start of the content is the top: y 0 when flipped, 150 when not.
        EXPECT_EQ(visibleY(), flipped ? 0 : 150);
        EXPECT_TRUE(HSExtensions::canScrollDown(shown));
        EXPECT_FALSE(HSExtensions::canScrollUp(shown));
        HSExtensions::scrollDown(shown);
        EXPECT_EQ(visibleY(), flipped ? 100 : 50);
        // Only 50 is left, so a whole page would run to 200 or to -50; the scroll stops at 150 or
        // 0 instead.
        HSExtensions::scrollDown(shown);
        EXPECT_EQ(visibleY(), flipped ? 150 : 0);
        EXPECT_FALSE(HSExtensions::canScrollDown(shown));
        EXPECT_TRUE(HSExtensions::canScrollUp(shown));
        HSExtensions::scrollUp(shown);
        EXPECT_EQ(visibleY(), flipped ? 50 : 100);
        // Only 50 remains on the way up too, so the step from 50 or 100 is cut short to end at the
        // start.
        HSExtensions::scrollUp(shown);
        EXPECT_EQ(visibleY(), flipped ? 0 : 150);
    }
}

namespace {

class Source : public OutlineViewDataSource, public OutlineViewDelegate {
public:
    // An invalid item stands for the invisible root and yields roots; a valid one is asked for its
    // "children" by key.
    QVariantList childrenOf(const QVariant& item) const { return item.isValid() ? valueForKey(item, "children").toList() : roots; }
    qsizetype numberOfChildrenOfItem(OutlineView*, const QVariant& item) override { return childrenOf(item).size(); }
    QVariant child(OutlineView*, qsizetype index, const QVariant& item) override { return childrenOf(item).value(index); }
    bool isItemExpandable(OutlineView*, const QVariant& item) override { return !childrenOf(item).isEmpty(); }
    QVariant objectValueForTableColumn(OutlineView*, TableColumn*, const QVariant& item) override { return valueForKey(item, "name"); }
    // refused starts out invalid, so at first every valid item may be selected.
    bool shouldSelectItem(OutlineView*, const QVariant& item) override { return item != refused; }
    QVariantList roots;
    QVariant refused;
};

} // namespace

TEST(ViewExtensionsTest, OutlineSelectionByItem)
{
    Entries entries;
    Entry* inner = entries.make("inner");
    Entry* folder = entries.make("folder", { inner });
    Entry* plain = entries.make("plain");
    Source source;
    source.roots = { fromObject(folder), fromObject(plain) };
    OutlineView outline;
    outline.addTableColumn(std::make_unique<TableColumn>("Name", "Name"));
    outline.setOutlineDataSource(&source);
    outline.setOutlineDelegate(&source);
    outline.resize(200, 200);
    outline.reloadData();

    EXPECT_FALSE(HSExtensions::selectedItem(outline).isValid());
    EXPECT_FALSE(HSExtensions::selectItem(outline, fromObject(inner))); // inside a collapsed folder
    EXPECT_TRUE(HSExtensions::selectItem(outline, fromObject(plain)));
    EXPECT_EQ(HSExtensions::selectedItem(outline), fromObject(plain));
    outline.expandItem(fromObject(folder));
    EXPECT_TRUE(HSExtensions::selectItem(outline, fromObject(inner)));
    // Expanding moves the rows: folder is 0, inner 1 and plain 2, where plain was 1 before.
    EXPECT_EQ(outline.selectedRowIndexes(), QList<qsizetype>({ 1 }));
    outline.selectRowIndexes({ 0, 2 });
    EXPECT_EQ(HSExtensions::selectedItems(outline), QVariantList({ fromObject(folder), fromObject(plain) }));
    // An item the delegate would not select is no selected item.
    source.refused = fromObject(folder);
    // The refused folder is the first selected row, and the answer is invalid even though plain
    // was selected as well.
    EXPECT_FALSE(HSExtensions::selectedItem(outline).isValid());
}

TEST(ViewExtensionsTest, TreeLookupsSelectionAndFiltering)
{
    Entries entries;
    // Entries are made from the inside out, since make() takes the children. The resulting paths
    // are top {0}, level1 {0, 0}, level2 {0, 0, 0}, and below it deep {0, 0, 0, 0} and shared {0,
    // 0, 0, 1}.
    Entry* deep = entries.make("deep");
    Entry* shared = entries.make("shared");
    Entry* level2 = entries.make("level2", { deep, shared });
    Entry* level1 = entries.make("level1", { level2 });
    Entry* top = entries.make("top", { level1 });
    Entry* outside = entries.make("outside");
    TreeController controller;
    controller.setChildrenKeyPath("children");
    // "shared" is both deep inside the first tree and a top-level object: the top level is searched first.
    controller.setContent(QVariantList({ fromObject(top), fromObject(shared) }));

    EXPECT_EQ(HSExtensions::indexPathOfObject(controller, fromObject(deep)), IndexPath({ 0, 0, 0, 0 }));
    ASSERT_TRUE(HSExtensions::nodeForObject(controller, fromObject(deep)));
    EXPECT_EQ(HSExtensions::nodeForObject(controller, fromObject(deep))->representedObject(), fromObject(deep));
    EXPECT_EQ(HSExtensions::indexPathOfObject(controller, fromObject(shared)), IndexPath({ 1 }));
    EXPECT_EQ(HSExtensions::nodeForObject(controller, fromObject(outside)), nullptr);
    EXPECT_FALSE(HSExtensions::indexPathOfObject(controller, fromObject(outside)).has_value());
    // Below a node, its own children come before its grandchildren.
    TreeNode* first = controller.arrangedObjects()->childAt(0);
    // The search starts at the first top-level node, yet the path counts from the root of the
    // tree; relative to that node it would be only {0, 0, 0}.
    EXPECT_EQ(HSExtensions::indexPathOfObject(*first, fromObject(deep)), IndexPath({ 0, 0, 0, 0 }));

    // Objects not in the tree are passed over, and the rest are still selected.
    HSExtensions::selectObjects(controller, { fromObject(outside), fromObject(level1) });
    EXPECT_EQ(controller.selectionIndexPaths(), QList<IndexPath>({ { 0, 0 } }));
    EXPECT_EQ(HSExtensions::selectedObject(controller), fromObject(level1));
    // With nothing left to select, the earlier selection of level1 is cleared rather than kept.
    HSExtensions::selectObjects(controller, { fromObject(outside) });
    EXPECT_TRUE(controller.selectionIndexPaths().isEmpty());
    EXPECT_FALSE(HSExtensions::selectedObject(controller).isValid());
    EXPECT_FALSE(HSExtensions::selectObject(controller, fromObject(outside)));
    EXPECT_TRUE(HSExtensions::selectObject(controller, fromObject(deep)));
    EXPECT_EQ(controller.selectionIndexPaths(), QList<IndexPath>({ { 0, 0, 0, 0 } }));

    // Filtering keeps the children whose name contains the string, in any case; grandchildren stay.
    Entry* tag = entries.make("Tag", { entries.make("work") });
    Entry* data = entries.make("data");
    Entry* work = entries.make("work");
    TreeController tags;
    tags.setChildrenKeyPath("children");
    tags.setContent(QVariantList({ fromObject(tag), fromObject(work), fromObject(data) }));
    // Works on the arranged nodes in place. "Tag" matches "ta" because case is ignored, "data" by
    // its last two letters, and "work" not at all.
    HSExtensions::filterForNodesWithStringValue(*tags.arrangedObjects(), "ta", "name");
    QStringList kept;
    for (TreeNode* node : tags.arrangedObjects()->childNodes())
        kept.append(valueForKey(node->representedObject(), "name").toString());
    EXPECT_EQ(kept, QStringList({ "Tag", "data" }));
    // Tag's child "work" does not match either, but only the direct children of the given node are
    // filtered.
    EXPECT_EQ(tags.arrangedObjects()->childAt(0)->childCount(), 1);
}

TEST(ViewExtensionsTest, SupermenuItemAndLabelGradients)
{
    Menu main(QStringLiteral("Main"));
    MenuItem* file = main.addItemWithTitle(QStringLiteral("File"));
    auto* sub = new Menu(QStringLiteral("File"));
    file->setSubmenu(sub);
    EXPECT_EQ(HSExtensions::supermenuItem(*sub), file);
    EXPECT_EQ(HSExtensions::supermenuItem(main), nullptr);

    // White: saturation 0 stays 0; the start cannot get brighter, the end is 0.1 darker.
    EXPECT_EQ(CVExtensions::labelGradientStartColor(Qt::white).rgb(), QColor(Qt::white).rgb());
    // White has value 1, so the end colour comes to 0.9. The tolerance leaves room for the
    // rounding of colour components.
    const QColor end = CVExtensions::labelGradientEndColor(Qt::white);
    EXPECT_NEAR(end.valueF(), 0.9, 0.005);
    EXPECT_NEAR(end.hsvSaturationF(), 0.0, 0.005);
    // A fully saturated colour keeps saturation 1 at the end; hue and alpha never change.
    const QColor red = QColor::fromRgbF(1, 0, 0, 0.5);
    EXPECT_NEAR(CVExtensions::labelGradientEndColor(red).hsvSaturationF(), 1.0, 0.005);
    // The start colour gives up some saturation: 1 becomes 0.8 for this red.
    EXPECT_NEAR(CVExtensions::labelGradientStartColor(red).hsvSaturationF(), 0.8, 0.005);
    EXPECT_NEAR(CVExtensions::labelGradientStartColor(CVExtensions::labelBlueColor()).hsvHueF(),
                CVExtensions::labelBlueColor().hsvHueF(), 0.005);
    EXPECT_NEAR(CVExtensions::labelGradientEndColor(red).alphaF(), 0.5, 0.005);
}
