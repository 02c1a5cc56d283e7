/*
 * Drives the smart group sheet through its own controls and checks the rows it shows, the rules it
 * stores and the members the group ends up with. The controller fills rule rows and scope rows
 * from a group, or with defaults for a new one. Edits stay in those rows until a save writes them
 * to the group's stored rule set; a cancel drops them. Members are worked out after the save on an
 * operation queue, so a test must run the event loop before it reads them. The library, items and
 * labels come from the base fixture.
 */
#include "model/CVSmartGroup.h"
#include "platform/core/OperationQueue.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/control/TokenField.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/window/Window.h"
#include "search/CVRuleField.h"
#include "search/CVRuleGroupItemView.h"
#include "search/CVRuleGroupView.h"
#include "search/CVRuleItemView.h"
#include "search/CVRuleSet.h"
#include "search/CVRuleValue.h"
#include "search/CVRuleView.h"
#include "search/CVSavedRuleSet.h"
#include "search/CVSavedRuleValue.h"
#include "search/CVSmartGroupController.h"
#include "search/CVSmartGroupEvaluator.h"

#include "tests/search/RuleFixture.h"

#include <QElapsedTimer>

namespace {

// Adds a parent window, a controller and the evaluator to the rule fixture. The controller is made
// together with the fixture object, before SetUp runs, and one test opens its sheet twice, so it
// must cope with being used again.
class SmartGroupControllerTest : public RuleFixture {
protected:
    void SetUp() override
    {
        // Installed before the base fixture sets up the library, so that the evaluation service is
        // already in place when a smart group first needs it.
        CVSmartGroupEvaluator::install();
        RuleFixture::SetUp();
        makeItems();
        parent = std::make_unique<platform::Window>(QRectF(100, 100, 700, 500));
    }
    void TearDown() override
    {
        // Takes things down from the outside in: the controller before the window its sheet
        // belongs to, and both while the library they refer to still exists. The shared evaluation
        // service is cleared last, so that it does not carry over into other tests.
        controller.reset();
        parent.reset();
        RuleFixture::TearDown();
        CVSmartGroupEvaluationService::setShared(nullptr);
    }

    // Types text into a field the way the user does: the field changes, then its delegate hears of it.
    static void type(platform::TextField* field, platform::TextFieldDelegate* delegate, const QString& text)
    {
        field->setStringValue(text);
        delegate->controlTextDidChange(field);
    }
    static void choose(platform::PopUpButton* popUp, const QString& title)
    {
        // A missing title gives a negative index and fails here with the title in the message,
        // before the selection changes. The action is sent by hand to stand in for the user's
        // click, since that is how the row learns of the choice.
        const int index = popUp->indexOfItemWithTitle(title);
        ASSERT_GE(index, 0) << title.toStdString();
        popUp->selectItemAtIndex(index);
        popUp->sendAction(popUp->action(), popUp->target());
    }
    // Copies the items into a list of base pointers, because a Qt list of CVItem pointers does not
    // convert to the list type namesOf() takes.
    QStringList members(CVSmartGroup* group)
    {
        QList<platform::ManagedObject*> items;
        for (CVItem* item : group->items())
            items << item;
        return namesOf(items);
    }
    // Gives null when the row's current editor is something other than a text field, such as the
    // pop-up button of a rating rule.
    platform::TextField* valueField(CVRuleItemView* row) { return dynamic_cast<platform::TextField*>(row->currentValueView()); }

    std::unique_ptr<platform::Window> parent;
    std::unique_ptr<CVSmartGroupController> controller = std::make_unique<CVSmartGroupController>();
};

} // namespace

