/*
 * Checks notes on three levels: the archived view state by itself, note packages written to
 * temporary folders, and editors working on notes in a loaded library. Much of it is round trips:
 * a value is built, written, read back through a fresh object and compared. The tests that need a
 * library share a fixture, which loads one from a temporary folder before the body and closes it
 * afterwards, so that an item, its package on disk and its editors can be held against one
 * another. User defaults and the shared print settings are process-wide, so tests that change them
 * reset them before they end.
 */
#include "content/NotePlugIn/CVNoteEditor.h"
#include "content/NotePlugIn/CVNotePlugIn.h"
#include "model/CVApplicationServices.h"
#include "model/CVFolder.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVNote.h"
#include "model/CVNoteAttributes.h"
#include "model/CVNoteFile.h"
#include "model/CVRootFolder.h"
#include "platform/binding/ValueTransformer.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FontSize.h"
#include "platform/data/ExtendedAttributes.h"
#include "platform/data/FileAttributes.h"
#include "platform/data/FileManager.h"
#include "platform/data/KeyedArchiver.h"
#include "platform/data/ParagraphStyle.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/text/TextAttachment.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextDocumentBridge.h"
#include "platform/text/TextDocumentIO.h"
#include "platform/text/TextFont.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/print/PrintInfo.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"

#include "tests/content/ContentTestSupport.h"
#include "tests/model/ScriptedAlerts.h"
#include "tests/support/StandardErrorCapture.h"
#include "tests/support/TestHelpers.h"

#include <limits>

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QMimeData>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCursor>

using namespace platform;

namespace {

// Answers false both when the attributes cannot be read and when the flag is unset. A true result
// therefore proves that the item exists, while a false one does not.
bool extensionHidden(const QString& path)
{
    const std::optional<FileAttributes> attributes = FileManager::defaultManager().attributesOfItem(path);
    return attributes && attributes->extensionHidden.value_or(false);
}

// Gives the archive tests a state in which no field is left at a value chosen by the class. The
// fractions used, 480.5 and 1.5, have exact binary forms, so comparing for equality after a round
// trip does not hinge on rounding.
CVNoteAttributes everyFieldSet()
{
    CVNoteAttributes attributes;
    attributes.fileVersion = 1001;
    attributes.backgroundColor = QColor(250, 240, 200);
    attributes.rulerVisible = true;
    attributes.windowFrame = QRectF(10, 20, 640, 480.5);
    attributes.visibleRect = QRectF(0, 120, 600, 400);
    // A range is a location and a length: the selection {17, 3} covers characters 17 to 19, and
    // its end is 20.
    attributes.visibleChars = Range{40, 900};
    attributes.selectedChars = Range{17, 3};
    attributes.typingAttributes = {{FontAttributeName, QVariant::fromValue(TextFont{QStringLiteral("Helvetica"), 14})},
                                   {ForegroundColorAttributeName, QColor(Qt::red)}};
    attributes.scaleFactor = 1.5;
    return attributes;
}

} // namespace

// Both directions are checked for a full state and for a default one, since fields left unset have
// to come back unset rather than as some stored value. After that come inputs that must yield no
// state at all.
TEST(CVNoteAttributes, ArchiveKeepsEveryFieldAndRefusesDamage)
{
    const CVNoteAttributes attributes = everyFieldSet();
    const QByteArray data = attributes.archivedData();
    ASSERT_FALSE(data.isEmpty());
    EXPECT_EQ(CVNoteAttributes::fromArchivedData(data), attributes);
    const CVNoteAttributes defaults;
    EXPECT_EQ(CVNoteAttributes::fromArchivedData(defaults.archivedData()), defaults);

    // An archive whose root is a dictionary holding a range, and archives of other things.
    struct Case {
        const char* name;
        QByteArray data;
    };
    // These two start from the valid state and spoil a single field, so a refusal can be put down
    // to that field. The value 1e300 is still a finite double, so it can be archived, and it is
    // the reading side that has to turn it down.
    CVNoteAttributes hugeZoom = attributes;
    hugeZoom.scaleFactor = 1e300;
    CVNoteAttributes badRect = attributes;
    badRect.visibleRect = QRectF(0, 0, 1e300, 1);
    // The rows go from bytes that are no archive, through a real archive cut in half and a sound
    // archive of the wrong kind of object, to well-formed states with impossible values. The last
    // row is 2 << 20 = 2,097,152 bytes long, to meet a limit on size.
    const Case damaged[] = {
        {"not an archive", "garbage"},
        {"cut short", data.left(data.size() / 2)},
        {"another root object", KeyedArchiver::archivedDataWithRootObject(QStringLiteral("text"))},
        {"a zoom no view can show", hugeZoom.archivedData()},
        {"a rectangle no view can have", badRect.archivedData()},
        {"larger than any view state", QByteArray(2 << 20, 'x')},
    };
    for (const Case& c : damaged) {
        // The capture is made anew for each case, so a message logged for one row cannot satisfy
        // the check of the next.
        test::StandardErrorCapture log;
        EXPECT_FALSE(CVNoteAttributes::fromArchivedData(c.data)) << c.name;
        EXPECT_TRUE(log.text().contains("Note attributes ignored")) << c.name << ": " << log.text().toStdString();
    }
    // Empty data stays out of the table because the loop also demands a log message, and none is
    // asked for here: a note without stored view state is an ordinary case.
    EXPECT_FALSE(CVNoteAttributes::fromArchivedData(QByteArray())) << "no data, no attributes";
}

