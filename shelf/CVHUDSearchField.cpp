/*
 * Offers result-navigation keys typed in the field's editor to a delegate, and clears the field on
 * a cancel click. beginEditing() makes the field an event filter on the editor; eventFilter()
 * turns a key press into a command name, and textViewDoCommandBySelector() puts it to the
 * delegate. A key the delegate takes ends there, and any other goes on to the base class.
 * m_filteredEditor records which editor carries the filter.
 */
#include "shelf/CVHUDSearchField.h"

#include "platform/ui/window/FieldEditor.h"
#include "shelf/CVHUDSearchFieldDelegate.h"
#include "shelf/CVHUDStyle.h"

#include <QKeyEvent>

using namespace platform;

CVHUDSearchField::CVHUDSearchField(const QRectF& frame, QWidget* parent) : SearchField(frame, parent)
{
    // hudCell() casts without a check, so the field's cell has to stay of this type.
    setCell(std::make_unique<CVHUDSearchFieldCell>());
    setEditable(true);
}

CVHUDSearchField::~CVHUDSearchField()
{
    if (m_filteredEditor)
        m_filteredEditor->removeEventFilter(this);
}

QString CVHUDSearchField::commandForKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return QStringLiteral("insertNewline:");
    case Qt::Key_Up: return QStringLiteral("moveUp:");
    case Qt::Key_Down: return QStringLiteral("moveDown:");
    case Qt::Key_PageUp: return QStringLiteral("scrollPageUp:");
    case Qt::Key_PageDown: return QStringLiteral("scrollPageDown:");
    default: return QString();
    }
}

bool CVHUDSearchField::textViewDoCommandBySelector(const QString& command, const Event& event)
{
    // The delegate is a plain pointer that the field does not own, so it must be reset before the
    // delegate is destroyed.
    CVHUDSearchFieldDelegate* delegate = m_searchDelegate;
    if (!delegate)
        return false;
    // The event's characters are looked at too, so Command with Return reaches the enter call even
    // under another command name.
    const bool commandReturn = event.charactersIgnoringModifiers().contains(QLatin1Char('\r'))
                               || event.charactersIgnoringModifiers().contains(QLatin1Char('\n'));
    if (command == QLatin1String("insertNewline:") || (commandReturn && (event.modifierFlags() & Event::CommandKeyMask)))
        return delegate->searchFieldDidPressEnterWithEvent(this, event);
    // Each move asks before it acts. No answer counts as no, and the action is then skipped and
    // the key left to the editor.
    if (command == QLatin1String("moveUp:"))
        return delegate->searchFieldCanSelectPreviousResult(this).value_or(false) && delegate->searchFieldSelectPreviousResult(this);
    if (command == QLatin1String("moveDown:"))
        return delegate->searchFieldCanSelectNextResult(this).value_or(false) && delegate->searchFieldSelectNextResult(this);
    if (command == QLatin1String("scrollPageUp:"))
        return delegate->searchFieldCanPageUpResults(this).value_or(false) && delegate->searchFieldPageUpResults(this);
    if (command == QLatin1String("scrollPageDown:"))
        return delegate->searchFieldCanPageDownResults(this).value_or(false) && delegate->searchFieldPageDownResults(this);
    return false;
}

void CVHUDSearchField::beginEditing()
{
    SearchField::beginEditing();
    FieldEditor* editor = currentEditor();
    if (!editor)
        return;
    CVHUDStyle::styleTextEditor(editor);
    // The editor draws its own clear button; the cell's cancel button stands for it.
    editor->setClearButtonEnabled(false);
    // Editing may begin again on the same editor, which then keeps its filter; a different one
    // takes the filter over.
    if (m_filteredEditor != editor) {
        if (m_filteredEditor)
            m_filteredEditor->removeEventFilter(this);
        m_filteredEditor = editor;
        editor->installEventFilter(this);
    }
}

void CVHUDSearchField::endEditing(bool cancelled)
{
    // The filter comes off before the base class ends the edit, so no key reaches the delegate
    // while that happens.
    if (m_filteredEditor) {
        m_filteredEditor->removeEventFilter(this);
        m_filteredEditor = nullptr;
    }
    SearchField::endEditing(cancelled);
}

bool CVHUDSearchField::eventFilter(QObject* object, QEvent* event)
{
    if (object == m_filteredEditor && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const QString command = commandForKey(key->key());
        if (!command.isEmpty() && textViewDoCommandBySelector(command, Event::fromQt(event, m_filteredEditor)))
            return true;
    }
    return SearchField::eventFilter(object, event);
}

void CVHUDSearchField::mouseDown(const Event& event)
{
    // A click on the cancel button empties the field and sends the action, as clearing it by hand does.
    const QPointF point = convertPointFromView(event.locationInWindow(), nullptr);
    // The rectangle comes from the cell method that also places the drawn button, and the text
    // test matches the button being drawn only when there is text.
    if (!stringValue().isEmpty() && hudCell()->cancelButtonRectForBounds(bounds()).contains(point)) {
        if (currentEditor())
            abortEditing();
        setStringValue(QString());
        sendAction(action(), target());
        return;
    }
    SearchField::mouseDown(event);
}