TEST_F(SmartGroupControllerTest, ANewGroupIsMadeFromTheSheetAndItsMembersFollowWithoutBlocking)
{
    // -1 stands for "the callback has not run". The test expects 1 directly after save(), so the
    // sheet has to end within that call.
    int ended = -1;
    controller->showSheetForGroup(nullptr, library, parent.get(), [&](CVSmartGroupController*, qint64 code) { ended = int(code); });
    // A new group: all rules, no name (Save disabled), one "Name" rule "is", one "Entire Library" row.
    EXPECT_TRUE(controller->matchAll());
    EXPECT_FALSE(controller->canSave());
    ASSERT_EQ(controller->ruleView()->rows().size(), 1);
    CVRuleItemView* row = controller->ruleView()->rows().first();
    EXPECT_EQ(row->fieldsPopup()->titleOfSelectedItem(), QStringLiteral("Name"));
    EXPECT_EQ(row->conditionPopup()->titleOfSelectedItem(), QStringLiteral("is"));
    // The last remaining rule cannot be removed. The button becomes enabled below, once a second
    // row exists.
    EXPECT_FALSE(row->removeButton()->isEnabled());
    ASSERT_EQ(controller->groupView()->rows().size(), 1);
    CVRuleGroupItemView* scope = controller->groupView()->rows().first();
    EXPECT_EQ(scope->groupPopup()->titleOfSelectedItem(), QStringLiteral("Entire Library"));
    EXPECT_FALSE(scope->addButton()->isEnabled());
    EXPECT_FALSE(scope->removeButton()->isEnabled());

    // Name, then "Name contains caf", then a second rule "Rating is greater than 1", any rule to match.
    type(controller->nameField(), controller.get(), QStringLiteral("Picked"));
    EXPECT_TRUE(controller->canSave());
    choose(row->conditionPopup(), QStringLiteral("contains"));
    type(valueField(row), row, QStringLiteral("caf"));
    row->addButton()->performClick(nullptr);
    ASSERT_EQ(controller->ruleView()->rows().size(), 2);
    EXPECT_TRUE(row->removeButton()->isEnabled());
    CVRuleItemView* second = controller->ruleView()->rows()[1];
    // Field, then condition, then value: the row's editor depends on what was chosen before, so
    // currentValueView() is fetched only after both pop-ups are set. For a rating it is a pop-up
    // button, and one star stands for the 1 in "greater than 1".
    choose(second->fieldsPopup(), QStringLiteral("Rating"));
    choose(second->conditionPopup(), QStringLiteral("is greater than"));
    choose(dynamic_cast<platform::PopUpButton*>(second->currentValueView()), QString(1, QChar(0x2605)));

    QElapsedTimer clock;
    clock.start();
    controller->save(nullptr);
    EXPECT_EQ(ended, 1);
    CVSmartGroup* group = controller->savedGroup();
    ASSERT_TRUE(group);
    EXPECT_EQ(group->name(), QStringLiteral("Picked"));
    const QList<platform::ManagedObject*> rules = CVSavedRuleSet::ruleValues(group->ruleSet());
    // The stored rules keep the order of the rows, so index 1 is the rating rule.
    ASSERT_EQ(rules.size(), 2);
    EXPECT_EQ(CVSavedRuleValue::keyString(rules[1]), QStringLiteral("rating"));
    // All rules: no item is both named with "caf" and rated above 1.
    ASSERT_TRUE(test::runUntil([&] { return !group->operationQueue() || group->operationQueue()->operationCount() == 0; }));
    // The group starts out empty, so an empty result cannot be waited for directly. The test waits
    // until the queue has run dry, then runs the event loop a little longer so that members still
    // on their way to the main thread would show up.
    test::runFor(10);
    EXPECT_EQ(members(group), QStringList());

    // Edited again: any rule matches, so B (by name) and A and C (by rating) join, in the background.
    controller->showSheetForGroup(group, library, parent.get());
    // The sheet is filled again from the stored group: its name, both rules and the text "caf"
    // must survive the round trip.
    EXPECT_EQ(controller->groupName(), QStringLiteral("Picked"));
    ASSERT_EQ(controller->ruleView()->rows().size(), 2);
    EXPECT_EQ(valueField(controller->ruleView()->rows()[0])->stringValue(), QStringLiteral("caf"));
    controller->setMatchAll(false);
    controller->save(nullptr);
    // Read without running the event loop in between, so the group must still have its old, empty
    // membership. The three members appear only in the wait that follows.
    EXPECT_TRUE(members(group).isEmpty()) << "the save does not wait for the evaluation";
    ASSERT_TRUE(test::runUntil([&] { return members(group).size() == 3; }));
    EXPECT_EQ(members(group), (QStringList{QStringLiteral("Budget Report"), QStringLiteral("Caf\u00e9 menu"), QStringLiteral("plan*b")}));
}

