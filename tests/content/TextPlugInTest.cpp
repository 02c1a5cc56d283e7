/*
 * Drives the text and source code editors, and the plug-ins that make them, against real files in
 * a library set up anew for each test. A typical test writes a file, makes an item for it, lets a
 * plug-in make the editor, types through the undo manager, saves, and reads the file back from
 * disk. Alerts are answered by a scripted presenter whose answers are queued before the call that
 * asks. Error messages are caught by a capture of standard error that has to be in place before
 * the failing call. User defaults are shared state, so settings made by a test are removed again.
 */
#include "content/CVTextEditorStrip.h"
#include "content/CVTextView.h"
#include "content/SourceCodePlugIn/CVSourceCodeEditor.h"
#include "content/SourceCodePlugIn/CVSourceCodePlugIn.h"
#include "content/TextPlugIn/CVTextEditor.h"
#include "content/TextPlugIn/CVTextPlugIn.h"
#include "content/core/CVTextExportFormats.h"
#include "model/CVItem.h"
#include "model/CVLibraryConstants.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FileAttributes.h"
#include "platform/data/FileManager.h"
#include "platform/data/FileWrapper.h"
#include "platform/text/AttributedString.h"
#include "platform/text/RtfdPackage.h"
#include "platform/text/TextAttachment.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextDocumentIO.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/control/PopUpButton.h"
#include "util/ui/CVMultiActionSegmentedControl.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/panel/ScriptedPresenter.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"

#include "tests/content/ContentTestSupport.h"
#include "tests/model/LibraryStoreFixture.h"
#include "tests/support/StandardErrorCapture.h"
#include "tests/support/TestHelpers.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QTextCursor>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// A file whose attributes cannot be read counts as not hidden, so a true result also shows that
// the file is there.
bool extensionHidden(const QString& path)
{
    const std::optional<FileAttributes> attributes = FileManager::defaultManager().attributesOfItem(path);
    return attributes && attributes->extensionHidden.value_or(false);
}

// Gives each test a fresh library, both plug-ins, and a presenter that answers alerts from a
// script instead of waiting for a user.
class TextPlugInTest : public LibraryStoreFixture {
protected:
    void SetUp() override
    {
        LibraryStoreFixture::SetUp();
        newLibrary();
        folder = CVLibraryManager::sharedManager().libraryFolderPathForType(CVDocumentItemType);
        // Ownership goes to the presenter installed on the next line; this raw pointer stays
        // behind for queuing answers and reading what was shown, and is good until TearDown.
        script = new ScriptedPresenter;
        previous = Presenter::install(std::unique_ptr<Presenter>(script));
    }
    void TearDown() override
    {
        // Putting the earlier presenter back releases the scripted one, so nothing may use script
        // after this line.
        Presenter::install(std::move(previous));
        // One test stores 0.6 here. Left in place it would change the opening zoom of rich
        // documents in later tests, which count on 100 %.
        UserDefaults::standardUserDefaults().removeObjectForKey(CVTextEditor::DefaultTextScaleFactorKey);
        LibraryStoreFixture::TearDown();
    }
    // Writes the file before the item is made, so that the item's path leads to something an
    // editor can open. A name used twice overwrites the file and gives a second item for the same
    // path.
    CVItem* itemWithFile(const QString& name, const QByteArray& contents)
    {
        test::writeFile(folder + QLatin1Char('/') + name, contents);
        CVItem* item = CVItem::itemWithItemType(CVDocumentItemType, name, context.get());
        item->updateAbsoluteFilename();
        return item;
    }
    // Takes over the editor the plug-in returns. The cast is unchecked, so Editor must be the
    // class that plug-in really makes, or a base of it. Grouping by event is switched off because
    // the tests open and close their undo groups by hand; the view gets a size so that there is
    // something to lay out.
    template <class Editor = CVTextEditor>
    std::unique_ptr<Editor> editorFor(CVItem* item, CVPlugIn& plugIn)
    {
        std::unique_ptr<Editor> editor(static_cast<Editor*>(plugIn.editorForItem(item)));
        editor->sharedUndoManager()->setGroupsByEvent(false);
        EXPECT_TRUE(editor->view());
        editor->view()->resize(500, 400);
        return editor;
    }
    // Types at the end of the text as one undoable edit.
    static void typeAtEnd(CVTextEditor& editor, const QString& text)
    {
        // The text goes in through a cursor of its own, so the view's caret and selection stay
        // where they were. Without the explicit group the insertion would have no undo step to
        // belong to, as grouping by event is off.
        editor.undoManager()->beginUndoGrouping();
        QTextCursor cursor = editor.textView()->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
        editor.undoManager()->endUndoGrouping();
    }

