/*
 * Keeps detected links, search highlights and the saved editing state of rich-text views. The link
 * functions copy the document into an attributed string, change the copy, and write back only the
 * runs whose link attributes differ, so an unchanged text is not edited. They finish by cleaning
 * the typing attributes. Editing state goes out as a map of strings and attributes and comes back
 * through a number parser that ignores punctuation; missing or malformed entries are skipped.
 * Positions are character offsets into the QTextDocument throughout.
 */
#include "util/ui/TextViewExtensions.h"

#include "platform/text/AttributedString.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextDocumentBridge.h"
#include "util/AttributedStringExtensions.h"

#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace HSExtensions {

namespace {

using platform::AttributedString;
using platform::TextDocumentBridge;
using platform::TextRange;

// These attributes are compared, removed and replaced together. A name added here is at once
// covered by the comparison, the merge in applyLinks and the cleaning of the typing attributes.
const QStringList& linkAttributeNames()
{
    static const QStringList names = { platform::LinkAttributeName, CVTemporaryLinkAttributeName,
                                       platform::ToolTipAttributeName };
    return names;
}

// Absent attributes get no entry, so two runs without links compare equal whatever fonts or
// colours they have.
QVariantMap linkAttributes(const QVariantMap& attributes)
{
    QVariantMap links;
    for (const QString& name : linkAttributeNames()) {
        if (attributes.contains(name))
            links.insert(name, attributes.value(name));
    }
    return links;
}

// Hit-tests two opposite corners of the viewport. The 1 takes in the character at the last
// position: corners at 40 and 90 give location 40, length 51. The lower bound of 0 keeps the
// length from going negative.
TextRange visibleCharacters(QTextEdit* textView)
{
    const QRect viewport = textView->viewport()->rect();
    const int first = textView->cursorForPosition(viewport.topLeft()).position();
    const int last = textView->cursorForPosition(viewport.bottomRight()).position();
    return TextRange(first, std::max(0, last - first + 1));
}

// Lays the link attributes of updated over the document wherever they differ from what it holds, run
// by run, in one undoable step; the rest of each run's formatting is left as it is.
void applyLinks(QTextEdit* textView, const AttributedString& original, const AttributedString& updated)
{
    QTextDocument* document = textView->document();
    QTextCursor cursor(document);
    bool editing = false;
    // Positions stay valid while the loop edits, because only formats change, never text. Both
    // strings are copies taken beforehand, so reading them is not affected by the edits either.
    updated.enumerateAttributes(updated.fullRange(), [&](const QVariantMap& attributes, TextRange run) {
        const QVariantMap wanted = linkAttributes(attributes);
        bool differs = false;
        // Returning false ends the enumeration at the first differing part; one difference is
        // enough to rewrite the run.
        original.enumerateAttributes(run, [&](const QVariantMap& had, TextRange) {
            differs = linkAttributes(had) != wanted;
            return !differs;
        });
        // Runs holding an attachment are passed over, so their format is not rebuilt from
        // attributes.
        if (!differs || attributes.contains(platform::AttachmentAttributeName))
            return true;
        // The edit block is opened at the first real change, so a pass that finds nothing to
        // change opens none.
        if (!editing) {
            cursor.beginEditBlock();
            editing = true;
        }
        // Each original run inside this one keeps its own formatting with the new link attributes.
        original.enumerateAttributes(run, [&](const QVariantMap& had, TextRange part) {
            // setCharFormat replaces the whole format, so the new one starts from what this part
            // had. The old link attributes are removed first; otherwise a link missing from the
            // updated text would survive the merge.
            QVariantMap merged = had;
            for (const QString& name : linkAttributeNames())
                merged.remove(name);
            merged.insert(wanted);
            cursor.setPosition(int(part.location));
            cursor.setPosition(int(part.location + part.length), QTextCursor::KeepAnchor);
            cursor.setCharFormat(TextDocumentBridge::charFormatForAttributes(merged));
            return true;
        });
        return true;
    });
    if (editing)
        cursor.endEditBlock();
}

// New text takes the view's current format, which may come from a link beside the caret. The
// format is converted to attributes, stripped of the link names and set again.
void cleanTypingAttributes(QTextEdit* textView)
{
    QVariantMap typing = TextDocumentBridge::attributesForCharFormat(textView->currentCharFormat(), *textView->document());
    for (const QString& name : linkAttributeNames())
        typing.remove(name);
    textView->setCurrentCharFormat(TextDocumentBridge::charFormatForAttributes(typing));
}

// Old detected links are removed before detection, so text that no longer reads as a link loses
// its mark. With visibleOnly just the removal is limited to the viewport; detection still runs
// over the whole text. A link removed and found again unchanged causes no edit, since only the end
// result is compared with the original.
void checkForLinks(QTextEdit* textView, bool visibleOnly)
{
    if (!textView)
        return;
    const AttributedString original = TextDocumentBridge::fromTextDocument(*textView->document());
    AttributedString updated = original;
    removeTemporaryLinksInRange(updated, visibleOnly ? visibleCharacters(textView) : updated.fullRange());
    checkForLinksInRange(updated, updated.fullRange());
    applyLinks(textView, original, updated);
    cleanTypingAttributes(textView);
}

QString rectString(const QRect& rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

QString rangeString(TextRange range)
{
    return QStringLiteral("{%1, %2}").arg(range.location).arg(range.length);
}

// Picks out decimal numbers and skips all else: "{{0, 120}, {400, 300}}" gives 0, 120, 400, 300.
// Exponents are not understood, so "1e5" would give 1 and 5.
QList<double> numbersIn(const QString& string)
{
    static const QRegularExpression number(QStringLiteral("-?\\d+(\\.\\d+)?"));
    QList<double> numbers;
    for (auto match = number.globalMatch(string); match.hasNext();)
        numbers.append(match.next().captured().toDouble());
    return numbers;
}

// Needs exactly two numbers, neither negative: "{5, 3}" is location 5, length 3. An empty string,
// as from a missing key, gives no range.
std::optional<TextRange> rangeFromString(const QString& string)
{
    const QList<double> numbers = numbersIn(string);
    if (numbers.size() != 2 || numbers.at(0) < 0 || numbers.at(1) < 0)
        return std::nullopt;
    return TextRange(qsizetype(numbers.at(0)), qsizetype(numbers.at(1)));
}

void scrollRangeToVisible(QTextEdit* textView, TextRange range)
{
    // characterCount includes the document's closing paragraph separator, so the last valid cursor
    // position is one less.
    const int length = textView->document()->characterCount() - 1;
    QTextCursor cursor(textView->document());
    // The end is shown first and the start second, so when the range is taller than the view the
    // start wins. Both are clamped, which lets a range saved from a longer text still be used.
    cursor.setPosition(std::clamp(int(range.location + range.length), 0, length));
    const QTextCursor saved = textView->textCursor();
    textView->setTextCursor(cursor);
    textView->ensureCursorVisible();
    cursor.setPosition(std::clamp(int(range.location), 0, length));
    textView->setTextCursor(cursor);
    textView->ensureCursorVisible();
    textView->setTextCursor(saved);
}

} // namespace

void checkForLinks(QTextEdit* textView)
{
    checkForLinks(textView, false);
}

void checkForLinksInVisible(QTextEdit* textView)
{
    checkForLinks(textView, true);
}

void removeTemporaryLinks(QTextEdit* textView)
{
    if (!textView)
        return;
    const AttributedString original = TextDocumentBridge::fromTextDocument(*textView->document());
    AttributedString updated = original;
    removeTemporaryLinksInRange(updated, updated.fullRange());
    applyLinks(textView, original, updated);
    cleanTypingAttributes(textView);
}

QList<TextRange> highlightAllOccurrencesOfString(QTextEdit* textView, const QString& string)
{
    QList<TextRange> ranges;
    if (!textView || string.isEmpty())
        return ranges;
    QTextDocument* document = textView->document();
    // Raw text has one character for each document position, so offsets found in it serve directly
    // as cursor positions.
    const QString text = document->toRawText();
    if (text.size() < string.size())
        return ranges;
    qsizetype position = 0;
    while (text.size() - position >= string.size()) {
        const qsizetype found = text.indexOf(string, position, Qt::CaseInsensitive);
        if (found < 0)
            break;
        ranges.append(TextRange(found, string.size()));
        // The search goes on after the match, so matches do not overlap: "aa" is found at 0 and 2
        // in "aaaa", but only at 0 in "aaa".
        position = found + string.size();
    }
    // Without a match the view's earlier extra selections and its cursor are left as they were.
    if (ranges.isEmpty())
        return ranges;
    QList<QTextEdit::ExtraSelection> selections;
    QTextCharFormat selected;
    selected.setBackground(textView->palette().highlight());
    selected.setForeground(textView->palette().highlightedText());
    for (const TextRange& range : ranges) {
        QTextCursor cursor(document);
        cursor.setPosition(int(range.location));
        cursor.setPosition(int(range.location + range.length), QTextCursor::KeepAnchor);
        selections.append({ cursor, selected });
    }
    // Replaces the extra selections of an earlier search instead of adding to them.
    textView->setExtraSelections(selections);
    textView->setTextCursor(selections.first().cursor);
    textView->ensureCursorVisible();
    return ranges;
}

QVariantMap editingAttributes(QTextEdit* textView)
{
    if (!textView)
        return {};
    // The origin is the pair of scroll bar values, which restoreEditingAttributes can set back
    // directly.
    const QRect visible(textView->horizontalScrollBar()->value(), textView->verticalScrollBar()->value(),
                        textView->viewport()->width(), textView->viewport()->height());
    const QTextCursor cursor = textView->textCursor();
    return {
        { QStringLiteral("visibleRect"), rectString(visible) },
        { QStringLiteral("visibleChars"), rangeString(visibleCharacters(textView)) },
        { QStringLiteral("selectedChars"),
          rangeString(TextRange(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart())) },
        { QStringLiteral("typingAttributes"),
          TextDocumentBridge::attributesForCharFormat(textView->currentCharFormat(), *textView->document()) },
        { QStringLiteral("rulerVisible"), false },
    };
}

void restoreEditingAttributes(QTextEdit* textView, const QVariantMap& state)
{
    if (!textView)
        return;
    textView->setFocus();
    const QList<double> rect = numbersIn(state.value(QStringLiteral("visibleRect")).toString());
    // Scroll values only fit the layout they were taken from. If the viewport has another size,
    // the text may wrap differently, so the saved characters are used instead.
    if (rect.size() == 4 && int(rect.at(2)) == textView->viewport()->width()
        && int(rect.at(3)) == textView->viewport()->height()) {
        textView->horizontalScrollBar()->setValue(int(rect.at(0)));
        textView->verticalScrollBar()->setValue(int(rect.at(1)));
    } else if (const std::optional<TextRange> visible = rangeFromString(state.value(QStringLiteral("visibleChars")).toString())) {
        scrollRangeToVisible(textView, *visible);
    }
    const qsizetype length = textView->document()->characterCount() - 1;
    // A selection reaching past the end is dropped, not shortened: in a text of 10 characters {8,
    // 2} is restored and {8, 3} is not.
    if (const std::optional<TextRange> selected = rangeFromString(state.value(QStringLiteral("selectedChars")).toString());
        selected && selected->location + selected->length <= length) {
        QTextCursor cursor(textView->document());
        cursor.setPosition(int(selected->location));
        cursor.setPosition(int(selected->location + selected->length), QTextCursor::KeepAnchor);
        textView->setTextCursor(cursor);
        textView->ensureCursorVisible();
    }
    // Comes last because setting the text cursor makes the view take its current format from the
    // text at the new place.
    const QVariant typing = state.value(QStringLiteral("typingAttributes"));
    if (typing.isValid())
        textView->setCurrentCharFormat(TextDocumentBridge::charFormatForAttributes(typing.toMap()));
}

} // namespace HSExtensions
