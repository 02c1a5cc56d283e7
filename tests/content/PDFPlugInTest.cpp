/*
 * Builds small PDFs in memory and runs the PDF editor, its view, the document search and the
 * pasteboard import against them. Bytes usually go into a library folder as a file, an item is
 * made for that file, and an editor opened on the item loads it while the test pumps the event
 * loop. Checks then compare the editor's state, the view's geometry or the painted pixels with
 * what the generated pages are known to hold. The default layout setting, the load timeout and the
 * find pasteboard outlive a single editor, so the tests that change them also put them back or
 * empty them.
 */
#include "content/CVFindPanel.h"
#include "content/PDFPlugIn/CVPDFEditor.h"
#include "content/PDFPlugIn/CVPDFPlugIn.h"
#include "content/PDFPlugIn/CVPDFView.h"
#include "model/CVItem.h"
#include "model/CVLibraryConstants.h"
#include "platform/core/UserDefaults.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFView.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "tests/content/ContentTestSupport.h"
#include "tests/model/LibraryStoreFixture.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QSemaphore>
#include <QThreadPool>

namespace {

// A PDF of pages pages whose page i reads "Page i" and, on pages 1 and 2, "needle".
QByteArray pdfWithPages(int pages)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one painter unit is one PDF point, so the positions below are page
    // coordinates in points.
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 24));
    for (int page = 0; page < pages; ++page) {
        // The writer starts with its first page already open. Calling newPage for page 0 as well
        // would leave a blank page in front and shift the indexes the tests rely on.
        if (page > 0)
            writer.newPage();
        painter.drawText(QPointF(72, 100), QStringLiteral("Page %1").arg(page));
        // The word is in capitals so that a search for "needle" also tests case folding, and "hay"
        // stands alone so that "haystack" is not found. A one-page document has no match, since
        // only indexes 1 and 2 get this line.
        if (page == 1 || page == 2)
            painter.drawText(QPointF(72, 200), QStringLiteral("A NEEDLE in the hay"));
    }
    // Ending the painter makes the writer finish the file with its closing tables, so the buffer
    // must not be read before this.
    painter.end();
    return buffer.data();
}

// Encrypts, and with the same key decrypts, because the key stream is only XORed onto the data.
// The result has the length of the input. The key must not be empty, as its size is used as a
// divisor.
QByteArray rc4(const QByteArray& key, const QByteArray& data)
{
    unsigned char state[256];
    for (int i = 0; i < 256; ++i)
        state[i] = static_cast<unsigned char>(i);
    // Shuffles the identity table under control of the key. A short key is repeated: with 5 bytes,
    // step 7 uses key byte 2.
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + state[i] + static_cast<unsigned char>(key[i % key.size()])) % 256;
        std::swap(state[i], state[j]);
    }
    QByteArray out = data;
    // Both i and j carry over from byte to byte and start again at 0 for a new call, so data must
    // be passed whole; encrypting it in two calls would give different bytes.
    for (int n = 0, i = 0, j = 0; n < out.size(); ++n) {
        i = (i + 1) % 256;
        j = (j + state[i]) % 256;
        std::swap(state[i], state[j]);
        out[n] = char(out[n] ^ state[(state[i] + state[j]) % 256]);
    }
    return out;
}

// Gives the 16 raw digest bytes, not hex text; the callers below cut them to the key length they
// need.
QByteArray md5(const QByteArray& data) { return QCryptographicHash::hash(data, QCryptographicHash::Md5); }

