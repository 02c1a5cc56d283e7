/*
 * Shows part of a document view through a clip view and keeps two scroll bars in step with it.
 * Control runs in a loop: a scroller's valueChanged or the wheel asks the clip view to scroll, and
 * reflectScrolledClipView writes the clip view's place back into the scrollers. The m_reflecting
 * flag cuts that loop, so values written by the view itself are not taken for the user's. Whatever
 * alters the frame, the document view or the scroller options goes through tile, which lays out
 * the parts and ends by reflecting.
 */
#include "platform/ui/view/ScrollView.h"

#include "platform/core/Accessors.h"
#include "platform/ui/view/ClipView.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace platform {

ScrollView::ScrollView(const QRectF& frame, QWidget* parent)
    : View(frame, parent)
    , m_clipView(new ClipView(QRectF(QPointF(), frame.size())))
    , m_vertical(new QScrollBar(Qt::Vertical, this))
    , m_horizontal(new QScrollBar(Qt::Horizontal, this))
{
    // The clip view is a subview with a frame in view coordinates, while the scrollers are plain
    // child widgets that tile places in widget coordinates.
    addSubview(m_clipView);
    m_vertical->hide();
    m_horizontal->hide();
    connect(m_vertical, &QScrollBar::valueChanged, this, [this] { scrollerMoved(); });
    connect(m_horizontal, &QScrollBar::valueChanged, this, [this] { scrollerMoved(); });
    tile();
}

ScrollView::~ScrollView() = default;

void ScrollView::setVerticalScroller(QScrollBar* scroller) { replaceScroller(m_vertical, scroller); }

void ScrollView::setHorizontalScroller(QScrollBar* scroller) { replaceScroller(m_horizontal, scroller); }

// The slot is a reference to m_vertical or m_horizontal, so assigning it changes the member
// itself. Null and the scroller already in place are ignored; the second check also keeps a
// scroller from being deleted as its own replacement.
void ScrollView::replaceScroller(QScrollBar*& slot, QScrollBar* scroller)
{
    if (!scroller || scroller == slot)
        return;
    QScrollBar* old = slot;
    scroller->setParent(this);
    // Stays hidden until tile decides whether this scroller shows.
    scroller->hide();
    slot = scroller;
    connect(scroller, &QScrollBar::valueChanged, this, [this] { scrollerMoved(); });
    // Deleted only after the slot points to the new scroller, so the member never names a
    // destroyed one. Its connection to scrollerMoved goes with it.
    delete old;
    tile();
}

// Bindable, as a text view's background colour is bound to its scroll view's.
const KeyValueAccessors* ScrollView::accessors() const
{
    static const Accessors<ScrollView> table = Accessors<ScrollView>(View::accessors())
                                                   .property("backgroundColor", &ScrollView::backgroundColor, &ScrollView::setBackgroundColor)
                                                   .property("drawsBackground", &ScrollView::drawsBackground, &ScrollView::setDrawsBackground);
    return &table;
}

View* ScrollView::documentView() const { return m_clipView->documentView(); }

void ScrollView::setDocumentView(View* view)
{
    m_clipView->setDocumentView(view);
    tile();
}

QRectF ScrollView::documentVisibleRect() const { return m_clipView->documentVisibleRect(); }

void ScrollView::setHasVerticalScroller(bool flag)
{
    m_hasVertical = flag;
    tile();
}

void ScrollView::setHasHorizontalScroller(bool flag)
{
    m_hasHorizontal = flag;
    tile();
}

void ScrollView::setAutohidesScrollers(bool flag)
{
    m_autohides = flag;
    tile();
}

bool ScrollView::drawsBackground() const { return m_clipView->drawsBackground(); }
void ScrollView::setDrawsBackground(bool flag) { m_clipView->setDrawsBackground(flag); }
QColor ScrollView::backgroundColor() const { return m_clipView->backgroundColor(); }
void ScrollView::setBackgroundColor(const QColor& colour) { m_clipView->setBackgroundColor(colour); }

// With autohiding, the room is measured as if the other scroller took its strip whenever it is
// enabled, shown or not. This keeps showsVertical and showsHorizontal from depending on each
// other. In a frame 100 high with both enabled, a document 90 high gets a vertical scroller, since
// 90 is more than 85.
bool ScrollView::showsVertical() const
{
    if (!m_hasVertical)
        return false;
    if (!m_autohides || !documentView())
        return true;
    const double height = frame().height() - (m_hasHorizontal ? ScrollerWidth : 0);
    return documentView()->frame().height() > height;
}

bool ScrollView::showsHorizontal() const
{
    if (!m_hasHorizontal)
        return false;
    if (!m_autohides || !documentView())
        return true;
    const double width = frame().width() - (m_hasVertical ? ScrollerWidth : 0);
    return documentView()->frame().width() > width;
}