    QString folder;
    ScriptedPresenter* script = nullptr;
    // Holds the presenter that was in force before SetUp, and is emptied when TearDown hands it
    // back.
    std::unique_ptr<Presenter> previous;
    CVTextPlugIn plugIn;
    CVSourceCodePlugIn sourcePlugIn;
};

} // namespace

// Plain text keeps its encoding and byte-order mark through an edit and a save, in both editors.
TEST_F(TextPlugInTest, PlainTextIsSavedBackInTheEncodingItWasReadIn)
{
    // Both members are raw bytes rather than strings, because the encoding itself is what is
    // compared.
    struct Case {
        const char* name;
        QByteArray before;
        QByteArray after;  // the same text with " ok" typed at its end
    };
    // The UTF-16 rows need explicit lengths, since their zero bytes would end a plain literal: a
    // mark of 2 and four characters of 2 make 10, and three more characters make 16. Some literals
    // are split because a hex escape takes in each hex digit that follows, so the e after \xdf
    // would otherwise become part of the escape.
    const Case cases[] = {
        {"utf8.txt", "caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac ok"},
        {"utf16.txt", QByteArray("\xff\xfe" "c\0a\0f\0\xe9\0", 10), QByteArray("\xff\xfe" "c\0a\0f\0\xe9\0 \0o\0k\0", 16)},
        {"latin1.txt", "Gr\xfc\xdf" "e aus K\xf6ln, Stra\xdf" "e und Pl\xe4tze", "Gr\xfc\xdf" "e aus K\xf6ln, Stra\xdf" "e und Pl\xe4tze ok"},
        {"sjis.txt", "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\x82\xc5\x82\xb7\x81\x42",
         "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\x82\xc5\x82\xb7\x81\x42 ok"},
    };
    for (const Case& c : cases) {
        for (const bool source : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (source ? " as source" : " as text"));
            CVItem* item = itemWithFile(QString::fromLatin1(c.name), c.before);
            // Both plug-ins' editors are driven through the common base class, so one set of
            // expectations serves for the two.
            std::unique_ptr<CVTextEditor> editor = source ? editorFor<CVTextEditor>(item, sourcePlugIn) : editorFor(item, plugIn);
            EXPECT_TRUE(editor->itemIsPlainTextFile());
            EXPECT_FALSE(editor->isItemEdited());
            typeAtEnd(*editor, QStringLiteral(" ok"));
            EXPECT_TRUE(editor->isItemEdited());
            ASSERT_TRUE(editor->saveItem());
            EXPECT_FALSE(editor->isItemEdited());
            // Comparing whole files catches a lost or doubled byte-order mark as well as a changed
            // encoding.
            EXPECT_EQ(test::readFile(item->absoluteFilename()), c.after);
            test::writeFile(item->absoluteFilename(), c.before);
        }
    }

    // A character the file's encoding cannot hold: the save fails, tells the user, and loses nothing.
    CVItem* item = itemWithFile(QStringLiteral("narrow.txt"), "Gr\xfc\xdf" "e aus K\xf6ln, Stra\xdf" "e und Pl\xe4tze");
    // The same bytes as in the latin1 row above, where a plain ASCII addition was saved without
    // trouble; the Japanese character is what makes the difference here.
    std::unique_ptr<CVTextEditor> editor = editorFor(item, plugIn);
    typeAtEnd(*editor, QStringLiteral(" \u65e5"));
    test::StandardErrorCapture log;
    EXPECT_FALSE(editor->saveItem());
    // The edited state has to survive the failure, or the editor could be closed as if its text
    // were on disk.
    EXPECT_TRUE(editor->isItemEdited());
    EXPECT_TRUE(log.text().contains("Error writing string to")) << log.text().toStdString();
    // The old contents must still be complete: a save that emptied the file before finding out
    // that the text does not fit would fail here.
    EXPECT_EQ(test::readFile(item->absoluteFilename()), QByteArray("Gr\xfc\xdf" "e aus K\xf6ln, Stra\xdf" "e und Pl\xe4tze"));
}

