#pragma once

#include "platform/ui/cell/TextFieldCell.h"
#include "platform/ui/control/Control.h"

#include <QMetaObject>
#include <QPointer>

namespace platform {

class FieldEditor;
class TextFieldDelegate;

// A field of text. Editable and selectable fields edit through their window's field editor, placed over
// the text while the field is first responder: each change is told to the delegate (and posted); Return
// commits and sends the action; leaving the field commits and, with sendsActionOnEndEditing, sends it;
// Escape drops the change. Labels are fields that are neither.
//
// With a formatter, a refused string keeps the field's value unless its delegate takes it.
class TextField : public Control {
    Q_OBJECT

public:
    static inline const QString TextDidBeginEditingNotification = QStringLiteral("ControlTextDidBeginEditingNotification");
    static inline const QString TextDidChangeNotification = QStringLiteral("ControlTextDidChangeNotification");
    static inline const QString TextDidEndEditingNotification = QStringLiteral("ControlTextDidEndEditingNotification");

    explicit TextField(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    // A non-editable, borderless label showing text.
    static TextField* labelWithString(const QString& text);
    ~TextField() override;

    TextFieldCell* textFieldCell() const { return static_cast<TextFieldCell*>(cell()); }

    bool isEditable() const { return cell()->isEditable(); }
    void setEditable(bool editable);
    bool isSelectable() const { return cell()->isSelectable(); }
    void setSelectable(bool selectable);
    bool isBezeled() const { return cell()->isBezeled(); }
    void setBezeled(bool bezeled);
    bool isBordered() const { return cell()->isBordered(); }
    void setBordered(bool bordered);
    bool drawsBackground() const { return textFieldCell()->drawsBackground(); }
    void setDrawsBackground(bool flag);
    QColor textColor() const { return textFieldCell()->textColor(); }
    void setTextColor(const QColor& color);
    QColor backgroundColor() const { return textFieldCell()->backgroundColor(); }
    void setBackgroundColor(const QColor& color);
    QString placeholderString() const { return textFieldCell()->placeholderString(); }
    void setPlaceholderString(const QString& placeholder);
    bool sendsActionOnEndEditing() const { return m_sendsActionOnEndEditing; }
    void setSendsActionOnEndEditing(bool flag) { m_sendsActionOnEndEditing = flag; }
    TextFieldDelegate* delegate() const { return m_delegate; }
    void setDelegate(TextFieldDelegate* delegate) { m_delegate = delegate; }

    void setObjectValue(const QVariant& value) override;

    // The field editor while editing, else null.
    FieldEditor* currentEditor() const;
    // Starts editing with all text selected.
    Q_INVOKABLE void selectText(QObject* sender);
    // Takes the editor's text as the value, still editing.
    void validateEditing();
    // As the end of editing would: takes the editor's text and, where that changed the value, sends the
    // action; the editing goes on.
    void validateEditingAndSendAction();
    // Why the formatter refused the last typed string (empty when it took it).
    QString formattingError() const { return m_formattingError; }
    // Ends editing without taking the edited text.
    bool abortEditing();

    bool acceptsFirstResponder() const override;
    // Becoming first responder starts editing: the field editor takes the keyboard.
    bool becomeFirstResponder() override;
    void mouseDown(const Event& event) override;

protected:
    TextField(std::unique_ptr<TextFieldCell> cell, const QRectF& frame, QWidget* parent);
    void resizeEvent(QResizeEvent* event) override;
    void drawRect(const QRectF& dirtyRect) override;

    virtual void beginEditing();
    virtual void endEditing(bool cancelled);
    // The editor's text changed by the user; the default tells the delegate and posts the change.
    virtual void textDidChange();
    virtual void returnPressed();
    // The text the editor starts with, and the value its text becomes.
    virtual QString editingString() const;
    virtual void takeEditedString(const QString& text);

private:
    void setUpEditor();

    QString m_formattingError;
    TextFieldDelegate* m_delegate = nullptr;
    QPointer<FieldEditor> m_editor;
    FieldEditor* m_ownEditor = nullptr;
    QList<QMetaObject::Connection> m_editorConnections;
    bool m_sendsActionOnEndEditing = false;
};

} // namespace platform
