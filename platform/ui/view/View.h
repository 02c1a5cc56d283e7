#pragma once

#include "platform/core/Object.h"
#include "platform/ui/pasteboard/DraggingDestination.h"
#include "platform/ui/view/Event.h"

#include <QCursor>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <vector>

namespace platform {

class Animator;
class AnimationDelegate;
class Image;
class Menu;
class Pasteboard;
class ScrollView;
class TrackingArea;
class Window;

// A view on a QWidget with the platform's geometry: frame (in the superview's coordinates) and bounds in
// points, y growing upwards unless the view is flipped. Frames are kept exactly; the widget's geometry is
// their rounding. A view draws in drawRect with a GraphicsContext current; display() draws at once,
// setNeedsDisplay later. Subviews enter and leave the tree through addSubview and removeFromSuperview, which
// run the will/did move hooks. A parent widget that is not a View counts as a flipped superview.
//
// Views are QWidgets with exact point frames, flipped or unflipped, with an alpha and a z position (siblings
// stack by it). Any view or window is a DraggingDestination (registered types; entered, updated, exited,
// prepare, perform, conclude) and a view starts drags with dragImage (a refused image slides back); every
// drag, tables' included, runs through DragSession, whose runner tests replace with a ScriptedDragRunner that
// moves the drag over a window through Qt's drag events. setBoundsSize / scaleUnitSquareToSize scale a view's
// drawing and conversions (zoom; subviews are placed scaled but draw at their own scale). Items that
// disappear puff away with DisappearingItemEffect.
class View : public QWidget, public Object, public DraggingDestination {
    Q_OBJECT

public:
    enum AutoresizingMask : unsigned {
        NotSizable = 0,
        MinXMargin = 1,
        WidthSizable = 2,
        MaxXMargin = 4,
        MinYMargin = 8,
        HeightSizable = 16,
        MaxYMargin = 32,
    };
    enum class Ordering { Below = -1, Above = 1 };

    static inline const QString FrameDidChangeNotification = QStringLiteral("ViewFrameDidChangeNotification");
    static inline const QString BoundsDidChangeNotification = QStringLiteral("ViewBoundsDidChangeNotification");

