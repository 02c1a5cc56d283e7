/*
 * Checks the helpers that add links, match highlights and saved editing state to a QTextEdit, the
 * transformer from plain to linked text, and the helpers for searching and configuring web views.
 * The text view tests need no window of their own: they load a document, call a helper and read
 * the result back from the view. The search test needs a real window, because it is about which
 * view holds the focus afterwards. The preferences test goes through the shared user defaults and
 * so has to clear up after itself.
 */
#include "util/ui/TextViewExtensions.h"

#include "platform/core/UserDefaults.h"
#include "platform/text/AttributedString.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextDocumentBridge.h"
#include "platform/text/TextFont.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/window/FieldEditor.h"
#include "platform/web/WebPreferences.h"
#include "platform/web/WebView.h"
#include "tests/support/TestHelpers.h"
#include "tests/util/ui/ControlsTestSupport.h"
#include "util/AttributedStringExtensions.h"
#include "util/ui/CVTextToAttributedStringTransformer.h"
#include "util/ui/WebViewExtensions.h"

#include <QScrollBar>
#include <QTextEdit>
#include <QUrl>

#include <gtest/gtest.h>

using namespace HSExtensions;
using platform::AttributedString;
using platform::TextDocumentBridge;
using platform::TextRange;

namespace {

// Reads the document back as an attributed string, so that a test can look up attributes by
// character index and compare whole texts with one equality check.
AttributedString textOf(const QTextEdit& view)
{
    return TextDocumentBridge::fromTextDocument(*view.document());
}

} // namespace

