/*
 * Runs an item's text editor: it stacks a strip over a text view and keeps undo, link marking,
 * spelling and zoom in step with the rest of the program. The constructor subscribes to zoom and
 * link notifications and to the spelling setting; makeTextView creates the widgets, so handlers
 * that touch the text view check that it exists. Document edits reach the undo manager through
 * registerDocumentStep, while m_showing mutes that path for changes the editor makes itself. Zoom
 * requests end in setScaleFactor, whose adjustPopup flag decides between moving the strip and
 * telling other editors.
 */
#include "content/CVTextViewEditor.h"

#include "content/CVTextZoom.h"
#include "model/CVItem.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/KeyedUnarchiver.h"
#include "platform/ui/menu/MenuItem.h"
#include "util/ui/TextViewExtensions.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

using platform::NotificationCenter;
using platform::UserDefaults;

// Missing data and data that decodes to something other than a QColor both give an invalid colour,
// which linkPrefsDidChange takes as a reason to keep the present one.
QColor CVTextViewEditor::archivedColorForKey(const QString& key)
{
    const QByteArray data = UserDefaults::standardUserDefaults().dataForKey(key);
    if (data.isEmpty())
        return QColor();
    const QVariant value = platform::KeyedUnarchiver::unarchiveObjectWithData(data, platform::KeyedUnarchiver::valueClasses());
    return value.metaType() == QMetaType::fromType<QColor>() ? value.value<QColor>() : QColor();
}

CVTextViewEditor::CVTextViewEditor(CVItem* item, CVPlugIn* plugIn, const QString& scaleFactorNotification)
    : CVPlugInEditor(item, plugIn), m_scaleFactorNotification(scaleFactorNotification)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, m_scaleFactorNotification, nullptr, [this](const platform::Notification& note) {
        // The poster travels in the user info and the item is the notification's object. Posts by
        // this editor itself or about another item are dropped here.
        auto* poster = dynamic_cast<CVTextViewEditor*>(platform::toObject(note.userInfo.value(CVPlugInEditorKey)));
        if (!poster || poster == this || !this->item() || note.object != this->item())
            return;
        // Passing true keeps setScaleFactor from posting again; with false, two editors of one
        // item would answer each other.
        setScaleFactor(poster->scaleFactor(), true);
    });
    center.addObserver(this, CVLinkPrefsDidChangeNotification, nullptr,
                       [this](const platform::Notification&) { linkPrefsDidChange(); });
    UserDefaults::standardUserDefaults().addObserver(this, AutoCheckSpellingKey);
}

CVTextViewEditor::~CVTextViewEditor()
{
    UserDefaults::standardUserDefaults().removeObserver(this);
}

void CVTextViewEditor::observeValueForKeyPath(const QString& keyPath, platform::Object*, const platform::KeyValueChange&, void*)
{
    if (m_textView && keyPath == AutoCheckSpellingKey)
        m_textView->setContinuousSpellCheckingEnabled(UserDefaults::standardUserDefaults().boolForKey(AutoCheckSpellingKey));
}

QWidget* CVTextViewEditor::makeTextView()
{
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_strip = new CVTextEditorStrip(this, view);
    setToolbarView(m_strip);
    layout->addWidget(m_strip);
    m_textView = new CVTextView(view);
    m_textView->setTextViewDelegate(this);
    m_textView->setUndoManager(undoManager());
    m_textView->setContinuousSpellCheckingEnabled(UserDefaults::standardUserDefaults().boolForKey(AutoCheckSpellingKey));
    layout->addWidget(m_textView, 1);
    // Every edit of the document is one step on the editor's undo manager, so it counts as a change.
    connect(m_textView->document(), &QTextDocument::undoCommandAdded, this, [this] {
        // Steps added while m_showing is set, by link marking or by a replay, are not registered
        // as edits.
        if (!m_showing)
            registerDocumentStep(false);
    });
    return view;
}

// Registers one document step whose action replays it and then registers its opposite. An edit
// registers with redo false; undoing it calls the document's undo and registers with redo true;
// running that calls the document's redo and registers false again.
void CVTextViewEditor::registerDocumentStep(bool redo)
{
    platform::UndoManager* undo = undoManager();
    if (!undo || !m_textView)
        return;
    // Undoing a step redoes it next, and the other way round.
    undo->registerUndo(this, [this, redo] {
        if (!m_textView)
            return;
        m_showing = true;
        if (redo)
            m_textView->document()->redo();
        else
            m_textView->document()->undo();
        m_showing = false;
        registerDocumentStep(!redo);
    });
}

void CVTextViewEditor::beginDisplay()
{
    CVPlugInEditor::beginDisplay();
    if (UserDefaults::standardUserDefaults().boolForKey(CheckForLinksKey))
        checkForLinks(nullptr);
}

