/*
 * Extends QTextEdit with zoom, highlighting, find, spelling, links and a ruler. While isScaled(),
 * the text is laid out in document points at a reduced wrap width, the scroll bars count view
 * pixels, and painting and mouse points are converted between the two; otherwise the base class
 * does this work. Attribute edits go through changeAttributes, which collects the replaced formats
 * for registerUndo, and restoreFormats puts them back. Zoom, resizing and layout changes lead to
 * updateScaledGeometry, which m_adjustingScrollBars guards against re-entry.
 */
#include "content/CVTextView.h"

#include "content/CVSpellingHighlighter.h"
#include "content/CVTextRuler.h"
#include "platform/desktop/Workspace.h"
#include "platform/text/SpellChecker.h"
#include "platform/text/TextAttachment.h"
#include "util/LogLine.h"

#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/KeyedUnarchiver.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextDocumentBridge.h"
#include "platform/ui/app/Application.h"

#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <QNativeGestureEvent>
#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using platform::TextDocumentBridge;
using platform::TextRange;

CVTextView::CVTextView(QWidget* parent)
    : QTextEdit(parent)
{
    document()->setDocumentMargin(5);
    // A child of the view itself, not of its viewport, so it stays in the top margin while the
    // text scrolls.
    m_ruler = new CVTextRuler(this, this);
    m_ruler->hide();
    // While zoomed, the view's own scrolling and repainting work in document points: both are redone in
    // view pixels.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        // updateScaledGeometry sets the range itself, so without the flag its own signal would
        // call it again.
        if (isScaled() && !m_adjustingScrollBars)
            updateScaledGeometry();
    });
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] {
        if (isScaled())
            updateScaledGeometry();
    });
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::update, this, [this] {
        // The layout reports the changed area in document points, which is not where it lies when
        // zoomed, so the whole viewport is repainted.
        if (isScaled())
            viewport()->update();
    });
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        if (!isScaled())
            return;
        viewport()->update();
        // Put off to the next turn of the event loop, so it comes after the base class's own
        // scrolling, which works with the unscaled cursor rectangle. With this as context the call
        // is dropped if the view is gone by then.
        QTimer::singleShot(0, this, [this] { ensureScaledCursorVisible(); });
    });
    connect(this, &QTextEdit::selectionChanged, this, [this] {
        if (isScaled())
            viewport()->update();
    });
    // Once the stored attributes are empty, highlightTextAttributes falls back to the current
    // highlight colour.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, CVTextHighlightColorDidChangeNotification, nullptr,
        [this](const platform::Notification&) { m_highlightTextAttributes.clear(); });
    // Told before the layout is, so a long run is never laid out with the word wrap.
    m_wordWrapMode = wordWrapMode();
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { chooseWrapModeForChange(position, added); });
}

namespace {

// Whether text holds more than limit characters in a row without a blank.
bool hasUnbrokenRun(const QString& text, int limit)
{
    // Counts characters since the last blank and stops at the first excess: with limit 3, "abc de"
    // is false and "abcd" is true.
    int run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > limit)
            return true;
    }
    return false;
}

} // namespace

// Switches to wrapping anywhere as soon as a touched paragraph holds a very long run. It goes back
// to m_wordWrapMode only when the whole text was replaced, because a smaller edit looks at its own
// paragraphs and a long run may remain in another.
void CVTextView::chooseWrapModeForChange(int position, int added)
{
    QTextDocument* text = document();
    // characterCount includes the final paragraph separator: a text of 10 characters counts 11, so
    // 10 added at position 0 is the whole text.
    const bool whole = position == 0 && added >= text->characterCount() - 1;
    bool found = false;
    // Covers the paragraphs from position to position + added. The length test comes first because
    // a paragraph no longer than the limit cannot hold such a run, which spares scanning it.
    for (QTextBlock block = text->findBlock(position); block.isValid() && block.position() <= position + added && !found;
         block = block.next())
        found = block.length() > LongestUnbrokenRun && hasUnbrokenRun(block.text(), LongestUnbrokenRun);
    if (found && wordWrapMode() != QTextOption::WrapAnywhere)
        setWordWrapMode(QTextOption::WrapAnywhere);
    else if (!found && whole && wordWrapMode() != m_wordWrapMode)
        setWordWrapMode(m_wordWrapMode); // a new text without such runs wraps at words again
}