TEST_F(TextPlugInTest, RichDocumentsKeepTheirFormatAndZoomInTableSteps)
{
    // RTF with a stored zoom of 130 opens at 150 %, and is written back as RTF with its zoom.
    CVItem* item = itemWithFile(QStringLiteral("Letter.rtf"), "{\\rtf1\\ansi\\viewscale130 {\\b Dear} friend}");
    std::unique_ptr<CVTextEditor> editor = editorFor(item, plugIn);
    EXPECT_FALSE(editor->itemIsPlainTextFile());
    EXPECT_FALSE(editor->strip()->isHidden());
    // 1.3 is nearer to the step 1.25 than to 1.5, so a stored zoom between two steps goes up to
    // the next one and not to the nearest.
    EXPECT_DOUBLE_EQ(editor->scaleFactor(), 1.5);
    EXPECT_DOUBLE_EQ(editor->textView()->scaleFactor(), 1.5);
    EXPECT_EQ(editor->strip()->zoomPopup()->titleOfSelectedItem(), QStringLiteral("150%"));
    typeAtEnd(*editor, QStringLiteral("!"));
    ASSERT_TRUE(editor->saveItem());
    AttributedString saved;
    QVariantMap attributes;
    ASSERT_TRUE(TextDocumentIO::readFile(item->absoluteFilename(), {}, &saved, &attributes));
    EXPECT_EQ(saved.string(), QStringLiteral("Dear friend!"));
    EXPECT_EQ(attributes.value(DocumentTypeDocumentAttribute).toString(), RTFTextDocumentType);
    // The attribute is a percentage while the editor works with a factor: 1.5 is stored as 150.
    // The 130 from the original file is gone, because the snapped zoom is what gets written.
    EXPECT_DOUBLE_EQ(attributes.value(ViewZoomDocumentAttribute).toDouble(), 150);
    editor->textView()->setContinuousSpellCheckingEnabled(true);
    // Typed after the save, so these misspelled words are in the picture but not in the file that
    // was read back above.
    typeAtEnd(*editor, QStringLiteral(" Speling is chekced as you type."));
    editor->textView()->setRulerVisible(true);
    editor->view()->resize(560, 320);
    editor->view()->show();
    saveEditorShot(editor->view(), QStringLiteral("text-editor-rich-150"));
    std::unique_ptr<CVTextEditor> plainShot = editorFor(itemWithFile(QStringLiteral("Readme.txt"), "Plain text\nin the plain-text font\n"), plugIn);
    plainShot->view()->resize(560, 200);
    plainShot->view()->show();
    saveEditorShot(plainShot->view(), QStringLiteral("text-editor-plain"));

    // An RTFD package is written back as a package, its attachment kept.
    const QString package = folder + QStringLiteral("/Album.rtfd");
    AttributedString album(QStringLiteral("Photos "), {});
    // An attachment takes up one placeholder character in the text, and the file's name and
    // contents travel in that character's attribute.
    album.append(QString(QChar(TextAttachment::Character)),
                 {{AttachmentAttributeName, QVariant::fromValue(TextAttachment{QStringLiteral("notes.txt"), "kept", {}, {}})}});
    ASSERT_TRUE(RtfdPackage::writeToFolder(album, {}, package));
    // Made without itemWithFile, which writes a single file, whereas this document is a folder
    // that already exists.
    CVItem* packaged = CVItem::itemWithItemType(CVDocumentItemType, QStringLiteral("Album.rtfd"), context.get());
    packaged->updateAbsoluteFilename();
    std::unique_ptr<CVTextEditor> packageEditor = editorFor(packaged, plugIn);
    typeAtEnd(*packageEditor, QStringLiteral(" from May"));
    ASSERT_TRUE(packageEditor->saveItem());
    EXPECT_EQ(test::readFile(package + QStringLiteral("/notes.txt")), "kept");
    AttributedString reread;
    ASSERT_TRUE(RtfdPackage::readFromFolder(package, &reread));
    // U+FFFC between the two pieces of text shows that the attachment kept its place as well as
    // its file.
    EXPECT_EQ(reread.string(), QStringLiteral("Photos \uFFFC from May"));

    // The zoom steps and their ends.
    struct Step {
        double from;
        bool in;
        double to;
    };
    // The rows starting at 16.0 and 0.1 are the two ends, where a further step leaves the factor
    // as it is. The last row shows how coarse the steps get near the top: going in from 3.0 ends
    // at 8.0.
    const Step steps[] = {{1.0, true, 1.25}, {1.0, false, 0.75}, {16.0, true, 16.0}, {0.1, false, 0.1}, {3.0, true, 8.0}};
    for (const Step& step : steps) {
        editor->setScaleFactor(step.from, true);
        step.in ? editor->zoomPreviewIn() : editor->zoomPreviewOut();
        EXPECT_DOUBLE_EQ(editor->scaleFactor(), step.to) << step.from << (step.in ? " in" : " out");
    }
    // At an end the editor also has to say that the command is not available, which is a separate
    // answer from the step doing nothing.
    editor->setScaleFactor(16.0, true);
    EXPECT_FALSE(editor->canZoomPreviewIn());
    editor->setScaleFactor(0.1, true);
    EXPECT_FALSE(editor->canZoomPreviewOut());

    // A pinch: +0.05 does nothing, passing 0.09 is one step; each step starts a new sum.
    editor->setScaleFactor(1.0, true);
    CVTextView* view = editor->textView();
    view->magnify(0.05);
    EXPECT_DOUBLE_EQ(editor->scaleFactor(), 1.0);
    // The sum is now 0.05 + 0.05 = 0.10, which passes the limit. The step to 1.25 uses it up, so
    // the next pinch counts from 0.
    view->magnify(0.05);
    EXPECT_DOUBLE_EQ(editor->scaleFactor(), 1.25);
    EXPECT_DOUBLE_EQ(view->gestureMagnification(), 0);
    // One eleventh is about 0.0909, so -0.09 falls just short. The -0.01 that follows brings the
    // sum to -0.10 and takes the step back to 1.0.
    view->magnify(-0.09);
    EXPECT_DOUBLE_EQ(editor->scaleFactor(), 1.25) << "going out needs more than one eleventh";
    view->magnify(-0.01);
    EXPECT_DOUBLE_EQ(editor->scaleFactor(), 1.0);
    editor->setScaleFactor(16.0, true);
    // Far more than a step needs, yet nothing may be left over: a kept sum would have to be
    // pinched away again before zooming out could begin.
    view->magnify(0.5);
    EXPECT_DOUBLE_EQ(view->gestureMagnification(), 0) << "no step in at the top: the sum resets";

    // No stored zoom: the setting, snapped to a step. Plain text stays at 100 % without a strip.
    UserDefaults::standardUserDefaults().setDouble(0.6, CVTextEditor::DefaultTextScaleFactorKey);
    std::unique_ptr<CVTextEditor> plainRich = editorFor(itemWithFile(QStringLiteral("Plain.rtf"), "{\\rtf1 plain}"), plugIn);
    // Upward again: 0.6 becomes 0.75, just as 1.3 became 1.5.
    EXPECT_DOUBLE_EQ(plainRich->scaleFactor(), 0.75);
    std::unique_ptr<CVTextEditor> plain = editorFor(itemWithFile(QStringLiteral("Notes.txt"), "just text"), plugIn);
    EXPECT_TRUE(plain->strip()->isHidden());
    // The setting of 0.6 is still in force here, so 1.0 shows that plain text does not follow it.
    EXPECT_DOUBLE_EQ(plain->scaleFactor(), 1.0);
    EXPECT_FALSE(plain->canZoomPreviewIn() || plain->canZoomPreviewOut() || plain->canZoomPreviewActualSize());
    EXPECT_FALSE(plain->textView()->acceptRichText());
}

