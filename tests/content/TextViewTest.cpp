/*
 * Checks the text view by itself, without an editor: its formatting commands, context menu,
 * spelling, zoom, ruler, links and attachments, along with the spell checker behind the
 * underlines. Most of these tests share a fixture whose view has an undo manager, a delegate and a
 * short formatted text. They run a command as one undo group and then look at a fresh attributed
 * copy of the document. Mouse input is sent to the viewport as events made by hand, so positions
 * have to be worked out in viewport coordinates first.
 */
#include "content/CVTextView.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"
#include "platform/text/AttributedString.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextDocumentBridge.h"
#include "platform/text/TextFont.h"
#include "tests/support/TestHelpers.h"

#include <QMenu>
#include <QTextCursor>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Supplies the attributes that text falls back to when its formatting is removed. They differ from
// the fixture's text in family, size and weight, so a reset cannot be mistaken for no change.
class Delegate : public CVTextViewDelegate {
public:
    QVariantMap defaultAttributesForTextView(CVTextView*) override
    {
        return {{FontAttributeName, QVariant::fromValue(TextFont{QStringLiteral("Helvetica"), 12})}};
    }
};

class TextViewTest : public ::testing::Test {
protected:
    // Fills the view with "one two three", 13 characters in bold Times 14, where "two" covers
    // positions 4 to 7. With grouping by event off, undo steps are made by command() alone.
    void SetUp() override
    {
        view.setUndoManager(&undo);
        undo.setGroupsByEvent(false);
        view.setTextViewDelegate(&delegate);
        AttributedString text(QStringLiteral("one two three"),
                              {{FontAttributeName, QVariant::fromValue(TextFont{QStringLiteral("Times"), 14, true})}});
        TextDocumentBridge::toTextDocument(text, view.document());
    }
    // Positions lie between characters, so select(4, 7) takes the characters 4, 5 and 6 and leaves
    // the caret at 7. Equal values give a bare caret.
    void select(int from, int to)
    {
        QTextCursor cursor = view.textCursor();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        view.setTextCursor(cursor);
    }
    // Converts the whole document on each call, so a copy kept as "before" is not touched by later
    // edits.
    AttributedString text() const { return TextDocumentBridge::fromTextDocument(*view.document()); }
    QVariantMap at(int position) const { return text().attributesAt(position); }
    // One command as one undo step.
    void command(const std::function<void()>& run)
    {
        // Opened and closed by hand so that a single undo takes back whatever the command did,
        // however many changes that was.
        undo.beginUndoGrouping();
        run();
        undo.endUndoGrouping();
    }

    // Members are destroyed in reverse order, so the view goes first while the undo manager and
    // the delegate it points to still exist.
    UndoManager undo;
    Delegate delegate;
    CVTextView view;
};

} // namespace

TEST_F(TextViewTest, HighlightTogglesAndLeavesTypingUnhighlighted)
{
    const AttributedString before = text();
    select(4, 7);
    command([&] { view.highlightText(); });
    EXPECT_EQ(at(4).value(BackgroundColorAttributeName).value<QColor>(), CVTextView::highlightColor());
    EXPECT_TRUE(at(5).value(CVHighlightTextAttributeName).toBool());
    EXPECT_FALSE(at(0).contains(BackgroundColorAttributeName));
    EXPECT_TRUE(at(4).value(FontAttributeName).value<TextFont>().bold) << "the rest of the formatting stays";
    // The caret ends up right behind the highlighted word, where typing would normally take over
    // its format. The background therefore has to be missing from the current typing format as
    // well.
    EXPECT_EQ(view.textCursor().position(), 7);
    EXPECT_FALSE(view.textCursor().hasSelection());
    EXPECT_FALSE(TextDocumentBridge::attributesForCharFormat(view.currentCharFormat(), *view.document())
                     .contains(BackgroundColorAttributeName));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Highlight Text"));

    // Highlighted earlier in another colour: still highlighted, through the marker.
    view.setHighlightTextAttributes({{BackgroundColorAttributeName, QColor(Qt::green)}});
    select(4, 7);
    command([&] { view.highlightText(); });
    EXPECT_FALSE(at(4).contains(BackgroundColorAttributeName));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Unhighlight Text"));

    // The first undo brings the highlight back, the second returns to the untouched text including
    // its attributes, and the redo applies the highlight again.
    undo.undo();
    EXPECT_TRUE(at(4).value(CVHighlightTextAttributeName).toBool());
    undo.undo();
    EXPECT_EQ(text(), before);
    undo.redo();
    EXPECT_TRUE(at(4).value(CVHighlightTextAttributeName).toBool());
}