CVTextView::~CVTextView()
{
    // The observer's callback captures this, so it must be gone before the view is. A find panel
    // that serves another view is left open.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (CVFindPanel* panel = CVFindPanel::existingSharedFindPanel(); panel && panel->delegate() == this)
        panel->close();
}

QColor CVTextView::highlightColor()
{
    const QByteArray data = platform::UserDefaults::standardUserDefaults().dataForKey(HighlightColorKey);
    if (!data.isEmpty()) {
        const QVariant color =
            platform::KeyedUnarchiver::unarchiveObjectWithData(data, platform::KeyedUnarchiver::valueClasses());
        // The type is compared exactly, so an archived value of another type is not converted into
        // a colour; it falls through to yellow, as missing data does.
        if (color.metaType() == QMetaType::fromType<QColor>() && color.value<QColor>().isValid())
            return color.value<QColor>();
    }
    return QColor(Qt::yellow);
}

QVariantMap CVTextView::highlightTextAttributes() const
{
    if (!m_highlightTextAttributes.isEmpty())
        return m_highlightTextAttributes;
    return {{platform::BackgroundColorAttributeName, highlightColor()}};
}

TextRange CVTextView::selectedRange() const
{
    const QTextCursor cursor = textCursor();
    // Start and end are ordered whichever way the user dragged, so the length is never negative.
    return TextRange(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart());
}

bool CVTextView::canHighlightOrRemoveFormatting() const
{
    return acceptRichText() && textCursor().hasSelection();
}

// QTextCursor::charFormat describes the character before the cursor, so the cursor is moved to
// position + 1 to read the character at position.
QVariantMap CVTextView::attributesAt(int position) const
{
    QTextCursor cursor(document());
    cursor.setPosition(position);
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    return TextDocumentBridge::attributesForCharFormat(cursor.charFormat(), *document());
}

// Splits a range into runs of one format each, cut to the range: 5 to 12 over fragments 0-8 and
// 8-20 gives (5, 3) and (8, 4). Paragraph separators lie in no fragment, so an empty paragraph
// adds no run.
std::vector<CVTextView::FormatRun> CVTextView::formatsIn(const TextRange& range) const
{
    std::vector<FormatRun> runs;
    const int end = int(range.location + range.length);
    for (QTextBlock block = document()->findBlock(int(range.location)); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int from = std::max(fragment.position(), int(range.location));
            const int to = std::min(fragment.position() + fragment.length(), end);
            if (from < to)
                runs.push_back(FormatRun{from, to - from, fragment.charFormat()});
        }
    }
    return runs;
}

void CVTextView::registerUndo(const std::vector<FormatRun>& replaced, const QString& actionName)
{
    // An edit that touched no run leaves no undo step behind.
    if (!m_undoManager || replaced.empty())
        return;
    // The runs are captured by value, because the caller's vector is gone when the undo runs.
    m_undoManager->registerUndo(this, [this, replaced, actionName] { restoreFormats(replaced, actionName); });
    m_undoManager->setActionName(actionName);
}