    explicit View(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~View() override;

    virtual bool isFlipped() const { return false; }
    virtual bool isOpaque() const { return false; }

    QRectF frame() const { return m_frame; }
    void setFrame(const QRectF& frame);
    void setFrameOrigin(const QPointF& origin);
    void setFrameSize(const QSizeF& size);
    QRectF bounds() const;
    void setBoundsOrigin(const QPointF& origin);
    // A bounds size other than the frame's scales what the view draws and its subviews (zoom): a bounds
    // half the frame's size shows everything twice as large. The scale stays when the frame resizes.
    void setBoundsSize(const QSizeF& size);
    void scaleUnitSquareToSize(const QSizeF& factor);
    QSizeF boundsScale() const { return m_scale; }
    // The part of the bounds not clipped by an ancestor.
    QRectF visibleRect() const;

    View* superview() const;
    QList<View*> subviews() const;
    void addSubview(View* view);
    void addSubview(View* view, Ordering ordering, View* relativeTo);
    void removeFromSuperview();
    void replaceSubview(View* oldView, View* newView);
    bool isDescendantOf(const View* view) const;
    // The window the view is in, or null (also when its top widget is not a platform window).
    Window* window() const;

    // Opacity from 0 (transparent) to 1, the view's subviews included.
    double alphaValue() const { return m_alphaValue; }
    void setAlphaValue(double alpha);
    // Overlapping siblings stack by z position, higher in front; equal ones keep the order they were added in.
    double zPosition() const { return m_zPosition; }
    void setZPosition(double z);

    // Frame and alpha changes through the animator animate (see Animator); a direct change stops the
    // running animation of what it changes. The delegate is not owned.
    Animator animator();
    AnimationDelegate* animationDelegate() const { return m_animationDelegate; }
    void setAnimationDelegate(AnimationDelegate* delegate) { m_animationDelegate = delegate; }
    // Marks the changes an animation makes, which must not stop it.
    class AnimationStep {
    public:
        explicit AnimationStep(View* view);
        ~AnimationStep();
        AnimationStep(const AnimationStep&) = delete;
        AnimationStep& operator=(const AnimationStep&) = delete;

    private:
        View* m_view;
        bool m_was;
    };

    // Explicitly hidden, whatever the ancestors are.
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    bool isHiddenOrHasHiddenAncestor() const;
    void setVisible(bool visible) override;

    virtual void drawRect(const QRectF& dirtyRect);
    void setNeedsDisplay(bool needsDisplay = true);
    void setNeedsDisplayInRect(const QRectF& rect);
    // Draws the view and its subviews now.
    void display();
    // The view's pixels (one per point), as drawn now.
    Image cacheDisplayInRect(const QRectF& rect);

    unsigned autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(unsigned mask) { m_autoresizingMask = mask; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool flag) { m_autoresizesSubviews = flag; }
    virtual void resizeSubviewsWithOldSize(const QSizeF& oldSize);
    virtual void resizeWithOldSuperviewSize(const QSizeF& oldSize);

    bool postsFrameChangedNotifications() const { return m_postsFrameChanged; }
    void setPostsFrameChangedNotifications(bool flag) { m_postsFrameChanged = flag; }
    bool postsBoundsChangedNotifications() const { return m_postsBoundsChanged; }
    void setPostsBoundsChangedNotifications(bool flag) { m_postsBoundsChanged = flag; }

    // The deepest visible descendant (or this view) under a point in the superview's coordinates.
    virtual View* hitTest(const QPointF& pointInSuperview);
    bool mouseInRect(const QPointF& point, const QRectF& rect) const;

    // Conversions; a null view means window coordinates (origin at the window's bottom left, y up).
    QPointF convertPointFromView(const QPointF& point, const View* view) const;
    QPointF convertPointToView(const QPointF& point, const View* view) const;
    QRectF convertRectFromView(const QRectF& rect, const View* view) const;
    QRectF convertRectToView(const QRectF& rect, const View* view) const;
    // Between this view's points and its widget's pixels.
    QPointF toWidget(const QPointF& point) const;
    QPointF fromWidget(const QPointF& point) const;
    QRectF toWidget(const QRectF& rect) const;
    QRectF fromWidget(const QRectF& rect) const;

    // The scroll view whose document this view is or lies in, or null; scrolling asks it to move.
    ScrollView* enclosingScrollView() const;
    void scrollPoint(const QPointF& point);
    bool scrollRectToVisible(const QRectF& rect);

    // Dragging from the view: the pasteboard's contents (the drag pasteboard, declared and written) with
    // image, its bottom left at imageLocation in the view's coordinates. Answers the operation the
    // destination performed; a refused drag's image slides back to where it started when slideBack.
    unsigned dragImage(const QImage& image, const QPointF& imageLocation, Pasteboard& pasteboard, bool slideBack);
    // The operations offered to destinations inside the program and outside it (the window's by default).
    virtual unsigned draggingSourceOperationMaskForLocal(bool local) const;
    // A drag of the view ended, image's top left at endPoint (screen): by default a refused one slides back.
    virtual void draggedImageEndedAt(const QImage& image, const QPoint& endPoint, const QPoint& startPoint,
                                     unsigned operation, bool slideBack);

    // Printing: a view that knows its pages answers their range (from 1) and each page's rect in its
    // coordinates; otherwise its bounds are cut into page-sized pieces (PrintOperation).
    virtual bool knowsPageRange(int& first, int& last) const { (void)first, (void)last; return false; }
    virtual QRectF rectForPage(int page) const { (void)page; return bounds(); }

    // Tracking areas belong to the view; updateTrackingAreas runs when its geometry or window changes.
    TrackingArea* addTrackingArea(std::unique_ptr<TrackingArea> area);
    void removeTrackingArea(TrackingArea* area);
    QList<TrackingArea*> trackingAreas() const;
    virtual void updateTrackingAreas();

    // Cursor rects, set up by resetCursorRects whenever they were discarded.
    void addCursorRect(const QRectF& rect, const QCursor& cursor);
    virtual void resetCursorRects();
    void discardCursorRects();

    virtual void viewWillMoveToWindow(Window* newWindow);
    virtual void viewDidMoveToWindow();
    virtual void viewWillMoveToSuperview(View* newSuperview);
    virtual void viewDidMoveToSuperview();
    virtual void didAddSubview(View* subview);
    virtual void willRemoveSubview(View* subview);
    // Runs after a layout function has built the view and connected its outlets.
    virtual void awakeFromNib();

    virtual int tag() const { return -1; }
    View* viewWithTag(int tag);

    // Responder: the default handlers pass the event on to the superview.
    virtual void mouseDown(const Event& event);
    virtual void mouseDragged(const Event& event);
    virtual void mouseUp(const Event& event);
    virtual void rightMouseDown(const Event& event);
    virtual void rightMouseUp(const Event& event);
    virtual void mouseMoved(const Event& event);
    virtual void mouseEntered(const Event& event);
    virtual void mouseExited(const Event& event);
    virtual void cursorUpdate(const Event& event);
    virtual void keyDown(const Event& event);
    virtual void keyUp(const Event& event);
    virtual void scrollWheel(const Event& event);
    // Pinch and swipe gestures (Event::Magnify, Event::Swipe).
    virtual void magnifyWithEvent(const Event& event);
    virtual void swipeWithEvent(const Event& event);
    virtual bool acceptsFirstResponder() const;
    virtual bool becomeFirstResponder() { return true; }
    virtual bool resignFirstResponder() { return true; }
    virtual bool inLiveResize() const { return false; }

    Menu* menu() const;
    virtual void setMenu(Menu* menu);
    virtual Menu* menuForEvent(const Event& event);

protected:
    const KeyValueAccessors* accessors() const override;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void draggedTypesDidChange() override;

    // A default handler sets this so the Qt event is passed on to the parent widget.
    void passEventOn() { m_eventPassedOn = true; }

private:
    friend class Window;
    QRect expectedGeometry() const;
    void applyGeometry();
    void syncFrameFromGeometry();
    void frameDidChange(const QSizeF& oldSize, bool moved);
    bool superviewIsFlipped() const;
    void stopAnimations(std::initializer_list<const char*> keys);
    void restackSubviews();
    QPointF fromSuperview(const QPointF& point) const;
    void sendWillMoveToWindow(Window* window);
    void sendDidMoveToWindow();
    void updateTracking(const QPointF& widgetPoint, bool inside, const Event& event);
    bool dispatch(const Event& event, void (View::*handler)(const Event&));

    QRectF m_frame;
    QPointF m_boundsOrigin;
    QSizeF m_scale { 1.0, 1.0 };
    unsigned m_autoresizingMask = NotSizable;
    bool m_autoresizesSubviews = true;
    bool m_postsFrameChanged = true;
    bool m_postsBoundsChanged = true;
    bool m_hidden = false;
    bool m_applyingGeometry = false;
    bool m_eventPassedOn = false;
    bool m_cursorRectsValid = false;
    bool m_isFirstResponder = false;
    bool m_inAnimationStep = false;
    double m_alphaValue = 1.0;
    double m_zPosition = 0.0;
    AnimationDelegate* m_animationDelegate = nullptr;
    QPointer<Menu> m_menu;
    std::vector<std::unique_ptr<TrackingArea>> m_trackingAreas;
    std::vector<std::pair<QRectF, QCursor>> m_cursorRects;
};

} // namespace platform
