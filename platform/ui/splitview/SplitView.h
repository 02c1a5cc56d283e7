#pragma once

#include "platform/core/Object.h"

#include <QList>
#include <QRectF>
#include <QWidget>

namespace platform {

class SplitViewDelegate;
class UserDefaults;

// Subviews side by side (vertical dividers, the default) or stacked, with dividers the user drags or
// double-clicks. Each subview may have a minimum and maximum size along the split; a subview the
// delegate lets collapse shrinks to nothing when dragged below half its minimum or double-clicked.
// Coordinates are the widget's (origin top left). With an autosave name the subview frames are kept in
// the user defaults under "NSSplitView Subview Frames NAME" (one "x, y, width, height, hidden,
// collapsed" string per subview) and restored when the name is set.
class SplitView : public QWidget, public Object {
    Q_OBJECT

public:
    static inline const QString WillResizeSubviewsNotification = QStringLiteral("NSSplitViewWillResizeSubviewsNotification");
    static inline const QString DidResizeSubviewsNotification = QStringLiteral("NSSplitViewDidResizeSubviewsNotification");
    static inline const QString DividerIndexKey = QStringLiteral("NSSplitViewDividerIndex");
    static inline const QString AutosaveKeyFormat = QStringLiteral("NSSplitView Subview Frames %@");

    explicit SplitView(QWidget* parent = nullptr);
    ~SplitView() override;

    bool isVertical() const { return m_vertical; }
    void setVertical(bool vertical);
    double dividerThickness() const { return m_dividerThickness; }
    void setDividerThickness(double thickness);

    void addSubview(QWidget* subview);
    void removeSubview(QWidget* subview);
    QList<QWidget*> subviews() const { return m_subviews; }
    qsizetype indexOfSubview(QWidget* subview) const { return m_subviews.indexOf(subview); }

    void setMinimumSizeOfSubview(QWidget* subview, double size);
    void setMaximumSizeOfSubview(QWidget* subview, double size);

    SplitViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(SplitViewDelegate* delegate) { m_delegate = delegate; }

    // The frame of a subview (its last frame while collapsed has zero width or height).
    QRectF frameOfSubview(qsizetype index) const;
    QRectF rectOfDividerAtIndex(int dividerIndex) const;
    double minPossiblePositionOfDividerAtIndex(int dividerIndex) const;
    double maxPossiblePositionOfDividerAtIndex(int dividerIndex) const;
    // Moves a divider's leading edge to position, within the subviews' limits and the delegate's
    // constraints, collapsing a subview that the delegate lets collapse when it is pushed below half its
    // minimum.
    void setPosition(double position, int dividerIndex);

    bool isSubviewCollapsed(QWidget* subview) const;
    void setSubviewCollapsed(QWidget* subview, bool collapsed);

    // Fits the subviews to the split view's size, in proportion to their sizes now.
    void adjustSubviews();

    QString autosaveName() const { return m_autosaveName; }
    // Setting a name restores the frames saved under it, when there are any.
    void setAutosaveName(const QString& name);
    // The defaults the frames are kept in; the standard defaults unless set.
    void setUserDefaults(UserDefaults* defaults) { m_defaults = defaults; }
    static QString autosaveKeyForName(const QString& name);

    // The divider's look; draws a line in a thin divider and a dimple in a thick one.
    virtual void drawDividerInRect(QPainter& painter, const QRectF& rect);

    // Saves the frames now (each change saves by itself).
    void saveFrames();
    bool restoreFrames();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    const KeyValueAccessors* accessors() const override;

private:
    double length() const;
    double available() const;
    double originOf(qsizetype index) const;
    double sizeOf(qsizetype index) const;
    int dividerAt(const QPointF& point) const;
    void layoutSubviews();
    void announce(bool did, int dividerIndex);
    void changed(int dividerIndex);
    UserDefaults& defaults() const;

    QList<QWidget*> m_subviews;
    QList<double> m_sizes;
    QList<bool> m_collapsed;
    QList<double> m_minimum;
    QList<double> m_maximum;
    bool m_vertical = true;
    double m_dividerThickness = 9.0;
    SplitViewDelegate* m_delegate = nullptr;
    QString m_autosaveName;
    UserDefaults* m_defaults = nullptr;
    int m_draggedDivider = -1;
    double m_dragOffset = 0;
    bool m_restoring = false;
};

} // namespace platform