TEST(TextViewExtensions, LinksInATextViewComeAndGoWithoutTouchingTheRest)
{
    QTextEdit view;
    AttributedString text(QStringLiteral("Bold www.example.org and mine and ann@example.org"));
    // The red run covers characters 0 to 19, which is "Bold " and the whole web address, so index
    // 5 carries both the colour and the found link.
    text.addAttribute(platform::ForegroundColorAttributeName, QColor(Qt::red), TextRange(0, 20));
    const qsizetype mine = text.string().indexOf(QStringLiteral("mine"));
    // This link is set by hand and lacks the temporary mark, which is how removal can tell it from
    // the links that were found.
    text.addAttribute(platform::LinkAttributeName, QUrl(QStringLiteral("http://mine.example")), TextRange(mine, 4));
    TextDocumentBridge::toTextDocument(text, view.document());

    checkForLinks(&view);
    const AttributedString linked = textOf(view);
    EXPECT_EQ(linked.attributeAt(platform::LinkAttributeName, 5).toUrl(), QUrl(QStringLiteral("http://www.example.org")));
    EXPECT_EQ(linked.attributeAt(CVTemporaryLinkAttributeName, 5).toBool(), true);
    EXPECT_EQ(linked.attributeAt(platform::ForegroundColorAttributeName, 5).value<QColor>(), QColor(Qt::red));
    const qsizetype mail = text.string().indexOf(QStringLiteral("ann@"));
    EXPECT_EQ(linked.attributeAt(platform::LinkAttributeName, mail).toUrl(), QUrl(QStringLiteral("mailto:ann@example.org")));
    // Typing after a link does not carry it on.
    QTextCursor end(view.document());
    // The text ends with the mail address, so the caret now stands directly behind a link, where
    // Qt would otherwise take over the link's format for new typing.
    end.movePosition(QTextCursor::End);
    view.setTextCursor(end);
    checkForLinks(&view);
    EXPECT_FALSE(view.currentCharFormat().isAnchor());
    EXPECT_EQ(textOf(view), linked); // a second pass changes nothing

    // Only the two found links go; the hand-made link, the colour and the characters stay as they
    // were.
    removeTemporaryLinks(&view);
    const AttributedString removed = textOf(view);
    EXPECT_FALSE(removed.attributeAt(platform::LinkAttributeName, 5).isValid());
    EXPECT_FALSE(removed.attributeAt(platform::LinkAttributeName, mail).isValid());
    EXPECT_EQ(removed.attributeAt(platform::LinkAttributeName, mine).toUrl(), QUrl(QStringLiteral("http://mine.example")));
    EXPECT_EQ(removed.attributeAt(platform::ForegroundColorAttributeName, 5).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(removed.string(), text.string());
}

TEST(TextViewExtensions, HighlightingEveryOccurrence)
{
    QTextEdit view;
    view.setPlainText(QStringLiteral("abcABCab"));
    const QList<TextRange> ranges = highlightAllOccurrencesOfString(&view, QStringLiteral("abc"));
    // Matching ignores case, so "abc" is found at 0 and "ABC" at 3, while the final "ab" is too
    // short. The first match also becomes the view's selection.
    EXPECT_EQ(ranges, (QList<TextRange>{ TextRange(0, 3), TextRange(3, 3) }));
    EXPECT_EQ(view.extraSelections().size(), 2);
    EXPECT_EQ(view.textCursor().selectedText(), QStringLiteral("abc"));

    view.setPlainText(QStringLiteral("xxabc"));
    EXPECT_EQ(highlightAllOccurrencesOfString(&view, QStringLiteral("ABC")), (QList<TextRange>{ TextRange(2, 3) }));
    view.setPlainText(QStringLiteral("ab"));
    // Cleared by hand so that the last check shows that neither the failed search nor the empty
    // one added a highlight.
    view.setExtraSelections({});
    EXPECT_TRUE(highlightAllOccurrencesOfString(&view, QStringLiteral("abc")).isEmpty());
    EXPECT_TRUE(highlightAllOccurrencesOfString(&view, QString()).isEmpty());
    EXPECT_TRUE(view.extraSelections().isEmpty());
}

TEST(TextViewExtensions, EditingStateComesBack)
{
    QTextEdit view;
    view.resize(200, 100);
    QString text;
    // Sixty lines are far more than a view 100 pixels high can show, so there is something to
    // scroll.
    for (int line = 0; line < 60; ++line)
        text += QStringLiteral("Line %1\n").arg(line);
    view.setPlainText(text);
    view.show();
    QTextCursor cursor(view.document());
    cursor.setPosition(100);
    cursor.setPosition(110, QTextCursor::KeepAnchor);
    view.setTextCursor(cursor);
    view.ensureCursorVisible();
    const QVariantMap state = editingAttributes(&view);
    // The selection is stored as start and length, not as start and end: 100 to 110 gives a length
    // of 10.
    EXPECT_EQ(state.value(QStringLiteral("selectedChars")).toString(), QStringLiteral("{100, 10}"));
    EXPECT_FALSE(state.value(QStringLiteral("rulerVisible")).toBool());
    EXPECT_TRUE(state.value(QStringLiteral("visibleRect")).toString().startsWith(QStringLiteral("{{")));
    const int scrolled = view.verticalScrollBar()->value();
    EXPECT_GT(scrolled, 0);

    // Both the caret and the scroll position are moved away, so that the checks below can pass
    // only if the restore sets them again.
    view.moveCursor(QTextCursor::Start);
    view.verticalScrollBar()->setValue(0);
    restoreEditingAttributes(&view, state);
    EXPECT_EQ(view.textCursor().selectionStart(), 100);
    EXPECT_EQ(view.textCursor().selectionEnd(), 110);
    EXPECT_EQ(view.verticalScrollBar()->value(), scrolled);

    // A selection past the end of a shorter text is left alone.
    view.setPlainText(QStringLiteral("short"));
    restoreEditingAttributes(&view, state);
    EXPECT_EQ(view.textCursor().selectionStart(), view.textCursor().selectionEnd());
}

TEST(TextViewExtensions, PlainTextShownAsLinkedRichText)
{
    const CVTextToAttributedStringTransformer transformer;
    // A missing value and a null string both give an invalid variant, not an empty attributed
    // string.
    EXPECT_FALSE(transformer.transformedValue(QVariant()).isValid());
    EXPECT_FALSE(transformer.transformedValue(QString()).isValid());
    const QVariant value = transformer.transformedValue(QStringLiteral("see www.example.org"));
    ASSERT_EQ(value.metaType(), QMetaType::fromType<AttributedString>());
    const AttributedString string = value.value<AttributedString>();
    // "see " takes four characters, so the address starts at index 4.
    EXPECT_EQ(string.attributeAt(platform::LinkAttributeName, 4).toUrl(), QUrl(QStringLiteral("http://www.example.org")));
    const auto font = platform::TextFont::fromVariant(string.attributeAt(platform::FontAttributeName, 0));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->pointSize, 11.0);
    EXPECT_EQ(transformer.reverseTransformedValue(value).toString(), QStringLiteral("see www.example.org"));
}

