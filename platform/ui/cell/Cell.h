#pragma once

#include "platform/ui/drawing/Image.h"
#include "platform/ui/drawing/TextAttributes.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/view/Event.h"
#include "platform/ui/view/View.h"

#include <QFont>
#include <QPointer>
#include <QRectF>
#include <QVariant>

#include <memory>
#include <utility>

namespace platform {

class Formatter;

class FieldEditor;

// What a control draws and tracks with: a value, a look and, for action cells, a target and action. A
// cell draws into a frame of its control view, answers hit tests, and tracks the mouse in a loop of its
// own until the mouse goes up (or leaves the frame, unless tracking until mouse-up). Tables copy cells to
// draw and edit them; copy() makes an independent cell of the same class.
class Cell {
public:
    enum State { OffState = 0, OnState = 1, MixedState = -1 };
    enum HitResult : unsigned { CellHitNone = 0, CellHitContentArea = 1, CellHitEditableTextArea = 2, CellHitTrackableArea = 4 };
    enum class BackgroundStyle { Light = 0, Dark = 1, Raised = 2, Lowered = 3 };
    enum class ControlSize { Regular = 0, Small = 1, Mini = 2 };
    enum class FocusRingType { Default = 0, None = 1, Exterior = 2 };
    // Which mouse events make a continuous cell send its action.
    enum SendActionMask : unsigned { LeftMouseUpMask = 1u << 2, LeftMouseDownMask = 1u << 1, LeftMouseDraggedMask = 1u << 6, PeriodicMask = 1u << 16 };

    Cell();
    explicit Cell(const QString& text);
    explicit Cell(const Image& image);
    virtual ~Cell();
    virtual std::unique_ptr<Cell> copy() const;

    QVariant objectValue() const { return m_value; }
    virtual void setObjectValue(const QVariant& value);
    // The shown text: through the formatter when the cell has one.
    QString stringValue() const;
    Formatter* formatter() const { return m_formatter.get(); }
    void setFormatter(std::shared_ptr<Formatter> formatter) { m_formatter = std::move(formatter); }
    void setStringValue(const QString& string) { setObjectValue(string); }
    int intValue() const { return m_value.toInt(); }
    qint64 integerValue() const { return m_value.toLongLong(); }
    double doubleValue() const { return m_value.toDouble(); }
    void setIntValue(int value) { setObjectValue(value); }
    void setIntegerValue(qint64 value) { setObjectValue(value); }
    void setDoubleValue(double value) { setObjectValue(value); }
    QString title() const { return stringValue(); }
    virtual void setTitle(const QString& title) { setStringValue(title); }

