#pragma once

#include <QStringList>
#include <QVariant>

#include <optional>

namespace platform {

class Pasteboard;
class TokenField;

// Completes and checks the tokens of a token field, and says what each token stands for. A token's
// represented object is any value (a string by default, or a model object); every method's default is
// the platform's behaviour without a delegate.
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
    // The objects about to be added at index; answering fewer drops the others.
    virtual QVariantList shouldAddObjects(TokenField* field, const QVariantList& objects, int index) { return objects; }
    // What a token shows and what it is edited as (nothing: the object's own text).
    virtual std::optional<QString> displayStringForRepresentedObject(TokenField* field, const QVariant& object)
    {
        return std::nullopt;
    }
    virtual std::optional<QString> editingStringForRepresentedObject(TokenField* field, const QVariant& object)
    {
        return std::nullopt;
    }
    // The object a typed token stands for (nothing: the typed string itself).
    virtual std::optional<QVariant> representedObjectForEditingString(TokenField* field, const QString& string)
    {
        return std::nullopt;
    }
    // Copying and dragging tokens: write the objects to the pasteboard and answer true, or answer
    // nothing to let the field write their texts as a string.
    virtual std::optional<bool> writeRepresentedObjects(TokenField* field, const QVariantList& objects, Pasteboard& pasteboard)
    {
        return std::nullopt;
    }
    // Pasting: the objects the pasteboard holds, or nothing to let the field read its string as typed text.
    virtual std::optional<QVariantList> readFromPasteboard(TokenField* field, Pasteboard& pasteboard)
    {
        return std::nullopt;
    }
};

} // namespace platform
