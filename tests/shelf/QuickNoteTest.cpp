/*
 * Checks that text typed into the shelf's quick note pane becomes a note file in the right group,
 * and that a failed save loses none of it. Text goes in through the text view's document and tags
 * through the token field. A save is then set off by saveNote(), by leaving the pane in the browse
 * controller, or by the notification that announces a library switch. The outcome is read both
 * from the group's items and from the file on disk. The pane itself must be empty after a save and
 * unchanged after a failure.
 */
#include "model/CVNote.h"
#include "model/CVNoteFile.h"
#include "model/CVTag.h"
#include "platform/core/NotificationCenter.h"
#include "shelf/CVHUDTokenField.h"
#include "shelf/CVShelfBrowseController.h"
#include "tests/shelf/ShelfFixture.h"
#include "tests/support/StandardErrorCapture.h"

#include <QFile>
#include <QTextCursor>
#include <QTextEdit>

namespace shelf_test {
namespace {

class QuickNoteTest : public ShelfFixture {
protected:
    // Replaces the note's text as typing does (an edit that can be undone).
    static void typeNote(QTextEdit* view, const QString& text)
    {
        // Inserting over a selection of the whole document replaces it in one edit. The view's
        // setPlainText() would reset the undo history instead.
        QTextCursor cursor(view->document());
        cursor.select(QTextCursor::Document);
        cursor.insertText(text);
    }
    // The notes the library holds, in the group.
    static QList<CVNote*> notesIn(CVGroup* group)
    {
        // The cast drops items of other kinds, so the result counts notes alone, in the group's
        // own order.
        QList<CVNote*> notes;
        for (CVItem* item : group->items())
            if (auto* note = dynamic_cast<CVNote*>(item))
                notes.append(note);
        return notes;
    }
    static QStringList tagNamesOf(CVItem* item)
    {
        QStringList names;
        for (CVTag* tag : item->tags())
            names.append(tag->name());
        // Sorted so that comparisons do not depend on the order in which an item returns its tags;
        // expected lists must be alphabetical.
        names.sort();
        return names;
    }
};

TEST_F(QuickNoteTest, SavingMakesATrimmedNoteInTheChosenGroupWithItsTagsAndStartsAnew)
{
    CVItemGroup* errands = makeGroup(QStringLiteral("Errands"));
    CVShelfNoteController pane;
    // The result is dropped: the call is made for its effect, ahead of any use of the text view
    // and the tags field.
    pane.view();
    pane.setSelectedGroup(errands);
    // The two leading spaces and the trailing space and newlines are to go, while the newline
    // between the two lines stays: "Buy lemons\nand flour".
    typeNote(pane.noteTextView(), QStringLiteral("  Buy lemons\nand flour \n\n"));
    pane.tagsField()->setObjectValue(QVariantList{ QStringLiteral("kitchen"), QStringLiteral("weekend") });
    EXPECT_TRUE(pane.hasUnsavedChanges());

    ASSERT_TRUE(pane.saveNote());
    const QList<CVNote*> notes = notesIn(errands);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(CVNoteFile(notes.first()->absoluteFilename()).noteText().string(), QStringLiteral("Buy lemons\nand flour"));
    EXPECT_EQ(tagNamesOf(notes.first()), (QStringList{ QStringLiteral("kitchen"), QStringLiteral("weekend") }));
    // A note saved into a chosen group belongs to the library group too, which is why the later
    // checks on that group compare with an earlier count.
    EXPECT_TRUE(libraryGroup()->items().contains(notes.first()));
    EXPECT_TRUE(pane.lastSaveError().isNull());
    // A new empty note, no tags; the group stays chosen.
    EXPECT_TRUE(pane.noteTextView()->toPlainText().isEmpty());
    EXPECT_FALSE(pane.hasUnsavedChanges());
    EXPECT_TRUE(pane.tagNames().isEmpty());
    EXPECT_TRUE(pane.tagsField()->tokens().isEmpty());
    EXPECT_EQ(pane.selectedGroup(), errands);
    EXPECT_TRUE(presenter.errors.isEmpty());

    // Without a chosen group the note goes to the library group; a blank note makes nothing.
    pane.setSelectedGroup(nullptr);
    typeNote(pane.noteTextView(), QStringLiteral("Second"));
    const qsizetype before = notesIn(libraryGroup()).size();
    ASSERT_TRUE(pane.saveNote());
    EXPECT_EQ(notesIn(libraryGroup()).size(), before + 1);
    // Still one: the second note did not follow the group that was chosen before.
    EXPECT_EQ(notesIn(errands).size(), 1);
    typeNote(pane.noteTextView(), QStringLiteral(" \n\t "));
    // A blank note counts as success, so true means that nothing failed, not that a note was made.
    // The unchanged count below shows the difference.
    EXPECT_TRUE(pane.saveNote());
    EXPECT_EQ(notesIn(libraryGroup()).size(), before + 1);
}

TEST_F(QuickNoteTest, ASaveThatFailsKeepsTheTextTagsAndGroupAndSaysWhy)
{
    CVItemGroup* errands = makeGroup(QStringLiteral("Errands"));
    const QString notes = manager.libraryFolderPathForType(CVNoteItemType);
    // A file where the notes folder should be: the note's file cannot be written.
    ASSERT_TRUE(QDir(notes).removeRecursively());
    test::writeFile(notes, "in the way");

    CVShelfNoteController pane;
    pane.view();
    pane.setSelectedGroup(errands);
    typeNote(pane.noteTextView(), QStringLiteral("Do not lose me"));
    pane.tagsField()->setObjectValue(QVariantList{ QStringLiteral("important") });
    {
        // The inner block limits the capture to the one save that is meant to fail.
        test::StandardErrorCapture log;
        EXPECT_FALSE(pane.saveNote());
    }
    EXPECT_EQ(pane.noteTextView()->toPlainText(), QStringLiteral("Do not lose me"));
    EXPECT_EQ(pane.tagNames(), QStringList{ QStringLiteral("important") });
    EXPECT_EQ(pane.selectedGroup(), errands);
    EXPECT_FALSE(pane.lastSaveError().isNull());
    // Fatal unless there is exactly one error, because the checks below call first() on the list.
    ASSERT_EQ(presenter.errors.size(), 1);
    EXPECT_FALSE(presenter.errors.first().localizedDescription().isEmpty());
    EXPECT_FALSE(presenter.errors.first().localizedFailureReason().isEmpty()) << "the reason is given";
    EXPECT_TRUE(presenter.errors.first().localizedRecoverySuggestion().contains(QStringLiteral("stays in the shelf")))
        << presenter.errors.first().localizedDescription().toStdString() << " / "
        << presenter.errors.first().localizedRecoverySuggestion().toStdString();
    // The failed save must not leave a note in the group without its file.
    EXPECT_TRUE(notesIn(errands).isEmpty());

    // Once the folder can be written again the same text is saved.
    ASSERT_TRUE(QFile::remove(notes));
    ASSERT_TRUE(QDir().mkpath(notes));
    // Nothing is typed again: this save works only from the text, tags and group the pane kept.
    ASSERT_TRUE(pane.saveNote());
    ASSERT_EQ(notesIn(errands).size(), 1);
    EXPECT_EQ(CVNoteFile(notesIn(errands).first()->absoluteFilename()).noteText().string(), QStringLiteral("Do not lose me"));
    EXPECT_EQ(tagNamesOf(notesIn(errands).first()), QStringList{ QStringLiteral("important") });
    EXPECT_TRUE(pane.lastSaveError().isNull());
}

TEST_F(QuickNoteTest, LeavingTheNotePaneSavesTheNote)
{
    CVShelfBrowseController browse;
    browse.view();
    // Pane 2 is the quick note, as the assertion below confirms; 0 is the library and 1 is
    // Favorites.
    browse.setSelectedView(2);
    CVShelfNoteController* pane = browse.noteViewController();
    ASSERT_EQ(browse.contentView(), pane->view());
    typeNote(pane->noteTextView(), QStringLiteral("Call the plumber"));
    // Kept as a list rather than a count, so that the new note can be picked out afterwards by
    // removing those already there.
    const QList<CVNote*> before = notesIn(libraryGroup());

    browse.setSelectedView(0);
    EXPECT_EQ(browse.selectedView(), 0u);
    QList<CVNote*> notes = notesIn(libraryGroup());
    notes.removeIf([&](CVNote* note) { return before.contains(note); });
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(CVNoteFile(notes.first()->absoluteFilename()).noteText().string(), QStringLiteral("Call the plumber"));
    EXPECT_TRUE(pane->noteTextView()->toPlainText().isEmpty());

    // Without the Favorites pane its slot keeps the shown pane.
    browse.setSelectedView(1);
    // Without this check the next comparison would also pass if both views were null.
    EXPECT_NE(browse.contentView(), nullptr);
    EXPECT_EQ(browse.contentView(), browse.libraryViewController()->view());
    // The selection still reads 0, so asking for the empty slot is not even recorded as a choice.
    EXPECT_EQ(browse.selectedView(), 0u);
}

TEST_F(QuickNoteTest, ALibrarySwitchSavesTheNoteIntoTheLibraryItWasTypedFor)
{
    CVShelfNoteController pane;
    pane.view();
    typeNote(pane.noteTextView(), QStringLiteral("Before the switch"));
    const qsizetype before = notesIn(libraryGroup()).size();
    // Only the announcement is sent; the library stays loaded. The note must be stored by the time
    // the post returns, as the count is checked right after it. With no group chosen it goes to
    // the library group.
    NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("CVActiveLibraryWillChangeNotification"));
    ASSERT_EQ(notesIn(libraryGroup()).size(), before + 1);
    EXPECT_TRUE(pane.noteTextView()->toPlainText().isEmpty());
}

} // namespace
} // namespace shelf_test
