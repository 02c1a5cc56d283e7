/*
 * Sends simulated clicks to a bookmark image view in a window and counts how often its action
 * reaches the target. Each row gives the point of release and the click count; the press is at
 * (10, 10) in the view.
 */
#include "content/QuickLookPlugIn/CVBookmarkImageView.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/view/Event.h"
#include "platform/ui/window/Window.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class Opener : public QObject {
    Q_OBJECT

public:
    int opened = 0;
    Q_INVOKABLE void openBookmark(QObject*) { ++opened; }
};

} // namespace

TEST(BookmarkImageViewTest, OnlyADoubleClickEndingInsideSendsTheAction)
{
    using platform::Event;
    platform::Window window(QRectF(0, 0, 200, 150));
    auto* view = new CVBookmarkImageView(QRectF(20, 20, 80, 60));
    window.contentView()->addSubview(view);
    Opener opener;
    view->setTarget(&opener);
    view->setAction(QStringLiteral("openBookmark:"));
    platform::Application& application = platform::Application::sharedApplication();
    const auto click = [&](QPointF upInView, int clickCount) {
        const QPointF down = view->convertPointToView(QPointF(10, 10), nullptr);
        const QPointF up = view->convertPointToView(upInView, nullptr);
        // The release must be queued before mouseDown is called: no event loop runs in this test,
        // and the count is read as soon as mouseDown returns.
        application.postEvent(Event::mouseEvent(Event::Type::LeftMouseUp, up, 0, Event::currentTimestamp(), &window, 0,
                                                clickCount),
                              false);
        view->mouseDown(Event::mouseEvent(Event::Type::LeftMouseDown, down, 0, Event::currentTimestamp(), &window, 0,
                                          clickCount));
    };
    // Points are in the view's own coordinates. The view is 80 by 60, so (79, 59) is still inside
    // and (150, 30) is not.
    const struct {
        QPointF up;
        int clickCount;
        int opened;
    } cases[] = {
        {{30, 30}, 2, 1},
        {{30, 30}, 1, 0},
        {{30, 30}, 3, 0},
        {{150, 30}, 2, 0},
        {{79, 59}, 2, 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.up.x() + row.clickCount);
        opener.opened = 0;
        click(row.up, row.clickCount);
        EXPECT_EQ(opener.opened, row.opened);
    }
}

#include "BookmarkImageViewTest.moc"
