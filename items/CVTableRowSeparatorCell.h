#pragma once

#include "platform/ui/cell/Cell.h"

// The separator row of a list: a light grey line 2 points high across the row, 3 points in from each
// side.
class CVTableRowSeparatorCell final : public platform::Cell {
public:
    CVTableRowSeparatorCell() = default;
    std::unique_ptr<platform::Cell> copy() const override;
    void drawWithFrame(const QRectF& cellFrame, platform::View* controlView) override;
    // The line's rectangle in a row.
    static QRectF lineRectForFrame(const QRectF& cellFrame, bool flipped);

private:
    CVTableRowSeparatorCell(const CVTableRowSeparatorCell& other) = default;
};