void CVTextViewEditor::checkForLinks(QObject*)
{
    if (!m_textView || !marksLinks())
        return;
    // Marking links is no edit of the user's.
    const bool edited = isItemEdited();
    // Keeps the marking from being registered with the undo manager through undoCommandAdded.
    m_showing = true;
    HSExtensions::checkForLinks(m_textView);
    m_showing = false;
    // The marking leaves steps on the document's own stack. They are cleared only if the item had
    // no edits before, because clearing would also discard the user's steps.
    if (!edited)
        m_textView->document()->clearUndoRedoStacks();
}

void CVTextViewEditor::linkPrefsDidChange()
{
    if (!m_textView)
        return;
    const QColor color = archivedColorForKey(LinkColorKey);
    if (color.isValid())
        m_textView->setLinkColor(color);
    if (UserDefaults::standardUserDefaults().boolForKey(CheckForLinksKey))
        checkForLinks(nullptr);
}

void CVTextViewEditor::highlightOccurrencesOfSearchString(const QString& string)
{
    if (m_textView)
        HSExtensions::highlightAllOccurrencesOfString(m_textView, string);
}

// Placing the cursor at 0 without keeping the anchor drops the selection, so the text also loses
// its previous cursor position.
void CVTextViewEditor::unhighlightSearchString()
{
    if (!m_textView)
        return;
    QTextCursor cursor = m_textView->textCursor();
    cursor.setPosition(0);
    m_textView->setTextCursor(cursor);
}

QString CVTextViewEditor::selectedText() const
{
    if (!m_textView || !m_textView->textCursor().hasSelection())
        return QString();
    // QTextCursor separates paragraphs with U+2029 rather than a newline, so callers would
    // otherwise get the text without ordinary line breaks.
    return m_textView->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

void CVTextViewEditor::findText(QObject*)
{
    if (!m_textView)
        return;
    m_textView->setFocus();
    m_textView->performFindPanelAction();
}

void CVTextViewEditor::toggleRuler(QObject*)
{
    if (!m_textView)
        return;
    m_textView->setFocus();
    m_textView->setRulerVisible(!m_textView->isRulerVisible());
}

// -- Zoom

void CVTextViewEditor::setScaleFactor(double factor, bool adjustPopup)
{
    if (!zooms())
        factor = 1.0;
    // Written as a negation so that NaN is refused along with zero and negative factors. An
    // unchanged factor ends here too, without a post.
    if (!(factor > 0) || factor == m_scaleFactor)
        return;
    // Factors that do not come from the strip are snapped to a step the strip can show: 1.1 gives
    // a limit of 1.089 and becomes 1.25.
    if (adjustPopup) {
        factor = CVTextZoom::snapped(factor);
        if (m_strip)
            m_strip->selectScaleFactor(factor);
    }
    // Must be set before the post below, since the receiving editors read the factor back from
    // this one.
    m_scaleFactor = factor;
    if (m_textView)
        m_textView->setScaleFactor(factor);
    if (!adjustPopup) {
        if (m_textView)
            m_textView->ensureCursorVisible();
        if (item()) {
            NotificationCenter::defaultCenter().postNotificationName(m_scaleFactorNotification, item(),
                                                                     {{CVPlugInEditorKey, platform::fromObject(this)}});
        }
    }
}

// Zooming by steps moves this editor's strip but is not told to others. At either end the step
// returns the same factor, which setScaleFactor ignores.
void CVTextViewEditor::zoomPreviewIn() { setScaleFactor(CVTextZoom::stepIn(m_scaleFactor), true); }
void CVTextViewEditor::zoomPreviewOut() { setScaleFactor(CVTextZoom::stepOut(m_scaleFactor), true); }
bool CVTextViewEditor::canZoomPreviewIn() const { return zooms() && CVTextZoom::canZoomIn(m_scaleFactor); }
bool CVTextViewEditor::canZoomPreviewOut() const { return zooms() && CVTextZoom::canZoomOut(m_scaleFactor); }

bool CVTextViewEditor::textViewCanZoomByFactor(CVTextView*, double factor)
{
    return zooms() && CVTextZoom::canZoomByFactor(m_scaleFactor, factor);
}

void CVTextViewEditor::textViewZoomByFactor(CVTextView*, double factor)
{
    setScaleFactor(CVTextZoom::zoomedByFactor(m_scaleFactor, factor), true);
}

void CVTextViewEditor::chooseScaleFactor(QObject* sender)
{
    // Senders other than a menu item are ignored. The represented object carries the factor, and
    // one that does not convert to a number gives 0, which setScaleFactor refuses.
    if (auto* menuItem = dynamic_cast<platform::MenuItem*>(sender))
        setScaleFactor(menuItem->representedObject().toDouble(), false);
}
