/*
 * Drives the change-tags sheet from code, in place of a user: tokens are put into its field, the
 * two pop-ups are set and the Change or Cancel action is called. The fixture swaps in a scripted
 * presenter, strips the items of their tags and clears the two remembered choices, since presenter
 * and defaults are shared by the whole process. One test covers turning text into tags and
 * completing it; the other runs the sheet repeatedly and checks the items' tags and the stored
 * choices after each run.
 */
#include "search/CVChangeTagsPanel.h"
#include "model/CVItemGroup.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/control/TokenField.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/panel/ScriptedPresenter.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "platform/ui/window/Window.h"

#include "tests/search/RuleFixture.h"

#include <QSet>

namespace {

// Sorted without regard to case, so the order in which an item gives its tags does not matter;
// expected lists have to be written in that order.
QStringList tagNames(const QList<CVTag*>& tags)
{
    QStringList names;
    for (CVTag* tag : tags)
        names << tag->name();
    names.sort(Qt::CaseInsensitive);
    return names;
}

class ChangeTagsPanelTest : public RuleFixture {
protected:
    void SetUp() override
    {
        // Installed before the base fixture sets up, so that it is already in place for whatever
        // that does. install() hands back the presenter it replaces, which TearDown puts back.
        previousPresenter = platform::Presenter::install(std::make_unique<platform::ScriptedPresenter>());
        RuleFixture::SetUp();
        makeItems();
        // Only the tags each test gives.
        for (CVItem* item : {a, b, c})
            for (CVTag* tag : item->tags())
                tag->removeItemsObject(item);
        platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
        // A new panel takes up remembered choices, so values left by an earlier run would change
        // the starting point and spoil the check that Cancel stores nothing.
        defaults.removeObjectForKey(CVChangeTagsPanel::CVChangeTagsChangeContextKey);
        defaults.removeObjectForKey(CVChangeTagsPanel::CVChangeTagsItemContextKey);
        parent = std::make_unique<platform::Window>(QRectF(100, 100, 600, 400));
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the window goes while the scripted presenter is
        // still installed.
        parent.reset();
        RuleFixture::TearDown();
        platform::Presenter::install(std::move(previousPresenter));
    }

    // Answers the tag itself, so that a test can check for that very object and not just for its
    // name.
    CVTag* taggedWith(const QString& name, CVItem* item)
    {
        CVTag* tag = CVTag::tagWithName(name, context());
        tag->addItemsObject(item);
        return tag;
    }
    // Runs the sheet over the items and the group and answers the choices it ended with.
    void runSheet(CVChangeTagsPanel& panel, const QList<CVItem*>& items, CVGroup* group, const QStringList& tokens,
                  int changeContext, int itemContext, bool change)
    {
        // The sheet ends with 1 for Change and 0 for Cancel, so -1 stands for "not ended yet". The
        // callback writes to this local variable, which is why the end is awaited before going on.
        qint64 ended = -1;
        panel.showSheetToChangeTagsOnItems(items, group, parent.get(), [&](CVChangeTagsPanel*, qint64 code) { ended = code; });
        EXPECT_TRUE(panel.tags().isEmpty()) << "each run starts empty";
        // The tokens take the same way as typed text: the panel turns each into an object, then
        // shouldAddObjects decides which of them the field receives.
        QVariantList objects;
        for (const QString& token : tokens)
            objects << *panel.representedObjectForEditingString(panel.tagsField(), token);
        panel.tagsField()->setObjectValue(panel.shouldAddObjects(panel.tagsField(), objects, 0));
        // The index is set from code and the matching action is then called by hand, which is how
        // the panel learns of the choice. The second pop-up is treated alike.
        panel.changePopup()->selectItemAtIndex(changeContext);
        panel.takeChangeContext(panel.changePopup());
        panel.itemsPopup()->selectItemAtIndex(itemContext);
        panel.takeItemContext(panel.itemsPopup());
        if (change)
            panel.changeTags(nullptr);
        else
            panel.cancel(nullptr);
        // The end may arrive through the event loop, so events are run until the code is there.
        ASSERT_TRUE(test::runUntil([&] { return ended >= 0; }));
        EXPECT_EQ(ended, change ? 1 : 0);
        // Changing the items is a step of its own, made by the caller after the sheet ended with
        // 1; a cancelled run does not reach it.
        if (ended == 1)
            panel.applyToItems();
    }