// View states as other writers leave them: what reads once reads the same after it is written again, and
// no range runs past what a text can hold.
TEST(CVNoteAttributes, OddFontsAndRangesReadBackTheSameOnceRead)
{
    // Archives of other writers hold fonts as the platform's font class, as they were.
    const auto qfont = [](const QString& family, double points, int pixels = 0) {
        // A QFont holds its size either in points or in pixels. With 17 pixels set, pointSizeF()
        // answers -1, so a reader that copied the point size blindly would fail the check for a
        // size above 0 further down. An empty family is passed on as an empty list, not as a list
        // holding an empty name.
        QFont font;
        font.setFamilies(family.isEmpty() ? QStringList() : QStringList{family});
        if (pixels > 0)
            font.setPixelSize(pixels);
        else if (points > 0)
            font.setPointSizeF(points);
        return QVariant::fromValue(font);
    };
    struct Case {
        const char* name;
        QVariant font;
        Range visible;
        Range selected;
    };
    // The last two rows aim at unsigned 64-bit arithmetic. The location quint64(-1) - 1 is 2^64 -
    // 2, and adding the length 5 wraps round to 3, an end before the start. 9007199254740993 is
    // 2^53 + 1, which a double cannot hold, so a number stored as floating point would come back
    // changed.
    const Case cases[] = {
        {"a font without a family", QVariant::fromValue(TextFont{QString(), 14}), Range{0, 10}, Range{1, 2}},
        {"an archived font without a family", qfont(QString(), 14), Range{0, 10}, Range{1, 2}},
        {"an archived font of pixels", qfont(QStringLiteral("Courier"), 0, 17), Range{0, 10}, Range{1, 2}},
        {"an archived size between ten-thousandths", qfont(QStringLiteral("Courier"), 14.123456789), Range{0, 10}, Range{1, 2}},
        {"a size between ten-thousandths", QVariant::fromValue(TextFont{QStringLiteral("Helvetica"), 14.123456789}),
         Range{0, 10}, Range{1, 2}},
        {"a size too small to draw", QVariant::fromValue(TextFont{QStringLiteral("Helvetica"), 1e-9}), Range{0, 10}, Range{1, 2}},
        {"a size beyond any screen", QVariant::fromValue(TextFont{QStringLiteral("Helvetica"), 1e6}), Range{0, 10}, Range{1, 2}},
        {"a selection that wraps past the end", QVariant::fromValue(TextFont{QStringLiteral("Helvetica"), 12}),
         Range{0, 10}, Range{quint64(-1) - 1, 5}},
        {"ranges beyond exact numbers", QVariant::fromValue(TextFont{QStringLiteral("Helvetica"), 12}),
         Range{12345678901234567890ull, 12345678901234567890ull}, Range{9007199254740993ull, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVNoteAttributes attributes = everyFieldSet();
        // insert() replaces the font already in the map and leaves the red text colour beside it,
        // so the odd font is read along with an ordinary attribute.
        attributes.typingAttributes.insert(FontAttributeName, c.font);
        attributes.visibleChars = c.visible;
        attributes.selectedChars = c.selected;
        // The first reading may alter the state, by rounding a size or cutting a range, so it is
        // not compared with the original. What must hold is that its result is stable: writing and
        // reading once more changes nothing. Otherwise a note's state could drift a little with
        // repeated saves.
        const std::optional<CVNoteAttributes> once = CVNoteAttributes::fromArchivedData(attributes.archivedData());
        ASSERT_TRUE(once);
        const std::optional<CVNoteAttributes> twice = CVNoteAttributes::fromArchivedData(once->archivedData());
        ASSERT_TRUE(twice);
        EXPECT_EQ(*twice, *once);
        const auto font = TextFont::fromVariant(once->typingAttributes.value(FontAttributeName));
        ASSERT_TRUE(font);
        EXPECT_FALSE(font->family.isEmpty());
        EXPECT_GT(font->pointSize, 0);
        // The first check catches an end that wrapped round below its location. The second keeps
        // the end within 2147483647, the largest int where int has 32 bits, because Qt's text
        // cursors take their positions as int.
        for (const Range& range : {once->visibleChars, once->selectedChars}) {
            EXPECT_GE(range.end(), range.location) << range.toString().toStdString();
            EXPECT_LE(range.end(), quint64(std::numeric_limits<int>::max())) << range.toString().toStdString();
        }
    }
    // An archive whose font size does not come back as written (found by fuzzing) reads the same after
    // it is written again.
    const std::optional<CVNoteAttributes> sizeless
        = CVNoteAttributes::fromArchivedData(test::readFile(test::dataPath(QStringLiteral("note-attributes-odd-font-size.bplist"))));
    // The stored archive is not compared with expected values. It has to be readable, and what was
    // read has to survive another round trip unchanged.
    ASSERT_TRUE(sizeless);
    EXPECT_EQ(CVNoteAttributes::fromArchivedData(sizeless->archivedData()), sizeless);

    // Sizes the form holds come back exactly.
    CVNoteAttributes exact = everyFieldSet();
    // 13.5 is a whole number of ten-thousandths, unlike the 14.123456789 used above, so here the
    // first reading is already held to equality with the original.
    exact.typingAttributes.insert(FontAttributeName, QVariant::fromValue(TextFont{QStringLiteral("Helvetica"), 13.5}));
    EXPECT_EQ(CVNoteAttributes::fromArchivedData(exact.archivedData()), exact);
}

// Builds two paragraphs that mix fonts, decorations, a paragraph style and an attachment, and
// compares the text read back as a whole, so an attribute that is lost, added or spread over the
// wrong characters makes the test fail.
TEST(CVNoteFile, TextAttributesAndAttachmentsSurviveWriteAndRead)
{
    const QString folder = test::makeTemporaryFolder();
    AttributedString text(QStringLiteral("Title\n"), {{FontAttributeName, QVariant::fromValue(TextFont{QStringLiteral("Helvetica"), 18, true})}});
    ParagraphStyle centred;
    centred.alignment = ParagraphStyle::Center;
    text.append(QStringLiteral("body "), {{FontAttributeName, QVariant::fromValue(TextFont{QStringLiteral("Helvetica"), 12})},
                                          {UnderlineStyleAttributeName, UnderlineStyleSingle},
                                          {StrikethroughStyleAttributeName, UnderlineStyleSingle},
                                          {BackgroundColorAttributeName, QColor(Qt::yellow)},
                                          {ParagraphStyleAttributeName, QVariant::fromValue(centred)}});
    // An attachment takes two things, the placeholder character in the string and the attribute
    // that holds its name and bytes. It stands in the same paragraph as "body " and so gets the
    // same centred style: paragraph formatting belongs to a whole paragraph, and a mixed one could
    // not come back equal.
    text.append(QString(QChar(TextAttachment::Character)),
                {{FontAttributeName, QVariant::fromValue(TextFont{QStringLiteral("Helvetica"), 12})},
                 {AttachmentAttributeName, QVariant::fromValue(TextAttachment{QStringLiteral("data.bin"), "\x01\x02", {}, {}})},
                 {ParagraphStyleAttributeName, QVariant::fromValue(centred)}});
    CVNoteFile file;
    file.setNoteText(text);
    const QString path = folder + QStringLiteral("/Plans.cvnote");
    ASSERT_TRUE(file.writeToFile(path));
    // The note is a directory: the text lies in TXT.rtf and the attachment beside it under its own
    // name.
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral("/TXT.rtf")));
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral("/data.bin")));
    const CVNoteFile again(path);
    EXPECT_EQ(again.noteText(), text);
    // A copy is expected to take over the text, attachment included, but to start without document
    // attributes.
    EXPECT_EQ(again.copy().noteText(), text);
    EXPECT_TRUE(again.copy().documentAttributes().isEmpty());

    // A new file hides its extension; rewriting one whose extension shows keeps it showing and keeps
    // its creation date.
    EXPECT_TRUE(extensionHidden(path));
    const QString shown = folder + QStringLiteral("/Shown.cvnote");
    ASSERT_TRUE(file.writeToFile(shown));
    // The date lies well in the past, so a rewrite that gave the package a fresh creation date
    // could not match it by chance. It is also a whole second, which leaves no fraction to be lost
    // in the file system.
    FileAttributes visible;
    visible.extensionHidden = false;
    visible.creationDate = QDateTime(QDate(2020, 5, 1), QTime(12, 0), Qt::UTC);
    ASSERT_TRUE(FileManager::defaultManager().setAttributes(visible, shown));
    // This write meets an existing package, whereas the first one to this path created it. Hiding
    // the extension again here would undo a choice made by the user.
    ASSERT_TRUE(file.writeToFile(shown));
    EXPECT_FALSE(extensionHidden(shown));
    EXPECT_EQ(FileManager::defaultManager().attributesOfItem(shown)->creationDate, visible.creationDate);

    // A file that cannot be written says so and leaves nothing.
    test::writeFile(folder + QStringLiteral("/plain"), "x");
    Error error;
    // "plain" is a regular file, so nothing can be created beneath it whatever permissions the
    // test runs with.
    EXPECT_FALSE(file.writeToFile(folder + QStringLiteral("/plain/inside.cvnote"), &error));
    EXPECT_FALSE(error.isNull());

    // A package that cannot be read gives an empty note.
    test::StandardErrorCapture log;
    EXPECT_EQ(CVNoteFile(folder + QStringLiteral("/missing.cvnote")).noteText().length(), 0);
}