// Puts recorded formats back and registers those it replaced, so the restore can itself be
// reversed. The runs hold absolute positions, so they fit only while the characters stand where
// they stood when recorded.
void CVTextView::restoreFormats(const std::vector<FormatRun>& runs, const QString& actionName)
{
    std::vector<FormatRun> current;
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    for (const FormatRun& run : runs) {
        // Read before the format is overwritten below; afterwards the old one would be lost.
        for (const FormatRun& existing : formatsIn(TextRange(run.position, run.length)))
            current.push_back(existing);
        cursor.setPosition(run.position);
        cursor.setPosition(run.position + run.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(run.format);
    }
    cursor.endEditBlock();
    registerUndo(current, actionName);
}

// Lets change edit the attributes of each run in range and appends the old formats to replaced,
// which must not be null.
void CVTextView::changeAttributes(const TextRange& range, const std::function<void(QVariantMap&)>& change,
                                  std::vector<FormatRun>* replaced)
{
    // Collected before the first edit, since setting formats can split or merge the document's
    // fragments during the walk.
    const std::vector<FormatRun> runs = formatsIn(range);
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    for (const FormatRun& run : runs) {
        QVariantMap attributes = TextDocumentBridge::attributesForCharFormat(run.format, *document());
        change(attributes);
        cursor.setPosition(run.position);
        cursor.setPosition(run.position + run.length, QTextCursor::KeepAnchor);
        // setCharFormat replaces rather than merges, so an attribute that change removed really
        // goes away.
        cursor.setCharFormat(TextDocumentBridge::charFormatForAttributes(attributes));
        replaced->push_back(run);
    }
    cursor.endEditBlock();
}

// Toggles the highlight of the selection. The first selected character decides for all of it: if
// that one is highlighted, the highlight is taken off everywhere, even where the rest of the
// selection is mixed.
void CVTextView::highlightText()
{
    const TextRange range = selectedRange();
    if (range.length == 0)
        return;
    const QVariantMap first = attributesAt(int(range.location));
    // Either the mark or a background equal to the current highlight colour counts, so text given
    // that background without the mark can be unhighlighted too.
    const bool highlighted = first.value(CVHighlightTextAttributeName).toBool()
        || (first.contains(platform::BackgroundColorAttributeName)
            && first.value(platform::BackgroundColorAttributeName).value<QColor>() == highlightColor());
    const QVariantMap pen = highlightTextAttributes();
    std::vector<FormatRun> replaced;
    changeAttributes(range, [&](QVariantMap& attributes) {
        if (highlighted) {
            attributes.remove(platform::BackgroundColorAttributeName);
            attributes.remove(CVHighlightTextAttributeName);
        } else {
            for (auto it = pen.begin(); it != pen.end(); ++it)
                attributes.insert(it.key(), it.value());
            attributes.insert(CVHighlightTextAttributeName, true);
        }
    }, &replaced);
    const bool undoing = m_undoManager && m_undoManager->isUndoing();
    registerUndo(replaced, undoing ? QString()
                                   : platform::localizedString(highlighted ? QStringLiteral("Unhighlight Text")
                                                                           : QStringLiteral("Highlight Text")));
    // The insertion point goes after the text, and what is typed next is not highlighted.
    QTextCursor cursor = textCursor();
    cursor.setPosition(int(range.location + range.length));
    setTextCursor(cursor);
    QVariantMap typing = TextDocumentBridge::attributesForCharFormat(currentCharFormat(), *document());
    for (auto it = pen.begin(); it != pen.end(); ++it)
        typing.remove(it.key());
    typing.remove(CVHighlightTextAttributeName);
    setCurrentCharFormat(TextDocumentBridge::charFormatForAttributes(typing));
}

void CVTextView::strikethrough()
{
    const TextRange range = selectedRange();
    if (range.length == 0)
        return;
    // The first character decides, as in highlightText: with "a" struck and "b" not, selecting
    // "ab" clears both.
    const bool struck = attributesAt(int(range.location)).contains(platform::StrikethroughStyleAttributeName);
    std::vector<FormatRun> replaced;
    changeAttributes(range, [&](QVariantMap& attributes) {
        if (struck)
            attributes.remove(platform::StrikethroughStyleAttributeName);
        else
            attributes.insert(platform::StrikethroughStyleAttributeName, platform::UnderlineStyleSingle);
    }, &replaced);
    registerUndo(replaced, platform::localizedString(QStringLiteral("Strikethrough")));
}

void CVTextView::removeFormatting()
{
    TextRange range = selectedRange();
    const bool whole = range.length == 0;
    // The final separator is not counted: 11 becomes 10, and an empty document (count 1) becomes 0
    // and returns below.
    if (whole)
        range = TextRange(0, std::max(0, document()->characterCount() - 1));
    if (range.length == 0)
        return;
    const QVariantMap defaults = m_delegate ? m_delegate->defaultAttributesForTextView(this) : QVariantMap();
    std::vector<FormatRun> replaced;
    // The map is replaced, not merged, so an attribute missing from the defaults is removed;
    // without a delegate the defaults are empty.
    changeAttributes(range, [&](QVariantMap& attributes) { attributes = defaults; }, &replaced);
    registerUndo(replaced, platform::localizedString(QStringLiteral("Remove Formatting")));
}

QMenu* CVTextView::createContextMenu(const QPoint& position)
{
    const QPointF document = documentPointForViewportPoint(position);
    const QPoint unscaled = (document - QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value())).toPoint();
    QMenu* menu = createStandardContextMenu(isScaled() ? unscaled : position);
    // Null when the standard menu is empty, and Qt then appends. The items below all go before
    // this same action, so they appear in the order they are inserted.
    QAction* first = menu->actions().value(0);
    QAction* setName = new QAction(platform::localizedString(QStringLiteral("Set Name to Selected Text")), menu);
    connect(setName, &QAction::triggered, this, [this] {
        platform::Application::sharedApplication().sendAction(QStringLiteral("setNameToSelectedText:"), nullptr, this);
    });
    menu->insertAction(first, setName);
    menu->insertSeparator(first);
    if (acceptRichText()) {
        QAction* highlight = new QAction(platform::localizedString(QStringLiteral("Highlight")), menu);
        QAction* remove = new QAction(platform::localizedString(QStringLiteral("Remove Formatting")), menu);
        // The menu asks for a selection for both, although removeFormatting called directly takes
        // the whole text when there is none.
        highlight->setEnabled(canHighlightOrRemoveFormatting());
        remove->setEnabled(canHighlightOrRemoveFormatting());
        connect(highlight, &QAction::triggered, this, &CVTextView::highlightText);
        connect(remove, &QAction::triggered, this, &CVTextView::removeFormatting);
        menu->insertAction(first, highlight);
        menu->insertAction(first, remove);
        menu->insertSeparator(first);
    }
    return menu;
}

