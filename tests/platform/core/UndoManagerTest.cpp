/*
 * Checks UndoManager with two helpers. Field's setter registers the opposite change, so running an
 * undo calls the same setter, and what it registers then becomes the redo. ChangeCounter follows
 * the manager's notifications and keeps the tally an editor would. With grouping by event, the
 * first registration opens a group and the next event-loop turn closes it, so tests call
 * endOfEvent() between edits; one test turns this off and brackets its groups by hand.
 */
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"

#include "tests/support/TestHelpers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// A named value whose setter registers its own reversal, as model setters do.
struct Field {
    // Held by reference, so the manager has to be declared before the field. Registered actions
    // capture the field's address, so a field must not move while they exist.
    UndoManager& undo;
    QString value;

    void set(const QString& newValue)
    {
        const QString old = value;
        // The first argument is the target that removeAllActionsWithTarget() matches. Going from
        // "Untitled" to "Draft" registers set("Untitled"); when that runs, it registers
        // set("Draft") as the way back. Setting an equal value registers an action too.
        undo.registerUndo(this, [this, old] { set(old); });
        value = newValue;
    }
};

// Counts the notifications an editor counts its changes by.
struct ChangeCounter {
    UndoManager& undo;
    int changeCount = 0;
    int checkpoints = 0;
    // Only the address matters: it identifies this observer when the handlers are added and
    // removed.
    int token = 0;

    explicit ChangeCounter(UndoManager& manager)
        : undo(manager)
    {
        auto& center = NotificationCenter::defaultCenter();
        // Passing the manager as sender keeps out notifications from other managers.
        center.addObserver(&token, UndoManagerDidOpenUndoGroupNotification, &undo,
                           [this](const Notification&) { ++changeCount; });
        // Above zero, an undo takes one change back. At zero it steps behind the saved state,
        // which is itself a change, so the count rises to 1.
        center.addObserver(&token, UndoManagerDidUndoChangeNotification, &undo,
                           [this](const Notification&) { changeCount += changeCount > 0 ? -1 : 1; });
        center.addObserver(&token, UndoManagerDidRedoChangeNotification, &undo,
                           [this](const Notification&) { ++changeCount; });
        center.addObserver(&token, UndoManagerCheckpointNotification, &undo,
                           [this](const Notification&) { ++checkpoints; });
    }
    // The handlers capture this, so they have to leave the shared center before the counter's
    // storage goes.
    ~ChangeCounter() { NotificationCenter::defaultCenter().removeObserver(&token); }
};

void endOfEvent()
{
    QCoreApplication::processEvents();
}

} // namespace

TEST(UndoManager, OneGroupPerEventUndoneAndRedoneAsAWhole)
{
    UndoManager undo;
    ChangeCounter counter(undo);
    Field name { undo, QStringLiteral("Untitled") };
    Field comment { undo, QString() };

    name.set(QStringLiteral("Draft"));
    comment.set(QStringLiteral("first"));
    // The name goes to the group that is open now, so it has to be set before the event ends.
    undo.setActionName(QStringLiteral("Rename"));
    EXPECT_EQ(undo.groupingLevel(), 1);
    endOfEvent();
    EXPECT_EQ(undo.groupingLevel(), 0);
    EXPECT_EQ(counter.changeCount, 1) << "two registrations in one event are one group";

    name.set(QStringLiteral("Final"));
    endOfEvent();
    EXPECT_EQ(counter.changeCount, 2);
    // Names belong to single groups: the latest group has none, and "Rename" from the one below
    // does not show through.
    EXPECT_EQ(undo.undoActionName(), QString());

    undo.undo();
    EXPECT_EQ(name.value, QStringLiteral("Draft"));
    EXPECT_EQ(counter.changeCount, 1);
    undo.undo();
    EXPECT_EQ(name.value, QStringLiteral("Untitled"));
    EXPECT_EQ(comment.value, QString());
    EXPECT_EQ(counter.changeCount, 0);
    EXPECT_FALSE(undo.canUndo());
    EXPECT_TRUE(undo.canRedo());
    // The group undone last is the first to be redone, so the name is that of the older, named
    // group.
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Rename"));

    undo.redo();
    EXPECT_EQ(name.value, QStringLiteral("Draft"));
    EXPECT_EQ(comment.value, QStringLiteral("first"));
    EXPECT_EQ(counter.changeCount, 1);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Rename"));
    EXPECT_GE(counter.checkpoints, 5);

    // A new change after an undo drops what could be redone.
    name.set(QStringLiteral("Other"));
    // One of the two undone groups, the change to "Final", was still waiting to be redone, so the
    // check below has something to lose.
    endOfEvent();
    EXPECT_FALSE(undo.canRedo());
}

