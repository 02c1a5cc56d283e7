#pragma once

#include "platform/text/AttributedString.h"

class QTextDocument;

namespace platform {

// Converts attributed strings to and from QTextDocument, the form Qt's text views, HTML and OpenDocument
// code work on. Paragraphs become blocks, runs become fragments with character formats, attachments become
// images (named by their file name, with the image as a document resource when it decodes as one).
// Attributes a QTextDocument has no place for (in-memory attributes, attachment contents, the exact
// underline style) travel in a private format property, so a string survives the trip unchanged.
class TextDocumentBridge {
public:
    static void toTextDocument(const AttributedString& text, QTextDocument* document);
    static AttributedString fromTextDocument(const QTextDocument& document);
};

} // namespace platform