void CVTextView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createContextMenu(event->pos());
    // popup returns at once, so the menu has to free itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// -- Find

bool CVTextView::findNextOccurrenceOfString(const QString& string)
{
    if (string.isEmpty())
        return false;
    QTextDocument* text = document();
    const QTextCursor current = textCursor();
    // Starts at the end of the selection, so a repeated search moves past the match it has just
    // selected.
    QTextCursor found = text->find(string, current.selectionEnd());
    // Wraps to the top. When the selected match is the only one it is found again, and that counts
    // as success.
    if (found.isNull())
        found = text->find(string, 0);
    if (found.isNull())
        return false;
    setTextCursor(found);
    ensureCursorVisible();
    return true;
}

bool CVTextView::findPanelFindNextOccurrenceOfString(CVFindPanel*, const QString& string)
{
    return findNextOccurrenceOfString(string);
}

void CVTextView::performFindPanelAction()
{
    CVFindPanel::sharedFindPanel().showWindowForDelegate(this);
}

void CVTextView::useSelectionForFind()
{
    // Qt separates paragraphs in selectedText with U+2029, which is turned into a plain newline
    // for other readers of the Find pasteboard.
    const QString selected = textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    if (selected.isEmpty())
        return;
    platform::Pasteboard& pasteboard = platform::Pasteboard::pasteboardWithName(platform::Pasteboard::FindPboard);
    pasteboard.declareTypes({platform::PasteboardType::String}, nullptr);
    pasteboard.setString(selected, platform::PasteboardType::String);
    CVFindPanel::sharedFindPanel().setSearchString(selected);
}

void CVTextView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Find)) {
        performFindPanelAction();
        return;
    }
    if (event->matches(QKeySequence::FindNext)) {
        if (!findNextOccurrenceOfString(CVFindPanel::sharedFindPanel().searchString()))
            platform::Application::sharedApplication().beep();
        return;
    }
    // The modifiers must match exactly, so Ctrl+Shift+E goes on to the base class.
    if (event->key() == Qt::Key_E && event->modifiers() == Qt::ControlModifier) {
        useSelectionForFind();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void CVTextView::hideEvent(QHideEvent* event)
{
    // A view that leaves the screen is searched no more.
    if (CVFindPanel* panel = CVFindPanel::existingSharedFindPanel(); panel && panel->delegate() == this)
        panel->close();
    QTextEdit::hideEvent(event);
}

// -- Pinch zoom

void CVTextView::magnify(double magnification)
{
    // Adds up the small steps of a pinch until the delegate accepts the sum as a zoom. If it
    // accepted 0.05 and more, 0.03 would be kept, and a following 0.04 would pass on 0.07.
    m_gestureMagnification += magnification;
    if (!m_delegate)
        return;
    const bool can = m_gestureMagnification > 0 ? m_delegate->textViewCanZoomIn(this) : m_delegate->textViewCanZoomOut(this);
    if (!can) {
        // At the end of the zoom range the sum is dropped, so pinching back responds at once
        // instead of first working off the surplus.
        m_gestureMagnification = 0;
        return;
    }
    if (!m_delegate->textViewCanZoomByFactor(this, m_gestureMagnification))
        return;
    const double sum = m_gestureMagnification;
    // Cleared before the call, so a magnify that arrives during it starts from zero.
    m_gestureMagnification = 0;
    m_delegate->textViewZoomByFactor(this, sum);
}

void CVTextView::endGesture()
{
    m_gestureMagnification = 0;
}

// Called from both event and viewportEvent, since a gesture may be delivered to the view or to its
// viewport. False passes the event on to the base class.
bool CVTextView::handleGesture(QEvent* event)
{
    if (event->type() != QEvent::NativeGesture)
        return false;
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
        magnify(gesture->value());
        return true;
    }
    if (gesture->gestureType() == Qt::EndNativeGesture) {
        endGesture();
        return true;
    }
    return false;
}

