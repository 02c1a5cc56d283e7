/*
 * Checks that view and window animations reach their end values, report completion exactly once
 * and tell it whether they finished or were cut short. Changes are started through an animator
 * inside a group, through a ViewAnimation object, or by a window's own animated frame calls. Where
 * an animation does not block, a test helper runs the event loop until a completion counter or a
 * position changes, then often runs it a little longer so that a repeated callback would show.
 * Interruptions are checked without running the loop, because their completions arrive inside the
 * call that interrupts. The last test covers subview stacking instead and needs no event loop.
 */
#include "platform/ui/animation/AnimationContext.h"
#include "platform/ui/animation/AnimationDelegate.h"
#include "platform/ui/animation/Animator.h"
#include "platform/ui/animation/ViewAnimation.h"
#include "platform/ui/view/View.h"
#include "platform/ui/window/Window.h"
#include "tests/support/TestHelpers.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace platform;

namespace {

// Records delegate calls as plain strings in arrival order. The animated object is ignored, so a
// log shared by several targets could not tell them apart.
struct StopLog : AnimationDelegate {
    QStringList events;
    void animationDidStart(QObject*, const QString& key) override { events.append("start " + key); }
    void animationDidStop(QObject*, const QString& key, bool finished) override
    {
        // The flag becomes the last word, so an interrupted move reads "stop frameOrigin cut" and
        // one that arrived reads "stop frameOrigin finished".
        events.append(QStringLiteral("stop %1 %2").arg(key, finished ? "finished" : "cut"));
    }
};

} // namespace

TEST(AnimationTest, AGroupMovesAndResizesThenCompletesOnce)
{
    View root(QRectF(0, 0, 400, 300));
    auto* view = new View(QRectF(10, 10, 50, 50));
    root.addSubview(view);
    StopLog log;
    view->setAnimationDelegate(&log);
    int completions = 0;
    QElapsedTimer clock;
    clock.start();
    // Origin and size both differ here, and a view animates them under separate keys, so this one
    // call yields two starts and two stops but a single group completion.
    AnimationContext::runAnimationGroup(0.2, [&] { view->animator().setFrame(QRectF(100, 40, 80, 60)); },
                                        [&] { ++completions; });
    EXPECT_EQ(view->frame(), QRectF(10, 10, 50, 50)); // nothing jumps at the start
    ASSERT_TRUE(test::runUntil([&] { return completions > 0; }, 30000));
    // The lower bound sits 50 ms under the 0.2 s duration, leaving room for timer granularity
    // while still catching a jump straight to the end.
    EXPECT_GE(clock.elapsed(), 150);
    EXPECT_EQ(view->frame(), QRectF(100, 40, 80, 60));
    test::runFor(50);
    EXPECT_EQ(completions, 1);
    // Sorting makes the comparison independent of whether origin or size reports first; it also
    // means the relative order of starts and stops is not checked.
    log.events.sort();
    EXPECT_EQ(log.events, QStringList({ "start frameOrigin", "start frameSize", "stop frameOrigin finished",
                                        "stop frameSize finished" }));

    // A group that animates nothing (the frame is already there) still completes, once, after the call.
    completions = 0;
    AnimationContext::runAnimationGroup(0.2, [&] { view->animator().setFrame(view->frame()); }, [&] { ++completions; });
    EXPECT_EQ(completions, 0);
    test::runFor(30);
    EXPECT_EQ(completions, 1);
}

