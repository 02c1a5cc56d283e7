#pragma once

#include <QStringList>

namespace platform {

class TokenField;

// Completes and checks the tokens of a token field.
class TokenFieldDelegate {
public:
    virtual ~TokenFieldDelegate() = default;
    // Completions for the token being typed (substring) at tokenIndex; selectedIndex may name the one to
    // propose (-1 for none).
    virtual QStringList completionsForSubstring(TokenField* field, const QString& substring, int tokenIndex,
                                                int* selectedIndex)
    {
        return {};
    }
    // The tokens about to be added at index; answering fewer drops the others.
    virtual QStringList shouldAddObjects(TokenField* field, const QStringList& tokens, int index) { return tokens; }
};

} // namespace platform
