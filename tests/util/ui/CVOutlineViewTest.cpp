/*
 * Drives a live CVOutlineView with synthesized Qt key, context-menu and drag events and with
 * direct calls, then checks what reached its data source and its delegate. The fixture fills a
 * flat data source with four named entries, shows the outline and installs a delegate that logs
 * most operations as short strings. Tests compare that log, the selection, the edited row and the
 * stored names with what they expect. The log grows through a test, so it has to be cleared before
 * a step that compares the whole list.
 */
#include "platform/core/KeyValueCoding.h"
#include "platform/binding/BindingOptions.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/binding/TreeController.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "platform/ui/table/OutlineViewDataSource.h"
#include "platform/ui/table/TableColumn.h"
#include "tests/support/TestHelpers.h"
#include "tests/util/ui/SourceListTestSupport.h"
#include "platform/ui/view/DisappearingItemEffect.h"
#include "util/ui/CVOutlineView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>

using namespace platform;
using namespace sourcelisttest;

namespace {

// The invalid QVariant stands for the root and has the entries of roots as children; a valid item
// has none. Row numbers therefore equal indexes into roots, which the tests use when they pair row
// 2 with source.roots.at(2).
class Source : public OutlineViewDataSource {
public:
    qsizetype numberOfChildrenOfItem(OutlineView*, const QVariant& item) override { return item.isValid() ? 0 : roots.size(); }
    QVariant child(OutlineView*, qsizetype index, const QVariant&) override { return roots.value(index); }
    bool isItemExpandable(OutlineView*, const QVariant&) override { return false; }
    QVariant objectValueForTableColumn(OutlineView*, TableColumn*, const QVariant& item) override
    {
        ++asked[valueForKey(item, "name").toString()];
        return valueForKey(item, "name");
    }
    void setObjectValue(OutlineView*, const QVariant& value, TableColumn*, const QVariant& item) override
    {
        // The value is logged before it is stored, so an empty written list proves that no edit
        // was committed, even one that would have stored the same name.
        written.append(value.toString());
        setValueForKey(item, value, "name");
    }
    unsigned validateDrop(OutlineView*, const DraggingInfo&, const QVariant&, qsizetype) override { return DragOperation::Copy; }
    bool acceptDrop(OutlineView*, const DraggingInfo&, const QVariant&, qsizetype) override { return true; }
    QVariantList roots;
    QHash<QString, int> asked;
    QStringList written;
};

// Notes every operation it is asked for.
class Recorder : public CVOutlineViewDelegate {
public:
    void outlineViewDeleteSelection(CVOutlineView*) override { calls.append("delete"); }
    // Needs an event with text, since it reads the first character. The code is logged as a
    // number: a carriage return becomes "enter 13".
    void outlineViewEnterKeyPressed(CVOutlineView*, const Event& event) override { calls.append("enter " + QString::number(event.characters().at(0).unicode())); }
    void outlineViewSpaceKeyPressed(CVOutlineView*, const Event&) override { calls.append("space"); }
    void performFindPanelAction(CVOutlineView*, QObject* sender) override { calls.append(sender ? sender->objectName() : "find"); }
    // Answers from a flag so that one delegate can play both kinds, with and without the discard
    // operation, within a single test.
    bool implementsDiscardEditing() const override { return discards; }
    void discardEditingForColumn(CVOutlineView*, TableColumn* column, const QVariant& item) override
    {
        calls.append("discard " + column->identifier() + " " + valueForKey(item, "name").toString());
    }
    // The optional returned here holds a value in each case: an identifier missing from items
    // yields an invalid QVariant, the same answer as one stored as invalid. The counter lets tests
    // observe lookups, and through them the timer's ticks.
    std::optional<QVariant> itemWithIdentifier(CVOutlineView*, const QVariant& identifier) override
    {
        ++identified;
        return items.value(identifier.toString());
    }
    // While refused is left invalid it equals no valid item, so each row may be selected until a
    // test names one.
    bool shouldSelectItem(OutlineView*, const QVariant& item) override { return item != refused; }
    void didStartDragOperation(CVOutlineView*, const DraggingInfo&) override { calls.append("drag in"); }
    // A null info means the drag left without a drop; a non-null one means it was dropped.
    void didConcludeDragOperation(CVOutlineView*, const DraggingInfo* info) override { calls.append(info ? "dropped" : "drag out"); }
    void outlineViewDidStartDragging(CVOutlineView*) override { calls.append("dragging"); }
    // The image is 10 wide and 10 high per row, so its size tells how many rows were passed: two
    // rows give 10 by 20. The offset is an output, set to a value the test can recognise.
    std::optional<QImage> dragImageForRows(CVOutlineView*, const QList<qsizetype>& rows, QPointF& offset) override
    {
        offset = QPointF(2, 3);
        QImage image(10, 10 * int(rows.size()), QImage::Format_ARGB32);
        image.fill(Qt::green);
        return image;
    }
    void outlineViewDidEndDragging(CVOutlineView*) override { calls.append("drag ended"); }
    void outlineViewDeleteDraggedRows(CVOutlineView*) override { calls.append("delete dragged"); }