TEST(AnimationTest, AnInterruptedAnimationCompletesOnceUnfinished)
{
    View root(QRectF(0, 0, 400, 300));
    auto* view = new View(QRectF(0, 0, 50, 50));
    root.addSubview(view);
    StopLog log;
    view->setAnimationDelegate(&log);
    int first = 0;
    int second = 0;
    // Taken over while it runs (at once: any wait could outlast it on a busy machine).
    AnimationContext::runAnimationGroup(0.25, [&] { view->animator().setFrameOrigin(QPointF(200, 0)); }, [&] { ++first; });
    // Both groups animate the same key, frameOrigin, which is what makes the second one replace
    // the first instead of running beside it.
    AnimationContext::runAnimationGroup(0.2, [&] { view->animator().setFrameOrigin(QPointF(0, 100)); }, [&] { ++second; });
    EXPECT_EQ(first, 1); // taken over: its completion comes at once
    EXPECT_TRUE(log.events.contains("stop frameOrigin cut"));
    ASSERT_TRUE(test::runUntil([&] { return second > 0; }, 30000));
    EXPECT_EQ(view->frame().topLeft(), QPointF(0, 100));
    test::runFor(30);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);

    // A direct change stops the animation of what it changes.
    int third = 0;
    AnimationContext::runAnimationGroup(0.25, [&] { view->animator().setFrameOrigin(QPointF(300, 0)); }, [&] { ++third; });
    // Set on the view itself, not through the animator, so it applies immediately and ends the
    // running move before returning.
    view->setFrameOrigin(QPointF(5, 5));
    EXPECT_EQ(third, 1);
    // Runs past the 0.25 s the cancelled move would have taken; a leftover step would pull the
    // view away from (5, 5).
    test::runFor(300);
    EXPECT_EQ(view->frame().topLeft(), QPointF(5, 5));
}

TEST(AnimationTest, ATargetThatGoesAwayEndsItsAnimationsOnce)
{
    auto root = std::make_unique<View>(QRectF(0, 0, 400, 300));
    auto* view = new View(QRectF(0, 0, 50, 50));
    root->addSubview(view);
    int completions = 0;
    // Starts as true so that the later false can only have come from the completion.
    bool finishedAll = true;
    ViewAnimation animation({ { view, std::nullopt, QRectF(100, 100, 50, 50), ViewAnimation::Effect::None } });
    animation.setDuration(0.25);
    // Needed because a blocking start would return only after the animation ended, leaving nothing
    // running when the root is destroyed.
    animation.setAnimationBlockingMode(ViewAnimation::BlockingMode::Nonblocking);
    animation.setCompletion([&](bool finished) {
        ++completions;
        finishedAll = finished;
    });
    animation.startAnimation();
    int groupDone = 0;
    AnimationContext::runAnimationGroup(0.25, [&] { root->animator().setAlphaValue(0.2); }, [&] { ++groupDone; });
    // From here on the view pointer dangles; only the animation object and the counters may be
    // used.
    root.reset(); // takes the view with it, while both run
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(finishedAll);
    EXPECT_EQ(groupDone, 1);
    EXPECT_FALSE(animation.isAnimating());
    test::runFor(300);
    EXPECT_EQ(completions, 1);

    // A window that goes away in the middle of its frame animation reports it once too.
    auto window = std::make_unique<Window>(QRectF(100, 100, 300, 200));
    int windowDone = 0;
    // The callback runs while the window is being destroyed, so it must touch only what outlives
    // the window, here the counter.
    window->animateToFrame(QRectF(200, 100, 300, 200), 0.25, [&](bool finished) {
        ++windowDone;
        EXPECT_FALSE(finished);
    });
    window.reset();
    EXPECT_EQ(windowDone, 1);
}

TEST(AnimationTest, WindowsAnimateTheirFrameAndAlphaThroughTheirAnimator)
{
    Window window(QRectF(100, 100, 300, 200));
    StopLog log;
    window.setAnimationDelegate(&log);
    int completions = 0;
    AnimationContext::runAnimationGroup(0.1, [&] {
        window.animator().setAlphaValue(0.0);
        // A window's frame is animated under the single key "frame", unlike a view's, so alpha and
        // frame together log four events.
        window.animator().setFrame(QRectF(150, 120, 320, 220));
    }, [&] { ++completions; });
    ASSERT_TRUE(test::runUntil([&] { return completions > 0; }, 30000));
    EXPECT_EQ(window.alphaValue(), 0.0);
    EXPECT_EQ(window.frame().size(), QSizeF(320, 220));
    log.events.sort();
    EXPECT_EQ(log.events, QStringList({ "start alphaValue", "start frame", "stop alphaValue finished", "stop frame finished" }));

    // An animated frame change returns when the window has arrived.
    QElapsedTimer clock;
    clock.start();
    // The last argument asks for animation, and the call itself waits for it, so the elapsed time
    // can be checked straight after.
    window.setFrame(QRectF(120, 100, 300, 200), true, true);
    EXPECT_GE(clock.elapsed(), 150);
    EXPECT_EQ(window.frame().size(), QSizeF(300, 200));

    // Keyframes: the window stays clear for four fifths of the time, then shows.
    completions = 0;
    // The keyframe pairs a fraction of the duration with a value: alpha holds 0.0 until 0.8 of 0.3
    // s, which is 0.24 s, then climbs to 1.0 in the remaining 0.06 s.
    AnimationContext::runAnimationGroup(0.3, [&] { window.animator().setAlphaValue(1.0, { { 0.8, 0.0 } }); },
                                        [&] { ++completions; });
    // About a third of the way in, a plain linear fade would already be near 0.33, so an alpha of
    // exactly 0.0 shows that the keyframe is honoured.
    test::runFor(100);
    EXPECT_EQ(window.alphaValue(), 0.0);
    ASSERT_TRUE(test::runUntil([&] { return completions > 0; }, 30000));
    EXPECT_EQ(window.alphaValue(), 1.0);
}

