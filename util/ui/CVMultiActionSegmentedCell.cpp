/*
 * Keeps an action and a target per segment in two hashes and sends the matching pair when tracking
 * ends with the mouse up over a segment. The two are set independently, so an action may have no
 * target and a target no action; without an action nothing is sent from here. The base class's
 * tracking still finishes in either case.
 */
#include "util/ui/CVMultiActionSegmentedCell.h"

#include "platform/ui/app/Application.h"
#include "platform/ui/control/Control.h"

using namespace platform;

std::unique_ptr<Cell> CVMultiActionSegmentedCell::copy() const
{
    return std::unique_ptr<Cell>(new CVMultiActionSegmentedCell(*this));
}

QString CVMultiActionSegmentedCell::keyForSegment(int segment) { return QString::number(segment); }

QString CVMultiActionSegmentedCell::actionForSegment(int segment) const
{
    return m_segmentActions.value(keyForSegment(segment));
}

void CVMultiActionSegmentedCell::setAction(const QString& action, int segment)
{
    // An empty name removes the entry, so clearing an action and never setting one look the same
    // to stopTracking.
    if (action.isEmpty())
        m_segmentActions.remove(keyForSegment(segment));
    else
        m_segmentActions.insert(keyForSegment(segment), action);
}

QObject* CVMultiActionSegmentedCell::targetForSegment(int segment) const
{
    // The hash holds QPointers, so a target destroyed in the meantime reads as null, just like one
    // never set.
    return m_segmentTargets.value(keyForSegment(segment)).data();
}

void CVMultiActionSegmentedCell::setTarget(QObject* target, int segment)
{
    if (target)
        m_segmentTargets.insert(keyForSegment(segment), target);
    else
        m_segmentTargets.remove(keyForSegment(segment));
}

void CVMultiActionSegmentedCell::stopTracking(const QPointF& lastPoint, const QPointF& stopPoint, View* controlView,
                                              bool mouseIsUp)
{
    // Without a view there are no bounds to test against, and -1 stands for no segment.
    const int segment = controlView ? segmentAtPoint(stopPoint, controlView->bounds()) : -1;
    if (mouseIsUp && segment >= 0) {
        const QString action = actionForSegment(segment);
        if (!action.isEmpty()) {
            // A control sends the action itself; for another kind of view the application sends
            // it, with the view as the sender.
            if (auto* control = qobject_cast<Control*>(controlView))
                control->sendAction(action, targetForSegment(segment));
            else
                Application::sharedApplication().sendAction(action, targetForSegment(segment), controlView);
        }
    }
    SegmentedCell::stopTracking(lastPoint, stopPoint, controlView, mouseIsUp);
}