    QStringList calls;
    bool discards = false;
    int identified = 0;
    QHash<QString, QVariant> items;
    QVariant refused;
};

class CVOutlineViewTest : public WindowsFixture {
protected:
    void SetUp() override
    {
        WindowsFixture::SetUp();
        // The order fixes the row numbers used throughout: alpha 0, beta 1, gamma 2, delta 3.
        for (const char* name : { "alpha", "beta", "gamma", "delta" })
            source.roots.append(fromObject(entries.make(QString::fromLatin1(name))));
        outline = new CVOutlineView(rows);
        // The outline takes the column over through the unique_ptr; name is a plain pointer that
        // must not be deleted here.
        name = outline->addTableColumn(std::make_unique<TableColumn>("Name", "Name"));
        outline->setOutlineDataSource(&source);
        outline->setDelegate(&recorder);
        outline->setGeometry(0, 0, 300, 200);
        outline->show();
        outline->reloadData();
    }
    // sendEvent delivers before it returns, so the delegate's log can be read right after a press.
    // The accepted state is copied out because the event ends with this call.
    void press(QWidget* target, int key, const QString& text = {})
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &event);
        accepted = event.isAccepted();
    }
    // Looks at direct children of the viewport, where an open cell editor sits. The result is null
    // when there is none, so asserting on it also checks that an edit has started.
    QLineEdit* editor() const { return outline->viewport()->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly); }

    Entries entries;
    Source source;
    Recorder recorder;
    CVOutlineView* outline = nullptr;
    TableColumn* name = nullptr;
    bool accepted = false;
};

} // namespace

TEST_F(CVOutlineViewTest, KeysBecomeDelegateOperations)
{
    outline->selectRowIndexes({ 1 });
    // Return and Enter are sent with the same text, "\r", yet Enter is expected to arrive as
    // character 3 and not 13. The difference therefore has to come from the key code.
    const struct {
        int key;
        const char* text;
        const char* call;
    } keys[] = {
        { Qt::Key_Delete, "", "delete" },
        { Qt::Key_Backspace, "\b", "delete" },
        { Qt::Key_Return, "\r", "enter 13" },
        { Qt::Key_Enter, "\r", "enter 3" },
        { Qt::Key_Space, " ", "space" },
    };
    for (const auto& k : keys) {
        // With the log emptied, the comparison with a one-entry list also fails if a key triggers
        // a second operation.
        recorder.calls.clear();
        press(outline, k.key, QString::fromLatin1(k.text));
        EXPECT_EQ(recorder.calls, QStringList({ k.call })) << k.call;
        EXPECT_TRUE(accepted);
        EXPECT_EQ(outline->selectedRowIndexes(), QList<qsizetype>({ 1 }));
    }
    // Other keys keep their standard meaning.
    press(outline, Qt::Key_Down);
    EXPECT_EQ(outline->selectedRowIndexes(), QList<qsizetype>({ 2 }));

    // A delegate without the operations: the keys are still taken, and nothing else happens.
    CVOutlineViewDelegate bare;
    outline->setDelegate(&bare);
    for (const auto& k : keys) {
        press(outline, k.key, QString::fromLatin1(k.text));
        EXPECT_TRUE(accepted);
    }
    EXPECT_EQ(outline->selectedRowIndexes(), QList<qsizetype>({ 2 }));
    // The recorder has to be back before the find command below, whose arrival is read from its
    // log.
    outline->setDelegate(&recorder);

    // Find commands reach the delegate with their sender.
    QObject findItem;
    findItem.setObjectName("find next");
    EXPECT_TRUE(Application::sharedApplication().sendAction("performFindPanelAction:", outline, &findItem));
    // The log still holds "space" from the last key of the first loop, so the newest entry is the
    // one to look at.
    EXPECT_EQ(recorder.calls.last(), "find next");
}