TEST_F(TextViewTest, StrikethroughTogglesFromTheFirstCharacter)
{
    select(0, 3);
    command([&] { view.strikethrough(); });
    EXPECT_EQ(at(1).value(StrikethroughStyleAttributeName).toInt(), UnderlineStyleSingle);
    // A selection that starts struck loses the style everywhere.
    select(0, 7);
    command([&] { view.strikethrough(); });
    // Characters 0 to 2 were struck and 3 to 6 were not. Toggling them one by one would have
    // struck the second part; the first character decides for the whole selection.
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(at(i).contains(StrikethroughStyleAttributeName)) << i;
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Strikethrough"));
    undo.undo();
    // Undo restores the mixed state, struck at 1 and plain at 5, and not one uniform style.
    EXPECT_TRUE(at(1).contains(StrikethroughStyleAttributeName));
    EXPECT_FALSE(at(5).contains(StrikethroughStyleAttributeName));
}

TEST_F(TextViewTest, RemoveFormattingWithoutSelectionResetsTheWholeText)
{
    const AttributedString before = text();
    select(4, 7);
    command([&] { view.highlightText(); });
    const AttributedString highlighted = text();
    // A bare caret outside the highlighted word: with nothing selected the command works on the
    // whole text.
    select(3, 3);
    command([&] { view.removeFormatting(); });
    const TextFont plain{QStringLiteral("Helvetica"), 12};
    // The first character, one inside the former highlight, and the last of the 13.
    for (int i : {0, 5, 12}) {
        EXPECT_EQ(at(i).value(FontAttributeName).value<TextFont>(), plain) << i;
        EXPECT_FALSE(at(i).contains(BackgroundColorAttributeName)) << i;
    }
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Remove Formatting"));
    undo.undo();
    // One undo returns both the old font and the highlight, though the command changed the whole
    // text.
    EXPECT_EQ(text(), highlighted);
}

TEST_F(TextViewTest, ContextMenuOffersTheTextCommands)
{
    select(0, 3);
    std::unique_ptr<QMenu> rich(view.createContextMenu(QPoint(1, 1)));
    // An assertion that stops the test, because the lines below index the first five entries.
    ASSERT_GE(rich->actions().size(), 5);
    EXPECT_EQ(rich->actions().at(0)->text(), QStringLiteral("Set Name to Selected Text"));
    EXPECT_TRUE(rich->actions().at(1)->isSeparator());
    EXPECT_EQ(rich->actions().at(2)->text(), QStringLiteral("Highlight"));
    EXPECT_TRUE(rich->actions().at(2)->isEnabled());
    EXPECT_EQ(rich->actions().at(3)->text(), QStringLiteral("Remove Formatting"));
    EXPECT_TRUE(rich->actions().at(4)->isSeparator());

    // For plain text the naming command stays first, while the formatting command after the
    // separator is no longer there.
    view.setAcceptRichText(false);
    std::unique_ptr<QMenu> plain(view.createContextMenu(QPoint(1, 1)));
    EXPECT_EQ(plain->actions().at(0)->text(), QStringLiteral("Set Name to Selected Text"));
    EXPECT_NE(plain->actions().at(2)->text(), QStringLiteral("Highlight"));
}