TEST_F(TextPlugInTest, ChoosingAZoomMovesOtherEditorsOfTheItemWithoutAnEcho)
{
    CVItem* item = itemWithFile(QStringLiteral("Shared.rtf"), "{\\rtf1 shared}");
    std::unique_ptr<CVTextEditor> first = editorFor(item, plugIn);
    std::unique_ptr<CVTextEditor> second = editorFor(item, plugIn);
    // An editor of a different item, open at the same time, to show that the change goes by item
    // and not to whatever editor is open.
    std::unique_ptr<CVTextEditor> other = editorFor(itemWithFile(QStringLiteral("Other.rtf"), "{\\rtf1 other}"), plugIn);
    platform::MenuItem* twoHundred = first->strip()->zoomPopup()->itemAtIndex(7);
    // Called with the menu item as sender, the way the pop-up button would call it. The entry at
    // index 7 is 200 %, as the title checked below confirms.
    first->chooseScaleFactor(twoHundred);
    EXPECT_DOUBLE_EQ(first->scaleFactor(), 2.0);
    EXPECT_DOUBLE_EQ(second->scaleFactor(), 2.0);
    EXPECT_EQ(second->strip()->zoomPopup()->titleOfSelectedItem(), QStringLiteral("200%"));
    EXPECT_DOUBLE_EQ(other->scaleFactor(), 1.0);
    // The second editor leaves 2.0 by a command instead of a choice from the pop-up, and that is
    // not passed on.
    second->zoomPreviewIn();
    EXPECT_DOUBLE_EQ(first->scaleFactor(), 2.0) << "the zoom command moves only its own editor";

    // Unsaved text handed over by another editor of the item is an edit here, and can be undone.
    typeAtEnd(*first, QStringLiteral(" text"));
    // Ending the display hands the text over without a save, so the second editor holds text that
    // is not yet on disk and must count as edited.
    first->endDisplay();
    EXPECT_EQ(second->textString().string(), QStringLiteral("shared text"));
    EXPECT_TRUE(second->isItemEdited());
    // Undone through the second editor's own undo manager: the incoming text became a step there,
    // separate from the typing in the first editor.
    second->undoManager()->undo();
    EXPECT_EQ(second->textString().string(), QStringLiteral("shared"));
}

