#include "content/CVTextView.h"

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

#include <QContextMenuEvent>
#include <QKeyEvent>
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
    platform::NotificationCenter::defaultCenter().addObserver(
        this, CVTextHighlightColorDidChangeNotification, nullptr,
        [this](const platform::Notification&) { m_highlightTextAttributes.clear(); });
}

CVTextView::~CVTextView()
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    CVFindPanel& panel = CVFindPanel::sharedFindPanel();
    if (panel.delegate() == this)
        panel.close();
}

QColor CVTextView::highlightColor()
{
    const QByteArray data = platform::UserDefaults::standardUserDefaults().dataForKey(HighlightColorKey);
    if (!data.isEmpty()) {
        const QVariant color =
            platform::KeyedUnarchiver::unarchiveObjectWithData(data, platform::KeyedUnarchiver::valueClasses());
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
    return TextRange(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart());
}

bool CVTextView::canHighlightOrRemoveFormatting() const
{
    return acceptRichText() && textCursor().hasSelection();
}

QVariantMap CVTextView::attributesAt(int position) const
{
    QTextCursor cursor(document());
    cursor.setPosition(position);
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    return TextDocumentBridge::attributesForCharFormat(cursor.charFormat(), *document());
}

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
    if (!m_undoManager || replaced.empty())
        return;
    m_undoManager->registerUndo(this, [this, replaced, actionName] { restoreFormats(replaced, actionName); });
    m_undoManager->setActionName(actionName);
}

void CVTextView::restoreFormats(const std::vector<FormatRun>& runs, const QString& actionName)
{
    std::vector<FormatRun> current;
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    for (const FormatRun& run : runs) {
        for (const FormatRun& existing : formatsIn(TextRange(run.position, run.length)))
            current.push_back(existing);
        cursor.setPosition(run.position);
        cursor.setPosition(run.position + run.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(run.format);
    }
    cursor.endEditBlock();
    registerUndo(current, actionName);
}

void CVTextView::changeAttributes(const TextRange& range, const std::function<void(QVariantMap&)>& change,
                                  std::vector<FormatRun>* replaced)
{
    const std::vector<FormatRun> runs = formatsIn(range);
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    for (const FormatRun& run : runs) {
        QVariantMap attributes = TextDocumentBridge::attributesForCharFormat(run.format, *document());
        change(attributes);
        cursor.setPosition(run.position);
        cursor.setPosition(run.position + run.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(TextDocumentBridge::charFormatForAttributes(attributes));
        replaced->push_back(run);
    }
    cursor.endEditBlock();
}

void CVTextView::highlightText()
{
    const TextRange range = selectedRange();
    if (range.length == 0)
        return;
    const QVariantMap first = attributesAt(int(range.location));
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
    if (whole)
        range = TextRange(0, std::max(0, document()->characterCount() - 1));
    if (range.length == 0)
        return;
    const QVariantMap defaults = m_delegate ? m_delegate->defaultAttributesForTextView(this) : QVariantMap();
    std::vector<FormatRun> replaced;
    changeAttributes(range, [&](QVariantMap& attributes) { attributes = defaults; }, &replaced);
    registerUndo(replaced, platform::localizedString(QStringLiteral("Remove Formatting")));
}

QMenu* CVTextView::createContextMenu(const QPoint& position)
{
    QMenu* menu = createStandardContextMenu(position);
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
    QTextCursor found = text->find(string, current.selectionEnd());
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
    CVFindPanel& panel = CVFindPanel::sharedFindPanel();
    panel.setDelegate(this);
    panel.showWindow(this);
}

void CVTextView::useSelectionForFind()
{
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
    if (event->key() == Qt::Key_E && event->modifiers() == Qt::ControlModifier) {
        useSelectionForFind();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void CVTextView::hideEvent(QHideEvent* event)
{
    // A view that leaves the screen is searched no more.
    CVFindPanel& panel = CVFindPanel::sharedFindPanel();
    if (panel.delegate() == this)
        panel.close();
    QTextEdit::hideEvent(event);
}

// -- Pinch zoom

void CVTextView::magnify(double magnification)
{
    m_gestureMagnification += magnification;
    if (!m_delegate)
        return;
    const bool can = m_gestureMagnification > 0 ? m_delegate->textViewCanZoomIn(this) : m_delegate->textViewCanZoomOut(this);
    if (!can) {
        m_gestureMagnification = 0;
        return;
    }
    if (!m_delegate->textViewCanZoomByFactor(this, m_gestureMagnification))
        return;
    const double sum = m_gestureMagnification;
    m_gestureMagnification = 0;
    m_delegate->textViewZoomByFactor(this, sum);
}

void CVTextView::endGesture()
{
    m_gestureMagnification = 0;
}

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
