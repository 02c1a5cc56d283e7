/*
 * Drives the HTML, web archive and bookmark editors, with their helper types, through real web
 * views and real files in a temporary library. Most editor tests follow one path: write a file
 * into the library folder, make an item for it, let the plug-in build an editor, show that editor,
 * wait for its view, then act and check both the editor and the disk. Loads are asynchronous, so
 * each check on page content has to come after a wait. Pages that need a network come from a
 * loopback server, and alerts are answered by a scripted presenter whose answers are queued before
 * the call that raises them. User defaults and named pasteboards are shared across the process, so
 * what a test leaves there has to be cleared.
 */
#include "content/BookmarkPlugIn/CVWebBookmarkEditor.h"
#include "content/CVFindPanel.h"
#include "content/CVURLTextField.h"
#include "content/BookmarkPlugIn/CVWebBookmarkPlugIn.h"
#include "content/HTMLPlugIn/CVHTMLEditor.h"
#include "content/HTMLPlugIn/CVHTMLPlugIn.h"
#include "content/HTMLPlugIn/CVWebErrorPage.h"
#include "content/WebArchivePlugIn/CVWebArchiveEditor.h"
#include "content/WebArchivePlugIn/CVWebArchivePlugIn.h"
#include "content/WebArchivePlugIn/CVWebArchiveURLFile.h"
#include "model/CVFolder.h"
#include "model/CVItem.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryManager.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FileManager.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/panel/Presenter.h"
#include "platform/ui/panel/ScriptedPresenter.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "platform/ui/window/Panel.h"
#include "platform/web/WebArchive.h"
#include "platform/web/WebFrame.h"
#include "tests/content/ContentTestSupport.h"
#include "tests/framework/LoopbackHttpServer.h"
#include "tests/model/LibraryStoreFixture.h"
#include "tests/support/TestHelpers.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QAction>
#include <QLineEdit>
#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// Encodes the image in memory, so a test server can deliver it without a file on disk. The size
// matters more than the colour: the archive test asks for 31 by 17 and later recognises the image
// in the page by its width of 31.
QByteArray pngData(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// The load the editor asked for has ended: the view no longer shows the empty page it starts with, and
// its document is complete. (The load starts when the engine gets to it, which on a busy machine may be
// after any fixed wait.)
bool waitForIdle(platform::WebView* view)
{
    return test::runUntil([view] {
        if (view->isLoading())
            return false;
        const QString state = view->evaluateScript(QStringLiteral("location.href + ' ' + document.readyState")).toString();
        return !state.startsWith(QLatin1String("about:blank")) && state.endsWith(QLatin1String(" complete"));
    }, 60000);
}

// Gives each test a new library and a scripted presenter in place of the usual one, so an alert
// raised by an editor gets a prepared answer instead of waiting for a person. The two helpers
// cover the common start: a file with its item, then a displayed editor for it.
class WebContentPlugInsTest : public LibraryStoreFixture {
protected:
    void SetUp() override
    {
        LibraryStoreFixture::SetUp();
        newLibrary();
        // The raw pointer is kept because ownership moves into install() on the next line, while
        // tests still need to queue answers and read what was presented. It must not be used once
        // TearDown has put the previous presenter back.
        script = new platform::ScriptedPresenter;
        previousPresenter = platform::Presenter::install(std::unique_ptr<platform::Presenter>(script));
    }
    void TearDown() override
    {
        // Undone in reverse of SetUp: the presenter goes back first, the library fixture is torn
        // down last.
        platform::Presenter::install(std::move(previousPresenter));
        // Defaults belong to the process and not to the library, so the base fixture's clean-up is
        // not relied on for them. Left set, these two keys would change the display mode or the
        // renaming seen by whichever test runs next. They are removed after every test, including
        // those that never set them.
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("AutoRenameBookmarks"));
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("DefaultBookmarkDisplayMode"));
        LibraryStoreFixture::TearDown();
    }

    // The file is written before the item exists, and the item's path is refreshed last, so
    // absoluteFilename() can be used by the caller straight away. The folder depends on the item
    // type, which means the type passed here must suit the plug-in that will open the item. Empty
    // contents are allowed, as the context menu test does for its bookmark.
    CVItem* itemWithFile(int itemType, const QString& name, const QByteArray& contents)
    {
        const QString folder = CVLibraryManager::sharedManager().libraryFolderPathForType(itemType);
        test::writeFile(folder + QLatin1Char('/') + name, contents);
        CVItem* item = CVItem::itemWithItemType(itemType, name, context.get());
        item->updateAbsoluteFilename();
        return item;
    }
    // Takes ownership of the editor a plug-in has just made and puts it on display. The cast is
    // not checked, so Editor must be the class that this plug-in really creates; a wrong one
    // compiles and then has undefined behaviour. The load may still be running on return, so
    // callers wait before they look at the page.
    template <class Editor>
    std::unique_ptr<Editor> shown(CVPlugInEditor* made)
    {
        std::unique_ptr<Editor> editor(static_cast<Editor*>(made));
        QWidget* view = editor->view();
        // Has to be set before show(): Qt then treats the widget as visible and lays it out, but
        // puts no window on the screen. The fixed size that follows gives the page a real area to
        // lay out in.
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->resize(700, 500);
        view->show();
        // Comes after the view has a size and is visible, the state in which an editor is normally
        // told that its display begins.
        editor->beginDisplay();
        return editor;
    }

    // Not owned: it points at the installed presenter.
    platform::ScriptedPresenter* script = nullptr;
    // Holds the replaced presenter for the length of the test, so that TearDown can install it
    // again.
    std::unique_ptr<platform::Presenter> previousPresenter;
};

} // namespace