// A document in a format that cannot be written asks to convert; "Don't Save" saves nothing and says so.
TEST_F(TextPlugInTest, TheConversionQuestionNeverLosesEdits)
{
    CVItem* item = itemWithFile(QStringLiteral("Memo"), "{\\rtf1 memo}");
    // Occupies the name the converted document would naturally get, so that the conversion has to
    // find another one.
    test::writeFile(folder + QStringLiteral("/Memo.rtf"), "taken");
    std::unique_ptr<CVTextEditor> editor = editorFor(item, plugIn);
    // The RTF was read normally; changing the recorded type afterwards puts the editor in the
    // state of a document whose format cannot be written, without needing a file in that format.
    QVariantMap attributes = editor->documentAttributes();
    attributes.insert(DocumentTypeDocumentAttribute, MacSimpleTextDocumentType);
    editor->setDocumentAttributes(attributes);
    typeAtEnd(*editor, QStringLiteral(" changed"));

    // Queued before the save, because the question comes up inside saveItem and is answered there.
    script->answerAlert(Alert::SecondButtonReturn);
    EXPECT_FALSE(editor->saveItem()) << "Don't Save: nothing was saved";
    ASSERT_EQ(script->presentations().size(), 1);
    EXPECT_EQ(script->presentations().last().buttonTitles, (QStringList{"Save as RTF", "Don't Save"}));
    EXPECT_TRUE(editor->isItemEdited());
    EXPECT_EQ(editor->textString().string(), QStringLiteral("memo changed"));
    // Declining leaves three things as they were: the edited state, the typed text in the editor,
    // and the bytes on disk.
    EXPECT_EQ(test::readFile(item->absoluteFilename()), "{\\rtf1 memo}");

    // Set on the old file so that the check below can tell whether the new file took the flag
    // over.
    item->setExtensionHidden(true);
    script->answerAlert(Alert::FirstButtonReturn);
    ASSERT_TRUE(editor->saveItem());
    // Memo has no extension, so the wanted name is Memo.rtf. That one exists, and the next free
    // name is Memo 1.rtf; the file containing "taken" is not overwritten.
    EXPECT_EQ(item->filename(), QStringLiteral("Memo 1.rtf")) << "made unique beside the taken name";
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Memo"))) << "the old file is removed";
    EXPECT_TRUE(extensionHidden(item->absoluteFilename()));
    EXPECT_FALSE(editor->isItemEdited());
    AttributedString saved;
    ASSERT_TRUE(TextDocumentIO::readFile(item->absoluteFilename(), {}, &saved));
    EXPECT_EQ(saved.string(), QStringLiteral("memo changed"));
}