TEST(AnimationTest, BlockingViewAnimationsFadeAndReturnWhenDone)
{
    View root(QRectF(0, 0, 400, 300));
    auto* outgoing = new View(QRectF(0, 0, 100, 100));
    auto* incoming = new View(QRectF(0, 0, 100, 100));
    root.addSubview(outgoing);
    root.addSubview(incoming);
    incoming->setHidden(true);
    int completions = 0;
    // The incoming view grows from zero height at y 200 to height 100 at y 100, so its edge at y
    // 200 stays put while the other one moves.
    ViewAnimation animation({ { outgoing, std::nullopt, QRectF(0, 0, 100, 100), ViewAnimation::Effect::FadeOut },
                              { incoming, QRectF(0, 200, 100, 0), QRectF(0, 100, 100, 100), ViewAnimation::Effect::FadeIn } });
    animation.setDuration(0.2);
    animation.setCompletion([&](bool finished) {
        ++completions;
        EXPECT_TRUE(finished);
    });
    QElapsedTimer clock;
    clock.start();
    animation.startAnimation(); // blocking by default
    EXPECT_GE(clock.elapsed(), 150);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(outgoing->isHidden());
    // A finished fade-out leaves the view hidden with its alpha back at 1.0, so showing it again
    // needs no alpha reset.
    EXPECT_EQ(outgoing->alphaValue(), 1.0);
    EXPECT_FALSE(incoming->isHidden());
    EXPECT_EQ(incoming->alphaValue(), 1.0);
    EXPECT_EQ(incoming->frame(), QRectF(0, 100, 100, 100));

    // Another animation of a target takes it over from a running non-blocking one.
    ViewAnimation slide({ { incoming, std::nullopt, QRectF(300, 100, 100, 100), ViewAnimation::Effect::None } });
    slide.setAnimationBlockingMode(ViewAnimation::BlockingMode::Nonblocking);
    bool slideFinished = true;
    int slideDone = 0;
    slide.setCompletion([&](bool finished) {
        ++slideDone;
        slideFinished = finished;
    });
    slide.startAnimation();
    // Takeover works across the two interfaces: an animator move cuts a ViewAnimation on the same
    // view. This group has no completion, so its end is detected below by polling the position.
    AnimationContext::runAnimationGroup(0.2, [&] { incoming->animator().setFrameOrigin(QPointF(0, 0)); });
    EXPECT_EQ(slideDone, 1);
    EXPECT_FALSE(slideFinished);
    ASSERT_TRUE(test::runUntil([&] { return incoming->frame().topLeft() == QPointF(0, 0); }, 30000));
}

TEST(AnimationTest, OverlappingViewsStackByZPosition)
{
    View root(QRectF(0, 0, 200, 100));
    auto* a = new View(QRectF(0, 0, 100, 30));
    auto* b = new View(QRectF(50, 0, 100, 30));
    root.addSubview(a);
    root.addSubview(b);
    EXPECT_EQ(root.subviews(), QList<View*>({ a, b }));
    // Subviews are listed by ascending z position, and in the order they were added where it is
    // equal, so raising the first view moves it to the end.
    a->setZPosition(100);
    EXPECT_EQ(root.subviews(), QList<View*>({ b, a }));
    auto* c = new View(QRectF(60, 0, 50, 30));
    root.addSubview(c); // added later, still behind the raised one
    EXPECT_EQ(root.subviews(), QList<View*>({ b, c, a }));
    c->setZPosition(200);
    EXPECT_EQ(root.subviews(), QList<View*>({ b, a, c }));
}
