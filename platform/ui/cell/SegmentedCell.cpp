/*
 * Lays out, draws and tracks a row of segments addressed by index from the left. rectForSegment
 * adds up the widths from contentWidth, and drawing, hit testing and sizing all go through it, so
 * they agree. A press sets the tracked segment, dragging changes only whether that segment looks
 * pressed, and a release over it selects according to the tracking mode. An enabled segment with a
 * menu leaves this path in trackMouse. The selection setters keep m_value equal to
 * selectedSegment().
 */
#include "platform/ui/cell/SegmentedCell.h"

#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/menu/Menu.h"

#include <QApplication>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionButton>

#include <cmath>

namespace platform {

SegmentedCell::SegmentedCell() { setFont(TextAttributes::systemFont(12)); }

// The copy constructor is protected, out of reach for std::make_unique, so the copy is built with
// new here. Its menu pointers refer to the same menus.
std::unique_ptr<Cell> SegmentedCell::copy() const { return std::unique_ptr<Cell>(new SegmentedCell(*this)); }

void SegmentedCell::setSegmentCount(int count) { m_segments.resize(std::max(0, count)); }

int SegmentedCell::selectedSegment() const
{
    // A momentary control has a selection only while it sends its action.
    if (m_trackingMode == TrackingMode::Momentary)
        return m_trackedSegment;
    // With several segments selected, as SelectAny allows, the lowest index is reported.
    for (int i = 0; i < segmentCount(); ++i)
        if (m_segments[i].selected)
            return i;
    return -1;
}

// The exclusive modes clear the old selection first, so an index out of range, such as -1,
// deselects everything. SelectAny adds to the selection: with 1 selected, passing 3 leaves both on
// and m_value at 1.
void SegmentedCell::setSelectedSegment(int segment)
{
    if (m_trackingMode != TrackingMode::SelectAny)
        for (Segment& each : m_segments)
            each.selected = false;
    if (valid(segment))
        m_segments[segment].selected = true;
    m_value = selectedSegment();
}

// The first match wins, and the selection stays as it is when there is none. Tags start at 0, so 0
// also finds segments that were never given a tag.
bool SegmentedCell::selectSegmentWithTag(int tag)
{
    for (int i = 0; i < segmentCount(); ++i)
        if (m_segments[i].tag == tag) {
            setSelectedSegment(i);
            return true;
        }
    return false;
}

// These accessors accept any index: out of range, a getter returns an empty, zero, false or null
// value and a setter does nothing. trackMouse relies on this when segmentAtPoint returns -1.
double SegmentedCell::widthForSegment(int segment) const { return valid(segment) ? m_segments[segment].width : 0.0; }
void SegmentedCell::setWidth(double width, int segment) { if (valid(segment)) m_segments[segment].width = std::max(0.0, width); }
QString SegmentedCell::labelForSegment(int segment) const { return valid(segment) ? m_segments[segment].label : QString(); }
void SegmentedCell::setLabel(const QString& label, int segment) { if (valid(segment)) m_segments[segment].label = label; }
Image SegmentedCell::imageForSegment(int segment) const { return valid(segment) ? m_segments[segment].image : Image(); }
void SegmentedCell::setImage(const Image& image, int segment) { if (valid(segment)) m_segments[segment].image = image; }
bool SegmentedCell::isEnabledForSegment(int segment) const { return valid(segment) && m_segments[segment].enabled; }
void SegmentedCell::setEnabled(bool enabled, int segment) { if (valid(segment)) m_segments[segment].enabled = enabled; }
bool SegmentedCell::isSelectedForSegment(int segment) const { return valid(segment) && m_segments[segment].selected; }
Menu* SegmentedCell::menuForSegment(int segment) const { return valid(segment) ? m_segments[segment].menu.data() : nullptr; }
void SegmentedCell::setMenu(Menu* menu, int segment) { if (valid(segment)) m_segments[segment].menu = menu; }
int SegmentedCell::tagForSegment(int segment) const { return valid(segment) ? m_segments[segment].tag : 0; }
void SegmentedCell::setTag(int tag, int segment) { if (valid(segment)) m_segments[segment].tag = tag; }
QString SegmentedCell::toolTipForSegment(int segment) const { return valid(segment) ? m_segments[segment].toolTip : QString(); }
void SegmentedCell::setToolTip(const QString& toolTip, int segment) { if (valid(segment)) m_segments[segment].toolTip = toolTip; }

void SegmentedCell::setSelected(bool selected, int segment)
{
    if (!valid(segment))
        return;
    // Switching on in an exclusive mode must switch the others off, so it goes through
    // setSelectedSegment. Switching off touches this segment alone and can leave none selected.
    if (selected && m_trackingMode != TrackingMode::SelectAny)
        setSelectedSegment(segment);
    else
        m_segments[segment].selected = selected;
    m_value = selectedSegment();
}

// An explicit width is returned as it is. Otherwise a label 23.4 wide beside an image 16 wide
// gives 24 + 16 + 4 + 12 = 56. The index is used unchecked, so it must be valid.
double SegmentedCell::contentWidth(int segment) const
{
    const Segment& each = m_segments[segment];
    if (each.width > 0)
        return each.width;
    TextAttributes attributes = textAttributes();
    double width = each.label.isEmpty() ? 0.0 : std::ceil(GraphicsContext::sizeOfString(each.label, attributes).width());
    if (!each.image.isNull())
        width += each.image.size().width() + (each.label.isEmpty() ? 0 : 4);
    return width + 12;
}

// Each position depends on the widths before it, hence the walk from the left. Three segments with
// a content width of 40 get 44, 41 and 44, so the last starts 85 points in. The result is not cut
// to the bounds.
QRectF SegmentedCell::rectForSegment(int segment, const QRectF& bounds) const
{
    if (!valid(segment))
        return QRectF();
    double x = bounds.x();
    for (int i = 0; i < segmentCount(); ++i) {
        const bool end = i == 0 || i == segmentCount() - 1;
        const double width = contentWidth(i) + (end ? 4 : 1);
        if (i == segment)
            return QRectF(x, bounds.y(), width, bounds.height());
        x += width;
    }
    return QRectF();
}

int SegmentedCell::segmentAtPoint(const QPointF& point, const QRectF& bounds) const
{
    if (!bounds.contains(point) || m_segments.empty())
        return -1;
    // QRectF::contains includes the edges, so a point on the border of two segments belongs to the
    // left one.
    for (int i = 0; i < segmentCount(); ++i)
        if (rectForSegment(i, bounds).contains(point))
            return i;
    return segmentCount() - 1;
}

QSizeF SegmentedCell::cellSizeForBounds(const QRectF&) const
{
    double width = 0;
    for (int i = 0; i < segmentCount(); ++i)
        width += rectForSegment(i, QRectF(0, 0, 0, 22)).width();
    return QSizeF(width, 22);
}

void SegmentedCell::drawWithFrame(const QRectF& cellFrame, View* controlView)
{
    // A segment wholly past the frame becomes an empty rectangle here, which drawSegment skips.
    for (int i = 0; i < segmentCount(); ++i)
        drawSegment(i, rectForSegment(i, cellFrame).intersected(cellFrame), controlView);
}

void SegmentedCell::drawSegment(int segment, const QRectF& frame, View* controlView)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context || frame.isEmpty())
        return;
    const Segment& each = m_segments[segment];
    const bool pressed = each.selected || segment == m_pressedSegment;
    context->drawFlipped(frame, [&](QPainter& painter, const QRectF& local) {
        QStyleOptionButton option;
        if (controlView)
            option.initFrom(controlView);
        option.rect = local.toRect();
        option.state = (isEnabled() && each.enabled ? QStyle::State_Enabled : QStyle::State_None) |
                       (pressed ? QStyle::State_Sunken | QStyle::State_On : QStyle::State_Raised);
        QApplication::style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, controlView);
    });
    TextAttributes attributes = textAttributes();
    attributes.alignment = TextAlignment::Center;
    if (!each.enabled)
        attributes.foregroundColor = Color::disabledControlTextColor();
    QRectF content = frame.adjusted(3, 0, -3, 0);
    if (!each.image.isNull()) {
        const QSizeF size = each.image.size().boundedTo(content.size());
        // Image and label are centred as one group: with 54 points of content, a 16 point image
        // and a 20 point label, the total is 40 and the group starts 7 points in.
        const double total = size.width() + (each.label.isEmpty() ? 0 : 4 + GraphicsContext::sizeOfString(each.label, attributes).width());
        const double x = content.x() + std::floor((content.width() - total) / 2);
        const Image shown = each.image.isTemplate() ? each.image.tinted(Color::calibratedWhite(0.25)) : each.image;
        context->drawImage(shown, QRectF(x, content.y() + std::floor((content.height() - size.height()) / 2), size.width(), size.height()),
                           QRectF(), CompositingOperation::SourceOver, each.enabled ? 1.0 : 0.5);
        // The label follows 4 points after the image and is left aligned, as centring it in the
        // remaining width could pull it away from the image.
        content.setLeft(x + size.width() + 4);
        attributes.alignment = TextAlignment::Left;
    }
    if (!each.label.isEmpty()) {
        const double height = GraphicsContext::sizeOfString(each.label, attributes).height();
        context->drawString(each.label, QRectF(content.x(), content.y() + std::floor((content.height() - height) / 2), content.width(), height),
                            attributes);
    }
}

