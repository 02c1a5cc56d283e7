/*
 * Drives the label editing window through its controller objects and checks the labels, the open
 * smart-group sheet and the swatch drawing that depend on them. Each test runs on the library and
 * the labels Red and Blue that the base fixture makes, with a window created over them. Alerts go
 * to a scripted presenter, so a test queues its answer first, starts the action, and then runs the
 * event loop until the answer has come through. Changes made at once are checked directly; those
 * that arrive later are waited for with test::runUntil.
 */
#include "search/CVColorImageTransformer.h"
#include "search/CVLabelController.h"
#include "search/CVLabelPreviewTableCell.h"
#include "search/CVLabelsArrayController.h"
#include "search/CVLabelsPopupButton.h"
#include "search/CVRuleItemView.h"
#include "search/CVRuleView.h"
#include "search/CVSmartGroupController.h"
#include "search/CVSmartGroupEvaluator.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"
#include "platform/ui/control/ColorWell.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/panel/ScriptedPresenter.h"
#include "platform/ui/table/TableView.h"
#include "platform/ui/window/Window.h"
#include "util/ui/ColorExtensions.h"

#include "tests/search/RuleFixture.h"

namespace {

// Adds the labels window and a scripted presenter to the library fixture. The window must be built
// after the library and its labels exist and must go before the library is closed, so SetUp and
// TearDown mirror each other.
class LabelsWindowTest : public RuleFixture {
protected:
    void SetUp() override
    {
        // The raw pointer is taken before the move because the unique_ptr is empty afterwards.
        // install hands back the presenter that was in place, which is kept so that TearDown can
        // restore it.
        auto scripted = std::make_unique<platform::ScriptedPresenter>();
        presented = scripted.get();
        previousPresenter = platform::Presenter::install(std::move(scripted));
        RuleFixture::SetUp();
        // The labels are made before the window, so the list starts out with Blue and Red.
        makeItems();
        window = std::make_unique<CVLabelController>();
        labels = window->labelsArrayController();
        ASSERT_TRUE(window->window());
        // Read again once window() has been called, so the tests hold the controller the window
        // has by then.
        labels = window->labelsArrayController();
        ASSERT_TRUE(labels);
    }
    void TearDown() override
    {
        // The window goes while its library is still open, and the presenter is swapped back last,
        // so that whatever closing asks still reaches the scripted one. The presented pointer must
        // not be used after that swap.
        window.reset();
        RuleFixture::TearDown();
        platform::Presenter::install(std::move(previousPresenter));
    }

    // Gives the names in the order the list shows them, unsorted by the helper itself, so a
    // comparison also checks the sorting. The cast result is used at once, so the list may hold
    // labels only.
    QStringList names() const
    {
        QStringList list;
        for (const QVariant& value : labels->arrangedObjects())
            list << dynamic_cast<CVLabel*>(platform::toObject(value))->name();
        return list;
    }
    // Selects through the wrapped object, as the list holds wrapped objects and not plain
    // pointers. ASSERT_EQ returns from this helper only: a failed selection is reported, but the
    // calling test runs on.
    void select(CVLabel* label)
    {
        labels->setSelectedObjects({platform::fromObject(label)});
        ASSERT_EQ(labels->selectedLabel(), label);
    }
    // The questions asked as sheets.
    QList<platform::ScriptedPresenter::Presentation> questions() const
    {
        // The fixture never clears the recorded presentations, so the result covers the whole test
        // so far and a count of 1 means one question since SetUp.
        QList<platform::ScriptedPresenter::Presentation> asked;
        for (const auto& presentation : presented->presentations())
            if (presentation.kind == platform::ScriptedPresenter::Presentation::Kind::AlertSheet)
                asked << presentation;
        return asked;
    }
    // Types a name into the name field and leaves it, as the user does.
    void typeName(const QString& name)
    {
        // Setting the text and calling takeName with the field as sender stands in for the field's
        // own action, so no key events are needed.
        labels->nameField()->setStringValue(name);
        labels->takeName(labels->nameField());
    }
    static QColor pixel(const platform::Image& image, int x, int y) { return image.bitmap().pixelColor(x, y); }

