/*
 * Checks scrolling, zooming by bounds and native gestures on views that are never shown in a
 * window. The scroll view, its clip view and its scroller have to agree on one position, whichever
 * of them or the document starts the change. Zoom comes from the ratio of a view's frame to its
 * bounds and has to reach drawing and point conversion alike. Gestures are delivered as Qt events
 * and recorded by overridden handlers.
 */
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/table/TableView.h"
#include "platform/ui/view/ClipView.h"
#include "platform/ui/view/ScrollView.h"
#include "platform/ui/view/View.h"

#include <QCoreApplication>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace platform;

namespace {

class FlippedDocument : public View {
public:
    using View::View;
    bool isFlipped() const override { return true; }
    // A 10-point red square at (10, 10) of the bounds.
    void drawRect(const QRectF&) override
    {
        // Drawn in bounds coordinates, so the zoom test can find the square again at its scaled
        // place.
        GraphicsContext::current()->painter()->fillRect(QRectF(10, 10, 10, 10), Qt::red);
    }
};

class GestureView : public View {
public:
    using View::View;
    // Keeps copies in order of arrival, for the test to read after sending.
    QList<Event> events;
    void magnifyWithEvent(const Event& event) override { events.append(event); }
    void swipeWithEvent(const Event& event) override { events.append(event); }
};

void sendGesture(QWidget* widget, Qt::NativeGestureType type, double value)
{
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 1, QPointF(5, 5), QPointF(5, 5),
                              QPointF(5, 5), value, QPointF(), 0);
    // Delivered synchronously, so the event can live on the stack and the handler has run by the
    // time this returns.
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

TEST(ScrollViewTest, TheClipViewShowsPartOfTheDocumentAndScrollsWithin)
{
    // The vertical scroller takes 15 of the 115 width, which leaves a clip view exactly as wide as
    // the document.
    ScrollView scrollView(QRectF(0, 0, 115, 100));
    scrollView.setHasVerticalScroller(true);
    auto* document = new FlippedDocument(QRectF(0, 0, 100, 400));
    scrollView.setDocumentView(document);
    EXPECT_EQ(scrollView.contentView()->frame(), QRectF(0, 0, 100, 100));
    EXPECT_EQ(scrollView.documentVisibleRect(), QRectF(0, 0, 100, 100));

    // scrollRectToVisible moves the least that shows the rect; the clip view never leaves the document.
    auto* inner = new View(QRectF(0, 250, 50, 20));
    document->addSubview(inner);
    EXPECT_TRUE(inner->scrollRectToVisible(inner->bounds()));
    // The rect ends at 250 + 20 = 270. Showing that edge at the bottom of a 100-high clip view
    // puts its top at 170.
    EXPECT_EQ(scrollView.documentVisibleRect(), QRectF(0, 170, 100, 100));
    auto* bar = scrollView.findChild<QScrollBar*>();
    ASSERT_TRUE(bar);
    // The document's 400 less the 100 that are visible.
    EXPECT_EQ(bar->maximum(), 300);
    EXPECT_EQ(bar->value(), 170);
    EXPECT_FALSE(inner->scrollRectToVisible(inner->bounds())); // already shown
    document->scrollPoint(QPointF(0, 1000));
    // The request for 1000 is cut to 300, the last position that still fills the clip view.
    EXPECT_EQ(scrollView.documentVisibleRect(), QRectF(0, 300, 100, 100));
    // The scroller moves the clip view too, and a shorter document pulls it back.
    bar->setValue(40);
    EXPECT_EQ(scrollView.documentVisibleRect().top(), 40);
    document->setFrameSize(QSizeF(100, 120));
    // The old top of 40 would show 40 to 140 of a document that is now 120 high, so it is pulled
    // back to 120 - 100 = 20.
    EXPECT_EQ(scrollView.documentVisibleRect().top(), 20);
    EXPECT_EQ(bar->maximum(), 20);
    // The background colour is a key, so it can be bound.
    scrollView.setValueForKey(QColor(Qt::yellow), QStringLiteral("backgroundColor"));
    EXPECT_EQ(scrollView.contentView()->backgroundColor(), QColor(Qt::yellow));
}

TEST(ScrollViewTest, BoundsScalingZoomsDrawingAndConversions)
{
    View root(QRectF(0, 0, 200, 200));
    auto* document = new FlippedDocument(QRectF(0, 0, 100, 100));
    root.addSubview(document);
    // The frame keeps its 100 by 100 and now shows 50 by 50 units, so each unit covers two points.
    document->setBoundsSize(QSizeF(50, 50)); // 200 %
    EXPECT_EQ(document->bounds(), QRectF(0, 0, 50, 50));
    EXPECT_EQ(document->boundsScale(), QSizeF(2, 2));
    const QImage pixels = document->grab().toImage();
    EXPECT_EQ(QColor(pixels.pixel(25, 25)), QColor(Qt::red)); // the square spans 20..40 now
    EXPECT_NE(QColor(pixels.pixel(15, 15)), QColor(Qt::red));
    // Doubled, the point is 20 below the document's top. That top lies at y 100 in root, where y
    // grows upwards, so the result is 100 - 20 = 80.
    EXPECT_EQ(document->convertPointToView(QPointF(10, 10), &root), QPointF(20, 80)); // root is unflipped
    // The scale stays when the frame grows: the bounds grow by half as much.
    document->setFrameSize(QSizeF(200, 100));
    EXPECT_EQ(document->bounds().size(), QSizeF(100, 50));
    // Halving the scale of 2 brings it back to 1, and the bounds match the 200 by 100 frame again.
    document->scaleUnitSquareToSize(QSizeF(0.5, 0.5));
    EXPECT_EQ(document->bounds().size(), QSizeF(200, 100));
}

TEST(GestureTest, PinchesAndSwipesReachViewsAndTables)
{
    GestureView view(QRectF(0, 0, 50, 50));
    sendGesture(&view, Qt::ZoomNativeGesture, 0.06);
    // For swipes the value is an angle: 180 arrives as deltaX 1 and 270 as deltaY -1.
    sendGesture(&view, Qt::SwipeNativeGesture, 180);
    sendGesture(&view, Qt::SwipeNativeGesture, 270);
    ASSERT_EQ(view.events.size(), 3);
    EXPECT_EQ(view.events[0].type(), Event::Type::Magnify);
    EXPECT_DOUBLE_EQ(view.events[0].magnification(), 0.06);
    EXPECT_EQ(view.events[1].type(), Event::Type::Swipe);
    EXPECT_EQ(view.events[1].deltaX(), 1); // to the left
    EXPECT_EQ(view.events[2].deltaY(), -1); // down

    struct GestureTable : TableView {
        QList<double> magnifications;
        void magnifyWithEvent(const Event& event) override { magnifications.append(event.magnification()); }
    } table;
    // Sent to the viewport, the child widget that covers the table's content, and expected to
    // reach the handler of the table itself.
    sendGesture(table.viewport(), Qt::ZoomNativeGesture, -0.1);
    EXPECT_EQ(table.magnifications, QList<double>({ -0.1 }));
}
