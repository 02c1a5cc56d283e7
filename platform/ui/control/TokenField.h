#pragma once

#include "platform/ui/control/TextField.h"

class QCompleter;
class QStringListModel;

namespace platform {

class TokenFieldDelegate;

// A text field whose value is a list of tokens (strings), typed separated by the tokenizing characters and
// drawn as rounded tokens. While a token is typed, the delegate's completions are offered in a list.
class TokenField : public TextField {
    Q_OBJECT

public:
    explicit TokenField(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~TokenField() override;

    QString tokenizingCharacterSet() const { return m_tokenizers; }
    void setTokenizingCharacterSet(const QString& characters) { m_tokenizers = characters.isEmpty() ? QStringLiteral(",") : characters; }
    TokenFieldDelegate* tokenDelegate() const { return m_tokenDelegate; }
    void setTokenDelegate(TokenFieldDelegate* delegate) { m_tokenDelegate = delegate; }

    QStringList tokens() const { return objectValue().toStringList(); }
    // The tokens of a typed string, trimmed, empty ones left out.
    QStringList tokensFromString(const QString& text) const;
    // The completions offered now (empty when none are).
    QStringList currentCompletions() const { return m_completions; }

    void setObjectValue(const QVariant& value) override;
    void drawRect(const QRectF& dirtyRect) override;

protected:
    QString editingString() const override;
    void takeEditedString(const QString& text) override;
    void textDidChange() override;
    void beginEditing() override;
    void endEditing(bool cancelled) override;

private:
    QString m_tokenizers = QStringLiteral(",");
    TokenFieldDelegate* m_tokenDelegate = nullptr;
    QStringList m_completions;
    QCompleter* m_completer;
    QStringListModel* m_completionModel;
};

} // namespace platform
