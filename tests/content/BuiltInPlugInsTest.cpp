/*
 * Loads the built-in plug-ins through CVPlugInManager and holds each against a row of a table kept
 * here. The table gives item type, editor, number of export formats and preferences title; rows
 * are found by identifier, so their order does not matter. Further tests look at how formats are
 * built, kept, copied and compared, and at plug-ins that stay loaded although they are listed as
 * excluded. A plug-in added to the load list needs a row here, or the comparison of sizes fails
 * first.
 */
#include "content/BookmarkPlugIn/CVWebBookmarkPlugIn.h"
#include "content/EncryptedItemPlugIn/CVEncryptedItemPlugIn.h"
#include "content/CVBuiltInPlugIns.h"
#include "content/CVPlugInPrefsViewController.h"
#include "content/CVPlugInEditor.h"
#include "content/HTMLPlugIn/CVHTMLPlugIn.h"
#include "content/ImagePlugIn/CVImagePlugIn.h"
#include "content/MoviePlugIn/CVMoviePlugIn.h"
#include "content/NotePlugIn/CVNotePlugIn.h"
#include "content/PDFPlugIn/CVPDFPlugIn.h"
#include "content/QuickLookPlugIn/CVQuickLookPlugIn.h"
#include "content/SoundPlugIn/CVSoundPlugIn.h"
#include "content/SourceCodePlugIn/CVSourceCodePlugIn.h"
#include "content/TextPlugIn/CVTextPlugIn.h"
#include "content/WebArchivePlugIn/CVWebArchivePlugIn.h"
#include "content/WebPDFPlugIn/CVWebPDFPlugIn.h"
#include "content/core/CVPlugInManager.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextDocumentIO.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// What each built-in plug-in must be; every plug-in that joins the load list adds its row.
struct Expected {
    QString identifier;
    int itemType;
    bool hasEditor;
    // Counts the formats for export only; 0 means that the plug-in must offer none.
    int exportFormats;
    // The title of its sub-pane of the Previews preferences; empty for none.
    QString subPaneTitle = {};
};

// Eight, less Word 97 where no office suite is installed to write it.
int textExportFormatCount()
{
    // The number is found at run time, so the same table holds on machines with and without the
    // suite.
    return platform::TextDocumentIO::canWriteDocumentType(platform::DocFormatTextDocumentType) ? 8 : 7;
}

const QList<Expected>& expectedPlugIns()
{
    // Built once, at the first call, and returned by reference. The search in the test below needs
    // this, as it takes begin() and end() from separate calls and both must belong to the same
    // list.
    static const QList<Expected> rows = {
        {CVNotePlugIn::classIdentifier(), 1, true, textExportFormatCount(), QStringLiteral("Notes")},
        {CVQuickLookPlugIn::classIdentifier(), 2, true, 0},
        {CVPDFPlugIn::classIdentifier(), 2, true, 0, QStringLiteral("PDFs")},
        {CVImagePlugIn::classIdentifier(), 3, true, 0, QStringLiteral("Images")},
        {CVMoviePlugIn::classIdentifier(), 5, true, 0},
        {CVSoundPlugIn::classIdentifier(), 4, true, 0},
        {CVTextPlugIn::classIdentifier(), 2, true, textExportFormatCount(), QStringLiteral("Text Documents")},
        {CVSourceCodePlugIn::classIdentifier(), 2, true, 0},
        {CVHTMLPlugIn::classIdentifier(), 7, true, 0, QStringLiteral("Web Content")},
        {CVWebArchivePlugIn::classIdentifier(), 7, true, 0},
        {CVWebPDFPlugIn::classIdentifier(), 7, true, 0},
        {CVWebBookmarkPlugIn::classIdentifier(), 6, true, 0, QStringLiteral("Bookmarks")},
        {CVEncryptedItemPlugIn::classIdentifier(), 2, true, 0},
    };
    return rows;
}

} // namespace

