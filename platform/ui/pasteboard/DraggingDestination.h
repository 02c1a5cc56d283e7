#pragma once

#include "platform/ui/table/DraggingInfo.h"

#include <QPointF>
#include <QStringList>

#include <functional>

class QEvent;
class QWidget;

namespace platform {

// A view or window that takes drops: it registers the pasteboard types it takes and hears a drag's
// phases. Only drags offering a registered type reach it. draggingUpdated answers what draggingEntered
// answered unless overridden; a drop runs prepare, perform and, when performed, conclude; a drag that
// leaves, or is let go where the answer was none, hears draggingExited.
class DraggingDestination {
public:
    virtual ~DraggingDestination() = default;

    void registerForDraggedTypes(const QStringList& types);
    void unregisterDraggedTypes();
    QStringList registeredDraggedTypes() const { return m_draggedTypes; }

    virtual unsigned draggingEntered(const DraggingInfo& info);
    virtual unsigned draggingUpdated(const DraggingInfo& info);
    virtual void draggingExited(const DraggingInfo& info);
    virtual bool prepareForDragOperation(const DraggingInfo& info);
    virtual bool performDragOperation(const DraggingInfo& info);
    virtual void concludeDragOperation(const DraggingInfo& info);

protected:
    // The registered types changed (a widget takes drops only while it has some).
    virtual void draggedTypesDidChange() {}
    // Feeds a Qt drag event of widget through the phases; location maps the widget's point into the
    // destination's coordinates. Answers whether the event was a drag event.
    bool handleDragEvent(QWidget* widget, QEvent* event, const std::function<QPointF(const QPointF&)>& location);

private:
    QStringList m_draggedTypes;
    unsigned m_lastOperation = 0;
    bool m_inside = false;
    DraggingInfo m_lastInfo;
};

} // namespace platform