bool CVTextView::event(QEvent* event)
{
    return handleGesture(event) || QTextEdit::event(event);
}

bool CVTextView::viewportEvent(QEvent* event)
{
    return handleGesture(event) || QTextEdit::viewportEvent(event);
}

// -- Zoom

void CVTextView::setScaleFactor(double factor)
{
    // Written as !(factor > 0) so that NaN is refused too; factor <= 0 would let it through.
    if (!(factor > 0) || factor == m_scaleFactor)
        return;
    const double previous = m_scaleFactor;
    // The top edge in document units, which keeps the place across the zoom: value 300 at 1.5 is
    // 200, and at 2 becomes 400.
    const double top = verticalScrollBar()->value() / previous;
    m_scaleFactor = factor;
    if (isScaled()) {
        // WidgetWidth would wrap at the full viewport width, and the scaled lines would then be
        // too long or too short for the view.
        setLineWrapMode(QTextEdit::FixedPixelWidth);
        updateScaledGeometry();
    } else {
        setLineWrapMode(QTextEdit::WidgetWidth);
    }
    // Must follow the new range, because the scroll bar clamps its value to the range it has.
    verticalScrollBar()->setValue(int(top * m_scaleFactor));
    viewport()->update();
    m_ruler->update();
}

QPointF CVTextView::documentPointForViewportPoint(const QPointF& point) const
{
    const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    if (!isScaled())
        return point + offset;
    // The scroll offset is in view pixels, so it is added before dividing: y 100, scroll 300,
    // factor 2 gives 200.
    return (point + offset) / m_scaleFactor;
}

// Sets the wrap width and the scroll ranges for the current zoom. Both steps can send signals that
// lead back here, and the flag ends such a nested call at once.
void CVTextView::updateScaledGeometry()
{
    if (!isScaled() || m_adjustingScrollBars)
        return;
    m_adjustingScrollBars = true;
    // A viewport 600 wide at factor 1.5 wraps at 400; the minimum of 1 covers a viewport that has
    // no width yet.
    const int width = std::max(1, int(viewport()->width() / m_scaleFactor));
    // Setting the width lays the text out again, so it is skipped when nothing changes.
    if (lineWrapColumnOrWidth() != width)
        setLineWrapColumnOrWidth(width);
    // A text 1000 high at 1.5 takes 1500 pixels; in a viewport of 400 the range is 0 to 1100.
    const double height = document()->size().height() * m_scaleFactor;
    const int pageStep = viewport()->height();
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(height)) - pageStep));
    verticalScrollBar()->setPageStep(pageStep);
    verticalScrollBar()->setSingleStep(std::max(1, int(20 * m_scaleFactor)));
    // The text is wrapped to the view's width, so there is no sideways scrolling.
    horizontalScrollBar()->setRange(0, 0);
    m_adjustingScrollBars = false;
}

void CVTextView::ensureScaledCursorVisible()
{
    if (!isScaled())
        return;
    // The base class has already subtracted the scroll offset here, so adding it back gives
    // document points: top 50 with scroll 300 is 350, which at factor 2 is pixel 700. The bar then
    // moves only as far as needed.
    const QRectF unscaled = cursorRect();
    const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QRectF inDocument = unscaled.translated(offset);
    const double top = inDocument.top() * m_scaleFactor;
    const double bottom = inDocument.bottom() * m_scaleFactor;
    QScrollBar* bar = verticalScrollBar();
    if (top < bar->value())
        bar->setValue(int(top));
    else if (bottom > bar->value() + viewport()->height())
        bar->setValue(int(std::ceil(bottom - viewport()->height())));
}