TEST_F(CVOutlineViewTest, AContextClickSelectsTheRowTheDelegateAllows)
{
    Menu menu(QStringLiteral("Rows"));
    outline->setMenu(&menu);
    outline->selectRowIndexes({ 0 });
    recorder.refused = source.roots.at(2);
    // The position is given in viewport coordinates and again in global ones, as a real event
    // carries both. The menu may become visible after sendEvent has returned, so the lambda polls
    // for it, then hides it so that the next click cannot mistake the old menu for a new one.
    const auto contextClick = [&](qsizetype row) {
        const QPoint at = outline->rectOfRow(row).center().toPoint();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, outline->viewport()->mapToGlobal(at));
        QApplication::sendEvent(outline->viewport(), &event);
        const bool shown = test::runUntil([&] { return menu.qMenu()->isVisible(); }, 60000);
        menu.qMenu()->hide();
        return shown;
    };
    // Focus is moved off the outline first; otherwise the focus check after the click would pass
    // without the click having done anything.
    rows->setFocus();
    // Refused: the selection stays, the menu still opens.
    EXPECT_TRUE(contextClick(2));
    EXPECT_EQ(outline->selectedRowIndexes(), QList<qsizetype>({ 0 }));
    EXPECT_EQ(list->focusWidget(), outline);
    EXPECT_TRUE(contextClick(3));
    EXPECT_EQ(outline->selectedRowIndexes(), QList<qsizetype>({ 3 }));
    // A selected row stays part of a larger selection.
    outline->selectRowIndexes({ 1, 3 });
    EXPECT_TRUE(contextClick(1));
    EXPECT_EQ(outline->selectedRowIndexes(), QList<qsizetype>({ 1, 3 }));
}

TEST_F(CVOutlineViewTest, EscapeDropsAnEditAndIsIgnoredOtherwise)
{
    outline->selectRowIndexes({ 1 });
    // No edit is open here, so Escape must neither reach the delegate nor clear the selection.
    press(outline, Qt::Key_Escape);
    EXPECT_TRUE(recorder.calls.isEmpty());
    EXPECT_EQ(outline->selectedRowIndexes(), QList<qsizetype>({ 1 }));

    outline->editColumn(0, 1, true);
    ASSERT_TRUE(editor());
    editor()->setText("changed");
    // The key goes to the editor, which holds the keyboard during an edit, and not to the outline.
    press(editor(), Qt::Key_Escape);
    // An edited row of -1 means that no edit is open.
    EXPECT_EQ(outline->editedRow(), -1);
    EXPECT_TRUE(source.written.isEmpty());
    EXPECT_EQ(valueForKey(source.roots.at(1), "name").toString(), "beta");
    EXPECT_EQ(list->focusWidget(), outline);
    EXPECT_TRUE(recorder.calls.isEmpty());
}

