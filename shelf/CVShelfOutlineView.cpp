/*
 * Draws the selected rows of a list as gradient bands and lets Escape close the shelf's tab. The
 * constructor turns the standard highlight off, so the bands from drawShelfSelection are the only
 * ones. That function takes any table, not just this view.
 */
#include "shelf/CVShelfOutlineView.h"

#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/Gradient.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/table/TableView.h"
#include "shelf/CVHUDScroller.h"
#include "shelf/CVShelfPaneHost.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

using namespace platform;

CVShelfOutlineView::CVShelfOutlineView(QWidget* parent) : CVOutlineView(parent)
{
    setSelectionHighlightStyle(SelectionHighlightStyle::None);
    setVerticalScrollBar(new CVHUDScroller(Qt::Vertical));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Joins neighbouring rows into runs of first and last row. Sorting comes first because only the
// last run is compared: 5, 2, 3, 3 becomes 2, 3, 3, 5 and gives 2 to 3 and 5 to 5, the repeated 3
// being dropped.
QList<QPair<qsizetype, qsizetype>> CVShelfOutlineView::selectionRuns(QList<qsizetype> rows)
{
    std::sort(rows.begin(), rows.end());
    QList<QPair<qsizetype, qsizetype>> runs;
    for (qsizetype row : rows) {
        if (!runs.isEmpty() && runs.last().second + 1 == row)
            runs.last().second = row;
        else if (runs.isEmpty() || runs.last().second != row)
            runs.append({ row, row });
    }
    return runs;
}

void CVShelfOutlineView::drawShelfSelection(TableView* table, QPainter& painter)
{
    if (!table)
        return;
    GraphicsContext context(&painter, true);
    GraphicsContext::Scope scope(&context);
    const Gradient gradient(Color::calibratedRGB(98.0 / 255, 104.0 / 255, 109.0 / 255, 1),
                            Color::calibratedRGB(46.0 / 255, 48.0 / 255, 51.0 / 255, 1));
    // One gradient covers a whole run instead of starting again at each row.
    for (const auto& run : selectionRuns(table->selectedRowIndexes()))
        gradient.drawInRect(table->rectOfRow(run.first).united(table->rectOfRow(run.second)), 90);
}

void CVShelfOutlineView::highlightSelectionInClipRect(QPainter& painter, const QRectF&) { drawShelfSelection(this, painter); }

void CVShelfOutlineView::keyPressEvent(QKeyEvent* event)
{
    // While a cell is being edited, Escape goes to the base class instead.
    if (event->key() == Qt::Key_Escape && !currentEditor() && m_paneHost) {
        m_paneHost->closeTab();
        return;
    }
    CVOutlineView::keyPressEvent(event);
}