void CVTextView::paintEvent(QPaintEvent* event)
{
    if (!isScaled()) {
        QTextEdit::paintEvent(event);
        return;
    }
    QPainter painter(viewport());
    const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // Translate must come before scale, so that the pixel offset is not scaled as well. A document
    // point p lands at p * factor - offset, the inverse of documentPointForViewportPoint.
    painter.translate(-offset);
    painter.scale(m_scaleFactor, m_scaleFactor);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // The layout clips in document points: an exposed strip at y 100, height 50, with scroll 300
    // and factor 2 becomes y 200, height 25.
    context.clip = QRectF(QRectF(event->rect()).translated(offset).topLeft() / m_scaleFactor,
                          QRectF(event->rect()).size() / m_scaleFactor);
    const QTextCursor cursor = textCursor();
    // Otherwise the context keeps its default position of -1 and no cursor is drawn.
    if (hasFocus() && !isReadOnly() && !cursor.hasSelection())
        context.cursorPosition = cursor.position();
    context.selections = QList<QAbstractTextDocumentLayout::Selection>();
    for (const QTextEdit::ExtraSelection& extra : extraSelections())
        context.selections.append({extra.cursor, extra.format});
    if (cursor.hasSelection()) {
        QTextCharFormat selected;
        selected.setBackground(palette().brush(QPalette::Highlight));
        selected.setForeground(palette().brush(QPalette::HighlightedText));
        context.selections.append({cursor, selected});
    }
    document()->documentLayout()->draw(&painter, context);
}

void CVTextView::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    updateViewportMargins();
    if (isScaled())
        updateScaledGeometry();
}

QMouseEvent CVTextView::mappedMouseEvent(QMouseEvent* event) const
{
    // The view maps a point by adding its scroll offset; give it the point that lands on the document
    // point under the mouse.
    const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // With y 100, scroll 300 and factor 2 this is 200 - 300 = -100; the base class adds 300 and
    // arrives at 200.
    const QPointF position = documentPointForViewportPoint(event->position()) - offset;
    return QMouseEvent(event->type(), position, event->globalPosition(), event->button(), event->buttons(),
                       event->modifiers(), event->pointingDevice());
}

void CVTextView::mousePressEvent(QMouseEvent* event)
{
    // Kept in real viewport pixels, before any mapping, because the release compares its own
    // unmapped position with it.
    m_pressPosition = event->position();
    if (!isScaled())
        return QTextEdit::mousePressEvent(event);
    QMouseEvent mapped = mappedMouseEvent(event);
    QTextEdit::mousePressEvent(&mapped);
    // The base class answered on the copy, so its answer is carried back to the real event.
    event->setAccepted(mapped.isAccepted());
}

void CVTextView::mouseMoveEvent(QMouseEvent* event)
{
    if (!isScaled())
        return QTextEdit::mouseMoveEvent(event);
    QMouseEvent mapped = mappedMouseEvent(event);
    QTextEdit::mouseMoveEvent(&mapped);
    event->setAccepted(mapped.isAccepted());
}

void CVTextView::mouseReleaseEvent(QMouseEvent* event)
{
    // A click (no drag) on a link follows it.
    if (event->button() == Qt::LeftButton && (event->position() - m_pressPosition).manhattanLength() < 4) {
        // Less than 4 pixels in total is a click: 2 across and 1 down follows the link, 2 and 2 is
        // a drag. A link that does not open falls through to the normal release.
        const QUrl link = linkAtViewportPoint(event->position());
        if (!link.isEmpty() && openLink(link)) {
            event->accept();
            return;
        }
    }
    if (!isScaled())
        return QTextEdit::mouseReleaseEvent(event);
    QMouseEvent mapped = mappedMouseEvent(event);
    QTextEdit::mouseReleaseEvent(&mapped);
    event->setAccepted(mapped.isAccepted());
}

void CVTextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_delegate) {
        const QPointF inDocument = documentPointForViewportPoint(event->position());
        // ExactHit gives -1 away from the text, so a double click beside an attachment keeps its
        // usual meaning of selecting a word.
        const int position = document()->documentLayout()->hitTest(inDocument, Qt::ExactHit);
        if (position >= 0 && document()->characterAt(position) == QChar(platform::TextAttachment::Character)) {
            const QVariant attachment = attributesAt(position).value(platform::AttachmentAttributeName);
            if (attachment.canConvert<platform::TextAttachment>()) {
                m_delegate->textViewDoubleClickedAttachment(this, attachment.value<platform::TextAttachment>().fileName);
                event->accept();
                return;
            }
        }
    }
    if (!isScaled())
        return QTextEdit::mouseDoubleClickEvent(event);
    QMouseEvent mapped = mappedMouseEvent(event);
    QTextEdit::mouseDoubleClickEvent(&mapped);
    event->setAccepted(mapped.isAccepted());
}

// -- Ruler, colours

bool CVTextView::isRulerVisible() const
{
    // isVisible would be false while a parent is hidden, and a ruler switched on before the window
    // shows would then get no margin.
    return !m_ruler->isHidden();
}

void CVTextView::setRulerVisible(bool visible)
{
    m_ruler->setVisible(visible);
    updateViewportMargins();
}

void CVTextView::updateViewportMargins()
{
    const int top = isRulerVisible() ? CVTextRuler::Height : 0;
    // Set only on a change, since new margins resize the viewport and the resize event leads back
    // here.
    if (viewportMargins().top() != top)
        setViewportMargins(0, top, 0, 0);
    const QRect inside = contentsRect();
    // Takes the viewport's width, so the ruler ends where the vertical scroll bar begins.
    m_ruler->setGeometry(inside.left(), inside.top(), viewport()->width(), CVTextRuler::Height);
}

QColor CVTextView::backgroundColor() const
{
    return palette().color(QPalette::Base);
}

void CVTextView::setBackgroundColor(const QColor& color)
{
    QPalette colours = palette();
    // An invalid colour resets the background to white, whereas setLinkColor ignores one.
    colours.setColor(QPalette::Base, color.isValid() ? color : QColor(Qt::white));
    setPalette(colours);
}

QColor CVTextView::linkColor() const
{
    return palette().color(QPalette::Link);
}

void CVTextView::setLinkColor(const QColor& color)
{
    if (!color.isValid())
        return;
    QPalette colours = palette();
    colours.setColor(QPalette::Link, color);
    setPalette(colours);
}

// -- Spelling

void CVTextView::setContinuousSpellCheckingEnabled(bool enabled)
{
    if (enabled == isContinuousSpellCheckingEnabled())
        return;
    if (enabled) {
        m_spelling = new CVSpellingHighlighter(document(), platform::SpellChecker::sharedSpellChecker());
        // Qt would highlight an existing text only later; this shows the underlines at once.
        m_spelling->rehighlight();
    } else {
        // The highlighter's destructor takes its underlines off the document.
        delete m_spelling;
        m_spelling = nullptr;
    }
}