    // Owned by the installed presenter slot, not by the fixture.
    platform::ScriptedPresenter* presented = nullptr;
    std::unique_ptr<platform::Presenter> previousPresenter;
    std::unique_ptr<CVLabelController> window;
    // Belongs to the window controller and is valid only while window is set.
    CVLabelsArrayController* labels = nullptr;
};

// The list is sorted by name with case aside, and a rename sorts it again a moment later; a label added
// and left without a name goes again when the edit is committed or the window is asked to close.
TEST_F(LabelsWindowTest, RenamesResortAndAnAddedLabelLeftWithoutANameGoesAgain)
{
    CVLabel* apple = newLabel(QStringLiteral("apple"));
    // Lower-case "apple" comes before "Blue" only when case is ignored: by character code B (66)
    // would sort before a (97). The label was added while the window was open, and the list must
    // show it without a wait.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("apple"), QStringLiteral("Blue"), QStringLiteral("Red")}));
    select(apple);
    EXPECT_EQ(labels->nameField()->stringValue(), QStringLiteral("apple"));
    typeName(QStringLiteral("zebra"));
    EXPECT_EQ(apple->name(), QStringLiteral("zebra"));
    // The name has reached the label already, but the list is sorted again only when the event
    // loop runs, so the new order is waited for.
    ASSERT_TRUE(test::runUntil([&] { return names() == QStringList{QStringLiteral("Blue"), QStringLiteral("Red"), QStringLiteral("zebra")}; }));
    EXPECT_EQ(labels->selectedLabel(), apple) << "the renamed label stays selected";

    // Both ways of ending an edit go through the same checks. Each returns true when the edit or
    // the closing may go ahead.
    struct Ending {
        const char* what;
        std::function<bool()> end;
    };
    const Ending endings[] = {
        {"commit", [&] { return labels->commitEditing(); }},
        {"close", [&] { return window->windowShouldClose(window->window()); }},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.what);
        // With Red, Blue and the renamed label the count goes from 3 to 4 on add and back to 3 at
        // the ending, in both rounds.
        const qsizetype before = library->labels().size();
        labels->add(nullptr);
        CVLabel* added = labels->selectedLabel();
        ASSERT_TRUE(added);
        EXPECT_TRUE(added->storedName().isEmpty());
        EXPECT_EQ(library->labels().size(), before + 1);
        // rgba() compares the colours as plain 8-bit channels, while QColor's own == also looks at
        // the colour model and finer channel values.
        EXPECT_TRUE(CVExtensions::labelRedColor().rgba() == added->color().rgba()) << "a new label is red";
        EXPECT_TRUE(ending.end());
        EXPECT_EQ(library->labels().size(), before);
        EXPECT_TRUE(added->isDeleted());
    }
    EXPECT_TRUE(questions().isEmpty()) << "a label without a name goes without asking";

    // The window's edits are the library's to undo; a label that goes without the library announcing
    // it (as an undone addition does) leaves the list too.
    EXPECT_EQ(window->windowWillReturnUndoManager(window->window()), std::optional<platform::UndoManager*>(context()->undoManager()));
    labels->add(nullptr);
    CVLabel* kept = labels->selectedLabel();
    typeName(QStringLiteral("Kept"));
    ASSERT_TRUE(names().contains(QStringLiteral("Kept")));
    // Deletes through the context and not through the controller's remove, so the list has to
    // learn of it from the change itself. processPendingChanges publishes the deletion without a
    // save.
    context()->deleteObject(kept);
    context()->processPendingChanges();
    EXPECT_TRUE(test::runUntil([&] { return !names().contains(QStringLiteral("Kept")); }));
    // The selection must not go on pointing at the deleted label.
    EXPECT_NE(labels->selectedLabel(), kept);
}