// Title and message both end up inside markup, so each is given characters that HTML treats
// specially. The checks work both ways: the raw tags must be gone, and their escaped forms must be
// there, which rules out an implementation that simply drops the text.
TEST(WebErrorPageTest, FieldsAreEscaped)
{
    const QString page = CVWebErrorPage::htmlWithTitle(QStringLiteral("<script>alert(1)</script>"),
                                                      QStringLiteral("a & \"b\" <img src=x onerror=y>"));
    EXPECT_FALSE(page.contains(QStringLiteral("<script>alert")));
    EXPECT_FALSE(page.contains(QStringLiteral("<img src=x")));
    EXPECT_TRUE(page.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;")));
    EXPECT_TRUE(page.contains(QStringLiteral("a &amp; &quot;b&quot;")));
    // A leftover marker with this prefix would mean that a field of the page was never filled in.
    EXPECT_FALSE(page.contains(QStringLiteral("%ERROR-")));
    // An empty description still has to tell the reader something, so a fixed sentence takes its
    // place.
    EXPECT_TRUE(CVWebErrorPage::htmlForError(QStringLiteral("T"), QString()).contains(QStringLiteral("An unknown error occurred.")));
}

TEST(HTMLPlugInTest, SavedHTMLKeepsItsDoctypeAndNamesItsEncoding)
{
    // One saving step: original holds the bytes of the file as it was, outer is the markup the
    // view gives back, which has no doctype, and saved is what must be written. The result thus
    // draws on both inputs: the doctype from the first, everything else from the second.
    struct Case {
        const char* original;
        const char* outer;
        const char* saved;
    };
    // The first case swaps the named charset for utf-8. The second does so inside an http-equiv
    // tag, keeps the doctype's own spelling and puts a line break after it, though the original
    // had none. The third has no doctype and gains none, but its head gets a meta tag. In the
    // fourth, the doctype is only escaped text in a paragraph and does not count, and without a
    // head no meta tag is added.
    const Case cases[] = {
        {"<!DOCTYPE html>\n<html><head><meta charset=\"iso-8859-1\"></head></html>",
         "<html><head><meta charset=\"iso-8859-1\"></head><body>é</body></html>",
         "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>é</body></html>"},
        {"<!doctype HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\"><html>",
         "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\"></head></html>",
         "<!doctype HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<html><head><meta http-equiv=\"Content-Type\" "
         "content=\"text/html; charset=utf-8\"></head></html>"},
        {"<html><head></head></html>", "<html><head></head><body></body></html>",
         "<html><head><meta charset=\"utf-8\"></head><body></body></html>"},
        {"<html><body><p>&lt;!DOCTYPE fake&gt;</p>", "<html><body></body></html>", "<html><body></body></html>"},
    };
    for (const Case& c : cases) {
        // The comparison is made on bytes, so the é in the first case must come out as its two
        // UTF-8 bytes and agree with the charset the page now names.
        EXPECT_EQ(CVHTMLEditor::htmlForSaving(QString::fromUtf8(c.outer), QByteArray(c.original)), QByteArray(c.saved))
            << c.original;
    }
}

// The stored file and the suggested name treat the same data differently: the file keeps every
// byte, the name is built from the visible text only.
TEST(HTMLPlugInTest, PastedHTMLIsStoredByteForByteAndNamedByItsText)
{
    CVHTMLPlugIn plugIn;
    auto pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
    // The repeated spaces and the final CR LF are there to be noticed: parsing and writing the
    // page again, or converting line ends, would change them. In the name the same spaces are
    // trimmed and collapsed, giving "Quarterly results".
    const QByteArray html = "<html><body><p>  Quarterly   results </p></body></html>\r\n";
    pasteboard->declareTypes({platform::PasteboardType::Html}, nullptr);
    pasteboard->setData(html, platform::PasteboardType::Html);
    EXPECT_EQ(plugIn.suggestedNameForDataOfType(platform::PasteboardType::Html, *pasteboard),
              QStringLiteral("Quarterly results.html"));
    const QString path = test::makeTemporaryFolder() + QStringLiteral("/pasted.html");
    ASSERT_TRUE(plugIn.writeDataOfType(platform::PasteboardType::Html, *pasteboard, path));
    EXPECT_EQ(test::readFile(path), html);
    // Plain text is not a type this plug-in writes, so the call has to report failure. A different
    // path is used so that the file checked above plays no part.
    EXPECT_FALSE(plugIn.writeDataOfType(platform::PasteboardType::String, *pasteboard, path + QStringLiteral("2")));

    // Declaring the types again starts a new set of contents. This page has an image but no text,
    // so there is nothing to build a name from and the default one is expected.
    pasteboard->declareTypes({platform::PasteboardType::Html}, nullptr);
    pasteboard->setData("<html><body><img src=\"a.png\"></body></html>", platform::PasteboardType::Html);
    EXPECT_EQ(plugIn.suggestedNameForDataOfType(platform::PasteboardType::Html, *pasteboard),
              QStringLiteral("New HTML Document.html"));
}

// Covers the placeholder's life as a file, then the choice of an address from a pasteboard that
// may offer several entries. Only http and https addresses are taken in these cases.
TEST(WebArchivePlugInTest, PlaceholdersTakeWebAddressesFromThePasteboard)
{
    const QString path = test::makeTemporaryFolder() + QStringLiteral("/page.cvwaurl");
    ASSERT_TRUE(CVWebArchiveURLFile(QUrl(QStringLiteral("https://example.test/a?b=c"))).writeToFile(path));
    // The query is part of the address and must survive the round trip through the file.
    EXPECT_EQ(CVWebArchiveURLFile::fromFile(path).URL(), QUrl(QStringLiteral("https://example.test/a?b=c")));
    // The suffix makes a path at which nothing was written. Reading it gives an object with an
    // empty URL, so callers test the URL to find out whether the read worked.
    EXPECT_TRUE(CVWebArchiveURLFile::fromFile(path + QStringLiteral("missing")).URL().isEmpty());

    using namespace platform;
    auto pasteboard = Pasteboard::pasteboardWithUniqueName();
    // The types to declare, the values to store under them, and whether a placeholder should
    // result. An empty url or string means that the entry is not set at all.
    struct Case {
        QStringList types;
        QUrl url;
        QString string;
        bool accepted;
    };
    // The third case shows the fallback: the URL entry is a file address and is passed over, but
    // the plain text holds a web address, so the pasteboard is accepted. The fourth has the same
    // URL entry with no text to fall back on and is refused. In the first, being a valid address
    // is not enough, since ftp is not a web scheme.
    const QList<Case> cases = {
        {{PasteboardType::String}, {}, QStringLiteral("ftp://files.test/x"), false},
        {{PasteboardType::String}, {}, QStringLiteral("https://example.test/"), true},
        {{PasteboardType::Url, PasteboardType::String}, QUrl(QStringLiteral("file:///etc/passwd")),
         QStringLiteral("http://example.test/"), true},
        {{PasteboardType::Url}, QUrl(QStringLiteral("file:///etc/passwd")), {}, false},
        {{PasteboardType::Url}, QUrl(QStringLiteral("http://example.test/")), {}, true},
    };
    for (const Case& c : cases) {
        // Declared afresh for each case, so an entry of the case before cannot decide the result.
        pasteboard->declareTypes(c.types, nullptr);
        if (!c.url.isEmpty())
            pasteboard->setUrl(c.url);
        if (!c.string.isEmpty())
            pasteboard->setString(c.string, PasteboardType::String);
        EXPECT_EQ(CVWebArchiveURLFile::canInitWithPasteboard(*pasteboard), c.accepted) << c.string.toStdString();
        // The placeholder comes from the same entry the test looked at, and only for web addresses.
        const auto placeholder = CVWebArchiveURLFile::webArchiveWithPasteboard(*pasteboard);
        EXPECT_EQ(placeholder != nullptr, c.accepted) << c.string.toStdString();
    }

    CVWebArchivePlugIn plugIn;
    pasteboard->declareTypes({CVWebArchivePboardType}, nullptr);
    // The type is the right one but the bytes are not an archive. Writing has to fail instead of
    // storing them under an archive's name.
    pasteboard->setData("not an archive", CVWebArchivePboardType);
    EXPECT_FALSE(plugIn.writeDataOfType(CVWebArchivePboardType, *pasteboard, path + QStringLiteral(".webarchive")));
}

// Follows one editor through display, searching, leaving and returning, an idle save and a real
// save. The order matters: the save without edits is checked before the page becomes editable,
// while the file still has its first bytes.
TEST_F(WebContentPlugInsTest, HTMLEditorShowsTheItemAndSavesEditsAsUTF8)
{
    CVHTMLPlugIn plugIn;
    // The byte E9 is é in ISO-8859-1 but is not valid UTF-8 on its own. Finding "café" in the view
    // therefore shows that the page was decoded by the charset it names.
    CVItem* item = itemWithFile(CVWebPageItemType, QStringLiteral("Page.html"),
                                "<!DOCTYPE html>\n<html><head><meta charset=\"iso-8859-1\"><title>T</title></head>"
                                "<body><p>caf\xe9 needle</p><a id=\"out\" href=\"http://example.test/\">out</a></body></html>");
    // Set before the editor opens the item, so that the end of the test can check that saving does
    // not lose this file attribute.
    item->setExtensionHidden(true);
    auto editor = shown<CVHTMLEditor>(plugIn.editorForItem(item));
    ASSERT_TRUE(waitForIdle(editor->webView()));
    EXPECT_TRUE(editor->webView()->mainFrame()->bodyInnerHTML().contains(QStringLiteral("café needle")));
    // The page has the word in lower case, so a match means that case is ignored.
    EXPECT_TRUE(editor->findNextOccurrenceOfString(QStringLiteral("NEEDLE")));
    saveEditorShot(editor->view(), QStringLiteral("html-item"));

    // Find shows the shared panel searching this page; leaving the screen closes it and lets the page go.
    editor->performFindPanelAction();
    CVFindPanel& panel = CVFindPanel::sharedFindPanel();
    EXPECT_EQ(panel.delegate(), editor.get());
    // The delegate check shows whom the panel asks; the two searches show that it really reaches
    // this page, with one word that occurs and one that does not.
    panel.setSearchString(QStringLiteral("Needle"));
    EXPECT_TRUE(panel.find());
    panel.setSearchString(QStringLiteral("haystack"));
    EXPECT_FALSE(panel.find());
    editor->endDisplay();
    EXPECT_EQ(panel.delegate(), nullptr);
    EXPECT_FALSE(panel.window()->isVisible());
    // The Find pasteboard is reached by name and outlasts the editor, so it is emptied here to
    // keep this test's search out of later ones.
    platform::Pasteboard::pasteboardWithName(platform::Pasteboard::FindPboard).clearContents();
    // The panel check took the editor off the display, and the saving steps below need it back on.
    editor->beginDisplay();

    // Unedited: nothing is written.
    const QByteArray before = test::readFile(item->absoluteFilename());
    EXPECT_TRUE(editor->saveItem());
    EXPECT_EQ(test::readFile(item->absoluteFilename()), before);

    editor->toggleEditable(nullptr);
    EXPECT_EQ(editor->displayAttributes().value(CVWebViewEditableKey), QVariant(true));
    // The change is made by script in the page itself, so the test does not depend on simulated
    // typing. The editor is then told of the edit through its change count, because an unedited
    // editor writes nothing.
    editor->webView()->evaluateScript(QStringLiteral("document.querySelector('p').textContent = 'changed text'"));
    editor->setChangeCount(1);
    ASSERT_TRUE(editor->saveItem());
    const QByteArray saved = test::readFile(item->absoluteFilename());
    // The view's markup has no doctype of its own; it has to be carried over from the old file.
    // The charset has to change together with the bytes, since the page is now written as UTF-8
    // and a reader trusting the old name would garble é.
    EXPECT_TRUE(saved.startsWith("<!DOCTYPE html>\n<html"));
    EXPECT_TRUE(saved.contains("<meta charset=\"utf-8\">"));
    EXPECT_TRUE(saved.contains("changed text"));
    // Writing a new file in place of the old one could drop this attribute, so it is read back
    // from the disk and not from the item.
    EXPECT_EQ(platform::FileManager::defaultManager().attributesOfItem(item->absoluteFilename())->extensionHidden, true);
    // A successful save has to clear the edited state, or the next save would write again.
    EXPECT_FALSE(editor->isItemEdited());
}

TEST(URLTextFieldTest, GeometryAndDraggedLink)
{
    // Worked for a field of 300 by 22: the bar is inset by 1, so its height is 22 - 2 = 20, and
    // half progress gives 0.5 * 300 = 150 in width.
    EXPECT_EQ(CVURLTextField::progressFrameForRect(QRect(0, 0, 300, 22), 0.5), QRectF(1, 1, 150, 20));
    EXPECT_EQ(CVURLTextField::progressFrameForRect(QRect(0, 0, 300, 22), 1.0), QRectF(1, 1, 300, 20));
    // A 16-pixel icon is centred in the height: (22 - 16) / 2 = 3, and the same 3 is used on the
    // left. The text begins where the icon ends, at 3 + 16 = 19, which leaves 300 - 19 = 281.
    EXPECT_EQ(CVURLTextField::iconFrameForRect(QRect(0, 0, 300, 22)), QRect(3, 3, 16, 16));
    EXPECT_EQ(CVURLTextField::textFrameForRect(QRect(0, 0, 300, 22)), QRect(19, 0, 281, 22));

    CVURLTextField field;
    field.setText(QStringLiteral("http://example.test/page"));
    // The caller owns the returned data, hence the unique_ptr.
    std::unique_ptr<QMimeData> untitled(field.mimeDataForDrag());
    const QString type = platform::PasteboardTypes::mimeTypeForType(platform::PasteboardType::WebUrlsWithTitles);
    // The property list holds two parallel lists, addresses first and titles second. With no title
    // set, the address fills the title's place, so the lists stay equally long.
    EXPECT_EQ(platform::PropertyList::fromData(untitled->data(type)),
              QVariant(QVariantList{QVariantList{field.text()}, QVariantList{field.text()}}));
    EXPECT_EQ(untitled->text(), field.text());
    field.setTitle(QStringLiteral("A Page"));
    std::unique_ptr<QMimeData> titled(field.mimeDataForDrag());
    // Index 1 picks the list of titles and index 0 its first entry.
    EXPECT_EQ(platform::PropertyList::fromData(titled->data(type)).toList().value(1).toList().value(0).toString(),
              QStringLiteral("A Page"));
}

// Each navigation has two separate results: what the view may do with it, and whether the address
// is handed to something outside. The table checks both, so a link that is refused but silently
// dropped is told apart from one that is refused and opened elsewhere.
TEST_F(WebContentPlugInsTest, LinksStayForAnchorsAndOpenElsewhereOnlyWhenClicked)
{
    CVHTMLPlugIn plugIn;
    CVItem* item = itemWithFile(CVWebPageItemType, QStringLiteral("Links.html"), "<html><body><a name=\"x\">x</a></body></html>");
    auto editor = shown<CVHTMLEditor>(plugIn.editorForItem(item));
    ASSERT_TRUE(waitForIdle(editor->webView()));
    QList<QUrl> opened;
    // Records addresses instead of starting a browser, and returns true to report that the opening
    // worked.
    editor->webView()->setExternalOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    const QString page = QUrl::fromLocalFile(item->absoluteFilename()).toString();
    using platform::WebNavigationType;
    using platform::WebPolicyDecision;
    struct Case {
        WebNavigationType type;
        QString url;
        bool clicked;
        WebPolicyDecision decision;
        bool opens;
    };
    // A clicked link to an anchor in the same page stays in the view. A clicked web link is
    // refused by the view and opened outside; without a click it is only refused. The page's own
    // address without a fragment is refused and not opened, and so is a form. Navigation of type
    // Other goes ahead.
    const QList<Case> cases = {
        {WebNavigationType::LinkClicked, page + QStringLiteral("#x"), true, WebPolicyDecision::Use, false},
        {WebNavigationType::LinkClicked, QStringLiteral("http://example.test/"), true, WebPolicyDecision::Ignore, true},
        {WebNavigationType::LinkClicked, QStringLiteral("http://example.test/"), false, WebPolicyDecision::Ignore, false},
        {WebNavigationType::LinkClicked, page, true, WebPolicyDecision::Ignore, false},
        {WebNavigationType::FormSubmitted, QStringLiteral("http://example.test/"), true, WebPolicyDecision::Ignore, false},
        {WebNavigationType::Other, QStringLiteral("http://example.test/"), false, WebPolicyDecision::Use, false},
    };
    for (const Case& c : cases) {
        // The count checked below is per case, so addresses from earlier cases must not remain.
        opened.clear();
        platform::WebNavigationAction action;
        action.type = c.type;
        action.url = QUrl(c.url);
        action.userInitiated = c.clicked;
        EXPECT_EQ(editor->decidePolicyForNavigationAction(editor->webView(), action, nullptr), c.decision) << c.url.toStdString();
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0) << c.url.toStdString();
    }
    // A file link the user clicked is not opened; the editor says it could not open it.
    platform::WebNavigationAction fileLink;
    fileLink.type = WebNavigationType::LinkClicked;
    fileLink.url = QUrl(QStringLiteral("file:///etc/passwd"));
    fileLink.userInitiated = true;
    // The alert comes up inside the policy call on the next line, so its answer must already be
    // waiting.
    script->answerAlert(platform::Alert::FirstButtonReturn);
    EXPECT_EQ(editor->decidePolicyForNavigationAction(editor->webView(), fileLink, nullptr), WebPolicyDecision::Ignore);
    EXPECT_TRUE(opened.isEmpty());
    // An assertion that stops the test, because last() on an empty list is undefined.
    ASSERT_FALSE(script->presentations().isEmpty());
    EXPECT_EQ(script->presentations().last().messageText, QStringLiteral("Cannot Open Link"));

    // While the page is editable nothing navigates.
    editor->toggleEditable(nullptr);
    platform::WebNavigationAction anchor;
    anchor.type = WebNavigationType::LinkClicked;
    // This is the address that the first case of the table let through. Being refused now can only
    // come from the editable state, which keeps a click in the text from leaving unsaved edits.
    anchor.url = QUrl(page + QStringLiteral("#x"));
    EXPECT_EQ(editor->decidePolicyForNavigationAction(editor->webView(), anchor, nullptr), WebPolicyDecision::Ignore);
}

