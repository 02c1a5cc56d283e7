#include "platform/ui/drawing/Color.h"
#include "tests/util/ui/SourceListTestSupport.h"
#include "util/ui/CVTagsOutlineCell.h"

using namespace platform;
using namespace sourcelisttest;

namespace {

class TagsOutlineCellTest : public WindowsFixture {};

// A list that takes the focus, as the tags outline does.
class FocusableRows : public RowsView {
public:
    using RowsView::RowsView;
    bool acceptsFirstResponder() const override { return true; }
};

// Kinds that are not tags name themselves before the row's name.
TEST_F(TagsOutlineCellTest, TheTextNamesTheKindOfNonTagRows)
{
    struct Case {
        int groupType;
        bool inTrash;
        const char* shown;
    };
    const Case cases[] = {
        {10, false, "library: Errands"}, {20, false, "library: Errands"}, {30, false, "import: Errands"},
        {40, false, "kind: Errands"},    {50, false, "group: Errands"},   {60, false, "smart group: Errands"},
        {70, false, "folder: Errands"},  {70, true, "trash: Errands"},    {90, false, "trash: Errands"},
        {1020, false, "label: Errands"}, {1030, false, "rating: Errands"}, {1040, false, "Errands"},
        {1010, false, "Errands"},        {2010, false, "Errands"},         {80, false, "Errands"},
    };
    CVTagsOutlineCell cell;
    cell.setStringValue(QStringLiteral("Errands"));
    for (const Case& c : cases) {
        cell.setGroupType(c.groupType);
        cell.setFolderIsInTrash(c.inTrash);
        EXPECT_EQ(cell.displayString(), QString::fromLatin1(c.shown)) << c.groupType;
    }
}

// The token hugs the text inside the room the accessories leave; a zero count shows no badge and a name
// edit then reaches the row's right edge, while a shown badge stops it.
TEST_F(TagsOutlineCellTest, TheTokenAndTheEditorKeepToTheRoomLeft)
{
    CVTagsOutlineCell cell;
    cell.setFont(TextAttributes::systemFont(TextAttributes::smallSystemFontSize()));
    cell.setGroupType(1010);
    cell.setStringValue(QStringLiteral("Work"));
    cell.setShowItemCount(true);
    const QRectF frame(0, 0, 200, 20);

    cell.setItemCount(0);
    cell.calculateTokenWithFrame(frame);
    EXPECT_TRUE(cell.countFrame().isNull());
    const QRectF label = cell.labelFrame();
    EXPECT_EQ(label.x(), 3);
    EXPECT_EQ(label.y(), 1);
    EXPECT_EQ(label.height(), 18);
    const QSizeF text = GraphicsContext::sizeOfString(QStringLiteral("Work"), cell.textAttributesInView(nullptr));
    EXPECT_DOUBLE_EQ(label.width(), 18 + text.width()) << "height plus text";
    EXPECT_DOUBLE_EQ(cell.tokenTextFrame().x(), 3 + 9);
    EXPECT_DOUBLE_EQ(cell.tokenTextFrame().width(), text.width());
    EXPECT_DOUBLE_EQ(cell.titleRectForBounds(frame).right(), cell.tokenTextFrame().right());

    cell.setItemCount(12);
    cell.calculateTokenWithFrame(frame);
    ASSERT_FALSE(cell.countFrame().isNull());
    EXPECT_LT(cell.labelFrame().right(), cell.countFrame().left());

    // A name too long for the room: the token fills it, the text is cut, the expansion shows it whole.
    cell.setStringValue(QStringLiteral("A tag with a name far too long for the row it is shown in"));
    cell.calculateTokenWithFrame(frame);
    EXPECT_DOUBLE_EQ(cell.labelFrame().right(), cell.textFrame().right() - 3);
    TextAttributes attributes = cell.textAttributesInView(nullptr);
    attributes.font = cell.font();
    const double whole = GraphicsContext::sizeOfString(cell.displayString(), attributes).width();
    const QRectF shown = cell.tokenTextFrame();
    EXPECT_EQ(cell.expansionFrameWithFrame(frame, rows), QRectF(shown.x() - 2, shown.y(), whole + 4, shown.height()));
    cell.setStringValue(QStringLiteral("Work"));
    EXPECT_TRUE(cell.expansionFrameWithFrame(frame, rows).isNull()) << "a name that fits does not expand";
}

// The token: white on a selected row; the label colour where the list has the focus; a muted blue in a
// front window without it; grey behind other windows.
TEST_F(TagsOutlineCellTest, TheTokensColourFollowsTheRowAndTheWindow)
{
    const QColor selection(40, 90, 200);
    auto* focusable = new FocusableRows(QRectF(0, 0, 300, 40));
    list->contentView()->addSubview(focusable);
    struct Case {
        const char* name;
        bool highlighted, active, focus;
        QColor token;
    };
    const Case cases[] = {
        {"selected", true, true, true, Qt::white},
        {"focused list", false, true, true, CVTagsOutlineCell::labelColor()},
        {"front window, focus elsewhere", false, true, false, QColor(111, 129, 169)},
        {"window behind", false, false, false, QColor(Qt::gray)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setListActive(c.active);
        list->makeFirstResponder(c.focus ? static_cast<QObject*>(focusable) : nullptr);
        CVTagsOutlineCell cell;
        cell.setGroupType(1010);
        cell.setStringValue(QStringLiteral("Work"));
        cell.setBackgroundStyle(c.highlighted ? Cell::BackgroundStyle::Dark : Cell::BackgroundStyle::Light);
        QImage image(200, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(c.highlighted ? selection : QColor(Qt::white));
        {
            QPainter painter(&image);
            GraphicsContext context(&painter, true);
            GraphicsContext::Scope scope(&context);
            cell.drawWithFrame(QRectF(0, 0, 200, 20), focusable);
        }
        // Inside the token's rounded left end, clear of the text.
        const QRectF label = cell.labelFrame();
        EXPECT_TRUE(near(image.pixel(int(label.x()) + 5, 10), c.token, 12)) << QColor(image.pixel(int(label.x()) + 5, 10)).name().toStdString();
        EXPECT_TRUE(near(image.pixel(int(label.right()) + 3, 10), c.highlighted ? selection : QColor(Qt::white), 6)) << "nothing past it";
    }
}

} // namespace