// A label of a colour outside the seven shows "Other..." with the colour well; choosing a standard
// colour gives the label that colour and hides the well again; the rows draw each label's colour.
TEST_F(LabelsWindowTest, TheColourMenuShowsOtherForAColourOfItsOwnAndHidesTheWellForAStandardOne)
{
    CVLabel* teal = newLabel(QStringLiteral("Teal"));
    // The colour is set before the label is selected, so the menu has to read it on selection.
    teal->setColor(QColor(10, 140, 130));
    select(teal);
    platform::PopUpButton* menu = labels->colorPopup();
    EXPECT_EQ(menu->itemTitles().mid(0, 7), (QStringList{QStringLiteral("Red"), QStringLiteral("Orange"), QStringLiteral("Yellow"),
                                                         QStringLiteral("Green"), QStringLiteral("Blue"), QStringLiteral("Purple"),
                                                         QStringLiteral("Gray")}));
    EXPECT_TRUE(menu->itemAtIndex(7)->isSeparatorItem());
    EXPECT_EQ(menu->lastItem()->title(), QStringLiteral("Other..."));
    EXPECT_EQ(menu->titleOfSelectedItem(), QStringLiteral("Other..."));
    EXPECT_FALSE(labels->colorWell()->isHidden());

    platform::MenuItem* green = menu->itemAtIndex(menu->indexOfItemWithTitle(QStringLiteral("Green")));
    // The item is picked and then passed to the action as sender, the two steps a user's choice
    // makes.
    menu->selectItem(green);
    labels->setLabelColor(green);
    EXPECT_EQ(teal->color().rgba(), CVExtensions::labelGreenColor().rgba());
    EXPECT_EQ(menu->titleOfSelectedItem(), QStringLiteral("Green"));
    EXPECT_TRUE(labels->colorWell()->isHidden());

    // "Other..." shows the well, whose colour the label then takes.
    platform::MenuItem* other = menu->lastItem();
    // The well appears before a new colour is chosen. The label gets its colour only from
    // takeColorFromWell.
    labels->setLabelColor(other);
    EXPECT_FALSE(labels->colorWell()->isHidden());
    labels->colorWell()->setColor(QColor(200, 20, 120));
    labels->takeColorFromWell(labels->colorWell());
    EXPECT_EQ(teal->color().rgb(), QColor(200, 20, 120).rgb());
    EXPECT_EQ(menu->titleOfSelectedItem(), QStringLiteral("Other..."));

    // The cell is filled by calling the table's display method directly, so nothing has to be
    // drawn. The row is looked up because the list is sorted and Teal's place depends on the other
    // names.
    CVLabelPreviewTableCell cell;
    const qsizetype row = labels->arrangedObjects().indexOf(platform::fromObject(teal));
    labels->willDisplayDataCell(labels->labelsTable(), &cell, nullptr, row);
    EXPECT_EQ(cell.labelColor().rgb(), QColor(200, 20, 120).rgb());
    // A copy has to keep the colour as well as the object value and must be of the same class,
    // since the cast would give null for a plain cell.
    EXPECT_EQ(cell.copy()->objectValue(), cell.objectValue());
    EXPECT_EQ(dynamic_cast<CVLabelPreviewTableCell*>(cell.copy().get())->labelColor(), cell.labelColor());
}

// Removing a named label asks first; Cancel keeps it. Remove announces it, deletes it and takes it off
// its items, and the smart-group sheet's label list follows, as it follows a rename in the window.
TEST_F(LabelsWindowTest, RemovingANamedLabelAsksAndTheSmartGroupSheetFollows)
{
    CVSmartGroupEvaluator::install();
    // makeItems has given this item the red label already; setting it again makes plain what the
    // removal below has to undo.
    a->setLabel(red);
    auto parent = std::make_unique<platform::Window>(QRectF(100, 100, 700, 500));
    CVSmartGroupController sheet;
    sheet.showSheetForGroup(nullptr, library, parent.get());
    CVRuleItemView* row = sheet.ruleView()->rows().first();
    // The sheet's first row is switched to the Label field by selecting the entry and sending the
    // pop-up's action, after which the row's value view is a pop-up of labels.
    const int labelField = row->fieldsPopup()->indexOfItemWithTitle(QStringLiteral("Label"));
    ASSERT_GE(labelField, 0);
    row->fieldsPopup()->selectItemAtIndex(labelField);
    row->fieldsPopup()->sendAction(row->fieldsPopup()->action(), row->fieldsPopup()->target());
    // Asks the row for its value view on each call, as the view can be replaced. When it is no
    // pop-up the list is empty, so a comparison fails instead of crashing.
    const auto sheetLabels = [&] {
        auto* popUp = dynamic_cast<platform::PopUpButton*>(row->currentValueView());
        return popUp ? popUp->itemTitles() : QStringList();
    };
    EXPECT_EQ(sheetLabels(), (QStringList{QStringLiteral("None"), QStringLiteral("Blue"), QStringLiteral("Red")}));

    select(blue);
    typeName(QStringLiteral("Azure"));
    // Checked without running the event loop, so the sheet has to take the new name at once.
    EXPECT_EQ(sheetLabels(), (QStringList{QStringLiteral("None"), QStringLiteral("Azure"), QStringLiteral("Red")}));

    int announced = 0;
    // Red counts as 1 and another label as 100, so a total of 1 proves a single notice for the
    // right label; a wrong one would bring it to at least 100.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, CVLabelsArrayController::CVLabelWillBeRemovedNotification, nullptr,
        [&](const platform::Notification& notification) { announced += notification.object == red ? 1 : 100; });
    select(red);
    // The answer is queued before the question is asked. The second button is Cancel, as the
    // titles checked below show.
    presented->answerAlert(platform::Alert::SecondButtonReturn);
    labels->tableViewDeleteSelection(labels->labelsTable());
    // The sheet is still open when the call returns, so the label's fate is known only after the
    // event loop has run.
    EXPECT_TRUE(labels->isAskingToRemove());
    ASSERT_TRUE(test::runUntil([&] { return !labels->isAskingToRemove(); }));
    ASSERT_EQ(questions().size(), 1);
    EXPECT_EQ(questions().first().messageText, QStringLiteral("Are you sure you want to remove this label?"));
    EXPECT_EQ(questions().first().informativeText, QStringLiteral("Items and smart groups that use this label will have it removed."));
    EXPECT_EQ(questions().first().buttonTitles, (QStringList{QStringLiteral("Remove"), QStringLiteral("Cancel")}));
    EXPECT_FALSE(red->isDeleted()) << "Cancel keeps it";
    EXPECT_EQ(announced, 0);

    presented->answerAlert(platform::Alert::FirstButtonReturn);
    // This time the removal starts from the remove action and not from the table's delete, so both
    // ways in are covered.
    labels->remove(nullptr);
    ASSERT_TRUE(test::runUntil([&] { return red->isDeleted(); }));
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(a->label(), nullptr);
    EXPECT_FALSE(library->labels().contains(red));
    EXPECT_EQ(names(), QStringList{QStringLiteral("Azure")});
    // The selection moves on to the label that is left.
    EXPECT_EQ(labels->selectedLabel(), blue);
    EXPECT_EQ(sheetLabels(), (QStringList{QStringLiteral("None"), QStringLiteral("Azure")}));
    // The observer's lambda refers to the local counter, so it must be gone before the test
    // returns.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    sheet.cancel(nullptr);
    // The service installed at the top is shared by the process, so it is cleared for the tests
    // that follow.
    CVSmartGroupEvaluationService::setShared(nullptr);
}

