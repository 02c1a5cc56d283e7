/*
 * Paints a scroll bar from images and works out where its knob lies. paintEvent() draws the slot,
 * its side lines and any arrows, then has knobRect() give the knob and knobPiecesForRect() split
 * it into caps and middle. With nothing to scroll, it stops before the knob.
 */
#include "shelf/CVHUDScroller.h"

#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "shelf/CVHUDImages.h"

#include <QPainter>
#include <QStyleOptionSlider>

#include <algorithm>

using namespace platform;

CVHUDScroller::CVHUDScroller(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

void CVHUDScroller::setShowsArrows(bool flag)
{
    m_showsArrows = flag;
    update();
}

QRectF CVHUDScroller::knobRect() const
{
    // With arrows shown, the style's own slider rectangle is the answer.
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    if (m_showsArrows)
        return QRectF(handle);
    // Without arrows the knob runs over the whole slot.
    const double length = orientation() == Qt::Vertical ? height() : width();
    const double range = double(maximum() - minimum());
    const double total = range + pageStep();
    // For a length of 200, a range of 300 and a page step of 100, the knob is 200 * 100 / 400 = 50
    // long, and value 150 puts it at 150 * 150 / 300 = 75. Travel is measured with the final knob
    // length, so a knob held at the minimum of 16 still ends flush with the slot at the maximum
    // value.
    const double knobLength = total > 0 ? std::max(16.0, length * pageStep() / total) : length;
    const double position = range > 0 ? (length - knobLength) * (value() - minimum()) / range : 0;
    return orientation() == Qt::Vertical ? QRectF(0, position, width(), knobLength) : QRectF(position, 0, knobLength, height());
}

CVHUDScroller::KnobPieces CVHUDScroller::knobPiecesForRect(const QRectF& knob, double topHeight, double bottomHeight, double width)
{
    // The pieces meet without gaps, 2 below the knob's top and 4 above its bottom. A knob 50 high
    // at y 0 with caps of 6 gives 2 to 8, 8 to 40 and 40 to 46. When the caps need all the room,
    // the middle shrinks to 0.
    KnobPieces pieces;
    const double x = knob.x() + 1;
    pieces.top = QRectF(x, knob.y() + 2, width, topHeight);
    pieces.middle = QRectF(x, knob.y() + topHeight + 2, width, std::max(0.0, knob.height() - topHeight - bottomHeight - 6));
    pieces.bottom = QRectF(x, knob.y() + knob.height() - bottomHeight - 4, width, bottomHeight);
    return pieces;
}

void CVHUDScroller::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The scroller draws top-down, as its artwork is laid out.
    GraphicsContext context(&painter, true);
    GraphicsContext::Scope scope(&context);
    const QRectF slot(0, 0, width(), height());
    context.drawImage(CVHUDImages::imageNamed(QStringLiteral("HUDScrollerBackground")), slot, QRectF(), CompositingOperation::Copy, 1.0);
    context.fillRect(QRectF(0, 0, 1, height()), Color::calibratedRGB(38.0 / 255, 42.0 / 255, 46.0 / 255));
    context.fillRect(QRectF(width() - 1, 0, 1, height()), Color::calibratedRGB(17.0 / 255, 19.0 / 255, 24.0 / 255));
    if (m_showsArrows) {
        const Image top = CVHUDImages::imageNamed(QStringLiteral("HUDScrollerTop"));
        const Image bottom = CVHUDImages::imageNamed(QStringLiteral("HUDScrollerBottom"));
        context.drawImage(top, QRectF(QPointF(0, 0), top.size()), QRectF(), CompositingOperation::Copy, 1.0);
        context.drawImage(bottom, QRectF(QPointF(0, height() - bottom.size().height()), bottom.size()), QRectF(),
                          CompositingOperation::Copy, 1.0);
    }
    if (maximum() <= minimum())
        return;
    const Image top = CVHUDImages::imageNamed(QStringLiteral("HUDScrollerKnobTop"));
    const Image middle = CVHUDImages::imageNamed(QStringLiteral("HUDScrollerKnobMiddle"));
    const Image bottom = CVHUDImages::imageNamed(QStringLiteral("HUDScrollerKnobBottom"));
    // The top cap's width is used for all three pieces.
    const KnobPieces pieces = knobPiecesForRect(knobRect(), top.size().height(), bottom.size().height(), top.size().width());
    context.drawImage(top, pieces.top);
    context.drawImage(middle, pieces.middle);
    context.drawImage(bottom, pieces.bottom);
}
