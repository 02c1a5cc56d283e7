/*
 * Checks the tall and wide info panels in both directions: items are selected or changed and the
 * controls read, or a control is given a value, its action called and the items read back. A panel
 * made without an array controller takes its items from setSelectedItems(), and one made from an
 * item shows that item. Tests that undo something first call endEvent() and clear the undo stack,
 * so that the creation of their items is not part of what is undone. The chosen wide section and
 * link detection are read from the user defaults, which outlive a panel and a test.
 */
#include "items/CVInfoController.h"

#include "items/CVInfoField.h"
#include "items/CVTallInfoController.h"
#include "items/CVWhereController.h"
#include "items/CVWideInfoController.h"
#include "platform/binding/BindingMarker.h"
#include "platform/ui/menu/MenuItem.h"
#include "search/CVColorImageTransformer.h"
#include "platform/ui/control/SegmentedControl.h"
#include "platform/ui/control/TokenField.h"
#include "platform/ui/splitview/SplitView.h"
#include "platform/ui/window/FieldEditor.h"
#include "platform/ui/window/Window.h"
#include "tests/items/CVInfoControllerFixture.h"

#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QTest>

using namespace platform;

namespace {

class InfoControllerTest : public CVInfoControllerFixture {};

// Collected into a set, so that a comparison does not depend on the order in which an item's tags
// come.
QSet<QString> tagNames(const CVItem* item)
{
    QSet<QString> names;
    for (CVTag* tag : item->tags())
        names.insert(tag->name());
    return names;
}

// Gives the text a field displays, a placeholder such as "No Item Selected" included. The name
// must be one the panel has a field for, because the result of the lookup is used straight away.
QString shown(const CVInfoController& panel, const char* field)
{
    return panel.field(QString::fromLatin1(field))->shownValue().toString();
}

} // namespace

// The same panel goes through the three selections in turn, so each step also shows that nothing
// of the one before is left. The two items share their rating of 3 but differ in name and in tags,
// which gives both a common and a mixed value to look at.
TEST_F(InfoControllerTest, ShowsNoOneAndSeveralSelectedItems)
{
    CVItem* report = newItem(QStringLiteral("Report.pdf"), 3);
    CVItem* letter = newItem(QStringLiteral("Letter.txt"), 3);
    tag(QStringLiteral("work"), {report});
    CVTallInfoController panel(static_cast<ArrayController*>(nullptr));

    // Nothing selected.
    panel.setSelectedItems({});
    for (const char* field : {"name", "kind", "created", "size"})
        EXPECT_EQ(shown(panel, field), QStringLiteral("No Item Selected")) << field;
    EXPECT_EQ(panel.iconView()->value().toString(), QStringLiteral("No Item Selected"));
    EXPECT_TRUE(panel.tagsField()->objects().isEmpty());
    // The where controller has wording of its own for an empty selection, and for one item it
    // holds the item's identifier instead of a text to display.
    EXPECT_EQ(panel.whereController()->value().toString(), QStringLiteral("No Selection"));
    EXPECT_FALSE(panel.nameField()->isEditable());

    // One: its own values.
    panel.setSelectedItems({report});
    EXPECT_EQ(panel.nameField()->stringValue(), report->name());
    EXPECT_TRUE(panel.nameField()->isEditable());
    EXPECT_EQ(panel.ratingIndicator()->doubleValue(), 3);
    ASSERT_EQ(panel.tagsField()->objects().size(), 1);
    EXPECT_EQ(panel.whereController()->value().toString(), report->identifier());
    EXPECT_EQ(panel.shownItem(), report);
    // A drag from the icon well needs exactly one item; the same call gives null below, where two
    // are selected.
    EXPECT_EQ(panel.fileIconViewItemForDragEvent(panel.iconView(), Event()), report);

    // Several: what differs shows the multiple-values placeholder, what they share shows as it is.
    panel.setSelectedItems({report, letter});
    EXPECT_EQ(panel.nameField()->stringValue(), QStringLiteral("Multiple Items Selected"));
    EXPECT_FALSE(panel.nameField()->isEditable()) << "a name is never given to several items";
    // The icon well shows the multiple-documents icon where the icons differ.
    EXPECT_EQ(isMultipleValuesMarker(panel.iconView()->value()), report->iconImage() != letter->iconImage());
    // Both items are rated 3, so the shared value is shown, and unlike the name it may be edited
    // for several items at once.
    EXPECT_EQ(panel.ratingIndicator()->doubleValue(), 3);
    EXPECT_TRUE(panel.ratingIndicator()->isEnabled());
    // One item has a tag and the other has none. No tokens are shown for differing tags, and the
    // placeholder tells this apart from items without tags.
    EXPECT_TRUE(panel.tagsField()->objects().isEmpty());
    EXPECT_EQ(panel.tagsField()->placeholderString(), QStringLiteral("Multiple Items Selected"));
    EXPECT_EQ(panel.whereController()->value().toString(), QStringLiteral("Multiple Values"));
    EXPECT_EQ(panel.fileIconViewItemForDragEvent(panel.iconView(), Event()), nullptr) << "no drag of several";
    EXPECT_TRUE(panel.whereController()->groups().isEmpty());
}