TEST(UndoManager, UndoingPastTheSavedStateCountsAsAChange)
{
    UndoManager undo;
    ChangeCounter counter(undo);
    Field text { undo, QStringLiteral("a") };
    text.set(QStringLiteral("ab"));
    endOfEvent();
    text.set(QStringLiteral("abc"));
    endOfEvent();
    // From 0, the first undo finds nothing above zero and adds 1; the second finds 1 and takes it
    // off.
    counter.changeCount = 0; // saved

    undo.undo();
    EXPECT_EQ(counter.changeCount, 1) << "one undo after a save leaves the item edited";
    undo.undo();
    EXPECT_EQ(counter.changeCount, 0);
    EXPECT_EQ(text.value, QStringLiteral("a"));
}

TEST(UndoManager, UndoAndRedoFlagsAndNestedGroups)
{
    UndoManager undo;
    // From here the event loop opens and closes nothing; groups need explicit begin and end calls.
    undo.setGroupsByEvent(false);
    Field field { undo, QStringLiteral("0") };
    std::vector<QString> during;

    undo.beginUndoGrouping();
    field.set(QStringLiteral("1"));
    undo.beginUndoGrouping();
    field.set(QStringLiteral("2"));
    // An action registered while undoing goes to the redo side. The outer callback therefore runs
    // during the undo and the inner one, which registers nothing more, during the redo.
    undo.registerUndo(&during, [&] {
        during.push_back(undo.isUndoing() ? QStringLiteral("undoing") : undo.isRedoing() ? QStringLiteral("redoing")
                                                                                          : QStringLiteral("neither"));
        undo.registerUndo(&during, [&] {
            during.push_back(undo.isRedoing() ? QStringLiteral("redoing") : QStringLiteral("not redoing"));
        });
    });
    undo.endUndoGrouping();
    EXPECT_EQ(undo.groupingLevel(), 1);
    testing::internal::CaptureStderr();
    undo.undo();
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty()) << "undo is refused while a group is open";
    EXPECT_EQ(field.value, QStringLiteral("2"));
    undo.endUndoGrouping();

    // Actions run newest first: set("1"), then set("0"). In the order registered they would leave
    // "1".
    undo.undo();
    EXPECT_EQ(field.value, QStringLiteral("0")) << "the nested group is undone with its parent";
    EXPECT_FALSE(undo.isUndoing());
    undo.redo();
    EXPECT_EQ(field.value, QStringLiteral("2"));
    EXPECT_EQ(during, (std::vector<QString> { QStringLiteral("undoing"), QStringLiteral("redoing") }));

    testing::internal::CaptureStderr();
    // The registration is refused but the setter still assigns "3". The undo below therefore runs
    // the group that the redo put back and ends at "0", not at "2".
    field.set(QStringLiteral("3")); // no open group and no automatic grouping
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    undo.undo();
    EXPECT_EQ(field.value, QStringLiteral("0"));
}

TEST(UndoManager, RegistrationFlagAndRemovingActions)
{
    UndoManager undo;
    Field kept { undo, QStringLiteral("k") };
    Field dropped { undo, QStringLiteral("d") };

    EXPECT_TRUE(undo.isUndoRegistrationEnabled());
    undo.disableUndoRegistration();
    undo.disableUndoRegistration();
    // The value changes without a reversal being recorded, so "k1" becomes the oldest state that
    // the later undo can reach.
    kept.set(QStringLiteral("k1"));
    endOfEvent();
    undo.enableUndoRegistration();
    EXPECT_FALSE(undo.isUndoRegistrationEnabled()) << "disabling nests";
    undo.enableUndoRegistration();
    EXPECT_TRUE(undo.isUndoRegistrationEnabled());
    EXPECT_FALSE(undo.canUndo()) << "nothing was registered while disabled";

    testing::internal::CaptureStderr();
    undo.enableUndoRegistration();
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    EXPECT_TRUE(undo.isUndoRegistrationEnabled()) << "an unmatched enable changes nothing";

    kept.set(QStringLiteral("k2"));
    dropped.set(QStringLiteral("d2"));
    endOfEvent();
    dropped.set(QStringLiteral("d3"));
    endOfEvent();
    // The first group loses its dropped action and keeps the one for kept; the second held only
    // dropped and vanishes. A single undo therefore reaches kept.
    undo.removeAllActionsWithTarget(&dropped);
    undo.undo();
    EXPECT_EQ(kept.value, QStringLiteral("k1"));
    EXPECT_EQ(dropped.value, QStringLiteral("d3"));
    EXPECT_FALSE(undo.canUndo()) << "a group left empty is gone";

    undo.disableUndoRegistration();
    undo.removeAllActions();
    EXPECT_TRUE(undo.isUndoRegistrationEnabled()) << "removing all actions enables registration again";
    EXPECT_FALSE(undo.canUndo());
    // The undo above had left a redo, so this shows that both directions are cleared.
    EXPECT_FALSE(undo.canRedo());
}