// Being empty takes three things at once: the name given to new notes, with or without a number,
// the note extension, and a text without content. A note that the user has named counts as touched
// even when nothing is written in it.
TEST(CVNoteFile, OnlyUntouchedNewNotesCountAsEmpty)
{
    const QString folder = test::makeTemporaryFolder();
    CVNoteFile empty;
    CVNoteFile written;
    written.setNoteText(AttributedString(QStringLiteral("text")));
    struct Case {
        QString name;
        const CVNoteFile* file;
        bool empty;
    };
    const QString newNote = CVNoteFile::nameOfNewNote();
    // Rows 1, 4 and 5 each break a single condition: the first has text, the fourth another name,
    // the fifth another extension. The base name comes from nameOfNewNote() instead of being
    // spelled out, so the table follows whatever name that gives.
    const Case cases[] = {
        {newNote + QStringLiteral(" 2.cvnote"), &written, false},
        {newNote + QStringLiteral(" 3.cvnote"), &empty, true},
        {newNote + QStringLiteral(".cvnote"), &empty, true},
        {QStringLiteral("Shopping.cvnote"), &empty, false},
        {newNote + QStringLiteral(".rtfd"), &empty, false},
    };
    for (const Case& c : cases) {
        const QString path = folder + QLatin1Char('/') + c.name;
        ASSERT_TRUE(c.file->writeToFile(path)) << qPrintable(c.name);
        EXPECT_EQ(CVNoteFile::noteFileAtPathIsEmpty(path), c.empty) << qPrintable(c.name);
    }
}

TEST(CVNoteFile, DefaultNoteAttributesFallBackToTheUserFont)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Name and size are set together on purpose. When the family does not exist, the size of 30 is
    // dropped with it, and the result is the default family at 12 points, not the default family
    // at 30.
    defaults.setObject(QStringLiteral("No Such Font Anywhere"), CVNoteFile::DefaultNoteFontNameKey);
    defaults.setFloat(30, CVNoteFile::DefaultNoteFontSizeKey);
    const QVariantMap attributes = CVNoteFile::defaultNoteAttributes();
    // The result is already held in a local map, so the settings can be removed before the checks,
    // and later tests do not inherit the missing font.
    defaults.removeObjectForKey(CVNoteFile::DefaultNoteFontNameKey);
    defaults.removeObjectForKey(CVNoteFile::DefaultNoteFontSizeKey);
    EXPECT_EQ(attributes.value(FontAttributeName).value<TextFont>(), (TextFont{TextFont::DefaultFamily, 12.0}));
    EXPECT_FALSE(attributes.contains(ForegroundColorAttributeName));
}

namespace {

// Reports that the last run did not crash, so that loading a library is not told of an earlier
// crash.
class FakeApplication : public CVApplicationServices {
public:
    bool appDidCrashLastTime() const override { return false; }
};

// Gives each test its own library in a new temporary folder, with alerts and termination routed to
// test doubles. The manager under test is the member; the shared manager is asked just for the
// path of its libraries folder, which is cleared before and after.
class NoteLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = test::makeTemporaryFolder();
        QDir(CVLibraryManager::sharedManager().librariesPath()).removeRecursively();
        UserDefaults::standardUserDefaults().removeObjectForKey(CVLibraryManager::CVLastLibraryLocationKey);
        // The alert presenter, the terminator and the application services are put in place before
        // loading, so that a problem during the load already reaches the test doubles.
        manager.setAlertPresenter(&presenter);
        manager.setApplicationTerminator(&terminator);
        manager.setApplicationServices(&application);
        // When this fails, the test framework skips the test body but still runs TearDown, which
        // is why that first asks whether there is a library to close.
        ASSERT_TRUE(manager.loadLibraryAtPath(storePath()));
    }
    void TearDown() override
    {
        if (manager.library())
            manager.saveAndCloseLibrary();
        QDir(CVLibraryManager::sharedManager().librariesPath()).removeRecursively();
    }
    QString storePath() const { return root + QStringLiteral("/Archive/Archive.cvlibrary"); }
    QStringList notesOnDisk() const
    {
        return QDir(manager.libraryFolderPathForType(CVNoteItemType)).entryList({QStringLiteral("*.cvnote")}, QDir::Dirs);
    }

    QString root;
    // The manager is given the addresses of these three objects. Members are destroyed in reverse
    // order of declaration, so the manager, declared last, goes first while the objects it points
    // to still exist. Keep it below them.
    ScriptedAlertPresenter presenter;
    RecordingTerminator terminator;
    FakeApplication application;
    CVLibraryManager manager;
};

} // namespace

