#pragma once

#include "platform/text/AttributedString.h"

class QTextCharFormat;
class QTextDocument;

namespace platform {

// Converts attributed strings to and from QTextDocument, the form Qt's text views, HTML and OpenDocument
// code work on. Paragraphs become blocks, runs become fragments with character formats, attachments become
// images (named by their file name, with the image as a document resource when it decodes as one).
// Attributes a QTextDocument has no place for (in-memory attributes, attachment contents, the exact
// underline style) travel in a private format property, so a string survives the trip unchanged.
//
// HTML lists read through the bridge keep their markers as text ("\u2022\t", "1.\t") and their indents. Sizes
// are shown as the kit's (one point a pixel) for drawing; HTML and OpenDocument keep the sizes the files say.
class TextDocumentBridge {
public:
    // What a font size means in the document. Shown: the document is laid out and drawn, and a font of
    // size n is n pixels high, as every font of the kit is (FontSize.h), so rich text matches the labels
    // around it. Stored: the document is written to or was read from a file (HTML, OpenDocument), and
    // its point sizes are the sizes the file says: a 12pt HTML font is a font of size 12.
    enum class FontSizes { Shown, Stored };

    static void toTextDocument(const AttributedString& text, QTextDocument* document,
                               FontSizes sizes = FontSizes::Shown);
    static AttributedString fromTextDocument(const QTextDocument& document, FontSizes sizes = FontSizes::Shown);

    // One run's attributes as a character format and back, for changing the attributes of a range of a
    // document in place (a text view's typing attributes, links laid over its text).
    static QTextCharFormat charFormatForAttributes(const QVariantMap& attributes, FontSizes sizes = FontSizes::Shown);
    static QVariantMap attributesForCharFormat(const QTextCharFormat& format, const QTextDocument& document,
                                               FontSizes sizes = FontSizes::Shown);
};

} // namespace platform