bool CVTextView::selectNextMisspelledWord()
{
    platform::SpellChecker& checker = platform::SpellChecker::sharedSpellChecker();
    // Starting from the selection's end lets repeated calls step through the text. With
    // misspellings at 10 and 45, from 20 picks 45, and from 60 wraps to 10.
    const int from = textCursor().selectionEnd();
    // The first misspelling at or after the insertion point, else the first of the text.
    std::optional<std::pair<int, int>> next;
    std::optional<std::pair<int, int>> first;
    for (QTextBlock block = document()->begin(); block.isValid() && !next; block = block.next()) {
        for (const platform::SpellChecker::Misspelling& word : checker.misspellingsInString(block.text())) {
            // The checker counts within the paragraph, so the paragraph's start is added: 40 + 5 =
            // 45.
            const std::pair<int, int> found(block.position() + word.position, word.length);
            if (!first)
                first = found;
            if (found.first >= from) {
                next = found;
                break;
            }
        }
    }
    const std::optional<std::pair<int, int>> chosen = next ? next : first;
    if (!chosen)
        return false;
    QTextCursor cursor(document());
    cursor.setPosition(chosen->first);
    cursor.setPosition(chosen->first + chosen->second, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

// Builds the guesses for the selected word if it is misspelled, else for the next misspelled word,
// which it selects first. Returns null when the text has none; otherwise the menu belongs to the
// view until the caller arranges its deletion.
QMenu* CVTextView::createGuessMenu()
{
    platform::SpellChecker& checker = platform::SpellChecker::sharedSpellChecker();
    QTextCursor cursor = textCursor();
    const QString selected = cursor.selectedText();
    if (selected.isEmpty() || checker.isCorrect(selected)) {
        if (!selectNextMisspelledWord())
            return nullptr;
        // The local cursor is a copy from before the search and has to be read again to hold the
        // new selection.
        cursor = textCursor();
    }
    const QString word = cursor.selectedText();
    auto* menu = new QMenu(this);
    const QStringList guesses = checker.guessesForWord(word);
    for (const QString& guess : guesses) {
        QAction* action = menu->addAction(guess);
        // The captured cursor still has the word selected and Qt moves it along with edits, so
        // insertText replaces the word. It changes the cursor, hence mutable.
        connect(action, &QAction::triggered, this, [this, cursor, guess]() mutable {
            cursor.insertText(guess);
            setTextCursor(cursor);
        });
    }
    if (guesses.isEmpty())
        menu->addAction(platform::localizedString(QStringLiteral("No Guesses Found")))->setEnabled(false);
    menu->addSeparator();
    connect(menu->addAction(platform::localizedString(QStringLiteral("Learn Spelling"))), &QAction::triggered, this, [this, word] {
        platform::SpellChecker::sharedSpellChecker().learnWord(word);
        // The learned word may be underlined in several places, so the whole text is checked
        // again.
        if (m_spelling)
            m_spelling->rehighlight();
    });
    connect(menu->addAction(platform::localizedString(QStringLiteral("Find Next"))), &QAction::triggered, this,
            [this] { showGuessPanel(nullptr); });
    return menu;
}

void CVTextView::showGuessPanel(QObject*)
{
    QMenu* menu = createGuessMenu();
    if (!menu) {
        platform::Application::sharedApplication().beep();
        return;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(viewport()->mapToGlobal(cursorRect().bottomLeft()));
}

// -- Links

QUrl CVTextView::linkAtViewportPoint(const QPointF& point) const
{
    const QPointF inDocument = documentPointForViewportPoint(point);
    const int position = document()->documentLayout()->hitTest(inDocument, Qt::FuzzyHit);
    if (position < 0)
        return QUrl();
    const QVariant link = attributesAt(position).value(platform::LinkAttributeName);
    // A link may be stored as a URL or as a string, and both forms are read.
    if (link.metaType() == QMetaType::fromType<QUrl>())
        return link.toUrl();
    return link.isValid() ? QUrl(link.toString()) : QUrl();
}

// Opens web, mail and ftp links only. Another scheme, or none as in "page.html", is logged and
// gives false, and mouseReleaseEvent then treats the click as an ordinary one.
bool CVTextView::openLink(const QUrl& url)
{
    static const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                                        QStringLiteral("ftp")};
    if (!url.isValid() || !schemes.contains(url.scheme().toLower())) {
        util::logLine(QStringLiteral("Link not opened: %1 is not a web or mail link").arg(url.toDisplayString()));
        return false;
    }
    return platform::Workspace::openUrl(url);
}

QMimeData* CVTextView::createMimeDataFromSelection() const
{
    QMimeData* data = QTextEdit::createMimeDataFromSelection();
    const QTextCursor cursor = textCursor();
    // Only a selection of exactly one attachment character gets a file URL; any other selection
    // keeps the base class's data unchanged.
    if (!m_delegate || cursor.selectionEnd() - cursor.selectionStart() != 1 ||
        document()->characterAt(cursor.selectionStart()) != QChar(platform::TextAttachment::Character))
        return data;
    const QVariant attachment = attributesAt(cursor.selectionStart()).value(platform::AttachmentAttributeName);
    if (!attachment.canConvert<platform::TextAttachment>())
        return data;
    const QString path = m_delegate->textViewFileForAttachment(const_cast<CVTextView*>(this),
                                                               attachment.value<platform::TextAttachment>().fileName);
    // Added beside the formats already there, so a target that takes no files can still use those.
    // An empty path from the delegate adds nothing.
    if (!path.isEmpty())
        data->setUrls({QUrl::fromLocalFile(path)});
    return data;
}
