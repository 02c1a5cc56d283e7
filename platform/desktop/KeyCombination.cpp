/*
 * Converts key combinations to and from the settings' dictionary, writing modifiers as they are,
 * even below 1.
 */
#include "platform/desktop/KeyCombination.h"

namespace platform {

KeyCombination KeyCombination::fromDictionary(const QVariantMap& dictionary)
{
    KeyCombination combination;
    bool ok = false;
    const int key = dictionary.value(QStringLiteral("keyCode")).toInt(&ok);
    // A key code that is missing or no number gives an empty combination.
    combination.keyCode = ok ? key : -1;
    combination.modifiers = dictionary.value(QStringLiteral("modifiers")).toInt();
    return combination;
}

QVariantMap KeyCombination::dictionary() const
{
    return { { QStringLiteral("keyCode"), keyCode }, { QStringLiteral("modifiers"), modifiers } };
}

} // namespace platform