// Loads every registered plug-in and checks its identity, formats, item type and editor factory.
TEST(BuiltInPlugInsTest, EveryRegisteredPlugInLoadsWithItsFormatsItemTypeAndEditorFactory)
{
    const CVPlugInManager manager(CVBuiltInPlugIns::loadList());
    // Equal sizes here and a matching row for each plug-in below together reveal a plug-in without
    // a row as well as a row without a plug-in.
    ASSERT_EQ(manager.allPlugIns().size(), expectedPlugIns().size());
    for (CVPlugIn* plugIn : manager.allPlugIns()) {
        SCOPED_TRACE(plugIn->identifier().toStdString());
        const auto expected = std::find_if(expectedPlugIns().begin(), expectedPlugIns().end(),
                                           [&](const Expected& row) { return row.identifier == plugIn->identifier(); });
        ASSERT_NE(expected, expectedPlugIns().end());
        EXPECT_TRUE(plugIn->identifier().startsWith(QLatin1String("com.halvern.")));
        EXPECT_EQ(manager.pluginWithIdentifier(plugIn->identifier()), plugIn);
        EXPECT_EQ(plugIn->itemType(), expected->itemType);

        const CVPlugInFormatList formats = plugIn->supportedFileFormats();
        EXPECT_FALSE(formats.isEmpty());
        // Each file type must lead back to the plug-in that lists it, so two plug-ins cannot both
        // claim the same type.
        for (const CVPlugInFormatPointer& format : formats) {
            EXPECT_EQ(format->plugInIdentifier(), plugIn->identifier());
            EXPECT_FALSE(format->localizedName().isEmpty());
            EXPECT_FALSE(format->fileTypes().isEmpty());
            for (const QString& fileType : format->fileTypes())
                EXPECT_EQ(manager.pluginForFileType(fileType), plugIn) << fileType.toStdString();
        }

        const CVPlugInFormatList exports = plugIn->exportableFileFormats();
        EXPECT_EQ(exports.size(), expected->exportFormats);
        for (const CVPlugInFormatPointer& format : exports) {
            // Formats for export name no plug-in but carry a document type, unlike the supported
            // formats above, which carry their plug-in's identifier.
            EXPECT_TRUE(format->plugInIdentifier().isEmpty());
            EXPECT_FALSE(format->documentType().isEmpty());
        }

        EXPECT_EQ(plugIn->hasCapability(CVPlugIn::EditorCapability), expected->hasEditor);
        // The editor must be available without an item. The caller owns what it gets, hence the
        // unique_ptr, and a null result is right for a row without an editor.
        std::unique_ptr<CVPlugInEditor> editor(plugIn->editorForItem(nullptr));
        EXPECT_EQ(editor != nullptr, expected->hasEditor);
        if (editor) {
            EXPECT_EQ(editor->plugIn(), plugIn);
        }
        std::unique_ptr<CVPlugInPrefsViewController> subPane(plugIn->prefsViewController());
        EXPECT_EQ(plugIn->hasCapability(CVPlugIn::PreferencesCapability), !expected->subPaneTitle.isEmpty());
        // No sub-pane counts as an empty title, so the rows that leave subPaneTitle out also
        // require that none is made.
        EXPECT_EQ(subPane ? subPane->title() : QString(), expected->subPaneTitle);
        // Pasteboard import comes with readable types or by identifier; without the ability nothing is written.
        if (!plugIn->hasCapability(CVPlugIn::PasteboardImportCapability)) {
            EXPECT_TRUE(plugIn->readablePasteboardTypes().isEmpty());
        }
    }
}

TEST(BuiltInPlugInsTest, FormatListsAndExportFormats)
{
    CVNotePlugIn note;
    // New formats on every call; export formats built once and kept.
    EXPECT_NE(note.supportedFileFormats().value(0), note.supportedFileFormats().value(0));
    // This compares pointers and not contents: the same object has to come back from both calls.
    EXPECT_EQ(note.exportableFileFormats().value(3), note.exportableFileFormats().value(3));
    QStringList names;
    for (const CVPlugInFormatPointer& format : note.exportableFileFormats())
        names.append(format->localizedName() + QLatin1Char('=') + format->fileTypes().join(QLatin1Char(',')));
    // Each entry is the name, "=" and the file types joined by commas, in the order offered. HTML
    // lists no file type, so nothing follows its "=".
    QStringList expected{"Plain Text=txt", "Rich Text Format (RTF)=rtf", "RTF with attachments (RTFD)=rtfd",
                         "HTML=", "Word 97 Format (doc)=doc", "Word 2003 XML Format=xml",
                         "Word 2007 Format (docx)=docx", "OpenDocument Text (odt)=odt"};
    if (!platform::TextDocumentIO::canWriteDocumentType(platform::DocFormatTextDocumentType))
        expected.removeAll(QStringLiteral("Word 97 Format (doc)=doc"));
    EXPECT_EQ(names, expected);

    CVQuickLookPlugIn quickLook;
    // Unlike the note plug-in, this one hands out the same format object again.
    EXPECT_EQ(quickLook.supportedFileFormats().value(0), quickLook.supportedFileFormats().value(0));
    const CVPlugInFormatPointer copy = quickLook.supportedFileFormats().value(0)->copy();
    EXPECT_EQ(copy->importDataType(), 9);
    // The copy is a separate object, so both sides are dereferenced to compare them by value.
    EXPECT_EQ(*copy, *quickLook.supportedFileFormats().value(0));

    // A format made without arguments shows the defaults.
    const CVPlugInFormat plain;
    EXPECT_EQ(plain.itemType(), 2);
    EXPECT_EQ(plain.importDataType(), 0);
}

TEST(BuiltInPlugInsTest, TheAlwaysLoadedPlugInsCannotBeExcluded)
{
    // The second argument lists identifiers to exclude. All three must be loaded all the same, so
    // the number of plug-ins equals that of the full table.
    const CVPlugInManager manager(CVBuiltInPlugIns::loadList(),
                                  {CVNotePlugIn::classIdentifier(), CVQuickLookPlugIn::classIdentifier(),
                                   QStringLiteral("com.halvern.CVEncryptedItemPlugIn")});
    EXPECT_EQ(manager.allPlugIns().size(), expectedPlugIns().size());
    EXPECT_TRUE(manager.pluginWithIdentifier(CVNotePlugIn::classIdentifier()));
    EXPECT_TRUE(manager.quickLookPlugIn());
}
