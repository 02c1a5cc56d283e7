#pragma once

#include "platform/ui/control/TextField.h"

class QCompleter;
class QStringListModel;

namespace platform {

class Pasteboard;
class TokenFieldDelegate;

// A text field whose value is a list of tokens, typed separated by the tokenizing characters and drawn as
// rounded tokens. Each token stands for a represented object (its string unless the delegate makes it a
// model object); the field shows and edits the objects' texts. While a token is typed the delegate's
// completions are offered in a list; copy, cut and paste go through the delegate's pasteboard hooks.
class TokenField : public TextField {
    Q_OBJECT

public:
    explicit TokenField(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~TokenField() override;

    QString tokenizingCharacterSet() const { return m_tokenizers; }
    void setTokenizingCharacterSet(const QString& characters) { m_tokenizers = characters.isEmpty() ? QStringLiteral(",") : characters; }
    TokenFieldDelegate* tokenDelegate() const { return m_tokenDelegate; }
    void setTokenDelegate(TokenFieldDelegate* delegate) { m_tokenDelegate = delegate; }

    // The represented objects, and the texts their tokens show.
    QVariantList objects() const { return objectValue().toList(); }
    QStringList tokens() const;
    QString displayString(const QVariant& object);
    QString editingStringFor(const QVariant& object);
    // The tokens of a typed string, trimmed, empty ones left out.
    QStringList tokensFromString(const QString& text) const;
    // The completions offered now (empty when none are).
    QStringList currentCompletions() const { return m_completions; }

    void setObjectValue(const QVariant& value) override;
    void drawRect(const QRectF& dirtyRect) override;

    // Every token goes to the general pasteboard (cut also empties the field); paste adds the pasteboard's
    // tokens at the end.
    Q_INVOKABLE void copy(QObject* sender);
    Q_INVOKABLE void cut(QObject* sender);
    Q_INVOKABLE void paste(QObject* sender);
    bool writeObjectsToPasteboard(const QVariantList& objects, Pasteboard& pasteboard);
    // Where each shown token lies (while not editing), in the field's coordinates; the index of the token
    // at a point, or -1.
    QList<QRectF> tokenRects() const;
    int tokenIndexAtPoint(const QPointF& point) const;
    // A press on a token that turns into a drag drags that token (through the pasteboard hook); any other
    // press edits.
    void mouseDown(const Event& event) override;

protected:
    QString editingString() const override;
    void takeEditedString(const QString& text) override;
    void textDidChange() override;
    // Return makes tokens of the typed text and leaves the caret after them, so what is typed next is a
    // token of its own.
    void returnPressed() override;
    void beginEditing() override;
    void endEditing(bool cancelled) override;

private:
    QVariantList addedObjects(const QVariantList& objects, int index);
    void placeCaretAfterTokens();

    QString m_tokenizers = QStringLiteral(",");
    TokenFieldDelegate* m_tokenDelegate = nullptr;
    QStringList m_completions;
    QCompleter* m_completer;
    QStringListModel* m_completionModel;
};

} // namespace platform
