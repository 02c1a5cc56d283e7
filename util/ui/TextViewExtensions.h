#pragma once

#include "platform/text/TextRange.h"

#include <QList>
#include <QString>
#include <QVariantMap>

class QTextEdit;

// Links, search highlighting and the editing state of rich-text views. Main thread only.
namespace HSExtensions {

// Takes the detected links out of the whole text, detects them anew and keeps them out of the typing
// attributes, so typing after a link does not extend it. Links the user made, and ranges marked never to
// be touched, stay as they are.
void checkForLinks(QTextEdit* textView);
// The same, taking the detected links out of the characters shown only.
void checkForLinksInVisible(QTextEdit* textView);
// Takes the detected links out of the whole text and of the typing attributes.
void removeTemporaryLinks(QTextEdit* textView);

// Selects every occurrence of string, in any case, at once (the first as the view's selection, all of
// them drawn selected) and scrolls the first into view; answers their ranges. Nothing happens for an
// empty string or one longer than the text.
QList<platform::TextRange> highlightAllOccurrencesOfString(QTextEdit* textView, const QString& string);

// The view's editing state: "visibleRect" (rectangle string "{{x, y}, {w, h}}"), "visibleChars" and
// "selectedChars" (range strings "{location, length}"), "typingAttributes" and "rulerVisible" (these
// views have no ruler: always false).
QVariantMap editingAttributes(QTextEdit* textView);
// Brings the view back to a saved state: focus, the visible rectangle when the view is still the same
// size (else the visible characters), the selection when it still lies inside the text, and the typing
// attributes.
void restoreEditingAttributes(QTextEdit* textView, const QVariantMap& state);

} // namespace HSExtensions