// The editors receive the view's own menu and return a filtered one with their own items in front.
// Actions titled by their tags make the outcome easy to read as a list of strings.
TEST_F(WebContentPlugInsTest, ContextMenusKeepOnlyTheViewsItemsThatStayInTheEditor)
{
    // Keeps the actions alive for the whole test; the defaults list and the menus built from it
    // hold plain pointers.
    std::vector<std::unique_ptr<QAction>> owned;
    QList<QAction*> defaults;
    for (int tag : {platform::WebMenuItemTagOpenLink, platform::WebMenuItemTagOpenLinkInNewWindow,
                    platform::WebMenuItemTagDownloadLinkToDisk, platform::WebMenuItemTagCopyLinkToClipboard,
                    platform::WebMenuItemTagDownloadImageToDisk, platform::WebMenuItemTagCopyImageToClipboard,
                    platform::WebMenuItemTagCopy, platform::WebMenuItemTagSelectAll}) {
        owned.push_back(std::make_unique<QAction>(QString::number(tag)));
        // The tag goes into the action's data as well as its title. The data is what tells a
        // filter which standard item it has, while the title is only for the comparison below.
        owned.back()->setData(tag);
        defaults.append(owned.back().get());
    }
    auto titles = [](const QList<QAction*>& items) {
        QStringList list;
        for (QAction* item : items)
            list.append(item->isSeparator() ? QStringLiteral("-") : item->text());
        return list;
    };
    CVHTMLPlugIn htmlPlugIn;
    CVItem* page = itemWithFile(CVWebPageItemType, QStringLiteral("Menu.html"), "<html><body>x</body></html>");
    auto html = shown<CVHTMLEditor>(htmlPlugIn.editorForItem(page));
    ASSERT_TRUE(waitForIdle(html->webView()));
    // Four of the eight offered items survive. The editor's own entries come first, and a
    // separator divides them from the view's.
    EXPECT_EQ(titles(html->contextMenuItemsForElement(html->webView(), defaults)),
              (QStringList{"Set Name to Selected Text", "Make Page Editable", "-", "3", "6", "8", "15"}));
    html->toggleEditable(nullptr);
    // Position 1 is the editable item of the list above. It is a checked state, so the menu has to
    // be built again after the toggle to show it.
    EXPECT_TRUE(html->contextMenuItemsForElement(html->webView(), defaults).value(1)->isChecked());

    CVWebBookmarkPlugIn bookmarkPlugIn;
    // The empty file stands for a bookmark without an address, which is enough here since only the
    // menu is looked at.
    CVItem* mark = itemWithFile(CVBookmarkItemType, QStringLiteral("Menu.webloc"), {});
    auto bookmark = shown<CVWebBookmarkEditor>(bookmarkPlugIn.editorForItem(mark));
    // A bookmark's page cannot be edited, so there is no such item, and only two of the view's
    // items remain.
    EXPECT_EQ(titles(bookmark->contextMenuItemsForElement(bookmark->webView(), defaults)),
              (QStringList{"Set Name to Selected Text", "-", "3", "8"}));
}

