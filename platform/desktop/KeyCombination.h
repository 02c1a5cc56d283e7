#pragma once

#include <QVariantMap>

namespace platform {

// A key and its modifiers as the settings keep them: a dictionary with "keyCode" (a Qt::Key; negative
// means no key) and "modifiers" (Qt::KeyboardModifiers; below 1 means none).
struct KeyCombination {
    int keyCode = -1;
    int modifiers = 0;

    bool isEmpty() const { return keyCode < 0; }
    int effectiveModifiers() const { return modifiers < 1 ? 0 : modifiers; }

    static KeyCombination fromDictionary(const QVariantMap& dictionary);
    QVariantMap dictionary() const;

    bool operator==(const KeyCombination& other) const
    {
        return keyCode == other.keyCode && effectiveModifiers() == other.effectiveModifiers();
    }
};

} // namespace platform