TEST_F(InfoControllerTest, AnItemTabsPanelShowsItsOneItem)
{
    CVItem* note = newItem(QStringLiteral("Minutes.txt"), 2);
    // No selection is set here: the constructor given an item makes it the panel's selection.
    CVWideInfoController panel(note);
    EXPECT_EQ(panel.nameField()->stringValue(), note->name());
    EXPECT_EQ(panel.ratingIndicator()->doubleValue(), 2);
    EXPECT_EQ(panel.selectedItems(), QList<CVItem*>{note});
}

TEST_F(InfoControllerTest, EditsOfSeveralItemsReachEachAndAreUndoneAsOneStep)
{
    // The ratings 1, 2 and 5 all differ from the 4 set later, so the edit changes each item and
    // undo has three separate values to bring back.
    QList<CVItem*> items{newItem(QStringLiteral("A.txt"), 1), newItem(QStringLiteral("B.txt"), 2),
                         newItem(QStringLiteral("C.txt"), 5)};
    auto* label = dynamic_cast<CVLabel*>(library->labels().value(0));
    ASSERT_TRUE(label);
    endEvent();
    // Empties the stack after the group that created the items is closed; otherwise an undo could
    // take back the items themselves.
    undoManager()->removeAllActions();
    CVTallInfoController panel(static_cast<ArrayController*>(nullptr));
    panel.setSelectedItems(items);

    // One way of editing: make works the panel as a user would, and applied tells whether an item
    // has the new value. The functions refer to the panel and the label above, which outlive the
    // loop.
    struct Edit {
        const char* what;
        std::function<void()> make;
        std::function<bool(CVItem*)> applied;
    };
    const Edit edits[] = {
        {"rating",
         [&] {
             // The value is set from code, and the action that writes it to the items is called by
             // hand.
             panel.ratingIndicator()->setDoubleValue(4);
             panel.ratingIndicatorAction(panel.ratingIndicator());
         },
         [](CVItem* item) { return item->rating() == 4; }},
        {"label",
         [&] {
             // Chosen by the label the entry stands for, not by its title or position, so the
             // order of the menu does not matter.
             panel.labelPopup()->selectItemAtIndex(panel.labelPopup()->indexOfItemWithRepresentedObject(fromObject(label)));
             panel.setLabel(panel.labelPopup());
         },
         [&](CVItem* item) { return item->label() == label; }},
        {"comments",
         [&] {
             panel.commentsText()->setPlainText(QStringLiteral("Checked"));
             // setPlainText() leaves the document marked as unmodified, unlike typing, so the mark
             // is set by hand for commitEditing() to find an edit.
             panel.commentsText()->document()->setModified(true);
             panel.commitEditing();
         },
         [](CVItem* item) { return item->comments() == QStringLiteral("Checked"); }},
    };
    // The three values an edit in the list can change, noted for one item.
    struct Before {
        double rating;
        CVLabel* label;
        QString comments;
    };
    for (const Edit& edit : edits) {
        // Noted anew for each edit, because the earlier ones stay in place. The first item has
        // rating 1 before the first edit and 4 before the second, so undoing the label must leave
        // the 4 alone.
        QList<Before> before;
        for (CVItem* item : items)
            before.append({item->rating(), item->label(), item->comments()});
        // Closes the group left open by the previous pass; without it one undo could take back two
        // edits together.
        endEvent();
        edit.make();
        for (CVItem* item : items)
            EXPECT_TRUE(edit.applied(item)) << edit.what << " " << item->name().toStdString();
        // One undo takes the edit back from all three items. (Undo right away: the rating groups that a
        // later pass brings up to date clear the undo stack, as every computed group's update does.)
        ASSERT_TRUE(undoManager()->canUndo()) << edit.what;
        undoManager()->undo();
        for (qsizetype i = 0; i < items.size(); ++i) {
            // All three values are compared, not just the one edited, so an undo that reaches too
            // far is noticed as well.
            EXPECT_EQ(items[i]->rating(), before[i].rating) << edit.what;
            EXPECT_EQ(items[i]->label(), before[i].label) << edit.what;
            EXPECT_EQ(items[i]->comments(), before[i].comments) << edit.what;
        }
        // Redone, it stays for the next edit.
        undoManager()->redo();
        for (CVItem* item : items)
            EXPECT_TRUE(edit.applied(item)) << edit.what << " redone";
    }
    // The edits were redone one after another, so the first two are still there after the third.
    EXPECT_EQ(items[0]->rating(), 4);
    EXPECT_EQ(items[2]->label(), label);
}

