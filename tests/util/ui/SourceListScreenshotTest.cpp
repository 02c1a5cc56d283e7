/*
 * Draws one demonstration list twice, in the key window and in a window behind it, and checks a
 * few pixels of the two pictures. DemoList answers the outline view both as data source and as
 * delegate, and lends it one cell for the group rows, which willDisplayDataCell refills for the
 * row at hand. Pane puts a header and an outline into a window and connects the outline to a list.
 * As the cell is shared, its frames belong to the row prepared last, so the checks prepare their
 * row again.
 */
#include "platform/core/KeyValueCoding.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/table/OutlineViewDataSource.h"
#include "platform/ui/table/TableColumn.h"
#include "tests/util/ui/SourceListTestSupport.h"
#include "util/ui/CVGroupsOutlineCell.h"
#include "util/ui/CVOutlineView.h"
#include "util/ui/CVSourceHeaderView.h"
#include "util/ui/ColorExtensions.h"
#include "util/ui/WindowExtensions.h"

#include <QDir>
#include <QHeaderView>

using namespace platform;
using namespace sourcelisttest;

namespace {

// One row of the demonstration list: a section or a group with the accessories it shows.
struct Row {
    // demoRows fills the members by position, so their order counts; those left out at the end
    // keep the defaults given here.
    QString name;
    bool section = false;
    QColor icon;
    qint64 count = 0;
    double progress = -1;  // no progress below 0
    bool warning = false;
    bool sync = false;
    int steps = 0;         // animation steps taken
};

class DemoList : public OutlineViewDataSource, public CVOutlineViewDelegate {
public:
    explicit DemoList(const QList<Row>& shown) : rows(shown)
    {
        // Items are made in the order of rows, one for each, because rowOf finds a row by the
        // index of its item. Names would not do: Library and Trash are both a section and a group.
        for (const Row& row : rows)
            items.append(fromObject(entries.make(row.name)));
        cell.setFont(TextAttributes::systemFont(TextAttributes::smallSystemFontSize()));
        cell.setVerticallyCentreText(true);
        cell.setShowItemCount(true);
        sectionCell.setFont(TextAttributes::boldSystemFont(TextAttributes::smallSystemFontSize()));
        sectionCell.setTextColor(CVExtensions::groupRowTextColor());
    }
    // The item has to be one of items; for a stranger indexOf gives -1, which is no valid index
    // for at.
    const Row& rowOf(const QVariant& item) const { return rows.at(items.indexOf(item)); }

    // An invalid item is the root, which has the rows as children; the rows have none, so the list
    // is flat.
    qsizetype numberOfChildrenOfItem(OutlineView*, const QVariant& item) override { return item.isValid() ? 0 : items.size(); }
    QVariant child(OutlineView*, qsizetype index, const QVariant&) override { return items.value(index); }
    bool isItemExpandable(OutlineView*, const QVariant&) override { return false; }
    QVariant objectValueForTableColumn(OutlineView*, TableColumn*, const QVariant& item) override
    {
        const Row& row = rowOf(item);
        return row.section ? row.name.toUpper() : row.name;
    }
    bool shouldSelectItem(OutlineView*, const QVariant& item) override { return !rowOf(item).section; }
    bool isGroupItem(OutlineView*, const QVariant& item) override { return rowOf(item).section; }
    Cell* dataCellForTableColumn(OutlineView*, TableColumn* column, const QVariant& item) override
    {
        if (!column)
            return nullptr;
        return rowOf(item).section ? static_cast<Cell*>(&sectionCell) : &cell;
    }
    void willDisplayDataCell(OutlineView*, Cell* shown, TableColumn*, const QVariant& item) override
    {
        if (shown != &cell)
            return;
        const Row& row = rowOf(item);
        // The settings are written even when they are off, because the cell still holds those of
        // the row before. A row without progress has -1, which hides the progress and is raised to
        // 0 as its value.
        cell.setImage(iconOf(row.icon));
        cell.setItemCount(row.count);
        cell.setShowProgress(row.progress >= 0);
        cell.setProgressMaxValue(row.progress >= 0 ? 1.0 : 0.0);
        cell.setProgressValue(std::max(0.0, row.progress));
        cell.setShowErrorButton(row.warning);
        cell.setShowSyncProgress(row.sync);
        // The flags come first, since animateProgress moves the progress that is shown.
        for (int step = 0; step < row.steps; ++step)
            cell.animateProgress();
    }
    static Image iconOf(const QColor& colour)
    {
        return Image::drawn(QSizeF(16, 16), true, [colour](GraphicsContext& context) {
            QPainter& p = *context.painter();
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(colour);
            p.setPen(colour.darker(140));
            p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 2, 2);
        });
    }

    QList<Row> rows;
    // Owns the objects that items refer to, so it is declared before items and goes after them.
    Entries entries;
    QVariantList items;
    CVGroupsOutlineCell cell;
    TextFieldCell sectionCell;
};