TEST_F(TextPlugInTest, PasteboardTextBecomesNewDocuments)
{
    // A pasteboard with a name of its own keeps the test away from the user's clipboard.
    std::unique_ptr<Pasteboard> pasteboard = Pasteboard::pasteboardWithUniqueName();
    const QString target = test::makeTemporaryFolder();

    // Only white space: the default name; any string is stored as UTF-16 with a mark, extension hidden.
    pasteboard->declareTypes({PasteboardType::String}, nullptr);
    pasteboard->setString(QStringLiteral("  \n\t"), PasteboardType::String);
    EXPECT_EQ(plugIn.suggestedNameForDataOfType(PasteboardType::String, *pasteboard), QStringLiteral("New Text Document.txt"));
    pasteboard->setString(QStringLiteral("Shopping list\nmilk"), PasteboardType::String);
    // The name stops at the first line break, so "milk" is in the document but not in its name.
    EXPECT_EQ(plugIn.suggestedNameForDataOfType(PasteboardType::String, *pasteboard), QStringLiteral("Shopping list.txt"));
    const QString text = target + QStringLiteral("/Shopping list.txt");
    ASSERT_TRUE(plugIn.writeDataOfType(PasteboardType::String, *pasteboard, text));
    // Built from a mark of 2 bytes, "Shop" as 4 characters in 8 bytes, and the remaining 14
    // characters in 28. The last part is copied from memory as it lies there, so the comparison
    // expects a little-endian machine.
    EXPECT_EQ(test::readFile(text), QByteArray("\xff\xfe", 2) + QByteArray("S\0h\0o\0p\0", 8) +
                                        QByteArray(reinterpret_cast<const char*>(QStringLiteral("ping list\nmilk").utf16()), 28));
    EXPECT_TRUE(extensionHidden(text));

    // HTML becomes an RTFD package named after its text; unreadable HTML writes nothing.
    pasteboard->declareTypes({PasteboardType::Html}, nullptr);
    pasteboard->setData("<p>Trip <b>plans</b></p>", PasteboardType::Html);
    // The tags are gone and the bold word is joined to the rest: the name comes from the text as
    // read, not from the markup.
    EXPECT_EQ(plugIn.suggestedNameForDataOfType(PasteboardType::Html, *pasteboard), QStringLiteral("Trip plans.rtfd"));
    const QString rich = target + QStringLiteral("/Trip plans.rtfd");
    ASSERT_TRUE(plugIn.writeDataOfType(PasteboardType::Html, *pasteboard, rich));
    AttributedString read;
    ASSERT_TRUE(RtfdPackage::readFromFolder(rich, &read));
    // Trimmed because a paragraph in HTML can bring a line end with it, which does not matter
    // here.
    EXPECT_EQ(read.string().trimmed(), QStringLiteral("Trip plans"));
    pasteboard->setData(QByteArray(), PasteboardType::Html);
    test::StandardErrorCapture log;
    EXPECT_FALSE(plugIn.writeDataOfType(PasteboardType::Html, *pasteboard, target + QStringLiteral("/Empty.rtfd")));
    EXPECT_TRUE(log.text().contains("Unable to create RTFD from HTML: <empty data>")) << log.text().toStdString();
    // A failure must not leave an empty package behind that would look like a document.
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/Empty.rtfd")));
    // A type the plug-in offers no name for gives an empty string, not the default name used for
    // white space above.
    EXPECT_TRUE(plugIn.suggestedNameForDataOfType(PasteboardType::Tiff, *pasteboard).isEmpty());
}