// Follows notes from creation in the library group and in a folder, over creation from a string,
// to a view state that outlives closing the library.
TEST_F(NoteLibraryTest, NewNotesAreWrittenFiledAndKeepTheirViewState)
{
    CVLibrary* library = manager.library();
    ManagedObjectContext* context = manager.managedObjectContext();
    CVNote* first = CVNote::noteItemInGroup(library->libraryGroup(), context);
    CVNote* second = CVNote::noteItemInGroup(library->libraryGroup(), context);
    ASSERT_TRUE(first && second);
    const QString newNote = CVNoteFile::nameOfNewNote();
    EXPECT_EQ(first->filename(), newNote + QStringLiteral(".cvnote"));
    // Numbering starts with the second note and at 1: the first file takes the plain name, the
    // next one gets " 1" before the extension.
    EXPECT_EQ(second->filename(), newNote + QStringLiteral(" 1.cvnote"));
    EXPECT_EQ(first->itemType(), CVNoteItemType);
    EXPECT_TRUE(first->extensionHidden());
    EXPECT_TRUE(library->libraryGroup()->items().contains(first));
    EXPECT_TRUE(first->isEmptyAndUnchanged());
    EXPECT_FALSE(first->noteAttributes()) << "a new note has no view state yet";

    // In a folder, the note's file lies in the folder's directory.
    auto* folder = dynamic_cast<CVFolder*>(context->insertNewObjectForEntityForName(QStringLiteral("Folder")));
    // The folder is hung into the tree and named before the note is made, because the note's path
    // is then checked against the folder's directory.
    library->rootFolder()->addFoldersObject(folder);
    folder->setName(QStringLiteral("Work"));
    CVNote* filed = CVNote::noteItemInGroup(folder, context);
    ASSERT_TRUE(filed);
    EXPECT_EQ(filed->folder(), folder);
    // The plain name appears again without a number although the library group already has a note
    // of that name. Names have to differ within one directory, not across the library.
    EXPECT_EQ(filed->absoluteFilename(), folder->absoluteFilename() + QLatin1Char('/') + newNote + QStringLiteral(".cvnote"));
    EXPECT_TRUE(QFileInfo(filed->absoluteFilename()).isDir());

    // A note from a string is named after its first line and holds the string.
    CVNote* quick = CVNote::noteWithString(QStringLiteral("Call the plumber\nabout the sink"), library->libraryGroup());
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->filename(), QStringLiteral("Call the plumber.cvnote"));
    EXPECT_EQ(CVNoteFile(quick->absoluteFilename()).noteText().string(), QStringLiteral("Call the plumber\nabout the sink"));
    EXPECT_FALSE(quick->isEmptyAndUnchanged());

    // The view state goes into the store and comes back after a reopen.
    const CVNoteAttributes state = everyFieldSet();
    first->setNoteAttributes(state);
    EXPECT_EQ(first->noteAttributes(), state);
    EXPECT_EQ(CVNoteAttributes::fromArchivedData(first->noteAttributesData()), state);
    // The path is copied out because the note object belongs to the context of the library about
    // to be closed. After the reload the note is looked up by this path, and the old pointer must
    // not be used again.
    const QString firstPath = first->absoluteFilename();
    ASSERT_TRUE(manager.saveAndCloseLibrary());
    ASSERT_TRUE(manager.loadLibraryAtPath(storePath()));
    auto* reopened = dynamic_cast<CVNote*>(manager.library()->itemWithFilename(firstPath));
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->noteAttributes(), state);
}

// Creating a note involves both a file and an object in the store. When the file fails, the object
// has to go as well, or the library would list a note with nothing behind it.
TEST_F(NoteLibraryTest, ANoteWhoseFileCannotBeWrittenLeavesNoItem)
{
    CVLibrary* library = manager.library();
    const QString notes = manager.libraryFolderPathForType(CVNoteItemType);
    // A file where the notes folder should be: nothing can be written below it.
    ASSERT_TRUE(QDir(notes).removeRecursively());
    test::writeFile(notes, "in the way");
    const qsizetype before = library->libraryGroup()->items().size();
    // Counts the notes among the objects inserted into the context; the comparison with nullptr
    // adds 0 or 1. The group's item count alone would miss a note that was taken out of the group
    // but left behind in the context.
    const auto insertedNotes = [&] {
        int count = 0;
        for (ManagedObject* object : manager.managedObjectContext()->insertedObjects())
            count += dynamic_cast<CVNote*>(object) != nullptr;
        return count;
    };
    const int notesBefore = insertedNotes();
    test::StandardErrorCapture log;
    EXPECT_FALSE(CVNote::noteWithString(QStringLiteral("lost?"), library->libraryGroup()));
    EXPECT_FALSE(CVNote::noteItemInGroup(library->libraryGroup(), manager.managedObjectContext()));
    EXPECT_TRUE(log.text().contains("Unable to save note to")) << log.text().toStdString();
    EXPECT_EQ(library->libraryGroup()->items().size(), before);
    EXPECT_EQ(insertedNotes(), notesBefore) << "no note object stays behind";
    // The blocking file is replaced by a real folder again before TearDown saves and closes the
    // library.
    QFile::remove(notes);
    QDir().mkpath(notes);
}