    Image image() const { return m_image; }
    virtual void setImage(const Image& image) { m_image = image; }
    QFont font() const { return m_font; }
    void setFont(const QFont& font) { m_font = font; }
    TextAlignment alignment() const { return m_alignment; }
    void setAlignment(TextAlignment alignment) { m_alignment = alignment; }
    LineBreakMode lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(LineBreakMode mode) { m_lineBreakMode = mode; }
    bool wraps() const { return m_lineBreakMode == LineBreakMode::WordWrapping || m_lineBreakMode == LineBreakMode::CharWrapping; }
    void setWraps(bool wraps) { m_lineBreakMode = wraps ? LineBreakMode::WordWrapping : LineBreakMode::Clipping; }
    bool isScrollable() const { return m_scrollable; }
    void setScrollable(bool flag) { m_scrollable = flag; }

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }
    bool isSelectable() const { return m_selectable || m_editable; }
    void setSelectable(bool selectable) { m_selectable = selectable; }
    bool isBordered() const { return m_bordered; }
    virtual void setBordered(bool bordered) { m_bordered = bordered; }
    bool isBezeled() const { return m_bezeled; }
    void setBezeled(bool bezeled) { m_bezeled = bezeled; }
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted) { m_highlighted = highlighted; }
    int state() const { return m_state; }
    virtual void setState(int state);
    bool allowsMixedState() const { return m_allowsMixedState; }
    void setAllowsMixedState(bool flag) { m_allowsMixedState = flag; }
    int nextState() const;
    void setNextState() { setState(nextState()); }
    bool isContinuous() const { return m_continuous; }
    void setContinuous(bool flag) { m_continuous = flag; }
    unsigned sendActionOnMask() const { return m_sendActionOn; }
    void setSendActionOn(unsigned mask) { m_sendActionOn = mask; }

    ControlSize controlSize() const { return m_controlSize; }
    void setControlSize(ControlSize size) { m_controlSize = size; }
    virtual BackgroundStyle backgroundStyle() const { return m_backgroundStyle; }
    virtual void setBackgroundStyle(BackgroundStyle style) { m_backgroundStyle = style; }
    FocusRingType focusRingType() const { return m_focusRingType; }
    void setFocusRingType(FocusRingType type) { m_focusRingType = type; }
    QVariant representedObject() const { return m_representedObject; }
    void setRepresentedObject(const QVariant& object) { m_representedObject = object; }
    Menu* menu() const { return m_menu; }
    virtual void setMenu(Menu* menu) { m_menu = menu; }

    // Action cells: a target (none: the responder chain), an action selector name and a tag.
    QObject* target() const { return m_target; }
    void setTarget(QObject* target) { m_target = target; }
    QString action() const { return m_action; }
    void setAction(const QString& action) { m_action = action; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    View* controlView() const { return m_controlView; }
    void setControlView(View* view) { m_controlView = view; }

    // Geometry.
    virtual QSizeF cellSize() const;
    virtual QSizeF cellSizeForBounds(const QRectF& bounds) const;
    virtual QRectF drawingRectForBounds(const QRectF& bounds) const;
    virtual QRectF titleRectForBounds(const QRectF& bounds) const;
    virtual QRectF imageRectForBounds(const QRectF& bounds) const;
    virtual QRectF expansionFrameWithFrame(const QRectF& cellFrame, View* view) const;

    // Drawing, in the current graphics context.
    virtual void drawWithFrame(const QRectF& cellFrame, View* controlView);
    virtual void drawInteriorWithFrame(const QRectF& cellFrame, View* controlView);
    virtual void highlight(bool flag, const QRectF& cellFrame, View* controlView);
    // The attributes the cell's text is drawn with (font, colour by state and background, line breaks).
    virtual TextAttributes textAttributes() const;

    // Mouse.
    virtual unsigned hitTestForEvent(const Event& event, const QRectF& cellFrame, View* controlView);
    // Runs the tracking loop: startTracking, continueTracking for each drag, stopTracking; answers true
    // when the mouse went up inside the frame (or anywhere, when tracking until mouse-up).
    virtual bool trackMouse(const Event& event, const QRectF& cellFrame, View* controlView, bool untilMouseUp);
    virtual bool startTrackingAt(const QPointF& startPoint, View* controlView);
    virtual bool continueTracking(const QPointF& lastPoint, const QPointF& currentPoint, View* controlView);
    virtual void stopTracking(const QPointF& lastPoint, const QPointF& stopPoint, View* controlView, bool mouseIsUp);
    virtual bool prefersTrackingUntilMouseUp() const { return false; }
    // Whether the last tracking loop ended because the mouse went up (not because it left the frame).
    bool lastTrackingEndedWithMouseUp() const { return m_trackingEndedWithMouseUp; }
    // The mouse location of the event in the control view.
    static QPointF locationInView(const Event& event, View* view);

    // Editing with a field editor placed over the cell's text.
    virtual void editWithFrame(const QRectF& rect, View* controlView, FieldEditor* editor, QObject* delegate,
                               const Event& event);
    virtual void selectWithFrame(const QRectF& rect, View* controlView, FieldEditor* editor, QObject* delegate,
                                 int selectionStart, int selectionLength);
    virtual void endEditing(FieldEditor* editor);
    // The part of text (start, length) selected when editing starts over the cell in a table's row; all
    // of it unless a cell knows better (a file name without its extension, say).
    virtual std::pair<int, int> selectionForEditingText(const QString& text, const QRectF& cellFrame, View* controlView) const;

protected:
    Cell(const Cell& other);
    Cell& operator=(const Cell& other);

    // Sends the cell's action from its control view (a Control) through the application.
    bool sendActionFromControlView();

    QVariant m_value;
    std::shared_ptr<Formatter> m_formatter;

private:
    Image m_image;
    QFont m_font;
    TextAlignment m_alignment = TextAlignment::Natural;
    LineBreakMode m_lineBreakMode = LineBreakMode::TruncatingTail;
    bool m_scrollable = false;
    bool m_enabled = true;
    bool m_editable = false;
    bool m_selectable = false;
    bool m_bordered = false;
    bool m_bezeled = false;
    bool m_highlighted = false;
    int m_state = OffState;
    bool m_allowsMixedState = false;
    bool m_continuous = false;
    unsigned m_sendActionOn = LeftMouseUpMask;
    ControlSize m_controlSize = ControlSize::Regular;
    BackgroundStyle m_backgroundStyle = BackgroundStyle::Light;
    FocusRingType m_focusRingType = FocusRingType::Default;
    QVariant m_representedObject;
    QPointer<Menu> m_menu;
    QPointer<QObject> m_target;
    QString m_action;
    int m_tag = 0;
    QPointer<View> m_controlView;
    bool m_trackingEndedWithMouseUp = false;
};

} // namespace platform