// The test picks rows by index: 2, Notes, has to stay unselected with a badge, while 3 and 7 are
// selected.
QList<Row> demoRows()
{
    const QColor blue(90, 140, 220), yellow(230, 190, 70), purple(160, 110, 200), grey(150, 150, 150);
    QList<Row> rows;
    rows.append({ "Library", true, {} });
    rows.append({ "Library", false, blue, 1, -1, false, true, 3 });
    rows.append({ "Notes", false, yellow, 99 });
    rows.append({ "Web Pages", false, yellow, 1000 });
    rows.append({ "Recent Imports", false, purple, 100000 });
    rows.append({ "Groups", true, {} });
    rows.append({ "Project", false, blue, 12, 0.5, false, false, 4 });
    rows.append({ "Inbox", false, blue, 7, 0.25, true, false, 10 });
    rows.append({ "Scans", false, blue, 3, -1, true });
    rows.append({ "A folder with a name far too long for the list", false, yellow, 42 });
    rows.append({ "Empty group", false, grey, 0 });
    rows.append({ "Done", false, blue, 5, 1.0 });
    rows.append({ "Trash", true, {} });
    rows.append({ "Trash", false, grey, 2 });
    return rows;
}

// A source list as the library window lays it out: the header bar above the outline.
struct Pane {
    Pane(Window& window, DemoList& list, const QList<qsizetype>& selected)
    {
        View* content = window.contentView();
        // The header is placed from the bottom, the outline from the top: in a content view 290
        // high the header starts at 268 and the outline, 268 high, begins 22 below the top edge.
        header = new CVSourceHeaderView(QRectF(0, content->frame().height() - 22, 220, 22));
        header->setTitle(QStringLiteral("Groups"));
        header->setIsDraggable(true);
        header->setDragVertically(true);
        header->setDragViewAlignment(CVSourceHeaderView::AlignRight);
        content->addSubview(header);
        outline = new CVOutlineView(content);
        outline->setGeometry(0, 22, 220, int(content->frame().height()) - 22);
        outline->header()->hide();
        outline->setRowHeight(18);
        TableColumn* column = outline->addTableColumn(std::make_unique<TableColumn>("Groups", "Groups"));
        column->setWidth(216);
        outline->setOutlineDataSource(&list);
        outline->setDelegate(&list);
        outline->reloadData();
        // Rows exist once the data has been loaded, so the selection comes last.
        outline->selectRowIndexes(selected);
    }
    CVSourceHeaderView* header;
    CVOutlineView* outline;
};

} // namespace

class SourceListScreenshotTest : public WindowsFixture {};

// The source list drawn in a key window and in one behind another, with selected rows of each kind. Set
// CORVALE_SCREENSHOT_DIR to keep the picture as source-list.png.
TEST_F(SourceListScreenshotTest, RowsOfEveryKindInKeyAndInactiveWindows)
{
    const QList<Row> rowsShown = demoRows();
    DemoList keyList(rowsShown);
    DemoList backList(rowsShown);
    // Declared after the lists, so the windows with their outlines go before the lists these point
    // to.
    Window keyWindow(QRectF(0, 0, 220, 290));
    Window backWindow(QRectF(0, 0, 220, 290));
    Pane keyPane(keyWindow, keyList, { 3 });
    Pane backPane(backWindow, backList, { 7 });
    // The window made key last wins, which leaves backWindow inactive behind.
    backWindow.makeKeyAndOrderFront(nullptr);
    keyWindow.makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(HSExtensions::isFrontmostWindow(&keyWindow));

    const QImage key = keyWindow.grab().toImage();
    const QImage back = backWindow.grab().toImage();
    QImage picture(key.width() + back.width() + 10, std::max(key.height(), back.height()), QImage::Format_ARGB32);
    picture.fill(QColor(80, 80, 80));
    {
        QPainter painter(&picture);
        painter.drawImage(0, 0, key);
        painter.drawImage(key.width() + 10, 0, back);
    }
    if (const QByteArray folder = qgetenv("CORVALE_SCREENSHOT_DIR"); !folder.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(folder));
        picture.save(QString::fromLocal8Bit(folder) + "/source-list.png");
        picture.scaled(picture.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation)
            .save(QString::fromLocal8Bit(folder) + "/source-list@2x.png");
    }

    // The badge of an unselected row takes the badge colour in the key window and grey behind.
    const auto badgePixel = [](const QImage& image, const Pane& pane, DemoList& list, qsizetype row) {
        // The cell may hold another row, so it is filled and laid out again for this one. The
        // sample lies in the badge's rounded left end and is mapped to the window, because the
        // picture shows the whole window.
        pane.outline->willDisplayDataCellFor(&list.cell, pane.outline->tableColumns().first(), pane.outline->itemAtRow(row));
        list.cell.calculateRectsWithFrame(pane.outline->frameOfCell(0, row));
        const QRectF badge = list.cell.countFrame();
        const QPoint inViewport(int(badge.left()) + 3, int(badge.center().y()));
        return image.pixel(pane.outline->viewport()->mapTo(pane.outline->window(), inViewport));
    };
    EXPECT_TRUE(near(badgePixel(key, keyPane, keyList, 2), QColor(151, 171, 196), 20));
    EXPECT_TRUE(near(badgePixel(back, backPane, backList, 2), Color::calibratedWhite(0.53), 20));
    // The header is darker in the key window.
    const QPoint headerTop(100, 2);
    EXPECT_LT(qGray(key.pixel(headerTop)), qGray(back.pixel(headerTop)));
}