#include "content/CVTextRuler.h"
#include "tests/support/StandardErrorCapture.h"
#include "platform/text/SpellChecker.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

TEST(SpellChecker, FindsMisspelledWordsAndGuesses)
{
    SpellChecker& checker = SpellChecker::sharedSpellChecker();
    // Without a dictionary no misspelling is reported, so the checks below would fail for a reason
    // that has nothing to do with the checker.
    ASSERT_TRUE(checker.hasDictionary()) << "the install script installs the US English dictionary";
    EXPECT_TRUE(checker.isCorrect(QStringLiteral("hello")));
    EXPECT_FALSE(checker.isCorrect(QStringLiteral("helo")));
    EXPECT_TRUE(checker.guessesForWord(QStringLiteral("helo")).contains(QStringLiteral("hello")));
    const QString text = QStringLiteral("This is a tset of 42 things, don\u2019t worry, B2B x qzxw");
    QStringList found;
    for (const SpellChecker::Misspelling& word : checker.misspellingsInString(text))
        found.append(text.mid(word.position, word.length));
    EXPECT_EQ(found, (QStringList{"tset", "qzxw"})) << "numbers, single letters and apostrophes are no misspellings";

    // A dictionary that cannot be found gives a checker that stays quiet, not one that reports
    // every word as wrong.
    SpellChecker missing(QStringLiteral("xx_NOWHERE"));
    EXPECT_FALSE(missing.hasDictionary());
    EXPECT_TRUE(missing.misspellingsInString(text).isEmpty()) << "without a dictionary nothing is reported";
}

// A dictionary judges only words of the scripts it has words of: Japanese is not underlined by an
// English dictionary, while the English words among it still are, each at its own place; a Greek
// dictionary judges the Greek words of a mixed text and leaves the English ones alone.
TEST(SpellChecker, ChecksOnlyWordsOfTheScriptsItsDictionaryCovers)
{
    const QString folder = test::makeTemporaryFolder();
    test::writeFile(folder + QStringLiteral("/el_TEST.aff"), "SET UTF-8\nTRY αεοιηυωνστρκμλπγδθχφβζξψ\n");
    // The first line of a word list is its number of entries, followed by one word per line. The
    // checker is then given the common path of both files without an extension.
    test::writeFile(folder + QStringLiteral("/el_TEST.dic"), "3\nκαλημέρα\nκόσμε\nνερό\n");
    SpellChecker greek(folder + QStringLiteral("/el_TEST"));
    ASSERT_TRUE(greek.hasDictionary());
    SpellChecker& english = SpellChecker::sharedSpellChecker();
    ASSERT_TRUE(english.hasDictionary());
    EXPECT_TRUE(english.coversScript(QChar::Script_Latin));
    EXPECT_FALSE(english.coversScript(QChar::Script_Han));
    EXPECT_TRUE(greek.coversScript(QChar::Script_Greek));
    EXPECT_FALSE(greek.coversScript(QChar::Script_Latin));

    // In the second row the English words touch the Japanese ones without spaces, so words have to
    // be split where the script changes: tset and qzxw are found and hello passes. In the last row
    // wrld is wrong in English but not Greek at all, while νερόο has one letter too many.
    const struct {
        const SpellChecker* checker;
        QString text;
        QStringList misspelled;
    } cases[] = {
        {&english, QStringLiteral("日本語のテキストです。東京は晴れ、気温は２５度。"), {}},
        {&english, QStringLiteral("これはtsetです、そしてhelloとqzxwも"), {"tset", "qzxw"}},
        {&english, QStringLiteral("A tset with カタカナ and 漢字 inside"), {"tset"}},
        {&english, QStringLiteral("This sentence is spelled right"), {}},
        {&greek, QStringLiteral("καλημέρα κόσμε, hello wrld, νερόο"), {"νερόο"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QStringList found;
        for (const SpellChecker::Misspelling& word : c.checker->misspellingsInString(c.text))
            found.append(c.text.mid(word.position, word.length));
        EXPECT_EQ(found, c.misspelled);
    }
    // A word of an uncovered script is not judged by itself either (the guess menu asks this way).
    EXPECT_TRUE(english.isCorrect(QStringLiteral("東京")));
    EXPECT_FALSE(english.isCorrect(QStringLiteral("tset")));
    // Here "correct" means no more than "not judged": wrld is no English word either, but the
    // Greek dictionary has no say in it.
    EXPECT_TRUE(greek.isCorrect(QStringLiteral("wrld")));
    EXPECT_FALSE(greek.isCorrect(QStringLiteral("νερόο")));
}

TEST_F(TextViewTest, ContinuousSpellingUnderlinesAndTheGuessMenuReplaces)
{
    view.setPlainText(QStringLiteral("a tset here"));
    view.setContinuousSpellCheckingEnabled(true);
    const QTextBlock block = view.document()->firstBlock();
    bool underlined = false;
    // The word tset starts at 2 and is 4 long. The underline is looked for in the layout's extra
    // formats, which are drawn but are not part of the document, so it cannot end up in saved
    // text.
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
        underlined |= range.start == 2 && range.length == 4 && range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline;
    EXPECT_TRUE(underlined);
    EXPECT_EQ(text().string(), QStringLiteral("a tset here")) << "checking changes no text and no attribute";

    std::unique_ptr<QMenu> menu(view.createGuessMenu());
    ASSERT_TRUE(menu);
    // Making the menu also selects the misspelled word, and the selection is what a chosen guess
    // replaces.
    EXPECT_EQ(view.textCursor().selectedText(), QStringLiteral("tset"));
    QAction* guess = nullptr;
    // Looked up by its text, because the order of the guesses and the other entries is up to the
    // dictionary and the menu.
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("test"))
            guess = action;
    }
    ASSERT_TRUE(guess);
    guess->trigger();
    EXPECT_EQ(view.toPlainText(), QStringLiteral("a test here"));
    view.setPlainText(QStringLiteral("all words fine"));
    // With nothing misspelled there is no menu at all, so callers have to expect a null pointer.
    EXPECT_FALSE(view.createGuessMenu());
    view.setContinuousSpellCheckingEnabled(false);
    EXPECT_FALSE(view.isContinuousSpellCheckingEnabled());
}