// A row refreshed while its name is edited (its item changed meanwhile) keeps what the user typed; a
// reload lets go of the editor, and its focus moving on ends nothing.
TEST_F(CVOutlineViewTest, AnEditSurvivesItsRowsRefresh)
{
    // Stays empty unless the end-of-editing notification arrives with user info. Its address also
    // serves as the observer's identity, used again for the removal.
    QVariantMap ended;
    platform::NotificationCenter::defaultCenter().addObserver(&ended, TableView::TextDidEndEditingNotification, outline,
                                                              [&](const platform::Notification& n) { ended = n.userInfo; });
    outline->editColumn(0, 1, true);
    ASSERT_TRUE(editor());
    // Typing through key events sets the line edit's modified flag, which setText would clear. The
    // later text "Ki", without "beta" in front, shows that typing replaced the old name.
    for (const char key : {'K', 'i'}) {
        QKeyEvent press(QEvent::KeyPress, key, key == 'K' ? Qt::ShiftModifier : Qt::NoModifier, QString(QLatin1Char(key)));
        QApplication::sendEvent(editor(), &press);
    }
    outline->reloadItem(outline->itemAtRow(1));
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->text().toStdString(), "Ki");
    EXPECT_EQ(outline->editedRow(), 1);

    // The pointer is kept past the reload, to tell the old editor from the new one and to send a
    // late signal in its name.
    QLineEdit* released = outline->currentEditor();
    ASSERT_TRUE(released);
    outline->reloadData();
    EXPECT_EQ(outline->currentEditor(), nullptr);
    EXPECT_EQ(outline->editedRow(), -1);
    outline->editColumn(0, 2, true);
    QLineEdit* reopened = outline->currentEditor();
    ASSERT_TRUE(reopened);
    EXPECT_NE(reopened, released);
    // This plays the old editor reporting its end after another has opened. The outline has to
    // match the signal's editor with its current one; taking it for its own would close the edit
    // in row 2.
    Q_EMIT outline->itemDelegate()->closeEditor(released, QAbstractItemDelegate::NoHint);
    EXPECT_EQ(outline->editedRow(), 2) << "the editor opened after the reload still edits";
    EXPECT_TRUE(ended.isEmpty());
    // The observer's lambda refers to ended, so it has to be removed before that local goes out of
    // scope.
    platform::NotificationCenter::defaultCenter().removeObserver(&ended);
}

TEST_F(CVOutlineViewTest, EscapeInABoundOutlineGoesToTheDelegateWhenItDiscards)
{
    TreeController controller;
    controller.setChildrenKeyPath("children");
    controller.setContent(source.roots);
    // Declared after the controller and so destroyed before it. This outline gets no data source;
    // its four rows come from the content binding.
    CVOutlineView bound(rows);
    TableColumn* column = bound.addTableColumn(std::make_unique<TableColumn>("Name", "Name"));
    ASSERT_TRUE(bind(column, BindingName::Value, &controller, "arrangedObjects.name"));
    ASSERT_TRUE(bind(&bound, BindingName::Content, &controller, "arrangedObjects"));
    bound.setDelegate(&recorder);
    bound.setGeometry(0, 0, 300, 200);
    bound.show();
    ASSERT_EQ(bound.numberOfRows(), 4);
    const auto editorOf = [&] { return bound.viewport()->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly); };

    // Without the operation Escape does nothing: the edit goes on.
    bound.editColumn(0, 2, true);
    ASSERT_TRUE(editorOf());
    // The edit is left open on purpose: the second Escape below is sent to this same editor, with
    // nothing changed but the delegate's answer.
    editorOf()->setText("changed");
    press(editorOf(), Qt::Key_Escape);
    EXPECT_EQ(bound.editedRow(), 2);
    EXPECT_TRUE(recorder.calls.isEmpty());

    // With it, the delegate discards the edit and nothing is written.
    recorder.discards = true;
    press(editorOf(), Qt::Key_Escape);
    // The item handed over still has its stored name, "gamma", although the editor reads
    // "changed".
    EXPECT_EQ(recorder.calls, QStringList({ "discard Name gamma" }));
    // The recorder merely logs the discard, so it is the outline that closes the editor.
    EXPECT_EQ(bound.editedRow(), -1);
    EXPECT_EQ(valueForKey(source.roots.at(2), "name").toString(), "gamma");
    unbind(column, BindingName::Value);
    unbind(&bound, BindingName::Content);
}