TEST_F(TextPlugInTest, SaveAsWritesEachExportFormat)
{
    CVItem* item = itemWithFile(QStringLiteral("Report.rtf"), "{\\rtf1 quarterly {\\i report}}");
    std::unique_ptr<CVTextEditor> editor = editorFor(item, plugIn);
    const QString target = test::makeTemporaryFolder();
    // Runs through the plug-in's own list, so a format added there is tried here without a change
    // to the test.
    for (const CVPlugInFormatPointer& format : plugIn.exportableFileFormats()) {
        SCOPED_TRACE(format->localizedName().toStdString());
        // A format without a file type of its own gets the extension html; the others use their
        // first one.
        const QString path = target + QStringLiteral("/copy.") + format->fileTypes().value(0, QStringLiteral("html"));
        const bool writable = TextDocumentIO::canWriteDocumentType(format->documentType());
        test::StandardErrorCapture log;
        // The editor must agree with the text layer in both directions: success where the type can
        // be written, and a logged failure where it cannot.
        EXPECT_EQ(editor->saveItemAsFormat(*format, path), writable);
        if (!writable) {
            EXPECT_TRUE(log.text().contains("Error creating file wrapper for")) << log.text().toStdString();
            continue;
        }
        AttributedString read;
        TextDocumentIO::ReadOptions options;
        if (format->documentType() == OpenDocumentTextDocumentType)
            continue;  // written, not read back here
        // Word documents are read back in the text layer's own tests; here they hold the text.
        if (format->documentType() == OfficeOpenXMLTextDocumentType) {
            // A document of this type is a ZIP archive, and those begin with the letters PK.
            EXPECT_TRUE(test::readFile(path).startsWith("PK"));
            continue;
        }
        if (format->documentType() == WordMLTextDocumentType) {
            const QByteArray xml = test::readFile(path);
            // The words are looked for separately because "report" is italic and so sits in a run
            // of its own, with markup between it and "quarterly".
            EXPECT_TRUE(xml.contains("<w:wordDocument") && xml.contains(">quarterly <") && xml.contains(">report<"));
            continue;
        }
        if (format->documentType() == DocFormatTextDocumentType) {
            EXPECT_FALSE(test::readFile(path).isEmpty());
            continue;
        }
        ASSERT_TRUE(TextDocumentIO::readFile(path, options, &read));
        EXPECT_TRUE(read.string().contains(QStringLiteral("quarterly report")));
    }
}

