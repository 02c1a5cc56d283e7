#pragma once

#include <QLineEdit>
#include <QPointer>

namespace platform {

// The text editor a window lends to the text field or cell being edited. While it edits, the client (the
// control) is its delegate, so responders can find the control behind the editor.
class FieldEditor : public QLineEdit {
    Q_OBJECT

public:
    explicit FieldEditor(QWidget* parent = nullptr);

    bool isFieldEditor() const { return m_isFieldEditor; }
    void setFieldEditor(bool flag) { m_isFieldEditor = flag; }
    QObject* delegate() const { return m_delegate; }
    void setDelegate(QObject* delegate) { m_delegate = delegate; }

Q_SIGNALS:
    // Editing ended by the focus leaving (Tab, a click elsewhere) or, cancelled, by Escape. Return is
    // QLineEdit's returnPressed, and the key goes on to the window for its default button.
    void editingEnded(bool cancelled);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool m_isFieldEditor = true;
    QPointer<QObject> m_delegate;
    bool m_ending = false;
};

} // namespace platform