TEST_F(NoteLibraryTest, ANoteTypedIntoSavedAndReopenedKeepsTextFormattingAndViewState)
{
    CVNote* note = CVNote::noteItemInGroup(manager.library()->libraryGroup(), manager.managedObjectContext());
    ASSERT_TRUE(note);
    CVNotePlugIn plugIn;
    std::unique_ptr<CVPlugInEditor> editor(plugIn.editorForItem(note));
    auto* noteEditor = dynamic_cast<CVNoteEditor*>(editor.get());
    ASSERT_TRUE(noteEditor);
    // With grouping by event turned off, the begin and end calls below decide what forms one undo
    // step, and nothing depends on when the event loop runs.
    editor->sharedUndoManager()->setGroupsByEvent(false);
    ASSERT_TRUE(editor->view());
    CVTextView* view = noteEditor->textView();
    ASSERT_TRUE(view);
    EXPECT_FALSE(editor->isItemEdited());

    // Typed: a first line, then a bold word.
    editor->undoManager()->beginUndoGrouping();
    // textCursor() returns a copy. Inserting through it changes the document at once, but the
    // view's own cursor moves when the copy is handed back with setTextCursor().
    QTextCursor cursor = view->textCursor();
    cursor.insertText(QStringLiteral("Groceries for Sunday\nbuy "));
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("lemons"), bold);
    view->setTextCursor(cursor);
    editor->undoManager()->endUndoGrouping();
    EXPECT_TRUE(editor->isItemEdited()) << "typing counts as a change";
    // Selects characters 4 to 8, "eries" in "Groceries". The selection is made before the save, so
    // it should be stored with the view state and show up again in the second editor.
    cursor.setPosition(4);
    cursor.setPosition(9, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);

    ASSERT_TRUE(editor->saveItem());
    EXPECT_FALSE(editor->isItemEdited());
    EXPECT_EQ(note->filename(), QStringLiteral("Groceries for Sunday.cvnote")) << "a new note is named after its first line";
    EXPECT_FALSE(note->isEmptyAndUnchanged());
    const AttributedString saved = noteEditor->noteFile().noteText();

    // Reopened in a new editor: the same text, the bold word, the selection.
    std::unique_ptr<CVPlugInEditor> again(plugIn.editorForItem(note));
    auto* second = dynamic_cast<CVNoteEditor*>(again.get());
    ASSERT_TRUE(second && again->view());
    const AttributedString reopened = TextDocumentBridge::fromTextDocument(*second->textView()->document());
    EXPECT_EQ(reopened.string(), QStringLiteral("Groceries for Sunday\nbuy lemons"));
    // The first line has 20 characters and the line break is at 20, so "buy " fills 21 to 24 and
    // "lemons" starts at 25. The two checks sit on either side of the change from plain to bold.
    EXPECT_TRUE(TextFont::fromVariant(reopened.attributeAt(FontAttributeName, 25))->bold);
    EXPECT_FALSE(TextFont::fromVariant(reopened.attributeAt(FontAttributeName, 21))->bold);
    EXPECT_EQ(reopened, saved);
    EXPECT_EQ(second->selectedText(), QStringLiteral("eries"));
    again->view()->resize(560, 320);
    again->view()->show();
    saveEditorShot(again->view(), QStringLiteral("note-editor-reopened"));

    // A change undone is no change; a failing write answers false and keeps the change.
    second->undoManager()->setGroupsByEvent(false);
    EXPECT_FALSE(again->isItemEdited()) << "a note just opened is unchanged";
    second->undoManager()->beginUndoGrouping();
    // Moving to the end also drops the selection restored from the view state. Without that step,
    // insertText() would replace "eries" with the exclamation mark instead of appending it.
    QTextCursor end = second->textView()->textCursor();
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("!"));
    second->undoManager()->endUndoGrouping();
    EXPECT_TRUE(again->isItemEdited());
    // The insertion was one explicit group, so a single undo takes it back, and the editor has to
    // count as unedited again rather than remember that it was once changed.
    second->undoManager()->undo();
    EXPECT_FALSE(again->isItemEdited());
    EXPECT_EQ(second->textView()->toPlainText(), QStringLiteral("Groceries for Sunday\nbuy lemons"));
}

