#pragma once

#include "platform/ui/cell/SegmentedCell.h"

#include <QHash>
#include <QPointer>

// A segmented cell whose segments each send an action of their own to a target of their own (none: the
// responder chain) when the mouse goes up over them.
class CVMultiActionSegmentedCell : public platform::SegmentedCell {
public:
    CVMultiActionSegmentedCell() = default;
    std::unique_ptr<platform::Cell> copy() const override;

    // The action's selector name; empty when none is set.
    QString actionForSegment(int segment) const;
    void setAction(const QString& action, int segment);
    QObject* targetForSegment(int segment) const;
    void setTarget(QObject* target, int segment);

    void stopTracking(const QPointF& lastPoint, const QPointF& stopPoint, platform::View* controlView,
                      bool mouseIsUp) override;

protected:
    CVMultiActionSegmentedCell(const CVMultiActionSegmentedCell& other) = default;

private:
    static QString keyForSegment(int segment);

    // Keyed by the segment number as a decimal string.
    QHash<QString, QString> m_segmentActions;
    QHash<QString, QPointer<QObject>> m_segmentTargets;
};
