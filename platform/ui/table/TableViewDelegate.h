#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QVariant>

namespace platform {

class Cell;
class TableColumn;
class TableView;

// What a row's cell shows as it is about to be drawn; willDisplayCell may change it.
struct DisplayedCell {
    QVariant objectValue;
    QString text;
    QColor textColor;
    QFont font;
    QImage image;
    bool highlighted = false;
};

// The optional hooks of a table's delegate; each default behaves as a delegate without the method.
// heightOfRow counts only where implementsHeightOfRow() says so (rows are then measured one by one).
class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    // Asked before the user's click or key changes the selection at all (an edit elsewhere may first have to
    // be committed); no answers it stays as it is.
    virtual bool selectionShouldChange(TableView* tableView) { (void)tableView; return true; }
    virtual bool shouldSelectRow(TableView* tableView, qsizetype row) { (void)tableView, (void)row; return true; }
    virtual bool shouldEditTableColumn(TableView* tableView, TableColumn* column, qsizetype row)
    {
        (void)tableView, (void)column, (void)row;
        return true;
    }
    virtual bool isGroupRow(TableView* tableView, qsizetype row) { (void)tableView, (void)row; return false; }
    // Whether a click on a trackable part of a row's data cell is tracked by the cell (a button, a rating);
    // when it is not, the click selects as anywhere else.
    virtual bool shouldTrackCell(TableView* tableView, Cell* cell, TableColumn* column, qsizetype row)
    {
        (void)tableView, (void)cell, (void)column, (void)row;
        return true;
    }
    virtual void willDisplayCell(TableView* tableView, DisplayedCell& cell, TableColumn* column, qsizetype row)
    {
        (void)tableView, (void)cell, (void)column, (void)row;
    }
    // The column's data cell, its value and highlight set, before it draws the row.
    virtual void willDisplayDataCell(TableView* tableView, Cell* cell, TableColumn* column, qsizetype row)
    {
        (void)tableView, (void)cell, (void)column, (void)row;
    }
    // The cell that draws a row of column; without a column, a cell for the whole row (group rows and
    // the like), or null for none. The default is the column's own data cell. A cell given here stays the
    // delegate's: keep it until the table is reloaded or goes away.
    virtual Cell* dataCellForTableColumn(TableView* tableView, TableColumn* column, qsizetype row);
    virtual bool implementsHeightOfRow() const { return false; }
    virtual double heightOfRow(TableView* tableView, qsizetype row) { (void)tableView, (void)row; return 0; }
    virtual void selectionDidChange(TableView* tableView) { (void)tableView; }
    // A drag of rows ended with the operation the destination performed (0 when refused).
    virtual void dragOperationDidEnd(TableView* tableView, unsigned operation) { (void)tableView, (void)operation; }
};

} // namespace platform
