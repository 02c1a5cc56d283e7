#pragma once

#include "platform/ui/cell/TextFieldCell.h"
#include "platform/ui/table/TableHeaderCell.h"

// The header cell of every column of the items list and of its corner view: a grey gradient bar with a
// darker line at the bottom and, unless turned off, one at the right edge; the title in the small system
// font, truncated in the middle; a sort triangle on the sorted column. The sorted, selected or
// highlighted column draws darker while the program is active and the window in front.
class CVItemsTableHeaderCell : public platform::TableHeaderCell {
public:
    explicit CVItemsTableHeaderCell(const QString& title = QString());
    std::unique_ptr<platform::Cell> copy() const override;

    bool drawRightBorder() const { return m_drawRightBorder; }
    void setDrawRightBorder(bool flag) { m_drawRightBorder = flag; }
    platform::TextFieldCell& titleCell() { return m_titleCell; }

    void drawWithFrame(const QRectF& cellFrame, platform::View* controlView) override;
    void drawInteriorWithFrame(const QRectF& cellFrame, platform::View* controlView) override;
    void drawSortIndicatorWithFrame(const QRectF& cellFrame, platform::View* controlView, bool ascending,
                                    int priority) override;
    // Whether the section draws highlighted (see the class comment).
    bool isHighlightedColumnInView(platform::View* controlView) const;

protected:
    CVItemsTableHeaderCell(const CVItemsTableHeaderCell& other);

private:
    void setUpTitleCell();
    void drawTitleWithFrame(const QRectF& frame, platform::View* controlView);

    platform::TextFieldCell m_titleCell;
    bool m_drawRightBorder = true;
};
