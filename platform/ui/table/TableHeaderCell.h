#pragma once

#include "platform/ui/cell/TextFieldCell.h"

namespace platform {

class TableView;

// The cell that draws a column's header (and, with no table, a corner view's filling). Before it draws,
// the header sets its title, whether the section is pressed (state 1), and the table and column it
// stands for, so a subclass can ask whether its column is the sorted or selected one. The default look
// is a light bar with a line below, the title and, for the sorted column, a sort triangle.
class TableHeaderCell : public TextFieldCell {
public:
    explicit TableHeaderCell(const QString& title = QString());
    std::unique_ptr<Cell> copy() const override;

    // The table and column index of the section being drawn (null and -1 in a corner view).
    TableView* tableView() const { return m_tableView; }
    qsizetype column() const { return m_column; }
    void setDrawingContext(TableView* tableView, qsizetype column)
    {
        m_tableView = tableView;
        m_column = column;
    }

    // Where the sort triangle goes within bounds (its right end).
    virtual QRectF sortIndicatorRectForBounds(const QRectF& bounds) const;
    // Draws the triangle for priority 0 (the first sort key); other priorities draw nothing.
    virtual void drawSortIndicatorWithFrame(const QRectF& cellFrame, View* controlView, bool ascending, int priority);
    // Whether the column the cell draws is sorted by the table's first sort descriptor.
    bool isSortedColumn(bool* ascending = nullptr) const;
    // Whether the header draws highlighted: the cell is, or its column is the table's highlighted one.
    bool isHighlightedColumn() const;

    void drawWithFrame(const QRectF& cellFrame, View* controlView) override;
    void drawInteriorWithFrame(const QRectF& cellFrame, View* controlView) override;

protected:
    TableHeaderCell(const TableHeaderCell& other) = default;

private:
    TableView* m_tableView = nullptr;
    qsizetype m_column = -1;
};

} // namespace platform