// A one-page PDF saying "Secret minutes", encrypted with the standard 40-bit handler for userPassword.
QByteArray encryptedPdf(const QByteArray& userPassword)
{
    // These 32 bytes fill up short passwords and are also the plain text from which the /U entry
    // is made.
    const QByteArray pad = QByteArray::fromHex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A");
    // Brings a password to exactly 32 bytes: one of six letters keeps its 6 bytes and is followed
    // by the first 26 of the padding.
    const auto padded = [&](const QByteArray& password) { return QByteArray(password + pad).left(32); };
    // The /O entry holds the padded user password, encrypted with a key taken from the owner
    // password. It has to exist before the file key, which hashes it.
    const QByteArray owner = rc4(md5(padded("owner")).left(5), padded(userPassword));
    // The same value as "/P -4" in the encryption dictionary, as four little-endian bytes: -4 is
    // 0xFFFFFFFC. Both must change together, or a reader derives another key.
    const QByteArray permissions = QByteArray::fromHex("fcffffff");
    // Goes into the file key and into the trailer's /ID; a reader takes it from there to derive
    // the key again, so the two must match.
    const QByteArray id = "0123456789abcdef";
    // The order of the four parts is fixed by the PDF format. Five bytes of the digest make the
    // 40-bit key.
    const QByteArray key = md5(QByteArray(padded(userPassword) + owner + permissions + id)).left(5);
    // A reader tests a password by deriving the key from it and comparing the result of this same
    // step with /U, which is how a wrong password is noticed.
    const QByteArray user = rc4(key, pad);
    const QByteArray content = "BT /F1 24 Tf 72 700 Td (Secret minutes) Tj ET";
    // Streams are encrypted with a key of their own: the 5 key bytes, then the object number in 3
    // bytes and the generation in 2, low byte first. Here that is object 4, generation 0, and 5 +
    // 5 gives the 10 bytes kept. If the content moves to another object number, this hex must
    // follow.
    const QByteArray stream = rc4(md5(QByteArray(key + QByteArray::fromHex("0400000000"))).left(10), content);
    // The entry at index n becomes object n + 1, and references such as "4 0 R" and "/Encrypt 6 0
    // R" count on that order. /Length is taken from the encrypted stream, so it matches the bytes
    // written.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
        ">> >>",
        "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Filter /Standard /V 1 /R 2 /O <" + owner.toHex() + "> /U <" + user.toHex() + "> /P -4 >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype index = 0; index < objects.size(); ++index) {
        // Taken before the object is appended, so it points at the object's number. The first is
        // 9, the length of the header line.
        offsets.append(pdf.size());
        pdf += QByteArray::number(index + 1) + " 0 obj\n" + objects[index] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The table has one entry more than there are objects, because entry 0 is the head of the free
    // list: six objects give a count of 7.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Entries must be exactly 20 bytes long, since readers find them by multiplication: ten
    // digits, then the ten bytes added here. Offset 9 becomes 0000000009.
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R /Encrypt 6 0 R /ID [<" +
           id.toHex() + "> <" + id.toHex() + ">] >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// Gives the tests a new library, a plug-in and helpers that go from raw bytes to an editor that
// has finished loading.
class PDFPlugInTest : public LibraryStoreFixture {
protected:
    void SetUp() override
    {
        LibraryStoreFixture::SetUp();
        newLibrary();
        // A value left in the user defaults would decide the layout of items without stored state,
        // and the tests expect the built-in choice.
        defaults().removeObjectForKey(CVDefaultPDFDisplayModeKey);
    }
    void TearDown() override
    {
        // Needed after the test too, because the layout test ends with the setting still written.
        defaults().removeObjectForKey(CVDefaultPDFDisplayModeKey);
        LibraryStoreFixture::TearDown();
    }
    static platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }

    // Puts the file into the library's folder for documents under the item's own name, then has
    // the item work out its path again. Callers use the returned pointer without deleting it.
    CVItem* itemWithFile(const QString& name, const QByteArray& contents)
    {
        const QString folder = CVLibraryManager::sharedManager().libraryFolderPathForType(CVDocumentItemType);
        test::writeFile(folder + QLatin1Char('/') + name, contents);
        CVItem* item = CVItem::itemWithItemType(CVDocumentItemType, name, context.get());
        item->updateAbsoluteFilename();
        return item;
    }
    // Takes ownership of the editor the plug-in returns, shows it at a fixed size so that page
    // geometry does not depend on the desktop, and waits for the load. The cast is unchecked and
    // relies on this plug-in making CVPDFEditor objects.
    std::unique_ptr<CVPDFEditor> shownEditor(CVItem* item)
    {
        std::unique_ptr<CVPDFEditor> editor(static_cast<CVPDFEditor*>(plugIn.editorForItem(item)));
        QWidget* view = editor->view();
        view->resize(600, 500);
        view->show();
        waitForDocument(*editor);
        return editor;
    }
    // Handles events until the editor stops loading, for ten seconds at most. A load that ended in
    // an error or a password request also counts as finished. The assertion leaves only this
    // helper, so on a timeout the calling test still goes on.
    static void waitForDocument(CVPDFEditor& editor)
    {
        QElapsedTimer timer;
        timer.start();
        while (editor.isLoading() && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(editor.isLoading());
    }

    // Made anew for each test and destroyed after the test body, so it outlives the editors that
    // are local to a test.
    CVPDFPlugIn plugIn;
};

} // namespace

// The first editor lives in an inner block because the item's dictionary is read only after that
// editor is gone: layout and zoom must have been stored by then.
TEST_F(PDFPlugInTest, LayoutAndZoomAreRememberedPerItem)
{
    CVItem* item = itemWithFile(QStringLiteral("Three.pdf"), pdfWithPages(3));
    {
        const auto editor = shownEditor(item);
        EXPECT_TRUE(editor->errorMessage().isEmpty());
        EXPECT_EQ(editor->pdfView()->displayMode(), platform::PDFView::SinglePageContinuous);
        EXPECT_TRUE(editor->pdfView()->autoScales());
        EXPECT_EQ(editor->pdfDocument()->pageCount(), 3);
        // An explicit scale ends automatic scaling, which is why the reopened editor is expected
        // not to scale by itself.
        editor->pdfView()->setScaleFactor(2.0);
        // The menu's tags are the display mode values themselves, so the tag finds the entry and
        // the same number, 2, ends up in the item.
        editor->choosePageMode(editor->pageLayoutMenu()->itemWithTag(platform::PDFView::TwoUp));
        // Check marks are brought up to date by this call; afterwards the entry for the chosen
        // layout must be on and the others off.
        editor->menuNeedsUpdate(editor->pageLayoutMenu());
        for (platform::MenuItem* entry : editor->pageLayoutMenu()->items())
            EXPECT_EQ(entry->state() == platform::MenuItem::OnState, entry->tag() == platform::PDFView::TwoUp);
    }
    EXPECT_EQ(item->userDataDictionary().value(CVPDFDisplayModeKey).toInt(), 2);
    EXPECT_DOUBLE_EQ(item->userDataDictionary().value(CVPDFScaleFactorKey).toDouble(), 2.0);

    const auto reopened = shownEditor(item);
    EXPECT_EQ(reopened->displayAttributes(),
              (QVariantMap{{CVPDFDisplayModeKey, 2}, {CVPDFScaleFactorKey, 2.0}}));
    EXPECT_FALSE(reopened->pdfView()->autoScales());
    // Restoring the stored layout and zoom must not count as an edit by the user.
    EXPECT_EQ(reopened->changeCount(), 0);
    EXPECT_TRUE(reopened->saveItem());

    // Without stored state the setting chooses the layout.
    defaults().setInteger(0, CVDefaultPDFDisplayModeKey);
    const auto fresh = shownEditor(itemWithFile(QStringLiteral("Fresh.pdf"), pdfWithPages(1)));
    EXPECT_EQ(fresh->pdfView()->displayMode(), platform::PDFView::SinglePage);
}

TEST_F(PDFPlugInTest, NavigationSegmentsFollowTheCurrentPage)
{
    // Segment 0 goes back and segment 1 goes forward. With three pages the test walks from index 0
    // to 2 and tries one step more, which must leave the page where it is.
    const auto editor = shownEditor(itemWithFile(QStringLiteral("Three.pdf"), pdfWithPages(3)));
    saveEditorShot(editor->view(), QStringLiteral("pdf-editor"));
    editor->pdfView()->setDisplayMode(platform::PDFView::SinglePage);
    CVMultiActionSegmentedControl* navigation = editor->navigationSegmentedControl();
    EXPECT_FALSE(navigation->isEnabledForSegment(0));
    EXPECT_TRUE(navigation->isEnabledForSegment(1));
    editor->pdfView()->goToNextPage(nullptr);
    editor->pdfView()->goToNextPage(nullptr);
    EXPECT_EQ(editor->pdfView()->currentPageIndex(), 2);
    EXPECT_TRUE(navigation->isEnabledForSegment(0));
    EXPECT_FALSE(navigation->isEnabledForSegment(1));
    editor->pdfView()->goToNextPage(nullptr);
    EXPECT_EQ(editor->pdfView()->currentPageIndex(), 2);
    // The keys page too, one page at a time: Home, then Page Down from a fitted page.
    const auto press = [&](int key) {
        // sendEvent delivers at once and does not take ownership, so the event can live on the
        // stack and the page can be checked right after.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(editor->pdfView(), &event);
    };
    press(Qt::Key_Home);
    EXPECT_EQ(editor->pdfView()->currentPageIndex(), 0);
    EXPECT_FALSE(navigation->isEnabledForSegment(0));
    press(Qt::Key_PageDown);
    EXPECT_EQ(editor->pdfView()->currentPageIndex(), 1);
    press(Qt::Key_End);
    EXPECT_EQ(editor->pdfView()->currentPageIndex(), 2);
    press(Qt::Key_PageUp);
    EXPECT_EQ(editor->pdfView()->currentPageIndex(), 1);

    editor->zoomPreviewActualSize();
    EXPECT_DOUBLE_EQ(editor->pdfView()->scaleFactor(), 1.0);
    editor->zoomPreviewIn();
    EXPECT_GT(editor->pdfView()->scaleFactor(), 1.0);
    // Forty steps are more than enough to reach the lower limit. The scale must then equal the
    // limit exactly, not fall below it, and zooming out must be disabled.
    for (int step = 0; step < 40; ++step)
        editor->zoomPreviewOut();
    EXPECT_DOUBLE_EQ(editor->pdfView()->scaleFactor(), platform::PDFView::MinimumScaleFactor);
    EXPECT_FALSE(editor->canZoomPreviewOut());
    EXPECT_FALSE(editor->zoomSegmentedControl()->isEnabledForSegment(1));
}

TEST_F(PDFPlugInTest, FindIsCaseInsensitiveAndGoesBothWays)
{
    // Searches the document without a view. A result serves as the starting point of the next
    // search, which goes on behind it or, with true as third argument, in front of it.
    platform::PDFDocument document;
    const QString path = test::makeTemporaryFolder() + QStringLiteral("/Find.pdf");
    test::writeFile(path, pdfWithPages(4));
    ASSERT_TRUE(document.loadFile(path));
    const auto first = document.findString(QStringLiteral("needle"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->page, 1);
    // The result carries the text as the page has it, not as it was typed.
    EXPECT_EQ(first->text, QStringLiteral("NEEDLE"));
    EXPECT_FALSE(first->bounds.isEmpty());
    const auto second = document.findString(QStringLiteral("needle"), *first);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->page, 2);
    // The document itself does not wrap: after the last match there is none. Starting again at the
    // other end is left to the view.
    EXPECT_FALSE(document.findString(QStringLiteral("needle"), *second));
    EXPECT_EQ(document.findString(QStringLiteral("needle"), *second, true), first);
    // An empty starting point means the end of the document when searching backwards, so the last
    // match comes first.
    EXPECT_EQ(document.findString(QStringLiteral("needle"), {}, true), second);
    EXPECT_FALSE(document.findString(QStringLiteral("haystack")));
    EXPECT_FALSE(document.findString(QString()));
}

TEST_F(PDFPlugInTest, FindNextAndPreviousWrapOnceWithTheFindPasteboard)
{
    const auto editor = shownEditor(itemWithFile(QStringLiteral("Four.pdf"), pdfWithPages(4)));
    // The checked cast proves that the editor uses the subclass with the find commands, not the
    // plain platform view.
    auto* view = qobject_cast<CVPDFView*>(editor->pdfView());
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->findNextOccurrenceOfString(QStringLiteral("needle")));
    EXPECT_EQ(view->currentSelection().page, 1);
    EXPECT_TRUE(view->findNextOccurrenceOfString(QStringLiteral("needle")));
    EXPECT_EQ(view->currentSelection().page, 2);
    // Past the last one: back to the first.
    EXPECT_TRUE(view->findNextOccurrenceOfString(QStringLiteral("needle")));
    EXPECT_EQ(view->currentSelection().page, 1);
    // Standing on the first match, going back wraps to the last one, on page 2.
    EXPECT_TRUE(view->findPreviousOccurrenceOfString(QStringLiteral("needle")));
    EXPECT_EQ(view->currentSelection().page, 2);
    // A failed search also drops the selection from the search before, which leaves "Use
    // Selection" disabled further down.
    EXPECT_FALSE(view->findNextOccurrenceOfString(QStringLiteral("haystack")));
    EXPECT_TRUE(view->currentSelection().isEmpty());

    // Find next and "use selection for find" travel through the find pasteboard.
    platform::Pasteboard& find = platform::Pasteboard::pasteboardWithName(platform::Pasteboard::FindPboard);
    // Declaring no types empties the find pasteboard, which is shared by name and may hold text
    // from elsewhere.
    find.declareTypes({}, nullptr);
    platform::MenuItem next(QStringLiteral("Find Next"), QStringLiteral("performFindPanelAction:"));
    next.setTag(CVPDFView::FindNext);
    platform::MenuItem useSelection(QStringLiteral("Use Selection"), QStringLiteral("performFindPanelAction:"));
    useSelection.setTag(CVPDFView::SetFindString);
    EXPECT_FALSE(view->validateMenuItem(&next));
    EXPECT_FALSE(view->validateMenuItem(&useSelection));
    // The search is typed in small letters, but the pasteboard must receive "Page 3", the text of
    // the selection.
    view->setCurrentSelection(*editor->pdfDocument()->findString(QStringLiteral("page 3")));
    EXPECT_TRUE(view->validateMenuItem(&useSelection));
    view->performFindPanelAction(&useSelection);
    EXPECT_EQ(find.stringForType(platform::PasteboardType::String), QStringLiteral("Page 3"));
    EXPECT_TRUE(view->validateMenuItem(&next));
    // Without this the old selection on page 3 could pass for the match that Find Next has to make
    // from the pasteboard text.
    view->clearSelection();
    view->performFindPanelAction(&next);
    EXPECT_EQ(view->currentSelection().page, 3);
    find.declareTypes({}, nullptr);

    // The view's own find panel: shown by tag 1, made once, asking the view; closed when the view
    // leaves its window.
    platform::MenuItem show(QStringLiteral("Find..."), QStringLiteral("performFindPanelAction:"));
    show.setTag(CVPDFView::ShowFindPanel);
    EXPECT_TRUE(view->validateMenuItem(&show));
    EXPECT_FALSE(view->findPanel());
    view->performFindPanelAction(&show);
    CVFindPanel* panel = view->findPanel();
    ASSERT_TRUE(panel);
    // The view's panel must be separate from the application's shared one, since its searches go
    // to this view as delegate.
    EXPECT_NE(panel, CVFindPanel::existingSharedFindPanel());
    EXPECT_EQ(panel->delegate(), view);
    view->clearSelection();
    panel->setSearchString(QStringLiteral("needle"));
    EXPECT_TRUE(panel->find());
    EXPECT_EQ(view->currentSelection().page, 1);
    panel->setSearchString(QStringLiteral("haystack"));
    EXPECT_FALSE(panel->find());
    EXPECT_TRUE(view->currentSelection().isEmpty());
    view->performFindPanelAction(&show);
    EXPECT_EQ(view->findPanel(), panel);
    // The parent is remembered because setParent(nullptr) takes the view out of its window and
    // away from the parent that would delete it. Putting it back restores that ownership.
    QWidget* host = view->parentWidget();
    view->setParent(nullptr);
    EXPECT_FALSE(panel->delegate());
    view->setParent(host);
    // Leaves no search text behind for the tests that run after this one.
    find.declareTypes({}, nullptr);

    const std::unique_ptr<platform::Menu> menu = view->menuForEvent();
    EXPECT_EQ(menu->itemAtIndex(0)->title(), QStringLiteral("Set Name to Selected Text"));
    EXPECT_EQ(menu->itemAtIndex(0)->action(), QStringLiteral("setNameToSelectedText:"));
    EXPECT_TRUE(menu->itemAtIndex(1)->isSeparatorItem());
}