bool SegmentedCell::trackMouse(const Event& event, const QRectF& cellFrame, View* controlView, bool untilMouseUp)
{
    const int segment = segmentAtPoint(locationInView(event, controlView), cellFrame);
    // A segment with a menu shows it under the segment instead of tracking.
    if (Menu* menu = menuForSegment(segment); menu && isEnabledForSegment(segment)) {
        m_pressedSegment = segment;
        if (controlView)
            controlView->update();
        const QRectF rect = rectForSegment(segment, cellFrame);
        // In a flipped view y grows downwards, so the segment's lower edge is bottom(); otherwise
        // it is y(). The menu goes 3 points beyond that edge.
        const bool flipped = !controlView || controlView->isFlipped();
        menu->popUpMenuPositioningItem(nullptr, QPointF(rect.x(), flipped ? rect.bottom() + 3 : rect.y() - 3), controlView);
        QObject::connect(menu->qMenu(), &QMenu::aboutToHide, menu, [this, controlView = QPointer<View>(controlView)]() {
            m_pressedSegment = -1;
            if (controlView)
                controlView->update();
        }, Qt::SingleShotConnection);
        return false;
    }
    return Cell::trackMouse(event, cellFrame, controlView, untilMouseUp);
}

bool SegmentedCell::startTrackingAt(const QPointF& startPoint, View* controlView)
{
    const int segment = controlView ? segmentAtPoint(startPoint, controlView->bounds()) : -1;
    // A disabled segment or a point outside leaves nothing tracked, so the release selects
    // nothing.
    m_trackedSegment = isEnabledForSegment(segment) ? segment : -1;
    m_pressedSegment = m_trackedSegment;
    if (controlView)
        controlView->update();
    return true;
}