namespace {

// A web view whose engine takes the focus when it finds, as a page does when it selects a match.
class FindingWebView : public platform::WebView {
public:
    using platform::WebView::WebView;
    // Records its arguments as text, with the flags as 1 or 0, and then takes the focus, so the
    // caller has to give it back.
    bool searchFor(const QString& string, bool forward, bool caseSensitive, bool wrap) override
    {
        searches << QStringLiteral("%1 %2 %3 %4").arg(string).arg(forward).arg(caseSensitive).arg(wrap);
        setFocus();
        return true;
    }
    QStringList searches;
};

class WebViewExtensionsTest : public controlstest::ControlsTest {};

} // namespace

TEST_F(WebViewExtensionsTest, SearchFieldKeepsItsSelectionWhileThePageShowsTheMatch)
{
    auto* field = new platform::TextField(QRectF(10, 10, 150, 22));
    field->setStringValue(QStringLiteral("budget"));
    content()->addSubview(field);
    auto* page = new FindingWebView(content());
    page->setFocusPolicy(Qt::StrongFocus);
    page->setGeometry(10, 50, 200, 100);
    window->makeKeyAndOrderFront(nullptr);
    test::runFor(10);
    field->selectText(nullptr);
    platform::FieldEditor* editor = field->currentEditor();
    ASSERT_NE(editor, nullptr);
    // Selects three characters from index 1, "udg". A partial selection shows that the old one
    // comes back, which selecting the whole field again would not.
    editor->setSelection(1, 3);

    highlightString(page, QStringLiteral("budget"));
    // The search runs forward, ignores case and does not wrap.
    EXPECT_EQ(page->searches, QStringList{ QStringLiteral("budget 1 0 0") });
    EXPECT_EQ(window->firstResponderView(), field);
    // The editor is asked for again instead of reusing the earlier pointer, because the page took
    // the focus in between and editing may have been restarted.
    ASSERT_NE(field->currentEditor(), nullptr);
    EXPECT_EQ(field->currentEditor()->selectionStart(), 1);
    EXPECT_EQ(field->currentEditor()->selectedText(), QStringLiteral("udg"));

    // An empty string starts no search, so the count stays at 1.
    highlightString(page, QString());
    EXPECT_EQ(page->searches.size(), 1);
    // Without an engine the view finds nothing, and nothing else changes.
    platform::WebView plain;
    highlightString(&plain, QStringLiteral("x"));
}

TEST(WebViewExtensions, PreferencesFromTheSettingsPerIdentifier)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    // The process id keeps the keys of test runs going on at the same time apart, as the defaults
    // are shared.
    const QString id = QStringLiteral("CVTestPreferences%1").arg(QCoreApplication::applicationPid());
    // Each key is the identifier followed directly by the setting's name.
    defaults.setInteger(17, id + QStringLiteral("WebKitDefaultFontSize"));
    defaults.setObject(QStringLiteral("Mono"), id + QStringLiteral("WebKitFixedFont"));
    defaults.setBool(false, id + QStringLiteral("WebKitJavaScriptEnabled"));
    platform::WebPreferences* preferences = webPreferencesWithIdentifier(id);
    EXPECT_EQ(preferences->defaultFontSize(), 17);
    EXPECT_EQ(preferences->fixedFontFamily(), QStringLiteral("Mono"));
    EXPECT_FALSE(preferences->isJavaScriptEnabled());
    EXPECT_EQ(preferences->defaultFixedFontSize(), 13); // no setting: left as it was
    // An identifier keeps one preferences object: asking again returns the same pointer, and
    // another identifier gets its own.
    EXPECT_EQ(webPreferencesWithIdentifier(id), preferences);
    EXPECT_NE(webPreferencesWithIdentifier(id + QStringLiteral("Other")), preferences);
    // Removes the three keys written above. The checks before it are EXPECTs, which do not end the
    // test, so this also runs after a failed one.
    for (const char* name : { "WebKitDefaultFontSize", "WebKitFixedFont", "WebKitJavaScriptEnabled" })
        defaults.removeObjectForKey(id + QLatin1String(name));
}
