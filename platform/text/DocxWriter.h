#pragma once

#include "platform/core/Error.h"
#include "platform/text/AttributedString.h"

#include <QByteArray>
#include <QVariantMap>

namespace platform {

// Writes rich text as a Word 2007 document (Office Open XML, "docx"): a zip package of the document
// part, its styles, its relationships and the pictures of image attachments. Paragraph alignment,
// indents, spacing and tab stops, fonts and their sizes and traits, underline, strikethrough, super- and
// subscript, text and background colours, links and pictures are kept; lists keep their markers as
// text, as the text holds them. The paper size and margins of the document attributes set the page.
class DocxWriter {
public:
    static QByteArray write(const AttributedString& text, const QVariantMap& documentAttributes, Error* error = nullptr);
};

} // namespace platform
