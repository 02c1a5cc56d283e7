/*
 * Drives the header's search button with made-up mouse events and checks where a bundle heading
 * places its text. The header sits in the fixture's window, and its action reaches a plain QObject
 * by method name, so a counter there shows whether a press was sent. The pressed state is read
 * between events, since it depends on their order.
 */
#include "platform/ui/view/Event.h"
#include "tests/util/ui/SourceListTestSupport.h"
#include "util/ui/CVTagBundleOutlineCell.h"
#include "util/ui/CVTagsSourceHeaderView.h"

#include <QObject>

using namespace platform;
using namespace sourcelisttest;

namespace {

// What the header's search button sends.
class SearchTarget : public QObject {
    Q_OBJECT

public:
    // Q_INVOKABLE puts the method in the meta-object, where it can be found by name.
    Q_INVOKABLE void toggleSearch(QObject* sender)
    {
        (void)sender;
        ++toggles;
    }
    int toggles = 0;
};

} // namespace

class TagsSourceListTest : public WindowsFixture {};

TEST_F(TagsSourceListTest, TheSearchButtonActsOnlyWhenReleasedOverIt)
{
    auto* header = new CVTagsSourceHeaderView(QRectF(0, 0, 200, 22));
    list->contentView()->addSubview(header);
    SearchTarget target;
    header->setTarget(&target);
    header->setSearchAction(QStringLiteral("toggleSearch:"));
    // The button spans x 0 to 17, so x 8 hits it and x 120 misses.
    const QPointF inButton = header->convertPointToView(QPointF(8, 11), nullptr);
    const QPointF outside = header->convertPointToView(QPointF(120, 11), nullptr);
    const auto mouse = [this](Event::Type type, const QPointF& point) { return Event::mouseEvent(type, point, 0, 0, list.get()); };

    header->mouseDown(mouse(Event::Type::LeftMouseDown, inButton));
    EXPECT_TRUE(header->mouseDownOnSearchButton());
    // Leaving the button clears its pressed state, so the release sends nothing.
    header->mouseDragged(mouse(Event::Type::LeftMouseDragged, outside));
    EXPECT_FALSE(header->mouseDownOnSearchButton());
    header->mouseUp(mouse(Event::Type::LeftMouseUp, outside));
    EXPECT_EQ(target.toggles, 0);

    header->mouseDown(mouse(Event::Type::LeftMouseDown, inButton));
    header->mouseUp(mouse(Event::Type::LeftMouseUp, inButton));
    EXPECT_EQ(target.toggles, 1);
    EXPECT_FALSE(header->mouseDownOnSearchButton());
    EXPECT_EQ(header->searchButtonRect(), QRectF(0, 1, 17, 22));
}

TEST_F(TagsSourceListTest, ABundleHeadingIsALineCentredInItsRow)
{
    CVTagBundleOutlineCell heading;
    // The line is 14 high in a row of 20, so (20 - 14) / 2 leaves 3 above it.
    EXPECT_EQ(heading.titleRectForBounds(QRectF(0, 0, 120, 20)), QRectF(0, 3, 120, 14));
}

#include "TagsSourceListTest.moc"