TEST_F(PDFPlugInTest, SearchTermIsSelectedOnlyInThePreviewPane)
{
    const auto editor = shownEditor(itemWithFile(QStringLiteral("Three.pdf"), pdfWithPages(3)));
    // Shown outside the preview pane: never highlighted by the library search.
    EXPECT_FALSE(editor->shouldHighlightSearchString());
    // The call works although the editor just said it should not highlight: that answer is for the
    // caller to respect. The match lies on page 1, so the view must also leave page 0.
    editor->highlightOccurrencesOfSearchString(QStringLiteral("Needle"));
    EXPECT_EQ(editor->selectedText(), QStringLiteral("NEEDLE"));
    EXPECT_EQ(editor->pdfView()->currentPageIndex(), 1);
    editor->unhighlightSearchString();
    EXPECT_TRUE(editor->selectedText().isEmpty());
    editor->highlightOccurrencesOfSearchString(QStringLiteral("absent"));
    EXPECT_TRUE(editor->selectedText().isEmpty());
}

// Waits until every page in sight has its picture at the present size.
void waitForPages(platform::PDFView& view)
{
    // The view must have a document. After ten seconds the wait ends without a failure of its own,
    // and the caller's checks have to notice missing pages.
    QElapsedTimer timer;
    timer.start();
    // Pages that are not laid out have an empty rectangle, and those outside the viewport need no
    // picture, so neither kind holds up the wait.
    const auto allShown = [&] {
        for (int page = 0; page < view.pdfDocument()->pageCount(); ++page) {
            const QRectF rect = view.pageRectInViewport(page);
            if (!rect.isEmpty() && rect.intersects(view.viewport()->rect()) && !view.isPageRendered(page))
                return false;
        }
        return true;
    };
    // Painting at once lets the view meet the pages it has to show before the wait begins; the
    // repaint at the end puts the finished pictures on screen.
    view.viewport()->repaint();
    while (!allShown() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    view.viewport()->repaint();
}

TEST_F(PDFPlugInTest, TwoUpModesLayPagesOutInPairs)
{
    // Five pages give the pairs 0 and 1, 2 and 3, and page 4 alone, which covers the odd last
    // page.
    const auto editor = shownEditor(itemWithFile(QStringLiteral("Five.pdf"), pdfWithPages(5)));
    platform::PDFView* view = editor->pdfView();
    view->setDisplayMode(platform::PDFView::TwoUp);
    const QRectF viewport = view->viewport()->rect();
    // Fitted: the pair side by side, whole in the view; the other pages not laid out.
    QRectF left = view->pageRectInViewport(0);
    QRectF right = view->pageRectInViewport(1);
    EXPECT_DOUBLE_EQ(left.top(), right.top());
    EXPECT_GT(right.left(), left.right());
    EXPECT_TRUE(viewport.contains(left.united(right)));
    EXPECT_TRUE(view->pageRectInViewport(2).isEmpty());
    waitForPages(*view);
    saveEditorShot(editor->view(), QStringLiteral("pdf-two-up"));

    // Paging moves by pairs; the odd last page stands alone.
    view->goToNextPage(nullptr);
    EXPECT_EQ(view->currentPageIndex(), 2);
    EXPECT_TRUE(view->pageRectInViewport(0).isEmpty());
    EXPECT_FALSE(view->pageRectInViewport(3).isEmpty());
    view->goToNextPage(nullptr);
    EXPECT_EQ(view->currentPageIndex(), 4);
    EXPECT_FALSE(view->canGoToNextPage());
    EXPECT_FALSE(editor->navigationSegmentedControl()->isEnabledForSegment(1));
    // Index 5 is past the last page and must give an empty rectangle.
    EXPECT_TRUE(view->pageRectInViewport(5).isEmpty());
    // Page 3 is the right half of its pair, so the current page becomes the left one, 2.
    view->goToPage(3);
    EXPECT_EQ(view->currentPageIndex(), 2);

    // Continuous: every pair in one column, each pair on one row.
    view->setDisplayMode(platform::PDFView::TwoUpContinuous);
    // A fixed scale replaces the fitted one, so the rows can be compared without depending on the
    // window's size.
    view->setScaleFactor(0.5);
    left = view->pageRectInViewport(2);
    right = view->pageRectInViewport(3);
    EXPECT_DOUBLE_EQ(left.top(), right.top());
    EXPECT_GT(left.top(), view->pageRectInViewport(0).bottom());
    // The lone last page keeps to the left column instead of being centred.
    EXPECT_DOUBLE_EQ(view->pageRectInViewport(4).left(), view->pageRectInViewport(0).left());
    EXPECT_GT(view->pageRectInViewport(4).top(), left.bottom());
    waitForPages(*view);
    saveEditorShot(editor->view(), QStringLiteral("pdf-two-up-continuous"));
}

// The found text is marked over its page in the continuous layouts too, and scrolled into sight.
TEST_F(PDFPlugInTest, TheSelectionIsDrawnInEveryMode)
{
    const auto editor = shownEditor(itemWithFile(QStringLiteral("Four.pdf"), pdfWithPages(4)));
    platform::PDFView* view = editor->pdfView();
    for (const int mode : {platform::PDFView::SinglePage, platform::PDFView::SinglePageContinuous,
                           platform::PDFView::TwoUp, platform::PDFView::TwoUpContinuous}) {
        SCOPED_TRACE(mode);
        view->setDisplayMode(mode);
        // Scale and page are set again for each mode, so that the selection has to be scrolled
        // into sight from page 0 and not from where the previous round ended.
        view->setScaleFactor(1.5);
        view->goToPage(0);
        // Searching backwards from the end gives the match on page 2. That page is also the left
        // one of its pair, so it is the current page in the two-up modes too.
        const auto found = editor->pdfDocument()->findString(QStringLiteral("needle"), {}, true);
        ASSERT_TRUE(found);
        ASSERT_EQ(found->page, 2);
        view->setCurrentSelection(*found);
        EXPECT_EQ(view->currentPageIndex(), mode == platform::PDFView::SinglePage ||
                                                    mode == platform::PDFView::SinglePageContinuous
                                                ? 2
                                                : 2);
        waitForPages(*view);
        const QRectF page = view->pageRectInViewport(2);
        // Pixels per PDF point. At a scale of 1.5 and 96 dots per inch this is 1.5 * 96 / 72 = 2,
        // so a match 72 points from the page's left edge lies 144 pixels from it.
        const double scale = view->scaleFactor() * view->logicalDpiX() / 72.0;
        // The match's bounds are in points from the page's top left corner. They are rounded
        // outwards to whole pixels and cut to the viewport, so that no pixel outside the picture
        // is read.
        const QRect bounds = QRectF(page.left() + found->bounds.x() * scale, page.top() + found->bounds.y() * scale,
                                    found->bounds.width() * scale, found->bounds.height() * scale)
                                 .toAlignedRect()
                                 .intersected(view->viewport()->rect());
        ASSERT_FALSE(bounds.isEmpty());
        const QImage shown = view->viewport()->grab().toImage();
        int marked = 0;
        for (int y = bounds.top(); y <= bounds.bottom(); ++y)
            for (int x = bounds.left(); x <= bounds.right(); ++x) {
                const QColor pixel = shown.pixelColor(x, y);
                // Counts yellowish pixels. White paper fails on blue, which is 255 there, and
                // black letters fail on red.
                marked += pixel.red() > 200 && pixel.green() > 180 && pixel.blue() < 190;
            }
        // A third is enough because the letters cover part of the box: for 200 by 40 pixels more
        // than 2666 must be marked.
        EXPECT_GT(marked, bounds.width() * bounds.height() / 3);
        if (mode == platform::PDFView::SinglePageContinuous)
            saveEditorShot(editor->view(), QStringLiteral("pdf-continuous-selection"));
    }
}

// Dragging over a page selects its text: what the editor's selected text and "Set Name to Selected Text"
// take.
TEST_F(PDFPlugInTest, DraggingOverAPageSelectsItsText)
{
    const auto editor = shownEditor(itemWithFile(QStringLiteral("Three.pdf"), pdfWithPages(3)));
    platform::PDFView* view = editor->pdfView();
    view->setDisplayMode(platform::PDFView::SinglePage);
    view->goToPage(1);
    // Only tells where the word is; it does not select anything in the view, so the selection
    // checked later comes from the drag.
    const auto found = editor->pdfDocument()->findString(QStringLiteral("needle"));
    ASSERT_TRUE(found);
    const QRectF page = view->pageRectInViewport(1);
    const double scale = view->scaleFactor() * view->logicalDpiX() / 72.0;
    const auto at = [&](QPointF points) { return page.topLeft() + points * scale; };
    // The drag starts 20 points left of the word at half its height and ends one point inside its
    // right edge. Neighbouring text may be caught and the last letter missed, so the check only
    // asks for "NEEDL" somewhere in the selection.
    const QPointF from = at(QPointF(found->bounds.left() - 20, found->bounds.center().y()));
    const QPointF to = at(QPointF(found->bounds.right() - 1, found->bounds.center().y()));
    // Points are in viewport coordinates. The buttons argument is the state after the event, so a
    // release passes none.
    const auto send = [&](QEvent::Type type, QPointF point, Qt::MouseButtons buttons) {
        QMouseEvent event(type, point, view->viewport()->mapToGlobal(point), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    EXPECT_TRUE(editor->selectedText().contains(QStringLiteral("NEEDL"))) << editor->selectedText().toStdString();
    EXPECT_EQ(view->currentSelection().page, 1);
    // A click on the grey beside the page clears it.
    send(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPointF(1, 1), Qt::NoButton);
    EXPECT_TRUE(editor->selectedText().isEmpty());
}

TEST_F(PDFPlugInTest, DocumentsLoadInTheBackgroundAndStaleResultsAreDropped)
{
    CVItem* item = itemWithFile(QStringLiteral("Three.pdf"), pdfWithPages(3));
    {
        // Holds back the background work until release, which makes the state before loading
        // observable without a race. For the same reason the editor is not made with shownEditor,
        // which would wait for the load.
        BlockedThreadPool pool;
        std::unique_ptr<CVPDFEditor> editor(static_cast<CVPDFEditor*>(plugIn.editorForItem(item)));
        editor->view()->show();
        int loads = 0;
        // Connected while the pool is still blocked, so no load can finish uncounted.
        QObject::connect(editor.get(), &CVPDFEditor::documentDidLoad, [&] { ++loads; });
        // The view is up while the file has not even started to load.
        EXPECT_TRUE(editor->isLoading());
        EXPECT_FALSE(editor->pdfView()->pdfDocument());
        EXPECT_FALSE(editor->navigationSegmentedControl()->isEnabledForSegment(1));
        // A newer load (a revert) makes the first answer stale.
        EXPECT_TRUE(editor->revertToSaved());
        pool.release();
        waitForDocument(*editor);
        // One more pass gives a stale answer the chance to arrive before the count is checked: two
        // loads were asked for, and one may report.
        QCoreApplication::processEvents();
        EXPECT_EQ(loads, 1);
        EXPECT_EQ(editor->pdfDocument()->pageCount(), 3);
        EXPECT_TRUE(editor->navigationSegmentedControl()->isEnabledForSegment(1));
    }

    // A load that takes longer than the bound says so, and its late answer is not shown.
    CVPDFEditor::setLoadTimeoutMs(0);
    // With the pool blocked the load cannot finish, so the zero timeout is certain to come first.
    BlockedThreadPool pool;
    std::unique_ptr<CVPDFEditor> slow(static_cast<CVPDFEditor*>(plugIn.editorForItem(item)));
    slow->view()->show();
    waitForDocument(*slow);
    // The timeout is static and applies to later editors as well, so it is put back as soon as
    // this one has given up.
    CVPDFEditor::setLoadTimeoutMs(CVPDFEditor::DefaultLoadTimeoutMs);
    EXPECT_EQ(slow->errorMessage(), QStringLiteral("The document \"Three.pdf\" took too long to open."));
    pool.release();
    // Lets a late answer that is already queued be delivered; the message must stay and the view
    // must remain without a document.
    QCoreApplication::processEvents();
    EXPECT_FALSE(slow->pdfView()->pdfDocument());
    EXPECT_FALSE(slow->errorMessage().isEmpty());
}

// An encrypted document asks for its password; a wrong one says so, the right one shows the pages.
TEST_F(PDFPlugInTest, EncryptedDocumentsOpenWithTheirPassword)
{
    CVItem* item = itemWithFile(QStringLiteral("Locked.pdf"), encryptedPdf("sesame"));
    const auto editor = shownEditor(item);
    ASSERT_TRUE(editor->isAskingForPassword());
    EXPECT_EQ(editor->errorMessage(), QStringLiteral("The document \"Locked.pdf\" is locked with a password."));
    EXPECT_FALSE(editor->pdfView()->pdfDocument());

    editor->unlockDocument(QStringLiteral("wrong"));
    // Trying a password loads the document again in the background, so the outcome is known only
    // after another wait.
    waitForDocument(*editor);
    EXPECT_TRUE(editor->isAskingForPassword());
    EXPECT_EQ(editor->errorMessage(), QStringLiteral("The password for \"Locked.pdf\" is not correct."));

    editor->unlockDocument(QStringLiteral("sesame"));
    waitForDocument(*editor);
    EXPECT_FALSE(editor->isAskingForPassword());
    ASSERT_TRUE(editor->pdfView()->pdfDocument());
    EXPECT_EQ(editor->pdfDocument()->pageCount(), 1);
    // Finding the text proves that the page's content was decrypted. The page count alone would
    // not, since numbers in a PDF are not encrypted.
    editor->highlightOccurrencesOfSearchString(QStringLiteral("secret"));
    EXPECT_EQ(editor->selectedText(), QStringLiteral("Secret"));
    // A revert opens it again without asking.
    EXPECT_TRUE(editor->revertToSaved());
    waitForDocument(*editor);
    EXPECT_FALSE(editor->isAskingForPassword());
    EXPECT_EQ(editor->pdfDocument()->pageCount(), 1);
}

// Damaged files show why, in place of the pages, and never bring the editor down.
TEST_F(PDFPlugInTest, DamagedOrMissingFilesShowAMessage)
{
    const QByteArray whole = pdfWithPages(2);
    // Three ways to be unreadable: bytes that are no PDF, no bytes at all, and the first 20 bytes
    // of a good file.
    const struct {
        const char* name;
        QByteArray contents;
    } cases[] = {
        {"Garbage.pdf", QByteArray("this is not a PDF at all\n").repeated(50)},
        {"Empty.pdf", QByteArray()},
        {"Header.pdf", whole.left(20)},
    };
    for (const auto& damaged : cases) {
        SCOPED_TRACE(damaged.name);
        const auto editor = shownEditor(itemWithFile(QString::fromLatin1(damaged.name), damaged.contents));
        saveEditorShot(editor->view(), QStringLiteral("pdf-damaged"));
        EXPECT_TRUE(editor->errorMessage().contains(QString::fromLatin1(damaged.name)));
        EXPECT_FALSE(editor->navigationSegmentedControl()->isEnabledForSegment(0));
        EXPECT_FALSE(editor->navigationSegmentedControl()->isEnabledForSegment(1));
        EXPECT_TRUE(editor->selectedText().isEmpty());
        // With no pages to search this must simply do nothing. The revert after it returns true
        // although the file is damaged, because it reports that loading began, and the editor is
        // then destroyed with that load perhaps still running.
        editor->highlightOccurrencesOfSearchString(QStringLiteral("Page"));
        EXPECT_TRUE(editor->revertToSaved());
    }
    // Cut in the middle: opened as far as it can be recovered, or refused with a message.
    const auto truncated = shownEditor(itemWithFile(QStringLiteral("Cut.pdf"), whole.left(whole.size() / 2)));
    // Exactly one of two outcomes is accepted: no message and at least one page, or a message and
    // no pages.
    EXPECT_NE(truncated->errorMessage().isEmpty(), truncated->pdfDocument()->pageCount() == 0);

    // The file has to exist first so that the item gets its path; only then is it removed, as if
    // it had vanished behind the library's back.
    CVItem* missing = itemWithFile(QStringLiteral("Gone.pdf"), whole);
    QFile::remove(missing->absoluteFilename());
    EXPECT_FALSE(shownEditor(missing)->errorMessage().isEmpty());
}

TEST_F(PDFPlugInTest, PastedPDFDataBecomesAFile)
{
    // A pasteboard with a unique name keeps the test away from the user's clipboard.
    const auto pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
    const QString folder = test::makeTemporaryFolder();
    const QString pdf = platform::PasteboardType::Pdf;
    EXPECT_EQ(plugIn.readablePasteboardTypes(), QStringList{pdf});
    EXPECT_EQ(plugIn.suggestedNameForDataOfType(pdf, *pasteboard), QStringLiteral("New PDF Document.pdf"));

    // Nothing on the pasteboard yet: no file rather than an empty one.
    EXPECT_FALSE(plugIn.writeDataOfType(pdf, *pasteboard, folder + QStringLiteral("/None.pdf")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/None.pdf")));

    const QByteArray data = pdfWithPages(1);
    // The types are declared before their data is set. Text is offered beside the PDF to show that
    // the plug-in refuses it even when it is there.
    pasteboard->declareTypes({pdf, platform::PasteboardType::String}, nullptr);
    pasteboard->setData(data, pdf);
    pasteboard->setData("text", platform::PasteboardType::String);
    ASSERT_TRUE(plugIn.writeDataOfType(pdf, *pasteboard, folder + QStringLiteral("/New.pdf")));
    EXPECT_EQ(test::readFile(folder + QStringLiteral("/New.pdf")), data);
    EXPECT_FALSE(plugIn.writeDataOfType(platform::PasteboardType::String, *pasteboard, folder + QStringLiteral("/T.pdf")));
}

// Documents replaced while their pages are still being rendered on the renderer's thread.
TEST_F(PDFPlugInTest, ADocumentMayGoWhileItsPagesRender)
{
    const QString path = test::makeTemporaryFolder() + QStringLiteral("/Many.pdf");
    test::writeFile(path, pdfWithPages(12));
    // Lives through all the rounds, while each document is destroyed at the end of its round.
    platform::PDFView view;
    view.resize(800, 800);
    view.show();
    // So small a scale brings many of the twelve pages into sight at once, which leaves plenty of
    // rendering unfinished when the document goes.
    view.setScaleFactor(0.2);
    view.setDisplayMode(platform::PDFView::TwoUpContinuous);
    // Whether a document goes in the middle of a rendering depends on timing, so the replacement
    // is repeated. There is no check on the pictures: getting through the rounds without a crash
    // is the result.
    for (int round = 0; round < 60; ++round) {
        auto document = std::make_unique<platform::PDFDocument>();
        ASSERT_TRUE(document->loadFile(path));
        // The view gets a plain pointer and the document stays owned by this round, so it must be
        // detached from the view before the round ends.
        view.setPdfDocument(document.get());
        // Paints at once so that pages are asked for, and deliberately does not wait for them as
        // waitForPages would.
        view.viewport()->repaint();
        QCoreApplication::processEvents();
        view.setPdfDocument(nullptr);
    }
}
