#include "platform/ui/window/FieldEditor.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace platform {

FieldEditor::FieldEditor(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
}

void FieldEditor::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && !m_ending) {
        m_ending = true;
        Q_EMIT editingEnded(true);
        m_ending = false;
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void FieldEditor::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A pop-up (the completion list, a context menu) borrowing the focus does not end editing.
    if (event->reason() == Qt::PopupFocusReason || m_ending || !isVisible())
        return;
    m_ending = true;
    Q_EMIT editingEnded(false);
    m_ending = false;
}

} // namespace platform
