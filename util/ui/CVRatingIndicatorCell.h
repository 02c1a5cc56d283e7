#pragma once

#include "platform/ui/cell/LevelIndicatorCell.h"

#include <QPointF>

// The inset of the stars of a bordered rating cell on every side (the thumbnail rating cell reads it too).
inline constexpr double CVRatingCellBorderWidth = 2.0;

// The star rating cell of item lists and rating controls: a rating level indicator whose value follows
// the mouse (in a table, on the row where the drag began), with an optional white bevelled border and
// small dots in the empty star positions when highlighted or asked to.
class CVRatingIndicatorCell : public platform::LevelIndicatorCell {
public:
    CVRatingIndicatorCell();
    std::unique_ptr<platform::Cell> copy() const override;

    // A cell drawn in a table's rows sends its action while the mouse moves.
    void awakeFromNib();

    bool alwaysDrawDots() const { return m_alwaysDrawDots; }
    void setAlwaysDrawDots(bool flag) { m_alwaysDrawDots = flag; }
    QPointF firstPoint() const { return m_firstPoint; }

    // Shared by every rating cell: the next mouse-down (its tracking) leaves the value alone.
    static bool ignoreNextMouseDown();
    static void setIgnoreNextMouseDown(bool flag);

    // The whole rating under a point of the control view, within the minimum and maximum.
    double ratingAtPoint(const QPointF& point, platform::View* controlView) const;

    bool prefersTrackingUntilMouseUp() const override { return true; }
    bool startTrackingAt(const QPointF& startPoint, platform::View* controlView) override;
    bool continueTracking(const QPointF& lastPoint, const QPointF& currentPoint, platform::View* controlView) override;
    void stopTracking(const QPointF& lastPoint, const QPointF& stopPoint, platform::View* controlView,
                      bool mouseIsUp) override;

    QSizeF cellSizeForBounds(const QRectF& bounds) const override;
    void drawWithFrame(const QRectF& cellFrame, platform::View* controlView) override;

protected:
    CVRatingIndicatorCell(const CVRatingIndicatorCell& other) = default;

private:
    void drawBorder(const QRectF& frame, bool flipped) const;
    void drawDots(const QRectF& content, bool flipped) const;

    bool m_alwaysDrawDots = false;
    QPointF m_firstPoint;
};