// An attachment name comes from the note's content, so it may be anything. An empty path means
// that it is refused, and a refusal has to come with a reason.
TEST(CVNoteEditor, AttachmentsOpenOnlyAsDocumentsInsideTheNote)
{
    const QString folder = test::makeTemporaryFolder();
    const QString package = folder + QStringLiteral("/Note.cvnote");
    QDir().mkpath(package);
    test::writeFile(package + QStringLiteral("/TXT.rtf"), "{\\rtf1 x}");
    test::writeFile(package + QStringLiteral("/plan.pdf"), "%PDF");
    test::writeFile(package + QStringLiteral("/run.sh"), "#!/bin/sh\n");
    // The script can be run by its owner, so it is a program by its permissions as well as by its
    // name.
    QFile::setPermissions(package + QStringLiteral("/run.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    test::writeFile(folder + QStringLiteral("/outside.txt"), "secret");
    // The link itself lies inside the package, but its target does not. Looking at the name alone
    // would let it through; the link has to be resolved. The target exists, so a refusal cannot be
    // due to a missing file.
    QFile::link(folder + QStringLiteral("/outside.txt"), package + QStringLiteral("/link.txt"));
    struct Case {
        const char* name;
        bool opens;
    };
    // Besides the one ordinary document, the rows name a script, a link leading outside, a
    // relative path upwards, an absolute path, the note's own text file, a file that does not
    // exist and the parent directory. TXT.rtf is refused although it lies inside, since it is the
    // note's text and not an attachment.
    const Case cases[] = {
        {"plan.pdf", true},   {"run.sh", false},      {"link.txt", false}, {"../outside.txt", false},
        {"/etc/passwd", false}, {"TXT.rtf", false}, {"missing.doc", false}, {"..", false},
    };
    for (const Case& c : cases) {
        QString reason;
        const QString path = CVNoteEditor::attachmentPathToOpen(package, QLatin1String(c.name), &reason);
        EXPECT_EQ(!path.isEmpty(), c.opens) << c.name << ": " << qPrintable(reason);
        if (!c.opens) {
            EXPECT_FALSE(reason.isEmpty()) << c.name;
        }
    }
}

TEST_F(NoteLibraryTest, NoteZoomViewStateAndCopies)
{
    CVNote* note = CVNote::noteWithString(QStringLiteral("Weekly plan\nMonday: call the bank"), manager.library()->libraryGroup());
    ASSERT_TRUE(note);
    CVNotePlugIn plugIn;
    // Opens a further editor on the same note at each call, with a fixed size. The checks inside
    // are EXPECT and not ASSERT because a fatal assertion returns without a value, which a lambda
    // returning an editor does not allow. The cast relies on the plug-in handing out note editors.
    const auto open = [&] {
        std::unique_ptr<CVNoteEditor> editor(static_cast<CVNoteEditor*>(plugIn.editorForItem(note)));
        editor->sharedUndoManager()->setGroupsByEvent(false);
        EXPECT_TRUE(editor->view());
        editor->view()->resize(500, 400);
        return editor;
    };
    std::unique_ptr<CVNoteEditor> first = open();
    std::unique_ptr<CVNoteEditor> second = open();
    EXPECT_DOUBLE_EQ(first->scaleFactor(), 1.0);
    EXPECT_EQ(first->strip()->zoomPopup()->titleOfSelectedItem(), QStringLiteral("100%"));

    // Steps and their ends; choosing 200 % moves the other editor of the note, the zoom command does not.
    first->zoomPreviewIn();
    EXPECT_DOUBLE_EQ(first->scaleFactor(), 1.25);
    // The entry at index 7 is the one for 200 %, so this line depends on the order of the pop-up
    // menu. Adding or removing an entry before it shifts the index.
    first->chooseScaleFactor(first->strip()->zoomPopup()->itemAtIndex(7));
    EXPECT_DOUBLE_EQ(first->scaleFactor(), 2.0);
    EXPECT_DOUBLE_EQ(second->scaleFactor(), 2.0);
    EXPECT_DOUBLE_EQ(second->textView()->scaleFactor(), 2.0);
    second->zoomPreviewOut();
    EXPECT_DOUBLE_EQ(first->scaleFactor(), 2.0);
    // 16.0 and 0.1 lie at or past the ends of the zoom steps, so no further step is offered in
    // that direction.
    first->setScaleFactor(16.0, true);
    EXPECT_FALSE(first->canZoomPreviewIn());
    first->setScaleFactor(0.1, true);
    EXPECT_FALSE(first->canZoomPreviewOut());

    // Restoring: a factor of 0 takes the setting, 3.0 snaps to 4.0; a selection past the text stays out.
    UserDefaults::standardUserDefaults().setDouble(0.5, CVNoteEditor::DefaultNoteScaleFactorKey);
    CVNoteAttributes state = CVNoteAttributes::defaultAttributes();
    state.scaleFactor = 0;
    state.backgroundColor = QColor(255, 250, 220);
    state.rulerVisible = true;
    state.selectedChars = Range{0, 6};
    first->restoreNoteAttributes(state);
    EXPECT_DOUBLE_EQ(first->scaleFactor(), 0.5);
    EXPECT_EQ(first->textView()->backgroundColor(), QColor(255, 250, 220));
    EXPECT_TRUE(first->textView()->isRulerVisible());
    EXPECT_EQ(first->selectedText(), QStringLiteral("Weekly"));
    state.scaleFactor = 3.0;
    // The text has 33 characters: 11, a line break and 21. This range starts inside it at 30 but
    // would end at 130. It is dropped as a whole, not cut to fit, so the earlier selection
    // "Weekly" stays while the new zoom is still applied.
    state.selectedChars = Range{30, 100};
    first->restoreNoteAttributes(state);
    EXPECT_DOUBLE_EQ(first->scaleFactor(), 4.0);
    EXPECT_EQ(first->selectedText(), QStringLiteral("Weekly"));
    UserDefaults::standardUserDefaults().removeObjectForKey(CVNoteEditor::DefaultNoteScaleFactorKey);

    // A save keeps the view state in the item and brings it back once the text is laid out.
    first->undoManager()->beginUndoGrouping();
    QTextCursor end = first->textView()->textCursor();
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("\nTuesday: dentist"));
    first->undoManager()->endUndoGrouping();
    QTextCursor select = first->textView()->textCursor();
    // "Weekly " takes up 0 to 6, so 7 to 11 selects "plan", which the item should store as
    // location 7 and length 4.
    select.setPosition(7);
    select.setPosition(11, QTextCursor::KeepAnchor);
    first->textView()->setTextCursor(select);
    ASSERT_TRUE(first->saveItem());
    EXPECT_EQ(note->noteAttributes()->scaleFactor, 4.0);
    EXPECT_TRUE(note->noteAttributes()->rulerVisible);
    EXPECT_EQ(note->noteAttributes()->selectedChars, (Range{7, 4}));
    // Restoring waits for the text to be laid out, so events have to be processed before the
    // pending state can be gone and the selection back.
    QCoreApplication::processEvents();
    EXPECT_FALSE(first->hasPendingLayoutState());
    EXPECT_EQ(first->selectedText(), QStringLiteral("plan"));
    std::unique_ptr<CVNoteEditor> reopened = open();
    EXPECT_DOUBLE_EQ(reopened->scaleFactor(), 4.0);
    EXPECT_EQ(reopened->selectedText(), QStringLiteral("plan"));

    // Copies: plain text in UTF-8 without attributes; every writable format; printing to a PDF file.
    const QString folder = test::makeTemporaryFolder();
    // The target takes the format's first file type as its extension, or html when it lists none.
    // The expected answer comes from the document writer itself: a format it cannot write must
    // make the save return false, not pretend to succeed.
    for (const CVPlugInFormatPointer& format : plugIn.exportableFileFormats()) {
        SCOPED_TRACE(format->localizedName().toStdString());
        const QString path = folder + QStringLiteral("/copy.") + format->fileTypes().value(0, QStringLiteral("html"));
        test::StandardErrorCapture log;
        EXPECT_EQ(first->saveItemAsFormat(*format, path), TextDocumentIO::canWriteDocumentType(format->documentType()));
    }
    EXPECT_EQ(test::readFile(folder + QStringLiteral("/copy.txt")), "Weekly plan\nMonday: call the bank\nTuesday: dentist");
    PrintInfo& shared = PrintInfo::sharedPrintInfo();
    const QString pdf = folder + QStringLiteral("/printed.pdf");
    // The output file belongs to the shared print settings and sends the job to a file instead of
    // a printer. It is cleared again below so that later print jobs are not written to this path.
    shared.setOutputFileName(pdf);
    // The optional tells "not yet answered" from "answered false". The loop ends once the callback
    // has run, or after 200 passes of up to 20 ms each, about four seconds, so a print job that
    // does not finish fails the test instead of hanging it.
    std::optional<bool> printed;
    first->printShowingPrintPanel(false, [&](bool done) { printed = done; });
    for (int pass = 0; pass < 200 && !printed; ++pass)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    shared.setOutputFileName(QString());
    EXPECT_EQ(printed, std::optional<bool>(true));
    EXPECT_TRUE(test::readFile(pdf).startsWith("%PDF"));
}

TEST_F(NoteLibraryTest, PasteboardTextBecomesANote)
{
    CVNotePlugIn plugIn;
    // A pasteboard with a unique name keeps the test away from the clipboard the user is working
    // with.
    std::unique_ptr<Pasteboard> pasteboard = Pasteboard::pasteboardWithUniqueName();
    const QString folder = test::makeTemporaryFolder();
    pasteboard->declareTypes({PasteboardType::Rtf, PasteboardType::String}, nullptr);
    pasteboard->setData("{\\rtf1\\ansi {\\b Recipe} for bread}", PasteboardType::Rtf);
    // The string holds nothing but spaces, so it offers no usable name, and the suggestion falls
    // back to the name of a new note. The RTF data gives its plain text, "Recipe for bread",
    // without the formatting commands.
    pasteboard->setString(QStringLiteral("   "), PasteboardType::String);
    EXPECT_EQ(plugIn.suggestedNameForDataOfType(PasteboardType::Rtf, *pasteboard), QStringLiteral("Recipe for bread.cvnote"));
    EXPECT_EQ(plugIn.suggestedNameForDataOfType(PasteboardType::String, *pasteboard), CVNoteFile::nameOfNewNote() + QStringLiteral(".cvnote"));
    // HTML was not declared on this pasteboard, so there is no text to take a name from and the
    // answer is empty.
    EXPECT_TRUE(plugIn.suggestedNameForDataOfType(PasteboardType::Html, *pasteboard).isEmpty());
    const QString path = folder + QStringLiteral("/Recipe for bread.cvnote");
    ASSERT_TRUE(plugIn.writeDataOfType(PasteboardType::Rtf, *pasteboard, path));
    EXPECT_TRUE(extensionHidden(path));
    const CVNoteFile written(path);
    EXPECT_EQ(written.noteText().string(), QStringLiteral("Recipe for bread"));
    EXPECT_TRUE(TextFont::fromVariant(written.noteText().attributeAt(FontAttributeName, 0))->bold);
    pasteboard->setData("not rtf at all", PasteboardType::Rtf);
    // A failed write has to leave nothing at the target path, or an empty package would turn up
    // among the notes.
    EXPECT_FALSE(plugIn.writeDataOfType(PasteboardType::Html, *pasteboard, folder + QStringLiteral("/Other.cvnote")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Other.cvnote")));
}

TEST_F(NoteLibraryTest, AnAttachmentDraggedOutOffersItsFileInsideTheNote)
{
    CVNote* note = CVNote::noteWithString(QStringLiteral("With a file"), manager.library()->libraryGroup());
    ASSERT_TRUE(note);
    AttributedString text(QStringLiteral("See "), CVNoteFile::defaultNoteAttributes());
    text.append(QString(QChar(TextAttachment::Character)),
                {{AttachmentAttributeName, QVariant::fromValue(TextAttachment{QStringLiteral("data.bin"), "\x01\x02", {}, {}})}});
    // The package is rewritten directly on disk, before an editor is opened. The order matters:
    // the editor has to load the text that already contains the attachment.
    CVNoteFile file;
    file.setNoteText(text);
    ASSERT_TRUE(file.writeToFile(note->absoluteFilename()));
    CVNotePlugIn plugIn;
    std::unique_ptr<CVNoteEditor> editor(static_cast<CVNoteEditor*>(plugIn.editorForItem(note)));
    ASSERT_TRUE(editor->view());
    QTextCursor cursor = editor->textView()->textCursor();
    // "See " takes up 0 to 3, so the attachment is the one character at position 4, and selecting
    // 4 to 5 takes exactly that.
    cursor.setPosition(4);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    editor->textView()->setTextCursor(cursor);
    // The caller owns the returned data, hence the unique_ptr.
    std::unique_ptr<QMimeData> data(editor->textView()->createMimeDataFromSelection());
    ASSERT_EQ(data->urls().size(), 1);
    // The expected path is made canonical because a temporary folder may itself be reached through
    // a symbolic link; comparing the plain strings could then fail for the same file.
    EXPECT_EQ(data->urls().first().toLocalFile(), QFileInfo(note->absoluteFilename() + QStringLiteral("/data.bin")).canonicalFilePath());
    // A name leading out of the package and the name of the note's own text file are both refused,
    // in line with the rule for opening attachments.
    EXPECT_TRUE(editor->textViewFileForAttachment(nullptr, QStringLiteral("../elsewhere")).isEmpty());
    EXPECT_TRUE(editor->textViewFileForAttachment(nullptr, QStringLiteral("TXT.rtf")).isEmpty());
    cursor.setPosition(0);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    editor->textView()->setTextCursor(cursor);
    std::unique_ptr<QMimeData> plain(editor->textView()->createMimeDataFromSelection());
    EXPECT_TRUE(plain->urls().isEmpty()) << "plain text carries no file";
}

// Saving a note the user has left (for the search field, say) leaves the keyboard where the user went;
// a save while typing keeps it in the note.
TEST_F(NoteLibraryTest, SavingANoteLeavesTheKeyboardWhereTheUserIs)
{
    CVNote* note = CVNote::noteItemInGroup(manager.library()->libraryGroup(), manager.managedObjectContext());
    ASSERT_TRUE(note);
    CVNotePlugIn plugIn;
    std::unique_ptr<CVPlugInEditor> editor(plugIn.editorForItem(note));
    auto* noteEditor = dynamic_cast<CVNoteEditor*>(editor.get());
    ASSERT_TRUE(noteEditor && editor->view());
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* elsewhere = new QLineEdit(&window);
    layout->addWidget(elsewhere);
    layout->addWidget(editor->view());
    window.show();
    // A widget receives the keyboard focus when its window is active, so without this the focus
    // checks could not succeed.
    QApplication::setActiveWindow(&window);
    CVTextView* text = noteEditor->textView();
    for (const bool typing : {false, true}) {
        SCOPED_TRACE(typing ? "typing in the note" : "gone to another field");
        text->setFocus();
        text->textCursor().insertText(typing ? QStringLiteral(" more") : QStringLiteral("Shopping"));
        if (!typing)
            elsewhere->setFocus();
        // Both sides of the choice need a common pointer type, hence the cast to QWidget. Waiting
        // for the focus first makes sure that the save starts from the situation being tested.
        ASSERT_TRUE(test::runUntil([&] { return (typing ? static_cast<QWidget*>(text) : elsewhere)->hasFocus(); }));
        ASSERT_TRUE(editor->saveItem());
        // Events go on being handled for a while after the save, so that a focus change made late
        // would still be seen by the checks.
        test::runFor(50);
        EXPECT_EQ(text->hasFocus(), typing);
        EXPECT_EQ(elsewhere->hasFocus(), !typing);
    }
    // Adding the view to the layout made it a child of the window. The window is declared after
    // the editor and so destroyed before it, and would delete the view with it while the editor
    // still exists. Taking the view out first prevents that.
    editor->view()->setParent(nullptr);
}

// Two editors of one note (its tab and the preview): what is typed in one and saved is not written
// over when the other, untouched, is saved and closed.
TEST_F(NoteLibraryTest, AnUntouchedSecondEditorLeavesWhatTheOtherSaved)
{
    CVNote* note = CVNote::noteItemInGroup(manager.library()->libraryGroup(), manager.managedObjectContext());
    ASSERT_TRUE(note);
    CVNotePlugIn plugIn;
    // Both editors are opened while the note is still empty, so the first one goes on from a text
    // that is out of date once the other has saved. Writing it out would wipe the new text.
    std::unique_ptr<CVPlugInEditor> tab(plugIn.editorForItem(note));
    std::unique_ptr<CVPlugInEditor> preview(plugIn.editorForItem(note));
    auto* typedInto = dynamic_cast<CVNoteEditor*>(preview.get());
    ASSERT_TRUE(tab && typedInto && tab->view() && preview->view() && typedInto->textView());
    typedInto->textView()->textCursor().insertText(QStringLiteral("Quince jelly"));
    ASSERT_TRUE(preview->saveItem());
    EXPECT_FALSE(tab->isItemEdited());
    ASSERT_TRUE(tab->saveItem());
    EXPECT_FALSE(tab->isItemEdited()) << "committing untouched text is no edit";
    // The path is asked for again after the saves, because a new note's file is renamed after its
    // first line. Reading from disk shows what was stored, whatever either editor holds.
    EXPECT_EQ(CVNoteFile(note->absoluteFilename()).noteText().string(), QStringLiteral("Quince jelly"));
}

// An open new note follows the note look settings at once (its background, what is typed next) without
// counting as a change; once the note keeps a look of its own, the settings leave it alone.
TEST_F(NoteLibraryTest, AnOpenNewNoteFollowsTheNoteLookSettings)
{
    CVNote* note = CVNote::noteItemInGroup(manager.library()->libraryGroup(), manager.managedObjectContext());
    ASSERT_TRUE(note);
    CVNotePlugIn plugIn;
    std::unique_ptr<CVPlugInEditor> editor(plugIn.editorForItem(note));
    auto* noteEditor = dynamic_cast<CVNoteEditor*>(editor.get());
    ASSERT_TRUE(noteEditor && editor->view());
    CVTextView* view = noteEditor->textView();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // The background colour is kept in the settings as archived data and not as a colour, so it is
    // passed through the transformer in reverse before it is stored.
    const platform::ValueTransformer* archive =
        platform::ValueTransformer::valueTransformerForName(platform::ValueTransformer::UnarchiveFromDataTransformerName);
    // The family has to be one that is installed, since an unknown one makes the default
    // attributes fall back to another font. Asking for the system's fixed-width font gives a
    // suitable name on whichever machine runs the test.
    const QString family = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    defaults.setObject(family, CVNoteFile::DefaultNoteFontNameKey);
    defaults.setFloat(21.0f, CVNoteFile::DefaultNoteFontSizeKey);
    defaults.setObject(archive->reverseTransformedValue(QColor(250, 240, 200)), CVNoteEditor::DefaultNoteBackgroundColorKey);
    // No events are processed between the change of the settings and these checks, so the editor
    // has to follow as soon as a value is set.
    EXPECT_EQ(view->backgroundColor().rgb(), QColor(250, 240, 200).rgb());
    EXPECT_EQ(view->currentCharFormat().font().family(), family);
    EXPECT_EQ(platform::fontSize(view->currentCharFormat().font()), 21.0);
    EXPECT_FALSE(editor->isItemEdited());

    view->textCursor().insertText(QStringLiteral("Kept as typed"));
    ASSERT_TRUE(editor->saveItem());
    // The save is what gives the note a look of its own. From here on its stored attributes count,
    // so the dark colour set next must not reach the view.
    ASSERT_TRUE(note->noteAttributes());
    defaults.setObject(archive->reverseTransformedValue(QColor(10, 20, 30)), CVNoteEditor::DefaultNoteBackgroundColorKey);
    EXPECT_EQ(view->backgroundColor().rgb(), QColor(250, 240, 200).rgb());
    for (const QString& key : {CVNoteFile::DefaultNoteFontNameKey, CVNoteFile::DefaultNoteFontSizeKey, CVNoteEditor::DefaultNoteBackgroundColorKey})
        defaults.removeObjectForKey(key);
}
