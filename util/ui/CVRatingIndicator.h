#pragma once

#include "platform/ui/control/LevelIndicator.h"
#include "util/ui/CVRatingIndicatorCell.h"

// The star rating control (item ratings in the info panels, rules, shelf and import options): a
// continuous rating level indicator on a CVRatingIndicatorCell. The arrow keys step the rating and the
// digit keys set it, as with the mouse.
//
// A click or drag takes the whole rating under the mouse ((x - left) / (width / maximum), halves away from
// zero, within minimum and maximum), in a table on the row where tracking began (its cell less 5 points each
// side); bordered cells are a white bevelled field with the stars CVRatingCellBorderWidth (2) in; dots mark
// the empty positions when highlighted or asked to. The process-wide ignoreNextMouseDown makes one tracking
// leave the value alone.
class CVRatingIndicator : public platform::LevelIndicator {
    Q_OBJECT

public:
    explicit CVRatingIndicator(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

    CVRatingIndicatorCell* ratingCell() const { return static_cast<CVRatingIndicatorCell*>(cell()); }

    bool isBordered() const { return cell()->isBordered(); }
    void setBordered(bool bordered);
    bool alwaysDrawDots() const { return ratingCell()->alwaysDrawDots(); }
    void setAlwaysDrawDots(bool flag);

    bool acceptsFirstResponder() const override { return isEnabled(); }
    void keyDown(const platform::Event& event) override;
};