bool SegmentedCell::continueTracking(const QPointF&, const QPointF& currentPoint, View* controlView)
{
    if (!controlView)
        return true;
    const int segment = segmentAtPoint(currentPoint, controlView->bounds());
    // Dragging off the segment lifts it and dragging back presses it again. A neighbour is not
    // pressed, because the tracked segment stays the one where the press began.
    m_pressedSegment = segment == m_trackedSegment ? segment : -1;
    controlView->update();
    return true;
}

void SegmentedCell::stopTracking(const QPointF&, const QPointF& stopPoint, View* controlView, bool mouseIsUp)
{
    const int segment = controlView ? segmentAtPoint(stopPoint, controlView->bounds()) : -1;
    // A release counts only over the segment where the press began. In Momentary mode the tracked
    // segment stays set afterwards, because selectedSegment reads it, until clearTrackedSegment or
    // the next press. A release elsewhere resets it to -1.
    if (mouseIsUp && segment >= 0 && segment == m_trackedSegment) {
        switch (m_trackingMode) {
        case TrackingMode::SelectOne: setSelectedSegment(segment); break;
        case TrackingMode::SelectAny: setSelected(!isSelectedForSegment(segment), segment); break;
        case TrackingMode::Momentary: m_value = segment; break;
        }
    } else if (mouseIsUp) {
        m_trackedSegment = -1;
    }
    m_pressedSegment = -1;
    if (controlView)
        controlView->update();
}

} // namespace platform