// Takes one item from placeholder to archive, through a failed reload, a second editor and an
// edit. Stopping the server halfway is the point: whatever appears after that can only come from
// the file.
TEST_F(WebContentPlugInsTest, PlaceholderBecomesAnArchiveThatShowsWithTheServerStopped)
{
    CVWebArchivePlugIn plugIn;
    // Held by pointer so that it can be destroyed in the middle of the test.
    auto server = std::make_unique<test::LoopbackHttpServer>();
    server->setResponse("/page.html", test::LoopbackHttpServer::ok(
                                          "<html><head><title>My Page</title></head><body><h1>Archived words</h1>"
                                          "<img src=\"logo.png\"></body></html>",
                                          "text/html"));
    server->setResponse("/logo.png", test::LoopbackHttpServer::ok(pngData(31, 17), "image/png"));
    const QString folder = CVLibraryManager::sharedManager().libraryFolderPathForType(CVWebPageItemType);
    ASSERT_TRUE(CVWebArchiveURLFile(QUrl(server->url(QStringLiteral("/page.html"))))
                    .writeToFile(folder + QStringLiteral("/127.0.0.1.cvwaurl")));
    // The name a page titled "My Page" would take is taken already.
    test::writeFile(folder + QStringLiteral("/My Page.webarchive"), "taken");
    CVItem* item = CVItem::itemWithItemType(CVWebPageItemType, QStringLiteral("127.0.0.1.cvwaurl"), context.get());
    item->updateAbsoluteFilename();
    int finished = 0;
    // Registered before the editor is shown, because showing it starts the load and the
    // notification could otherwise be missed. The handler refers to a local counter, so it is
    // removed again as soon as the wait is over.
    platform::NotificationCenter::defaultCenter().addObserver(this, CVWebArchiveDidFinishLoadingNotification, item,
                                                              [&](const platform::Notification&) { ++finished; });

    auto editor = shown<CVWebArchiveEditor>(plugIn.editorForItem(item));
    // An error also ends the wait, so a failed load is reported at once by the check on the
    // counter instead of using up the time limit.
    ASSERT_TRUE(test::runUntil([&] { return finished > 0 || editor->isShowingError(); }, 30000));
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    ASSERT_EQ(finished, 1);
    // The title gives "My Page", that name is in use, and so a number is added. The placeholder
    // must be gone afterwards, and the file that held the name must still have its own contents.
    EXPECT_EQ(item->filename(), QStringLiteral("My Page 1.webarchive"));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/127.0.0.1.cvwaurl")));
    EXPECT_EQ(test::readFile(folder + QStringLiteral("/My Page.webarchive")), QByteArray("taken"));
    const platform::WebArchive archive = platform::WebArchive::fromFile(item->absoluteFilename());
    ASSERT_TRUE(archive.isValid());
    // The archive records the address of the server, not that of the local file, which is what a
    // later reload needs.
    EXPECT_EQ(archive.mainResource().url, server->url(QStringLiteral("/page.html")));
    // The image was named by a relative address in the page; in the archive it has to be found
    // under its full one.
    ASSERT_NE(archive.resourceForUrl(server->url(QStringLiteral("/logo.png"))), nullptr);
    EXPECT_EQ(editor->originalURL(), QUrl(server->url(QStringLiteral("/page.html"))));

    // The server goes away: a reload fails and leaves the archive as it was.
    server.reset();
    const QByteArray stored = test::readFile(item->absoluteFilename());
    // Queued before the reload, since its failure is reported in an alert.
    script->answerAlert(platform::Alert::FirstButtonReturn);
    editor->reloadFromWeb();
    // The reload runs in the background, so the end of it is awaited first and then the view,
    // which settles on a page again. Comparing the file earlier could miss a late write.
    ASSERT_TRUE(test::runUntil([&] { return !editor->isReloading(); }, 30000));
    ASSERT_TRUE(waitForIdle(editor->webView()));
    EXPECT_EQ(test::readFile(item->absoluteFilename()), stored);
    EXPECT_EQ(item->filename(), QStringLiteral("My Page 1.webarchive"));

    // A new editor shows the stored page and its image from the file alone.
    editor.reset();
    auto reopened = shown<CVWebArchiveEditor>(plugIn.editorForItem(item));
    ASSERT_TRUE(waitForIdle(reopened->webView()));
    EXPECT_TRUE(reopened->webView()->mainFrame()->bodyInnerHTML().contains(QStringLiteral("Archived words")));
    // An image that could not be loaded has a natural width of 0. The value 31 shows that the
    // stored picture itself was decoded.
    EXPECT_EQ(reopened->webView()->evaluateScript(QStringLiteral("document.images[0].naturalWidth")).toInt(), 31);
    saveEditorShot(reopened->view(), QStringLiteral("web-archive"));

    // An edited archive is saved whole: the change, the original addresses and the image.
    reopened->toggleEditable(nullptr);
    reopened->webView()->evaluateScript(QStringLiteral("document.querySelector('h1').textContent = 'Edited words'"));
    // As with the HTML editor, the script changes the page and the change count makes the save go
    // ahead.
    reopened->setChangeCount(1);
    ASSERT_TRUE(reopened->saveItem());
    const platform::WebArchive saved = platform::WebArchive::fromFile(item->absoluteFilename());
    ASSERT_TRUE(saved.isValid());
    EXPECT_TRUE(saved.mainResource().data.contains("Edited words"));
    EXPECT_FALSE(saved.mainResource().data.contains("x-corvale-stored"));
    EXPECT_EQ(saved.mainResource().url, archive.mainResource().url);
    ASSERT_NE(saved.resourceForUrl(archive.mainResource().url.section(QLatin1Char('/'), 0, 2) + QStringLiteral("/logo.png")), nullptr);
}

