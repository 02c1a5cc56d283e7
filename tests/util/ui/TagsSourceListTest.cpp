#include "platform/ui/view/Event.h"
#include "tests/util/ui/SourceListTestSupport.h"
#include "util/ui/CVTagBundleOutlineCell.h"
#include "util/ui/CVTagsOutlineCell.h"
#include "util/ui/CVTagsSourceHeaderView.h"

#include <QObject>

using namespace platform;
using namespace sourcelisttest;

namespace {

// What the header's search button sends.
class SearchTarget : public QObject {
    Q_OBJECT

public:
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
    const QPointF inButton = header->convertPointToView(QPointF(8, 11), nullptr);
    const QPointF outside = header->convertPointToView(QPointF(120, 11), nullptr);
    const auto mouse = [this](Event::Type type, const QPointF& point) { return Event::mouseEvent(type, point, 0, 0, list.get()); };

    header->mouseDown(mouse(Event::Type::LeftMouseDown, inButton));
    EXPECT_TRUE(header->mouseDownOnSearchButton());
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

TEST_F(TagsSourceListTest, TheTokenFitsTheKindAndNameLeftOfTheBadge)
{
    struct Case {
        int groupType;
        bool inTrash;
        const char* shown;
    };
    const Case cases[] = {
        {1010, false, "Paris"},              // a tag: its name alone
        {40, false, "kind: Paris"},
        {70, false, "folder: Paris"},
        {70, true, "trash: Paris"},
        {1040, false, "tag: Paris"},         // the untagged group
    };
    for (const Case& c : cases) {
        CVTagsOutlineCell cell;
        cell.setStringValue(QStringLiteral("Paris"));
        cell.setGroupType(c.groupType);
        cell.setFolderIsInTrash(c.inTrash);
        EXPECT_EQ(cell.displayString(), QString::fromUtf8(c.shown));
    }

    CVTagsOutlineCell cell;
    cell.setStringValue(QStringLiteral("Paris"));
    cell.setGroupType(1010);
    cell.setShowItemCount(true);
    cell.setItemCount(12);
    const QRectF frame(0, 0, 200, 18);
    const QRectF text = cell.titleRectForBounds(frame);
    // The token starts 3 points in, is as high as the row less a point each side, and ends half its
    // height after the text; the badge lies right of it.
    const QRectF token = cell.labelFrame();
    EXPECT_EQ(token.x(), 3);
    EXPECT_EQ(token.height(), 16);
    EXPECT_EQ(text.x(), token.x() + token.height() / 2);
    EXPECT_EQ(token.right(), text.right() + token.height() / 2);
    EXPECT_LE(token.right(), cell.countFrame().x());
    // A long name is cut so that the token keeps to what the badge leaves.
    cell.setStringValue(QString(80, QLatin1Char('w')));
    cell.titleRectForBounds(frame);
    EXPECT_LE(cell.labelFrame().right(), cell.countFrame().x() - 3);
    // Without a count there is no badge and the token may reach the row's end.
    cell.setItemCount(0);
    cell.titleRectForBounds(frame);
    EXPECT_TRUE(cell.countFrame().isNull());
    EXPECT_EQ(cell.labelFrame().right(), frame.right() - 3);

    // A bundle's heading is a 14-point line centred in its row.
    CVTagBundleOutlineCell heading;
    EXPECT_EQ(heading.titleRectForBounds(QRectF(0, 0, 120, 20)), QRectF(0, 3, 120, 14));
}

#include "TagsSourceListTest.moc"