TEST_F(InfoControllerTest, TagsEditedForSeveralItemsKeepEachItemsOwnTags)
{
    CVItem* a = newItem(QStringLiteral("A.txt"));
    CVItem* b = newItem(QStringLiteral("B.txt"));
    CVItem* c = newItem(QStringLiteral("C.txt"));
    // The starting point is home on a, home and urgent on b, and no tag on c.
    tag(QStringLiteral("home"), {a, b});
    tag(QStringLiteral("urgent"), {b});
    endEvent();
    undoManager()->removeAllActions();
    CVTallInfoController panel(static_cast<ArrayController*>(nullptr));

    // Different tags: nothing is shown, and what is typed is added to each item.
    panel.setSelectedItems({a, b, c});
    EXPECT_TRUE(panel.tagsField()->objects().isEmpty());
    // The blanks around the name are typed on purpose; the tag that comes back is expected to be
    // called "travel".
    const std::optional<QVariant> travel = panel.representedObjectForEditingString(panel.tagsField(), QStringLiteral(" travel "));
    ASSERT_TRUE(travel);
    // The field then holds the new tag alone. As it showed nothing for the differing tags, what is
    // missing from it must not count as removed: b ends with home, urgent and travel.
    panel.tagsField()->setObjectValue(QVariantList{*travel});
    panel.tagsFieldAction(panel.tagsField());
    EXPECT_EQ(tagNames(a), (QSet<QString>{"home", "travel"}));
    EXPECT_EQ(tagNames(b), (QSet<QString>{"home", "urgent", "travel"}));
    EXPECT_EQ(tagNames(c), (QSet<QString>{"travel"}));
    // A single undo takes the new tag from all three items and leaves the tags they had before.
    undoManager()->undo();
    EXPECT_EQ(tagNames(a), (QSet<QString>{"home"}));
    EXPECT_EQ(tagNames(b), (QSet<QString>{"home", "urgent"}));
    EXPECT_TRUE(tagNames(c).isEmpty());
    endEvent();

    // The same tags: they show as tokens, and a token taken away leaves every item.
    panel.setSelectedItems({a, b});
    // The items are already selected when their tags change here and below, so the field has to
    // follow changes made outside the panel.
    tag(QStringLiteral("shared"), {a, b});
    tag(QStringLiteral("urgent"), {}); // a new tag of that name has no items, so nothing changes
    CVTag* urgent = CVTag::existingTagWithName(QStringLiteral("urgent"));
    // The item b has this tag from the start, so giving it to a makes the two sets equal, and the
    // field can show them as tokens.
    urgent->addItems({a});
    endEvent();
    ASSERT_EQ(panel.tagsField()->objects().size(), 3) << "home, shared and urgent on both";
    QVariantList kept;
    // Leaves out urgent and passes the other two tokens back unchanged. Since the field did show
    // urgent this time, its absence means that it was taken away.
    for (const QVariant& object : panel.tagsField()->objects())
        if (dynamic_cast<CVTag*>(toObject(object))->name() != QLatin1String("urgent"))
            kept.append(object);
    panel.tagsField()->setObjectValue(kept);
    panel.tagsFieldAction(panel.tagsField());
    EXPECT_EQ(tagNames(a), (QSet<QString>{"home", "shared"}));
    EXPECT_EQ(tagNames(b), (QSet<QString>{"home", "shared"}));
}

