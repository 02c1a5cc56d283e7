/*
 * Runs the editing of a text field: a line editor is laid over the cell's text, and what is typed
 * there is turned back into the cell's value. A click, a focus change or selectText leads to
 * beginEditing; the editor's signals then drive textDidChange, returnPressed and endEditing. A
 * non-null m_editor means that editing is on, and it is tested again after calls out, since a
 * delegate, an observer or an action may have ended the edit. Subclasses change the text form
 * through editingString and takeEditedString.
 */
#include "platform/ui/control/TextField.h"

#include "platform/binding/Formatter.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/control/TextFieldDelegate.h"
#include "platform/ui/window/FieldEditor.h"
#include "platform/ui/window/Window.h"

#include <QFocusEvent>

namespace platform {

namespace {

// A selectable field that the user gives the keyboard (a click, Tab) edits at once: the field itself never
// holds the focus without its editor. The view's first-responder flag can outlive the editing (the focus
// left through the editor, not through the field), so the focus arriving is not left to it.
class TextFieldFocusFilter final : public QObject {
public:
    explicit TextFieldFocusFilter(TextField* field) : QObject(field), m_field(field) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_field && event->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Focus given by code with Qt::OtherFocusReason does not count: endEditing hands the
            // focus back to the field with that reason after a cancel, and editing would otherwise
            // start again at once.
            const bool byUser = reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason ||
                                reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
            if (byUser && !m_field->currentEditor() && m_field->isEnabled() && m_field->isSelectable())
                m_field->selectText(nullptr);
        }
        return false;
    }

private:
    TextField* m_field;
};

} // namespace

TextField::TextField(const QRectF& frame, QWidget* parent) : TextField(std::make_unique<TextFieldCell>(), frame, parent)
{
    setEditable(true);
    setBezeled(true);
    setDrawsBackground(true);
}

TextField::TextField(std::unique_ptr<TextFieldCell> cell, const QRectF& frame, QWidget* parent)
    : Control(std::move(cell), frame, parent)
{
    installEventFilter(new TextFieldFocusFilter(this));
}

TextField::~TextField() = default;

TextField* TextField::labelWithString(const QString& text)
{
    auto* label = new TextField();
    label->setEditable(false);
    label->setSelectable(false);
    label->setBezeled(false);
    label->setBordered(false);
    label->setDrawsBackground(false);
    label->setStringValue(text);
    label->sizeToFit();
    return label;
}

void TextField::setEditable(bool editable)
{
    cell()->setEditable(editable);
    // The policy follows isSelectable rather than editable, so a read-only field whose text can be
    // selected still takes the focus.
    setFocusPolicy(isSelectable() ? Qt::StrongFocus : Qt::NoFocus);
    update();
}

void TextField::setSelectable(bool selectable)
{
    cell()->setSelectable(selectable);
    setFocusPolicy(isSelectable() ? Qt::StrongFocus : Qt::NoFocus);
}

void TextField::setBezeled(bool bezeled)
{
    cell()->setBezeled(bezeled);
    updateGeometry();
    update();
}

void TextField::setBordered(bool bordered)
{
    cell()->setBordered(bordered);
    update();
}

void TextField::setDrawsBackground(bool flag)
{
    textFieldCell()->setDrawsBackground(flag);
    update();
}

void TextField::setTextColor(const QColor& color)
{
    textFieldCell()->setTextColor(color);
    update();
}

void TextField::setBackgroundColor(const QColor& color)
{
    textFieldCell()->setBackgroundColor(color);
    update();
}

void TextField::setPlaceholderString(const QString& placeholder)
{
    textFieldCell()->setPlaceholderString(placeholder);
    if (m_editor)
        m_editor->setPlaceholderText(placeholder);
    update();
}

void TextField::setObjectValue(const QVariant& value)
{
    Control::setObjectValue(value);
    // A value set from code replaces what the user has typed so far. QLineEdit::setText does not
    // emit textEdited, so this is not reported as a change by the user.
    if (m_editor)
        m_editor->setText(editingString());
}

bool TextField::acceptsFirstResponder() const { return isSelectable(); }

QString TextField::editingString() const
{
    if (Formatter* formatter = cell()->formatter())
        return formatter->editingStringForObjectValue(objectValue());
    return stringValue();
}

void TextField::takeEditedString(const QString& text)
{
    Formatter* formatter = cell()->formatter();
    if (!formatter) {
        // The Control version is called because this class's override would write the text back
        // into the editor, which resets the caret and selection while the user is still there.
        Control::setObjectValue(text);
        return;
    }
    QVariant value;
    QString error;
    if (formatter->getObjectValue(&value, text, &error)) {
        m_formattingError.clear();
        Control::setObjectValue(value);
        return;
    }
    m_formattingError = error;
    if (m_delegate && m_delegate->didFailToFormatString(this, text, error)) {
        Control::setObjectValue(text);
        return;
    }
    // The value stays; the editor shows it again.
    if (m_editor)
        m_editor->setText(editingString());
    update();
}