TEST_F(SmartGroupControllerTest, CancelLeavesTheGroupAndRelativeDatesShowAsQuantityAndUnit)
{
    auto* group = dynamic_cast<CVSmartGroup*>(context()->insertNewObjectForEntityForName(QStringLiteral("SmartGroup")));
    group->setName(QStringLiteral("Recent"));
    library->addGroupsObject(group);
    CVRuleSet rules;
    rules.setMatchAll(true);
    auto recent = std::make_shared<CVRuleValue>();
    recent->setKeyString(QStringLiteral("dateAdded"));
    recent->setValueType(2);
    recent->setConditionType(300);
    // The value is a quantity followed by a unit letter. The sheet has to take "7w" apart into the
    // text "7" and the unit "weeks", and condition 300 has to appear as "is in the last".
    recent->setValue(QStringLiteral("7w"));
    rules.addRuleValue(recent);
    // Gives the group a stored rule to compare with. Everything done in the sheet afterwards must
    // leave this "7w" as it is.
    CVSavedRuleSet::takeValuesFromRuleSet(group->ruleSet(), rules);
    ASSERT_TRUE(manager.saveLibrary());

    controller->showSheetForGroup(group, library, parent.get());
    CVRuleItemView* row = controller->ruleView()->rows().first();
    EXPECT_EQ(row->conditionPopup()->titleOfSelectedItem(), QStringLiteral("is in the last"));
    const QList<platform::View*> parts = row->currentValueView()->subviews();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(dynamic_cast<platform::TextField*>(parts[0])->stringValue(), QStringLiteral("7"));
    EXPECT_EQ(dynamic_cast<platform::PopUpButton*>(parts[1])->titleOfSelectedItem(), QStringLiteral("weeks"));
    // "is before" brings a date picker with today; back to "is in the last" brings 1 day.
    row->chooseCondition(1);
    // Changing the condition replaces the value with one of the type the new condition needs. The
    // former "7w" is not remembered, so going back to condition 300 starts from "1d".
    EXPECT_EQ(row->ruleValue()->value().typeId(), QMetaType::QDateTime);
    row->chooseCondition(300);
    EXPECT_EQ(row->ruleValue()->value().toString(), QStringLiteral("1d"));
    // "is today" needs no value: the editor hides.
    row->chooseCondition(303);
    EXPECT_TRUE(row->currentValueView()->isHidden());

    // A quantity below 1 keeps the sheet from saving.
    row->chooseCondition(300);
    // Fetched again after the condition has changed, because the quantity field belongs to the
    // editor now shown. The row is not told of the new text, so save() itself has to notice the 0.
    auto* quantity = dynamic_cast<platform::TextField*>(row->currentValueView()->subviews()[0]);
    quantity->setStringValue(QStringLiteral("0"));
    controller->save(nullptr);
    // If the save had gone through, the stored value would no longer be "7w".
    EXPECT_EQ(CVSavedRuleValue::valueObject(CVSavedRuleSet::ruleValues(group->ruleSet()).first()).toString(), QStringLiteral("7w"));

    type(controller->nameField(), controller.get(), QStringLiteral("Changed"));
    controller->cancel(nullptr);
    // The refused save left the sheet open, so the cancel has to discard the new name as well as
    // the changed rule.
    EXPECT_EQ(group->name(), QStringLiteral("Recent"));
    const QList<platform::ManagedObject*> stored = CVSavedRuleSet::ruleValues(group->ruleSet());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(CVSavedRuleValue::conditionType(stored.first()), 300u);
    EXPECT_EQ(CVSavedRuleValue::valueObject(stored.first()).toString(), QStringLiteral("7w"));
}

TEST_F(SmartGroupControllerTest, ScopeRowsOfferFreeGroupsButNeverTheEditedOneOrACycle)
{
    // Inserts a group of the given entity and adds it to the library. It returns the base type, so
    // callers that need a smart group cast the result.
    const auto newGroup = [&](const char* entity, const QString& name) {
        auto* group = dynamic_cast<CVGroup*>(context()->insertNewObjectForEntityForName(QString::fromLatin1(entity)));
        group->setName(name);
        library->addGroupsObject(group);
        return group;
    };
    CVGroup* plain = newGroup("ItemGroup", QStringLiteral("Plain"));
    auto* edited = dynamic_cast<CVSmartGroup*>(newGroup("SmartGroup", QStringLiteral("Edited")));
    auto* other = dynamic_cast<CVSmartGroup*>(newGroup("SmartGroup", QStringLiteral("Other")));
    // Other searches the edited group: picking it would make a cycle.
    CVRuleSet otherRules;
    // Makes "Other" search within "Edited". If "Edited" could then pick "Other" as its scope, each
    // would need the other's members first. The sheet must therefore refuse "Other", though it is
    // a different group, while "Plain" stays allowed.
    otherRules.addGroupSetting(CVRuleGroupSetting::groupSettingWithGroup(edited));
    CVSavedRuleSet::takeValuesFromRuleSet(other->ruleSet(), otherRules);
    ASSERT_TRUE(manager.saveLibrary());

    controller->showSheetForGroup(edited, library, parent.get());
    CVRuleGroupView* scope = controller->groupView();
    EXPECT_FALSE(scope->topLevelGroups().contains(edited));
    EXPECT_FALSE(scope->groupItemViewCanSelectGroup(scope->rows().first(), other));
    EXPECT_TRUE(scope->groupItemViewCanSelectGroup(scope->rows().first(), plain));

    scope->rows().first()->chooseGroup(plain);
    // A plain group has no subfolders, so the option is hidden. With a group chosen in place of
    // the entire library, adding another scope row makes sense and the button is enabled.
    EXPECT_TRUE(scope->rows().first()->subfoldersCheckbox()->isHidden());
    EXPECT_TRUE(scope->rows().first()->addButton()->isEnabled());
    scope->rows().first()->addButton()->performClick(nullptr);
    ASSERT_EQ(scope->rows().size(), 2);
    // The new row must not start with a group that another row already uses.
    EXPECT_NE(scope->rows()[1]->groupSetting()->group(), plain);
    EXPECT_TRUE(scope->rows()[1]->removeButton()->isEnabled());
    // The search text appears in the first row only, so that it is not repeated down the list.
    EXPECT_TRUE(scope->rows()[0]->showSearchText());
    EXPECT_FALSE(scope->rows()[1]->showSearchText());
    // "Entire Library" in any row leaves it alone.
    scope->rows()[1]->chooseGroup(nullptr);
    // A null group stands for the entire library, which already includes any other scope. Choosing
    // it in the second row therefore removes the first row and disables adding more.
    ASSERT_EQ(scope->rows().size(), 1);
    EXPECT_FALSE(scope->rows().first()->groupSetting()->group());
    EXPECT_FALSE(scope->rows().first()->addButton()->isEnabled());
}