// Swatches: a label's gradient in an outline of its darker end; no label, white to light grey. A pop-up
// of labels shows each item's swatch and follows renames.
TEST_F(LabelsWindowTest, SwatchesShowTheLabelGradientAndThePopUpFollowsItsLabels)
{
    // An invalid QColor stands for an item without a label.
    const platform::Image none = CVColorImageTransformer::swatchForColor(QColor());
    ASSERT_EQ(none.bitmap().size().width() > 0, true);
    const QColor centre = pixel(none, none.bitmap().width() / 2, none.bitmap().height() / 2);
    EXPECT_GT(centre.lightnessF(), 0.6) << "white to light grey";
    // Red and blue within 0.02 of each other at the centre means no visible tint.
    EXPECT_LT(std::abs(centre.redF() - centre.blueF()), 0.02) << "and grey";
    const platform::Image redSwatch = CVColorImageTransformer().transformedValue(QColor(Qt::red)).value<platform::Image>();
    const QColor middle = pixel(redSwatch, redSwatch.bitmap().width() / 2, redSwatch.bitmap().height() / 2);
    EXPECT_GT(middle.redF(), 0.6);
    EXPECT_LT(middle.greenF(), 0.4);
    EXPECT_EQ(pixel(redSwatch, 0, 0).alpha(), 0) << "an oval: the corners stay clear";
    // The outline is the gradient's end colour with its red channel at 80 percent. For pure red
    // the other two channels are expected to be 0.
    EXPECT_EQ(CVColorImageTransformer::outlineColor(QColor(Qt::red)).rgb(),
              QColor::fromRgbF(CVExtensions::labelGradientEndColor(QColor(Qt::red)).redF() * 0.8, 0, 0).rgb());

    CVLabelsPopupButton popUp;
    popUp.addItemWithTitle(QStringLiteral("None"));
    popUp.addItemWithTitle(QStringLiteral("Red"));
    popUp.lastItem()->setRepresentedObject(platform::fromObject(red));
    // One colour is handed over for two items: "None", which has no label object, is still
    // expected to show the colourless swatch, and "Red" the label's own.
    popUp.setValueForKey(QVariantList{red->color()}, QStringLiteral("labelColors"));
    EXPECT_EQ(popUp.itemAtIndex(0)->image().bitmap(), none.bitmap());
    EXPECT_EQ(popUp.itemAtIndex(1)->image().bitmap(), CVColorImageTransformer::swatchForColor(red->color()).bitmap());
    // Only the label is changed here; the pop-up has to follow name and colour by itself, through
    // the object its item represents.
    red->setName(QStringLiteral("Urgent"));
    EXPECT_EQ(popUp.itemAtIndex(1)->title(), QStringLiteral("Urgent"));
    red->setColor(CVExtensions::labelBlueColor());
    EXPECT_EQ(popUp.itemAtIndex(1)->image().bitmap(), CVColorImageTransformer::swatchForColor(CVExtensions::labelBlueColor()).bitmap());
}

} // namespace