    std::unique_ptr<platform::Presenter> previousPresenter;
    std::unique_ptr<platform::Window> parent;
};

// Pasted text is split at ",", each piece trimmed and empty ones skipped, into existing tags (with
// items) or new ones; completion offers the tags with items that start with what was typed, keeping it
// as typed, in case-insensitive order, and not those already in the field.
TEST_F(ChangeTagsPanelTest, PastedTextBecomesTagsAndCompletionKeepsWhatWasTyped)
{
    CVTag* project = taggedWith(QStringLiteral("project"), a);
    taggedWith(QStringLiteral("Prototype"), b);
    CVTag::tagWithName(QStringLiteral("Probe"), context()); // no items
    CVChangeTagsPanel panel;

    // A pasteboard with its own name keeps the test away from the one the user copies to.
    platform::Pasteboard& pasteboard = platform::Pasteboard::pasteboardWithName(QStringLiteral("ChangeTagsTest"));
    pasteboard.declareTypes({platform::PasteboardType::String}, nullptr);
    // Splits into " a", " b", "", "c\n" and " project". The empty piece is dropped and the line
    // break is trimmed off like a blank, which leaves four tags.
    pasteboard.setString(QStringLiteral(" a, b,,c\n, project"), platform::PasteboardType::String);
    const std::optional<QVariantList> read = panel.readFromPasteboard(panel.tagsField(), pasteboard);
    ASSERT_TRUE(read);
    QList<CVTag*> tags;
    for (const QVariant& value : *read)
        tags << dynamic_cast<CVTag*>(platform::toObject(value));
    ASSERT_EQ(tags.size(), 4);
    EXPECT_EQ(tags[0]->name(), QStringLiteral("a"));
    EXPECT_EQ(tags[1]->name(), QStringLiteral("b"));
    EXPECT_EQ(tags[2]->name(), QStringLiteral("c"));
    EXPECT_EQ(tags[3], project) << "the existing tag, not a new one";

    // Written back, the tags travel as groups and as their names.
    ASSERT_EQ(panel.writeRepresentedObjects(panel.tagsField(), *read, pasteboard), std::optional<bool>(true));
    // The order of the tokens is kept, and the names are joined by a comma without a blank.
    EXPECT_EQ(pasteboard.stringForType(platform::PasteboardType::String), QStringLiteral("a,b,c,project"));

    // Blank text is no token; a typed name that exists (case aside) is that tag.
    EXPECT_EQ(panel.representedObjectForEditingString(panel.tagsField(), QStringLiteral("  ")), QVariant(QString()));
    EXPECT_EQ(panel.representedObjectForEditingString(panel.tagsField(), QStringLiteral(" PROJECT ")), platform::fromObject(project));
    EXPECT_TRUE(panel.shouldAddObjects(panel.tagsField(), {QVariant(QString()), QStringLiteral("text")}, 0).isEmpty());

    int selected = -1;
    // "project" is offered as "Project", the typed "Pro" followed by the rest of the name. "Probe"
    // begins the same way but has no items, so it is left out.
    EXPECT_EQ(panel.completionsForSubstring(panel.tagsField(), QStringLiteral("Pro"), 0, &selected),
              (QStringList{QStringLiteral("Project"), QStringLiteral("Prototype")}));
    // With project already in the field, only Prototype remains to be offered, now spelled with
    // the small "p" that was typed.
    panel.tagsField()->setObjectValue(QVariantList{platform::fromObject(project)});
    EXPECT_EQ(panel.completionsForSubstring(panel.tagsField(), QStringLiteral("pro"), 0, &selected),
              QStringList{QStringLiteral("prototype")});
}

// Add, remove and replace over the selected items or all items of the group; Cancel changes nothing and
// leaves the remembered choices as they were, Change remembers them for the next run.
TEST_F(ChangeTagsPanelTest, TheChangeReachesTheChosenItemsAndChangeRemembersTheChoices)
{
    CVTag* work = taggedWith(QStringLiteral("work"), a);
    CVTag* home = taggedWith(QStringLiteral("home"), b);
    auto* group = dynamic_cast<CVItemGroup*>(context()->insertNewObjectForEntityForName(QStringLiteral("ItemGroup")));
    library->addGroupsObject(group);
    group->addItems({b, c});
    CVChangeTagsPanel panel;
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();

    // A token is given although the run is cancelled, so there is a change that could wrongly get
    // through.
    runSheet(panel, {a}, group, {QStringLiteral("trip")}, CVChangeTagsPanel::AddTags, CVChangeTagsPanel::SelectedItems, false);
    EXPECT_EQ(tagNames(a->tags()), QStringList{QStringLiteral("work")}) << "Cancel changes nothing";
    EXPECT_FALSE(defaults.objectForKey(CVChangeTagsPanel::CVChangeTagsChangeContextKey).isValid());

    // The last three lists are the tag names expected on the fixture's items a, b and c after the
    // step.
    struct Step {
        const char* what;
        QList<CVItem*> selected;
        QStringList tokens;
        int change;
        int items;
        QStringList a, b, c;
    };
    // The steps build on one another, so their order matters. At the start a has work, b has home
    // and c has nothing, and the group holds b and c. "Work" in the first step must find the
    // existing work. The third step leaves a alone, as it is outside the group, and the last
    // leaves b alone, as it is not selected.
    const Step steps[] = {
        {"add to the selection", {a, b}, {QStringLiteral("trip"), QStringLiteral("Work")}, 0, 0,
         {QStringLiteral("trip"), QStringLiteral("work")}, {QStringLiteral("home"), QStringLiteral("trip"), QStringLiteral("work")}, {}},
        {"remove from the group's items, the selection aside", {a}, {QStringLiteral("trip")}, 1, 1,
         {QStringLiteral("trip"), QStringLiteral("work")}, {QStringLiteral("home"), QStringLiteral("work")}, {}},
        {"replace on the group's items", {a}, {QStringLiteral("home"), QStringLiteral("new")}, 2, 1,
         {QStringLiteral("trip"), QStringLiteral("work")}, {QStringLiteral("home"), QStringLiteral("new")},
         {QStringLiteral("home"), QStringLiteral("new")}},
        {"replace with nothing", {a, c}, {}, 2, 0, {}, {QStringLiteral("home"), QStringLiteral("new")}, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        runSheet(panel, step.selected, group, step.tokens, step.change, step.items, true);
        EXPECT_EQ(tagNames(a->tags()), step.a);
        EXPECT_EQ(tagNames(b->tags()), step.b);
        EXPECT_EQ(tagNames(c->tags()), step.c);
        EXPECT_EQ(defaults.integerForKey(CVChangeTagsPanel::CVChangeTagsChangeContextKey), step.change);
        EXPECT_EQ(defaults.integerForKey(CVChangeTagsPanel::CVChangeTagsItemContextKey), step.items);
    }
    // Both a and b had work after the first step; b lost it in the third and a in the fourth.
    EXPECT_EQ(work->items(), QList<CVItem*>{});
    EXPECT_TRUE(home->items().contains(b));

    // A new sheet starts from the remembered choices; the group choice is offered only for a group
    // with items, the selection only when there is one.
    CVChangeTagsPanel next;
    // The last step stored Replace together with the selected items, and a panel reads the first
    // of these as soon as it is made.
    EXPECT_EQ(next.changeContext(), CVChangeTagsPanel::ReplaceTags);
    next.showSheetToChangeTagsOnItems({}, group, parent.get(), [](CVChangeTagsPanel*, qint64) {});
    // The remembered choice was the selected items, but with nothing selected the sheet has to
    // move to the group.
    EXPECT_EQ(next.itemContext(), CVChangeTagsPanel::GroupItems) << "no selection: the group's items";
    EXPECT_FALSE(next.itemsPopup()->itemAtIndex(0)->isEnabled());
    EXPECT_TRUE(next.changeButton()->isEnabled());
    next.cancel(nullptr);
    // The panel is local and the fixture's window is destroyed soon after, so the sheet is given
    // time to leave its parent first.
    test::runUntil([&] { return !next.window()->sheetParent(); });
}

} // namespace