// Tags typed one after another into the tags field, each ended with Return, all reach the item.
TEST_F(InfoControllerTest, TagsTypedOneAfterAnotherWithReturnAllReachTheItem)
{
    CVItem* report = newItem(QStringLiteral("Report.pdf"), 0);
    CVTallInfoController panel(static_cast<ArrayController*>(nullptr));
    Window window(QRectF(0, 0, 300, 600));
    ASSERT_TRUE(panel.infoView());
    // Real key events need a shown window: they go to the field's editor, which is there once the
    // field is first responder. The item is therefore selected before the field gets the focus.
    window.contentView()->addSubview(panel.infoView());
    panel.infoView()->setFrame(QRectF(0, 0, 300, 600));
    window.makeKeyAndOrderFront(nullptr);
    panel.setSelectedItems({report});
    ASSERT_TRUE(window.makeFirstResponder(panel.tagsField()));
    for (const QString& name : {QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")}) {
        // The editor is asked for again for each name instead of being kept, so the test does not
        // rely on the same one surviving Return.
        ASSERT_TRUE(panel.tagsField()->currentEditor());
        QTest::keyClicks(panel.tagsField()->currentEditor(), name);
        QTest::keyClick(panel.tagsField()->currentEditor(), Qt::Key_Return);
    }
    EXPECT_EQ(tagNames(report), (QSet<QString>{"alpha", "beta", "gamma"}));
    // Leaving the field keeps them; the separator left for the next tag makes none.
    window.makeFirstResponder(nullptr);
    EXPECT_EQ(tagNames(report), (QSet<QString>{"alpha", "beta", "gamma"}));
    EXPECT_EQ(panel.tagsField()->objects().size(), 3);
}

TEST_F(InfoControllerTest, PastedAndCompletedTagNames)
{
    CVItem* item = newItem(QStringLiteral("Trip.txt"));
    CVItem* other = newItem(QStringLiteral("Other.txt"));
    tag(QStringLiteral("alpha"), {item});
    tag(QStringLiteral("paris"), {other});
    tag(QStringLiteral("party"), {other});
    tag(QStringLiteral("pasta")); // no items: never offered
    CVTallInfoController panel(static_cast<ArrayController*>(nullptr));
    panel.setSelectedItems({item});

    // A blank piece is skipped, a tag the item has is left out, a new name becomes a tag.
    const QVariantList pasted = panel.tagsFromString(QStringLiteral("alpha, ,  gamma "));
    ASSERT_EQ(pasted.size(), 1);
    // The text splits at its commas into "alpha", a blank and "  gamma ". The first is on the item
    // already, the second is skipped, and the third loses its blanks, which leaves the one new
    // tag.
    EXPECT_EQ(dynamic_cast<CVTag*>(toObject(pasted.first()))->name(), QStringLiteral("gamma"));

    int selected = -1;
    // Matching ignores case, and the completion keeps the letters as typed: "PA" continues as
    // "PAris". Tags of items that are not selected are offered too.
    EXPECT_EQ(panel.completionsForSubstring(panel.tagsField(), QStringLiteral("PA"), 0, &selected),
              (QStringList{"PAris", "PArty"}));
    // A tag that already stands in the field is no longer offered, even though the action has not
    // yet written it to the item.
    panel.tagsField()->setObjectValue(QVariantList{fromObject(CVTag::existingTagWithName(QStringLiteral("party")))});
    EXPECT_EQ(panel.completionsForSubstring(panel.tagsField(), QStringLiteral("pa"), 0, &selected), QStringList{"paris"});
    // The index keeps the value it was given, so none of the completions is chosen in advance.
    EXPECT_EQ(selected, -1);
}

TEST_F(InfoControllerTest, AFileMissingShowsItsNameInRedAndCannotHideItsExtension)
{
    CVItem* item = newItem(QStringLiteral("Gone.txt"));
    CVTallInfoController panel(static_cast<ArrayController*>(nullptr));
    panel.setSelectedItems({item});
    // The state with the file in place, to compare with the one below. The import date cannot be
    // edited even then.
    EXPECT_TRUE(panel.extensionCheckbox()->isEnabled());
    EXPECT_TRUE(panel.createdField()->isEditable());
    EXPECT_FALSE(panel.importedField()->isEditable());
    QFile::remove(item->absoluteFilename());
    // Removing the file does not touch what the item holds about it, so those attributes are
    // cleared as well.
    item->setFileAttributes({});
    // Deselecting and selecting the item again makes the panel build its display anew, now without
    // the file.
    panel.setSelectedItems({});
    panel.setSelectedItems({item});
    EXPECT_EQ(item->fileStatus(), 1);
    EXPECT_EQ(panel.nameField()->textColor(), QColor(Qt::red));
    EXPECT_FALSE(panel.extensionCheckbox()->isEnabled());
    EXPECT_FALSE(panel.createdField()->isEditable()) << "a missing file's dates are not typed";
    EXPECT_FALSE(panel.modifiedField()->isEditable());
}

TEST_F(InfoControllerTest, ATypedDateGoesToEachSelectedItemsFile)
{
    CVItem* a = newItem(QStringLiteral("A.txt"));
    CVItem* b = newItem(QStringLiteral("B.txt"));
    CVTallInfoController panel(static_cast<ArrayController*>(nullptr));
    panel.setSelectedItems({a, b});
    // Unlike the name, a date may be set for several items at once.
    ASSERT_TRUE(panel.modifiedField()->isEditable());
    panel.modifiedField()->setStringValue(QStringLiteral("2023-04-05T10:20:00"));
    panel.dateFieldAction(panel.modifiedField());
    for (CVItem* item : {a, b}) {
        EXPECT_EQ(item->dateModified().date(), QDate(2023, 4, 5)) << item->name().toStdString();
        // The new date has to reach the file on disk, not just the item's own record of it.
        EXPECT_EQ(QFileInfo(item->absoluteFilename()).lastModified().date(), QDate(2023, 4, 5));
    }
    // Not a date: nothing changes and the field shows the date again.
    panel.modifiedField()->setStringValue(QStringLiteral("next Tuesday-ish"));
    panel.dateFieldAction(panel.modifiedField());
    EXPECT_EQ(a->dateModified().date(), QDate(2023, 4, 5));
    // The refused text must not stay in the field, or it would look as if it had been accepted.
    EXPECT_NE(panel.modifiedField()->stringValue(), QStringLiteral("next Tuesday-ish"));
    // The text is produced by the current locale instead of being written out, so the test is not
    // tied to one order of day, month and year.
    EXPECT_EQ(CVInfoController::dateFromString(QLocale().toString(QDate(2022, 1, 31), QLocale::ShortFormat)).date(),
              QDate(2022, 1, 31));
}

TEST_F(InfoControllerTest, TheWideSectionIsSharedByEveryWidePanel)
{
    CVWideInfoController first(static_cast<ArrayController*>(nullptr));
    // The second panel exists before the section changes and is given no call of its own to change
    // it; what it shows later must come from the shared setting.
    CVWideInfoController second(newItem(QStringLiteral("Tab.txt")));
    // With nothing stored under the key the file section is the one shown, which is why TearDown()
    // removes the key.
    EXPECT_EQ(first.currentSectionView(), first.sectionView(CVWideInfoController::FileSection));
    first.setSelectedSection(CVWideInfoController::TagsSection);
    // The section is stored as its number, 2 for the tags, which is also the index of the segment
    // selected in the other panel's control.
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("CVSelectedWideInfoSection")), 2);
    EXPECT_EQ(second.selectedSection(), 2u);
    EXPECT_EQ(second.currentSectionView(), second.sectionView(CVWideInfoController::TagsSection));
    EXPECT_EQ(second.rightSegmentedControl()->selectedSegment(), 2);

    // A stored section outside the four shows an empty box.
    UserDefaults::standardUserDefaults().setInteger(7, QStringLiteral("CVSelectedWideInfoSection"));
    // The stored 7 is out of range, and the panel shows no section view for it instead of falling
    // back to the first.
    CVWideInfoController third(static_cast<ArrayController*>(nullptr));
    EXPECT_EQ(third.currentSectionView(), nullptr);
}