// The "Tags" rule takes its tags as tokens and completes the tags that have items, keeping what was typed;
// the "Label" list follows the library's labels while the sheet is open, and a label that goes leaves
// the rule that chose it with no label.
TEST_F(SmartGroupControllerTest, TheTagsRuleCompletesAndTheLabelListFollowsTheLibrary)
{
    CVTag::tagWithName(QStringLiteral("Workshop"), context()); // no items
    controller->showSheetForGroup(nullptr, library, parent.get());
    CVRuleItemView* row = controller->ruleView()->rows().first();
    choose(row->fieldsPopup(), QStringLiteral("Tags"));
    auto* tokens = dynamic_cast<platform::TokenField*>(row->currentValueView());
    ASSERT_TRUE(tokens);
    int selected = -1;
    // The typed letters stay as they are and only the rest is filled in: "wo" plus "rk" gives
    // "work", though the tag is written "Work". "Workshop" begins the same way but has no items,
    // so it is not offered.
    EXPECT_EQ(row->completionsForSubstring(tokens, QStringLiteral("wo"), 0, &selected),
              (QStringList{QStringLiteral("work"), QStringLiteral("work Trip")}));
    EXPECT_TRUE(row->completionsForSubstring(tokens, QStringLiteral("x"), 0, &selected).isEmpty());
    tokens->setObjectValue(QStringList{QStringLiteral("Work"), QStringLiteral("Travel")});
    row->controlTextDidChange(tokens);
    // Several tokens are stored as one string joined with commas.
    EXPECT_EQ(row->ruleValue()->value().toString(), QStringLiteral("Work,Travel"));

    controller->ruleView()->addRuleAfterItemView(row);
    CVRuleItemView* labelRow = controller->ruleView()->rows().last();
    choose(labelRow->fieldsPopup(), QStringLiteral("Label"));
    // Fetches the editor anew on each call, so the check still holds if the row replaces its
    // pop-up button when the labels change. Any other kind of editor gives an empty list.
    const auto labels = [&] {
        auto* popUp = dynamic_cast<platform::PopUpButton*>(labelRow->currentValueView());
        return popUp ? popUp->itemTitles() : QStringList();
    };
    EXPECT_EQ(labels(), (QStringList{QStringLiteral("None"), QStringLiteral("Blue"), QStringLiteral("Red")}));
    newLabel(QStringLiteral("Green"));
    // Neither change is saved, and the sheet stays open. The list must pick up the new label and
    // the new name, and sort again: "Azure" takes the place of "Blue", and "Green" goes before
    // "Red", with "None" staying on top.
    blue->setName(QStringLiteral("Azure"));
    EXPECT_EQ(labels(), (QStringList{QStringLiteral("None"), QStringLiteral("Azure"), QStringLiteral("Green"), QStringLiteral("Red")}));

    choose(dynamic_cast<platform::PopUpButton*>(labelRow->currentValueView()), QStringLiteral("Red"));
    // The rule holds the label object itself rather than its name, which is why deleting the label
    // has to reach the rule too.
    EXPECT_EQ(platform::toObject(labelRow->ruleValue()->value()), red);
    library->removeLabelsObject(red);
    context()->deleteObject(red);
    // Pushes the deletion out to observers now, as the test does not return to the event loop. The
    // rule must drop its label then, or it would go on referring to a deleted object while the
    // pop-up button shows "None".
    context()->processPendingChanges();
    EXPECT_TRUE(labelRow->ruleValue()->value().isNull());
    EXPECT_EQ(labels(), (QStringList{QStringLiteral("None"), QStringLiteral("Azure"), QStringLiteral("Green")}));
    EXPECT_EQ(dynamic_cast<platform::PopUpButton*>(labelRow->currentValueView())->titleOfSelectedItem(), QStringLiteral("None"));
    controller->cancel(nullptr);
}