QSizeF ScrollView::contentSize() const
{
    // Clamped at zero, as a frame narrower or lower than a scroller would otherwise give the clip
    // view a negative size.
    return QSizeF(std::max(0.0, frame().width() - (showsVertical() ? ScrollerWidth : 0)),
                  std::max(0.0, frame().height() - (showsHorizontal() ? ScrollerWidth : 0)));
}

// For a 200 by 100 frame with both scrollers shown, the clip view gets (0, 15, 185, 85) in view
// coordinates. In widget coordinates, where y grows downwards, the vertical scroller gets (185, 0,
// 15, 85) and the horizontal one (0, 85, 185, 15), which leaves the bottom right corner free.
void ScrollView::tile()
{
    const bool vertical = showsVertical();
    const bool horizontal = showsHorizontal();
    const QSizeF content = contentSize();
    // The clip view fills the top left; in these unflipped coordinates the horizontal scroller is below it.
    m_clipView->setFrame(QRectF(0, horizontal ? ScrollerWidth : 0, content.width(), content.height()));
    const int w = int(std::lround(frame().width()));
    const int h = int(std::lround(frame().height()));
    const int bar = int(ScrollerWidth);
    m_vertical->setGeometry(w - bar, 0, bar, h - (horizontal ? bar : 0));
    m_horizontal->setGeometry(0, h - bar, w - (vertical ? bar : 0), bar);
    m_vertical->setVisible(vertical);
    m_horizontal->setVisible(horizontal);
    m_vertical->raise();
    m_horizontal->raise();
    // The scroller ranges depend on the clip view's size, so they are worked out after it has its
    // new frame.
    reflectScrolledClipView(m_clipView);
}

void ScrollView::reflectScrolledClipView(ClipView* clipView)
{
    // Another view's clip view is ignored, and so is a call made while the scrollers are being
    // written.
    if (clipView != m_clipView || m_reflecting)
        return;
    // setRange and setValue can emit valueChanged. Without the flag, scrollerMoved would scroll
    // the clip view to a mix of old and new values halfway through.
    m_reflecting = true;
    const QRectF document = m_clipView->documentRect();
    const QRectF shown = m_clipView->bounds();
    // The range is the hidden length: a document 500 high in a clip view 100 high gives 0 to 400.
    // A document smaller than the clip view gives 0.
    const int verticalRange = int(std::lround(std::max(0.0, document.height() - shown.height())));
    const int horizontalRange = int(std::lround(std::max(0.0, document.width() - shown.width())));
    m_vertical->setRange(0, verticalRange);
    m_vertical->setPageStep(int(shown.height()));
    // setLineScroll only stores its value, so the scrollers take a new line step here, at the next
    // reflection.
    m_vertical->setSingleStep(int(m_lineScroll));
    m_horizontal->setRange(0, horizontalRange);
    m_horizontal->setPageStep(int(shown.width()));
    m_horizontal->setSingleStep(int(m_lineScroll));
    // The scroller's top is the document's top: its maximum y in unflipped coordinates.
    const double fromTop = m_clipView->isFlipped() ? shown.top() - document.top() : document.bottom() - shown.bottom();
    // With an unflipped document from 0 to 500 and 100 shown, bounds starting at y 400 give 500 -
    // 500 = 0, the top, and bounds starting at 0 give 400, the end of the range.
    m_vertical->setValue(int(std::lround(fromTop)));
    m_horizontal->setValue(int(std::lround(shown.left() - document.left())));
    m_reflecting = false;
}

// The inverse of the sums in reflectScrolledClipView: in an unflipped document 500 high with 100
// shown, a vertical value of 400 gives y = 500 - 100 - 400 = 0, the document's bottom.
void ScrollView::scrollerMoved()
{
    if (m_reflecting)
        return;
    const QRectF document = m_clipView->documentRect();
    const QRectF shown = m_clipView->bounds();
    const double x = document.left() + m_horizontal->value();
    const double y = m_clipView->isFlipped() ? document.top() + m_vertical->value()
                                             : document.bottom() - shown.height() - m_vertical->value();
    m_clipView->scrollToPoint(QPointF(x, y));
}

void ScrollView::scrollWheel(const Event& event)
{
    // With no document there is nothing to scroll, so the base handler passes the event on.
    if (!documentView()) {
        View::scrollWheel(event);
        return;
    }
    // A positive deltaY moves the content down, towards the document's top.
    const QRectF shown = m_clipView->bounds();
    // The document's top is at the larger y when unflipped and at the smaller y when flipped,
    // hence the sign: a deltaY of 10 takes the bounds from y 300 to 310 unflipped, and to 290
    // flipped.
    const double dy = m_clipView->isFlipped() ? -event.deltaY() : event.deltaY();
    m_clipView->scrollToPoint(QPointF(shown.left() - event.deltaX(), shown.top() + dy));
}

// Replaces the autoresizing of subviews: the clip view's frame comes from tile alone, whatever its
// mask says.
void ScrollView::resizeSubviewsWithOldSize(const QSizeF&) { tile(); }

} // namespace platform
