#pragma once

#include "platform/ui/cell/Cell.h"

#include <vector>

namespace platform {

// The cell of a segmented control: segments side by side, each with a label or image, a width (0: as wide
// as its content), an enabled state, a selection, a tag and an optional menu. Segment i occupies its width
// plus 4 points when it is the first or the last segment and plus 1 point otherwise.
class SegmentedCell : public Cell {
public:
    enum class TrackingMode { SelectOne = 0, SelectAny = 1, Momentary = 2 };

    SegmentedCell();
    std::unique_ptr<Cell> copy() const override;

    int segmentCount() const { return int(m_segments.size()); }
    void setSegmentCount(int count);
    int selectedSegment() const;
    void setSelectedSegment(int segment);
    bool selectSegmentWithTag(int tag);
    TrackingMode trackingMode() const { return m_trackingMode; }
    void setTrackingMode(TrackingMode mode) { m_trackingMode = mode; }

    double widthForSegment(int segment) const;
    void setWidth(double width, int segment);
    QString labelForSegment(int segment) const;
    void setLabel(const QString& label, int segment);
    Image imageForSegment(int segment) const;
    void setImage(const Image& image, int segment);
    bool isEnabledForSegment(int segment) const;
    void setEnabled(bool enabled, int segment);
    bool isSelectedForSegment(int segment) const;
    void setSelected(bool selected, int segment);
    Menu* menuForSegment(int segment) const;
    void setMenu(Menu* menu, int segment);
    int tagForSegment(int segment) const;
    void setTag(int tag, int segment);
    QString toolTipForSegment(int segment) const;
    void setToolTip(const QString& toolTip, int segment);

    // The rectangle of a segment in bounds, and the segment at a point (-1 outside the bounds; a point
    // inside the bounds but past the segments counts as the last segment).
    QRectF rectForSegment(int segment, const QRectF& bounds) const;
    int segmentAtPoint(const QPointF& point, const QRectF& bounds) const;
    // The segment the mouse went down in and is still over, -1 for none.
    int trackedSegment() const { return m_trackedSegment; }
    void clearTrackedSegment() { m_trackedSegment = -1; }

    QSizeF cellSizeForBounds(const QRectF& bounds) const override;
    void drawWithFrame(const QRectF& cellFrame, View* controlView) override;
    virtual void drawSegment(int segment, const QRectF& frame, View* controlView);
    bool startTrackingAt(const QPointF& startPoint, View* controlView) override;
    bool continueTracking(const QPointF& lastPoint, const QPointF& currentPoint, View* controlView) override;
    void stopTracking(const QPointF& lastPoint, const QPointF& stopPoint, View* controlView, bool mouseIsUp) override;
    bool trackMouse(const Event& event, const QRectF& cellFrame, View* controlView, bool untilMouseUp) override;
    bool prefersTrackingUntilMouseUp() const override { return true; }

protected:
    SegmentedCell(const SegmentedCell& other) = default;

private:
    struct Segment {
        QString label;
        Image image;
        double width = 0.0;
        bool enabled = true;
        bool selected = false;
        QPointer<Menu> menu;
        int tag = 0;
        QString toolTip;
    };
    bool valid(int segment) const { return segment >= 0 && segment < int(m_segments.size()); }
    double contentWidth(int segment) const;

    std::vector<Segment> m_segments;
    TrackingMode m_trackingMode = TrackingMode::SelectOne;
    int m_trackedSegment = -1;
    int m_pressedSegment = -1;
};

} // namespace platform