TEST_F(InfoControllerTest, TallPanesKeepFiftyPoints)
{
    CVTallInfoController panel(static_cast<ArrayController*>(nullptr));
    SplitView* split = panel.infoSplitView();
    // The split view is in no window here, so it is given a size and told to lay out its panes
    // before their frames are read.
    split->resize(220, 400);
    split->adjustSubviews();
    const QRectF first = split->frameOfSubview(0), second = split->frameOfSubview(1);
    // The lowest place for a divider is 50 below the top of the pane above it, even if 0 is
    // proposed.
    EXPECT_EQ(panel.constrainMinCoordinate(split, 0, 0), first.y() + 50);
    // A proposed 1000 is cut back to 50 above the bottom of the pane below the divider.
    EXPECT_EQ(panel.constrainMaxCoordinate(split, 1000, 0), second.y() + second.height() - 50);
    // The pane below this divider ends at the bottom of the split view, so the limit is 400 - 50 =
    // 350.
    EXPECT_EQ(panel.constrainMaxCoordinate(split, 1000, 2), 400 - 50);
    EXPECT_TRUE(panel.resizeView());
}

TEST_F(InfoControllerTest, CommentsShowTheirLinksWhileLinkDetectionIsOn)
{
    CVItem* item = newItem(QStringLiteral("Links.txt"));
    item->setComments(QStringLiteral("See www.example.com for more"));
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Set before the panel is made and the item selected, so that the comments are looked through
    // for links as they are first shown.
    defaults.setBool(true, QStringLiteral("CheckForLinks"));
    CVTallInfoController panel(static_cast<ArrayController*>(nullptr));
    panel.setSelectedItems({item});
    EXPECT_TRUE(panel.commentsText()->toHtml().contains(QStringLiteral("href"))) << "the address is a link";
    // Adding the links changes the document, but that is not an edit: marked as modified, it could
    // be written back to the item though nobody typed anything.
    EXPECT_FALSE(panel.commentsText()->document()->isModified());
    // Typed comments are written as the plain text they are.
    panel.commentsText()->setPlainText(QStringLiteral("Mail me at someone@example.com"));
    panel.commentsText()->document()->setModified(true);
    panel.commitEditing();
    // An address in typed text reaches the item without any link markup.
    EXPECT_EQ(item->comments(), QStringLiteral("Mail me at someone@example.com"));
    // The fixture's TearDown() clears just the key of the wide section, so this one is removed
    // here.
    defaults.removeObjectForKey(QStringLiteral("CheckForLinks"));
}

