#pragma once

#include "platform/ui/cell/TextFieldCell.h"

#include <QColor>

// A count drawn as a number on a pill. The pill takes the cell's background colour on a normal row of an
// active window, white on a highlighted (selected) row and grey when the window is not active; the number
// is white on a normal row and the highlight text colour on a highlighted one (grey when not active).
class CVItemCountCell : public platform::TextFieldCell {
public:
    CVItemCountCell();
    std::unique_ptr<platform::Cell> copy() const override;

    // The standard grey unless set.
    QColor highlightTextColor() const;
    void setHighlightTextColor(const QColor& color) { m_highlightTextColor = color; }

    // The badge for bounds of height H: floor(H + text width) - 6 wide and floor(H) high.
    QSizeF cellSizeForBounds(const QRectF& bounds) const override;
    void drawWithFrame(const QRectF& cellFrame, platform::View* controlView) override;

    // A highlighted row: a dark or lowered background.
    bool isHighlightedRow() const;
    // Whether rows in controlView draw as in an active window: the application is active and the view's
    // window is the frontmost.
    static bool isActiveInView(const platform::View* controlView);

protected:
    CVItemCountCell(const CVItemCountCell& other) = default;

private:
    QString countText() const;
    platform::TextAttributes textAttributesInView(const platform::View* controlView) const;
    QRectF textRectWithFrame(const QRectF& frame, const platform::View* controlView) const;

    QColor m_highlightTextColor;
};