TEST_F(TextPlugInTest, SourceCodeFormatsComeFromTheListAndWinOverText)
{
    const CVPlugInFormatList formats = sourcePlugIn.supportedFileFormats();
    // More than one format means that the list was found and read; the fixed Source Code entry
    // would give just one.
    ASSERT_GT(formats.size(), 1);
    EXPECT_EQ(formats.first()->localizedName(), QStringLiteral("Source Code"));
    EXPECT_EQ(formats.first()->fileTypes(), QStringList{"public.source-code"});
    test::StandardErrorCapture log;
    // The folder is new and empty, so the list is certain to be missing.
    const CVPlugInFormatList alone = CVSourceCodePlugIn::formatsFromList(test::makeTemporaryFolder() + QStringLiteral("/none.plist"));
    EXPECT_EQ(alone.size(), 1) << "without the list, Source Code alone";
    const QString damaged = test::makeTemporaryFolder() + QStringLiteral("/damaged.plist");
    // The row has a name but no file types, so the 1 expected below is the fixed Source Code
    // entry.
    test::writeFile(damaged, "<plist><array><dict><key>name</key><string>Odd</string></dict></array></plist>");
    EXPECT_EQ(CVSourceCodePlugIn::formatsFromList(damaged).size(), 1) << "a row without file types is left out";

    // A source file shows in the plain-text font without strip or zoom.
    CVItem* item = itemWithFile(QStringLiteral("main.c"), "int main(void) { return 0; }\n");
    std::unique_ptr<CVSourceCodeEditor> editor = editorFor<CVSourceCodeEditor>(item, sourcePlugIn);
    EXPECT_TRUE(editor->strip()->isHidden());
    EXPECT_FALSE(editor->canZoomPreviewIn());
    const QFont font = editor->textView()->document()->defaultFont();
    EXPECT_EQ(font.family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 10.0);

    // The plain-text font setting changes the open editor at once.
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Guards the calls to first() below. Taking a family from the installed ones keeps the test
    // independent of particular fonts.
    ASSERT_FALSE(QFontDatabase::families().isEmpty());
    defaults.setObject(QFontDatabase::families().first(), CVTextEditor::DefaultPlainTextFontNameKey);
    defaults.setDouble(15.0, CVTextEditor::DefaultPlainTextFontSizeKey);
    EXPECT_DOUBLE_EQ(editor->textView()->document()->defaultFont().pointSizeF(), 15.0);
    EXPECT_EQ(editor->textView()->document()->defaultFont().family(), QFontDatabase::families().first());
    // Removing the settings reaches the open editor too, which falls back to 10 points, and it
    // keeps later tests from inheriting the font.
    defaults.removeObjectForKey(CVTextEditor::DefaultPlainTextFontNameKey);
    defaults.removeObjectForKey(CVTextEditor::DefaultPlainTextFontSizeKey);
    EXPECT_DOUBLE_EQ(editor->textView()->document()->defaultFont().pointSizeF(), 10.0);
}

// The strip's controls reach what they name: the editor's actions and the text view's spelling panel.
TEST_F(TextPlugInTest, TheStripsActionsAreAnswered)
{
    std::unique_ptr<CVTextEditor> editor = editorFor(itemWithFile(QStringLiteral("Wired.rtf"), "{\\rtf1 wired}"), plugIn);
    CVTextEditorStrip* strip = editor->strip();
    // Actions are looked up by name at run time, so a misspelled one would compile and leave a
    // control without effect.
    for (const QString& action : {QStringLiteral("findText:"), QStringLiteral("toggleRuler:"), QStringLiteral("chooseScaleFactor:"),
                                  QStringLiteral("checkForLinks:")})
        EXPECT_TRUE(Application::respondsToAction(editor.get(), action)) << action.toStdString();
    EXPECT_TRUE(Application::respondsToAction(editor->textView(), QStringLiteral("showGuessPanel:")));
    EXPECT_EQ(strip->utilitiesControl()->targetForSegment(0), editor.get());
    EXPECT_EQ(strip->styleControl()->targetForSegment(2), editor.get());
    EXPECT_EQ(strip->utilitiesControl()->tag(), 1);
    // Sent through the application like a real click, so this covers the way from the name to the
    // method and not just whether an answer exists.
    Application::sharedApplication().sendAction(QStringLiteral("toggleRuler:"), editor.get(), strip);
    EXPECT_TRUE(editor->textView()->isRulerVisible());
    // The ruler's state must also reach the display attributes, or it would be visible without
    // being recorded there.
    EXPECT_TRUE(editor->displayAttributes().value(CVTextEditor::RulerVisibleKey).toBool());
}