TEST_F(InfoControllerTest, TheLibraryPanelFollowsTheDividersOfAnItemTabsPanel)
{
    CVItem* item = newItem(QStringLiteral("Tab.txt"));
    // Within this test the name library means this panel and hides the fixture's pointer to the
    // loaded library.
    CVTallInfoController library(static_cast<ArrayController*>(nullptr));
    CVTallInfoController tab(item);
    // Both split views get the same size, so that the heights of their panes can be compared
    // directly.
    for (CVTallInfoController* panel : {&library, &tab}) {
        panel->infoSplitView()->resize(220, 450);
        panel->infoSplitView()->adjustSubviews();
    }
    tab.infoSplitView()->setPosition(200, 0);
    // The notification is passed on by hand after the divider has moved; it is the step that
    // carries the new layout over to the library's panel.
    tab.splitViewDidResizeSubviews(tab.infoSplitView());
    const QRectF moved = tab.infoSplitView()->frameOfSubview(0);
    EXPECT_EQ(library.infoSplitView()->frameOfSubview(0).height(), moved.height());
    // Not the other way round.
    library.infoSplitView()->setPosition(120, 0);
    // The same two steps on the library's panel must leave the tab's pane at the height it had.
    library.splitViewDidResizeSubviews(library.infoSplitView());
    EXPECT_EQ(tab.infoSplitView()->frameOfSubview(0).height(), moved.height());
}