TEST_F(TextViewTest, ZoomScalesLayoutScrollingAndClicksButNotTheText)
{
    view.resize(400, 300);
    // Shown so that the viewport has its real size, on which the wrap width and the scroll range
    // below depend.
    view.show();
    QString lines;
    for (int i = 0; i < 40; ++i)
        lines += QStringLiteral("line %1\n").arg(i);
    view.setPlainText(lines);
    const AttributedString before = text();
    view.setScaleFactor(2.0);
    // The document is laid out in its own units and drawn twice as large, so a line may take up
    // half the viewport's width.
    EXPECT_EQ(view.lineWrapColumnOrWidth(), view.viewport()->width() / 2);
    // A document 600 high covers 1200 pixels at factor 2; in a viewport 300 high the last scroll
    // position is 900. The tolerance of 2 below allows for rounding.
    const int expectedMaximum = int(std::ceil(view.document()->size().height() * 2)) - view.viewport()->height();
    EXPECT_NEAR(view.verticalScrollBar()->maximum(), expectedMaximum, 2);
    EXPECT_EQ(text(), before) << "zoom leaves the text's sizes alone";

    // A click lands on the character drawn under it: line 3 starts at 3 * line height * 2 in the view.
    const QTextBlock third = view.document()->findBlockByNumber(3);
    const QRectF box = view.document()->documentLayout()->blockBoundingRect(third);
    const QPoint at = (QPointF(box.left() + 2, box.center().y()) * 2.0).toPoint();
    QMouseEvent press(QEvent::MouseButtonPress, at, view.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // A release reports the button that went up, but no button as still held.
    QMouseEvent release(QEvent::MouseButtonRelease, at, view.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &press);
    QCoreApplication::sendEvent(view.viewport(), &release);
    EXPECT_EQ(view.textCursor().block().blockNumber(), 3);
    view.setScaleFactor(1.0);
    // At factor 1 the view goes back to wrapping at its own width, without the fixed width it
    // needs while zoomed.
    EXPECT_EQ(view.lineWrapMode(), QTextEdit::WidgetWidth);
}

TEST_F(TextViewTest, TheRulerSetsIndentsAsOneEdit)
{
    view.resize(400, 300);
    EXPECT_FALSE(view.isRulerVisible());
    view.setRulerVisible(true);
    EXPECT_TRUE(view.isRulerVisible());
    // The ruler gets its room from the viewport, which moves down by exactly the ruler's height.
    EXPECT_EQ(view.viewport()->geometry().top() - view.contentsRect().top(), CVTextRuler::Height);
    view.ruler()->setLeftIndent(36);
    EXPECT_DOUBLE_EQ(view.textCursor().blockFormat().leftMargin(), 36);
    view.ruler()->setFirstLineIndent(54);
    // The first line's indent is stored as a distance from the left one: 54 - 36 = 18.
    EXPECT_DOUBLE_EQ(view.textCursor().blockFormat().textIndent(), 18) << "relative to the left indent";
    // Setting the two indents made two steps, so it takes two undos to get back to a margin of 0.
    view.document()->undo();
    view.document()->undo();
    EXPECT_DOUBLE_EQ(view.textCursor().blockFormat().leftMargin(), 0);
    view.setRulerVisible(false);
    EXPECT_EQ(view.viewport()->geometry().top(), view.contentsRect().top());
}

TEST_F(TextViewTest, PinchStepsAreLeftToTheDelegate)
{
    // A delegate with a limit of its own, 0.25, and a list of the factors it was asked to zoom by.
    // It shows that the view just adds up the pinch and leaves the decision to the delegate.
    struct Zooming : Delegate {
        bool canIn = true;
        QList<double> steps;
        bool textViewCanZoomIn(CVTextView*) override { return canIn; }
        bool textViewCanZoomOut(CVTextView*) override { return true; }
        bool textViewCanZoomByFactor(CVTextView*, double factor) override { return std::abs(factor) > 0.25; }
        void textViewZoomByFactor(CVTextView*, double factor) override { steps.append(factor); }
    } zooming;
    view.setTextViewDelegate(&zooming);
    view.magnify(0.2);
    EXPECT_TRUE(zooming.steps.isEmpty());
    // 0.2 alone stays under the limit; 0.2 + 0.1 = 0.3 passes it, so one step is recorded and the
    // sum starts again at 0.
    view.magnify(0.1);
    EXPECT_EQ(zooming.steps.size(), 1);
    EXPECT_DOUBLE_EQ(view.gestureMagnification(), 0);
    view.magnify(0.1);
    view.endGesture();
    EXPECT_DOUBLE_EQ(view.gestureMagnification(), 0) << "the end of a gesture starts a new sum";
    zooming.canIn = false;
    // Kept together, the two pinches would reach 0.4 and pass the limit. As zooming in is refused,
    // the sum is dropped after the first and again after the second.
    view.magnify(0.2);
    view.magnify(0.2);
    EXPECT_EQ(zooming.steps.size(), 1) << "no zooming in: the sum keeps resetting";
    EXPECT_DOUBLE_EQ(view.gestureMagnification(), 0);
    // The delegate above is a local of this test while the view belongs to the fixture, so it must
    // be replaced before it goes out of scope.
    view.setTextViewDelegate(&delegate);
}

TEST(CVTextViewLinks, OnlyWebAndMailLinksAreFollowed)
{
    {
        // Has a block of its own so that the capture ends before the view is shown below.
        test::StandardErrorCapture log;
        // A local file, a script and an empty address stand for the refused kinds. The answer is
        // false, and nothing is passed on to be opened.
        EXPECT_FALSE(CVTextView::openLink(QUrl::fromLocalFile(QStringLiteral("/usr/bin/xterm"))));
        EXPECT_FALSE(CVTextView::openLink(QUrl(QStringLiteral("javascript:alert(1)"))));
        EXPECT_FALSE(CVTextView::openLink(QUrl()));
        EXPECT_TRUE(log.text().contains("Link not opened")) << log.text().toStdString();
    }

    CVTextView view;
    view.resize(300, 200);
    view.show();
    AttributedString linked(QStringLiteral("see site"), {});
    // The range is a start and a length: it covers "site", the characters from 4 to 7.
    linked.addAttribute(LinkAttributeName, QUrl(QStringLiteral("https://example.org/")), TextRange(4, 4));
    TextDocumentBridge::toTextDocument(linked, view.document());
    QTextCursor cursor(view.document());
    cursor.setPosition(6);
    // The cursor's rectangle is already in viewport coordinates, so its centre can be asked about
    // directly. Position 6 is inside "site", and position 1 further down is inside "see".
    const QPointF onLink(view.cursorRect(cursor).center());
    EXPECT_EQ(view.linkAtViewportPoint(onLink), QUrl(QStringLiteral("https://example.org/")));
    cursor.setPosition(1);
    EXPECT_TRUE(view.linkAtViewportPoint(QPointF(view.cursorRect(cursor).center())).isEmpty());
}

#include "content/NotePlugIn/CVNoteEditor.h"
#include "platform/text/TextAttachment.h"
#include "platform/ui/panel/ScriptedPresenter.h"

TEST(CVTextViewAttachments, ADoubleClickedAttachmentGoesToTheDelegateAndUnopenableOnesAreExplained)
{
    // Notes the file names it is given instead of opening anything.
    struct Recording : Delegate {
        QStringList opened;
        void textViewDoubleClickedAttachment(CVTextView*, const QString& fileName) override { opened.append(fileName); }
    } recording;
    CVTextView view;
    view.resize(300, 200);
    view.show();
    view.setTextViewDelegate(&recording);
    AttributedString text(QStringLiteral("x"), {});
    text.append(QString(QChar(TextAttachment::Character)),
                {{AttachmentAttributeName, QVariant::fromValue(TextAttachment{QStringLiteral("plan.pdf"), "%PDF", {}, {}})}});
    TextDocumentBridge::toTextDocument(text, view.document());
    QTextCursor cursor(view.document());
    cursor.setPosition(1);
    const QRect caret = view.cursorRect(cursor);
    // Position 1 is the caret between the x and the attachment, so a point 3 pixels to its right
    // falls on the attachment.
    const QPoint at(caret.right() + 3, caret.center().y());
    QMouseEvent click(QEvent::MouseButtonDblClick, at, view.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &click);
    EXPECT_EQ(recording.opened, QStringList{"plan.pdf"});

    // The note editor explains an attachment it cannot open (no name, or one that leads out of the note).
    auto* script = new ScriptedPresenter;
    std::unique_ptr<Presenter> previous = Presenter::install(std::unique_ptr<Presenter>(script));
    // Made without an item. The two calls below are handled before one would be needed, and each
    // of them puts up an alert instead of opening something.
    CVNoteEditor editor(nullptr, nullptr);
    test::StandardErrorCapture log;
    editor.textViewDoubleClickedAttachment(nullptr, QString());
    editor.textViewDoubleClickedAttachment(nullptr, QStringLiteral("../outside.txt"));
    ASSERT_EQ(script->presentations().size(), 2);
    EXPECT_EQ(script->presentations().first().messageText, QStringLiteral("The attached document could not be opened."));
    EXPECT_TRUE(script->presentations().first().informativeText.startsWith(
        QStringLiteral("This is likely because the document has not yet been saved.  If possible")));
    // The editor's alerts have been checked by now; putting the earlier presenter back releases
    // the scripted one, and script must not be used after this.
    Presenter::install(std::move(previous));
}
