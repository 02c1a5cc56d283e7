#pragma once

#include "platform/ui/view/View.h"

#include <functional>
#include <optional>

class CVShelfTabControl;

// What the tab control asks its delegate (the shelf controller); an answer of nullopt means the
// delegate does not answer, which gives no drag operation.
class CVShelfTabControlDelegate {
public:
    virtual ~CVShelfTabControlDelegate() = default;
    virtual std::optional<unsigned> shelfTabControlOperationForDraggingInfo(CVShelfTabControl* control,
                                                                            const platform::DraggingInfo& info)
    {
        return std::nullopt;
    }
};

// The shelf's vertical tab: a momentary button on black at alpha 0.8 whose title (system font 12,
// centred, truncated in the middle, white 0.9, white when pressed) runs along the tab strip. The view
// keeps the tab's unturned frame (tabFrame) and turns it -90 degrees at the left screen edge and +90 at
// the right one; the widget covers the turned area. A click performs its action (the window's tab
// toggle); a drag entering it is answered by the delegate, none while the tab is hidden.
class CVShelfTabControl : public platform::View {
    Q_OBJECT

public:
    explicit CVShelfTabControl(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    // Its title's drawing width (for the tab's length).
    double titleWidth() const;
    // The cell's width for bounds of this width: min(width, ceil(title width + 20)).
    double cellWidthForBounds(double width) const;

    // The unturned frame and the rotation the layout gave it.
    QRectF tabFrame() const { return m_tabFrame; }
    double rotation() const { return m_rotation; }
    void setTabGeometry(const QRectF& tabFrame, double rotation, const QRectF& turnedRect, int edge, qint64 tabPosition);

    void setAction(std::function<void()> action) { m_action = std::move(action); }
    void performClick();
    bool isHighlighted() const { return m_highlighted; }

    CVShelfTabControlDelegate* delegate() const { return m_delegate; }
    void setDelegate(CVShelfTabControlDelegate* delegate) { m_delegate = delegate; }

    unsigned draggingEntered(const platform::DraggingInfo& info) override;
    void mouseDown(const platform::Event& event) override;
    void mouseUp(const platform::Event& event) override;
    void drawRect(const QRectF& dirtyRect) override;

private:
    QString m_title;
    QRectF m_tabFrame;
    double m_rotation = 0;
    int m_edge = 2;
    qint64 m_tabPosition = 1;
    bool m_highlighted = false;
    std::function<void()> m_action;
    CVShelfTabControlDelegate* m_delegate = nullptr;
};
