#pragma once

#include "items/CVItemsTableDelegate.h"
#include "items/CVTableView.h"

// What the list and thumbnails tables of the items pane share: the delegate hears which rows are about
// to be drawn and gets the pinch and swipe gestures; rows drag out with Copy, Move and Delete inside the
// program and Copy and Delete outside it. What a drag writes, promised files included, is the tables'
// drag and drop (CVItemsTableDragAndDrop), reached through the controller's data source.
//
// The drag masks are 49 inside the program and 33 outside; the delegate is CVItemsTableDelegate.
class CVItemsTableView : public CVTableView {
    Q_OBJECT

public:
    explicit CVItemsTableView(QWidget* parent = nullptr);

    CVItemsTableDelegate* delegate() const { return m_itemsDelegate; }
    void setDelegate(CVItemsTableDelegate* delegate);

    unsigned draggingSourceOperationMaskForLocal(bool local) const override;
    void magnifyWithEvent(const platform::Event& event) override;
    void swipeWithEvent(const platform::Event& event) override;

    // The rows whose rectangles meet the visible part of the table, as the delegate hears of them before
    // each drawing pass.
    QList<qsizetype> rowsInVisibleRect() const;
    // Whether point (viewport coordinates) lies on the rating of a selected row: the rating column's
    // indicator, or the dots a thumbnail row shows. A drag from there sets the rating; it moves no items.
    bool isRatingOfSelectedRowAtPoint(const QPointF& point) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CVItemsTableDelegate* m_itemsDelegate = nullptr;
};