// The placeholder names one address and the server answers with another. The archive has to record
// where the content came from, so that its relative links resolve and a reload goes to the right
// page.
TEST_F(WebContentPlugInsTest, RedirectedPageIsArchivedUnderItsTarget)
{
    CVWebArchivePlugIn plugIn;
    test::LoopbackHttpServer server;
    // Written out by hand because a redirect needs its own status line and a Location header. The
    // zero length and the closed connection tell the client that no body follows.
    server.setResponse("/old", "HTTP/1.1 302 Found\r\nLocation: /new.html\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    server.setResponse("/new.html", test::LoopbackHttpServer::ok("<html><body>Moved here</body></html>", "text/html"));
    const QString folder = CVLibraryManager::sharedManager().libraryFolderPathForType(CVWebPageItemType);
    ASSERT_TRUE(CVWebArchiveURLFile(QUrl(server.url(QStringLiteral("/old")))).writeToFile(folder + QStringLiteral("/moved.cvwaurl")));
    CVItem* item = CVItem::itemWithItemType(CVWebPageItemType, QStringLiteral("moved.cvwaurl"), context.get());
    item->updateAbsoluteFilename();
    auto editor = shown<CVWebArchiveEditor>(plugIn.editorForItem(item));
    // The change of file name is the sign of success here; an error ends the wait early, and the
    // name check below then fails.
    ASSERT_TRUE(test::runUntil([&] { return item->filename().endsWith(QLatin1String(".webarchive")) || editor->isShowingError(); }, 30000));
    // A page without a title is named after the placeholder.
    EXPECT_EQ(item->filename(), QStringLiteral("moved.cvwaurl.webarchive"));
    EXPECT_EQ(editor->originalURL(), QUrl(server.url(QStringLiteral("/new.html"))));
    EXPECT_EQ(platform::WebArchive::fromFile(item->absoluteFilename()).mainResource().url, server.url(QStringLiteral("/new.html")));
}

// A failed conversion must cost the user nothing: the placeholder holds the only record of the
// address, so it stays in place under its name.
TEST_F(WebContentPlugInsTest, PlaceholderOfAPageThatIsNotHTMLStaysAndIsNotTrashed)
{
    CVWebArchivePlugIn plugIn;
    test::LoopbackHttpServer server;
    server.setResponse("/file.bin", test::LoopbackHttpServer::ok(QByteArray(2000, 'x'), "application/octet-stream"));
    const QString folder = CVLibraryManager::sharedManager().libraryFolderPathForType(CVWebPageItemType);
    const QString path = folder + QStringLiteral("/binary.cvwaurl");
    ASSERT_TRUE(CVWebArchiveURLFile(QUrl(server.url(QStringLiteral("/file.bin")))).writeToFile(path));
    CVItem* item = CVItem::itemWithItemType(CVWebPageItemType, QStringLiteral("binary.cvwaurl"), context.get());
    item->updateAbsoluteFilename();
    auto editor = shown<CVWebArchiveEditor>(plugIn.editorForItem(item));
    ASSERT_TRUE(test::runUntil([&] { return editor->isShowingError(); }, 30000));
    // The message is a page in a web view of its own, separate from the one for content, and has
    // to finish loading like any other.
    ASSERT_TRUE(waitForIdle(editor->errorWebView()));
    EXPECT_TRUE(editor->errorWebView()->mainFrame()->bodyInnerHTML().contains(QStringLiteral("URL is not a web page.")));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(item->filename(), QStringLiteral("binary.cvwaurl"));
    // An item may have no folder, which counts as not being in the trash; the null check also
    // guards the call after it.
    EXPECT_FALSE(item->folder() && item->folder()->isTrashFolder());
}

TEST_F(WebContentPlugInsTest, BookmarkEditorPreviewsWebPagesOnlyAndRenamesOnSave)
{
    CVWebBookmarkPlugIn plugIn;
    // Both settings are in place before an editor is made, so the editors start with them.
    // TearDown removes them.
    platform::UserDefaults::standardUserDefaults().setInteger(1, QStringLiteral("DefaultBookmarkDisplayMode"));
    platform::UserDefaults::standardUserDefaults().setBool(true, QStringLiteral("AutoRenameBookmarks"));
    test::LoopbackHttpServer server;
    server.setResponse("/", test::LoopbackHttpServer::ok(
                                "<html><head><title>Live</title></head><body><h2>Live preview page</h2></body></html>",
                                "text/html"));
    const QString folder = CVLibraryManager::sharedManager().libraryFolderPathForType(CVBookmarkItemType);

    // A mail bookmark never loads a preview, whatever the setting says.
    CVWebBookmarkFile::bookmarkWithName(QStringLiteral("Mail"), QUrl(QStringLiteral("mailto:me@example.test")))
        ->writeToFile(folder + QStringLiteral("/Mail.mailloc"));
    CVItem* mail = CVItem::itemWithItemType(CVBookmarkItemType, QStringLiteral("Mail.mailloc"), context.get());
    mail->updateAbsoluteFilename();
    auto mailEditor = shown<CVWebBookmarkEditor>(plugIn.editorForItem(mail));
    // The setting asks for mode 1, so a 0 here means that the address itself decided. The two
    // checks after it make sure that no load was started behind a hidden preview.
    EXPECT_EQ(mailEditor->displayMode(), 0);
    EXPECT_FALSE(mailEditor->isPreviewShown());
    EXPECT_FALSE(mailEditor->webView()->isLoading());
    mailEditor.reset();

    CVWebBookmarkFile::bookmarkWithName(QStringLiteral("Old"), QUrl(server.url(QStringLiteral("/"))))
        ->writeToFile(folder + QStringLiteral("/Old.webloc"));
    CVItem* item = CVItem::itemWithItemType(CVBookmarkItemType, QStringLiteral("Old.webloc"), context.get());
    item->updateAbsoluteFilename();
    auto editor = shown<CVWebBookmarkEditor>(plugIn.editorForItem(item));
    EXPECT_EQ(editor->displayMode(), 1);
    // The title shows that this page has arrived and not just some page; the wait after it covers
    // the rest of the document.
    ASSERT_TRUE(test::runUntil([&] { return editor->webView()->mainFrameTitle() == QStringLiteral("Live"); }, 30000));
    ASSERT_TRUE(waitForIdle(editor->webView()));
    EXPECT_TRUE(editor->isPreviewShown());
    saveEditorShot(editor->view(), QStringLiteral("bookmark-preview"));

    // Switching back and forth does not load the same page again.
    // (The engine may still ask for the site's icon; only loads of the page count.)
    auto pageLoads = [&server] {
        return std::count_if(server.requests().begin(), server.requests().end(),
                             [](const QByteArray& request) { return request.startsWith("GET / "); });
    };
    // Taken once the page has fully loaded, so the first load is already in the number that the
    // later count must equal.
    const auto requests = pageLoads();
    editor->setDisplayMode(0);
    editor->setDisplayMode(1);
    test::runFor(300); // nothing to wait for: a second load would come within this
    EXPECT_EQ(pageLoads(), requests);

    editor->setDisplayMode(0);
    editor->nameField()->setText(QStringLiteral("Renamed Site"));
    // Committing moves the field's text into the bookmark and marks the item as edited; nothing is
    // on disk yet. The save then writes the file and, with automatic renaming switched on, names
    // it after the bookmark.
    ASSERT_TRUE(editor->commitEditing());
    EXPECT_TRUE(editor->isItemEdited());
    ASSERT_TRUE(editor->saveItem());
    // The name changes in three places: the item, the disk, where the old file must be gone, and
    // the bookmark's own data inside the file. The extension is kept.
    EXPECT_EQ(item->filename(), QStringLiteral("Renamed Site.webloc"));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Old.webloc")));
    EXPECT_EQ(CVWebBookmarkFile::bookmarkWithFile(item->absoluteFilename())->name(), QStringLiteral("Renamed Site"));
}

// Two editors on one item must not hold different versions of it. A change committed in one has to
// reach the other without passing through the file.
TEST_F(WebContentPlugInsTest, BookmarkEditorsOfOneItemShareUnsavedChanges)
{
    CVWebBookmarkPlugIn plugIn;
    const QString folder = CVLibraryManager::sharedManager().libraryFolderPathForType(CVBookmarkItemType);
    CVWebBookmarkFile::bookmarkWithName(QStringLiteral("Shared"), QUrl(QStringLiteral("ftp://files.test/")))
        ->writeToFile(folder + QStringLiteral("/Shared.ftploc"));
    CVItem* item = CVItem::itemWithItemType(CVBookmarkItemType, QStringLiteral("Shared.ftploc"), context.get());
    item->updateAbsoluteFilename();
    auto first = shown<CVWebBookmarkEditor>(plugIn.editorForItem(item));
    auto second = shown<CVWebBookmarkEditor>(plugIn.editorForItem(item));
    first->nameField()->setText(QStringLiteral("Changed Elsewhere"));
    ASSERT_TRUE(first->commitEditing());
    // The first editor leaves the display without saving. Its change must not be lost with it,
    // since the second is still open on the item.
    first->endDisplay();
    // The data and the visible field are checked separately; a field left at the old text could
    // write it back at the next commit.
    EXPECT_EQ(second->bookmark()->name(), QStringLiteral("Changed Elsewhere"));
    EXPECT_EQ(second->nameField()->text(), QStringLiteral("Changed Elsewhere"));
    // Further edits there are changes of their own and can be undone.
    second->nameField()->setText(QStringLiteral("Again"));
    ASSERT_TRUE(second->commitEditing());
    EXPECT_TRUE(second->isItemEdited());
    // Undo goes back one step, to the state received from the first editor, and not to the name in
    // the file.
    ASSERT_TRUE(second->undoManager()->canUndo());
    second->undoManager()->undo();
    EXPECT_EQ(second->bookmark()->name(), QStringLiteral("Changed Elsewhere"));
    // The file itself is untouched until one of them saves.
    EXPECT_EQ(CVWebBookmarkFile::bookmarkWithFile(item->absoluteFilename())->name(), QStringLiteral("Shared"));
}

// Copy URL puts the bookmark's address on the pasteboard as a titled link, a URL and plain text.
TEST_F(WebContentPlugInsTest, BookmarkEditorCopiesItsAddressWithItsName)
{
    CVWebBookmarkPlugIn plugIn;
    const QString folder = CVLibraryManager::sharedManager().libraryFolderPathForType(CVBookmarkItemType);
    CVWebBookmarkFile::bookmarkWithName(QStringLiteral("Copied"), QUrl(QStringLiteral("ftp://files.test/a")))
        ->writeToFile(folder + QStringLiteral("/Copied.ftploc"));
    CVItem* item = CVItem::itemWithItemType(CVBookmarkItemType, QStringLiteral("Copied.ftploc"), context.get());
    item->updateAbsoluteFilename();
    auto editor = shown<CVWebBookmarkEditor>(plugIn.editorForItem(item));
    // This is the shared pasteboard and not one made for the test, as copying always goes there;
    // it is emptied at the end so that no later test reads these entries.
    platform::Pasteboard& pasteboard = platform::Pasteboard::generalPasteboard();
    editor->copyURL(nullptr);
    const QVariantList titled = pasteboard.propertyListForType(platform::PasteboardType::WebUrlsWithTitles).toList();
    // The same two parallel lists that a dragged link carries, addresses first. Here the title is
    // the bookmark's name, while the URL and text entries hold the address alone.
    EXPECT_EQ(titled, (QVariantList{QVariantList{QStringLiteral("ftp://files.test/a")}, QVariantList{QStringLiteral("Copied")}}));
    EXPECT_EQ(pasteboard.url(), QUrl(QStringLiteral("ftp://files.test/a")));
    EXPECT_EQ(pasteboard.stringForType(platform::PasteboardType::String), QStringLiteral("ftp://files.test/a"));
    pasteboard.clearContents();
}
