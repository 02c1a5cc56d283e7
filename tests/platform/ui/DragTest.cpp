/*
 * Runs drags between views without a mouse: a scripted runner, installed into DragSession, walks
 * the drag through listed window points and may drop at the end. A source view starts the drag
 * through the drag pasteboard, and the destination records what it is asked. The tests then
 * compare the phases, the reported operation and the slide-back image. The runner has to be
 * installed before the source drags, and a scope object puts the previous one back.
 */
#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/pasteboard/DragSession.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/ScriptedDragRunner.h"
#include "platform/ui/table/DragImageSlideBack.h"
#include "platform/ui/view/View.h"
#include "platform/ui/window/Window.h"
#include "tests/support/TestHelpers.h"

#include <QApplication>
#include <QImage>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace platform;

namespace {

// A drop target that records its phases and answers as told.
class Target : public View {
public:
    using View::View;
    unsigned answer = DragOperation::Move;
    // Result of performDragOperation, so a drop can still fail after prepare has agreed.
    bool takes = true;
    QStringList phases;
    DraggingInfo last;
    unsigned draggingEntered(const DraggingInfo& info) override
    {
        phases.append("entered");
        last = info;
        return answer;
    }
    unsigned draggingUpdated(const DraggingInfo& info) override
    {
        phases.append("updated");
        last = info;
        return answer;
    }
    void draggingExited(const DraggingInfo&) override { phases.append("exited"); }
    bool prepareForDragOperation(const DraggingInfo&) override
    {
        phases.append("prepare");
        return true;
    }
    bool performDragOperation(const DraggingInfo& info) override
    {
        phases.append("perform");
        dropped = info.pasteboard->stringForType(QStringLiteral("CVItemsPboardType"));
        return takes;
    }
    void concludeDragOperation(const DraggingInfo&) override { phases.append("conclude"); }
    QString dropped;
};

class Source : public View {
public:
    using View::View;
    unsigned draggingSourceOperationMaskForLocal(bool local) const override
    {
        return local ? DragOperation::Move | DragOperation::Delete : DragOperation::Copy;
    }
    // Returns once the drag is over, so callers can check the outcome on the next line. The type
    // is declared before its string is set, and the final true asks for the image to slide back
    // when nothing takes the drop.
    unsigned drag(const QString& type, const QString& text)
    {
        Pasteboard& pasteboard = Pasteboard::pasteboardWithName(Pasteboard::DragPboard);
        pasteboard.declareTypes({ type }, nullptr);
        pasteboard.setString(text, type);
        QImage image(20, 10, QImage::Format_ARGB32);
        image.fill(Qt::red);
        return dragImage(image, QPointF(5, 5), pasteboard, true);
    }
};

// A slide-back animation is a top-level widget of its own, so the application's widget list shows
// how many are still present.
QList<DragImageSlideBack*> slidingImages()
{
    QList<DragImageSlideBack*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* slide = qobject_cast<DragImageSlideBack*>(widget))
            found.append(slide);
    return found;
}

// Installs a runner for the current scope. installRunner hands back the one it replaces, which is
// kept here and put back on destruction; the scripted runner is then destroyed, so raw pointers to
// it are valid only while the scope lives. Declare it after the window it drives, so that it goes
// first.
struct RunnerScope {
    explicit RunnerScope(std::unique_ptr<DragSession::Runner> runner)
        : previous(DragSession::installRunner(std::move(runner)))
    {
    }
    ~RunnerScope() { DragSession::installRunner(std::move(previous)); }
    std::unique_ptr<DragSession::Runner> previous;
};

struct TwoViews {
    Window window { QRectF(0, 0, 300, 100) };
    Source* source = new Source(QRectF(0, 0, 100, 100));
    Target* target = new Target(QRectF(150, 0, 150, 100));
    TwoViews()
    {
        window.contentView()->addSubview(source);
        window.contentView()->addSubview(target);
        target->registerForDraggedTypes({ QStringLiteral("CVItemsPboardType") });
    }
};

} // namespace

TEST(DragTest, ADragBetweenTwoViewsOfAWindowRunsEveryPhase)
{
    TwoViews views;
    // Points are measured from the window's top left. The first lies over the source, the other
    // two over the target: entering sends entered and updated together, the next point sends
    // updated alone, and the drop happens at the last.
    auto* runner = new ScriptedDragRunner(&views.window, { QPoint(50, 50), QPoint(200, 80), QPoint(210, 70) });
    RunnerScope scope { std::unique_ptr<DragSession::Runner>(runner) };
    const unsigned operation = views.source->drag(QStringLiteral("CVItemsPboardType"), QStringLiteral("item 7"));
    EXPECT_EQ(operation, DragOperation::Move);
    EXPECT_EQ(views.target->phases, QStringList({ "entered", "updated", "updated", "prepare", "perform", "conclude" }));
    EXPECT_EQ(views.target->dropped, "item 7");
    EXPECT_EQ(views.target->last.draggingSource, views.source);
    // Inside the program the source's local mask, generic and delete included, reaches the destination.
    EXPECT_EQ(views.target->last.sourceOperationMask, DragOperation::Move | DragOperation::Delete);
    // At window point (210, 70) from the top: 60 from the target's left, 30 up from its bottom.
    EXPECT_EQ(views.target->last.location, QPointF(60, 30));
    // Over the source (which takes no drops) nothing answered; over the target the move.
    EXPECT_EQ(runner->answers(), QList<Qt::DropAction>({ Qt::IgnoreAction, Qt::MoveAction, Qt::MoveAction }));
    EXPECT_TRUE(slidingImages().isEmpty());
}