TEST_F(CVOutlineViewTest, AnimatedRowsReloadOnATimerUntilStopped)
{
    recorder.items.insert("job", source.roots.at(1));
    recorder.items.insert("hidden", QVariant());
    outline->startAnimationForItemWithIdentifier("job");
    // Starting the same identifier again must not list it twice.
    outline->startAnimationForItemWithIdentifier("job");
    EXPECT_EQ(outline->animatedIdentifiers(), QVariantList({ "job" }));
    // No item for the identifier, or a delegate that cannot say: no animation.
    outline->startAnimationForItemWithIdentifier("hidden");
    outline->startAnimationForItemWithIdentifier("unknown");
    EXPECT_EQ(outline->animatedIdentifiers(), QVariantList({ "job" }));

    // Each tick asks for the item again and reloads its row.
    recorder.identified = 0;
    EXPECT_TRUE(test::runUntil([&] { return recorder.identified >= 2; }, 30000));
    outline->stopAnimationForItemWithIdentifier("job");
    EXPECT_TRUE(outline->animatedIdentifiers().isEmpty());
    // Stopping looks the item up once more to reload its row, so the count is taken after the stop
    // and not before.
    const int afterStop = recorder.identified;
    // Keeps events running for 600 ms, so that a timer still alive has time to raise the count.
    test::runFor(600);
    EXPECT_EQ(recorder.identified, afterStop);

    // Stopping what never ran still reloads its row once.
    recorder.items.insert("idle", source.roots.at(3));
    recorder.identified = 0;
    outline->stopAnimationForItemWithIdentifier("idle");
    EXPECT_EQ(recorder.identified, 1);

    CVOutlineViewDelegate bare;
    outline->setDelegate(&bare);
    outline->startAnimationForItemWithIdentifier("job");
    EXPECT_TRUE(outline->animatedIdentifiers().isEmpty());
}

TEST_F(CVOutlineViewTest, TheDeleteEffectEndsItsRemovalExactlyOnce)
{
    // Over the rows: halfway across the visible width, halfway down the rows (or the view, if shorter).
    const QRectF united = outline->rectOfRow(1).united(outline->rectOfRow(2));
    // Both halves are rounded down before conversion to screen coordinates: a visible width of 285
    // would give 142, not 142.5.
    const QPointF expected(united.x() + std::floor(outline->visibleRect().width() / 2), united.y() + std::floor(united.height() / 2));
    // The rows are passed as 2, 1 while the expected rectangle was built from 1, 2, so the point
    // must not depend on their order.
    EXPECT_EQ(outline->deleteAnimationPointForRows({ 2, 1 }), outline->viewport()->mapToGlobal(expected.toPoint()));

    // The puffs on screen; each closes (and deletes itself) once it has faded.
    auto effectsOnScreen = [] {
        QList<DisappearingItemEffect*> effects;
        // The effects are top-level widgets and not children of the outline, which is why one can
        // outlive it.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* effect = qobject_cast<DisappearingItemEffect*>(widget); effect && effect->isVisible())
                effects.append(effect);
        return effects;
    };
    // An upper bound for the waits, which end as soon as their condition holds.
    constexpr int HungRunMs = 60000;

    int removed = 0;
    outline->selectRowIndexes({ 1 });
    outline->showDeleteAnimation([&] { ++removed; });
    EXPECT_EQ(removed, 0);
    // A reload while the effect plays must neither run the removal early nor lose it.
    outline->reloadData();
    EXPECT_TRUE(test::runUntil([&] { return removed == 1; }, HungRunMs));
    EXPECT_TRUE(test::runUntil([&] { return effectsOnScreen().isEmpty(); }, HungRunMs)) << "the effect has gone";
    // Checked again once the effect has gone, because its end is where a second call would come
    // from.
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(outline->pendingDeleteAnimations(), 0);

    // The outline goes away while the effect plays: the removal happens then, and not again later.
    int removedEarly = 0;
    // Made apart from the fixture's outline so that the test can choose the moment of its
    // destruction.
    auto* doomed = new CVOutlineView(rows);
    doomed->setOutlineDataSource(&source);
    doomed->addTableColumn(std::make_unique<TableColumn>("Name", "Name"));
    doomed->reloadData();
    doomed->showDeleteAnimationForRows({ 0 }, [&] { ++removedEarly; });
    delete doomed;
    // No events are processed between the delete and this check, so the removal has to run inside
    // the destructor.
    EXPECT_EQ(removedEarly, 1);
    // Its effect plays on to its end, and ending calls nothing more.
    EXPECT_EQ(effectsOnScreen().size(), 1);
    EXPECT_TRUE(test::runUntil([&] { return effectsOnScreen().isEmpty(); }, HungRunMs));
    EXPECT_EQ(removedEarly, 1);

    // The effect goes away before it has played (the program quitting): the removal happens then.
    int removedWithEffect = 0;
    outline->showDeleteAnimationForRows({ 0 }, [&] { ++removedWithEffect; });
    const QList<DisappearingItemEffect*> effects = effectsOnScreen();
    // Earlier effects were waited out, so the one found here belongs to the call above.
    ASSERT_EQ(effects.size(), 1);
    delete effects.first();
    EXPECT_EQ(removedWithEffect, 1);
    EXPECT_EQ(outline->pendingDeleteAnimations(), 0);
}