TEST_F(InfoControllerTest, TheLinkDragImageIsAtMost400PointsWide)
{
    CVItem* shortName = newItem(QStringLiteral("Plan.txt"));
    // A name of 124 characters with wide letters, long enough to reach the limit of 400.
    CVItem* longName = newItem(QString(120, QLatin1Char('w')) + QStringLiteral(".txt"));
    const QImage small = CVFileIconView::dragImageForItem(shortName);
    EXPECT_EQ(small.height(), 34);
    EXPECT_LT(small.width(), 400);
    // The short name's image lies strictly between 43 and 400 wide, so its width is neither a bare
    // minimum nor the limit.
    EXPECT_GT(small.width(), 40 + 3);
    EXPECT_EQ(CVFileIconView::dragImageForItem(longName).width(), 400);
}

// The label pop-up lists the library's labels as they are: one added, renamed, recoloured or removed
// (through the library or by undoing its insertion) shows at once, each with its swatch.
TEST_F(InfoControllerTest, TheLabelPopUpFollowsTheLibrarysLabels)
{
    CVItem* item = newItem(QStringLiteral("Labelled.txt"));
    endEvent();
    CVTallInfoController panel(static_cast<ArrayController*>(nullptr));
    panel.setSelectedItems({item});
    // Reads the menu afresh at each call; a list kept from before would not show the changes.
    const auto titles = [&] { return panel.labelPopup()->itemTitles(); };
    // After the fixed "None" the labels come sorted by name: SetUp() adds Red before Blue, yet
    // Blue is first.
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("None"), QStringLiteral("Blue"), QStringLiteral("Red")}));

    auto* green = dynamic_cast<CVLabel*>(context()->insertNewObjectForEntityForName(QStringLiteral("Label")));
    green->setName(QStringLiteral("Green"));
    // The name is set before the label joins the library, and it appears in its sorted place
    // between Blue and Red without the item being selected again.
    library->addLabelsObject(green);
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("None"), QStringLiteral("Blue"), QStringLiteral("Green"), QStringLiteral("Red")}));
    // Renamed while it is in the menu; the label is not added a second time, so the change of name
    // alone has to update the entry.
    green->setName(QStringLiteral("Apple"));
    EXPECT_TRUE(titles().contains(QStringLiteral("Apple")));
    green->setColor(QColor(Qt::darkGreen));
    const int index = panel.labelPopup()->indexOfItemWithRepresentedObject(fromObject(green));
    // Index 0 is "None" and a negative one means not found, so a label's entry has to lie above 0.
    ASSERT_GT(index, 0);
    EXPECT_EQ(panel.labelPopup()->itemAtIndex(index)->image().bitmap(),
              CVColorImageTransformer::swatchForColor(QColor(Qt::darkGreen)).bitmap());

    library->removeLabelsObject(green);
    // Taken out of the library first and then deleted from the context; processing the pending
    // changes completes the deletion before the menu is read.
    context()->deleteObject(green);
    context()->processPendingChanges();
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("None"), QStringLiteral("Blue"), QStringLiteral("Red")}));
}

// The kind shown follows the item's file: once its file is an encrypted item file, it says so.
TEST_F(InfoControllerTest, TheKindFollowsTheFileIntoItsEncryptedForm)
{
    CVItem* memo = newItem(QStringLiteral("Memo.txt"));
    CVTallInfoController panel(static_cast<ArrayController*>(nullptr));
    panel.setSelectedItems({memo});
    // Kept from before the change, to show that the encrypted kind was not displayed from the
    // start.
    const QString plainKind = shown(panel, "kind");
    EXPECT_FALSE(plainKind.isEmpty());
    EXPECT_NE(plainKind, QStringLiteral("Encrypted Document"));

    const QString folder = QFileInfo(memo->absoluteFilename()).absolutePath();
    // The file is renamed before the item learns its new name, so that the name points to an
    // existing file when the item takes it.
    ASSERT_TRUE(QFile::rename(memo->absoluteFilename(), folder + QStringLiteral("/Memo.cvencryptdocument")));
    memo->setIsEncrypted(true);
    memo->setFilename(QStringLiteral("Memo.cvencryptdocument"));
    // The item is not selected again, so the field has to follow the item's own changes.
    EXPECT_EQ(shown(panel, "kind"), QStringLiteral("Encrypted Document"));
    EXPECT_EQ(memo->itemType(), CVDocumentItemType) << "it stays the type of item it was";
}