TEST(DragTest, RefusedAndUnregisteredDragsEndWithNoneAndSlideBack)
{
    struct Case {
        const char* name;
        QString type;
        unsigned answer;
        bool takes;
        bool drop;
        QStringList phases;
    };
    // Copy is not in the source's local mask, yet the second case still reaches perform, so the
    // target's answer is not cut down to the mask. A refused perform ends in exited instead of
    // conclude, and an unregistered type reaches no phase at all.
    const QList<Case> cases = {
        { "answered none", "CVItemsPboardType", DragOperation::None, true, true, { "entered", "updated", "exited" } },
        { "perform refuses", "CVItemsPboardType", DragOperation::Copy, false, true,
          { "entered", "updated", "prepare", "perform", "exited" } },
        { "left without a drop", "CVItemsPboardType", DragOperation::Copy, true, false, { "entered", "updated", "exited" } },
        { "type not registered", "CVGroupPboardType", DragOperation::Copy, true, true, {} },
    };
    for (const Case& c : cases) {
        TwoViews views;
        views.target->answer = c.answer;
        views.target->takes = c.takes;
        RunnerScope scope { std::make_unique<ScriptedDragRunner>(&views.window, QList<QPoint> { QPoint(200, 50) }, c.drop) };
        EXPECT_EQ(views.source->drag(c.type, QStringLiteral("x")), DragOperation::None) << c.name;
        EXPECT_EQ(views.target->phases, c.phases) << c.name;
        EXPECT_EQ(slidingImages().size(), 1) << c.name;
        // The next case counts sliding images again, so this one must be gone first or that count
        // would be 2.
        ASSERT_TRUE(test::runUntil([] { return slidingImages().isEmpty(); }, 30000)) << c.name;
    }
}

TEST(DragTest, AWindowTakesTheDropsNoViewTakes)
{
    struct DropWindow : Window {
        using Window::Window;
        QPointF at;
        unsigned draggingEntered(const DraggingInfo& info) override
        {
            at = info.location;
            return DragOperation::Copy;
        }
        bool performDragOperation(const DraggingInfo&) override { return true; }
    };
    DropWindow window(QRectF(0, 0, 200, 100));
    auto* source = new Source(QRectF(0, 0, 50, 50));
    window.contentView()->addSubview(source);
    window.registerForDraggedTypes({ QStringLiteral("CVItemsPboardType") });
    RunnerScope scope { std::make_unique<ScriptedDragRunner>(&window, QList<QPoint> { QPoint(150, 20) }) };
    // The source offers no copy inside the program, but the window's answer is what the drop reports.
    EXPECT_EQ(source->drag(QStringLiteral("CVItemsPboardType"), QStringLiteral("x")), DragOperation::Copy);
    EXPECT_EQ(window.at.x(), 150);
    // Scripted points count down from the top, drag locations up from the bottom: in a window 100
    // high, 20 becomes 80.
    EXPECT_EQ(window.at.y(), window.height() - 20);
}

TEST(DragTest, HoldingADragOverAViewLetsItActivate)
{
    // What a tab does: a drag that stays over it for a third of a second activates it; one that leaves
    // earlier does not.
    struct Tab : View {
        Tab(const QRectF& frame)
            : View(frame)
        {
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, &timer, [this] { active = true; });
        }
        QTimer timer;
        bool active = false;
        unsigned draggingEntered(const DraggingInfo&) override
        {
            // Started on entry and not restarted by updates, so it measures the time since the
            // drag came in. A hold of 400 outlasts it; with 100 the drag leaves first and stops
            // it.
            timer.start(333);
            return DragOperation::Generic;
        }
        void draggingExited(const DraggingInfo&) override { timer.stop(); }
    };
    struct Case {
        int hold;
        bool activates;
    };
    for (const Case& c : { Case { 400, true }, Case { 100, false } }) {
        Window window(QRectF(0, 0, 300, 100));
        auto* source = new Source(QRectF(0, 0, 100, 100));
        // The tab spans 70 to 100 from the bottom, which is 0 to 30 from the top, so the point
        // (160, 10) hits it and (50, 50) leaves it for the source.
        auto* tab = new Tab(QRectF(150, 70, 80, 30));
        window.contentView()->addSubview(source);
        window.contentView()->addSubview(tab);
        tab->registerForDraggedTypes({ QStringLiteral("CVItemsPboardType") });
        auto* runner = new ScriptedDragRunner(&window, { QPoint(160, 10), QPoint(50, 50) }, false);
        runner->setHoldMsecs(c.hold);
        RunnerScope scope { std::unique_ptr<DragSession::Runner>(runner) };
        source->drag(QStringLiteral("CVItemsPboardType"), QStringLiteral("x"));
        // Runs past the timer's due time: with the 100 hold, 100 + 300 is more than 333, so a
        // timer that the exit failed to stop would show up as active.
        test::runFor(300);
        EXPECT_EQ(tab->active, c.activates) << c.hold;
    }
}
