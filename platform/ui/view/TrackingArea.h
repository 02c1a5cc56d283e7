#pragma once

#include <QPointer>
#include <QRectF>
#include <QVariantMap>

namespace platform {

class View;

// A rectangle of a view whose entering, leaving and mouse moves are reported to an owner view. With
// InVisibleRect the area follows the view's visible rectangle and its own rect is ignored.
class TrackingArea {
public:
    enum Option : unsigned {
        MouseEnteredAndExited = 0x01,
        MouseMoved = 0x02,
        CursorUpdate = 0x04,
        ActiveWhenFirstResponder = 0x10,
        ActiveInKeyWindow = 0x20,
        ActiveInActiveApp = 0x40,
        ActiveAlways = 0x80,
        AssumeInside = 0x100,
        InVisibleRect = 0x200,
        EnabledDuringMouseDrag = 0x400,
    };

    TrackingArea(const QRectF& rect, unsigned options, View* owner, const QVariantMap& userInfo = {});

    QRectF rect() const { return m_rect; }
    void setRect(const QRectF& rect) { m_rect = rect; }
    unsigned options() const { return m_options; }
    View* owner() const;
    QVariantMap userInfo() const { return m_userInfo; }

    // Whether the mouse was inside at the last report.
    bool isInside() const { return m_inside; }
    void setInside(bool inside) { m_inside = inside; }

private:
    QRectF m_rect;
    unsigned m_options;
    QPointer<View> m_owner;
    QVariantMap m_userInfo;
    bool m_inside;
};

} // namespace platform