TEST_F(CVOutlineViewTest, DragPhasesReachTheDelegate)
{
    outline->registerForDraggedTypes({ "CVGroupsPboardType" });
    QMimeData mime;
    mime.setData(PasteboardTypes::mimeTypeForType("CVGroupsPboardType"), "groups");
    const QPoint at = outline->rectOfRow(1).center().toPoint();
    const auto send = [&](QEvent::Type type) {
        if (type == QEvent::Drop) {
            QDropEvent event(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(outline->viewport(), &event);
        } else if (type == QEvent::DragLeave) {
            QDragLeaveEvent event;
            QApplication::sendEvent(outline->viewport(), &event);
        } else {
            // QDragMoveEvent takes the event type as its last argument, so this branch can build
            // the DragEnter.
            QDragMoveEvent event(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier, type);
            QApplication::sendEvent(outline->viewport(), &event);
        }
    };
    // Two separate drags: one enters and leaves, the other enters and drops. Each entry must be
    // reported anew.
    send(QEvent::DragEnter);
    send(QEvent::DragLeave);
    send(QEvent::DragEnter);
    send(QEvent::Drop);
    EXPECT_EQ(recorder.calls, QStringList({ "drag in", "drag out", "drag in", "dropped" }));

    // Rows dragged out: the delegate's image, then the end, with the delete operation also the removal.
    recorder.calls.clear();
    QPointF offset;
    const QImage image = outline->dragImageForRows({ 0, 1 }, offset);
    EXPECT_EQ(image.size(), QSize(10, 20));
    EXPECT_EQ(offset, QPointF(2, 3));
    outline->draggedImageEndedAt(image, QPoint(), QPoint(), DragOperation::Move);
    outline->draggedImageEndedAt(image, QPoint(), QPoint(), DragOperation::Delete);
    // "dragging" comes from asking for the image, the first "drag ended" from the move, and the
    // last two entries from the delete, which reports the end before the removal.
    EXPECT_EQ(recorder.calls, QStringList({ "dragging", "drag ended", "drag ended", "delete dragged" }));

    CVOutlineViewDelegate bare;
    outline->setDelegate(&bare);
    // The outline must still supply an image when the delegate overrides nothing.
    EXPECT_FALSE(outline->dragImageForRows({ 0 }, offset).isNull());
}