void TextField::setUpEditor()
{
    Window* window = this->window();
    FieldEditor* editor = window ? window->fieldEditor(true, this) : nullptr;
    if (!editor) {
        // A field outside any window edits with an editor of its own.
        if (!m_ownEditor)
            m_ownEditor = new FieldEditor(this);
        editor = m_ownEditor;
    }
    m_editor = editor;
    textFieldCell()->selectWithFrame(bounds(), this, editor, this, 0, int(editingString().size()));
    editor->setText(editingString());
    editor->selectAll();
    editor->setReadOnly(!isEditable());
    editor->setPlaceholderText(placeholderString());
    editor->setGeometry(toWidget(cell()->titleRectForBounds(bounds())).toAlignedRect());
    // The window's editor can serve other fields later, so the connections are kept for endEditing
    // to drop; left in place, typing in another field would also arrive here.
    m_editorConnections.append(connect(editor, &QLineEdit::textEdited, this, [this]() { textDidChange(); }));
    m_editorConnections.append(connect(editor, &QLineEdit::returnPressed, this, [this]() { returnPressed(); }));
    m_editorConnections.append(connect(editor, &FieldEditor::editingEnded, this, [this](bool cancelled) { endEditing(cancelled); }));
}

void TextField::beginEditing()
{
    // A second start while editing does nothing, so one edit is announced once. The editor is set
    // up before the announcement, so currentEditor() works in the handlers.
    if (m_editor || !isSelectable())
        return;
    setUpEditor();
    update();
    if (m_delegate)
        m_delegate->controlTextDidBeginEditing(this);
    NotificationCenter::defaultCenter().postNotificationName(TextDidBeginEditingNotification, this);
}

void TextField::textDidChange()
{
    if (m_delegate)
        m_delegate->controlTextDidChange(this);
    NotificationCenter::defaultCenter().postNotificationName(TextDidChangeNotification, this);
}

void TextField::returnPressed()
{
    // Commits first so that the action's target reads the new value. The action goes out even when
    // the text is unchanged, and editing continues with the text selected.
    validateEditing();
    if (m_editor)
        m_editor->selectAll();
    sendAction(action(), target());
}

void TextField::validateEditing()
{
    // Comparing with editingString keeps an untouched field from being parsed again: with a
    // formatter that shows 3.14159 as 3.14, leaving the field without typing keeps 3.14159 instead
    // of storing 3.14.
    if (m_editor && isEditable() && m_editor->text() != editingString())
        takeEditedString(m_editor->text());
}

void TextField::validateEditingAndSendAction()
{
    if (!m_editor || !isEditable() || m_editor->text() == editingString())
        return;
    takeEditedString(m_editor->text());
    sendAction(action(), target());
}

bool TextField::abortEditing()
{
    if (!m_editor)
        return false;
    endEditing(true);
    return true;
}

void TextField::endEditing(bool cancelled)
{
    if (!m_editor)
        return;
    // The delegate's refusal comes before anything is taken down, so editing simply goes on. A
    // cancel does not ask it.
    if (!cancelled && m_delegate && !m_delegate->controlTextShouldEndEditing(this))
        return;
    // Worked out before validateEditing, since after a commit the editor's text and editingString
    // would normally agree and the change could no longer be seen.
    const bool changed = !cancelled && isEditable() && m_editor->text() != editingString();
    if (!cancelled)
        validateEditing();
    // The signals are cut and m_editor is cleared before the cell releases the editor: should that
    // bring another call to endEditing, it returns at the first test and the edit does not end
    // twice.
    for (const QMetaObject::Connection& connection : m_editorConnections)
        disconnect(connection);
    m_editorConnections.clear();
    FieldEditor* editor = m_editor;
    m_editor = nullptr;
    const bool hadFocus = editor->hasFocus();
    cell()->endEditing(editor);
    if (hadFocus && cancelled)
        setFocus(Qt::OtherFocusReason);
    update();
    if (m_delegate)
        m_delegate->controlTextDidEndEditing(this);
    NotificationCenter::defaultCenter().postNotificationName(TextDidEndEditingNotification, this);
    // The action goes last, when the field is out of editing and observers have been told, so its
    // handler may start a new edit.
    if (changed && m_sendsActionOnEndEditing)
        sendAction(action(), target());
}

void TextField::selectText(QObject*)
{
    if (!isSelectable())
        return;
    if (!m_editor)
        beginEditing();
    if (m_editor) {
        m_editor->selectAll();
        m_editor->setFocus(Qt::OtherFocusReason);
    }
}

bool TextField::becomeFirstResponder()
{
    if (!isSelectable())
        return false;
    if (!m_editor)
        beginEditing();
    return true;
}

void TextField::mouseDown(const Event&)
{
    if (!isEnabled() || !isSelectable())
        return;
    if (Window* window = this->window())
        window->makeFirstResponder(this);
    // The window may count the field as first responder still, its editing ended when the focus left
    // through the editor: the click starts editing again.
    if (!m_editor)
        beginEditing();
    if (m_editor)
        m_editor->setFocus(Qt::MouseFocusReason);
}

void TextField::resizeEvent(QResizeEvent* event)
{
    Control::resizeEvent(event);
    if (m_editor)
        m_editor->setGeometry(toWidget(cell()->titleRectForBounds(bounds())).toAlignedRect());
}

void TextField::drawRect(const QRectF& dirtyRect)
{
    if (!m_editor) {
        Control::drawRect(dirtyRect);
        return;
    }
    // While editing, the cell draws its frame and background and the editor the text.
    const QVariant value = cell()->objectValue();
    const QString placeholder = placeholderString();
    // The value is blanked in the cell directly, since the field's own setObjectValue would also
    // overwrite the editor. Value and placeholder are put back right after the drawing; a return
    // added in between would lose them.
    cell()->setObjectValue(QString());
    textFieldCell()->setPlaceholderString(QString());
    cell()->drawWithFrame(bounds(), this);
    cell()->setObjectValue(value);
    textFieldCell()->setPlaceholderString(placeholder);
}

// m_editor is a QPointer, so this turns null by itself if the editor is deleted during an edit.
FieldEditor* TextField::currentEditor() const { return m_editor; }

} // namespace platform
